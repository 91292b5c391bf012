// The body of a map block: level flags of every kind and the map options with their checks.
#include "mapinfotest.h"

#include <cstring>

#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/reverbservice.h"

#include <cfloat>

using MapInfoTest::Files;
using MapInfoTest::MapInfoFixture;
using MapInfoTest::Printed;

namespace
{
	class MapBlockTest : public MapInfoFixture
	{
	protected:
		// The one map of a new-syntax lump whose block is `body`.
		LevelInfo &Map(const std::string &body)
		{
			ClearMapInfo();
			Parse("map MAP01 \"a\" {\n" + body + "\n}\n");
			return *FindLevelInfo("MAP01", false);
		}
	};
} // namespace

TEST_F(MapBlockTest, FlagKeywordsSetClearAndMaskTheirWords)
{
	static const struct
	{
		const char *Body;
		// A pointer to member lets one table cover flags, flags2, flags3 and tvxflags.
		uint32_t LevelInfo::*Word;
		// Covers every bit the keywords in the row may touch, so a sibling bit left behind shows
		// up. For "specialaction_lowerfloortohighest specialaction_opendoor" the mask 0x300 must
		// read 0x200: the second word replaces the first rather than adding to it.
		uint32_t Mask;
		uint32_t Expected;
	} cases[] = {
	    {"nointermission", &LevelInfo::flags, 0x1, 0x1},
	    {"nointermission = 0", &LevelInfo::flags, 0x1, 0},
	    {"nointermission intermission", &LevelInfo::flags, 0x1, 0},
	    {"specialaction_lowerfloortohighest specialaction_opendoor", &LevelInfo::flags, 0x300, 0x200},
	    {"fallingdamage oldfallingdamage", &LevelInfo::flags, 0xC0000, 0x40000},
	    {"strifefallingdamage nofallingdamage", &LevelInfo::flags, 0xC0000, 0},
	    {"nofreelook allowfreelook", &LevelInfo::flags, 0x30000, 0x20000},
	    {"noinfighting totalinfighting", &LevelInfo::flags2, 0x6000, 0x2000},
	    {"noinfighting normalinfighting", &LevelInfo::flags2, 0x6000, 0},
	    {"laxmonsteractivation", &LevelInfo::flags2, 0xC, 0xC},
	    {"strictmonsteractivation", &LevelInfo::flags2, 0xC, 0x8},
	    {"teamplayon teamplayoff", &LevelInfo::flags2, 0xC0000, 0x80000},
	    {"forgetstate rememberstate", &LevelInfo::flags2, 0x80000000, 0},
	    {"enableskyboxao e4m6special", &LevelInfo::flags3, 0x8400, 0x8400},
	    {"enableskyboxao disableskyboxao", &LevelInfo::flags3, 0x400, 0},
	    {"noautomap nousersave", &LevelInfo::tvxflags, 0x3, 0x3},
	    {"nosoundclipping cd_start_track = \"x\" noallies", &LevelInfo::flags, 0x20000000, 0x20000000},
	};
	for (const auto &c : cases)
	{
		// In the last row the parser has to get past nosoundclipping and the value of
		// cd_start_track to read noallies, whose bit is the one checked.
		LevelInfo &info = Map(c.Body);
		// The .* operator binds tighter than &, so the word is fetched first and masked
		// afterwards.
		EXPECT_EQ(info.*c.Word & c.Mask, c.Expected) << c.Body;
	}
}

