// Teleporters on a text map of three rooms (the middle one's floor at 32), with the placement
// done by a fake play service that relinks the actor: destination choice by thing ID and tag,
// the height rules, fog-less zoom and freeze, the failures that leave the actor in place, the
// silent line teleport's mirror and turn, and the group and sector forms.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/teleporters.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;

namespace
{
	// Lands every teleport unless told not to, relinking the actor where it lands.
	class FPlacingPlaySim : public FNullPlaySimService
	{
	public:
		bool Fits = true;
		Sector *SectorAt(FLevelLocals *level, const DVector2 &pos) override
		{
			const Subsector *sub = level->FindSubsectorAt(pos.X, pos.Y);
			return sub != nullptr ? sub->sector : nullptr;
		}
		bool TeleportMove(AActor *actor, const DVector3 &pos, bool, bool) override
		{
			if (!Fits) return false;
			FLinkContext ctx;
			actor->UnlinkFromWorld(&ctx);
			actor->pos = pos;
			actor->LinkToWorld(&ctx);
			actor->floorz = actor->CurSector->floorplane.ZatPoint(pos.X, pos.Y);
			actor->ceilingz = actor->CurSector->ceilingplane.ZatPoint(pos.X, pos.Y);
			return true;
		}
	};

	PClassInfo *SpotClass(const char *name, PClassInfo *parent)
	{
		PClassInfo *cls = PClassInfo::FindClass(name);
		return cls != nullptr ? cls : parent->CreateDerivedClass(FName(name), parent->Size);
	}

	class Teleporters : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Room middle;
			middle.floor = 32;
			middle.tag = 7;
			Map = std::make_unique<LoadedMap>(RowMap({Room(), middle, Room()}));
			PlaySimService.Install(&Placer);
			Dest = SpotClass("TeleportDest", RUNTIME_CLASS(AActor));
			Dest2 = SpotClass("TeleportDest2", Dest);
		}
		void TearDown() override
		{
			for (player_t &p : players)
				p.mo = nullptr;
			Map.reset();
			PlaySimService.Install(nullptr);
		}

		AActor *Thing(double x, double y, double z = 0, PClassInfo *cls = RUNTIME_CLASS(AActor), int tid = 0)
		{
			AActor *a = worldtest::LinkedThing(Map->get(), x, y, z, cls);
			a->player = nullptr;
			if (tid != 0) a->ChangeTid(tid);
			return a;
		}
		AActor *Spot(double x, double y, int tid, double angle = 0, PClassInfo *cls = nullptr)
		{
			AActor *spot = Thing(x, y, 0, cls != nullptr ? cls : Dest, tid);
			// Spots are in no sector's lists, as the game's spot classes are.
			spot->UnlinkFromWorld();
			spot->flags |= AF1_NOBLOCKMAP | AF1_NOSECTOR;
			spot->LinkToWorld(nullptr);
			spot->angle = angle;
			return spot;
		}
		FLevelLocals *Level() { return Map->get(); }

		FPlacingPlaySim Placer;
		std::unique_ptr<LoadedMap> Map;
		PClassInfo *Dest = nullptr, *Dest2 = nullptr;
	};
} // namespace

TEST_F(Teleporters, AMonsterLandsOnTheFloorAndAMissileKeepsItsHeightUnderTheCeiling)
{
	Spot(192, 64, 5, 90);
	AActor *monster = Thing(32, 32);
	monster->Vel = DVector3(3, 4, 5);
	ASSERT_TRUE(EV_Teleport(Level(), 5, 0, nullptr, 0, monster, 0));
	EXPECT_EQ(monster->pos, DVector3(192, 64, 32));
	EXPECT_EQ(monster->angle, 90);
	EXPECT_EQ(monster->Vel, DVector3(0, 0, 0));

	// 60 above the floor: 32 + 60 would poke through the ceiling at 128, so it is lowered.
	AActor *missile = Thing(32, 96, 60);
	missile->flags |= AF1_MISSILE | AF1_NOGRAVITY;
	missile->Vel = DVector3(3, 4, 1);
	ASSERT_TRUE(EV_Teleport(Level(), 5, 0, nullptr, 0, missile, 0));
	EXPECT_EQ(missile->pos.Z, 128 - 56);
	EXPECT_NEAR(missile->Vel.X, 0, 1e-12);
	EXPECT_NEAR(missile->Vel.Y, 5, 1e-12) << "the speed turned to the spot's angle";
	EXPECT_EQ(missile->Vel.Z, 1);

	// A TeleportDest2 keeps its own height.
	AActor *high = Spot(160, 100, 6, 0, Dest2);
	high->pos.Z = 50;
	AActor *other = Thing(32, 64);
	ASSERT_TRUE(EV_Teleport(Level(), 6, 0, nullptr, 0, other, 0));
	EXPECT_EQ(other->pos.Z, 50);
}

