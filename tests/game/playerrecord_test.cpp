// The player record: its savegame keys and their order, what a save does to the held buttons,
// the refusals on reading, the copy's rules for layers, user info and subtitle, and the
// collector's treatment of the no-change weapon marker.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "game/gameserializer.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"

namespace
{
	// Puts values into a record of the global players array, sends it through saving, loading,
	// copying, layer destruction or garbage collector marking, and compares fields and layer lists
	// afterwards. Write turns a record into text and Read applies such text to another record, so
	// a test can alter the text in between. Layers hang off a record as a linked list, which
	// AddLayer extends and LayerIds flattens for comparison. The slots outlive a single test, so
	// layers are destroyed before a record is overwritten.
	class PlayerRecord : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { ObjTest::EnsureObjectModel(); }
		void SetUp() override { Slot = player_t(); }
		void TearDown() override
		{
			// The layers go while psprites still leads to them, before the record is overwritten.
			Slot.DestroyPSprites();
			Slot = player_t();
		}

		static std::string Write(player_t &player)
		{
			FDoomSerializer arc(nullptr);
			EXPECT_TRUE(arc.OpenWriter(false));
			if (arc.BeginObject("player"))
			{
				player.Serialize(arc);
				arc.EndObject();
			}
			// Comes after the player object is closed, since serializing the record is what
			// gathers the objects it refers to.
			arc.WriteObjects();
			std::string text = arc.GetOutput();
			arc.Close();
			return text;
		}

		// Returns nothing because ASSERT_TRUE needs a void function; a failed open leaves only
		// this helper, and the calling test runs on.
		static void Read(const std::string &text, player_t &player)
		{
			FDoomSerializer arc(nullptr);
			ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			// The objects are read before the record, so that its references to layers have
			// something to resolve to.
			arc.ReadObjects(false);
			if (arc.BeginObject("player"))
			{
				player.Serialize(arc);
				arc.EndObject();
			}
			arc.Close();
		}