TEST_F(MapBlockTest, CompatibilityKeywordsAlwaysRecordTheirBitsInTheMask)
{
	// Four forms at once: "= 0" clears, a bare word sets, "= 1" sets in the second word, and
	// passover works the other way round, since its bare form leaves bit 0x10 clear.
	LevelInfo &info = Map("compat_trace = 0 compat_shorttex compat_explode1 = 1 passover");
	EXPECT_EQ(info.compatflags, 0x1u);
	// The mask tells "set to off" from "not mentioned". Bit 0x2000 of compat_trace is here
	// although it is missing from compatflags, so the map can force it off.
	EXPECT_EQ(info.compatmask, 0x2000u | 0x1u | 0x10u);
	EXPECT_EQ(info.compatflags2, 0x100u);
	EXPECT_EQ(info.compatmask2, 0x100u);

	// The old syntax takes an optional bare number.
	ClearMapInfo();
	// The 0 has to be consumed as the value of compat_stairs, while compat_limitpain has no number
	// and counts as on. Bits 0x2 and 0x4 give the mask 0x6, but only 0x4 is set.
	Parse("map MAP01 \"a\" compat_stairs 0 compat_limitpain\n");
	LevelInfo &old = *FindLevelInfo("MAP01", false);
	EXPECT_EQ(old.compatflags, 0x4u);
	EXPECT_EQ(old.compatmask, 0x6u);
}

TEST_F(MapBlockTest, NumericOptionsAreClampedAndStoredAsThePartsSay)
{
	LevelInfo &info = Map("fogdensity = 600 outsidefogdensity = -4 vertwallshade = -300 horizwallshade = 9\n"
	                      "skyrotate = 0, 0, 2 skyrotate2 = 0, 0, 0 pixelratio = 1.5 brightfog = 2\n"
	                      "cdid = \"ff10\" evenlighting defaultenvironment = 3, 4");
	// Fog densities are held to a range whose top is 256 and whose bottom is 0: 600 becomes 256
	// and -4 becomes 0.
	EXPECT_EQ(info.fogdensity, 256);
	EXPECT_EQ(info.outsidefogdensity, 0);
	// Options act in the order written: evenlighting zeroes both shades, overriding the values
	// given before it.
	EXPECT_EQ(info.vertwallshade, 0); // evenlighting comes later
	EXPECT_EQ(info.horizwallshade, 0);
	// The axis is scaled to length 1, so 0, 0, 2 becomes 0, 0, 1. An all-zero axis has no length
	// to divide by and stays zero.
	EXPECT_FLOAT_EQ(info.skyrotatevector[2], 1.f);
	EXPECT_FLOAT_EQ(info.skyrotatevector2[2], 0.f);
	EXPECT_FLOAT_EQ(info.pixelstretch, 1.5f);
	EXPECT_EQ(info.brightfog, 2);
	// The string is read as hexadecimal digits.
	EXPECT_EQ(info.cdid, 0xff10u);
	// The two numbers are packed as high and low byte: 3 * 256 + 4 = 0x304.
	EXPECT_EQ(info.defaultenvironment, 0x304);

	LevelInfo &shades = Map("vertwallshade = -300 horizwallshade = 9");
	// The written shade is halved, and the limit holds for the halved value: -300 gives -150, kept
	// at -128. Limiting to -128 before halving would give -64. The 9 becomes 4 by integer
	// division.
	EXPECT_EQ(shades.vertwallshade, -128);
	EXPECT_EQ(shades.horizwallshade, 4);

	LevelInfo &weightless = Map("nogravity");
	// A gravity of 0 is what a map that never mentions gravity holds, so weightlessness needs a
	// different value.
	EXPECT_EQ(weightless.gravity, DBL_MAX);
}

TEST_F(MapBlockTest, LightSettingsReportBadValuesAndKeepTheOldOnes)
{
	LevelInfo &info = Map("lightmode = 16 lightblendmode = \"Unclamped\", \"Reinhard\" lightattenuationmode "
	                      "= \"InverseSquare\"");
	// 16 is accepted and stored as -1, the same value a new record has.
	EXPECT_EQ(info.lightmode, -1);
	EXPECT_EQ(info.lightblendmode, 2);
	// The optional second name after lightblendmode chooses the tone map, a separate field.
	EXPECT_EQ(info.tonemap, 3);
	EXPECT_EQ(info.lightattenuationmode, 1);

	// Printed gathers output across calls, so it is emptied to make sure the messages below come
	// from the second map.
	Printed.clear();
	LevelInfo &bad =
	    Map("lightmode = 3\nlightmode = 7 lightblendmode = \"Wild\" lightattenuationmode = \"Odd\"");
	// The valid 3 was stored first and the refused 7 leaves it alone. Bad values are only printed,
	// and reading goes on, which is how all three messages can come from one block.
	EXPECT_EQ(bad.lightmode, 3);
	EXPECT_NE(Printed.find("line 3:\n\x1cGInvalid light mode 7"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Invalid light blend mode Wild"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Invalid light attenuation mode Odd"), std::string::npos) << Printed;
}