TEST_F(Teleporters, APlayerIsZoomedAndFrozenUnlessItKeepsItsVelocity)
{
	Spot(192, 64, 5);
	const struct
	{
		int Flags;
		float DesiredFOV;
		float FOV;
		int Freeze;
		bool KeepsVelocity;
	} cases[] = {
	    {TELF_DESTFOG, 90, 135, 18, false},
	    {TELF_DESTFOG, 150, 175, 18, false},
	    {TELF_DESTFOG | TELF_KEEPVELOCITY, 90, 90, 0, true},
	    {TELF_KEEPORIENTATION, 90, 90, 0, true},
	    {0, 90, 90, 18, false},
	};
	for (const auto &c : cases)
	{
		AActor *body = Thing(32, 32);
		body->player = &players[0];
		players[0].mo = body;
		players[0].DesiredFOV = players[0].FOV = c.DesiredFOV;
		players[0].Vel = DVector2(2, 2);
		players[0].viewheight = 41;
		body->reactiontime = 0;
		body->Vel = DVector3(1, 2, 3);
		ASSERT_TRUE(EV_Teleport(Level(), 5, 0, nullptr, 0, body, c.Flags)) << c.Flags;
		EXPECT_EQ(players[0].FOV, c.FOV) << c.Flags;
		EXPECT_EQ(body->reactiontime, c.Freeze) << c.Flags;
		EXPECT_EQ(body->Vel.X, c.KeepsVelocity ? 1 : 0) << c.Flags;
		EXPECT_EQ(players[0].Vel.X, c.KeepsVelocity ? 2 : 0) << c.Flags;
		EXPECT_EQ(players[0].viewz, 32 + 41) << c.Flags;
		body->player = nullptr;
		players[0].mo = nullptr;
		body->Destroy();
	}

	// A flying player 40 above its floor arrives 40 above the destination's.
	AActor *flyer = Thing(32, 32, 40);
	flyer->flags |= AF1_NOGRAVITY;
	flyer->player = &players[0];
	players[0].mo = flyer;
	ASSERT_TRUE(EV_Teleport(Level(), 5, 0, nullptr, 0, flyer, 0));
	EXPECT_EQ(flyer->pos.Z, 32 + 40);
	flyer->player = nullptr;
}

TEST_F(Teleporters, TwoSpotsAreChosenAtRandomAndThePredictedPlayerTakesTheLast)
{
	AActor *first = Spot(160, 32, 5);
	AActor *second = Spot(224, 96, 5);
	std::set<AActor *> chosen;
	for (int i = 0; i < 32; i++)
		chosen.insert(Level()->SelectTeleportDest(5, 0, false));
	EXPECT_EQ(chosen, (std::set<AActor *>{first, second}));
	// The hash chain holds the newest first: the last counted is the first made.
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(Level()->SelectTeleportDest(5, 0, true), first);
	// With a tag, only the spots in sectors carrying it count; tag without tid finds the
	// first spot standing in a tagged sector.
	AActor *elsewhere = Spot(320, 64, 8);
	EXPECT_EQ(Level()->SelectTeleportDest(8, 7, false), nullptr);
	EXPECT_EQ(Level()->SelectTeleportDest(8, 0, false), elsewhere);
	EXPECT_NE(Level()->SelectTeleportDest(0, 7, false), nullptr);
	EXPECT_EQ(Level()->SelectTeleportDest(0, 0, false), nullptr);
	// No TeleportDest with the tid: a thing without SOLID serves.
	AActor *plain = Thing(320, 32, 0, RUNTIME_CLASS(AActor), 9);
	EXPECT_EQ(Level()->SelectTeleportDest(9, 0, false), plain);
	plain->flags |= AF1_SOLID;
	EXPECT_EQ(Level()->SelectTeleportDest(9, 0, false), nullptr);
}

TEST_F(Teleporters, FailuresLeaveTheActorWhereItWas)
{
	Spot(192, 64, 5);
	AActor *a = Thing(32, 32);
	a->angle = 45;
	EXPECT_FALSE(EV_Teleport(Level(), 5, 0, nullptr, 1, a, 0)) << "from the back side";
	EXPECT_FALSE(EV_Teleport(Level(), 4, 0, nullptr, 0, a, 0)) << "no such spot";
	a->flags2 |= AF2_NOTELEPORT;
	EXPECT_FALSE(EV_Teleport(Level(), 5, 0, nullptr, 0, a, 0));
	a->flags2 &= ~AF2_NOTELEPORT;
	Placer.Fits = false;
	EXPECT_FALSE(EV_Teleport(Level(), 5, 0, nullptr, 0, a, 0));
	PlaySimService.Install(nullptr);
	EXPECT_FALSE(EV_Teleport(Level(), 5, 0, nullptr, 0, a, 0)) << "the null service lands nothing";
	EXPECT_EQ(a->pos, DVector3(32, 32, 0));
	EXPECT_EQ(a->angle, 45);
	EXPECT_EQ(a->CurSector, &(*Map)->sectors[0]);
}

