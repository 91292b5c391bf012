// Tests of IWAD identification: the IWADINFO parser, the shipped IWADINFO (folder and built
// tarvex.pk3), identification of real and hand-built WADs, and the choice of the game to load.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/utility/configfile.h"
#include "game/iwads.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "testfiles.h"

namespace
{

	// Taken from the source tree, so these tests read the IWADINFO as it stands there and need no
	// built archive.
	const std::string ResourceDir = TARVEX_SOURCE_DIR "/resources/tarvex";

	// Reads in binary mode and returns the bytes unchanged. A file that cannot be opened gives an
	// empty string, just as an empty file does, so a caller that must tell the two apart has to
	// check the path itself.
	std::string ReadText(const std::string &path)
	{
		std::string text;
		FILE *f = fopen(path.c_str(), "rb");
		if (f != nullptr)
		{
			char buf[4096];
			size_t n;
			while ((n = fread(buf, 1, sizeof buf, f)) > 0)
			{
				text.append(buf, n);
			}
			fclose(f);
		}
		return text;
	}

	// Each caller gets its own catalogue, which matters because identification by a WAD's own
	// IWADINFO adds records to it. A script error is not caught here: it leaves as an exception
	// and fails the calling test.
	IwadCatalog ShippedCatalog()
	{
		IwadCatalog catalog;
		std::string text = ReadText(ResourceDir + "/IWADINFO");
		catalog.ParseIwadInfo("IWADINFO", text.data(), int(text.size()));
		return catalog;
	}

	struct TestLump
	{
		std::string Name;
		std::string Data;
	};

	// A WAD file holding the named lumps (empty unless data is given).
	void WriteWad(const std::string &path, const std::vector<TestLump> &lumps, const char *magic = "IWAD")
	{
		std::vector<std::pair<std::string, std::string>> list;
		for (const TestLump &lump : lumps)
			list.push_back({lump.Name, lump.Data});
		// A fatal assertion returns only from this helper, which has to be void for that. The
		// calling test runs on after a failed write, with the failure already recorded.
		ASSERT_TRUE(testsupport::WriteWad(path, list, magic)) << path;
	}

	// Gives each lump the same one byte of data, so a file built from the result differs from
	// another only by its lump names.
	std::vector<TestLump> Lumps(std::initializer_list<const char *> names)
	{
		std::vector<TestLump> lumps;
		for (const char *name : names)
		{
			lumps.push_back({name, "x"});
		}
		return lumps;
	}

	// Gives each test an empty folder of its own and a HOME inside it, and undoes both afterwards.
	// A derived fixture must call this SetUp before it uses Path, since Dir is empty until then.
	class IwadDirTest : public ::testing::Test
	{
	protected:
		std::string Dir;

		void SetUp() override
		{
			// The process id and the test's name keep test programs that run at the same time out
			// of each other's folders.
			Dir = (std::filesystem::temp_directory_path() /
			       ("tarvex_iwad_" + std::to_string(getpid()) + "_" +
			        ::testing::UnitTest::GetInstance()->current_test_info()->name()))
			          .string();
			// A run that was killed may have left a folder of the same name, and its files would
			// be found by the directory scans.
			std::filesystem::remove_all(Dir);
			std::filesystem::create_directories(Dir + "/home");
			// The search adds the Steam libraries under $HOME: the machine's own must not count.
			const char *home = getenv("HOME");
			HadHome = home != nullptr;
			// A std::string cannot be built from a null pointer, hence the check. The value is
			// copied because the setenv below may invalidate what getenv returned.
			SavedHome = HadHome ? home : "";
			setenv("HOME", (Dir + "/home").c_str(), 1);
		}
		void TearDown() override
		{
			// A fatal error a failed test left uncaught must not turn the next one into an abort.
			HasFatalError = false;
			InFatalError = false;
			// An unset HOME is not the same as an empty one, so it is removed again instead of
			// being set to "".
			if (HadHome)
				setenv("HOME", SavedHome.c_str(), 1);
			else
				unsetenv("HOME");
			std::filesystem::remove_all(Dir);
		}
		std::string Path(const char *name) const { return Dir + "/" + name; }

	private:
		bool HadHome = false;
		std::string SavedHome;
	};

