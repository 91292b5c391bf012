// The scoreboard's sort order, row colours and column measures over players the test sets up,
// in cooperative play, deathmatch and team deathmatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/teaminfo.h"
#include "presentation/hud/scoreboard.h"
#include "simulation/records/gameglobals.h"
#include "blockfont.h"
#include "simulation/records/player.h"
#include "testscope.h"

// The game's rules and the user-info team, which the game itself declares.
CVAR(Int, deathmatch, 0, 0, "test: deathmatch");
CVAR(Bool, teamplay, false, 0, "test: team play");
// One value serves all players at once, so a test cannot put two players on different teams.
// Whatever a test sets here lasts until TearDown resets it.
CVAR(Int, team, 255, 0, "test: every player's team");

namespace
{
	// Every character is 5 pixels wide.
	class FFixedFont : public FFont
	{
	public:
		FFixedFont() : FFont(-1, FName("SCOREBOARDTEST")) { FontHeight = 9; }
		// The character code is ignored, so a text's width is its length times 5, and the column
		// widths below can be worked out by hand.
		int GetCharWidth(int) override { return 5; }
	};

	class ScoreboardTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		// Each test starts with nobody in the game and blank player records. The font is swapped
		// through a global pointer, so the old one is kept for TearDown to put back.
		void SetUp() override
		{
			OldFont = NewSmallFont;
			NewSmallFont = &Font;
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				players[i] = player_t();
				// Sorted() looks up playeringame by this number after the pointers have been
				// reordered, so it must match the slot.
				players[i].playernum = i;
				playeringame[i] = false;
			}
		}
		// Undoes the global state that tests share. The sb_ colour settings, multiplayer,
		// gamestate and Screen2D are not reset here, so a test that changes one restores it
		// itself.
		void TearDown() override
		{
			deathmatch->ResetToDefault();
			teamplay->ResetToDefault();
			team->ResetToDefault();
			Teams.Clear();
			demoplayback = false;
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				players[i] = player_t();
				playeringame[i] = false;
			}
			playeringame[0] = true;
			// Font is a member of the fixture and dies with it after this call, so the global
			// pointer must not keep its address.
			NewSmallFont = OldFont;
		}

		static void Join(int i, const char *name, int frags, int kills)
		{
			playeringame[i] = true;
			players[i].UserName = name;
			players[i].fragcount = frags;
			players[i].killcount = kills;
		}

		// Hands the sort the whole array of MAXPLAYERS pointers, absent players included, and
		// drops the absent ones only afterwards. The result therefore shows the order of the
		// joined players and says nothing about where the others landed.
		static std::vector<std::string> Sorted(bool teams)
		{
			player_t *sorted[MAXPLAYERS];
			for (int i = 0; i < MAXPLAYERS; i++)
				sorted[i] = &players[i];
			ScoreboardSortPlayers(sorted, teams);
			std::vector<std::string> names;
			for (player_t *p : sorted)
				if (playeringame[p->playernum]) names.push_back(p->UserName.GetText());
			return names;
		}

		FFixedFont Font;
		FFont *OldFont = nullptr;
	};

	// Bob leads with 7 frags and the other three tie on 3, so their names decide. The 50 kills of
	// zed would put him first if kills counted here.
	TEST_F(ScoreboardTest, DeathmatchSortsByFragsThenByNameWithoutCase)
	{
		deathmatch->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		Join(0, "zed", 3, 50);
		Join(1, "Bob", 7, 0);
		Join(2, "alice", 3, 1);
		Join(5, "ALAN", 3, 9);
		EXPECT_EQ(Sorted(false), (std::vector<std::string>{"Bob", "ALAN", "alice", "zed"}));
	}

	TEST_F(ScoreboardTest, CooperativePlaySortsByKills)
	{
		Join(0, "zed", 3, 50);
		Join(1, "Bob", 7, 0);
		Join(2, "alice", 3, 50);
		EXPECT_EQ(Sorted(false), (std::vector<std::string>{"alice", "zed", "Bob"}));
	}

	TEST_F(ScoreboardTest, TeamsSortByTeamNumberThenFrags)
	{
		// One user-info team for all: the frags and names decide.
		team->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		Join(0, "b", 2, 0);
		Join(1, "a", 2, 0);
		Join(2, "c", 9, 0);
		// The player c leads with 9 frags. The other two tie on 2, and a comes before b although b
		// holds the lower slot.
		EXPECT_EQ(Sorted(true), (std::vector<std::string>{"c", "a", "b"}));
	}

	TEST_F(ScoreboardTest, RowColoursFollowTheGameModeAndDemoPlayback)
	{
		Join(0, "me", 0, 0);
		Join(1, "you", 0, 0);
		EXPECT_EQ(ScoreboardRowColor(&players[0], true), 3);
		EXPECT_EQ(ScoreboardRowColor(&players[1], false), 2);
		C_DoCommand("sb_cooperative_yourplayercolor 7");
		C_DoCommand("sb_deathmatch_otherplayercolor 9");
		EXPECT_EQ(ScoreboardRowColor(&players[0], true), 7);
		// The deathmatch colour was set to 9 above, but the game is still cooperative, so the
		// other player's row keeps 2 until deathmatch is switched on.
		EXPECT_EQ(ScoreboardRowColor(&players[1], false), 2);
		deathmatch->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		EXPECT_EQ(ScoreboardRowColor(&players[0], true), 3);
		EXPECT_EQ(ScoreboardRowColor(&players[1], false), 9);
		demoplayback = true;
		// During demo playback the console player's row gets 5 when the second argument is false,
		// ahead of the 9 set for other players. With true it keeps the usual 3.
		EXPECT_EQ(ScoreboardRowColor(&players[consoleplayer], false), 5);
		EXPECT_EQ(ScoreboardRowColor(&players[consoleplayer], true), 3);
		// These settings outlive the test, so the values the first checks found, 3 and 2, go back
		// by hand.
		C_DoCommand("sb_cooperative_yourplayercolor 3");
		C_DoCommand("sb_deathmatch_otherplayercolor 2");
	}

	TEST_F(ScoreboardTest, TeamDeathmatchRowsTakeTheTeamsColourOrRangeTwo)
	{
		deathmatch->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		teamplay->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
		Join(0, "me", 0, 0);
		// No teams are defined: every team number is invalid.
		EXPECT_EQ(ScoreboardRowColor(&players[0], true), 2);
		FTeam red;
		red.mName = "Red";
		Teams.Push(red);
		// The pushed team is the first in Teams, so number 0 now names a valid team.
		team->SetValue(UCVarValue{.Int = 0}, CVAR_Int);
		// A team without a text colour has no colour (range 11).
		EXPECT_EQ(ScoreboardRowColor(&players[0], true), 11);
	}

	TEST_F(ScoreboardTest, TheNameColumnIsAtLeastAsWideAsItsHeading)
	{
		Join(0, "ab", 0, 0);
		// Starting from -1 shows that the zeros expected below were written by the call.
		int name = -1, score = -1, icon = -1;
		ScoreboardMeasureColumns(name, score, icon);
		EXPECT_EQ(name, 20); // "Name"
		EXPECT_EQ(score, 0);
		EXPECT_EQ(icon, 0);
		Join(3, "a longer name", 0, 0);
		// At 28 characters this name would measure 140, but slot 4 never joined, so the 13
		// characters of slot 3 set the width: 13 x 5 = 65.
		players[4].UserName = "not in the game, much longer";
		ScoreboardMeasureColumns(name, score, icon);
		EXPECT_EQ(name, 65);
	}

	TEST_F(ScoreboardTest, TogglescoreboardFlipsTheFlag)
	{
		const int oldState = gamestate;
		gamestate = GameState_Level; // commands wait during start-up
		const bool before = ScoreboardToggled;
		C_DoCommand("togglescoreboard");
		EXPECT_NE(ScoreboardToggled, before);
		C_DoCommand("togglescoreboard");
		EXPECT_EQ(ScoreboardToggled, before);
		gamestate = oldState;
	}

	TEST_F(ScoreboardTest, TheTimeLeftShowsMinutesAndSecondsOrHours)
	{
		// Times are in tics, 35 to the second: 185 seconds make 6475 tics. A negative time reads
		// as 0:00. In the last case 126000 tics are an hour and 2100 a minute, and the minutes
		// gain a leading zero once hours are shown.
		EXPECT_STREQ(ScoreboardTimeLeftText((3 * 60 + 5) * 35).GetText(), "Level ends in 3:05");
		EXPECT_STREQ(ScoreboardTimeLeftText(-70).GetText(), "Level ends in 0:00");
		EXPECT_STREQ(ScoreboardTimeLeftText(126000 + 2100 * 2 + 35 * 9).GetText(), "Level ends in 1:02:09");
	}

	TEST_F(ScoreboardTest, RowsDrawOnlyInMultiplayerAtTheScaleOfTheScreenHeight)
	{
		FDrawList2D list;
		FDrawList2D *old = Screen2D;
		Screen2D = &list;
		list.Begin(1280, 1600);
		Join(0, "me", 0, 3);
		Join(1, "bot", 0, 5);
		Join(2, "other", 0, 1);
		// The colour bars: opaque quads 24 text units wide, one a row.
		auto bars = [&]
		{
			int n = 0;
			// Vertices come in fours, one group per quad, and the third lies across from the
			// first, so their x difference is the width. At scale 4 a bar of 24 units measures 96.
			for (const F2DCommand &cmd : list.Commands)
				for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
					if (cmd.Texture == nullptr &&
					    std::lround(list.Vertices[v + 2].x - list.Vertices[v].x) == 96)
						n++;
			return n;
		};
		const bool wasMulti = multiplayer;
		multiplayer = false;
		ScoreboardDraw(&players[0]);
		EXPECT_EQ(list.Commands.Size(), 0u) << "a single-player game has no scoreboard";
		multiplayer = true;
		ScoreboardDraw(&players[0]);
		EXPECT_EQ(bars(), 3) << "three players, bars 24 x 4 pixels wide";
		multiplayer = wasMulti;
		list.End();
		list.ClearCommands();
		Screen2D = old;
	}

	// The net layer's delay of each player's node, as the game's session reports it.
	class FDelaySession : public FNullGameSessionService
	{
	public:
		int Delays[MAXPLAYERS] = {};
		int PlayerDelay(int player) override
		{
			return player >= 0 && player < MAXPLAYERS ? Delays[player] : 0;
		}
	};

	TEST_F(ScoreboardTest, EachRowEndsInTheDelayOfItsPlayersNode)
	{
		// The font covers '0' to 'Z', which takes in digits and capitals but no lower case, hence
		// the capital names below.
		testsupport::FBlockFont digits("SCOREBOARDDIGITS", '0', 'Z');
		NewSmallFont = &digits;
		FDelaySession session;
		session.Delays[0] = 84;
		session.Delays[1] = 140;
		session.Delays[2] = 1008;
		GameSessionService.Install(&session);
		FDrawList2D list;
		FDrawList2D *old = Screen2D;
		Screen2D = &list;
		list.Begin(640, 400);
		Join(0, "ME", 0, 3);
		Join(1, "BOT", 0, 5);
		Join(2, "OTHER", 0, 1);
		const bool wasMulti = multiplayer;
		multiplayer = true;
		ScoreboardDraw(&players[0]);
		multiplayer = wasMulti;
		// The glyphs of each text row, left to right.
		std::map<int, std::map<int, char>> rows;
		// CodeOf gives zero for textures that are not glyphs of this font, which skips the bars.
		// Keying by y and then x sorts the glyphs into reading order, whatever order they were
		// drawn in.
		for (const F2DCommand &cmd : list.Commands)
			if (const int code = digits.CodeOf(cmd.Texture))
				for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
					rows[int(std::lround(list.Vertices[v].y))][int(std::lround(list.Vertices[v].x))] =
					    char(code);
		std::vector<std::string> texts;
		for (const auto &[y, row] : rows)
		{
			std::string text;
			for (const auto &[x, c] : row)
				text += c;
			texts.push_back(text);
		}
		// The list, session and font are locals behind global pointers. They are detached before
		// the ASSERT below, which returns from the test at once when it fails.
		list.End();
		list.ClearCommands();
		Screen2D = old;
		GameSessionService.Install(nullptr);
		NewSmallFont = OldFont;
		// The heading row first, then the players by kills: score, name, delay.
		ASSERT_EQ(texts.size(), 4u) << ::testing::PrintToString(texts);
		// Slot 1 has the most kills, 5, and carries its own delay of 140 to the top row, so delays
		// follow the player and not the row.
		EXPECT_EQ(texts[1], "5BOT140");
		EXPECT_EQ(texts[2], "3ME84");
		EXPECT_EQ(texts[3], "1OTHER1008");
	}
} // namespace
