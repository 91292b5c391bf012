// The tic runner, the local tic command builder, the net command stream and the one-node packet
// path, on a clock the tests drive; and the main loop's pace on the real clock.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "game/gameaction.h"
#include "game/gameflowservices.h"
#include "game/gameservices.h"
#include "framework/utility/systemclock.h"
#include "game/mainloop.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "game/ticcmdbuilder.h"
#include "game/ticrunner.h"
#include "fakejoystick.h"
#include "declaredcvars.h"
#include "gamesoundrecorder.h"

namespace
{
	constexpr uint64_t SEC = 1000000000ull;
	uint64_t FakeNow = 0;
	// A clock that waits by polling must see time pass between reads.
	uint64_t FakeStepPerRead = 0;
	uint64_t FakeRead()
	{
		FakeNow += FakeStepPerRead;
		return FakeNow;
	}
	void FakeSleep(uint64_t nanoseconds)
	{
		FakeNow += nanoseconds;
	}

	class TicRunner : public ::testing::Test
	{
	protected:
		PrintStringFunc OldPrint = nullptr;
		static inline std::string Printed;
		static int Capture(int, const char *text)
		{
			Printed += text;
			return int(strlen(text));
		}

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			ButtonTable.Initialize(GameButtonNames, 32);
			D_InstallGameServices();
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
			gamestate = GameState_Level;
			gameaction = GameAction_None;
			FakeNow = 5000 * SEC;
			FakeStepPerRead = 0;
			TimeScale = 1.0;
			GameTicRate = 35;
			I_SetClockSource(FakeRead, FakeSleep);
			I_StartClock();
			I_MarkFrameStart();
			Net_StartLocalGame();
			lastnetupdatetic = prevrunnertic = runnertic = 0;
			skipcount = 0;
			for (player_t &player : players)
				player = player_t();
		}
		void TearDown() override
		{
			// The tics run here leave the counters ahead; later tests of the program read the
			// net commands of tic 0, as in a fresh local game.
			Net_StartLocalGame();
			Net_ResetOutgoing();
			netgame = false;
			dupfactor = 1;
			ButtonTable.ResetButtonStates();
			I_SetClockSource(nullptr, nullptr);
			SetPrintStringHook(OldPrint);
		}

		// Moves the clock on by whole tics and takes a frame sample there.
		static void AdvanceTics(int tics)
		{
			FakeNow += uint64_t(tics) * SEC / 35 + 1;
			I_MarkFrameStart();
		}

		static TicCmd Build()
		{
			TicCmd cmd;
			G_BuildLocalTicCmd(&cmd);
			return cmd;
		}
	};
} // namespace

// ---- the local tic command builder ----

TEST_F(TicRunner, HeldButtonsBecomeButtonBitsAndMoves)
{
	ExecuteCommandText("+forward");
	ExecuteCommandText("+attack");
	TicCmd cmd = Build();
	EXPECT_EQ(cmd.ucmd.buttons, BT_FORWARD | BT_ATTACK | BT_RUN);
	EXPECT_EQ(cmd.ucmd.forwardmove, forwardsteps[1] * 256);
	ExecuteCommandText("-forward");
	ExecuteCommandText("+back");
	ExecuteCommandText("+speed");
	cmd = Build();
	// The speed button walks while cl_run is on.
	EXPECT_EQ(cmd.ucmd.buttons, BT_BACK | BT_ATTACK | BT_SPEED);
	EXPECT_EQ(cmd.ucmd.forwardmove, -forwardsteps[0] * 256);
}

TEST_F(TicRunner, TurnspeedsWithOneValueSetsAllFour)
{
	ExecuteCommandText("turnspeeds 700");
	EXPECT_EQ(FindConsoleVariable("turnspeedwalkfast")->GetValueAs(CVAR_Int).Int, 700);
	EXPECT_EQ(FindConsoleVariable("turnspeedsprintfast")->GetValueAs(CVAR_Int).Int, 1400);
	EXPECT_EQ(FindConsoleVariable("turnspeedwalkslow")->GetValueAs(CVAR_Int).Int, 350);
	EXPECT_EQ(FindConsoleVariable("turnspeedsprintslow")->GetValueAs(CVAR_Int).Int, 350);
	Printed.clear();
	ExecuteCommandText("turnspeeds");
	EXPECT_NE(Printed.find("Current turn speeds:\n\x1cH turnspeedwalkfast: \x1c"
	                       "D 700\n"),
	          std::string::npos)
	    << Printed;
	ExecuteCommandText("turnspeeds 640 1280 320 320");
}

