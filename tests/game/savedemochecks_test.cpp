// What other nodes and demo files may change, checked the way the sender would check it: the
// settings a demo's VARS chunk carries, one bit of a server setting, the controller list, a
// player's weapon slots, and how a timed demo ends when no time could be measured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "game/demo.h"
#include "game/gameflow.h"
#include "simulation/records/gameglobals.h"
#include "game/netcommands.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/ticrunner.h"
#include "declaredcvars.h"

namespace
{
	class SaveDemoChecks : public ::testing::Test
	{
	protected:
		ObjTest::FCapture Capture;
		std::string &Printed = ObjTest::Printed;
		int OldArbitrator = 0;

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			OldArbitrator = Net_Arbitrator;
			Net_Arbitrator = 0;
			Printed.clear();
			gameaction = GameAction_None;
			gamestate = GameState_Level;
			for (player_t &p : players)
				p = player_t();
			for (bool &in : playeringame)
				in = false;
			playeringame[0] = playeringame[1] = true;
			players[0].UserName = "Ann";
			players[1].UserName = "Bo";
			consoleplayer = 0;
		}
		void TearDown() override
		{
			Net_Arbitrator = OldArbitrator;
			demoplayback = timingdemo = false;
			netgame = multiplayer = false;
			gameaction = GameAction_None;
			gamestate = GameState_FullConsole;
			for (int i = 1; i < MAXPLAYERS; i++)
				playeringame[i] = false;
		}

		static FBaseCVar *Var(const char *name)
		{
			FBaseCVar *var = FindConsoleVariable(name);
			EXPECT_NE(var, nullptr) << name;
			return var;
		}
		static void Set(const char *name, const char *text)
		{
			Var(name)->ForceSet(UCVarValue{.String = text}, CVAR_String);
		}
		static std::string Value(const char *name) { return Var(name)->GetValueText(-1); }

