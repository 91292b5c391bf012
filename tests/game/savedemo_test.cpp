// Savegames, demos, net commands and user info as outside input: the reader's version and
// engine checks, the demo header's refusals, the net commands' consumption and checks, and the
// user-info text codec. Every broken input must end in a message, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>
#include <zlib.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/demo.h"
#include "framework/utility/engineerrors.h"
#include "game/framedisplay.h"
#include "game/gameflow.h"
#include "game/mainloop.h"
#include "game/netcommands.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "game/savegame.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/teaminfo.h"
#include "game/userinfo.h"
#include "stringtablereset.h"
#include "framework/utility/zipwriter.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "declaredcvars.h"
#include "musicrequests.h"

namespace
{
	// Feeds hand-made bytes and texts to the readers of savegames, net commands, user info and
	// demos, and checks what they print, which globals they change and how far they move the read
	// pointer. The code under test works on process-wide state, so the fixture sets the players,
	// the game state and the print hook before each test and undoes most of what a test may leave
	// set. Demo files are assembled from chunks by FDemoBytes, Header and Uinf, which can also
	// build wrong ones. The recording tests go the other way: they write a demo to a temporary
	// file, take its bytes apart and, in some cases, play them back.
	class SaveDemo : public ::testing::Test
	{
	protected:
		// Static because the print hook carries no context. It outlives each test, so SetUp has to
		// empty it.
		static inline std::string Printed;
		static int Capture(int, const char *text)
		{
			Printed += text;
			return int(strlen(text));
		}
		PrintStringFunc OldPrint = nullptr;

		void SetUp() override
		{
			// Comes first because the tests look console variables up by name and set them.
			testsupport::RegisterDeclaredCVarsOnce();
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
			gameaction = GameAction_None;
			gamestate = GameState_FullConsole;
			for (player_t &p : players)
				p = player_t();
			for (int i = 0; i < MAXPLAYERS; i++)
				UserInfo_Of(i).Clear();
			// With no strings loaded a message shows as its label, which is why the tests expect
			// texts such as TXT_SAVEPENDING.
			testsupport::ForgetStringTable();
			for (bool &in : playeringame)
				in = false;
			// Player 0 is alone in the game and sits at this console; tests that need a second
			// sender switch player 1 on themselves.
			playeringame[0] = true;
			consoleplayer = 0;
		}
		void TearDown() override
		{
			SetPrintStringHook(OldPrint);
			// The tests set these globals or make the game code set them, and a playback or a
			// pending save left on would change how the next test runs.
			demoplayback = false;
			netgame = multiplayer = false;
			gameaction = GameAction_None;
			savependingsend = false;
			pendingsavefile = pendingsavetitle = requestedsavefile = requestedsavetitle = "";
			for (int i = 1; i < MAXPLAYERS; i++)
				playeringame[i] = false;
		}
	};

	// ---- savegame reader ----

