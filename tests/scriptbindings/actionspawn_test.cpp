// A_SpawnItemEx as the base archive's script writes it: offsets and velocity turned by the
// spawner's angle, no room means no actor, the chance to fail drawn from "SpawnItemEx", and a
// spawned missile credited to the first shooter up a chain of missiles, rings included.
#include <gtest/gtest.h>

#include <cmath>

#include "actionfixture.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"

namespace
{
	using namespace actiontest;

	using ActionSpawn = ActionTest;

	VMValue Cls(const char *name)
	{
		return VMValue(static_cast<const void *>(PClassInfo::FindClass(name)));
	}

	TEST_F(ActionSpawn, OffsetsAndVelocityTurnWithTheSpawnerAndABlockedSpawnIsRemoved)
	{
		FActionMap map(ActionMap);
		AActor *spawner = map.Spawn("ActionProbe", 100, 100, 90);
		// 64 ahead and 8 to the right of an actor facing north, moving ahead at 5.
		auto *mo = static_cast<AActor *>(Call<void *>(
		    spawner, "SpawnEx",
		    {Cls("ActionProbe"), VMValue(64.0), VMValue(8.0), VMValue(5.0), VMValue(0), VMValue(0)}));
		ASSERT_NE(mo, nullptr);
		EXPECT_NEAR(mo->pos.X, 108, 1e-9);
		EXPECT_NEAR(mo->pos.Y, 164, 1e-9);
		EXPECT_NEAR(mo->Vel.X, 0, 1e-9);
		EXPECT_NEAR(mo->Vel.Y, 5, 1e-9);
		EXPECT_EQ(mo->angle, 90);
		// Into the one just spawned: no room, nothing stays.
		const int before = map->total_monsters;
		EXPECT_EQ(Call<void *>(spawner, "SpawnEx",
		                       {Cls("ActionProbe"), VMValue(64.0), VMValue(8.0), VMValue(0.0), VMValue(0),
		                        VMValue(0)}),
		          nullptr);
		EXPECT_EQ(map->total_monsters, before);
		// SXF_ABSOLUTEPOSITION | SXF_ABSOLUTEANGLE
		mo = static_cast<AActor *>(Call<void *>(
		    spawner, "SpawnEx",
		    {Cls("ActionProbe"), VMValue(300.0), VMValue(-20.0), VMValue(0.0), VMValue(6), VMValue(0)}));
		ASSERT_NE(mo, nullptr);
		EXPECT_EQ(mo->pos.X, 400);
		EXPECT_EQ(mo->pos.Y, 80);
		for (double bad : {NAN, INFINITY})
			EXPECT_EQ(Call<void *>(spawner, "SpawnEx",
			                       {Cls("ActionProbe"), VMValue(bad), VMValue(8.0), VMValue(0.0), VMValue(0),
			                        VMValue(0)}),
			          nullptr);
	}

	TEST_F(ActionSpawn, TheChanceToFailIsTheScriptsOwnDraw)
	{
		FActionMap map(ActionMap);
		AActor *spawner = map.Spawn("ActionProbe", 100, 100, 0);
		for (int seed = 1; seed <= 24; seed++)
		{
			const int byte = Call<int>(spawner, "SpawnItemByte", {VMValue(seed)});
			auto *mo =
			    static_cast<AActor *>(Call<void *>(spawner, "SpawnExSeeded", {VMValue(seed), VMValue(128)}));
			EXPECT_EQ(mo == nullptr, byte < 128) << seed;
			if (mo != nullptr) mo->Destroy();
		}
	}

	TEST_F(ActionSpawn, AMissileSpawnedByAMissileIsCreditedToTheFirstShooterAndARingEnds)
	{
		FActionMap map(ActionMap);
		AActor *shooter = map.Spawn("ActionProbe", 100, 100);
		AActor *first = map.Spawn("ActionMissile", 200, 300);
		AActor *second = map.Spawn("ActionMissile", 300, 300);
		first->target = shooter;
		second->target = first;
		auto *mo = static_cast<AActor *>(Call<void *>(
		    second, "SpawnEx",
		    {Cls("ActionMissile"), VMValue(0.0), VMValue(32.0), VMValue(0.0), VMValue(32), VMValue(0)}));
		ASSERT_NE(mo, nullptr);
		EXPECT_EQ(mo->target, shooter);
		// Two missiles naming each other: the walk ends.
		first->target = second;
		mo = static_cast<AActor *>(Call<void *>(
		    second, "SpawnEx",
		    {Cls("ActionMissile"), VMValue(0.0), VMValue(64.0), VMValue(0.0), VMValue(32), VMValue(0)}));
		ASSERT_NE(mo, nullptr);
		EXPECT_TRUE(mo->target == first || mo->target == second);
	}

	TEST_F(ActionSpawn, TheSpawnTakesTheSpawnersBloodColourStencilColourAndRenderStyle)
	{
		FActionMap map(ActionMap);
		AActor *spawner = map.Spawn("ActionProbe", 100, 100, 0);
		spawner->Translation = FTranslationHandle(0x10005);
		spawner->BloodTranslation = FTranslationHandle(0x60002);
		spawner->fillcolor = 0x00ff8000;
		spawner->RenderStyle = LegacyRenderStyleTable[7];
		constexpr int TransferTranslation = 1, UseBloodColor = 1 << 11, StencilColour = 1 << 17,
		              RenderStyle = 1 << 19, NoCheck = 1 << 5;
		struct FCase
		{
			int Flags;
			FTranslationHandle Translation;
			uint32_t FillColor;
			FBlendStyle Style;
		};
		const FCase cases[] = {
		    {NoCheck, FTranslationHandle(), 0, LegacyRenderStyleTable[1]},
		    {NoCheck | TransferTranslation, spawner->Translation, 0, LegacyRenderStyleTable[1]},
		    // The blood colour wins over the spawner's own translation.
		    {NoCheck | TransferTranslation | UseBloodColor, spawner->BloodTranslation, 0,
		     LegacyRenderStyleTable[1]},
		    {NoCheck | StencilColour | RenderStyle, FTranslationHandle(), 0x00ff8000,
		     LegacyRenderStyleTable[7]},
		};
		for (const FCase &c : cases)
		{
			auto *mo = static_cast<AActor *>(Call<void *>(spawner, "SpawnEx",
			                                              {Cls("ActionProbe"), VMValue(64.0), VMValue(0.0),
			                                               VMValue(0.0), VMValue(c.Flags), VMValue(0)}));
			ASSERT_NE(mo, nullptr) << c.Flags;
			EXPECT_EQ(mo->Translation, c.Translation) << c.Flags;
			EXPECT_EQ(mo->fillcolor, c.FillColor) << c.Flags;
			EXPECT_TRUE(mo->RenderStyle == c.Style) << c.Flags;
			// Only the style moves over; the spawned actor keeps its own alpha.
			EXPECT_EQ(mo->Alpha, 1.0) << c.Flags;
			mo->Destroy();
		}
	}
} // namespace