TEST_F(TicRunner, HoldingLeftTurnsSlowForFiveTicsThenFast)
{
	ExecuteCommandText("+left");
	std::vector<int> yaws;
	for (int i = 0; i < 7; i++)
		yaws.push_back(Build().ucmd.yaw);
	EXPECT_EQ(yaws, (std::vector<int>{320, 320, 320, 320, 320, 1280, 1280}));

	ExecuteCommandText("-left");
	Build();
	dupfactor = 2;
	ExecuteCommandText("+left");
	yaws.clear();
	for (int i = 0; i < 3; i++)
		yaws.push_back(Build().ucmd.yaw);
	EXPECT_EQ(yaws, (std::vector<int>{320, 320, 1280}));
}

TEST_F(TicRunner, LandGivesUpmoveMinus32768WhateverTheFlyKeysSay)
{
	ExecuteCommandText("+moveup");
	ExecuteCommandText("land");
	EXPECT_EQ(Build().ucmd.upmove, -32768);
	EXPECT_EQ(Build().ucmd.upmove, 768);
}

TEST_F(TicRunner, Turn180SetsTheTurnButtonOnTheNextCommandOnly)
{
	ExecuteCommandText("turn180");
	EXPECT_EQ(Build().ucmd.buttons & BT_TURN180, BT_TURN180);
	EXPECT_EQ(Build().ucmd.buttons & BT_TURN180, 0u);
}

// ---- the net command stream ----

TEST_F(TicRunner, WritesWithNoOpenBufferAreDroppedAndBuffersGrowAsNeeded)
{
	Net_ResetOutgoing();
	Net_WriteInt8(NetPrint);
	int length = -1;
	Net_OutgoingBytes(0, &length);
	EXPECT_EQ(length, 0);

	Net_NewOutTic();
	std::string text(300, 'x');
	Net_WriteInt8(NetPrint);
	Net_WriteString(text.c_str());
	const uint8_t *bytes = Net_OutgoingBytes(0, &length);
	ASSERT_EQ(length, 302);
	EXPECT_EQ(bytes[0], NetPrint);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes + 1)), text);
}

// The old freelook limit's pitch limits go into the command stream only while a game the user
// started is played: not at the title, and not into a demo being played back, whose player's
// limits would change under it.
TEST_F(TicRunner, TheOldFreelookLimitIsSentOnlyWhileAUserGamePlays)
{
	struct Case
	{
		int State;
		bool Playback;
		bool Sent;
	};
	const Case cases[] = {
	    {GameState_Level, false, true},
	    {GameState_Level, true, false},
	    {GameState_TitleLevel, false, false},
	    {GameState_TitlePage, false, false},
	};
	// As after the start-up, CVar changes call their callbacks.
	C_RunCVarCallbacks();
	FBaseCVar *limit = FindConsoleVariable("cl_oldfreelooklimit");
	ASSERT_NE(limit, nullptr);
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "state " << c.State << ", playback " << c.Playback);
		gamestate = c.State;
		demoplayback = c.Playback;
		Net_ResetOutgoing();
		Net_NewOutTic();
		limit->SetValue(limit->GetValueAs(CVAR_Bool).Bool ? "0" : "1");
		int length = 0;
		const uint8_t *bytes = Net_OutgoingBytes(0, &length);
		if (c.Sent)
		{
			ASSERT_EQ(length, 3);
			EXPECT_EQ(bytes[0], NetPitchLimits);
		}
		else
			EXPECT_EQ(length, 0);
	}
	demoplayback = false;
	gamestate = GameState_Level;
	limit->ResetToDefault();
	Net_ResetOutgoing();
}

