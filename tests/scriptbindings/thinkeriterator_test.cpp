// The script iterator over thinkers and the current level it walks: made without a level it finds
// nothing, it starts over after its end and on Reinit, and an iterator a script holds keeps no
// pointer to a thinker the collector freed. `new` of a thinker links into the current level.
#include <gtest/gtest.h>

#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "simulation/scriptbindings/thinkeriterator.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	class DIterProbe : public DThinker
	{
		DECLARE_CLASS(DIterProbe, DThinker)
	};
	IMPLEMENT_CLASS(DIterProbe, false, false)

	class ScriptThinkerIterator : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			ObjTest::EnsureObjectModel();
			World_InstallService();
		}
		void TearDown() override
		{
			CurrentLevel = nullptr;
			Level.Thinkers.DestroyAllThinkers(false);
			GC::FullGC();
		}
		DThinker *Make() { return Level.NewThinker(RUNTIME_CLASS(DIterProbe)); }
		// An iterator reachable from a root, as one a script variable holds.
		DThinkerIterator *Held(int statnum)
		{
			DThinkerIterator *it = ThinkerIterator_Create(RUNTIME_CLASS(DIterProbe), statnum);
			GC::PinObject(it);
			return it;
		}
		static void Release(DObject *held)
		{
			GC::UnpinObject(held);
			held->Destroy();
		}
		FLevelLocals Level;
	};
} // namespace

TEST_F(ScriptThinkerIterator, WalksTheCurrentLevelAndStartsOverAfterItsEndOrOnReinit)
{
	DThinker *a = Make();
	DThinker *b = Make();
	// Made while no level is current: nothing to find, even once a level is.
	DThinkerIterator *none = Held(STAT_DEFAULT);
	CurrentLevel = &Level;
	EXPECT_EQ(ThinkerIterator_Next(none, false), nullptr);

	DThinkerIterator *it = Held(MAX_STATNUM + 1);
	EXPECT_EQ(ThinkerIterator_Next(it, false), a);
	EXPECT_EQ(ThinkerIterator_Next(it, false), b);
	EXPECT_EQ(ThinkerIterator_Next(it, false), nullptr);
	EXPECT_EQ(ThinkerIterator_Next(it, false), a);
	ThinkerIterator_Reinit(it);
	EXPECT_EQ(ThinkerIterator_Next(it, false), a);
	// Exact matching leaves out what only derives from the class.
	DThinkerIterator *base = ThinkerIterator_Create(RUNTIME_CLASS(DThinker), STAT_DEFAULT);
	EXPECT_EQ(ThinkerIterator_Next(base, true), nullptr);
	ThinkerIterator_Reinit(base);
	EXPECT_EQ(ThinkerIterator_Next(base, false), a);
	Release(none);
	Release(it);
}

TEST_F(ScriptThinkerIterator, AHeldIteratorDropsTheThinkerItWouldVisitNextOnceThatIsDestroyed)
{
	CurrentLevel = &Level;
	DThinker *a = Make();
	DThinker *b = Make();
	Make();
	DThinkerIterator *it = Held(STAT_DEFAULT);
	ASSERT_EQ(ThinkerIterator_Next(it, false), a);
	// The iterator stands on b; destroyed and collected, b must not be read again (the sanitizer
	// build reports a read of freed memory).
	b->Destroy();
	GC::FullGC();
	EXPECT_EQ(ThinkerIterator_Next(it, false), nullptr);
	// The walk starts over on the level's lists as they are now.
	EXPECT_EQ(ThinkerIterator_Next(it, false), a);
	Release(it);
}

TEST_F(ScriptThinkerIterator, NewThinkersOfScriptsJoinTheCurrentLevel)
{
	EXPECT_EQ(WorldService->NewLevelThinker(RUNTIME_CLASS(DIterProbe)), nullptr);
	CurrentLevel = &Level;
	DObject *made = WorldService->NewLevelThinker(RUNTIME_CLASS(DIterProbe));
	ASSERT_NE(made, nullptr);
	auto *thinker = static_cast<DThinker *>(made);
	EXPECT_EQ(thinker->Level, &Level);
	EXPECT_TRUE(thinker->ObjectFlags & OF_JustSpawned);
	EXPECT_EQ(Level.Thinkers.FirstThinker(STAT_DEFAULT), thinker);
}