		// Runs a whole stream of commands as one player's commands of a tic; the print that ends
		// every stream shows that each command before it took exactly its own bytes.
		static void Run(int player, std::vector<uint8_t> bytes)
		{
			for (uint8_t b : {uint8_t(NetPrint), uint8_t('e'), uint8_t('n'), uint8_t('d'), uint8_t(0)})
				bytes.push_back(b);
			const uint8_t *p = bytes.data();
			const uint8_t *end = p + bytes.size();
			while (p < end)
			{
				const int id = *p++;
				Net_ExecuteCommand(id, &p, end, player);
			}
		}
	};

	// ---- a demo's settings ----

	std::vector<uint8_t> Chunk(const char *id, const std::string &data)
	{
		std::vector<uint8_t> c(id, id + 4);
		const uint32_t n = uint32_t(data.size());
		for (int s = 24; s >= 0; s -= 8)
			c.push_back(uint8_t(n >> s));
		c.insert(c.end(), data.begin(), data.end());
		if (data.size() & 1) c.push_back(0);
		return c;
	}

	std::vector<uint8_t> DemoWithVars(const std::string &vars)
	{
		// Version 545, oldest 515, map MAP01, random seed 7, console player 0.
		const std::string header = std::string("\x02\x21\x02\x03MAP01\0\0\0\0\x07\0", 15);
		std::vector<uint8_t> body;
		for (const auto &c : {Chunk("KDHD", header), Chunk("UINF", std::string("\0\\name\\Ann\0", 11)),
		                      Chunk("VARS", vars + std::string(1, '\0')), Chunk("BODY", "\x02\x07")})
			body.insert(body.end(), c.begin(), c.end());
		std::vector<uint8_t> form = {'F', 'O', 'R', 'M'};
		const uint32_t n = uint32_t(body.size() + 4);
		for (int s = 24; s >= 0; s -= 8)
			form.push_back(uint8_t(n >> s));
		for (char c : std::string("KDEM"))
			form.push_back(uint8_t(c));
		form.insert(form.end(), body.begin(), body.end());
		return form;
	}

	TEST_F(SaveDemoChecks, ADemosVarsSetOnlyServerAndDemoSettings)
	{
		// A setting that travels with demos without being a server setting.
		std::unique_ptr<FBaseCVar> demoOnly(C_CreateCVar("savedemochecks_demoonly", CVAR_Int, CVF_DemoSave));
		std::unique_ptr<FBaseCVar> archived(C_CreateCVar("savedemochecks_archived", CVAR_Int, CVF_Archive));
		Set("dmflags", "0");
		Set("autosavecount", "4");
		Set("name", "Ann");
		const std::vector<uint8_t> bytes =
		    DemoWithVars("\\dmflags\\64\\savedemochecks_demoonly\\5\\savedemochecks_archived\\6"
		                 "\\autosavecount\\9\\name\\Mallory\\nosuchsetting\\1");
		G_SetDemoBytes(bytes.data(), bytes.size());
		FString map;
		G_ReadDemoHeader(map);
		EXPECT_EQ(map, FString("MAP01"));
		EXPECT_EQ(Value("dmflags"), "64");
		EXPECT_EQ(Value("savedemochecks_demoonly"), "5");
		EXPECT_EQ(Value("savedemochecks_archived"), "0");
		EXPECT_EQ(Value("autosavecount"), "4");
		EXPECT_EQ(Value("name"), "Ann");
		Set("dmflags", "0");
		demoplayback = false;
	}

	// ---- one bit of a server setting ----

	// Id 33: the name's length, the name, then the bit number with 0x20 to set it.
	std::vector<uint8_t> FlagCommand(const std::string &name, int bits)
	{
		std::vector<uint8_t> c = {uint8_t(NetServerCVarFlag), uint8_t(name.size())};
		for (char ch : name)
			c.push_back(uint8_t(ch));
		c.push_back(uint8_t(bits));
		return c;
	}

	TEST_F(SaveDemoChecks, AServerSettingBitChangesOnlyForAnIntServerSettingFromItsController)
	{
		struct Case
		{
			const char *Name;
			int Sender;
			bool Controller;
			const char *Setting;
			const char *Before;
			int Bits;
			const char *After;
		};
		const Case cases[] = {
		    {"arbitrator sets bit 6", 0, false, "dmflags", "1", 0x20 | 6, "65"},
		    {"arbitrator clears bit 0", 0, false, "dmflags", "65", 0, "64"},
		    {"bit 31 stays within 32 bits", 0, false, "dmflags", "0", 0x20 | 31, "-2147483648"},
		    {"a controller may", 1, true, "dmflags", "0", 0x20 | 2, "4"},
		    {"another player may not", 1, false, "dmflags", "0", 0x20 | 2, "0"},
		    {"a player past the eight slots", 200, true, "dmflags", "0", 0x20 | 2, "0"},
		    {"not an int setting", 0, false, "sv_cheats", "false", 0x20 | 0, "false"},
		    {"a local setting", 0, false, "autosavecount", "4", 0x20 | 4, "4"},
		    {"a user setting", 0, false, "colorset", "0", 0x20 | 1, "0"},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			Set(c.Setting, c.Before);
			if (c.Sender < MAXPLAYERS) players[c.Sender].settings_controller = c.Controller;
			Printed.clear();
			Run(c.Sender, FlagCommand(c.Setting, c.Bits));
			EXPECT_EQ(Value(c.Setting), c.After);
			EXPECT_EQ(Printed, "end");
			if (c.Sender < MAXPLAYERS) players[c.Sender].settings_controller = false;
		}
		Set("dmflags", "0");
		Set("autosavecount", "4");

		// An empty or unknown name still takes its bit byte.
		Printed.clear();
		Run(0, FlagCommand("", 0x25));
		Run(0, FlagCommand("nosuchsetting", 0x25));
		EXPECT_EQ(Printed, "endend");

		// In a net game the change is announced with its new value.
		netgame = true;
		Printed.clear();
		Run(0, FlagCommand("dmflags", 0x20 | 3));
		EXPECT_EQ(Printed, "dmflags changed to 8\nend");
		Set("dmflags", "0");
	}

	// ---- the controller list ----

	TEST_F(SaveDemoChecks, OnlyAPlayerInTheGameJoinsOrLeavesTheControllerList)
	{
		struct Case
		{
			int Command;
			int Player;
			bool Before;
			bool After;
			const char *Printed;
		};
		const Case cases[] = {
		    {NetAddController, 1, false, true, "Bo has been added to the controller list.\nend"},
		    {NetRemoveController, 1, true, false, "Bo has been removed from the controller list.\nend"},
		    {NetAddController, 5, false, false, "end"},
		    {NetAddController, 8, false, false, "end"},
		    {NetAddController, 200, false, false, "end"},
		    {NetRemoveController, 255, false, false, "end"},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.Command << " for " << c.Player);
			if (c.Player < MAXPLAYERS) players[c.Player].settings_controller = c.Before;
			Printed.clear();
			Run(0, {uint8_t(c.Command), uint8_t(c.Player)});
			EXPECT_EQ(Printed, c.Printed);
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				EXPECT_EQ(players[i].settings_controller, i == c.Player && c.After) << i;
			}
		}
		// Only the named player and the arbitrator hear of it.
		consoleplayer = 2;
		playeringame[2] = true;
		Printed.clear();
		Run(0, {uint8_t(NetAddController), 1});
		EXPECT_EQ(Printed, "end");
		EXPECT_TRUE(players[1].settings_controller);
		consoleplayer = 0;
	}

	// ---- weapon slots ----

	// What a refused slot command does to the slots is the weapon slots' own test; here the
	// stream must go on after it, each weapon taking its one or two index bytes.
	TEST_F(SaveDemoChecks, RefusedSlotCommandsStillTakeTheirWeapons)
	{
		const std::vector<uint8_t> cases[] = {
		    {NetSlotSet, 10, 2, 1, 0x81, 0x01},
		    {NetSlotSet, 255, 1, 3},
		    {NetSlotSetForPlayer, 200, 4, 1, 0x82, 0x02},
		    {NetSlotSetForPlayer, 5, 4, 2, 1, 2},
		    {NetSlotSetForPlayer, 8, 10, 0},
		};
		for (const std::vector<uint8_t> &c : cases)
		{
			SCOPED_TRACE(testing::Message() << int(c[0]) << " " << int(c[1]) << " " << int(c[2]));
			Printed.clear();
			Run(0, c);
			EXPECT_EQ(Printed, "end");
		}
	}

	// ---- a timed demo with no measured time ----

	TEST_F(SaveDemoChecks, ATimedDemoThatTookNoTimeReportsZeroAndExitsCleanly)
	{
		demoplayback = true;
		timingdemo = true;
		const int oldTic = gametic;
		gametic = 70;
		try
		{
			G_CheckDemoStatus();
			ADD_FAILURE() << "a timed demo ends the program";
		}
		catch (const CExitEvent &exit)
		{
			EXPECT_EQ(exit.ExitCode, 0);
		}
		gametic = oldTic;
		EXPECT_NE(Printed.find("timed 70 gametics in 0 realtics (0.0 fps)\n"), std::string::npos) << Printed;
		EXPECT_FALSE(demoplayback);
		EXPECT_FALSE(timingdemo);
	}
} // namespace