TEST_F(Teleporters, ASilentLineTeleportMirrorsAlongTheExitLineAndTurnsAHalfCircle)
{
	// Lines 0 (x = 128) and 1 (x = 256) both run from y 128 down to 0. From 8 in front of line 0
	// at three quarters along it, the actor comes out a quarter along line 1, 8 beyond it.
	(*Map)->tags.AddLineID(0, 3);
	(*Map)->tags.AddLineID(1, 3);
	(*Map)->tags.HashTags();
	AActor *a = Thing(120, 32);
	a->angle = 10;
	a->Vel = DVector3(2, 1, 0);
	ASSERT_TRUE(EV_TeleportLine(Level(), &(*Map)->lines[0], 0, a, 3, false));
	// Ten nudges towards the front side do not reach it from 8 beyond.
	EXPECT_NEAR(a->pos.X, 264 - 10 / 65536.0, 1e-9);
	EXPECT_NEAR(a->pos.Y, 96, 1e-9);
	EXPECT_EQ(a->pos.Z, 32) << "no step down: the front floor of the exit line";
	EXPECT_EQ(a->angle, 190);
	EXPECT_NEAR(a->Vel.X, -2, 1e-12);
	EXPECT_NEAR(a->Vel.Y, -1, 1e-12);
	EXPECT_TRUE(a->renderflags & 0x40000000);
	// Reversed: the same fraction, no half turn.
	AActor *b = Thing(120, 32);
	ASSERT_TRUE(EV_TeleportLine(Level(), &(*Map)->lines[0], 0, b, 3, true));
	EXPECT_NEAR(b->pos.Y, 32, 1e-9);
	EXPECT_EQ(b->angle, 0);
	EXPECT_FALSE(EV_TeleportLine(Level(), &(*Map)->lines[0], 1, b, 3, false));
	EXPECT_FALSE(EV_TeleportLine(Level(), &(*Map)->lines[0], 0, b, 99, false));
}

TEST_F(Teleporters, GroupsKeepTheirFormationAndASectorTeleportTakesWhatTouchesIt)
{
	// Without a source spot a group teleport is a plain one to the destination.
	Spot(320, 64, 5, 90);
	AActor *loner = Thing(32, 32, 0, RUNTIME_CLASS(AActor), 11);
	ASSERT_TRUE(EV_TeleportGroup(Level(), 11, nullptr, 0, 5, false, false));
	EXPECT_EQ(loner->pos, DVector3(320, 64, 0));

	// A source at (64, 64) facing 0 and the destination facing 90: an actor 16 east of the
	// source lands 16 north of the destination, turned by 90.
	AActor *source = Spot(64, 64, 20, 0, RUNTIME_CLASS(AActor));
	AActor *member = Thing(80, 64, 0, RUNTIME_CLASS(AActor), 21);
	member->angle = 30;
	ASSERT_TRUE(EV_TeleportGroup(Level(), 21, nullptr, 20, 5, true, false));
	EXPECT_NEAR(member->pos.X, 320, 1e-9);
	EXPECT_NEAR(member->pos.Y, 80, 1e-9);
	EXPECT_NEAR(member->angle, 120, 1e-6);
	EXPECT_EQ(source->pos.X, 320);
	EXPECT_EQ(source->angle, 90);

	// In sector: one actor standing in room 0 and one only touching it from room 1 both go.
	AActor *inside = Thing(40, 40);
	AActor *touching = Thing(140, 100, 32);
	AActor *away = Thing(200, 40, 32);
	AActor *origin = Spot(64, 64, 30, 0, RUNTIME_CLASS(AActor));
	(void)origin;
	ASSERT_TRUE(EV_TeleportInSector(Level(), 0, 30, 5, false, 0));
	EXPECT_NE(inside->pos, DVector3(40, 40, 0));
	EXPECT_NE(touching->pos, DVector3(140, 100, 32));
	EXPECT_EQ(away->pos.X, 200);
	EXPECT_FALSE(EV_TeleportInSector(Level(), 0, 99, 5, false, 0)) << "no source spot";
}
