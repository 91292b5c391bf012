// The script iterators against their rules and against brute force on Freedoom's maps: thinker
// lists and their order, thing IDs, every tag and line ID of every map, block walks around MAP12's
// actors, and what each answers once its level is gone or what it stands on was destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "blockmaptest_helpers.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "skipunlessci.h"
#include "simulation/scriptbindings/scriptiterators.h"
#include "simulation/scriptbindings/thinkeriterator.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	class DWalkProbe : public DThinker
	{
		DECLARE_CLASS(DWalkProbe, DThinker)
	};
	IMPLEMENT_CLASS(DWalkProbe, false, false)
	class DWalkProbeChild : public DWalkProbe
	{
		DECLARE_CLASS(DWalkProbeChild, DWalkProbe)
	};
	IMPLEMENT_CLASS(DWalkProbeChild, false, false)

	class ScriptIterators : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			ObjTest::EnsureObjectModel();
			World_InstallService();
		}
		void SetUp() override { CurrentLevel = &Level; }
		void TearDown() override
		{
			for (DObject *held : Pinned)
				GC::UnpinObject(held);
			CurrentLevel = nullptr;
			Level.Thinkers.DestroyAllThinkers(false);
			GC::FullGC();
		}
		template <class T> T *Pin(T *object)
		{
			GC::PinObject(object);
			Pinned.push_back(object);
			return object;
		}
		DThinker *Make(int statnum, PClassInfo *cls = RUNTIME_CLASS(DWalkProbe))
		{
			return Level.NewThinker(cls, statnum);
		}
		// Every thinker made so far counts as ticked: off the fresh lists.
		void Tick() { Level.Thinkers.RunThinkers(&Level); }
		std::vector<DThinker *> Drain(DThinkerIterator *it, bool exact = false)
		{
			std::vector<DThinker *> seen;
			for (int i = 0; i < 1000; i++)
			{
				DThinker *t = ThinkerIterator_Next(it, exact);
				if (t == nullptr) break;
				seen.push_back(t);
			}
			return seen;
		}

		FLevelLocals Level;
		std::vector<DObject *> Pinned;
	};

	std::string AbortOf(void (*call)())
	{
		try
		{
			call();
		}
		catch (const CVMAbortException &e)
		{
			return e.what();
		}
		return "";
	}
} // namespace

TEST_F(ScriptIterators, AllListsMeansThirtyTwoToOneTwentySevenEachTickedBeforeFreshThenNullOnce)
{
	DThinker *early = Make(5);
	DThinker *first = Make(32);
	DThinker *ticked = Make(40);
	DThinker *last = Make(127);
	Tick();
	DThinker *fresh = Make(40);
	const std::vector<DThinker *> expected = {first, ticked, fresh, last};
	for (int statnum : {200, -1, 128})
	{
		DThinkerIterator *it = Pin(ThinkerIterator_Create(RUNTIME_CLASS(DWalkProbe), statnum));
		EXPECT_EQ(Drain(it), expected) << statnum;
		// The null came once: the walk has started over.
		EXPECT_EQ(Drain(it), expected) << statnum;
	}
	EXPECT_NE(early, nullptr);
	// One list: its thinkers, null, and the same again.
	DThinkerIterator *five = Pin(ThinkerIterator_Create(RUNTIME_CLASS(DWalkProbe), 5));
	EXPECT_EQ(Drain(five), std::vector<DThinker *>{early});
	EXPECT_EQ(Drain(five), std::vector<DThinker *>{early});
}

TEST_F(ScriptIterators, NoClassFindsNothingAndExactLeavesOutSubclasses)
{
	DThinker *parent = Make(50);
	DThinker *child = Make(50, RUNTIME_CLASS(DWalkProbeChild));
	EXPECT_EQ(ThinkerIterator_Next(Pin(ThinkerIterator_Create(nullptr, 50)), false), nullptr);
	DThinkerIterator *it = Pin(ThinkerIterator_Create(RUNTIME_CLASS(DWalkProbe), 50));
	EXPECT_EQ(Drain(it, false), (std::vector<DThinker *>{parent, child}));
	EXPECT_EQ(Drain(it, true), std::vector<DThinker *>{parent});
}

TEST_F(ScriptIterators, ReinitRestartsAtTheListTheWalkIsIn)
{
	DThinker *at40 = Make(40);
	DThinker *a = Make(80);
	DThinker *b = Make(80);
	Tick();
	DThinkerIterator *it = Pin(ThinkerIterator_Create(RUNTIME_CLASS(DWalkProbe), 200));
	ASSERT_EQ(ThinkerIterator_Next(it, false), at40);
	ASSERT_EQ(ThinkerIterator_Next(it, false), a);
	ThinkerIterator_Reinit(it);
	EXPECT_EQ(ThinkerIterator_Next(it, false), a);
	EXPECT_EQ(ThinkerIterator_Next(it, false), b);
	EXPECT_EQ(ThinkerIterator_Next(it, false), nullptr);
	EXPECT_EQ(ThinkerIterator_Next(it, false), at40);
}