	// A savegame file holding only the given info.json text.
	std::string SavegameWithInfo(const std::string &info)
	{
		const std::string path = (std::filesystem::temp_directory_path() /
		                          ("tarvex-savetest-" + std::to_string(getpid()) + ".kds"))
		                             .string();
		std::vector<char> bytes(info.begin(), info.end());
		// The member points into bytes, so the vector has to live until WriteZip returns.
		FCompressedBuffer member{};
		member.Size = member.CompressedSize = bytes.size();
		// Method 0 is the zip format's stored method: the data goes in as it is, so both sizes are
		// equal and the CRC is taken over the same bytes.
		member.Method = 0;
		member.Buffer = bytes.data();
		member.CRC32 = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), uInt(bytes.size())));
		member.FileName = "info.json";
		EXPECT_TRUE(WriteZip(path.c_str(), &member, 1));
		return path;
	}

	TEST_F(SaveDemo, SavegameHeadersOfOtherVersionsAndEnginesAreRefusedWithTheirTexts)
	{
		// Only the two version messages get a text, with %d for the savegame's version and %e for
		// the limit it missed. The other refusals show as bare labels.
		GStringTable.ParseLanguage(0,
		                           "[enu default]\nTXT_TOOOLDSG = \"old %d before %e\";\n"
		                           "TXT_TOONEWSG = \"new %d after %e\";\n",
		                           strlen("[enu default]\nTXT_TOOOLDSG = \"old %d before %e\";\n"
		                                  "TXT_TOONEWSG = \"new %d after %e\";\n"));
		GStringTable.UpdateLanguage("enu");
		struct Case
		{
			std::string Info;
			std::string Expected;
		};
		// The first two cases sit one step outside the accepted versions, 4556 to 4560. A version
		// given as text reads as 0 and so counts as too old, and the last case is JSON that breaks
		// off.
		const Case cases[] = {
		    {R"({"Engine":"TARVEX","Save Version":4555,"Current Map":"MAP01"})", "old 4555 before 4556"},
		    {R"({"Engine":"TARVEX","Save Version":4561,"Current Map":"MAP01"})", "new 4561 after 4560"},
		    {R"({"Save Version":4560,"Current Map":"MAP01"})", "TXT_INCOMPATIBLESG"},
		    {R"({"Engine":"ELSEWHERE","Save Version":4560})", "TXT_OTHERENGINESG ELSEWHERE"},
		    {R"({"Engine":"TARVEX","Save Version":"4560"})", "old 0 before 4556"},
		    {R"([1,2,)", "TXT_FAILEDTOREADSG"},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Info);
			Printed.clear();
			pendingloadfile = SavegameWithInfo(c.Info).c_str();
			// Set as a real load request would have it, so that finding GameAction_None afterwards
			// shows the refusal cancelled the load.
			gameaction = GameAction_LoadGame;
			G_ReadSavegame();
			EXPECT_NE(Printed.find(c.Expected), std::string::npos) << Printed;
			EXPECT_EQ(gameaction, GameAction_None);
			std::filesystem::remove(pendingloadfile.GetText());
		}
		Printed.clear();
		pendingloadfile = "/nonexistent/tarvex/none.kds";
		G_ReadSavegame();
		EXPECT_NE(Printed.find("TXT_COULDNOTREAD"), std::string::npos) << Printed;
	}

	TEST_F(SaveDemo, ASecondSaveRequestBeforeTheNextTicIsPending)
	{
		// A save request needs a started game, a level and a living player; the last request
		// below, with health at 0, shows the refusal.
		userstartedgame = true;
		gamestate = GameState_Level;
		players[0].health = 100;
		G_RequestSaveGame("a.kds", "first");
		EXPECT_TRUE(savependingsend);
		EXPECT_EQ(Printed, "");
		G_RequestSaveGame("b.kds", "second");
		EXPECT_EQ(Printed, "TXT_SAVEPENDING\n");
		// The refused request must not replace the name of the one still waiting to be sent.
		EXPECT_EQ(requestedsavefile, FString("a.kds"));
		// Once the first has been sent a new request is taken, and the first one's arrival does
		// not overwrite it.
		savependingsend = false;
		G_RequestSaveGame("b.kds", "second");
		const uint8_t sent[] = {'a', '.', 'k', 'd', 's', 0, 'f', 0};
		const uint8_t *p = sent;
		// The command carries the file name and the title, each ended by a zero. Its names go to
		// the pending save, while the requested ones already belong to the second request.
		Net_ExecuteCommand(NetSaveGame, &p, sent + sizeof(sent), 0);
		EXPECT_EQ(pendingsavefile, FString("a.kds"));
		EXPECT_EQ(requestedsavefile, FString("b.kds"));
		EXPECT_TRUE(savependingsend);
		savependingsend = false;
		// The command that arrived has queued a save, which must not affect the next request.
		gameaction = GameAction_None;
		players[0].health = 0;
		Printed.clear();
		G_RequestSaveGame("c.kds", "dead");
		EXPECT_EQ(Printed, "TXT_SPPLAYERDEAD\n");
		// TearDown does not reset this one, so the test does.
		userstartedgame = false;
	}

	TEST_F(SaveDemo, AutosavesRotateFromTheSlotAfterTheLastOne)
	{
		C_SetCVarFromString("autosavecount", "4");
		FBaseCVar *num = FindConsoleVariable("autosavenum");
		UCVarValue v;
		// With four slots, 0 to 3, the slot after 3 wraps to 0 and the next is 1.
		v.Int = 3;
		num->ForceSet(v, CVAR_Int);
		// No level is loaded, so nothing is written; the slot choice still moves on.
		G_DoAutoSave();
		EXPECT_STREQ(num->GetValueText(-1), "0");
		G_DoAutoSave();
		EXPECT_STREQ(num->GetValueText(-1), "1");
	}

	// ---- net commands ----

	TEST_F(SaveDemo, SaveCommandsConsumeBothNamesAndKeepOnlyASafeFileName)
	{
		struct Case
		{
			const char *File;
			const char *Kept;
		};
		// Both kinds of slash end a directory part, and .kds is added only where it is missing. A
		// last part of ".." names a directory, so no name is kept.
		const Case cases[] = {
		    {"/home/someone/.config/x", "x.kds"},
		    {"dir\\sub\\game.kds", "game.kds"},
		    {"plain", "plain.kds"},
		    {"up/..", ""},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.File);
			Printed.clear();
			gamestate = GameState_Level;
			std::vector<uint8_t> bytes;
			auto add = [&](const char *s)
			{
				for (const char *c = s; *c != 0; c++)
					bytes.push_back(uint8_t(*c));
				bytes.push_back(0);
			};
			add(c.File);
			add("desc");
			// A second command follows directly: if the save command left part of its names
			// unread, those letters would be taken for the next command.
			bytes.push_back(NetPrint);
			add("next\n");
			const uint8_t *p = bytes.data();
			const uint8_t *end = p + bytes.size();
			Net_ExecuteCommand(NetSaveGame, &p, end, 0);
			// The save is queued even when no usable file name is left; the kept name alone tells
			// the cases apart.
			EXPECT_EQ(gameaction, GameAction_SaveGame);
			EXPECT_EQ(pendingsavefile, FString(c.Kept));
			const int next = ReadInt8(&p);
			Net_ExecuteCommand(next, &p, end, 0);
			EXPECT_NE(Printed.find("next\n"), std::string::npos) << Printed;
			EXPECT_EQ(p, end);
			gameaction = GameAction_None;
		}
	}

	TEST_F(SaveDemo, ServerSettingsChangeOnlyFromTheArbitratorOrAController)
	{
		FBaseCVar *skill = FindConsoleVariable("skill");
		ASSERT_NE(skill, nullptr);
		C_SetCVarFromString("skill", "2");
		// type 1 (int) << 6 | 5, "skill", int32 4.
		const uint8_t cmd[] = {0x40 | 5, 's', 'k', 'i', 'l', 'l', 0, 0, 0, 4};
		playeringame[1] = true;
		const uint8_t *p = cmd;
		// The last argument is the sending player. Player 1 is neither arbitrator nor controller,
		// so the value is read past and skill stays at 2.
		Net_ExecuteCommand(NetServerCVarChanged, &p, cmd + sizeof(cmd), 1);
		EXPECT_EQ(p, cmd + sizeof(cmd));
		EXPECT_STREQ(skill->GetValueText(-1), "2");
		p = cmd;
		// The same bytes from player 0, the arbitrator, take effect.
		Net_ExecuteCommand(NetServerCVarChanged, &p, cmd + sizeof(cmd), 0);
		EXPECT_STREQ(skill->GetValueText(-1), "4");
		C_SetCVarFromString("skill", "2");

		// An unknown name still consumes its value: the print after it runs.
		const uint8_t unknown[] = {0xC0 | 3, 'n', 'o', 'p', 'e', 'x', 0, NetPrint, 'o', 'k', 0};
		// 0xC0 | 3 is type 3 (text) with a name of three letters: "nop" is the name and "ex" up to
		// the zero is the value. The pointer has to stop on NetPrint.
		p = unknown;
		Net_ExecuteCommand(NetServerCVarChanged, &p, unknown + sizeof(unknown), 0);
		const int next = ReadInt8(&p);
		EXPECT_EQ(next, NetPrint);
		Net_ExecuteCommand(next, &p, unknown + sizeof(unknown), 0);
		EXPECT_EQ(Printed, "ok");
	}

	TEST_F(SaveDemo, ServerSettingsNeverReachLocalOrUserCVarsEvenFromTheArbitrator)
	{
		// One variable of each protected kind. The sender below is player 0, who may change skill,
		// so a refusal here comes from the variable and not from the sender.
		for (const char *name : {"autosavecount", "name"})
		{
			SCOPED_TRACE(name);
			FBaseCVar *var = FindConsoleVariable(name);
			ASSERT_NE(var, nullptr);
			const std::string before = var->GetValueText(-1);
			// type 3 (text) << 6 | the name's length, the name, the value.
			std::vector<uint8_t> cmd = {uint8_t(0xC0 | strlen(name))};
			cmd.insert(cmd.end(), name, name + strlen(name));
			for (char c : std::string("77"))
				cmd.push_back(uint8_t(c));
			cmd.push_back(0);
			const uint8_t *p = cmd.data();
			Net_ExecuteCommand(NetServerCVarChanged, &p, cmd.data() + cmd.size(), 0);
			// A refused change still has to consume its value, or the rest of the stream would be
			// read out of step.
			EXPECT_EQ(p, cmd.data() + cmd.size());
			EXPECT_EQ(var->GetValueText(-1), before);
		}
	}

	TEST_F(SaveDemo, ACommandCutShortEndsThePlayersCommandsOfTheTic)
	{
		// The type byte promises a name of five letters, but the stream ends after two and holds
		// no value.
		const uint8_t bytes[] = {NetServerCVarChanged, 0x40 | 5, 's', 'k'};
		playerstreams[0][0].SetData(bytes, sizeof(bytes));
		dupfactor = 1;
		gametic = 0;
		Net_RunCommands(0, 0);
		// The stream is dropped as a whole, so nothing after the broken command is taken for
		// another one.
		EXPECT_EQ(playerstreams[0][0].GetData(), nullptr);
		EXPECT_EQ(Printed, "");
	}

	// ---- user info ----

	TEST_F(SaveDemo, ATeamChatLineReachesOnlyTheSendersTeam)
	{
		// Teams is shared by the whole program: the test swaps in two plain teams, numbered 0 and
		// 1, and puts the old list back at the end.
		const TDynArray<FTeam> oldTeams = Teams;
		Teams.Clear();
		Teams.Push(FTeam());
		Teams.Push(FTeam());
		playeringame[1] = true;
		for (int i = 0; i < 2; i++)
			UserInfo_Of(i).Reset(i);
		UserInfo_ReadString(1, "\\name\\Bob", false);
		struct Case
		{
			const char *what;
			// Bit 1 of flags sends the line to the sender's team and bit 2 makes it an action, so
			// 3 is both. Team 255 is no team, and a team line from such a sender goes to everyone.
			int flags, senderTeam, myTeam;
			const char *printed;
		} cases[] = {
		    {"plain", 0, 0, 1, "Bob\x1c*: hi\x1c*\n"},
		    {"an action", 2, 0, 1, "\x1c+* Bob\x1c+hi\x1c+\n"},
		    {"to my team", 1, 1, 1, "(Bob\x1c!): hi\x1c!\n"},
		    {"an action to my team", 3, 1, 1, "\x1c+* (Bob\x1c+)hi\x1c+\n"},
		    {"to another team", 1, 0, 1, ""},
		    {"to the team of a sender on none", 1, 255, 1, "Bob\x1c*: hi\x1c*\n"},
		};
		for (const Case &c : cases)
		{
			// Player 1 speaks and player 0 is the one at this console, whose team decides whether
			// the line is printed.
			UserInfo_Of(1).SetTeam(c.senderTeam);
			UserInfo_Of(0).SetTeam(c.myTeam);
			const uint8_t cmd[] = {uint8_t(c.flags), 'h', 'i', 0};
			const uint8_t *p = cmd;
			Printed.clear();
			Net_ExecuteCommand(NetChat, &p, cmd + sizeof(cmd), 1);
			EXPECT_EQ(Printed, c.printed) << c.what;
		}
		for (int i = 0; i < 2; i++)
			UserInfo_Of(i).Clear();
		Teams = oldTeams;
	}

	TEST_F(SaveDemo, UserInfoValuesEscapeBackslashesAndPercentSigns)
	{
		// A backslash separates the fields of user info, so inside a value it is written %/. The
		// percent sign is doubled, which keeps a typed "%/" from coming back as a backslash.
		const char *const cases[][2] = {
		    {"a\\b", "a%/b"}, {"100%", "100%%"}, {"%/", "%%/"}, {"plain", "plain"}};
		for (const auto &c : cases)
		{
			EXPECT_EQ(UserInfo_Escape(c[0]), FString(c[1]));
			EXPECT_EQ(UserInfo_Unescape(c[1]), FString(c[0]));
		}
		// An unknown escape such as %x stays as it stands, and the one after it is still decoded.
		EXPECT_EQ(UserInfo_Unescape("%x%/"), FString("%x\\"));

		UserInfo_ReadString(0, "\\name\\Bob%/the%%1", false);
		EXPECT_EQ(players[0].UserName, FString("Bob\\the%1"));
		EXPECT_EQ(UserInfo_BuildString(0, false), FString("\\name\\Bob%/the%%1"));
		// Reading the same name again, now with announcements on, must print nothing: only a real
		// change is announced.
		UserInfo_ReadString(0, "\\name\\Bob%/the%%1", true);
		EXPECT_EQ(Printed, "");
		// Two backslashes are an empty key, the short form, whose first value is the name.
		UserInfo_ReadString(0, "\\\\Al", true);
		EXPECT_EQ(players[0].UserName, FString("Al"));
		EXPECT_EQ(Printed, "Bob\\the%1 is now known as Al\n");
		// Not user info at all, and a player past the eight slots: nothing changes.
		UserInfo_ReadString(0, "name\\Zed", false);
		UserInfo_ReadString(200, "\\name\\Zed", false);
		EXPECT_EQ(players[0].UserName, FString("Al"));
	}

	// ---- demo header ----

	struct FDemoBytes
	{
		std::vector<uint8_t> Bytes;

		// Most significant byte first, as the demo's chunk lengths are stored: 1000 becomes 0, 0,
		// 3, 232.
		void Long(uint32_t v)
		{
			for (int s = 24; s >= 0; s -= 8)
				Bytes.push_back(uint8_t(v >> s));
		}
		void Id(const char *id)
		{
			for (int i = 0; i < 4; i++)
				Bytes.push_back(uint8_t(id[i]));
		}
		void Append(const std::vector<uint8_t> &data)
		{
			for (uint8_t b : data)
				Bytes.push_back(b);
		}
		// A chunk is its id, its length and its data. Odd data gets one padding byte that the
		// length does not count: three bytes are stored as length 3 and take four.
		void Chunk(const char *id, const std::vector<uint8_t> &data)
		{
			Id(id);
			Long(uint32_t(data.size()));
			Append(data);
			if (data.size() & 1) Bytes.push_back(0);
		}
		// FORM with the right length.
		std::vector<uint8_t> Form() const
		{
			FDemoBytes f;
			f.Id("FORM");
			// The length covers the KDEM id as well as the chunks, hence the 4: a form with no
			// chunks has length 4.
			f.Long(uint32_t(Bytes.size() + 4));
			f.Id("KDEM");
			f.Append(Bytes);
			return f.Bytes;
		}
	};

	// Builds the data of a KDHD chunk: the demo's version and the oldest version able to read it,
	// high byte first (545 is 2, 33), the map name, four fixed bytes and the console player.
	std::vector<uint8_t> Header(int version, int oldest, const std::string &map, bool eightBytes = false,
	                            uint8_t console = 0)
	{
		std::vector<uint8_t> h = {uint8_t(version >> 8), uint8_t(version), uint8_t(oldest >> 8),
		                          uint8_t(oldest)};
		if (eightBytes)
		{
			// The old form is always eight bytes: shorter names are filled with zeros, and there
			// is no terminator after a name of full length.
			for (size_t i = 0; i < 8; i++)
				h.push_back(i < map.size() ? uint8_t(map[i]) : 0);
		}
		else
		{
			for (char c : map)
				h.push_back(uint8_t(c));
			h.push_back(0);
		}
		for (uint8_t b : {0, 0, 0, 7})
			h.push_back(b);
		h.push_back(console);
		return h;
	}

	// The data of a UINF chunk: the player's number, then the user info text ended by a zero.
	std::vector<uint8_t> Uinf(int player, const std::string &info)
	{
		std::vector<uint8_t> u = {uint8_t(player)};
		for (char c : info)
			u.push_back(uint8_t(c));
		u.push_back(0);
		return u;
	}

	class DemoHeader : public SaveDemo
	{
	protected:
		// True means the demo was refused, false that its header was read, as with
		// G_ReadDemoHeader itself.
		bool Read(const std::vector<uint8_t> &bytes, FString &map)
		{
			G_SetDemoBytes(bytes.data(), bytes.size());
			return G_ReadDemoHeader(map);
		}
	};

	TEST_F(DemoHeader, EveryBrokenHeaderIsRefusedWithItsMessage)
	{
		const std::vector<uint8_t> body = {2, 2, 7};
		struct Case
		{
			const char *Name;
			std::vector<uint8_t> Bytes;
			const char *Message;
		};
		std::vector<Case> cases;
		{
			FDemoBytes d;
			cases.push_back({"only the form", d.Form(), "Demo has no header!\n"});
		}
		{
			std::vector<uint8_t> b = FDemoBytes().Form();
			// Offset 8 is the first letter of KDEM, after the four bytes of FORM and the four of
			// the length.
			b[8] = 'X';
			cases.push_back({"not KDEM", b, "Not a Tarvex demo file!\n"});
		}
		{
			FDemoBytes d;
			d.Chunk("KDHD", Header(545, 546, "MAP01"));
			d.Chunk("UINF", Uinf(0, "\\name\\A"));
			d.Chunk("BODY", body);
			cases.push_back({"newer reader", d.Form(), "Demo requires a newer version of Tarvex!\n"});
		}
		{
			FDemoBytes d;
			d.Chunk("KDHD", Header(545, 515, "MAP01"));
			// Written by hand because Chunk would store the true length: this one claims 1000
			// bytes and has one.
			d.Id("BODY");
			d.Long(1000);
			d.Bytes.push_back(2);
			cases.push_back({"chunk past the end", d.Form(), "Demo is mangled!\n"});
		}
		{
			FDemoBytes d;
			d.Chunk("KDHD", Header(545, 515, "MAP01"));
			// Player 200 has no slot, so its user info counts for nobody and the demo is left
			// without players.
			d.Chunk("UINF", Uinf(200, "\\name\\A"));
			d.Chunk("BODY", body);
			cases.push_back({"player 200", d.Form(), "Demo has no players!\n"});
		}
		{
			FDemoBytes d;
			d.Chunk("UINF", Uinf(0, "\\name\\A"));
			d.Chunk("BODY", body);
			cases.push_back({"no header chunk", d.Form(), "Demo has no header!\n"});
		}
		{
			FDemoBytes d;
			d.Chunk("KDHD", Header(545, 515, "MAP01"));
			d.Chunk("UINF", Uinf(0, "\\name\\A"));
			cases.push_back({"no body", d.Form(), "Demo has no BODY chunk!\n"});
		}
		{
			FDemoBytes d;
			// All the chunks are there and in order; only the console player's number is out of
			// range.
			d.Chunk("KDHD", Header(545, 515, "MAP01", false, 200));
			d.Chunk("UINF", Uinf(0, "\\name\\A"));
			d.Chunk("BODY", body);
			cases.push_back({"console player 200", d.Form(), "Demo is mangled!\n"});
		}
		// Sizes a body of three bytes cannot inflate to, as deflate yields at most about 1032
		// bytes for each one. The smallest looks plausible by itself, so a check for absurd sizes
		// would not be enough.
		for (uint32_t huge : {0xFFFFFFFFu, 0x10000000u, 100000u})
		{
			FDemoBytes d;
			d.Chunk("KDHD", Header(545, 515, "MAP01"));
			d.Chunk("UINF", Uinf(0, "\\name\\A"));
			d.Chunk("COMP", {uint8_t(huge >> 24), uint8_t(huge >> 16), uint8_t(huge >> 8), uint8_t(huge)});
			d.Chunk("BODY", body);
			cases.push_back({"huge COMP", d.Form(), "Could not decompress demo!"});
		}
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			Printed.clear();
			FString map;
			EXPECT_TRUE(Read(c.Bytes, map));
			EXPECT_NE(Printed.find(c.Message), std::string::npos) << Printed;
		}
		// Cut at every length: each is refused or read, and nothing reads past the bytes.
		FDemoBytes good;
		good.Chunk("KDHD", Header(545, 515, "MAP01"));
		good.Chunk("UINF", Uinf(0, "\\name\\A"));
		good.Chunk("BODY", body);
		const std::vector<uint8_t> whole = good.Form();
		for (size_t n = 0; n < whole.size(); n++)
		{
			FString map;
			// Each cut gets a vector of exactly n bytes, so a read past its end leaves the
			// allocation instead of landing on the next byte of whole.
			Read(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)), map);
		}
	}

	TEST_F(DemoHeader, OldHeadersHoldAnEightByteMapNameAndNewerOnesAZeroTerminatedOne)
	{
		// 537 is the last version with the eight-byte name and 538 the first with the terminated
		// one; 545 is the first here that brings no note about an older version.
		for (int version : {537, 538, 545})
		{
			SCOPED_TRACE(version);
			FDemoBytes d;
			d.Chunk("KDHD", Header(version, 515, "MAP07", version <= 537));
			d.Chunk("UINF", Uinf(0, "\\name\\Ann"));
			d.Chunk("BODY", {2, 7});
			Printed.clear();
			FString map;
			ASSERT_FALSE(Read(d.Form(), map)) << Printed;
			EXPECT_EQ(map, FString("MAP07"));
			EXPECT_EQ(players[0].UserName, FString("Ann"));
			EXPECT_EQ(Printed.find("older version") != std::string::npos, version < 545) << Printed;
			demoplayback = false;
		}
	}

	TEST_F(DemoHeader, ADemoOfASavegameCannotPlayWithoutIt)
	{
		FDemoBytes d;
		// An empty map name marks a demo that starts from a savegame.
		d.Chunk("KDHD", Header(545, 515, ""));
		d.Chunk("UINF", Uinf(0, "\\name\\Ann"));
		d.Chunk("BODY", {2, 7});
		const std::vector<uint8_t> bytes = d.Form();
		G_SetDemoBytes(bytes.data(), bytes.size());
		try
		{
			G_StartDemoPlayback();
			// Reached only if playback started without an error, which is itself the failure.
			ADD_FAILURE();
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_STREQ(error.what(), "Cannot play demo without its savegame\n");
		}
		EXPECT_FALSE(demoplayback);
	}

	TEST_F(SaveDemo, ABodyThatDoesNotShrinkIsStoredWithCompZero)
	{
		const std::string path = (std::filesystem::temp_directory_path() /
		                          ("tarvex-demotest-" + std::to_string(getpid()) + ".lmp"))
		                             .string();
		G_RecordDemo(path.c_str());
		G_WriteDemoHeader("MAP01");
		// Ends the recording and writes the file out, so the file can be read only after this
		// call.
		EXPECT_FALSE(G_CheckDemoStatus());
		EXPECT_NE(Printed.find("recorded"), std::string::npos) << Printed;
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		std::vector<uint8_t> bytes(4096);
		bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
		fclose(f);
		std::filesystem::remove(path);
		const std::string text(bytes.begin(), bytes.end());
		const size_t comp = text.find("COMP");
		ASSERT_NE(comp, std::string::npos);
		// After the id come the chunk's length, 4, and its value, 0, which says the body is stored
		// uncompressed. The explicit 8 is needed because the literal holds zeros.
		EXPECT_EQ(text.substr(comp + 4, 8), std::string("\0\0\0\4\0\0\0\0", 8));
		// The body: only the end of the demo.
		const size_t body = text.find("BODY");
		ASSERT_NE(body, std::string::npos);
		// Length 1 and the single end byte: compressing one byte would only make it longer.
		EXPECT_EQ(text.substr(body + 4, 5), std::string("\0\0\0\1\7", 5));
		FString map;
		// The file just written is read back, which shows that the reader takes a COMP of 0 as a
		// plain body.
		G_SetDemoBytes(bytes.data(), bytes.size());
		EXPECT_FALSE(G_ReadDemoHeader(map));
		EXPECT_EQ(map, FString("MAP01"));
	}

	TEST_F(SaveDemo, ATicLongerThanTheRecordingBufferIsKeptWhole)
	{
		const std::string path = (std::filesystem::temp_directory_path() /
		                          ("tarvex-demolong-" + std::to_string(getpid()) + ".lmp"))
		                             .string();
		FBaseCVar *compress = FindConsoleVariable("demo_compress");
		ASSERT_NE(compress, nullptr);
		// Without compression the body in the file can be compared with the stream byte for byte.
		compress->SetValue("0");
		// One tic's net commands past the buffer's first size: prints of 199 letters each.
		std::vector<uint8_t> stream;
		while (stream.size() < 300000)
		{
			stream.push_back(uint8_t(NetPrint));
			// The letter depends on the position in the stream, so a piece lost, moved or written
			// twice shows in the comparison. Each round adds 201 bytes, and 1493 rounds give
			// 300093.
			for (int i = 0; i < 199; i++)
				stream.push_back(uint8_t('a' + stream.size() % 26));
			stream.push_back(0);
		}
		const int32_t oldDup = dupfactor;
		dupfactor = 1;
		gametic = 0;
		G_RecordDemo(path.c_str());
		G_WriteDemoHeader("MAP01");
		// The commands have to be in place before G_WriteDemoTic, which takes them from this
		// stream along with the tic command.
		playerstreams[0][0].SetData(stream.data(), int(stream.size()));
		TicCmd cmd{};
		G_WriteDemoTic(&cmd, 0, 0);
		EXPECT_FALSE(G_CheckDemoStatus());
		// Both settings are put back before the first ASSERT that could leave the test early.
		dupfactor = oldDup;
		compress->SetValue("1");
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		std::vector<uint8_t> bytes(400000);
		bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
		fclose(f);
		std::filesystem::remove(path);
		const std::string text(bytes.begin(), bytes.end());
		const size_t body = text.find("BODY");
		ASSERT_NE(body, std::string::npos);
		const uint32_t length = (uint32_t(bytes[body + 4]) << 24) | (uint32_t(bytes[body + 5]) << 16) |
		                        (uint32_t(bytes[body + 6]) << 8) | bytes[body + 7];
		// The commands, the unchanged tic command's one byte, the end of the demo.
		ASSERT_EQ(length, stream.size() + 2);
		EXPECT_TRUE(std::equal(stream.begin(), stream.end(), bytes.begin() + long(body + 8)));
		// Past the chunk's id and length (8 bytes) and the stream comes the tic command's byte,
		// and then the end.
		EXPECT_EQ(bytes[body + 8 + stream.size() + 1], NetDemoEnd);
	}

	// What the music and centre-print commands ask of the music player and the status bar, in order.
	// A change to no song asks the player for no name: it shows in the song that is left playing.
	class FHeardAndShown : public FNullStatusBarService
	{
	public:
		// The members exist by the time the constructor's body installs the object, so a call
		// coming in can record at once. The destructor takes it out again, so the service never
		// points at a dead object.
		FHeardAndShown() { StatusBarService.Install(this); }
		~FHeardAndShown() { StatusBarService.Install(nullptr); }
		// Messages go into the list the music requests use, so one comparison checks the order
		// between the two kinds.
		void MidPrint(const char *text) override { Music.Asked.push_back("mid " + std::string(text)); }
		FMusicRequests Music;
		std::vector<std::string> &Seen = Music.Asked;
	};

	// A music change and a centred message written to the net command stream run when their tic
	// runs, go into the demo recorded meanwhile, and run alike as the demo plays back.
	TEST_F(SaveDemo, MusicChangesAndCentrePrintsRunFromTheStreamAndReplayFromTheDemo)
	{
		FHeardAndShown heard;
		const int32_t oldDup = dupfactor, oldLocal = localtic;
		dupfactor = 1;
		gametic = localtic = 0;
		// The outgoing buffer is emptied and a new tic opened first, so the bytes fetched below
		// are these three commands alone.
		Net_ResetOutgoing();
		Net_NewOutTic();
		Net_WriteInt8(NetMusicChange);
		Net_WriteString("D_RUNNIN");
		Net_WriteInt8(NetCenterPrint);
		Net_WriteString("The gate opens");
		Net_WriteInt8(NetMusicChange);
		Net_WriteString("");
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(0, &length);
		// A copy of its own, which serves both as the player's stream and for the recording
		// whatever the outgoing buffer does next.
		const std::vector<uint8_t> stream(bytes, bytes + length);
		// Three commands but two entries, as the change to no song adds none.
		const std::vector<std::string> expected = {"D_RUNNIN/0", "mid The gate opens"};

		const std::string path =
		    (std::filesystem::temp_directory_path() / ("tarvex-demonet-" + std::to_string(getpid()) + ".lmp"))
		        .string();
		G_RecordDemo(path.c_str());
		G_WriteDemoHeader("MAP01");
		playerstreams[0][0].SetData(stream.data(), int(stream.size()));
		// Runs the commands as in play; G_WriteDemoTic below then records the same stream.
		Net_RunCommands(0, 0);
		EXPECT_EQ(heard.Seen, expected);
		// The helper finds its songs in a file of this machine, which a song named by the stream
		// (another machine's word) never opens: the change is asked for and starts nothing.
		EXPECT_EQ(heard.Music.Playing(), "");
		TicCmd cmd{};
		G_WriteDemoTic(&cmd, 0, 0);
		EXPECT_FALSE(G_CheckDemoStatus());
		dupfactor = oldDup;
		localtic = oldLocal;
		FILE *f = fopen(path.c_str(), "rb");
		ASSERT_NE(f, nullptr);
		std::vector<uint8_t> demo(65536);
		demo.resize(fread(demo.data(), 1, demo.size(), f));
		fclose(f);
		std::filesystem::remove(path);

		// Emptied so that the second comparison sees only what the playback asks for.
		heard.Seen.clear();
		G_SetDemoBytes(demo.data(), demo.size());
		FString map;
		ASSERT_FALSE(G_ReadDemoHeader(map));
		demoplayback = true;
		UserCmd played{};
		// Reading the tic also runs the net commands stored before its tic command, so their
		// effects are visible on return.
		G_ReadDemoTic(&played, 0);
		EXPECT_EQ(heard.Seen, expected);
		EXPECT_EQ(heard.Music.Playing(), "");
	}

	TEST_F(DemoHeader, AFileThatIsNoFormIsRefusedAsNoDemoOfOurs)
	{
		// Seven bytes, fewer than the id and length of a FORM take, and with another id.
		const std::vector<uint8_t> junk = {'L', 'M', 'P', '!', 1, 2, 3};
		G_SetDemoBytes(junk.data(), junk.size());
		singledemo = true;
		// Stays empty if nothing is thrown, so the comparison below fails in that case too.
		std::string message;
		try
		{
			G_StartDemoPlayback();
		}
		catch (const CRecoverableError &error)
		{
			message = error.what();
		}
		singledemo = false;
		EXPECT_EQ(message, "Cannot play non-Tarvex demos.\n");
		EXPECT_FALSE(demoplayback);
	}

	TEST_F(SaveDemo, ATimedDemoSwitchesDrawingOffOnlyWhenAsked)
	{
		const FProgramArgs saved = ProgramArgs;
		for (bool asked : {false, true})
		{
			SCOPED_TRACE(asked);
			ProgramArgs.ClearArgs();
			// Argument 0 is the program's name; the switches have to come after it.
			ProgramArgs.AppendArg("tarvex");
			if (asked)
			{
				ProgramArgs.AppendArg("-nodraw");
				ProgramArgs.AppendArg("-noblit");
			}
			// Cleared in each round, so a flag found set comes from this call of G_TimeDemo.
			nodrawers = noblit = false;
			G_TimeDemo("timed");
			EXPECT_EQ(nodrawers, asked);
			EXPECT_EQ(noblit, asked);
			EXPECT_TRUE(timingdemo);
			EXPECT_TRUE(singletic_mode);
			// The demo is only queued here. Nothing opens "timed", so no such file is needed.
			EXPECT_EQ(gameaction, GameAction_PlayDemo);
			timingdemo = singletic_mode = false;
			gameaction = GameAction_None;
		}
		nodrawers = noblit = false;
		ProgramArgs = saved;
	}
} // namespace
