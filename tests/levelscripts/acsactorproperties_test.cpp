// ACS's actor properties by number on an actor of an assembled room: each number that reaches a
// member reads it in its form (a number, a fixed-point value, a string, the thing id of the actor
// pointed at), writes it unless it is read-only, and the numbers of no property read 0; render
// styles and stencil colours convert, and a master written by thing id takes over friendliness.
#include <gtest/gtest.h>

#include <string>

#include "acstest_helpers.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/utility/services/translationservice.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"

namespace
{
	using acstest::FAcsMap;

	constexpr int ActorTid = 9;
	constexpr int TargetTid = 8;

	// The room with an actor of thing id 9 whose target and tracer have thing id 8.
	struct FActorRoom
	{
		// Script 1 runs `body` and keeps what it leaves on the stack in map variable 0.
		explicit FActorRoom(const std::string &body)
		    : Map("module chunked\nscript 1 closed\n" + body + "\n StoreMapVar 0\n EndScript\n")
		{
			Actor = Spawn(ActorTid);
			Other = Spawn(TargetTid);
			Actor->target = Other;
			Actor->tracer = Other;
		}
		AActor *Spawn(int tid)
		{
			AActor *a = AActor::Spawn(Map.get(), RUNTIME_CLASS(AActor), DVector3(64, 64, 0), false);
			a->tid = tid;
			a->AddToHash();
			return a;
		}
		int32_t Run()
		{
			Map.Start(1, {}, DLevelScript::Start_RunNow);
			return Map.Modules()->GetModule(0)->MapVarValues[0];
		}
		FAcsMap Map;
		AActor *Actor = nullptr;
		AActor *Other = nullptr;
	};

	std::string Read(int property)
	{
		return " PushWord " + std::to_string(ActorTid) + "\n PushWord " + std::to_string(property) +
		       "\n GetActorPropertyByTid\n";
	}

	std::string Write(int property, const std::string &value)
	{
		return " PushWord " + std::to_string(ActorTid) + "\n PushWord " + std::to_string(property) +
		       "\n PushWord " + value + "\n SetActorPropertyByTid\n";
	}

	struct FNumberCase
	{
		int Property;
		void (*Set)(AActor *a); // gives the member the value the read finds
		int32_t Read;
		int32_t Written;                // the value the write hands over
		double (*Get)(const AActor *a); // the member after the write
		double Stored;                  // what it holds then: the old value for a read-only property
	};