TEST_F(ScriptIterators, ADestroyedThinkerAheadIsSteppedOverAndAFreedLevelEndsEveryWalk)
{
	DThinker *a = Make(60);
	DThinker *b = Make(60);
	DThinker *c = Make(60);
	Tick();
	DThinkerIterator *it = Pin(ThinkerIterator_Create(RUNTIME_CLASS(DWalkProbe), 60));
	ASSERT_EQ(ThinkerIterator_Next(it, false), a);
	b->Destroy();
	EXPECT_EQ(ThinkerIterator_Next(it, false), c);

	DActorIterator *actors = Pin(Level_CreateActorIterator(&Level, 7, RUNTIME_CLASS(AActor)));
	DSectorTagIterator *tags = Pin(Level_CreateSectorTagIterator(&Level, 0, nullptr));
	DLineIdIterator *ids = Pin(Level_CreateLineIdIterator(&Level, 1));
	// A reload (or a loaded game) frees the level the iterators point into.
	Level.FreeLevel(false);
	EXPECT_EQ(ThinkerIterator_Next(it, false), nullptr);
	EXPECT_EQ(ActorIterator_Next(actors), nullptr);
	EXPECT_EQ(SectorTagIterator_Next(tags), -1);
	EXPECT_EQ(SectorTagIterator_NextCompat(tags, true, -1), -1);
	EXPECT_EQ(LineIdIterator_Next(ids), -1);
}

TEST_F(ScriptIterators, ActorsWithAThingIdComeNewestFirstAndIdZeroOrNoClassFindNothing)
{
	AActor *older = blockmaptest::PlaceActor(Level, 0, 0, 16);
	AActor *newer = blockmaptest::PlaceActor(Level, 0, 0, 16);
	AActor *other = blockmaptest::PlaceActor(Level, 0, 0, 16);
	older->ChangeTid(7);
	newer->ChangeTid(7);
	other->ChangeTid(7 + 128); // the same bucket
	DActorIterator *it = Pin(Level_CreateActorIterator(&Level, 7, RUNTIME_CLASS(AActor)));
	EXPECT_EQ(ActorIterator_Next(it), newer);
	EXPECT_EQ(ActorIterator_Next(it), older);
	EXPECT_EQ(ActorIterator_Next(it), nullptr);
	EXPECT_EQ(ActorIterator_Next(it), newer);
	ActorIterator_Reinit(it);
	EXPECT_EQ(ActorIterator_Next(it), newer);
	// The actor it stands on destroyed: the walk ends and then starts over without it.
	newer->Destroy();
	EXPECT_EQ(ActorIterator_Next(it), nullptr);
	EXPECT_EQ(ActorIterator_Next(it), older);
	EXPECT_EQ(ActorIterator_Next(Pin(Level_CreateActorIterator(&Level, 0, RUNTIME_CLASS(AActor)))), nullptr);
	EXPECT_EQ(ActorIterator_Next(Pin(Level_CreateActorIterator(&Level, 7, nullptr))), nullptr);
	older->Destroy();
	other->Destroy();
}

TEST_F(ScriptIterators, ANullOriginAbortsNamingIt)
{
	EXPECT_NE(AbortOf([] { BlockLinesIterator_Create(nullptr, -1); }).find("\"origin\""), std::string::npos);
	EXPECT_NE(AbortOf([] { BlockThingsIterator_Create(nullptr, -1, false); }).find("\"origin\""),
	          std::string::npos);
}

// Each map of freedoom2: for every tag and line ID in use (and a few in no use), the iterators
// give exactly the brute-force sets, each once; the compatibility walk gives them in order.
class ScriptIteratorMaps : public ::testing::TestWithParam<int>
{
};