	// Turns a parse into a string to compare: the error's message, or "" when the text parses.
	// Only CRecoverableError is caught, so another kind of exception still fails the test. With
	// `single` the record goes there and not into the catalogue.
	std::string ErrorOf(IwadCatalog &catalog, const char *text, FIWADInfo *single = nullptr)
	{
		try
		{
			catalog.ParseIwadInfo("TESTINFO", text, int(strlen(text)), single);
		}
		catch (const CRecoverableError &err)
		{
			return err.what();
		}
		return std::string();
	}

} // namespace

TEST(IwadInfo, ParsesEveryKeywordAndDefaults)
{
	const char *text = R"(
IWAD
{
	Name = "Test Game"
	Autoname = "test.game"
	IWadname = "test.wad", 3
	SupportWAD = "support.wad"
	Config = "Doom"
	Required = "Other"
	BannerColors = "ff 80 00", "102030"
	StartupSong = "song"
	Game = "Hexen"
	StartupType = "strife"
	Mapinfo = "mapinfo/test.txt"
	NoKeyboardCheats
	SkipBexStringsIfLanguage
	Compatibility = "Shareware", "Extended", "Poly2", "nosectionmerge"
	IgnoreTitlePatches = 1
	Load = "a.wad", ":b.pk3"
	MustContain = "MAP01", "TITLE"
	DeleteLumps = "X", "Y"
	LoadWidescreen = 1
	LoadBrightmaps = 0
	LoadLights = 2
	DiscordAppId = "d1"
	SteamAppId = "s1"
}
IWAD
{
	Name = "Plain"
	IgnoreTitlePatches = 1
	IgnoreTitlePatches = 0
}
NAMES { "one.wad" "two.wad" }
ORDER { "Plain" "Test Game" }
)";
	IwadCatalog catalog;
	EXPECT_EQ(ErrorOf(catalog, text), "");
	ASSERT_EQ(catalog.IwadInfos.Size(), 2u);
	const FIWADInfo &a = catalog.IwadInfos[0];
	EXPECT_EQ(a.Name, "Test Game");
	EXPECT_EQ(a.Autoname, "test.game");
	EXPECT_EQ(a.IwadName, "test.wad");
	EXPECT_EQ(a.IwadNamePriority, 3);
	EXPECT_EQ(a.SupportWad, "support.wad");
	EXPECT_EQ(a.RequiredName, "Other");
	// Both ways of writing a colour are covered: "ff 80 00" with blanks gives 0xff8000 and
	// "102030" without them gives 0x102030.
	EXPECT_EQ(a.ForegroundColor, 0xff8000u);
	EXPECT_EQ(a.BackgroundColor, 0x102030u);
	EXPECT_EQ(a.GameType, 4);
	EXPECT_EQ(a.StartupType, 4);
	EXPECT_EQ(a.MapInfo, "mapinfo/test.txt");
	EXPECT_TRUE(a.NoKeyboardCheats);
	EXPECT_TRUE(a.SkipBexStringsIfLanguage);
	// Compares the whole word, so a stray bit fails as well as a missing one: four bits come from
	// the Compatibility list, the fifth from IgnoreTitlePatches.
	EXPECT_EQ(a.Flags, uint32_t(GI_SHAREWARE | GI_COMPATEXTENDED | GI_COMPATPOLY2 | GI_NOSECTIONMERGE |
	                            GI_IGNORETITLEPATCHES));
	ASSERT_EQ(a.Load.Size(), 2u);
	// The leading colon is kept as written; the parser does not interpret it.
	EXPECT_EQ(a.Load[1], ":b.pk3");
	ASSERT_EQ(a.MustContain.Size(), 2u);
	EXPECT_EQ(a.DeleteLumps.Size(), 2u);
	// These three are numbers, not switches: 1, 0 and 2 are stored as given. A record without the
	// keyword holds -1, so an explicit 0 can be told from no setting.
	EXPECT_EQ(a.LoadWidescreen, 1);
	EXPECT_EQ(a.LoadBrightmaps, 0);
	EXPECT_EQ(a.LoadLights, 2);
	EXPECT_EQ(a.DiscordAppId, "d1");
	EXPECT_EQ(a.SteamAppId, "s1");

	const FIWADInfo &b = catalog.IwadInfos[1];
	EXPECT_EQ(b.Flags, 0u); // a later "IgnoreTitlePatches = 0" clears the bit
	// From here on the values are the defaults, since this record sets nothing but its name and
	// the title patch flag.
	EXPECT_EQ(b.GameType, 1);
	EXPECT_EQ(b.StartupType, 0);
	EXPECT_EQ(b.ForegroundColor, 0u);
	// 12632256 is 0xC0C0C0, a light grey.
	EXPECT_EQ(b.BackgroundColor, 12632256u);
	EXPECT_EQ(b.LoadWidescreen, -1);
	EXPECT_EQ(b.MapInfo, "mapinfo/mindefaults.txt");

	// Entry 0 is an empty string put before the listed names, so two names make three entries and
	// the first real one has index 1.
	ASSERT_EQ(catalog.IwadNames.Size(), 3u);
	EXPECT_TRUE(catalog.IwadNames[0].IsEmpty());
	EXPECT_EQ(catalog.IwadNames[2], "two.wad");
	// The order list follows the ORDER block, not the records: "Plain" is the second record but
	// comes first here.
	ASSERT_EQ(catalog.IwadOrder.Size(), 2u);
	EXPECT_EQ(catalog.IwadOrder[0], "Plain");
}

