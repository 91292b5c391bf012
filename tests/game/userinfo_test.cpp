// Player user info: every player's own copies of the user-info CVars, the two string forms as
// received, teams, the net command that carries a local change, and `playerinfo`.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/cvarhooks.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/gameglobals.h"
#include "game/netcommands.h"
#include "game/gameservices.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/teaminfo.h"
#include "game/ticrunner.h"
#include "game/userinfo.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"
#include "game/skins.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/definitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "blockfont.h"
#include "declaredcvars.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/utility/services/fontservice.h"
#include "presentation/hud/scoreboard.h"

namespace
{
	// Checks how user info is stored, parsed, sent, drawn and saved, in a level with two players
	// and four teams that SetUp builds anew for each test. A local CVar change takes the long
	// path: it is queued as a net command, and the player's copy changes only when Run executes
	// those bytes. Other tests skip the net and use UserInfo_ReadString or the setters. Printed
	// gathers console text until it is cleared, so tests clear it between checks. All of this is
	// global state: TearDown restores most of it, and the tests themselves put back netgame,
	// teamplay and the drawing pointers.
	class UserInfo : public ::testing::Test
	{
	protected:
		// Static because Capture is handed over as a plain function pointer and has no fixture
		// object to write to.
		static inline std::string Printed;
		static int Capture(int, const char *text)
		{
			Printed += text;
			return int(strlen(text));
		}
		PrintStringFunc OldPrint = nullptr;
		int OldDup = 1;
		int32_t OldLocalTic = 0;
		const FCVarHooks *OldHooks = nullptr;

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// Saved before the game's hooks replace them. TearDown puts them back only after its
			// own SetValue calls, which therefore still run with the game's hooks.
			OldHooks = C_GetCVarHooks();
			D_InstallCVarHooks();
			OldPrint = SetPrintStringHook(Capture);
			OldDup = dupfactor;
			dupfactor = 1;
			// The commands go out in tic 0, where the tests read them: an earlier test's game may
			// have built commands for many tics.
			OldLocalTic = localtic;
			localtic = 0;
			gamestate = GameState_Level;
			for (player_t &p : players)
				p = player_t();
			for (bool &in : playeringame)
				in = false;
			// Slots 0 and 1 are the whole game; tests rely on slots 2 and 3 being empty, for
			// example to see a team change or `playerinfo 3` refused.
			playeringame[0] = playeringame[1] = true;
			consoleplayer = 0;
			Teams.Clear();
			// The order gives the team numbers: 0 Red, 1 Blue, 2 Green, 3 Gold. 4 is the first
			// number that names no team.
			for (const char *n : {"Red", "Blue", "Green", "Gold"})
			{
				FTeam t;
				t.mName = n;
				Teams.Push(t);
			}
			// Setting a user-info CVar queues a command, so a tic must be open to take it before
			// the two values below are set.
			Net_ResetOutgoing();
			Net_NewOutTic();
			Local("name")->SetValue("Alice");
			Local("autoaim")->SetValue("20");
			// Drops the commands those two changes queued; tests that compare the outgoing bytes
			// or their length need an empty buffer.
			Net_ResetOutgoing();
			Net_NewOutTic();
			// Must follow the SetValue calls: their commands were thrown away, so this is what
			// brings Alice and 20 into player 0's copies. Player 1 gets the defaults, Player and
			// 35.
			UserInfo_SetupAll();
			Printed.clear();
		}
		void TearDown() override
		{
			Net_ResetOutgoing();
			for (int i = 0; i < MAXPLAYERS; i++)
				UserInfo_Of(i).Clear();
			// Back to the defaults, so that a later test sees the same local values whatever ran
			// before. The commands this queues are dropped right after.
			Local("name")->SetValue("Player");
			Local("autoaim")->SetValue("35");
			Local("movebob")->SetValue("0.25");
			Net_ResetOutgoing();
			Teams.Clear();
			SetPrintStringHook(OldPrint);
			C_InstallCVarHooks(OldHooks);
			dupfactor = OldDup;
			localtic = OldLocalTic;
			// Starts at 1: slot 0 stays in the game.
			for (int i = 1; i < MAXPLAYERS; i++)
				playeringame[i] = false;
		}
		static FBaseCVar *Local(const char *name)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			EXPECT_NE(var, nullptr) << name;
			return var;
		}
		// Server CVars change on every node through a net command; here the change is made at once.
		static void SetRule(const char *name, const char *text)
		{
			Local(name)->ForceSet(UCVarValue{.String = text}, CVAR_String);
		}
		static std::string Value(int player, const char *name)
		{
			// A missing entry gives "(none)", so the comparison fails with a readable text instead
			// of a null access. Player -1 reads the local CVar.
			FBaseCVar *var = GetCVar(player, name);
			return var != nullptr ? var->GetValueText(-1) : "(none)";
		}
		static void Run(int player, const std::string &bytes)
		{
			const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data());
			const uint8_t *end = p + bytes.size();
			while (p < end)
			{
				const int id = *p++;
				// The handler gets the address of p and has to move it past its own arguments,
				// because the loop takes the next byte as a new command id. In the 14 bytes of the
				// movebob test, 8 is the id and the other 13 are the text with its terminator.
				Net_ExecuteCommand(id, &p, end, player);
			}
		}
	};

	TEST_F(UserInfo, EveryPlayerHasOwnCopiesAndTheConsolePlayerTheLocalValues)
	{
		EXPECT_EQ(Value(0, "autoaim"), "20");
		EXPECT_EQ(Value(1, "autoaim"), "35");
		EXPECT_EQ(players[0].UserName, FString("Alice"));
		EXPECT_EQ(players[1].UserName, FString("Player"));
		EXPECT_EQ(Value(1, "team"), "255");
		EXPECT_EQ(GetCVar(0, "autoaim"), GetCVar(0, "AutoAim")) << "entries are found in any case";
		EXPECT_NE(GetCVar(0, "autoaim"), GetCVar(1, "autoaim"));
		// Player -1 stands for no player and yields the registered CVar itself, not a copy.
		EXPECT_EQ(GetCVar(-1, "autoaim"), FindConsoleVariable("autoaim"));
	}

	TEST_F(UserInfo, ReceivedStringsChangeOnlyWhatTheyCarry)
	{
		// The compact form pairs values with the sorted names: autoaim, classicflight, color...
		UserInfo_ReadString(1, "\\\\50\\1", false);
		// Two leading backslashes mark the compact form. 50 then goes to the first name and 1 to
		// the second, where the boolean reads back as true.
		EXPECT_EQ(Value(1, "autoaim"), "50");
		EXPECT_EQ(Value(1, "classicflight"), "true");
		EXPECT_EQ(Value(1, "movebob"), "0.25") << "a short compact string leaves the rest";

		UserInfo_ReadString(1, "\\name\\Bob%/the%%1\\gender\\female\\stillbob", true);
		// A raw backslash separates fields, so inside a value it is written %/ and a percent sign
		// %%: Bob%/the%%1 becomes Bob\the%1.
		EXPECT_EQ(players[1].UserName, FString("Bob\\the%1"));
		EXPECT_EQ(Printed, "Player is now known as Bob\\the%1\n");
		EXPECT_EQ(Value(1, "gender"), "1");
		EXPECT_EQ(Value(1, "stillbob"), "0") << "a name without its value sets an empty text";
		Printed.clear();
		UserInfo_ReadString(1, "\\name\\Bob%/the%%1", true);
		EXPECT_EQ(Printed, "") << "the same name announces nothing";

		// The full form in turn carries back what was read.
		const FString full = UserInfo_BuildString(1, false);
		// The full form escapes the name again and writes the gender as a word, although its
		// stored value reads as 1.
		EXPECT_NE(strstr(full.GetText(), "\\gender\\female"), nullptr) << full.GetText();
		EXPECT_NE(strstr(full.GetText(), "\\name\\Bob%/the%%1"), nullptr) << full.GetText();
		UserInfo_ReadString(2, full.GetText(), false);
		// Comparing the compact strings checks every entry they carry at once. Slot 2 is not in
		// the game, yet it holds user info all the same.
		EXPECT_EQ(UserInfo_BuildString(2, true), UserInfo_BuildString(1, true));
	}

	TEST_F(UserInfo, ATeamThatDoesNotExistIsNoTeam)
	{
		const std::string language = "[enu default]\nTXT_JOINED_TEAM = \"%s is %t now.\";\n"
		                             "TXT_LONER = \"%s is alone.\";\n";
		// Own wording for both messages proves that the text comes from the string table; %s takes
		// the player's name and %t the team's.
		GStringTable.ParseLanguage(0, language.c_str(), language.size());
		GStringTable.UpdateLanguage("enu");
		UserInfo_ReadString(1, "\\team\\2", true);
		EXPECT_EQ(UserInfo_Of(1).GetTeam(), 2);
		EXPECT_EQ(Printed, "Player is Green now.\n");
		Printed.clear();
		UserInfo_ReadString(1, "\\team\\7", true);
		// 7 is past the last team, 3, so it is stored as 255, the value for no team, and the loner
		// message is printed.
		EXPECT_EQ(UserInfo_Of(1).GetTeam(), 255);
		EXPECT_EQ(Printed, "Player is alone.\n");
	}

	// A team change needs a network game with team play, a player in the game, a valid team and
	// a team the player is not on yet; every refusal leaves the team as it was.
	TEST_F(UserInfo, ChangeTeamOnlyMovesAPlayerInANetworkTeamGame)
	{
		const bool oldNetgame = netgame;
		UserInfo_Of(1).SetTeam(0);
		struct FCase
		{
			bool net;
			const char *teamplay;
			int player, team;
			bool changes;
		};
		// Only the first case may move the player. The others break one condition each: no network
		// game, no team play, players 2, -1 and 8 who are not in the game, teams 4 and -1 outside
		// 0 to 3, and team 0, where player 1 already is.
		const FCase cases[] = {
		    {true, "1", 1, 2, true},  {false, "1", 1, 2, false}, {true, "0", 1, 2, false},
		    {true, "1", 2, 2, false}, {true, "1", -1, 2, false}, {true, "1", 8, 2, false},
		    {true, "1", 1, 4, false}, {true, "1", 1, -1, false}, {true, "1", 1, 0, false},
		};
		for (const FCase &c : cases)
		{
			// Needed for each case: the first one leaves player 1 on team 2, and from there the
			// last case, team 0, would be a real move instead of a refused one.
			UserInfo_Of(1).SetTeam(0);
			netgame = c.net;
			SetRule("teamplay", c.teamplay);
			EXPECT_EQ(FTeam::ChangeTeam(c.player, c.team), c.changes) << c.player << " " << c.team;
			EXPECT_EQ(UserInfo_Of(1).GetTeam(), c.changes ? c.team : 0) << c.player << " " << c.team;
		}
		SetRule("teamplay", "0");
		netgame = oldNetgame;
	}

	// A Doom game with a palette of distinct colours, the translation tables and two skins, the
	// first with a ramp range and the second without; all as they were afterwards.
	struct FTranslationSetup
	{
		// The member initialisers save the old values before the constructor body changes
		// anything. The destructor restores them even when a failed ASSERT leaves the test early.
		const int OldType = gameinfo.gametype;
		const TDynArray<FSkinRecord> OldSkins = PlayerSkins;
		uint32_t OldColors[256];
		const bool OldLoaded = GamePalette.Loaded;

		FTranslationSetup()
		{
			memcpy(OldColors, GamePalette.BaseColors, sizeof(OldColors));
			GamePalette.Loaded = true;
			GameData_InstallDefinitionService();
			gameinfo.gametype = GAMETYPE_DOOM;
			// Red equals the index, so no two entries are alike; entry 112 is (112, 143, 56).
			for (int i = 0; i < 256; i++)
				GamePalette.BaseColors[i] =
				    0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
			// Tables that already exist in sufficient number are kept, since Init would empty
			// them.
			if (Translations.NumTables() < NUM_TRANSLATION_TABLES) Translations.Init(NUM_TRANSLATION_TABLES);
			PlayerSkins.Clear();
			FSkinRecord ranged, rangeless;
			ranged.RampFirst = 112, ranged.RampLast = 127, ranged.SpriteIndex = -1;
			rangeless.SpriteIndex = -1;
			PlayerSkins.Push(ranged);
			PlayerSkins.Push(rangeless);
		}
		~FTranslationSetup()
		{
			memcpy(GamePalette.BaseColors, OldColors, sizeof(OldColors));
			GamePalette.Loaded = OldLoaded;
			PlayerSkins = OldSkins;
			gameinfo.gametype = OldType;
		}
	};

	// The team a script moves the player to colours the player at once, through the game's own
	// translation builder.
	TEST_F(UserInfo, ChangeTeamRebuildsThePlayersTranslation)
	{
		const bool oldNetgame = netgame;
		FTranslationSetup setup;
		D_InstallGameServices();
		Teams[0].PlayerColor = 0xff0000;
		Teams[2].PlayerColor = 0x0000ff;
		netgame = true;
		SetRule("teamplay", "1");
		UserInfo_Of(1).SetSkinNum(0);
		UserInfo_Of(1).SetTeam(0);
		R_BuildPlayerTranslation(1);
		const FColorRemap *red = Translations.TranslationToTable(TRANSLATION(TRANSLATION_Players, 1));
		ASSERT_NE(red, nullptr);
		// Kept as a number, because ChangeTeam builds the same table entry again and `red` need
		// not show the old colours afterwards.
		const uint32_t redRamp = red->Palette[112];

		ASSERT_TRUE(FTeam::ChangeTeam(1, 2));
		const FColorRemap *blue = Translations.TranslationToTable(TRANSLATION(TRANSLATION_Players, 1));
		ASSERT_NE(blue, nullptr);
		EXPECT_NE(blue->Palette[112], redRamp);
		R_BuildPlayerTranslation(1);
		EXPECT_EQ(Translations.TranslationToTable(TRANSLATION(TRANSLATION_Players, 1))->Palette[112],
		          blue->Palette[112])
		    << "the change left nothing for a later build to do";

		SetRule("teamplay", "0");
		netgame = oldNetgame;
	}

	TEST_F(UserInfo, TheDisplayColorIsThePlayersOwnUnlessATeamTintsIt)
	{
		Teams[1].PlayerColor = 0x0000ff;
		Teams[2].PlayerColor = 0xffff00;
		Teams[2].AllowCustomPlayerColor = true;
		struct Case
		{
			const char *What;
			int Color, Team;
			const char *Teamplay;
			int Expected;
		};
		for (const Case &c : {Case{"red alone", 0xff0000, 255, "0", 0xff0000},
		                      Case{"white alone", 0xffffff, 255, "0", 0xffffff},
		                      Case{"black alone", 0x000000, 255, "0", 0x000000},
		                      Case{"a team outside team play", 0xff0000, 1, "0", 0xff0000},
		                      Case{"a team that sets the colour", 0xff0000, 1, "1", 0x0000ff},
		                      Case{"a team that allows its own", 0x00ff00, 2, "1", 0x00ff00},
		                      Case{"no team in team play", 0x00ff00, 255, "1", 0x00ff00}})
		{
			SCOPED_TRACE(c.What);
			// The case before may have left team play on; switching it off first gives every case
			// the same state while team and colour are set.
			SetRule("teamplay", "0");
			UserInfo_Of(1).SetTeam(c.Team);
			UserInfo_Of(1).SetColor(c.Color);
			SetRule("teamplay", c.Teamplay);
			EXPECT_EQ(GetDisplayColor(1), c.Expected);
		}
		// A tint keeps something of the player's own brightness: half of it, around the team's.
		float h, sat, v;
		// Team play is still on from the last case, which the tint needs.
		UserInfo_Of(1).SetTeam(1);
		UserInfo_Of(1).SetColor(0x000000);
		D_GetPlayerColor(1, &h, &sat, &v, nullptr);
		// Blue has hue 240 and full value 1. The black player, value 0, pulls the value down to
		// 0.75, while the full-value red in the cases above left the team's blue unchanged.
		EXPECT_FLOAT_EQ(h, 240.f);
		EXPECT_FLOAT_EQ(v, 0.75f);
		// A number that belongs to no player gives 0 rather than an access out of range.
		EXPECT_EQ(GetDisplayColor(8), 0);
		SetRule("teamplay", "0");
	}

	// The scoreboard's swatch is the colour the game shows the player in: with team play, the
	// team's tint, not the user's own setting.
	TEST_F(UserInfo, TheScoreboardSwatchIsTheTeamTintedDisplayColor)
	{
		D_InstallGameServices();
		Teams[1].PlayerColor = 0x0000ff;
		UserInfo_Of(0).SetColor(0x00ff00);
		UserInfo_Of(1).SetTeam(1);
		UserInfo_Of(1).SetColor(0xff0000);
		SetRule("teamplay", "1");
		testsupport::FBlockFont font("SCOREBOARDSWATCH");
		FFont *oldFont = NewSmallFont;
		NewSmallFont = &font;
		const bool wasMulti = multiplayer;
		multiplayer = true;
		FDrawList2D list;
		FDrawList2D *oldScreen = Screen2D;
		// The scoreboard's drawing goes into this local list, where its commands can be examined
		// without a window.
		Screen2D = &list;
		list.Begin(640, 400);
		ScoreboardDraw(&players[0]);
		// A set, so neither the drawing order nor a colour drawn twice affects the comparison.
		std::set<uint32_t> swatches;
		// Takes the vertices in fours, one quad at a time. A swatch is recognised as an untextured
		// quad 24 units wide, and the mask removes the alpha byte from its colour.
		for (const F2DCommand &cmd : list.Commands)
			for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
				if (cmd.Texture == nullptr && std::lround(list.Vertices[v + 2].x - list.Vertices[v].x) == 24)
					swatches.insert(list.Vertices[v].color0 & 0xFFFFFFu);
		list.End();
		list.ClearCommands();
		// Screen2D and NewSmallFont must stop pointing to the local list and font before these go
		// out of scope.
		Screen2D = oldScreen;
		multiplayer = wasMulti;
		NewSmallFont = oldFont;
		SetRule("teamplay", "0");
		EXPECT_EQ(swatches, (std::set<uint32_t>{0x00ff00, 0x0000ff})) << "player 1 wears red on a blue team";
	}

	// The player's translation is the Doom ramp of the user's colour over the worn skin's range:
	// red at full value starts at saturation 0.77 (HSV to RGB: 255, 58, 58) and leaves the
	// indices outside the range alone; a skin without a range gives an inactive translation.
	TEST_F(UserInfo, ThePlayersTranslationRampsTheWornSkinsRangeToTheUsersColor)
	{
		FTranslationSetup setup;
		UserInfo_Of(0).SetColor(0xff0000);
		UserInfo_Of(0).SetSkinNum(0);
		R_BuildPlayerTranslation(0);
		const FColorRemap *main = Translations.TranslationToTable(TRANSLATION(TRANSLATION_Players, 0));
		ASSERT_NE(main, nullptr);
		EXPECT_FALSE(main->Inactive);
		// 111 and 128 are the neighbours of the range 112 to 127, so a ramp one index too wide
		// would show here.
		EXPECT_EQ(main->Remap[111], 111);
		EXPECT_EQ(main->Remap[128], 128);
		// 0x3A is 58: 255 * (1 - 0.77) = 58.65, cut to a whole number.
		EXPECT_EQ(main->Palette[112], 0xFFFF3A3Au);
		// Palette keeps the exact colour, while Remap can only name an index and so gets the
		// nearest colour the palette has.
		EXPECT_EQ(main->Remap[112], FindNearestColor(GamePalette.BaseColors, 255, 58, 58, 1, 255));

		UserInfo_Of(0).SetSkinNum(1);
		R_BuildPlayerTranslation(0);
		// Looked up again after the build, which may have replaced the entry the old pointer
		// named.
		main = Translations.TranslationToTable(TRANSLATION(TRANSLATION_Players, 0));
		ASSERT_NE(main, nullptr);
		EXPECT_TRUE(main->Inactive);
	}

	TEST_F(UserInfo, ALocalChangeTravelsAsNetCommandEightAndLandsOnThatPlayer)
	{
		Local("movebob")->SetValue("0.5");
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(0, &length);
		const std::string sent(reinterpret_cast<const char *>(bytes), size_t(length));
		// 14 bytes: the id 8, \movebob (8), \0.5 (4) and the terminator. The explicit length keeps
		// that final zero in the comparison.
		EXPECT_EQ(sent, std::string("\x08\\movebob\\0.5\0", 14));
		EXPECT_EQ(Value(0, "movebob"), "0.25") << "nothing changes before the tic runs";
		Run(0, sent);
		EXPECT_EQ(Value(0, "movebob"), "0.5");
		EXPECT_EQ(Value(1, "movebob"), "0.25");

		// Empties the buffer of the movebob command, so that the length below shows only whether
		// the refused name left anything behind.
		Net_ResetOutgoing();
		Net_NewOutTic();
		EXPECT_THROW(Local("name")->SetValue(std::string(260, 'n').c_str()), CRecoverableError);
		Net_OutgoingBytes(0, &length);
		EXPECT_EQ(length, 0);
	}

	TEST_F(UserInfo, AChangeLongerThanADescriptorIsRefusedWithItsText)
	{
		// The backslashes around the name and the terminator take 4 bytes beside it: 248 escaped bytes
		// still fit, and every backslash of the value counts twice once escaped.
		struct Case
		{
			std::string Value;
			bool Sent;
		};
		// A backslash is escaped as %/, so 124 of them make 248 bytes and fit, while 125 make 250
		// and are refused although the raw text is far shorter than 248.
		const Case cases[] = {{std::string(248, 'n'), true},
		                      {std::string(249, 'n'), false},
		                      {std::string(124, '\\'), true},
		                      {std::string(125, '\\'), false}};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Value.size());
			Net_ResetOutgoing();
			Net_NewOutTic();
			std::string message;
			try
			{
				Local("name")->SetValue(c.Value.c_str());
			}
			catch (const CRecoverableError &error)
			{
				message = error.what();
			}
			int length = 0;
			Net_OutgoingBytes(0, &length);
			EXPECT_EQ(message, c.Sent ? "" : "User info descriptor too big");
			// A refusal must leave no bytes at all: part of a command would put the receiver out
			// of step with the ids that follow.
			EXPECT_EQ(length > 0, c.Sent);
		}
	}

	TEST_F(UserInfo, TeamsArePickedEmptyFirstThenTheEmptiest)
	{
		// No one on a team yet: an empty team.
		const int first = Team_PickRandom();
		EXPECT_TRUE(first >= 0 && first < 4);
		UserInfo_Of(0).SetTeam(0);
		UserInfo_Of(1).SetTeam(1);
		playeringame[2] = true;
		UserInfo_Of(2).Reset(2);
		// Team 0 now has one player and team 1 two. Teams 2 and 3 are empty but must not be picked
		// here, and the pick is repeated because a single one could hit 0 by chance.
		UserInfo_Of(2).SetTeam(1);
		// Teams 0 and 1 have players, 0 the fewest.
		for (int i = 0; i < 8; i++)
			EXPECT_EQ(Team_PickRandom(), 0);
		players[1].fragcount = 3;
		players[2].fragcount = 4;
		// Players 1 and 2 share team 1 with 3 and 4 frags. A team sum would be 7; without team
		// play only the 3 of the given player counts.
		EXPECT_EQ(Team_SumFrags(&players[1]), 3) << "outside team play a player's own";
	}

	TEST_F(UserInfo, PlayerinfoListsPlayersAndOneInDetail)
	{
		C_DoCommand("playerinfo");
		EXPECT_EQ(Printed, "0. Alice\n1. Player\n");
		Printed.clear();
		// 9 is no valid slot, while 3 below is valid but empty; each has its own message.
		C_DoCommand("playerinfo 9");
		EXPECT_EQ(Printed, "Bad player number\n");
		Printed.clear();
		C_DoCommand("playerinfo 3");
		EXPECT_EQ(Printed, "\034IPlayer 3 is not in the game\n");
		Printed.clear();
		C_DoCommand("playerinfo 0");
		// Labels are right-aligned to 20 columns: 16 spaces before Name, 13 before autoaim.
		EXPECT_NE(Printed.find("                Name: Alice\n"), std::string::npos) << Printed;
		EXPECT_NE(Printed.find("                Team: None (255)\n"), std::string::npos) << Printed;
		EXPECT_NE(Printed.find("             autoaim: 20\n"), std::string::npos) << Printed;
	}
	TEST_F(UserInfo, SavedUserInfoComesBackAsText)
	{
		UserInfo_ReadString(1, "\\name\\Bob\\gender\\other\\team\\3\\autoaim\\7.5", false);
		FSerializer out;
		ASSERT_TRUE(out.OpenWriter(false));
		UserInfo_SerializePlayer(out, players[1]);
		unsigned length = 0;
		const char *written = out.GetOutput(&length);
		const std::string text(written, length);
		EXPECT_NE(text.find("\"gender\":\"other\""), std::string::npos) << text;
		EXPECT_NE(text.find("\"name\":\"Bob\""), std::string::npos) << text;

		// Back to the defaults, so that the values checked after loading can only come from the
		// saved text.
		UserInfo_Of(1).Reset(1);
		EXPECT_EQ(players[1].UserName, FString("Player"));
		FSerializer in;
		ASSERT_TRUE(in.OpenReader(text.data(), text.size()));
		UserInfo_SerializePlayer(in, players[1]);
		in.Close();
		EXPECT_EQ(players[1].UserName, FString("Bob"));
		// The save holds the word "other", which is read back as the number 3.
		EXPECT_EQ(UserInfo_Of(1).GetGender(), 3);
		EXPECT_EQ(UserInfo_Of(1).GetTeam(), 3);
		EXPECT_EQ(Value(1, "autoaim"), "7.5");

		// A game saved before the entries existed keeps the class as a number.
		const std::string old = "{\"userinfo\":{\"name\":\"Cy\",\"playerclass\":-1}}";
		FSerializer older;
		ASSERT_TRUE(older.OpenReader(old.data(), old.size()));
		// This text has just two entries, and playerclass is a bare number where a new save writes
		// text such as "other"; the reader has to accept both.
		UserInfo_SerializePlayer(older, players[1]);
		older.Close();
		EXPECT_EQ(players[1].UserName, FString("Cy"));
		EXPECT_EQ(players[1].UserPlayerClass, -1);
	}
} // namespace
