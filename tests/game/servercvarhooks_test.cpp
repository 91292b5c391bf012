// Server CVars: where a change is made at once, where it travels as a net command for every node,
// and where a player who may not change the rules is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/cvarhooks.h"
#include "game/gameflow.h"
#include "simulation/records/gameglobals.h"
#include "game/levelsnapshot.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/ticrunner.h"

namespace
{
	// Each test starts as player 0 in a single-player level with the game's CVar hooks installed
	// and an empty outgoing queue. Sent reads what a change queued, and Run executes such bytes as
	// a receiver would, so both ends are covered.
	class ServerCVarHooks : public ::testing::Test
	{
	protected:
		static inline std::string Printed;
		static int Capture(int, const char *text)
		{
			Printed += text;
			return int(strlen(text));
		}
		PrintStringFunc OldPrint = nullptr;
		const FCVarHooks *OldHooks = nullptr;
		int OldState = 0, OldDup = 1;

		void SetUp() override
		{
			OldHooks = C_GetCVarHooks();
			D_InstallCVarHooks();
			OldPrint = SetPrintStringHook(Capture);
			OldState = gamestate;
			OldDup = dupfactor;
			dupfactor = 1;
			gamestate = GameState_Level;
			for (player_t &p : players)
				p = player_t();
			consoleplayer = 0;
			Net_Arbitrator = 0;
			netgame = demoplayback = savegamerestore = savegameloading = false;
			Net_ResetOutgoing();
			Net_NewOutTic();
			Printed.clear();
		}
		void TearDown() override
		{
			Net_ResetOutgoing();
			netgame = demoplayback = savegamerestore = savegameloading = false;
			consoleplayer = 0;
			for (player_t &p : players)
				p = player_t();
			gamestate = OldState;
			dupfactor = OldDup;
			SetPrintStringHook(OldPrint);
			C_InstallCVarHooks(OldHooks);
		}
		static std::string Sent()
		{
			int length = 0;
			const uint8_t *bytes = Net_OutgoingBytes(0, &length);
			// Built with its length because the commands hold zero bytes: the int 7 alone has
			// three. The result is a copy and does not depend on the queue afterwards.
			return std::string(reinterpret_cast<const char *>(bytes), size_t(length));
		}
		// Runs the bytes as the commands of one player's tic.
		static void Run(int player, const std::string &bytes)
		{
			const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data());
			const uint8_t *end = p + bytes.size();
			while (p < end)
			{
				// The id is taken here and Net_ExecuteCommand moves p past the arguments, so the
				// next turn finds the following id.
				const int id = *p++;
				Net_ExecuteCommand(id, &p, end, player);
			}
		}
	};

	TEST_F(ServerCVarHooks, AChangeIsMadeHereSentOrRefusedByGameState)
	{
		FIntCVar rule("svt_rule", 1, CVF_ServerInfo);
		// Id byte 0x09, then 0x48: 0x40 for an int plus the name's length, 8. After the name comes
		// 7 in four bytes, high byte first: 1 + 1 + 8 + 4 = 14.
		const std::string command("\x09\x48svt_rule\0\0\0\x07", 14);
		const std::string refusal = "Only setting controllers can change server CVAR svt_rule\n";
		// The first four rows are net games with a player who is no controller, the very mix the
		// last row refuses. They show that start-up, demo playback and restoring take precedence
		// over that refusal.
		struct
		{
			const char *What;
			int State;
			bool Demo;
			int Restore; // 1 the level's restore, 2 the savegame's settings before it
			bool Net, Controller;
			int Value;           // right after the change
			const char *Bytes;   // "" none, "cmd" the net command
			const char *Message; // printed
		} cases[] = {
		    {"start-up", GameState_Startup, false, 0, true, false, 7, "", ""},
		    {"demo playback", GameState_Level, true, 0, true, false, 7, "", ""},
		    {"savegame restore", GameState_Level, false, 1, true, false, 7, "", ""},
		    {"savegame settings", GameState_Level, false, 2, true, false, 7, "", ""},
		    {"single player", GameState_Level, false, 0, false, false, 1, "cmd", ""},
		    {"single player at the console", GameState_FullConsole, false, 0, false, false, 1, "cmd", ""},
		    {"controller", GameState_Level, false, 0, true, true, 1, "cmd", ""},
		    {"not a controller", GameState_Level, false, 0, true, false, 1, "", refusal.c_str()},
		};
		for (const auto &c : cases)
		{
			// Back to 1 before each row: an earlier row leaves 7, which would hide whether this
			// row's change took effect at once.
			rule.ForceSet(UCVarValue{.Int = 1}, CVAR_Int);
			Net_ResetOutgoing();
			Net_NewOutTic();
			Printed.clear();
			gamestate = c.State;
			demoplayback = c.Demo;
			savegamerestore = c.Restore == 1;
			savegameloading = c.Restore == 2;
			netgame = c.Net;
			players[0].settings_controller = c.Controller;
			// Set by hand so that the refusal below can be seen to clear it.
			rule.SetFlags(rule.GetFlags() | CVF_UnsafeSet);
			rule = 7;
			EXPECT_EQ(rule.GetValue(), c.Value) << c.What;
			EXPECT_EQ(Sent(), *c.Bytes ? command : std::string()) << c.What;
			EXPECT_EQ(Printed, c.Message) << c.What;
			if (*c.Message)
			{
				EXPECT_EQ(rule.GetFlags() & CVF_UnsafeSet, 0u) << c.What;
			}
			demoplayback = savegamerestore = savegameloading = false;
			gamestate = GameState_Level;
			// Rules are not sent on until the command runs, there without being sent again.
			if (*c.Bytes)
			{
				Net_ResetOutgoing();
				Net_NewOutTic();
				Run(0, command);
				EXPECT_EQ(rule.GetValue(), 7) << c.What;
				// Executing the command must queue nothing, or every execution would send the
				// change round again.
				EXPECT_EQ(Sent(), "") << c.What;
				EXPECT_EQ(Printed, c.Net ? "svt_rule changed to 7\n" : "") << c.What;
			}
		}
		rule.SetFlags(rule.GetFlags() & ~CVF_UnsafeSet);
	}

	TEST_F(ServerCVarHooks, EveryValueTypeTravelsInItsOwnLayout)
	{
		FBoolCVar flag("svt_b", false, CVF_ServerInfo);
		FIntCVar number("svt_i", 0, CVF_ServerInfo);
		FFloatCVar factor("svt_f", CVF_ServerInfo, nullptr, nullptr, 0.f);
		FStringCVar text("svt_s", "", CVF_ServerInfo);
		struct
		{
			FBaseCVar *Var;
			UCVarValue Value;
			ECVarType Type;
			// The top two bits of the second byte give the type (0x00 bool, 0x40 int, 0x80 float,
			// 0xc0 string), the low bits the name's length, 5. A bool takes one byte, 1.5 goes as
			// its float bits 3f c0 00 00, and a string ends in a zero.
			std::string Bytes;
			const char *After;
		} cases[] = {
		    {&flag, UCVarValue{.Bool = true}, CVAR_Bool, std::string("\x09\x05svt_b\x01", 8), "true"},
		    {&number, UCVarValue{.Int = -2}, CVAR_Int, std::string("\x09\x45svt_i\xff\xff\xff\xfe", 11),
		     "-2"},
		    {&factor, UCVarValue{.Float = 1.5f}, CVAR_Float, std::string("\x09\x85svt_f\x3f\xc0\x00\x00", 11),
		     "1.5"},
		    {&text, UCVarValue{.String = "ab"}, CVAR_String, std::string("\x09\xc5svt_sab\0", 10), "ab"},
		    // Console text for a number goes as text; the receiver converts it.
		    {&number, UCVarValue{.String = "12"}, CVAR_String, std::string("\x09\xc5svt_i12\0", 10), "12"},
		};
		for (const auto &c : cases)
		{
			Net_ResetOutgoing();
			Net_NewOutTic();
			c.Var->SetValue(c.Value, c.Type);
			EXPECT_EQ(Sent(), c.Bytes) << c.Var->GetName();
			Run(0, c.Bytes);
			EXPECT_STREQ(c.Var->GetValueText(-1), c.After) << c.Var->GetName();
		}
	}

	TEST_F(ServerCVarHooks, OneBitOfAFlagWordTravelsAndRefusalsCanBeQuiet)
	{
		FIntCVar word("svt_flags", 0x10, CVF_ServerInfo);
		// The last argument is a mask: 4 is bit number 2. ServerCVar_SendFlagChange below takes a
		// bit number instead, so its 4 means 0x10.
		FFlagCVar bit("svt_bit2", word, 4);
		bit = true;
		// The last byte is the bit number, with 0x20 added for setting: 0x20 + 2 = 0x22. Clearing
		// bit 4 below sends plain 0x04, and 0x14 without 0x10 leaves 0x04.
		EXPECT_EQ(Sent(), std::string("\x21\x09svt_flags\x22", 12));
		EXPECT_EQ(word.GetValue(), 0x10);
		Run(0, Sent());
		EXPECT_EQ(word.GetValue(), 0x14);

		Net_ResetOutgoing();
		Net_NewOutTic();
		EXPECT_TRUE(ServerCVar_SendFlagChange(&word, 4, false, false));
		EXPECT_EQ(Sent(), std::string("\x21\x09svt_flags\x04", 12));
		Run(0, Sent());
		EXPECT_EQ(word.GetValue(), 0x04);

		Net_ResetOutgoing();
		Net_NewOutTic();
		netgame = true;
		// True means the request was dealt with, even by refusing it, and the word stays as it
		// was. The last argument only silences the message.
		EXPECT_TRUE(ServerCVar_SendFlagChange(&word, 0, true, true));
		EXPECT_EQ(Printed, "");
		EXPECT_TRUE(ServerCVar_SendFlagChange(&word, 0, true, false));
		EXPECT_EQ(Printed, "Only setting controllers can change server CVAR svt_flags\n");
		EXPECT_EQ(Sent(), "");
		EXPECT_EQ(word.GetValue(), 0x04);

		gamestate = GameState_Startup;
		// False at start-up means nothing was sent or refused, and the write is left to the
		// caller. Clearing the bit through the flag CVar then changes the word at once, from 0x04
		// to 0x00.
		EXPECT_FALSE(ServerCVar_SendFlagChange(&word, 0, true, false));
		bit = false;
		EXPECT_EQ(word.GetValue(), 0x00);
	}
} // namespace