	// clang-format off
	const FNumberCase NumberCases[] = {
	    {1, [](AActor *a) { a->Speed = 2.5; }, 0x28000, 0x30000, [](const AActor *a) { return a->Speed; }, 3},
	    {2, [](AActor *a) { a->Damage = 11; }, 11, 12, [](const AActor *a) { return double(a->Damage); }, 12},
	    {3, [](AActor *a) { a->Alpha = 0.5; }, 0x8000, 0x4000, [](const AActor *a) { return a->Alpha; }, 0.25},
	    {15, [](AActor *a) { a->Gravity = 0.25; }, 0x4000, 0x20000, [](const AActor *a) { return a->Gravity; }, 2},
	    {22, [](AActor *a) { a->Score = 9; }, 9, 10, [](const AActor *a) { return double(a->Score); }, 10},
	    {24, [](AActor *a) { a->DamageFactor = 1.5; }, 0x18000, 0x10000, [](const AActor *a) { return a->DamageFactor; }, 1},
	    {26, [](AActor *) {}, TargetTid, 5, [](const AActor *a) { return double(a->target->tid); }, TargetTid},
	    {27, [](AActor *) {}, TargetTid, 5, [](const AActor *a) { return double(a->tracer->tid); }, TargetTid},
	    {28, [](AActor *a) { a->waterlevel = 2; }, 2, 3, [](const AActor *a) { return double(a->waterlevel); }, 2},
	    {29, [](AActor *a) { a->Scale.X = 2; }, 0x20000, 0x18000, [](const AActor *a) { return a->Scale.X; }, 1.5},
	    {30, [](AActor *a) { a->Scale.Y = 3; }, 0x30000, 0x8000, [](const AActor *a) { return a->Scale.Y; }, 0.5},
	    {32, [](AActor *a) { a->Mass = 400; }, 400, 500, [](const AActor *a) { return double(a->Mass); }, 500},
	    {33, [](AActor *a) { a->accuracy = 5; }, 5, 6, [](const AActor *a) { return double(a->accuracy); }, 6},
	    {34, [](AActor *a) { a->stamina = 6; }, 6, 7, [](const AActor *a) { return double(a->stamina); }, 7},
	    {35, [](AActor *a) { a->Height = 56; }, 56 << 16, 1 << 16, [](const AActor *a) { return a->Height; }, 56},
	    {36, [](AActor *a) { a->radius = 20; }, 20 << 16, 1 << 16, [](const AActor *a) { return a->radius; }, 20},
	    {37, [](AActor *a) { a->reactiontime = 8; }, 8, 4, [](const AActor *a) { return double(a->reactiontime); }, 4},
	    {38, [](AActor *a) { a->meleerange = 64; }, 64 << 16, 32 << 16, [](const AActor *a) { return a->meleerange; }, 32},
	    {42, [](AActor *a) { a->Friction = 0.75; }, 0xC000, 0x8000, [](const AActor *a) { return a->Friction; }, 0.5},
	    {43, [](AActor *a) { a->DamageMultiply = 2; }, 0x20000, 0x30000, [](const AActor *a) { return a->DamageMultiply; }, 3},
	    {44, [](AActor *a) { a->MaxStepHeight = 24; }, 24 << 16, 16 << 16, [](const AActor *a) { return a->MaxStepHeight; }, 16},
	    {45, [](AActor *a) { a->MaxDropOffHeight = 32; }, 32 << 16, 8 << 16, [](const AActor *a) { return a->MaxDropOffHeight; }, 8},
	    {48, [](AActor *a) { a->friendlyseeblocks = 10; }, 10, 11, [](const AActor *a) { return double(a->friendlyseeblocks); }, 11},
	    {49, [](AActor *a) { a->waterdepth = 12; }, 12 << 16, 1 << 16, [](const AActor *a) { return a->waterdepth; }, 12},
	    // The pawn fields read 0 and keep nothing on an actor that is no pawn.
	    {12, [](AActor *) {}, 0, 0x10000, [](const AActor *) { return 0.0; }, 0},
	    {40, [](AActor *) {}, 0, 0x10000, [](const AActor *) { return 0.0; }, 0},
	    // A master is given only to monsters.
	    {25, [](AActor *) {}, 0, TargetTid, [](const AActor *a) { return double(a->master != nullptr); }, 0},
	    // A number of no property.
	    {50, [](AActor *) {}, 0, 1, [](const AActor *) { return 0.0; }, 0},
	};
	// clang-format on
} // namespace

TEST(AcsActorProperties, EachNumberReadsAndWritesItsMemberInItsForm)
{
	for (const FNumberCase &c : NumberCases)
	{
		SCOPED_TRACE("property " + std::to_string(c.Property));
		{
			FActorRoom room(Read(c.Property));
			room.Actor->Alpha = 0.5;
			c.Set(room.Actor);
			EXPECT_EQ(room.Run(), c.Read);
		}
		FActorRoom room(Write(c.Property, std::to_string(c.Written)) + " PushWord 0\n");
		room.Actor->Alpha = 0.5;
		c.Set(room.Actor);
		room.Run();
		EXPECT_EQ(c.Get(room.Actor), c.Stored);
	}
}