TEST(IwadInfo, ErrorsUseTheScriptErrorForm)
{
	struct Case
	{
		const char *Text;
		const char *Expected;
	};
	// The first two cases fix the wording for an unknown keyword. The other four ask only for the
	// general form: an unknown game, an unknown flag after a valid one, a missing equals sign and
	// a block that is never closed.
	const Case cases[] = {
	    {"IWAD { Name = \"x\"\n Bogus = 1 }", "Unknown keyword 'Bogus'"},
	    {"Whatever { }", "Unknown keyword 'Whatever'"},
	    {"IWAD { Game = \"Quake\" }", "Script error"},
	    {"IWAD { Compatibility = \"Extended\", \"Nonsense\" }", "Script error"},
	    {"IWAD { Name \"x\" }", "Script error"},
	    {"IWAD { Name = \"x\"", "Script error"},
	};
	for (const Case &c : cases)
	{
		IwadCatalog catalog;
		std::string error = ErrorOf(catalog, c.Text);
		EXPECT_NE(error.find("Script error"), std::string::npos) << c.Text << " -> " << error;
		EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Text << " -> " << error;
		// The name passed to the parser has to appear in the message, so that a user can tell
		// which IWADINFO is at fault.
		EXPECT_NE(error.find("TESTINFO"), std::string::npos) << error;
	}
	IwadCatalog catalog;
	EXPECT_NE(ErrorOf(catalog, "IWAD { }\n\nIWAD { Frob }").find("line 3"), std::string::npos);
}

TEST(IwadInfo, SingleModeTakesTheFirstRecordOnly)
{
	IwadCatalog catalog;
	FIWADInfo info;
	// The second record causes no error and does not overwrite the first.
	EXPECT_EQ(ErrorOf(catalog, "IWAD { Name = \"First\" } IWAD { Name = \"Second\" }", &info), "");
	EXPECT_EQ(info.Name, "First");
	EXPECT_EQ(catalog.IwadInfos.Size(), 0u);
	// NAMES is a catalogue block: in a candidate's own IWADINFO it is unknown.
	FIWADInfo other;
	EXPECT_NE(ErrorOf(catalog, "NAMES { \"a.wad\" }", &other).find("Unknown keyword 'NAMES'"),
	          std::string::npos);
}