		// The index matters: layers owned by this slot are saved as "owner":3, which the round
		// trip test searches for.
		player_t &Slot = players[3];
	};

	// Appends at the tail by walking the links themselves, so an empty list needs no special case.
	// Layers stay in call order, not sorted by ID.
	DPSprite *AddLayer(player_t &player, int id)
	{
		auto *layer = new DPSprite;
		layer->ID = id;
		layer->Owner = &player;
		DPSprite **link = &player.psprites;
		while (*link != nullptr)
			link = &(*link)->Next;
		*link = layer;
		return layer;
	}

	std::vector<int> LayerIds(const player_t &player)
	{
		std::vector<int> ids;
		for (const DPSprite *layer = player.psprites; layer != nullptr; layer = layer->Next)
			ids.push_back(layer->ID);
		return ids;
	}

	TEST_F(PlayerRecord, SavedKeysComeInTheirFixedOrder)
	{
		Slot.cmd.ucmd.buttons = 1;
		const std::string text = Write(Slot);
		const char *keys[] = {
		    "\"class\"",
		    "\"playerstate\"",
		    "\"cmd\"",
		    "\"userinfo\"",
		    "\"desiredfov\"",
		    "\"viewz\"",
		    "\"vel\"",
		    "\"centering\"",
		    "\"lastkilltime\"",
		    "\"cheats\"",
		    "\"inconsistant\"",
		    "\"bonuscount\"",
		    "\"extralight\"",
		    "\"morphstyle\"",
		    "\"chickenpeck\"",
		    "\"hazardinterval\"",
		    "\"blendr\"",
		    "\"subtitlecounter\"",
		    "\"conversionnpcangle\"",
		    "\"conversionfacetalker\"",
		    "\"frags\"",
		    "\"currentplayerclass\"",
		    "\"original_cmd\"",
		    "\"original_oldbuttons\"",
		    "\"poisontype\"",
		    "\"musinfotics\"",
		    "\"soundclass\"",
		};
		size_t last = 0;
		for (const char *key : keys)
		{
			// The quotes are part of the search, so "cmd" does not match inside "original_cmd".
			// Other keys may stand between the listed ones; only the relative order counts.
			const size_t at = text.find(key);
			ASSERT_NE(at, std::string::npos) << key;
			EXPECT_GT(at, last) << key;
			last = at;
		}
	}

	TEST_F(PlayerRecord, WritingSetsTheHeldButtonsToAllOnes)
	{
		Slot.oldbuttons = 0x3;
		Slot.original_oldbuttons = 0x1;
		// The returned text is not needed: saving changes the live record itself, here from 0x3
		// and 0x1.
		Write(Slot);
		EXPECT_EQ(Slot.oldbuttons, 0xFFFFFFFFu);
		EXPECT_EQ(Slot.original_oldbuttons, 0xFFFFFFFFu);
	}

	TEST_F(PlayerRecord, FieldsAndLayersSurviveARoundTrip)
	{
		Slot.viewheight = 41;
		// Both numbers are exact in binary, so the comparison after the round trip can be exact
		// too.
		Slot.Vel = DVector2(1.5, -2.25);
		Slot.frags[7] = 4;
		Slot.inconsistent = 1234;
		Slot.hazardtype = FName("Slime");
		Slot.LogText = "log";
		Slot.original_cmd.forwardmove = 6400;
		Slot.MUSINFOtics = 5;
		AddLayer(Slot, -1)->x = 3;
		AddLayer(Slot, 1)->y = 32;
		const std::string text = Write(Slot);

		player_t &back = players[4];
		Read(text, back);
		EXPECT_EQ(back.viewheight, 41);
		EXPECT_EQ(back.Vel, DVector2(1.5, -2.25));
		EXPECT_EQ(back.frags[7], 4);
		EXPECT_EQ(back.inconsistent, 1234);
		EXPECT_EQ(back.hazardtype, FName("Slime"));
		EXPECT_STREQ(back.LogText.GetText(), "log");
		EXPECT_EQ(back.original_cmd.forwardmove, 6400);
		EXPECT_EQ(back.MUSINFOtics, 5);
		// The layers were written as owned by slot 3; a game is loaded into records of its own
		// before they are copied into the slots, so the record read takes them over.
		EXPECT_EQ(LayerIds(back), (std::vector<int>{-1, 1}));
		for (const DPSprite *layer = back.psprites; layer != nullptr; layer = layer->Next)
			EXPECT_EQ(layer->Owner, &back);
		// Emptied first, so that an empty list after the next read means the layers were dropped.
		back.DestroyPSprites();

		// An owner that is no player slot drops the layer.
		std::string orphan = text;
		// Nine is the length of "owner":3 with its quotes. The replacement no longer matches, so
		// the loop ends once both layers are changed.
		for (size_t at = orphan.find("\"owner\":3"); at != std::string::npos; at = orphan.find("\"owner\":3"))
			orphan.replace(at, 9, "\"owner\":77");
		Read(orphan, back);
		EXPECT_TRUE(LayerIds(back).empty());

		Slot.DestroyPSprites();
		Read(text, Slot);
		EXPECT_EQ(LayerIds(Slot), (std::vector<int>{-1, 1}));
		EXPECT_EQ(Slot.psprites->x, 3);
		// TearDown resets only slot 3, so this slot is cleaned up here.
		back.DestroyPSprites();
		back = player_t();
	}

	TEST_F(PlayerRecord, OutOfRangeSavedValuesAreRefused)
	{
		const std::string good = Write(Slot);
		struct Case
		{
			const char *Key, *Value;
		};
		const Case cases[] = {{"\"playerstate\":0", "\"playerstate\":200"},
		                      {"\"currentplayerclass\":0", "\"currentplayerclass\":250"}};
		for (const Case &c : cases)
		{
			std::string text = good;
			const size_t at = text.find(c.Key);
			ASSERT_NE(at, std::string::npos) << c.Key;
			text.replace(at, strlen(c.Key), c.Value);
			player_t &back = players[5];
			// Both fields start away from the expected results, so a read that left them untouched
			// would fail. With playerstate 200, for example, PST_DEAD must become PST_LIVE, while
			// the class gets its valid 0 from the text.
			back.playerstate = PST_DEAD;
			back.CurrentPlayerClass = 1;
			Read(text, back);
			EXPECT_EQ(back.playerstate, PST_LIVE) << c.Value;
			EXPECT_EQ(back.CurrentPlayerClass, 0) << c.Value;
		}
	}

	TEST_F(PlayerRecord, CopyKeepsOrMovesTheLayersAndNeverTheUserInfoOrSubtitle)
	{
		player_t source;
		source.health = 77;
		source.UserName = "Other";
		source.SubtitleText = "$SUB";
		source.SubtitleCounter = 9;
		AddLayer(source, 1);
		Slot.UserName = "Mine";
		AddLayer(Slot, 5);

		// With false each side keeps its own layers: 5 here, 1 in the source.
		Slot.CopyFrom(source, false);
		EXPECT_EQ(Slot.health, 77);
		EXPECT_STREQ(Slot.UserName.GetText(), "Mine");
		EXPECT_TRUE(Slot.SubtitleText.IsEmpty());
		EXPECT_EQ(Slot.SubtitleCounter, 0);
		EXPECT_EQ(LayerIds(Slot), std::vector<int>{5});
		EXPECT_EQ(LayerIds(source), std::vector<int>{1});

		// Layer 5 goes first, so the list afterwards can only hold what came from the source.
		Slot.DestroyPSprites();
		Slot.CopyFrom(source, true);
		EXPECT_EQ(LayerIds(Slot), std::vector<int>{1});
		// A move hands over the whole list: the owner is rewritten and the source's head cleared,
		// so no layer belongs to two records.
		EXPECT_EQ(Slot.psprites->Owner, &Slot);
		EXPECT_EQ(source.psprites, nullptr);
	}

	TEST_F(PlayerRecord, DestroyingALayerTakesItOutOfItsOwnersList)
	{
		AddLayer(Slot, -1);
		DPSprite *middle = AddLayer(Slot, 1);
		AddLayer(Slot, 1000);
		// Taking out the middle layer means joining -1 to 1000, which a removal at either end
		// would not test.
		middle->Destroy();
		EXPECT_EQ(LayerIds(Slot), (std::vector<int>{-1, 1000}));
		Slot.DestroyPSprites();
		EXPECT_EQ(Slot.psprites, nullptr);
	}

	TEST_F(PlayerRecord, TheNoChangeMarkerIsNotMarked)
	{
		Slot.PendingWeapon = WeaponNoChange();
		// Marking an object shows in the gray list's head or in the object's flags, so both are
		// noted before the call.
		DObject *const grayBefore = GC::Gray;
		const uint32_t flagsBefore = SampleObject->ObjectFlags;
		Slot.PropagateMark();
		EXPECT_EQ(GC::Gray, grayBefore);
		EXPECT_EQ(SampleObject->ObjectFlags, flagsBefore);
		EXPECT_EQ(Slot.PendingWeapon, WeaponNoChange());
	}
} // namespace