TEST_F(MapBlockTest, SkySpeedsOfHexenStyleMapsAreRead256TimesSlower)
{
	// Parsed directly rather than through the helper, which declares its map by name and with
	// braces and so would not turn the Hexen flag on.
	ClearMapInfo();
	Parse("map 1 \"h\"\nsky1 SKY1 1\nmap MAP02 \"d\"\nsky1 SKY2 1\nsky2 SKY3 2\n");
	// A written speed of 1 is stored as 1 * 0.035, and the Hexen style divides that by 256.
	EXPECT_FLOAT_EQ(FindLevelInfo("MAP01", false)->skyspeed1, float(0.035 / 256));
	// The Hexen flag lasts for the rest of the lump once a map is declared by number.
	EXPECT_FLOAT_EQ(FindLevelInfo("MAP02", false)->skyspeed1, float(0.035 / 256));
	EXPECT_EQ(FindLevelInfo("MAP02", false)->SkyPic2, "SKY3");

	// The skybox comes later and takes over both sky names. It also zeroes the scroll speed of 2
	// given to sky1.
	LevelInfo &info = Map("sky1 = \"SKY4\", 2 skybox = \"BOX\"");
	EXPECT_EQ(info.SkyPic1, "BOX");
	EXPECT_EQ(info.skyspeed1, 0.f);
	EXPECT_EQ(info.SkyPic2, "BOX");
}

TEST_F(MapBlockTest, NewOnlyOptionsAreRefusedInTheOldSyntax)
{
	// The header without a brace makes the lump old syntax, so edata is refused outright instead
	// of being skipped like an unknown property.
	std::string error = ErrorOf([&] { Parse("map MAP01 \"a\"\nedata \"X\"\n"); });
	EXPECT_NE(error.find("line 2:\nMAPINFO option 'edata' requires the new MAPINFO format"),
	          std::string::npos)
	    << error;
}

TEST_F(MapBlockTest, UnknownPropertiesAreReportedAndSkippedWithTheirValues)
{
	LevelInfo &info = Map("bogus = 1, 2, \"three\"\npar = 45");
	// Reading par correctly shows that the skip consumed the whole comma-separated list, including
	// the quoted value, and stopped right before the next keyword.
	EXPECT_EQ(info.partime, 45);
	EXPECT_NE(Printed.find("Unknown property 'bogus' found in map definition"), std::string::npos) << Printed;
}

