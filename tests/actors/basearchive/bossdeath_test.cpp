// Boss deaths on a room with a raised floor tagged 666: the level's baron rule lowers it when the
// last baron dies and not before, and a frozen baron counts as alive.
#include <gtest/gtest.h>

#include <vector>

#include "simulation/world/floors.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "usetest.h"

namespace
{
	using BossDeath = usetest::FMapTest;

	// A 512-square room around a 128-square dais 64 high, tagged 666.
	usetest::FMapText DaisMap()
	{
		// Vertices, sectors and lines are built through index numbers, so each point must exist
		// before a sector line names it. The outer square runs clockwise and the inner one the
		// other way round.
		usetest::FMapText m;
		const int o0 = m.Vertex(0, 0), o1 = m.Vertex(0, 512), o2 = m.Vertex(512, 512), o3 = m.Vertex(512, 0);
		const int i0 = m.Vertex(192, 192), i1 = m.Vertex(192, 320), i2 = m.Vertex(320, 320),
		          i3 = m.Vertex(320, 192);
		// Creation order matters: the room becomes sector 0 and the dais sector 1, the index that
		// FloorMoving and the later floor checks read directly. Only the dais carries the tag.
		const int room = m.Sector(0, 256), dais = m.Sector(64, 256, 666);
		m.Line(o0, o1, room);
		m.Line(o1, o2, room);
		m.Line(o2, o3, room);
		m.Line(o3, o0, room);
		// These four lines are two-sided, with the room in front and the dais behind. They run
		// counterclockwise, because a line's front is on its right and the room lies outside the
		// dais.
		m.Line(i1, i0, room, dais);
		m.Line(i2, i1, room, dais);
		m.Line(i3, i2, room, dais);
		m.Line(i0, i3, room, dais);
		return m;
	}

	// A sector's floordata points at the mover working on its floor, so a non-null pointer on
	// sector 1 means that the dais has been set going.
	bool FloorMoving(FLevelLocals *level)
	{
		return level->sectors[1].floordata != nullptr;
	}

	// A failing ASSERT here leaves only this helper, not the calling test, so a caller goes on
	// even when the actor survived.
	void Kill(AActor *a)
	{
		a->CallDamageMobj(nullptr, nullptr, 1000, NAME_None);
		ASSERT_LE(a->health, 0);
	}

	TEST_F(BossDeath, TheBaronRuleLowersTheTagOnTheLastBaronDeathOnly)
	{
		Load(DaisMap());
		// Assigning the whole word, not or-ing into it, leaves these two rules as the only level
		// flags in force.
		Level->flags = LEVEL_BRUISERSPECIAL | LEVEL_SPECLOWERFLOOR;
		// The boss rule needs a living player, as the frozen corpse test shows, so each test puts
		// one in the room before a boss dies.
		Pawn(0, 64, 64);
		AActor *first = Spawn("FixtureBaron", 100, 400), *second = Spawn("FixtureBaron", 400, 100);
		Kill(first);
		EXPECT_FALSE(FloorMoving(Level)) << "a baron still lives";
		Kill(second);
		ASSERT_TRUE(FloorMoving(Level));
		// The mover is ticked by hand, and the pointer is read again each round because it goes
		// null once the floor arrives. A hundred tics cover the 64 units if the floor moves at
		// least 0.64 a tic.
		for (int i = 0; i < 100; i++)
			if (Level->sectors[1].floordata != nullptr) Level->sectors[1].floordata->Tick();
		EXPECT_EQ(Level->sectors[1].floorplane.ZatPoint(256, 256), 0) << "lowered to the room's floor";
	}

	TEST_F(BossDeath, AFrozenBossCorpseStillCountsAsAlive)
	{
		Load(DaisMap());
		Level->flags = LEVEL_BRUISERSPECIAL | LEVEL_SPECLOWERFLOOR;
		Pawn(0, 64, 64);
		AActor *frozen = Spawn("FixtureBaron", 100, 400), *last = Spawn("FixtureBaron", 400, 100);
		Kill(frozen);
		// The baron is already dead by health, so the flag alone makes the next check refuse, and
		// clearing it alone lets the check pass.
		frozen->flags |= AF1_ICECORPSE;
		// Setting the health directly keeps the second baron out of its death sequence, so the
		// rule is asked only through the calls below.
		last->health = 0;
		EXPECT_FALSE(last->CheckBossDeath());
		frozen->flags &= ~AF1_ICECORPSE;
		EXPECT_TRUE(last->CheckBossDeath());
		players[0].health = 0;
		EXPECT_FALSE(last->CheckBossDeath()) << "no living player, no boss rule";
	}

	TEST_F(BossDeath, WithoutTheLevelRuleOrForAnotherClassNothingMoves)
	{
		// Each row removes one condition: the first has a baron but no baron rule, the second has
		// the rule but a boss of another class.
		struct
		{
			uint32_t flags;
			const char *boss;
		} cases[] = {{LEVEL_SPECLOWERFLOOR, "FixtureBaron"},
		             {LEVEL_BRUISERSPECIAL | LEVEL_SPECLOWERFLOOR, "HurtPlain"}};
		for (const auto &c : cases)
		{
			Load(DaisMap());
			Level->flags = c.flags;
			Pawn(0, 64, 64);
			AActor *boss = Spawn(c.boss, 100, 400);
			boss->health = 0;
			boss->A_BossDeath();
			EXPECT_FALSE(FloorMoving(Level)) << c.boss;
		}
	}

	// The last baron's death massacres the rest, and deaths that spawn or remove actors on the
	// way change nothing of who is killed.
	TEST_F(BossDeath, TheKillMonstersRuleSurvivesDeathsThatSpawnAndRemove)
	{
		Load(DaisMap());
		Level->flags = LEVEL_BRUISERSPECIAL | LEVEL_SPECKILLMONSTERS | LEVEL_SPECLOWERFLOOR;
		Pawn(0, 64, 64);
		CurrentLevel = Level; // where scripts spawn
		std::vector<AActor *> victims;
		// Odd indices make three Splitters and even ones three Vanishers, which is where the three
		// living HurtPlain actors expected at the end come from.
		for (int i = 0; i < 6; i++)
			victims.push_back(Spawn(i % 2 ? "Splitter" : "Vanisher", 60 + i * 70, 450));
		victims.push_back(Spawn("FixtureBaron", 100, 400));
		// This baron dies while the one in the list still lives, so nothing is massacred yet. The
		// next Kill takes the last baron and sets the rule off.
		Kill(Spawn("FixtureBaron", 400, 100));
		Kill(victims.back());
		for (AActor *v : victims)
			EXPECT_TRUE(v->IsDestroyed() || v->health <= 0);
		int spawned = 0;
		FThinkerIterator it(Level, PClassInfo::FindClass("HurtPlain"));
		while (DThinker *t = it.Next(true))
			spawned += static_cast<AActor *>(t)->health > 0;
		CurrentLevel = nullptr;
		EXPECT_EQ(spawned, 3) << "what the deaths spawned was not on the list";
		EXPECT_TRUE(FloorMoving(Level));
	}
} // namespace