TEST(IwadInfo, ShippedIwadInfoParses)
{
	IwadCatalog catalog;
	std::string text = ReadText(ResourceDir + "/IWADINFO");
	// ReadText returns an empty string for a missing file; stopping here names that cause before
	// the record checks fail for it.
	ASSERT_FALSE(text.empty());
	EXPECT_EQ(ErrorOf(catalog, text.c_str()), "");
	// A lower bound, so new games can be added to the IWADINFO without changing this test.
	EXPECT_GE(catalog.IwadInfos.Size(), 19u);
	ASSERT_GT(catalog.IwadNames.Size(), 1u);
	EXPECT_TRUE(catalog.IwadNames[0].IsEmpty());
	// Every name of the preferred order and every "Required" names a description.
	auto known = [&](const FString &name)
	{
		for (unsigned i = 0; i < catalog.IwadInfos.Size(); i++)
		{
			if (catalog.IwadInfos[i].Name == name)
			{
				return true;
			}
		}
		return false;
	};
	for (unsigned i = 0; i < catalog.IwadOrder.Size(); i++)
	{
		EXPECT_TRUE(known(catalog.IwadOrder[i])) << catalog.IwadOrder[i].GetText();
	}
	for (unsigned i = 0; i < catalog.IwadInfos.Size(); i++)
	{
		const FIWADInfo &info = catalog.IwadInfos[i];
		EXPECT_FALSE(info.IwadName.IsEmpty()) << info.Name.GetText();
		// A record without required names matches every file and would hide all the records after
		// it, as EmptyMustContainMatchesEveryFileInItsPlace shows.
		EXPECT_FALSE(info.MustContain.Size() == 0) << info.Name.GetText();
		if (!info.RequiredName.IsEmpty())
		{
			EXPECT_TRUE(known(info.RequiredName)) << info.Name.GetText();
		}
	}
	// The shareware and demo games, and no other, are marked so: the Strife teaser's dialogue
	// lumps hold the short page records, and the shareware games keep their own subtitles off.
	std::vector<std::string> shareware;
	for (unsigned i = 0; i < catalog.IwadInfos.Size(); i++)
		if (catalog.IwadInfos[i].Flags & GI_SHAREWARE)
			shareware.push_back(catalog.IwadInfos[i].Name.GetText());
	// The vectors are compared element by element, so the records' order in the IWADINFO counts
	// too: moving one of these four past another fails here.
	EXPECT_EQ(shareware, (std::vector<std::string>{"Hexen: Demo Version", "Strife: Teaser (Old Version)",
	                                               "Heretic Shareware", "DOOM Shareware"}));
}

TEST(IwadInfo, BuiltBaseArchiveCarriesIwadInfo)
{
	// The archive is expected beside the built program, so the build must have produced it before
	// this test runs.
	std::string pk3 = std::filesystem::path(TARVEX_BINARY).parent_path().string() + "/tarvex.pk3";
	ASSERT_TRUE(std::filesystem::exists(pk3)) << pk3;
	IwadCatalog fromArchive(pk3.c_str(), nullptr);
	IwadCatalog fromFolder = ShippedCatalog();
	// Only the numbers of records and order names are compared, which catches an archive packed
	// from an older IWADINFO only when those numbers changed.
	EXPECT_EQ(fromArchive.IwadInfos.Size(), fromFolder.IwadInfos.Size());
	EXPECT_EQ(fromArchive.IwadOrder.Size(), fromFolder.IwadOrder.Size());
	EXPECT_GT(fromArchive.IwadInfos.Size(), 0u);

	// An archive that does not exist gives an empty catalogue and no exception.
	IwadCatalog missing("/nonexistent/tarvex.pk3", nullptr);
	EXPECT_EQ(missing.IwadInfos.Size(), 0u);
}

TEST(IwadIdentify, RealFreedoomWads)
{
	IwadCatalog catalog = ShippedCatalog();
	const std::pair<const char *, const char *> cases[] = {
	    {"freedoom1.wad", "Freedoom: Phase 1"},
	    {"freedoom2.wad", "Freedoom: Phase 2"},
	    {"freedm.wad", "FreeDM"},
	};
	for (const auto &c : cases)
	{
		std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + c.first;
		TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
		int index = catalog.IdentifyByContent(path.c_str());
		// The result is -1 when no record matches, so it must be checked before it is used as an
		// index.
		ASSERT_GE(index, 0) << c.first;
		EXPECT_EQ(catalog.IwadInfos[index].Name, c.second) << c.first;
	}
}

