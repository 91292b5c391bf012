// The `gameinfo` block: single values, lists with and without their add forms, and its errors.
#include "mapinfotest.h"

using MapInfoTest::MapInfoFixture;

namespace
{
	// It adds no members, so the helpers the tests call have to come from mapinfotest.h.
	class GameInfoTest : public MapInfoFixture
	{
	};
} // namespace

TEST_F(GameInfoTest, ALaterBlockOverridesValuesAndExtendsTheAddLists)
{
	// One Parse call reads both blocks, so the second works on what the first left: a key it does
	// not repeat, such as pageTime, keeps its value. The mixed list of somefuturekey has to be
	// skipped whole for defaultsuncolor behind it to be read.
	Parse("gameinfo {\n"
	      "  titlePage = \"TITLEPIC\" titleMusic = \"D_INTRO:2\" pageTime = 5 telefogheight = 32\n"
	      "  defKickback = 100 drawreadthis = true nightmarefast = false backpacktype = \"Backpack\"\n"
	      "  dimcolor = \"ff 00 00\" playerclasses = \"DoomPlayer\" addquitmessages = \"one\", \"two\"\n"
	      "  weaponslot = 1, \"Fist\", \"Chainsaw\" weaponslot = 3, \"Shotgun\"\n"
	      "  border = HereticBorder armoricons = \"ARM1\", 0.5, \"ARM2\" maparrow = \"arrow\"\n"
	      "  statscreen_mapnamefont = \"BigFont\", \"Red\" normforwardmove = 0x19, 0x32\n"
	      "  finalePage = \"CREDIT\", \"VICTORY2\" intro { video = \"INTRO.IVF\" }\n"
	      "}\n"
	      "gameinfo {\n"
	      "  titlePage = \"OTHER\" playerclasses = \"Marine\" addplayerclasses = \"Scout\"\n"
	      "  addquitmessages = \"three\" weaponslot = 3, \"SuperShotgun\", \"Shotgun\"\n"
	      "  somefuturekey = 1, \"two\", 3 defaultsuncolor = 0.5, 0.25, 1\n"
	      "}\n");
	EXPECT_EQ(gameinfo.titlePage, "OTHER");
	// The text splits at the colon: "D_INTRO:2" gives the music name and the order number 2.
	EXPECT_EQ(gameinfo.titleMusic, "D_INTRO");
	EXPECT_EQ(gameinfo.titleOrder, 2);
	EXPECT_FLOAT_EQ(gameinfo.pageTime, 5.f);
	EXPECT_EQ(gameinfo.telefogheight, 32);
	EXPECT_EQ(gameinfo.defKickback, 100);
	EXPECT_TRUE(gameinfo.drawreadthis);
	EXPECT_FALSE(gameinfo.nightmarefast);
	EXPECT_EQ(gameinfo.backpacktype, FName("Backpack"));
	EXPECT_EQ(gameinfo.dimcolor, 0xFF0000u);
	// playerclasses replaces DoomPlayer with Marine, then addplayerclasses appends Scout. The size
	// is asserted because the indexing below depends on it.
	ASSERT_EQ(gameinfo.PlayerClasses.Size(), 2u);
	EXPECT_EQ(gameinfo.PlayerClasses[0], FName("Marine"));
	EXPECT_EQ(gameinfo.PlayerClasses[1], FName("Scout"));
	// Both blocks use the add form: two messages plus one make three.
	EXPECT_EQ(gameinfo.quitmessages.Size(), 3u);
	ASSERT_EQ(gameinfo.DefaultWeaponSlots[1].Size(), 2u);
	// Slot 3 held Shotgun and now holds the second block's two names, not three: a repeated slot
	// is replaced whole.
	ASSERT_EQ(gameinfo.DefaultWeaponSlots[3].Size(), 2u);
	EXPECT_EQ(gameinfo.DefaultWeaponSlots[3][0], FName("SuperShotgun"));
	EXPECT_EQ(gameinfo.Border.offset, 4);
	EXPECT_EQ(gameinfo.Border.size, 16);
	EXPECT_EQ(gameinfo.Border.tl, "bordtl");
	EXPECT_EQ(gameinfo.ArmorIcon2, "ARM2");
	EXPECT_EQ(gameinfo.Armor2Percent, 0.5);
	EXPECT_EQ(gameinfo.cheatMapArrow, "");
	EXPECT_EQ(gameinfo.mStatscreenMapNameFont.color, FName("Red"));
	EXPECT_EQ(gameinfo.normforwardmove[1], 0x32);
	// Pages count from 1. Page 7 is past the two listed and falls back to the first.
	EXPECT_STREQ(gameinfo.GetFinalePage(2), "VICTORY2");
	EXPECT_STREQ(gameinfo.GetFinalePage(7), "CREDIT");
	EXPECT_EQ(gameinfo.intro.video, "INTRO.IVF");
	EXPECT_FLOAT_EQ(gameinfo.defaultSunColor[1], 0.25f);
}

TEST_F(GameInfoTest, TheExplicitBorderListsTheRightHandPatchesFirst)
{
	// After offset and size, the first patch is the top right one, the third the top left and the
	// last the bottom left.
	Parse("gameinfo { border = 3, 9, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\" }\n");
	EXPECT_EQ(gameinfo.Border.offset, 3);
	EXPECT_EQ(gameinfo.Border.size, 9);
	EXPECT_EQ(gameinfo.Border.tr, "a");
	EXPECT_EQ(gameinfo.Border.tl, "c");
	EXPECT_EQ(gameinfo.Border.bl, "h");
	// With no pages at all there is no first one to fall back on, so a fixed name is returned.
	EXPECT_STREQ(GameInfoStruct().GetFinalePage(1), "-NOFLAT-");
}

TEST_F(GameInfoTest, ErrorsOfTheBlock)
{
	static const struct
	{
		const char *Text;
		// Only a part of the error text, so position details around it do not matter.
		const char *Message;
	} cases[] = {
	    {"gameinfo { weaponslot = 10, \"Fist\" }", "Weapon slot index must be in range [0..9]."},
	    {"gameinfo { CreditPage = \"CREDIT\", \"NINECHARS\" }",
	     "Value for 'creditPages' can not be longer than 8 characters."},
	    {"gameinfo { border = FancyBorder }", "Unknown keyword 'FancyBorder'"},
	    {"gameinfo { drawreadthis = maybe }", "Expected 'true', got 'maybe'."},
	    {"gameinfo { \"quoted\" = 1 }", "Expected"},
	};
	for (const auto &c : cases)
	{
		// Each case starts from a fresh struct, so values read before an earlier error cannot
		// carry over.
		gameinfo = GameInfoStruct{};
		std::string error = ErrorOf([&] { Parse(c.Text); });
		EXPECT_NE(error.find(c.Message), std::string::npos) << c.Text << "\n" << error;
	}
}

TEST_F(GameInfoTest, GameNamesCompareWithTheRunningGame)
{
	gameinfo.gametype = GAMETYPE_CHEX;
	EXPECT_TRUE(CheckGameName("chex", false));
	EXPECT_FALSE(CheckGameName("Doom", false));
	// The flag lets Doom match while Chex is running; without it, as above, only the exact game
	// does. Below, it does not make Heretic match Hexen.
	EXPECT_TRUE(CheckGameName("DOOM", true));
	gameinfo.gametype = GAMETYPE_HEXEN;
	EXPECT_TRUE(CheckGameName("Hexen", true));
	EXPECT_FALSE(CheckGameName("Heretic", true));
}
