// TEAMINFO: the team list built from every lump in order, its errors and limits, the per-team
// queries and `teamlist`.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "objtest_env.h"
#include "mapinfotest.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/teaminfo.h"

namespace
{
	// Fixture for the team tests. Read turns lump texts into mounted archives and parses them into
	// the global Teams, and Names condenses the result into one string to compare. Both can be
	// called repeatedly in a test, as each parse builds the list anew.
	class TeamInfo : public MapInfoTest::MapInfoFixture
	{
	protected:
		// Teams is global and would otherwise carry over into the next test.
		void TearDown() override
		{
			Teams.Clear();
			MapInfoFixture::TearDown();
		}
		// Reads the lumps, each a TEAMINFO of its own PWAD, in a game of that type; the error
		// raised, "" when none.
		std::string Read(const std::vector<std::string> &lumps, int gametype = GAMETYPE_DOOM)
		{
			// A folder without any TEAMINFO comes first, then one archive per lump, so the order
			// of the vector is the order in which the lumps are mounted.
			std::vector<std::string> paths = {Folder({{"readme.txt", ""}})};
			for (const std::string &lump : lumps)
				paths.push_back(Wad({{"TEAMINFO", lump}}));
			Mount(paths);
			// Has to be set before the parse, which picks teams by their Game lines according to
			// this type.
			gameinfo.gametype = gametype;
			return ErrorOf([] { ParseTeamInfo(); });
		}
		// Each name is followed by a semicolon, so one comparison covers the number of teams,
		// their order and repeated names.
		static std::string Names()
		{
			std::string names;
			for (const FTeam &team : Teams)
				names += std::string(team.mName.GetText()) + ";";
			return names;
		}
	};

	// The text colours a font manager would know.
	class FakeFonts : public FNullFontService
	{
	public:
		// Takes everything up to the terminating zero as the colour code and moves the caller's
		// pointer past it, known or not. An unknown code gives -1.
		int ParseColorEscape(const uint8_t *&text) override
		{
			const std::string code(reinterpret_cast<const char *>(text));
			text += code.size();
			return code == "[Blue]" ? 7 : code == "[Gold]" ? 5 : -1;
		}
	};
} // namespace

TEST_F(TeamInfo, TeamsAreReadWithTheirOptions)
{
	// Covers both ways to write a colour, three hex bytes or a # form, and keywords in either
	// case. The second team sets only its colour, so its other values show the defaults.
	ASSERT_EQ(Read({"Team \"Blue Side\"\n{\n PlayerColor \"00 00 ff\"\n TextColor Blue\n Logo BLULOGO\n"
	                " AllowCustomPlayerColor\n PlayerStartThingNumber 5001\n RailColor \"00 00 ff\"\n"
	                " FlagItem BlueFlag\n WinnerPic BLUWIN\n}\n"
	                "team Red { playercolor \"#ff8000\" }\n"}),
	          "");
	ASSERT_EQ(Teams.Size(), 2u);
	const FTeam &blue = Teams[0];
	EXPECT_STREQ(blue.mName.GetText(), "Blue Side");
	EXPECT_EQ(blue.GetPlayerColor(), 0x0000FF);
	// The parser stores the colour name in brackets, the form in which it is later handed to the
	// font service.
	EXPECT_STREQ(blue.TextColor.GetText(), "[Blue]");
	EXPECT_STREQ(blue.GetLogoName().GetText(), "BLULOGO");
	EXPECT_TRUE(blue.AllowsCustomPlayerColor());
	const FTeam &red = Teams[1];
	EXPECT_EQ(red.GetPlayerColor(), 0xFF8000);
	EXPECT_FALSE(red.AllowsCustomPlayerColor());
	EXPECT_EQ(red.GetLogo(), -1);
	EXPECT_EQ(red.PlayerCount + red.Score + red.Present, 0);

	EXPECT_EQ(ObjTest::RunCommand("teamlist"),
	          "Defined teams are as follows:\n0 : Blue Side\n1 : Red\nEnd of team list.\n");
	// Valid numbers run from 0 to one less than the number of teams, so with two teams both -1 and
	// 2 are refused.
	const std::pair<int, bool> valid[] = {{-1, false}, {0, true}, {1, true}, {2, false}};
	for (const auto &[team, expected] : valid)
		EXPECT_EQ(FTeam::IsValid(team), expected) << team;
}

TEST_F(TeamInfo, GameLinesChooseTheTeamsOfTheRunningGame)
{
	// Several Game lines in a block add up, and a team with Game Any or no Game line belongs to
	// every game. Team E appears twice to show that equal names are not merged: Strife gets D, E
	// and E.
	const char *lump = "Team A { Game Heretic Game Doom }\n"
	                   "Team B { Game Heretic }\n"
	                   "Team C { Game Doom Game Heretic }\n"
	                   "Team D { Game Any }\n"
	                   "Team E { }\n"
	                   "Team E { Game Strife }\n"
	                   "Team F { Game Chex }\n";
	struct Case
	{
		int gametype;
		const char *teams;
	};
	// A Chex game also takes the teams marked for Doom, but a Doom game does not take those marked
	// for Chex.
	const Case cases[] = {
	    {GAMETYPE_DOOM, "A;C;D;E;"},
	    {GAMETYPE_CHEX, "A;C;D;E;F;"},
	    {GAMETYPE_HERETIC, "A;B;C;D;E;"},
	    {GAMETYPE_STRIFE, "D;E;E;"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.gametype);
		EXPECT_EQ(Read({lump}, c.gametype), "");
		EXPECT_EQ(Names(), c.teams);
	}
}