TEST_F(IwadDirTest, HandBuiltWadsIdentifyAsTheirGames)
{
	IwadCatalog catalog = ShippedCatalog();
	struct Case
	{
		// The list does not own its names. Their array lives as long as `cases` because the rows
		// are braced in place; a Case made elsewhere and copied in would point at names already
		// gone.
		std::initializer_list<const char *> Names;
		const char *Game;
	};
	// Many rows satisfy more than one game, so they also test the order of the shipped records.
	// MAP01 with REDTNT2 is TNT, but with FREEDOOM added the same names must give Freedoom: Phase
	// 2. A general record moved ahead of a special one breaks such a row.
	const Case cases[] = {
	    {{"MAP01", "MAP02", "TITLEPIC"}, "DOOM 2: Hell on Earth"},
	    {{"MAP01", "REDTNT2"}, "Final Doom: TNT - Evilution"},
	    {{"MAP01", "CAMO1"}, "Final Doom: Plutonia Experiment"},
	    {{"E1M1", "E2M1", "E3M1", "E4M1"}, "The Ultimate DOOM"},
	    {{"E1M1", "E2M1", "E3M1"}, "DOOM Registered"},
	    {{"E1M1", "TITLEPIC"}, "DOOM Shareware"},
	    {{"E1M1", "E2M1", "E3M1", "E4M1", "E5M1", "TITLE", "MUS_E1M1"},
	     "Heretic: Shadow of the Serpent Riders"},
	    {{"E1M1", "E2M1", "E3M1", "TITLE", "MUS_E1M1"}, "Heretic"},
	    {{"E1M1", "TITLE", "MUS_E1M1"}, "Heretic Shareware"},
	    {{"MAP01", "MAP40", "TITLE", "WINNOWR"}, "Hexen: Beyond Heretic"},
	    {{"MAP01", "MAP04", "TITLE", "WINNOWR"}, "Hexen: Demo Version"},
	    {{"MAP41", "MAP59", "MAP60"}, "Hexen: Deathkings of the Dark Citadel"},
	    {{"MAP01", "MAP34", "ENDSTRF"}, "Strife: Quest for the Sigil"},
	    {{"MAP32", "MAP33", "ENDSTRF"}, "Strife: Teaser (Old Version)"},
	    {{"E1M1", "W94_1", "POSSH0M0"}, "Chex(R) Quest"},
	    {{"E1M1", "MAP01", "CYCLA1", "FLMBA1"}, "Chex(R) Quest 3"},
	    {{"FREEDOOM", "E1M1", "E2M1", "E3M1", "E4M1"}, "Freedoom: Phase 1"},
	    {{"FREEDOOM", "MAP01", "REDTNT2", "CAMO1"}, "Freedoom: Phase 2"},
	    {{"FREEDOOM", "FREEDM", "MAP01"}, "FreeDM"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		std::string path = Path(("case" + std::to_string(n++) + ".wad").c_str());
		WriteWad(path, Lumps(c.Names));
		int index = catalog.IdentifyByContent(path.c_str());
		ASSERT_GE(index, 0) << c.Game;
		EXPECT_EQ(catalog.IwadInfos[index].Name, c.Game);
	}
	// Names that many games share are not enough to identify one.
	WriteWad(Path("none.wad"), Lumps({"PLAYPAL", "COLORMAP"}));
	EXPECT_EQ(catalog.IdentifyByContent(Path("none.wad").c_str()), -1);
}

TEST_F(IwadDirTest, EmptyMustContainMatchesEveryFileInItsPlace)
{
	IwadCatalog catalog;
	const char *text = "IWAD { Name = \"Specific\" MustContain = \"ABC\" } IWAD { Name = \"Any\" } "
	                   "IWAD { Name = \"Shadowed\" MustContain = \"XYZ\" }";
	catalog.ParseIwadInfo("T", text, int(strlen(text)));
	WriteWad(Path("a.wad"), Lumps({"XYZ"}));
	WriteWad(Path("b.wad"), Lumps({"ABC"}));
	// a.wad lacks ABC, so record 0 fails; record 1 asks for nothing and matches, and record 2 is
	// never chosen although its XYZ is there. b.wad has ABC and stops at record 0.
	EXPECT_EQ(catalog.IdentifyByContent(Path("a.wad").c_str()), 1);
	EXPECT_EQ(catalog.IdentifyByContent(Path("b.wad").c_str()), 0);
}

// The names a game must contain match a lump's name in any case, and a map in an archive's maps/
// folder by its file name; a name no lump has leaves the game out.
TEST_F(IwadDirTest, ContentNamesMatchInAnyCaseAndByAnArchivesMapFile)
{
	IwadCatalog catalog;
	const char *text = "IWAD { Name = \"Full\" MustContain = \"Map07\", \"titlex\", \"MISSING\" } "
	                   "IWAD { Name = \"Mapped\" MustContain = \"map07\", \"TitleX\" }";
	catalog.ParseIwadInfo("T", text, int(strlen(text)));
	testsupport::TempDir dir;
	const std::string zip = (dir.Path / "game.ipk3.zip").string();
	// The picture is four arbitrary bytes, because only the entries' names matter here.
	ASSERT_TRUE(testsupport::MakeZip(dir, zip,
	                                 {{"maps/MAP07.wad", testsupport::SimpleWad({"MAP07", "THINGS"})},
	                                  {"graphics/titlex.png", {1, 2, 3, 4}}}));
	// "Full" fails on MISSING alone, so the answer is record 1: "map07" matches maps/MAP07.wad and
	// "TitleX" matches graphics/titlex.png.
	EXPECT_EQ(catalog.IdentifyByContent(zip.c_str()), 1);
	WriteWad(Path("upper.wad"), Lumps({"MAP07", "TITLEX"}));
	EXPECT_EQ(catalog.IdentifyByContent(Path("upper.wad").c_str()), 1);
	WriteWad(Path("short.wad"), Lumps({"MAP07"}));
	EXPECT_EQ(catalog.IdentifyByContent(Path("short.wad").c_str()), -1);
}

TEST_F(IwadDirTest, OwnIwadInfoAddsOrReusesADescription)
{
	IwadCatalog catalog = ShippedCatalog();
	unsigned before = catalog.IwadInfos.Size();
	WriteWad(Path("mine.iwad"),
	         {{"IWADINFO", "IWAD { Name = \"My Game\" IWadname = \"mine.iwad\" }"}, {"MAP01", "x"}});
	int index = catalog.IdentifyByOwnInfo(Path("mine.iwad").c_str());
	// A new description is appended, so its index equals the former number of records.
	ASSERT_EQ(index, int(before));
	EXPECT_EQ(catalog.IwadInfos[index].Name, "My Game");
	// Its name also goes to the end of the preferred order, behind the shipped games.
	EXPECT_EQ(catalog.IwadOrder[catalog.IwadOrder.Size() - 1], "My Game");

	WriteWad(Path("known.iwad"), {{"IWADINFO", "IWAD { Name = \"DOOM 2: Hell on Earth\" }"}});
	// The record is matched by its name alone: this WAD holds none of the game's maps. The
	// existing description is used again, so the count stays at the one record added above.
	int known = catalog.IdentifyByOwnInfo(Path("known.iwad").c_str());
	ASSERT_GE(known, 0);
	EXPECT_EQ(catalog.IwadInfos[known].Name, "DOOM 2: Hell on Earth");
	EXPECT_EQ(catalog.IwadInfos.Size(), before + 1);

	// No IWADINFO, one that does not parse and a file that is no archive all give -1; the parse
	// error must not escape as an exception.
	WriteWad(Path("noinfo.iwad"), Lumps({"MAP01"}));
	EXPECT_EQ(catalog.IdentifyByOwnInfo(Path("noinfo.iwad").c_str()), -1);
	WriteWad(Path("broken.iwad"), {{"IWADINFO", "IWAD { Frobnicate }"}});
	EXPECT_EQ(catalog.IdentifyByOwnInfo(Path("broken.iwad").c_str()), -1);
	FILE *f = fopen(Path("garbage.iwad").c_str(), "wb");
	fputs("not an archive at all", f);
	fclose(f);
	EXPECT_EQ(catalog.IdentifyByOwnInfo(Path("garbage.iwad").c_str()), -1);
}

TEST_F(IwadDirTest, ScanFindsNamedFilesAndIwadExtensions)
{
	IwadCatalog catalog;
	const char *text = "NAMES { \"doom2.wad\" \"game.iwad\" }";
	catalog.ParseIwadInfo("T", text, int(strlen(text)));
	WriteWad(Path("DOOM2.WAD"), Lumps({"MAP01"}));
	WriteWad(Path("game.iwad"), Lumps({"MAP01"}));
	WriteWad(Path("other.wad"), Lumps({"MAP01"}));
	WriteWad(Path("x.IPK3"), Lumps({"MAP01"}));
	// A folder whose name ends in an IWAD extension must not be taken for a game.
	std::filesystem::create_directories(Path("sub.iwad"));
	catalog.ScanDirectory(Dir.c_str());
	std::vector<std::string> found;
	for (unsigned i = 0; i < catalog.FoundWads.Size(); i++)
	{
		found.push_back(std::filesystem::path(catalog.FoundWads[i].Path.GetText()).filename().string());
	}
	// A directory is read in no fixed order. Sorting by bytes puts capitals first, which gives the
	// order expected below.
	std::sort(found.begin(), found.end());
	// game.iwad is found twice, once by its listed name and once by its extension. DOOM2.WAD
	// matches its listed name in another case, x.IPK3 matches by extension, and other.wad by
	// neither.
	EXPECT_EQ(found, (std::vector<std::string>{"DOOM2.WAD", "game.iwad", "game.iwad", "x.IPK3"}));
}

TEST_F(IwadDirTest, SearchDirectoriesFromTheConfiguration)
{
	setenv("TARVEX_IWAD_TEST_DIR", Dir.c_str(), 1);
	FConfigFile config;
	config.SelectSection("IWADSearch.Directories", true);
	// The last argument lets a key occur more than once, so the second Path below stands beside
	// this one instead of replacing it.
	config.SetValue("Path", "$TARVEX_IWAD_TEST_DIR/", true);
	config.SetValue("Other", "/nowhere", true);
	config.SetValue("Path", "C:\\games\\doom\\", true);
	IwadCatalog catalog;
	catalog.CollectSearchDirectories(&config);
	// A lower bound, as the search may add folders of its own after the configured ones.
	ASSERT_GE(catalog.SearchPaths.Size(), 2u);
	// The variable is expanded and the final slash dropped. The next entry is the second Path with
	// its backslashes turned round, so the "Other" key between them was ignored.
	EXPECT_EQ(catalog.SearchPaths[0], Dir.c_str());
	EXPECT_EQ(catalog.SearchPaths[1], "C:/games/doom");
	WriteWad(Path("support.wad"), Lumps({"X"}));
	EXPECT_EQ(catalog.FindInSearchDirectories("support.wad"), (Dir + "/support.wad").c_str());
	EXPECT_TRUE(catalog.FindInSearchDirectories("absent.wad").IsEmpty());
}

// Adds a games folder, a configuration that names it as a search directory, and a small base
// archive to pass to the choice. Tests put their WADs in with Game.
class IwadChooseTest : public IwadDirTest
{
protected:
	FConfigFile Config;
	std::string Base;

	void SetUp() override
	{
		// Must come first: the lines below build their paths from Dir.
		IwadDirTest::SetUp();
		std::filesystem::create_directories(Path("games"));
		Config.SelectSection("IWADSearch.Directories", true);
		Config.SetValue("Path", Path("games").c_str(), true);
		Base = Path("base.pk3");
		WriteWad(Base, Lumps({"DUMMY"}), "PWAD");
		// Several games would open the launcher on a machine with a display: the default stands.
		if (FBaseCVar *query = FindConsoleVariable("queryiwad")) query->SetValue("false");
	}
	void TearDown() override
	{
		if (FBaseCVar *query = FindConsoleVariable("queryiwad")) query->SetValue("true");
		IwadDirTest::TearDown();
	}
	std::string Game(const char *name) const { return Dir + "/games/" + name; }
};

TEST_F(IwadChooseTest, PreferredOrderAndIwadOption)
{
	WriteWad(Game("freedoom2.wad"), Lumps({"FREEDOOM", "MAP01"}));
	WriteWad(Game("doom2.wad"), Lumps({"MAP01"}));
	{
		// Each block starts with a fresh catalogue, so the files found by one choice cannot affect
		// the next.
		IwadCatalog catalog = ShippedCatalog();
		TDynArray<FString> files;
		const FIWADInfo *info = catalog.FindIwad(files, nullptr, nullptr, Base.c_str(), nullptr, &Config);
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->Name, "DOOM 2: Hell on Earth");
		ASSERT_EQ(files.Size(), 2u);
		// One entry comes before the game, and the file system's IWAD range below must name the
		// same position, 1.
		EXPECT_EQ(files[1], Game("doom2.wad").c_str());
		EXPECT_EQ(fileSystem.IwadFirstFile, 1);
		EXPECT_EQ(fileSystem.IwadLastFile, 1);
	}
	{
		IwadCatalog catalog = ShippedCatalog();
		TDynArray<FString> files;
		// A name without its extension is enough, and it overrides the preferred order that chose
		// DOOM 2 above.
		int index = catalog.ChooseIwad(files, "freedoom2", nullptr, Base.c_str(), nullptr, &Config);
		ASSERT_GE(index, 0);
		EXPECT_EQ(catalog.IwadInfos[index].Name, "Freedoom: Phase 2");
	}
	{
		IwadCatalog catalog = ShippedCatalog();
		TDynArray<FString> files;
		int index = catalog.ChooseIwad(files, nullptr, "freedoom2.wad", Base.c_str(), nullptr, &Config);
		ASSERT_GE(index, 0);
		EXPECT_EQ(catalog.IwadInfos[index].Name, "Freedoom: Phase 2");
	}
}