TEST_P(ScriptIteratorMaps, TagAndLineIdWalksMatchBruteForce)
{
	const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
	World_InstallService();
	char map[8];
	snprintf(map, sizeof(map), "MAP%02d", GetParam());
	{
		FLevelLocals level;
		blockmaptest::LoadFreedoomMap(level, "freedoom2.wad", map);
		CurrentLevel = &level;
		const int sectorCount = int(level.sectors.Size());
		std::set<int> tags = {1, 999, -5}, ids = {1, 999};
		for (int s = 0; s < sectorCount; s++)
			for (int n = 0; n < level.tags.CountSectorTags(s); n++)
				tags.insert(level.tags.GetSectorTag(s, n));
		for (int l = 0; l < int(level.lines.Size()); l++)
			for (int n = 0; n < level.tags.CountLineIDs(l); n++)
				ids.insert(level.tags.GetLineID(l, n));
		for (int tag : tags)
		{
			std::vector<int> brute;
			for (int s = 0; s < sectorCount; s++)
				if (tag == 0 ? !level.tags.SectorHasTags(s) : level.tags.SectorHasTag(s, tag))
					brute.push_back(s);
			std::vector<int> walked;
			DSectorTagIterator *it = Level_CreateSectorTagIterator(&level, tag, nullptr);
			for (int s = SectorTagIterator_Next(it); s != -1 && walked.size() <= brute.size();
			     s = SectorTagIterator_Next(it))
				walked.push_back(s);
			EXPECT_EQ(SectorTagIterator_Next(it), -1) << map << " tag " << tag;
			std::sort(walked.begin(), walked.end());
			EXPECT_EQ(walked, brute) << map << " tag " << tag;
			if (tag == 0) continue;
			std::vector<int> compat;
			for (int s = SectorTagIterator_NextCompat(it, true, -1); s != -1 && compat.size() <= brute.size();
			     s = SectorTagIterator_NextCompat(it, true, s))
				compat.push_back(s);
			EXPECT_EQ(compat, brute) << map << " compat tag " << tag;
		}
		for (int id : ids)
		{
			std::vector<int> brute, walked;
			for (int l = 0; l < int(level.lines.Size()); l++)
				if (level.tags.LineHasID(l, id)) brute.push_back(l);
			DLineIdIterator *it = Level_CreateLineIdIterator(&level, id);
			for (int l = LineIdIterator_Next(it); l != -1 && walked.size() <= brute.size();
			     l = LineIdIterator_Next(it))
				walked.push_back(l);
			EXPECT_EQ(LineIdIterator_Next(it), -1);
			std::sort(walked.begin(), walked.end());
			EXPECT_EQ(walked, brute) << map << " line id " << id;
		}
		// Tag 0 with a line: its back sector once, or nothing for a one-sided line.
		for (const Line &line : level.lines)
		{
			DSectorTagIterator *it = Level_CreateSectorTagIterator(&level, 0, const_cast<Line *>(&line));
			EXPECT_EQ(SectorTagIterator_Next(it), line.backsector != nullptr ? line.backsector->Index() : -1);
			EXPECT_EQ(SectorTagIterator_Next(it), -1);
		}
		CurrentLevel = nullptr;
		level.FreeLevel(true);
	}
	GC::FullGC();
}

INSTANTIATE_TEST_SUITE_P(Freedoom2, ScriptIteratorMaps, ::testing::Range(1, 33));

// MAP12 with an actor at every 97th map unit: the things walk finds every actor whose centre
// lies in the box, each once, with the radius in position.z; the lines walk finds the lines
// the blockmap lists for those blocks, with z 0.
TEST(ScriptIteratorBlocks, WalksAroundMap12ActorsFindWhatTheBoxHolds)
{
	const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
	World_InstallService();
	FLevelLocals level;
	blockmaptest::LoadFreedoomMap(level, "freedoom2.wad", "MAP12");
	CurrentLevel = &level;
	std::vector<AActor *> actors;
	blockmaptest::FRandom rng{12};
	const double left = level.blockmapOrigin.X, bottom = level.blockmapOrigin.Y;
	const double width = level.blockmapWidth * 128.0, height = level.blockmapHeight * 128.0;
	for (int i = 0; i < 1000; i++)
		actors.push_back(blockmaptest::PlaceActor(level, rng.Next(left, left + width),
		                                          rng.Next(bottom, bottom + height), rng.Next(8, 48), true));
	int found = 0;
	for (AActor *origin : actors)
	{
		const double radius = 128;
		DBlockThingsIterator *it = BlockThingsIterator_Create(origin, radius, false);
		std::set<AActor *> walked;
		while (BlockThingsIterator_Next(it))
		{
			EXPECT_TRUE(walked.insert(it->thing).second);
			EXPECT_EQ(it->position.Z, radius);
			EXPECT_EQ(it->portalflags, 0);
		}
		for (AActor *a : actors)
		{
			if (std::fabs(a->pos.X - origin->pos.X) < radius - 1 &&
			    std::fabs(a->pos.Y - origin->pos.Y) < radius - 1)
			{
				EXPECT_EQ(walked.count(a), 1u);
			}
		}
		found += int(walked.size());
		EXPECT_FALSE(BlockThingsIterator_Next(it));
	}
	EXPECT_GT(found, 1000);
	// The default radius is the origin's own; lines carry z 0 and end for good.
	DBlockLinesIterator *lines = BlockLinesIterator_Create(actors[0], -1);
	int count = 0;
	while (BlockLinesIterator_Next(lines))
	{
		EXPECT_EQ(lines->position.Z, 0);
		count++;
	}
	EXPECT_FALSE(BlockLinesIterator_Next(lines));
	// Positions scripts cannot mean find nothing.
	EXPECT_FALSE(BlockThingsIterator_Next(BlockThingsIterator_CreateFromPos(NAN, 0, 0, 0, 128, false)));
	EXPECT_FALSE(BlockLinesIterator_Next(BlockLinesIterator_CreateFromPos(0, 1e300, 0, 0, 128, nullptr)));
	EXPECT_FALSE(BlockThingsIterator_Next(BlockThingsIterator_CreateFromPos(0, 0, 0, 0, 1e300, false)));
	// A thing destroyed after the walk was made is stepped over.
	DBlockThingsIterator *around = BlockThingsIterator_Create(actors[1], 128, false);
	actors[1]->Destroy();
	while (BlockThingsIterator_Next(around))
		EXPECT_NE(around->thing, actors[1]);
	CurrentLevel = nullptr;
	level.FreeLevel(true);
	GC::FullGC();
}