TEST_F(MapBlockTest, ExitTextsAndMusicArePerDestination)
{
	// Each keyword finds or creates the entry of the map it names and adds to it, so one entry can
	// be built up by several keywords in any order.
	LevelInfo &info = Map("exittext = \"MAP05\", \"line one\", \"line two\"\n"
	                      "exittext = \"MAP06\", lookup, \"KEY6\"\n"
	                      "textmusic = \"MAP05\", \"D_READ:3\"\n"
	                      "textflat = \"MAP05\", \"FLAT1\" textpic = \"MAP06\", \"PIC1\"\n"
	                      "mapintermusic = \"MAP05\", \"D_INTER\", 2\n"
	                      "intermusic = \"D_WIN:4\"");
	const ExitMapText *five = info.ExitMapTexts.CheckKey(FName("MAP05"));
	const ExitMapText *six = info.ExitMapTexts.CheckKey(FName("MAP06"));
	ASSERT_NE(five, nullptr);
	ASSERT_NE(six, nullptr);
	// Several strings are joined by a newline, with none after the last.
	EXPECT_EQ(five->text, "line one\nline two");
	// The whole word is compared, so this also shows that the plain text was not marked as a key
	// and the flat not marked as a picture.
	EXPECT_EQ(five->flags,
	          ExitMapText::TextDefined | ExitMapText::MusicDefined | ExitMapText::BackdropDefined);
	EXPECT_EQ(five->music, "D_READ");
	// "D_READ:3" is split at the colon into lump name and order, unlike mapintermusic, which takes
	// the order as a separate number.
	EXPECT_EQ(five->musicorder, 3);
	EXPECT_EQ(five->backdrop, "FLAT1");
	EXPECT_EQ(six->text, "KEY6");
	// The word lookup is not part of the text: it marks the following string as a string table
	// key, which is stored untranslated.
	EXPECT_EQ(six->flags, ExitMapText::TextDefined | ExitMapText::TextIsKey | ExitMapText::BackdropDefined |
	                          ExitMapText::BackdropIsPicture);
	// -1 stands for no order given, as MAP06 never had a textmusic.
	EXPECT_EQ(six->musicorder, -1);
	const MapInterMusicEntry *inter = info.MapInterMusic.CheckKey(FName("MAP05"));
	ASSERT_NE(inter, nullptr);
	EXPECT_EQ(inter->music, "D_INTER");
	EXPECT_EQ(inter->order, 2);
	EXPECT_EQ(info.InterMusic, "D_WIN");
	EXPECT_EQ(info.intermusicorder, 4);
}

TEST_F(MapBlockTest, AClusterNamedByAMapIsCreatedOnce)
{
	ClearMapInfo();
	// Both maps name cluster 2 before any clusterdef. The first creates the record and the second
	// has to find it, or the array would hold two. Maps declared by number make the created
	// cluster a hub.
	Parse("map 1 \"h\"\ncluster 2\nmap 3 \"i\"\ncluster 2\n");
	ASSERT_EQ(ClusterInfos.Size(), 1u);
	EXPECT_EQ(ClusterInfos[0].clusternum, 2);
	EXPECT_EQ(ClusterInfos[0].flags, CLUSTER_HUB);
	EXPECT_EQ(FindLevelInfo("MAP03", false)->cluster, 2);
}

TEST_F(MapBlockTest, ListsRedirectsAndCutscenes)
{
	// The blocks of intro and outro sit between ordinary options, so their closing braces must not
	// end the map block; the author and levelnum read after them depend on that.
	LevelInfo &info = Map("PrecacheClasses = \"Imp\", \"Demon\" PrecacheTextures = \"WALL\"\n"
	                      "EventHandlers = \"MyHandler\" redirect = \"RedCard\", \"MAP09\"\n"
	                      "cvar_redirect = \"myvar\", 4 titlepatch = \"CWILV00\", 1\n"
	                      "intro { function = \"Scenes.Intro\" fps = 30 } outro { video = \"END.IVF\" }\n"
	                      "author = \"someone\" label = \"L1\" levelnum = 40");
	ASSERT_EQ(info.PrecacheClasses.Size(), 2u);
	EXPECT_EQ(info.PrecacheClasses[1], FName("Demon"));
	EXPECT_EQ(info.PrecacheTextures[0], "WALL");
	EXPECT_EQ(info.EventHandlers[0], "MyHandler");
	EXPECT_EQ(info.RedirectType, FName("RedCard"));
	EXPECT_EQ(info.RedirectMapName, "MAP09");
	// A bare number as destination is turned into a map name, 4 into MAP04.
	EXPECT_EQ(info.RedirectCVarMapName, "MAP04");
	// The 1 after the patch name switches this flag on.
	EXPECT_EQ(info.flags3 & LEVEL3_TITLEPATCHOVERNAME, LEVEL3_TITLEPATCHOVERNAME);
	EXPECT_EQ(info.Intro.function, "Scenes.Intro");
	EXPECT_EQ(info.Intro.fps, 30);
	EXPECT_EQ(info.Outro.video, "END.IVF");
	EXPECT_EQ(info.AuthorName, "someone");
	EXPECT_EQ(info.levelnum, 40);
}