TEST_F(IwadChooseTest, RequiredIwadComesFirstOrTheAddOnIsDropped)
{
	WriteWad(Game("hexdd.wad"), Lumps({"MAP41", "MAP59", "MAP60"}));
	WriteWad(Game("doom1.wad"), Lumps({"E1M1"}));
	{
		IwadCatalog catalog = ShippedCatalog();
		TDynArray<FString> files;
		// hexen.wad is not there yet, so the add-on cannot be used even though it was asked for by
		// name, and the other game in the folder is taken.
		int index = catalog.ChooseIwad(files, "hexdd", nullptr, Base.c_str(), nullptr, &Config);
		ASSERT_GE(index, 0);
		EXPECT_EQ(catalog.IwadInfos[index].Name, "DOOM Shareware"); // hexdd is dropped
	}
	WriteWad(Game("hexen.wad"), Lumps({"MAP01", "MAP40", "TITLE", "WINNOWR"}));
	IwadCatalog catalog = ShippedCatalog();
	TDynArray<FString> files;
	int index = catalog.ChooseIwad(files, "hexdd", nullptr, Base.c_str(), nullptr, &Config);
	ASSERT_GE(index, 0);
	EXPECT_EQ(catalog.IwadInfos[index].Name, "Hexen: Deathkings of the Dark Citadel");
	// The required game is loaded at position 1 and the add-on after it at 2, so the IWAD range
	// grows to cover both.
	ASSERT_EQ(files.Size(), 3u);
	EXPECT_EQ(files[1], Game("hexen.wad").c_str());
	EXPECT_EQ(files[2], Game("hexdd.wad").c_str());
	EXPECT_EQ(fileSystem.IwadLastFile, 2);
}

