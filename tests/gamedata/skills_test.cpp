// Skill blocks and the property look-ups of the current skill.
#include "mapinfotest.h"
#include "scalingtest.h"

using MapInfoTest::Files;
using MapInfoTest::MapInfoFixture;
using MapInfoTest::Printed;

namespace
{
	// Parses skill definitions from text and compares the resulting SkillInfos entries,
	// DefaultSkillIndex and the G_Skill look-ups with expected values. Parse fills these globals,
	// so a test that parses several unrelated texts calls ClearMapInfo between them. Messages are
	// read from Printed, and a definition that stops the parse is run through ErrorOf. The last
	// test times the parse of a long list.
	class SkillsTest : public MapInfoFixture
	{
	};
} // namespace

TEST_F(SkillsTest, EverySkillKeySetsItsField)
{
	// SpawnFilter stands here twice on purpose, to show that a second one adds to the first.
	Parse(
	    "skill hard {\n"
	    "ammofactor = 1.5 doubleammofactor = 3 dropammofactor = 0.5 damagefactor = 2 kickbackfactor = 0.25\n"
	    "fastmonsters slowmonsters disablecheats easybossbrain easykey autousehealth nomenu playerrespawn\n"
	    "respawntime = 12.5 respawnlimit = 4 Aggressiveness = 2 SpawnFilter = 3 SpawnFilter = nightmare\n"
	    "spawnmulti spawnmulticooponly InstantReaction ACSReturn = 9 ReplaceActor = \"Imp\", \"Demon\"\n"
	    "Name = \"Hard\\nway\" PlayerClassName = \"Fighter\", \"Brave\" PicName = \"M_HARD\"\n"
	    "MustConfirm = \"Sure?\" Key = \"H\" TextColor = \"Red\" MonsterHealth = 2 FriendlyHealth = 0.5\n"
	    "NoPain ArmorFactor = 0.75 HealthFactor = 1.25 TotalInfighting DefaultSkill\n"
	    "}\n");
	ASSERT_EQ(SkillInfos.Size(), 1u);
	const SkillInfo &s = SkillInfos[0];
	EXPECT_EQ(s.Name, FName("hard"));
	EXPECT_EQ(s.AmmoFactor, 1.5);
	EXPECT_EQ(s.DoubleAmmoFactor, 3);
	EXPECT_EQ(s.DropAmmoFactor, 0.5);
	EXPECT_EQ(s.DamageFactor, 2);
	EXPECT_EQ(s.KickbackFactor, 0.25);
	// One failure here does not tell which flag is missing. MustConfirm is set by giving its text;
	// no separate flag is written.
	EXPECT_TRUE(s.FastMonsters && s.SlowMonsters && s.DisableCheats && s.EasyBossBrain && s.EasyKey &&
	            s.AutoUseHealth && s.NoMenu && s.PlayerRespawn && s.SpawnMulti && s.SpawnMultiCoopOnly &&
	            s.InstantReaction && s.NoPain && s.MustConfirm);
	// Seconds become tics at 35 a second and the fraction is dropped: 12.5 * 35 = 437.5 gives 437.
	EXPECT_EQ(s.RespawnCounter, 437);
	EXPECT_EQ(s.RespawnLimit, 4);
	// The stored value is one minus the written one, held between 0 and 1, so 2 counts as 1 and
	// gives 0.
	EXPECT_EQ(s.Aggressiveness, 0);
	// Number 3 sets bit 1 << 2 = 4, and nightmare adds 16.
	EXPECT_EQ(s.SpawnFilter, 4 | 16);
	EXPECT_EQ(s.ACSReturn, 9);
	EXPECT_EQ(s.GetReplacement(FName("Imp")), FName("Demon"));
	EXPECT_EQ(s.GetReplacedBy(FName("Demon")), FName("Imp"));
	// The pair has a direction: Imp leads to Demon, but Demon leads nowhere.
	EXPECT_EQ(s.GetReplacement(FName("Demon")), FName(NAME_None));
	EXPECT_EQ(s.MenuName, "Hard\nway");
	ASSERT_NE(s.MenuNamesForPlayerClass.CheckKey(FName("Fighter")), nullptr);
	EXPECT_EQ(*s.MenuNamesForPlayerClass.CheckKey(FName("Fighter")), "Brave");
	EXPECT_EQ(s.PicName, "M_HARD");
	EXPECT_EQ(s.MustConfirmText, "Sure?");
	// The key is stored in lower case.
	EXPECT_EQ(s.Shortcut, 'h');
	EXPECT_EQ(s.TextColor, "[Red]");
	EXPECT_EQ(s.MonsterHealth, 2);
	EXPECT_EQ(s.FriendlyHealth, 0.5);
	EXPECT_EQ(s.ArmorFactor, 0.75);
	EXPECT_EQ(s.HealthFactor, 1.25);
	EXPECT_EQ(s.Infighting, 0x2000);
	EXPECT_EQ(DefaultSkillIndex, 0);
}

TEST_F(SkillsTest, SpawnFiltersAndAggressivenessEdges)
{
	// A filter number n sets bit n - 1 and wraps after 32, so 33 gives the same bit as 1. Zero and
	// an unknown name set none. A negative aggressiveness counts as 0 and is stored as 1.
	static const struct
	{
		const char *Body;
		int Filter;
		double Aggressiveness;
	} cases[] = {
	    {"SpawnFilter = 0", 0, 1},       {"SpawnFilter = 33", 1, 1},    {"SpawnFilter = easy", 2, 1},
	    {"SpawnFilter = unknown", 0, 1}, {"Aggressiveness = -1", 0, 1}, {"Aggressiveness = 0.25", 0, 0.75},
	};
	for (const auto &c : cases)
	{
		ClearMapInfo();
		Parse(std::string("skill s { ") + c.Body + " }\n");
		EXPECT_EQ(SkillInfos[0].SpawnFilter, c.Filter) << c.Body;
		EXPECT_EQ(SkillInfos[0].Aggressiveness, c.Aggressiveness) << c.Body;
	}
}