TEST_F(TeamInfo, LumpsAddUpInOrderAndClearTeamsStartsOver)
{
	EXPECT_EQ(Read({"Team One { }\nTeam Two { }\n", "Team Three { }\n"}), "");
	EXPECT_EQ(Names(), "One;Two;Three;");
	// ClearTeams in the second lump drops One and Two, which came from the first, so only the
	// teams after it remain.
	EXPECT_EQ(Read({"Team One { }\nTeam Two { }\n", "ClearTeams\nTeam Four { }\nTeam Five { }\n"}), "");
	EXPECT_EQ(Names(), "Four;Five;");
}

TEST_F(TeamInfo, ErrorsNameTheProblem)
{
	std::string seventeen;
	for (int i = 0; i < 17; i++)
		seventeen += "Team T" + std::to_string(i) + " { }\n";
	// The minimum of two is judged on the final list: a ClearTeams after two good teams still ends
	// in the error. The messages are fragments, searched for within the whole error text.
	const std::pair<std::string, const char *> cases[] = {
	    {"Team One { }\n", "ParseTeamInfo: At least two teams must be defined in TEAMINFO."},
	    {"Team One { }\nTeam Two { }\nClearTeams\n",
	     "ParseTeamInfo: At least two teams must be defined in TEAMINFO."},
	    {seventeen, "ParseTeamInfo: Too many teams defined. (Maximum: 16)"},
	    {"Team One { }\nTeem Two { }\n", "line 2:\nParseTeamInfo: Unknown team command 'Teem'.\n"},
	    {"Team One { Colour 3 }\n", "line 1:\nParseTeamDefinition: Unknown team option 'Colour'.\n"},
	    {"Team One { PlayerStartThingNumber x }", "Bad numeric constant"},
	    {"Team One PlayerColor", "Expected '{', got 'PlayerColor'."},
	    {"Team One { Logo", "Missing string (unexpected end of file)."},
	};
	for (const auto &[lump, message] : cases)
	{
		SCOPED_TRACE(lump);
		const std::string error = Read({lump});
		EXPECT_NE(error.find(message), std::string::npos) << error;
	}
	// Sixteen teams are allowed.
	EXPECT_EQ(Read({seventeen.substr(0, seventeen.rfind("Team"))}), "");
	// Cutting at the last "Team" removes the definition of T16 and leaves T0 to T15, which is
	// exactly the maximum.
	EXPECT_EQ(Teams.Size(), 16u);
}

TEST_F(TeamInfo, TextColoursAreLookedUpOnEveryQuery)
{
	FakeFonts fonts;
	FontService.Install(&fonts);
	ASSERT_EQ(Read({"Team One { TextColor Blue }\nTeam Two { TextColor Mauve }\nTeam Three { }\n"}), "");
	// Drops anything printed while reading, so that only messages of the queries are compared.
	MapInfoTest::Printed.clear();
	EXPECT_EQ(Teams[0].GetTextColor(), 7);
	// A team without a text colour gets 11 silently. The unknown Mauve below gets 11 as well, but
	// with a message.
	EXPECT_EQ(Teams[2].GetTextColor(), 11);
	EXPECT_EQ(MapInfoTest::Printed, "");
	EXPECT_EQ(Teams[1].GetTextColor(), 11);
	// Asked a second time on purpose: the failed look-up is not remembered, so the message is
	// printed again.
	EXPECT_EQ(Teams[1].GetTextColor(), 11);
	const std::string message = "GetTextColor: Undefined color '[Mauve]' in definition of team 'Two'.\n";
	EXPECT_EQ(MapInfoTest::Printed, message + message);
	// The fake is a local object, so the service has to let go of it before the test returns.
	FontService.Install(nullptr);
}

TEST_F(TeamInfo, TheBaseArchiveDefinesTeamsForEveryGame)
{
	TDynArray<FString> files;
	const std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
	files.Push(FString((root / "resources" / "tarvex").string().c_str()));
	// The archive is mounted afresh and parsed once per game type. Fewer than two matching teams
	// would already raise the parser's own error.
	for (int gametype : {GAMETYPE_DOOM, GAMETYPE_HERETIC, GAMETYPE_HEXEN, GAMETYPE_STRIFE, GAMETYPE_CHEX})
	{
		ASSERT_TRUE(fileSystem.Initialize(files));
		gameinfo.gametype = gametype;
		EXPECT_EQ(ErrorOf([] { ParseTeamInfo(); }), "") << gametype;
		EXPECT_GE(Teams.Size(), 2u);
	}
}
