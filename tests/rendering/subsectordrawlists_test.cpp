// The subsector draw lists: particles listed only while drawing them is on, visual thinkers where
// they stand and gone with their thinkers, and nothing for a level the lists were not built from.
#include <gtest/gtest.h>

#include "simulation/actors/particles.h"
#include "simulation/actors/visualthinker.h"
#include "framework/console/cvars.h"
#include "maptest_helpers.h"
#include "simulation/records/levellocals.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "worldtest_helpers.h"

EXTERN_CVAR(Bool, r_particles);

namespace
{
	// SpawnVisualThinker is handed a class through RUNTIME_CLASS, which needs the declare and
	// implement pair here.
	class DListedSprite : public DVisualThinker
	{
		DECLARE_CLASS(DListedSprite, DVisualThinker)
	};
	IMPLEMENT_CLASS(DListedSprite, false, false)

	void SpawnParticle(FLevelLocals &level)
	{
		level.SpawnParticle(DVector3(0, 0, 0), DVector3(1, 0, 0), DVector3(0, 0, 0), 0xff0000, 10, 1, 4, -1,
		                    0, 0, 0, 0, 0, 0, 1);
	}

	DVisualThinker *SpawnSprite(worldtest::LoadedMap &map, double x, double y)
	{
		DVisualThinker *vt = SpawnVisualThinker(map.get(), RUNTIME_CLASS(DListedSprite));
		if (vt != nullptr) vt->PT.Pos = DVector3(x, y, 64);
		return vt;
	}

	// A thinker listed under two subsectors would count twice, so the total also shows that none
	// is listed more than once. A subsector with a null list adds nothing.
	unsigned CountThinkers(const FLevelLocals *level)
	{
		unsigned total = 0;
		for (unsigned s = 0; s < SubsectorDrawLists.SubsectorCount(level); s++)
			if (const auto *thinkers = SubsectorDrawLists.VisualThinkers(level, s)) total += thinkers->Size();
		return total;
	}

	// The lists are one global object, while the levels are locals of the test bodies and already
	// destroyed when TearDown runs. Forgetting them keeps the next test from starting with lists
	// built for a level that is gone.
	struct FForgetLists : ::testing::Test
	{
		void TearDown() override { SubsectorDrawLists.Forget(); }
	};
	using SubsectorDrawListsTest = FForgetLists;
} // namespace

TEST_F(SubsectorDrawListsTest, WithDrawingOffNoSubsectorListHoldsParticles)
{
	maptest::EnsureCVars();
	FLevelLocals level;
	// Two subsectors but no nodes: the particle goes to subsector 0, and subsector 1 is there to
	// be checked as empty.
	level.subsectors.Resize(2);
	level.InitParticles(100);
	SpawnParticle(level);
	*r_particles = false;
	SubsectorDrawLists.Link(&level);
	ASSERT_EQ(SubsectorDrawLists.SubsectorCount(&level), 2u);
	EXPECT_EQ(SubsectorDrawLists.FirstParticle(&level, 0), NO_PARTICLE);
	EXPECT_EQ(SubsectorDrawLists.FirstParticle(&level, 1), NO_PARTICLE);
	*r_particles = true;
	// The setting is changed between two links, and the lists are built again before the particle
	// is expected in them.
	SubsectorDrawLists.Link(&level);
	EXPECT_EQ(SubsectorDrawLists.FirstParticle(&level, 0), level.ActiveParticles)
	    << "a map without nodes has one subsector";
	EXPECT_EQ(SubsectorDrawLists.NextParticle(level.ActiveParticles), NO_PARTICLE);
	EXPECT_EQ(level.Particles[level.ActiveParticles].subsector, nullptr)
	    << "the lists leave the particle's own record as the tic left it";
}

TEST_F(SubsectorDrawListsTest, ALevelTheListsWereNotBuiltFromFindsNothingInThem)
{
	maptest::EnsureCVars();
	FLevelLocals linked, other;
	linked.subsectors.Resize(1);
	// The other level has a subsector of its own, so index 0 is in range for it and the empty
	// answer must come from the level not matching.
	other.subsectors.Resize(1);
	linked.InitParticles(100);
	SpawnParticle(linked);
	SubsectorDrawLists.Link(&linked);
	ASSERT_NE(SubsectorDrawLists.FirstParticle(&linked, 0), NO_PARTICLE);
	EXPECT_EQ(SubsectorDrawLists.FirstParticle(&other, 0), NO_PARTICLE);
	EXPECT_EQ(SubsectorDrawLists.SubsectorCount(&other), 0u);
	// The linked level has one subsector, so 1 is the first index out of range; it gives
	// NO_PARTICLE.
	EXPECT_EQ(SubsectorDrawLists.FirstParticle(&linked, 1), NO_PARTICLE) << "an index past the subsectors";
	SubsectorDrawLists.Forget();
	EXPECT_EQ(SubsectorDrawLists.FirstParticle(&linked, 0), NO_PARTICLE);
}

TEST_F(SubsectorDrawListsTest, TheListsHoldEachVisualThinkerWhereItIs)
{
	// Two rooms in a row: x = 64 lies in the first, x = 192 and x = 200 in the second.
	worldtest::LoadedMap map{worldtest::RowMap({worldtest::Room{}, worldtest::Room{}})};
	DVisualThinker *a = SpawnSprite(map, 64, 64), *b = SpawnSprite(map, 192, 64),
	               *c = SpawnSprite(map, 200, 30);
	SubsectorDrawLists.Link(map.get());
	ASSERT_EQ(SubsectorDrawLists.SubsectorCount(map.get()), map->subsectors.Size());
	// Sectors are compared, not subsector numbers, so the test does not depend on how the nodes
	// split a room. Empty lists would pass this loop unnoticed, which is why the count of 3
	// follows it.
	for (unsigned s = 0; s < map->subsectors.Size(); s++)
	{
		const auto *thinkers = SubsectorDrawLists.VisualThinkers(map.get(), s);
		if (thinkers == nullptr) continue;
		for (DVisualThinker *vt : *thinkers)
			EXPECT_EQ(map->subsectors[s].sector, vt == a ? &map.sector(0) : &map.sector(1));
	}
	EXPECT_EQ(CountThinkers(map.get()), 3u);
	b->Destroy();
	c->Destroy();
	// The lists are linked again after the two are destroyed, and only the thinker in the first
	// room is left.
	SubsectorDrawLists.Link(map.get());
	EXPECT_EQ(CountThinkers(map.get()), 1u) << "destroyed thinkers are gone from the lists";
}