// A tic's commands stay within the cap whatever is written: the command that would cross it is
// dropped whole, also the values still to come after the crossing, and the commands before and
// after it stay.
TEST_F(TicRunner, ACommandThatWouldCrossTheTicCapIsDroppedWhole)
{
	Net_ResetOutgoing();
	Net_NewOutTic();
	Net_WriteInt8(NetPrint);
	Net_WriteString(std::string(200, 'a').c_str());
	EXPECT_TRUE(Net_CommandFits(100));
	EXPECT_FALSE(Net_CommandFits(200));
	Net_WriteInt8(NetGiveCheat); // a string and four bytes: the string crosses
	Net_WriteString(std::string(200, 'b').c_str());
	EXPECT_FALSE(Net_CommandFits(1)) << "the rest of a dropped command is still to come";
	Net_WriteInt32(77);
	EXPECT_TRUE(Net_CommandFits(2));
	Net_WriteInt8(NetPitchLimits);
	Net_WriteInt8(10);
	Net_WriteInt8(20);
	int length = 0;
	const uint8_t *bytes = Net_OutgoingBytes(0, &length);
	ASSERT_EQ(length, 202 + 3);
	EXPECT_EQ(bytes[0], NetPrint);
	EXPECT_EQ(bytes[202], NetPitchLimits);
	EXPECT_EQ(bytes[204], 20);

	// A single write far over the cap leaves the stream as it was.
	Net_WriteInt8(NetPrint);
	Net_WriteString(std::string(20000, 'c').c_str());
	Net_OutgoingBytes(0, &length);
	EXPECT_EQ(length, 205);
	EXPECT_LE(length, NET_MAXTICCOMMANDBYTES);
}

