// A level's thinkers through a game document: lists, order, flags and the level pointer come
// back; a hub return leaves the static list alone.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "game/gameserializer.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	// Thinkers are made in one level, written to text and read into a second level, whose lists,
	// flags and level pointers are then checked. The object model and world service are set up
	// once for the suite, while both levels belong to the fixture and are emptied after each test.
	class ThinkerSave : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			ObjTest::EnsureObjectModel();
			World_InstallService();
		}
		static void TearDownTestSuite() { WorldService.Install(nullptr); }
		void TearDown() override
		{
			for (FLevelLocals *level : {&Saved, &Loaded})
			{
				level->Thinkers.DestroyAllThinkers(false);
				level->Thinkers.Thinkers[STAT_STATIC].DestroyAll();
			}
			// Collects while both levels still exist, since the fixture's members outlive
			// TearDown.
			GC::FullGC();
		}

		std::string Save()
		{
			FDoomSerializer arc(&Saved);
			EXPECT_TRUE(arc.OpenWriter(false));
			Saved.Thinkers.SerializeThinkers(arc, false);
			std::string text = arc.GetOutput();
			arc.Close();
			return text;
		}

		void Load(const std::string &text, bool hub)
		{
			FDoomSerializer arc(&Loaded);
			ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			arc.ReadObjects(false);
			Loaded.Thinkers.SerializeThinkers(arc, hub);
			EXPECT_EQ(arc.ErrorCount, 0);
			arc.Close();
		}

		static int Count(FThinkerList &list)
		{
			int n = 0;
			// Ends at null or at the sentinel, so an empty list counts 0 in either form.
			for (DThinker *t = list.GetHead(); t != nullptr && t != list.Sentinel; t = t->NextThinker)
				n++;
			return n;
		}

		FLevelLocals Saved, Loaded;
	};

	TEST_F(ThinkerSave, ThinkersComeBackInTheirListsWithTheirLevel)
	{
		DThinker *first = Saved.NewThinker(RUNTIME_CLASS(DThinker));
		Saved.NewThinker(RUNTIME_CLASS(DThinker));
		// Running a tic takes the first two thinkers out of the fresh state; those made after it
		// stay fresh.
		Saved.Thinkers.RunThinkers(&Saved);
		Saved.NewThinker(RUNTIME_CLASS(DThinker), 50); // still fresh
		Saved.NewThinker(RUNTIME_CLASS(DThinker), STAT_STATIC);
		// Leaves one of the two default thinkers, hence the count of 1 after loading.
		first->Destroy();
		std::string text = Save();
		EXPECT_NE(text.find("\"thinkers\":[[]"), std::string::npos) << text;

		for (bool hub : {false, true})
		{
			SCOPED_TRACE(hub);
			Load(text, hub);
			EXPECT_EQ(Count(Loaded.Thinkers.Thinkers[STAT_DEFAULT]), 1);
			EXPECT_EQ(Count(Loaded.Thinkers.FreshThinkers[50]), 1);
			// A hub load skips the document's static thinker, so the list, emptied after the first
			// pass, stays at 0.
			EXPECT_EQ(Count(Loaded.Thinkers.Thinkers[STAT_STATIC]), hub ? 0 : 1);
			DThinker *ticked = Loaded.Thinkers.FirstThinker(STAT_DEFAULT);
			ASSERT_NE(ticked, nullptr);
			EXPECT_EQ(ticked->Level, &Loaded);
			EXPECT_TRUE(ticked->ObjectFlags & OF_Spawned);
			EXPECT_FALSE(ticked->ObjectFlags & OF_JustSpawned);
			EXPECT_TRUE(Loaded.Thinkers.FirstThinker(50)->ObjectFlags & OF_JustSpawned);
			// Without this clean-up the second pass would also count the first pass's thinkers.
			Loaded.Thinkers.DestroyAllThinkers(false);
			Loaded.Thinkers.Thinkers[STAT_STATIC].DestroyAll();
		}
	}

	TEST_F(ThinkerSave, ADocumentWithoutThinkersReadsNothing)
	{
		// Made before the load, this thinker must survive a document that has no thinker lists.
		Loaded.NewThinker(RUNTIME_CLASS(DThinker));
		Load("{}", false);
		EXPECT_NE(Loaded.Thinkers.FirstThinker(STAT_DEFAULT), nullptr);
	}
} // namespace