TEST_F(IwadChooseTest, NoIwadIsFatal)
{
	WriteWad(Game("doom2.wad"), Lumps({"PLAYPAL"})); // named, but nothing identifies it
	IwadCatalog catalog = ShippedCatalog();
	TDynArray<FString> files;
	std::string message;
	try
	{
		catalog.ChooseIwad(files, nullptr, nullptr, Base.c_str(), nullptr, &Config);
	}
	catch (const CFatalError &err)
	{
		message = err.what();
	}
	HasFatalError = false;
	InFatalError = false;
	// If nothing was thrown, the message is still empty and this fails.
	EXPECT_EQ(message, NoIwadMessage);
	// Searching backwards from position 0 can only match at the start, so this tests the beginning
	// of the text.
	EXPECT_EQ(message.rfind("Cannot find a game IWAD (doom.wad, doom2.wad, heretic.wad, etc.).\n", 0), 0u);
}

TEST_F(IwadChooseTest, DefaultIwadSettingChoosesAmongSeveral)
{
	WriteWad(Game("freedoom2.wad"), Lumps({"FREEDOOM", "MAP01"}));
	WriteWad(Game("doom2.wad"), Lumps({"MAP01"}));
	FBaseCVar *var = FindConsoleVariable("defaultiwad");
	std::unique_ptr<FBaseCVar> created;
	// The setting may not be registered in this test program. One made here is owned by `created`
	// and deleted with it; a registered one is only borrowed.
	if (var == nullptr)
	{
		created.reset(C_CreateCVar("defaultiwad", CVAR_String, 0));
		var = created.get();
	}
	ASSERT_NE(var, nullptr);
	// Written in lower case, yet it must find "Freedoom: Phase 2". Without the setting the
	// preferred order would choose DOOM 2.
	var->SetValue("freedoom: phase 2");
	IwadCatalog catalog = ShippedCatalog();
	TDynArray<FString> files;
	int index = catalog.ChooseIwad(files, nullptr, nullptr, Base.c_str(), nullptr, &Config);
	ASSERT_GE(index, 0);
	EXPECT_EQ(catalog.IwadInfos[index].Name, "Freedoom: Phase 2");
	// Cleared so that later tests in the same process choose by the preferred order again.
	var->SetValue("");
}