TEST_F(TicRunner, EveryCommandIsSkippedByItsLengthRules)
{
	struct Case
	{
		int Id;
		std::vector<uint8_t> Args;
	};
	const Case cases[] = {
	    {NetPrint, {'a', 'b', 0}},
	    {NetServerCVarChanged, {0x02, 'a', 'b', 1}},
	    {NetServerCVarChanged, {0x42, 'a', 'b', 0, 0, 0, 5}},
	    {NetServerCVarChanged, {0xC1, 'a', 'x', 'y', 0}},
	    {NetServerCVarFlag, {0x01, 'a', 0x23}},
	    {NetPause, {}},
	    {NetSaveGame, {'f', 0, 'd', 0}},
	    {NetRunScript, {0, 7, 2, 0, 0, 0, 1, 0, 0, 0, 2}},
	    {NetRunNamedScript, {'s', 0, 0x81, 0, 0, 0, 9}},
	    {NetScriptCommand, {'c', 0, 0, 2, 7, 8}},
	    {NetSlotSet, {3, 2, 5, 0x81, 0x01}},
	    {NetSlotSetForPlayer, {1, 3, 1, 0x85, 0x02}},
	    {NetSummonArgs, {'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
	    {NetEvent, {'e', 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 1}},
	};
	for (const Case &c : cases)
	{
		std::vector<uint8_t> stream = c.Args;
		stream.push_back(0xEE); // the next command's byte
		const uint8_t *p = stream.data();
		EXPECT_TRUE(Net_SkipCommand(c.Id, &p, stream.data() + stream.size())) << c.Id;
		EXPECT_EQ(size_t(p - stream.data()), c.Args.size()) << c.Id;
		// Cut short by one byte, the skip reports it and stays inside.
		if (!c.Args.empty())
		{
			p = stream.data();
			const uint8_t *end = stream.data() + c.Args.size() - 1;
			EXPECT_FALSE(Net_SkipCommand(c.Id, &p, end)) << c.Id;
			EXPECT_LE(p, end) << c.Id;
		}
	}
}

TEST_F(TicRunner, AnUnassignedCommandIsARecoverableError)
{
	for (int id : {3, 22, 45, 64, 76, 200})
	{
		const uint8_t bytes[1] = {0};
		const uint8_t *p = bytes;
		try
		{
			Net_ExecuteCommand(id, &p, bytes + 1, 0);
			ADD_FAILURE() << id;
		}
		catch (const CRecoverableError &error)
		{
			EXPECT_EQ(std::string(error.what()), "Unknown net command: " + std::to_string(id));
		}
	}
}

TEST_F(TicRunner, CommandsOfATicInsideADupGroupWaitForTheGroupsFirstTic)
{
	dupfactor = 2;
	const uint8_t bytes[] = {NetSaveGame, 'f', 0, 'd', 0, NetPrint, 'o', 'k', '\n', 0};
	playerstreams[0][3].SetData(bytes, sizeof(bytes));
	gametic = 7;
	Net_RunCommands(0, 3);
	EXPECT_EQ(playerstreams[0][3].Size(), int(sizeof(bytes)));
	EXPECT_EQ(Printed, "");
	gametic = 6;
	Net_RunCommands(0, 3);
	EXPECT_EQ(Printed, "ok\n");
	EXPECT_EQ(playerstreams[0][3].GetData(), nullptr);
}

// ---- the one-node packet path ----

TEST_F(TicRunner, ATicLoopsBackToNodeZeroWithItsCommandAndNetCommands)
{
	ExecuteCommandText("+attack");
	Net_WriteInt8(NetPrint);
	Net_WriteString("hi");
	AdvanceTics(1);
	NetUpdate();
	EXPECT_EQ(localtic, 1);
	EXPECT_EQ(nodetics[0], 1);
	EXPECT_EQ(playercmds[0][0].ucmd.buttons, BT_ATTACK | BT_RUN);
	int size = 0;
	const uint8_t *data = playerstreams[0][0].GetData(&size);
	ASSERT_EQ(size, 4);
	EXPECT_EQ(std::vector<uint8_t>(data, data + size), (std::vector<uint8_t>{NetPrint, 'h', 'i', 0}));

	// The runner hands both to the player and runs the command.
	TryRunTics(D_RunEngineTic);
	EXPECT_EQ(gametic, 1);
	EXPECT_EQ(players[0].cmd.ucmd.buttons, BT_ATTACK | BT_RUN);
	EXPECT_EQ(Printed, "hi");
}

TEST_F(TicRunner, ExpandTicMapsLowBytesAcrossAMultipleOf256)
{
	localtic = 250;
	EXPECT_EQ(Net_ExpandTic(3), 259);
	EXPECT_EQ(Net_ExpandTic(240), 240);
	localtic = 260;
	EXPECT_EQ(Net_ExpandTic(250), 250);
	EXPECT_EQ(Net_ExpandTic(4), 260);
}

TEST_F(TicRunner, APacketWhoseLengthDisagreesIsDropped)
{
	// One tic: consistency, a string command without its terminator, then no marker.
	const uint8_t packet[] = {0x01, 0x00, 0x00, 0x00, 0x00, NetPrint, 'a', 'b'};
	memcpy(doomcom.data, packet, sizeof(packet));
	Net_SendPacket(0, int(sizeof(packet)));
	EXPECT_FALSE(Net_GetPacket());
	EXPECT_NE(Printed.find("Bad packet length 8 (calculated"), std::string::npos) << Printed;
	Net_ReceivePackets();
	EXPECT_EQ(nodetics[0], 0);
}

// ---- the runner ----

namespace
{
	// A game ticker that checks which tics run net commands and flag drift.
	struct Record
	{
		static inline bool OddRan;
		static inline int Flagged;
		static void Tic()
		{
			const int slot = (gametic / 2) % 36;
			// Drift in every early check: none of them may count.
			if (gametic % 2 == 0 && gametic <= 72) consistencytable[0][slot] ^= 0x5555;
			if (gametic == 100) consistencytable[0][slot] ^= 1;
			if (gametic % 2 == 1)
			{
				const uint8_t print[] = {NetPrint, 'o', 'd', 'd', 0};
				playerstreams[0][slot].SetData(print, sizeof(print));
			}
			G_TakePlayerCommands(uint32_t(gametic) * 7919u);
			if (gametic % 2 == 1)
			{
				OddRan = OddRan || playerstreams[0][slot].Size() == 0;
				playerstreams[0][slot].SetData(nullptr, 0);
			}
			if (players[0].inconsistent != 0 && Flagged == 0) Flagged = gametic;
		}
	};

	// A game ticker that fails.
	struct Broken
	{
		static inline const char *Message;
		static void Tic() { throw CRecoverableError(Message); }
	};
} // namespace

TEST_F(TicRunner, DupfactorThreeOrsTheButtonsAndAveragesTheMoves)
{
	dupfactor = 3;
	Net_ResetState();
	ExecuteCommandText("+forward");
	ExecuteCommandText("+attack");
	AdvanceTics(1);
	NetUpdate();
	ExecuteCommandText("-attack");
	ExecuteCommandText("+use");
	AdvanceTics(1);
	NetUpdate();
	ExecuteCommandText("-use");
	ExecuteCommandText("-forward");
	ExecuteCommandText("+jump");
	AdvanceTics(1);
	NetUpdate();
	ASSERT_EQ(localtic, 3);
	const int average = 2 * forwardsteps[1] * 256 / 3;
	EXPECT_EQ(localring[0].ucmd.buttons & (BT_ATTACK | BT_USE | BT_JUMP), BT_ATTACK | BT_USE | BT_JUMP);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(localring[i].ucmd.forwardmove, average) << i;
	// The group travels as one transmitted tic carrying the first slot's command.
	EXPECT_EQ(nodetics[0], 1);
	EXPECT_EQ(playercmds[0][0].ucmd.buttons & (BT_ATTACK | BT_USE | BT_JUMP), BT_ATTACK | BT_USE | BT_JUMP);
	EXPECT_EQ(playercmds[0][0].ucmd.forwardmove, average);
}

TEST_F(TicRunner, BuildingStopsSeventeenTransmittedTicsAhead)
{
	for (int dup : {1, 2, 5})
	{
		dupfactor = dup;
		Net_ResetState();
		lastnetupdatetic = I_TicCount(35);
		AdvanceTics(400);
		NetUpdate();
		EXPECT_EQ(localtic - gametic, 17 * dup) << dup;
	}
}

TEST_F(TicRunner, WithDupfactorTwoCommandsAndConsistencyRunOnEvenTicsAndNoneIsFlaggedInTheFirst72)
{
	dupfactor = 2;
	netgame = true;
	Net_ResetState();
	FakeStepPerRead = SEC / 1000;
	Record::OddRan = false;
	Record::Flagged = 0;
	for (int pass = 0; pass < 1000 && gametic < 150; pass++)
	{
		AdvanceTics(1);
		TryRunTics(Record::Tic);
	}
	ASSERT_GE(gametic, 150) << localtic << " " << nodetics[0];
	EXPECT_FALSE(Record::OddRan);
	EXPECT_EQ(Printed.find("odd"), std::string::npos);
	EXPECT_EQ(Record::Flagged, 100);
	EXPECT_EQ(players[0].inconsistent, 100 - 72);
}

TEST_F(TicRunner, ARecoverableErrorIsPrintedAndTheLoopGoesOn)
{
	for (const char *message : {"The map is broken", ""})
	{
		Broken::Message = message;
		Printed.clear();
		gameaction = GameAction_None;
		AdvanceTics(1);
		EXPECT_FALSE(D_RunMainLoopPass(Broken::Tic));
		EXPECT_EQ(Printed, *message ? "\nThe map is broken\n" : "");
		EXPECT_EQ(gameaction, GameAction_FullConsole);
		EXPECT_EQ(gametic, 0);
	}
	AdvanceTics(1);
	EXPECT_FALSE(D_RunMainLoopPass(D_RunEngineTic));
	EXPECT_EQ(gametic, 1);
}

TEST_F(TicRunner, DebugRestartEndsThePassAfterItAndReplacesTheFileOptions)
{
	FString args[] = {"tarvex", "-file", "a.wad", "b.wad", "-iwad", "doom2.wad", "-nomonsters"};
	ProgramArgs.AppendArgs(7, args);
	ExecuteCommandText("debug_restart -file c.wad");
	EXPECT_EQ(ProgramArgs.FindOption("-iwad"), 0);
	const int file = ProgramArgs.FindOption("-file");
	ASSERT_GT(file, 0);
	EXPECT_STREQ(ProgramArgs.GetArg(file + 1), "c.wad");
	EXPECT_GT(ProgramArgs.FindOption("-nomonsters"), 0);
	AdvanceTics(1);
	EXPECT_TRUE(D_RunMainLoopPass(D_RunEngineTic));
	EXPECT_FALSE(restart_requested);
	ProgramArgs.ClearArgs();
}

TEST_F(TicRunner, SingleTicModeRunsOneTicPerPassWhateverTheClockSays)
{
	singletic_mode = true;
	AdvanceTics(10);
	EXPECT_FALSE(D_RunMainLoopPass(D_RunEngineTic));
	EXPECT_EQ(gametic, 1);
	EXPECT_EQ(localtic, 1);
	EXPECT_FALSE(D_RunMainLoopPass(D_RunEngineTic));
	EXPECT_EQ(gametic, 2);
	singletic_mode = false;
}

// The listener follows the console player's view after a tic run by hand, as after the tic
// runner's: with no camera to hear from, what the sound engine last heard from goes.
TEST_F(TicRunner, ATicRunByHandMovesTheSoundListenerToTheConsolePlayersView)
{
	FGameSoundRecorder sounds;
	for (const bool byHand : {false, true})
	{
		SCOPED_TRACE(byHand ? "single tic" : "tic runner");
		FListenerState &listener = TheSoundEngine->GetListener();
		listener.Valid = true;
		listener.Position = {64, 32, 16};
		singletic_mode = byHand;
		AdvanceTics(1);
		D_RunMainLoopPass(D_RunEngineTic);
		EXPECT_FALSE(listener.Valid);
		EXPECT_EQ(listener.Position.X, 0);
	}
	singletic_mode = false;
}

TEST_F(TicRunner, TheJoysticksAreReadOncePerGameTicThatPassedAndAgainAfterTheTicsRestart)
{
	testsupport::FFakeJoystick &joystick = *testsupport::FFakeJoystick::Add();
	singletic_mode = true;
	D_RunMainLoopPass(D_RunEngineTic); // whatever an earlier game left, the last tic is now this one
	joystick.Polls = 0;
	for (int pass = 0; pass < 3; pass++)
		D_RunMainLoopPass(D_RunEngineTic);
	EXPECT_EQ(joystick.Polls, 3);
	// An error's clean-up starts the tics at 0 again; the next pass still reads the stick.
	for (int pass = 0; pass < 5; pass++)
		D_RunMainLoopPass(D_RunEngineTic);
	Net_ResetState();
	joystick.Polls = 0;
	D_RunMainLoopPass(D_RunEngineTic);
	EXPECT_EQ(joystick.Polls, 1);
	singletic_mode = false;
	testsupport::FFakeJoystick::RemoveAll();
}

TEST_F(TicRunner, EndgameAsksForTheFullConsoleOutsideNetGames)
{
	netgame = true;
	ExecuteCommandText("endgame");
	EXPECT_EQ(gameaction, GameAction_None);
	netgame = false;
	ExecuteCommandText("endgame");
	EXPECT_EQ(gameaction, GameAction_FullConsole);
}

// ---- the pace on the real clock ----

namespace
{
	double ProcessSeconds()
	{
		timespec t;
		clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
		return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
	}
	double WallSeconds()
	{
		timespec t;
		clock_gettime(CLOCK_MONOTONIC, &t);
		return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
	}
} // namespace

TEST_F(TicRunner, WithoutARenderDeviceTheLoopWaitsForTheClockInsteadOfSpinning)
{
	I_SetClockSource(nullptr, nullptr);
	struct Pace
	{
		double Wall, Cpu;
	};
	auto run = [](double scale, int tics) -> Pace
	{
		TimeScale = scale;
		I_StartClock();
		I_MarkFrameStart();
		Net_StartLocalGame();
		lastnetupdatetic = prevrunnertic = runnertic = 0;
		const double wall = WallSeconds(), cpu = ProcessSeconds();
		while (gametic < tics)
			D_RunMainLoopPass(D_RunEngineTic);
		return {WallSeconds() - wall, ProcessSeconds() - cpu};
	};
	const Pace normal = run(1.0, 35);
	EXPECT_GT(normal.Wall, 0.9);
	EXPECT_LT(normal.Wall, 2.0);
	// The last two milliseconds of each tic the clock polls; the rest is sleep.
	EXPECT_LT(normal.Cpu, normal.Wall * 0.5);
	const Pace fast = run(20.0, 140);
	EXPECT_GT(fast.Wall, 0.15);
	EXPECT_LT(fast.Wall, 0.6);
	TimeScale = 1.0;
}