TEST(AcsActorProperties, HealthAndTheNamePropertiesReadAndWriteTheirMembers)
{
	{
		FActorRoom room(Read(0));
		room.Actor->health = 37;
		EXPECT_EQ(room.Run(), 37);
	}
	{
		FActorRoom room(Write(0, "25") + " PushWord 0\n");
		room.Actor->health = 37;
		room.Run();
		EXPECT_EQ(room.Actor->health, 25);
	}
	// Species (20), the tag (21) and the damage type (46) take the text of a string (a name the
	// engine knows, as a name property keeps only those) and compare equal to it (built-in 22)
	// afterwards.
	for (int property : {20, 21, 46})
	{
		SCOPED_TRACE("property " + std::to_string(property));
		FActorRoom room(Write(property, "\"Fire\"") + " PushWord " + std::to_string(ActorTid) +
		                "\n PushWord " + std::to_string(property) +
		                "\n PushWord \"Fire\"\n InvokeBuiltin 3 22\n");
		EXPECT_EQ(room.Run(), 1);
		const FString text = property == 20   ? FString(room.Actor->Species.GetChars())
		                     : property == 21 ? room.Actor->GetTag()
		                                      : FString(room.Actor->DamageType.GetChars());
		EXPECT_STREQ(text.GetText(), "Fire");
	}
}

// Render styles go by ACS's own numbers, which are not the table's: 64 is Translucent, the
// table's seventh entry, and a number of no style leaves the style as it was.
TEST(AcsActorProperties, RenderStylesTravelByTheirAcsNumbers)
{
	struct FStyleCase
	{
		int32_t Written;
		int32_t ReadBack;
	};
	for (const FStyleCase c : {FStyleCase{64, 64}, {65, 65}, {69, 69}, {6, 6}, {0, 0}, {8, 1}, {70, 1}})
	{
		SCOPED_TRACE("style " + std::to_string(c.Written));
		FActorRoom room(Write(4, std::to_string(c.Written)) + Read(4));
		room.Actor->RenderStyle = LegacyRenderStyleTable[1];
		EXPECT_EQ(room.Run(), c.ReadBack);
	}
	FActorRoom room(Read(4));
	room.Actor->RenderStyle = LegacyRenderStyleTable[6];
	EXPECT_EQ(room.Run(), 64);
}

TEST(AcsActorProperties, StencilColourAndGoalChasingAreWrittenAndReadBack)
{
	{
		FActorRoom room(Write(41, std::to_string(0x123456)) + Read(41));
		const int index = TranslationService->NearestPaletteIndex(0x12, 0x34, 0x56);
		EXPECT_EQ(uint32_t(room.Run()), 0x123456u | uint32_t(index < 0 ? 1 : index) << 24);
	}
	FActorRoom room(Write(13, "1") + Read(13));
	EXPECT_EQ(room.Run(), 1);
	EXPECT_TRUE(room.Actor->flags5 & AF5_CHASEGOAL);
}

// A monster given a friendly monster as master turns friendly and leaves the monster total; with
// its master cleared it takes its class's friendliness back and counts again.
TEST(AcsActorProperties, AMasterByThingIdTakesOverFriendlinessAndTheMonsterTotal)
{
	auto monster = [](AActor *a)
	{
		a->flags3 |= AF3_ISMONSTER;
		a->flags |= AF1_COUNTKILL;
	};
	{
		FActorRoom room(Write(25, std::to_string(TargetTid)) + Read(25));
		monster(room.Actor);
		monster(room.Other);
		room.Other->flags |= AF1_FRIENDLY;
		room.Map->total_monsters = 1;
		EXPECT_EQ(room.Run(), TargetTid);
		EXPECT_EQ(room.Actor->master, room.Other);
		EXPECT_TRUE(room.Actor->flags & AF1_FRIENDLY);
		EXPECT_EQ(room.Actor->target, nullptr); // the master is no enemy
		EXPECT_EQ(room.Map->total_monsters, 0);
	}
	FActorRoom room(Write(25, "0") + Read(25));
	monster(room.Actor);
	room.Actor->master = room.Other;
	room.Actor->flags |= AF1_FRIENDLY;
	room.Map->total_monsters = 0;
	EXPECT_EQ(room.Run(), 0);
	EXPECT_EQ(room.Actor->master, nullptr);
	EXPECT_FALSE(room.Actor->flags & AF1_FRIENDLY);
	EXPECT_EQ(room.Map->total_monsters, 1);
}