TEST_F(SkillsTest, ARedefinedSkillKeepsItsPlaceAndItsReturnValue)
{
	Parse("skill a { }\nskill b { }\nskill c { }\nskill d { ACSReturn = 20 }\nskill e { }\n"
	      "skill b { ammofactor = 4 }\nskill d { }\n");
	ASSERT_EQ(SkillInfos.Size(), 5u);
	EXPECT_EQ(SkillInfos[1].Name, FName("b"));
	EXPECT_EQ(SkillInfos[1].AmmoFactor, 4);
	// Without an ACSReturn key the value is the skill's place in the list, and redefining b does
	// not move it to the end.
	EXPECT_EQ(SkillInfos[1].ACSReturn, 1);
	// The empty second block for d leaves the explicit 20 in place.
	EXPECT_EQ(SkillInfos[3].ACSReturn, 20);
	EXPECT_EQ(SkillInfos[4].ACSReturn, 4);
	// No block has DefaultSkill, so there is no default index.
	EXPECT_EQ(DefaultSkillIndex, -1);
}

TEST_F(SkillsTest, OldStyleSkillsTakeOnlyAQuotedConfirmationText)
{
	// Without braces, the word after MustConfirm is its text only if quoted. For b the unquoted
	// fastmonsters must be read as the next key.
	Parse("skill a\nMustConfirm \"Really?\"\nskill b\nMustConfirm\nfastmonsters\n");
	EXPECT_EQ(SkillInfos[0].MustConfirmText, "Really?");
	EXPECT_TRUE(SkillInfos[1].MustConfirm);
	EXPECT_EQ(SkillInfos[1].MustConfirmText, "");
	EXPECT_TRUE(SkillInfos[1].FastMonsters);
}

TEST_F(SkillsTest, PropertiesOfTheCurrentSkill)
{
	// With no skill defined, the look-ups answer zero or an empty name.
	EXPECT_EQ(G_SkillPropertyInt(7), 0);
	EXPECT_EQ(G_SkillPropertyFloat(0), 0.0);
	EXPECT_EQ(G_SkillName(), "");

	GStringTable.InsertString(0, LANGID_Default, FName("SKILLNAME"), FString("Easy going"));
	GStringTable.UpdateLanguage("enu");
	Parse("skill first { ammofactor = 3 respawntime = 2 NoInfighting EasyKey SpawnFilter = 2 Name = "
	      "\"$SKILLNAME\" }\n");
	static const struct
	{
		// Respawn time reads back in tics, 2 * 35 = 70, and an index of -1 gives 0.
		int Property;
		int Value;
	} ints[] = {{0, 0}, {1, 70}, {2, 0}, {5, 2}, {7, 0}, {9, 1}, {11, -1}, {16, 0}, {-1, 0}};
	for (const auto &c : ints)
		EXPECT_EQ(G_SkillPropertyInt(c.Property), c.Value) << c.Property;
	EXPECT_EQ(G_SkillPropertyFloat(0), 3.0);
	EXPECT_EQ(G_SkillPropertyFloat(1), -1.0);
	EXPECT_EQ(G_SkillPropertyFloat(6), 1.0);
	EXPECT_EQ(G_SkillPropertyFloat(9), 0.0);
	// The leading $ makes the name a string table key, so the inserted text comes back.
	EXPECT_EQ(G_SkillName(), "Easy going");
}

TEST_F(SkillsTest, UnknownKeysAreReportedAndTheBlockGoesOn)
{
	// The whole value list "3, 4" has to be skipped for fastmonsters to be read as a key.
	Parse("skill s { wibble = 3, 4 fastmonsters }\n");
	EXPECT_TRUE(SkillInfos[0].FastMonsters);
	EXPECT_NE(Printed.find("Unknown property 'wibble' found in skill definition"), std::string::npos)
	    << Printed;
	std::string error = ErrorOf([&] { Parse("skill t { fastmonsters\n"); });
	EXPECT_NE(error.find("Unexpected end of file in skill definition"), std::string::npos) << error;
}

TEST_F(SkillsTest, ManySkillsReadInLinearTime)
{
	// Each skill used to walk the skills before it for its name.
	auto run = [&](int n)
	{
		ClearMapInfo();
		std::string text;
		for (int i = 0; i < n; i++)
			text += "skill k" + std::to_string(i) + " { ammofactor = 2 }\n";
		// K1 matches k1 ignoring case, so the count stays n and entry 1 is changed in place.
		// DefaultSkill must then point to 1, not to the end of the list. This needs n to be at
		// least 2.
		text += "skill K1 { ammofactor = 3 DefaultSkill }\n";
		const double seconds = scalingtest::SecondsOf([&] { Parse(text); });
		EXPECT_EQ(SkillInfos.Size(), unsigned(n));
		EXPECT_EQ(SkillInfos[1].AmmoFactor, 3);
		EXPECT_EQ(SkillInfos[1].ACSReturn, 1);
		EXPECT_EQ(DefaultSkillIndex, 1);
		EXPECT_EQ(SkillInfos[unsigned(n - 1)].Name, FName(("k" + std::to_string(n - 1)).c_str()));
		return seconds;
	};
	scalingtest::ExpectLinear(100000, run, "skills");
}