TEST_F(MapBlockTest, SpecialActionsNeedAKnownSpecialAndDefaultTheirArguments)
{
	// An unknown special aborts the read with an error, whereas an unknown property is merely
	// reported.
	std::string error = ErrorOf([&] { Map("specialaction = \"Imp\", \"NoSuchSpecial\""); });
	EXPECT_NE(error.find("Unknown specialaction 'NoSuchSpecial'"), std::string::npos) << error;

	LevelInfo &info = Map("specialaction = \"Imp\", \"Floor_LowerToLowest\", 666, 8");
	ASSERT_EQ(info.SpecialActions.Size(), 1u);
	EXPECT_EQ(info.SpecialActions[0].Type, FName("Imp"));
	// The special's name is resolved to its number while parsing, so the record holds no name.
	EXPECT_EQ(info.SpecialActions[0].Action, 21);
	EXPECT_EQ(info.SpecialActions[0].Args[0], 666);
	EXPECT_EQ(info.SpecialActions[0].Args[1], 8);
	// Only two arguments were written; the remaining ones up to index 4 must be zero, not
	// leftovers.
	EXPECT_EQ(info.SpecialActions[0].Args[2], 0);
	EXPECT_EQ(info.SpecialActions[0].Args[4], 0);
}

TEST_F(MapBlockTest, NamedEnvironmentsAreTheReverbServicesReverbs)
{
	// Stands in for a sound system that knows one environment. It compares without regard to case
	// and returns -1 for other names, as the parser expects of a failed search.
	struct FReverbs : FNullReverbService
	{
		int FindEnvironmentByName(const char *name) override
		{
			return strcasecmp(name, "Sewer Pipe 2") == 0 ? 0x1502 : -1;
		}
	} reverbs;
	// The service is a local object, so it is taken out again below, before the function returns
	// and the object is gone.
	ReverbService.Install(&reverbs);
	EXPECT_EQ(Map("defaultenvironment = \"sewer pipe 2\"").defaultenvironment, 0x1502);
	// The -1 of a failed search is not stored; the map gets 0.
	EXPECT_EQ(Map("defaultenvironment = \"Nowhere\"").defaultenvironment, 0);
	ReverbService.Install(nullptr);
	// Without sound no name is known.
	EXPECT_EQ(Map("defaultenvironment = \"Sewer Pipe 2\"").defaultenvironment, 0);
}

TEST_F(MapBlockTest, NumbersOutOfRangeAreClampedBeforeTheyAreNarrowed)
{
	LevelInfo &info = Map("sky1 = \"SKY1\", 1e300 pixelratio = -1e300 defaultenvironment = -1, 2");
	// Converting 1e300 to float directly is undefined behaviour in C++, so the double is limited
	// first. Even after scaling by 0.035 it lies far above FLT_MAX.
	EXPECT_EQ(info.skyspeed1, FLT_MAX);
	EXPECT_EQ(info.pixelstretch, -FLT_MAX);
	// -1 in the high part fills all upper bits and 2 lands in the low byte, giving 0xFFFFFF02. The
	// cast compares bit patterns rather than a negative number.
	EXPECT_EQ(uint32_t(info.defaultenvironment), 0xFFFFFF02u);
	ClearMapInfo();
	Parse("skill s { respawntime = 1e12 }\n");
	// 1e12 cannot fit in 32 bits, so the counter stops at the largest int instead of wrapping.
	// ClearMapInfo just above makes this skill the first entry.
	EXPECT_EQ(SkillInfos[0].RespawnCounter, INT32_MAX);
}
