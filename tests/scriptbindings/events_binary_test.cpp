// Event handlers in the running program: a small mod's handlers, named in GAMEINFO and MAPINFO,
// hear a Freedoom map load, its things spawn, die and go, console and network events, a level
// change, and come back with a saved game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Each test writes a mod with WriteMod, starts the program on it with Run and judges the text
	// it printed. The mods' handlers mark their lines with "ev: ", so ProbeLines can pick them out
	// of the engine's own output and the tests can compare their order.
	class EventsBinary : public ::testing::Test
	{
	protected:
		// Made anew for each test and deleted after it, so neither the mod nor run.cfg carries
		// over from one test to the next.
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string path = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			Home = testsupport::MakeHome("tarvex_events_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// Both files are opened for overwriting, so a second call in the same test replaces the
		// mod instead of adding to it. BadHandlerClassesStopTheGameWithTheirMessage relies on that
		// in its loop.
		void WriteMod(const std::string &kscript, const std::string &mapinfo)
		{
			std::filesystem::create_directories(Home / "mod");
			// The stream is a temporary that is flushed and closed at the end of the statement, so
			// the file is complete on disk before Run starts the program.
			std::ofstream(Home / "mod" / "KSCRIPT") << kscript;
			std::ofstream(Home / "mod" / "MAPINFO") << mapinfo;
		}

		// `script` holds console commands parted by ";" or line breaks. It goes into run.cfg,
		// while `args` goes on the command line ahead of -exec. A script has to end in quit, or
		// the program would go on running.
		testsupport::FCommandResult Run(const std::string &args, const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod " + args +
			                                " -exec run.cfg")
			    .Home(Home)
			    .Run();
		}
	};

	// The lines of `output` that start with one of the probes' words, in order.
	std::vector<std::string> ProbeLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
		{
			// rfind with position 0 can match at the start alone, so this is a starts-with test:
			// "ev: tick" is kept as "tick", while a line with "ev: " further along is passed over.
			// The 4 is the length of the mark.
			if (line.rfind("ev: ", 0) == 0) lines.push_back(line.substr(4));
		}
		return lines;
	}

	// Compares whole lines, unlike Count, which compares beginnings. `from` lets a caller look for
	// an event after one it has already found. With no match the result is npos, which callers
	// must rule out before using it as an index.
	size_t IndexOf(const std::vector<std::string> &lines, const std::string &line, size_t from = 0)
	{
		for (size_t i = from; i < lines.size(); i++)
		{
			if (lines[i] == line) return i;
		}
		return std::string::npos;
	}

	// A prefix that is a whole line also counts longer lines beginning with it, so callers end a
	// word with a space where that matters, as in "net ".
	size_t Count(const std::vector<std::string> &lines, const std::string &prefix)
	{
		size_t n = 0;
		// The comparison binds tighter than +=, so each line adds 1 or 0.
		for (const std::string &line : lines)
			n += line.rfind(prefix, 0) == 0;
		return n;
	}

	// Shared by the first test and by BadHandlerClassesStopTheGameWithTheirMessage, which names
	// EvMarker and EvStatic where they are not allowed. The class names and printed words are
	// matched literally in both tests, so a change here has to be made there too.
	const char *const Handlers = R"(version "4.13"
class EvMarker : Actor
{
	Default { +NOBLOCKMAP +NOGRAVITY }
	States { Spawn: TNT1 A -1; Stop; }
}

class EvStatic : StaticEventHandler
{
	override void OnRegister() { Console.Printf("ev: static registered"); }
	override void OnEngineInitialize() { Console.Printf("ev: engine initialised"); }
	override void WorldLoaded(WorldEvent e) { Console.Printf("ev: static loaded %s", level.MapName); }
	override void WorldThingSpawned(WorldEvent e) { if (e.Thing is "EvMarker") Console.Printf("ev: spawned static"); }
	override void WorldThingDestroyed(WorldEvent e) { if (e.Thing is "EvMarker") Console.Printf("ev: destroyed static"); }
}

// Registered first, but its Order puts it behind EvFirst.
class EvSecond : EventHandler
{
	override void OnRegister() { SetOrder(2); Console.Printf("ev: second registered"); }
	override void WorldLoaded(WorldEvent e) { Console.Printf("ev: WorldLoaded %s", level.MapName); }
	override void WorldUnloaded(WorldEvent e) { Console.Printf("ev: WorldUnloaded to %s", e.NextMap); }
	override void PlayerEntered(PlayerEvent e) { Console.Printf("ev: PlayerEntered %d", e.PlayerNumber); }
	override void WorldThingDied(WorldEvent e)
	{
		Console.Printf("ev: WorldThingDied %s", e.Thing.GetClassName());
	}
	override void WorldThingSpawned(WorldEvent e) { if (e.Thing is "EvMarker") Console.Printf("ev: spawned second"); }
	override void WorldThingDestroyed(WorldEvent e) { if (e.Thing is "EvMarker") Console.Printf("ev: destroyed second"); }
	override void ConsoleProcess(ConsoleEvent e)
	{
		Console.Printf("ev: console %s %d %d %d player %d manual %d", e.Name, e.Args[0], e.Args[1], e.Args[2], e.Player, e.IsManual);
		if (e.Name == "find") Console.Printf("ev: found %d %d %d", EventHandler.Find("EvFirst") != null, EventHandler.Find("StaticEventHandler") != null, StaticEventHandler.Find("EvStatic") != null);
	}
	// The world is changed by network events: ConsoleProcess runs in ui code.
	override void NetworkProcess(ConsoleEvent e)
	{
		if (e.Name == "mark")
		{
			Actor.Spawn("EvMarker", ThinkerIterator.Create("PlayerPawn").Next() is "Actor" ? Actor(ThinkerIterator.Create("PlayerPawn").Next()).pos : (0, 0, 0));
			return;
		}
		if (e.Name == "zap")
		{
			let it = ThinkerIterator.Create("EvMarker");
			Actor mo;
			while ((mo = Actor(it.Next())) != null) mo.Destroy();
			return;
		}
		Console.Printf("ev: net %s %d %d %d player %d manual %d", e.Name, e.Args[0], e.Args[1], e.Args[2], e.Player, e.IsManual);
	}
}

class EvFirst : EventHandler
{
	override void OnRegister() { SetOrder(1); }
	override void WorldThingSpawned(WorldEvent e) { if (e.Thing is "EvMarker") Console.Printf("ev: spawned first"); }
	override void WorldThingDestroyed(WorldEvent e) { if (e.Thing is "EvMarker") Console.Printf("ev: destroyed first"); }
	// Without a renderer or an input queue these are never sent.
	override void RenderOverlay(RenderEvent e) { Console.Printf("ev: render"); }
	override bool UiProcess(UiEvent e) { Console.Printf("ev: ui"); return false; }
	override bool InputProcess(InputEvent e) { Console.Printf("ev: input"); return false; }
}
)";

	// One run covers the whole life of a map, since what is checked is mostly the order of events
	// relative to each other. The marker actor gives a spawn and a destruction that the script
	// itself sets off, apart from the map's own things.
	TEST_F(EventsBinary, HandlersHearTheMapItsThingsAndTheConsoleInTheirOrder)
	{
		// EvSecond stands before EvFirst, so list order and Order disagree and the spawn checks
		// can tell which one rules. Its second mention checks that a repeated name does not make a
		// second handler.
		WriteMod(Handlers,
		         "gameinfo { AddEventHandlers = \"EvStatic\", \"EvSecond\", \"EvFirst\", \"EvSecond\" }\n");
		// The statistics screen counts, pauses and shows its banner before MAP02 begins: the quit
		// waits well past all that. A network event typed at the console runs some tics later:
		// the marker's waits leave it time to land in MAP01.
		const auto r = Run("+map MAP01 +wi_autoadvance 1 +i_timescale 100000",
		                   "wait 3; netevent mark; wait 30; netevent zap; wait 30; kill monsters; wait 3; "
		                   "event hello 7 -2; event find; event; netevent ping 1 2 3; netevent; "
		                   "netevent a 1 2 3 4; wait 3; changemap MAP02; wait 1200; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> ev = ProbeLines(r.Output);
		// The static handler exists from start-up on, once; it hears that the engine is up at the
		// very end of the start-up, after the command line's map has been entered.
		EXPECT_EQ(IndexOf(ev, "static registered"), 0u) << r.Output;
		EXPECT_EQ(Count(ev, "static registered"), 1u) << r.Output;
		// This count must hold for the next comparison to mean anything: a missing line would give
		// npos, which is greater than every index and would pass.
		EXPECT_EQ(Count(ev, "engine initialised"), 1u) << r.Output;
		EXPECT_GT(IndexOf(ev, "engine initialised"), IndexOf(ev, "PlayerEntered 0")) << r.Output;
		EXPECT_GT(r.Output.find("ev: engine initialised"), r.Output.find("MAP01 - Hydroelectric Plant"))
		    << r.Output;
		// Named twice in GAMEINFO, made once per level.
		EXPECT_EQ(Count(ev, "second registered"), 2u) << r.Output;

		const size_t loaded = IndexOf(ev, "static loaded MAP01");
		// npos must stop the test here, because the next lines index the neighbours of `loaded`.
		ASSERT_NE(loaded, std::string::npos) << r.Output;
		// The player enters before the map is reported as loaded, and the static handler hears of
		// the load before the level's own handler does.
		EXPECT_EQ(ev[loaded - 1], "PlayerEntered 0");
		EXPECT_EQ(ev[loaded + 1], "WorldLoaded MAP01");

		// Spawning walks the static handlers, then the level's by Order; going walks it back.
		const size_t spawned = IndexOf(ev, "spawned static");
		ASSERT_NE(spawned, std::string::npos) << r.Output;
		EXPECT_EQ(ev[spawned + 1], "spawned first");
		EXPECT_EQ(ev[spawned + 2], "spawned second");
		// The reverse walk starts at the highest Order: EvSecond with 2, EvFirst with 1, then the
		// static handler. Finding the first of the three and checking the two lines after it
		// proves that nothing came between them.
		const size_t destroyed = IndexOf(ev, "destroyed second");
		ASSERT_NE(destroyed, std::string::npos) << r.Output;
		EXPECT_EQ(ev[destroyed + 1], "destroyed first");
		EXPECT_EQ(ev[destroyed + 2], "destroyed static");

		EXPECT_EQ(Count(ev, "render"), 0u) << r.Output;
		EXPECT_GE(Count(ev, "WorldThingDied "), 1u) << r.Output;
		// The deaths come from "kill monsters". Naming one class shows that the event's Thing is
		// the dead actor and still gives its class name.
		EXPECT_NE(IndexOf(ev, "WorldThingDied ZombieMan"), std::string::npos) << r.Output;

		// "event hello 7 -2" leaves out the third argument, which arrives as 0. A console event
		// belongs to no player, hence -1, while the network event below carries player 0.
		EXPECT_NE(IndexOf(ev, "console hello 7 -2 0 player -1 manual 1"), std::string::npos) << r.Output;
		// Find matches exact classes only, in its own list.
		EXPECT_NE(IndexOf(ev, "found 1 0 1"), std::string::npos) << r.Output;
		// Printed for the bare "event" in the script, which has no name to send.
		EXPECT_NE(r.Output.find("Usage: event <name> [arg1] [arg2] [arg3]\n"), std::string::npos) << r.Output;
		EXPECT_NE(IndexOf(ev, "net ping 1 2 3 player 0 manual 1"), std::string::npos) << r.Output;
		// Four other netevent lines leave no "net " line: mark and zap return before the print,
		// and the bare netevent and the one with four arguments end in the usage text.
		EXPECT_EQ(Count(ev, "net "), 1u) << r.Output;
		const std::string usage = "Usage: netevent <name> [arg1] [arg2] [arg3]\n";
		const size_t first = r.Output.find(usage);
		ASSERT_NE(first, std::string::npos) << r.Output;
		// The usage text is due twice, once for no name and once for too many arguments, so the
		// search goes on from just past the start of the first hit.
		EXPECT_NE(r.Output.find(usage, first + 1), std::string::npos) << r.Output;

		const size_t unloaded = IndexOf(ev, "WorldUnloaded to MAP02");
		ASSERT_NE(unloaded, std::string::npos) << r.Output;
		// The search starts at the unload, so both lines belong to the arrival in MAP02. If both
		// were missing, npos + 1 would wrap to 0 and still differ from npos, so the check cannot
		// pass on absent lines.
		EXPECT_EQ(IndexOf(ev, "static loaded MAP02", unloaded) + 1,
		          IndexOf(ev, "WorldLoaded MAP02", unloaded))
		    << r.Output;
	}

	// The handlers are registered in the order 5, 0, 5, -1, so the sorted order differs from the
	// list, and the two fives show what decides a tie.
	TEST_F(EventsBinary, TheListRunsByOrderWithTiesInRegistrationOrderAndShutsDownBackwards)
	{
		// EvOrdered holds the probes and is not itself named in GAMEINFO; its children differ only
		// in Wanted. EvQuiet derives straight from EventHandler, so it adds the one "tick" line
		// and no line on load or unregistering.
		WriteMod(R"(version "4.13"
class EvOrdered : EventHandler
{
	virtual int Wanted() { return 0; }
	override void OnRegister() { SetOrder(Wanted()); }
	override void OnUnregister() { Console.Printf("ev: unregistered %s", GetClassName()); }
	override void WorldLoaded(WorldEvent e) { Console.Printf("ev: loaded %s %d", GetClassName(), Order); }
	override void PlayerSpawned(PlayerEvent e) { Console.Printf("ev: spawned player %d in %s", e.PlayerNumber, GetClassName()); }
}
class EvFiveA : EvOrdered { override int Wanted() { return 5; } }
class EvZero : EvOrdered { override int Wanted() { return 0; } }
class EvFiveB : EvOrdered { override int Wanted() { return 5; } }
class EvMinus : EvOrdered { override int Wanted() { return -1; } }
// Overrides WorldTick alone: no other event reaches it.
class EvQuiet : EventHandler
{
	override void WorldTick() { if (level.maptime == 1) Console.Printf("ev: tick"); }
}
)",
		         "gameinfo { AddEventHandlers = \"EvFiveA\", \"EvZero\", \"EvFiveB\", \"EvMinus\", "
		         "\"EvQuiet\" }\n");
		// The level change is what takes MAP01's handlers down, and with that come the
		// "unregistered" lines.
		const auto r = Run("+map MAP01 +wi_autoadvance 1 +i_timescale 100000",
		                   "wait 3; changemap MAP02; wait 1200; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> ev = ProbeLines(r.Output);
		// Going up, the order is -1, 0, 5, 5 with EvFiveA ahead of EvFiveB as listed; going down
		// it is the exact reverse, ties included. All handlers hear PlayerSpawned before the first
		// of them hears WorldLoaded.
		const std::vector<std::string> expected = {"spawned player 0 in EvMinus",
		                                           "spawned player 0 in EvZero",
		                                           "spawned player 0 in EvFiveA",
		                                           "spawned player 0 in EvFiveB",
		                                           "loaded EvMinus -1",
		                                           "loaded EvZero 0",
		                                           "loaded EvFiveA 5",
		                                           "loaded EvFiveB 5",
		                                           "tick",
		                                           "unregistered EvFiveB",
		                                           "unregistered EvFiveA",
		                                           "unregistered EvZero",
		                                           "unregistered EvMinus"};
		// Stops the test when there are too few lines, since the range built next would run past
		// the end of `ev`.
		ASSERT_GE(ev.size(), expected.size()) << r.Output;
		// Only the first 13 lines are compared, because MAP02 makes the same handlers again and
		// they print their lines a second time.
		EXPECT_EQ(std::vector<std::string>(ev.begin(), ev.begin() + long(expected.size())), expected)
		    << r.Output;
	}

	TEST_F(EventsBinary, ACommandOfTypedPairsAndArraysReadsBackAndAWrongKindSendsNothing)
	{
		// In SendNetworkCommand each value follows a code for its kind. Matched with the reads in
		// NetworkCommandProcess, 1 is read by ReadInt8, 6 by ReadString, 4 by ReadFloat, 5 by
		// ReadDouble and 3 by ReadInt. The reads must keep the order of the sends, and the skipped
		// 77 has no read of its own.
		WriteMod(R"(version "4.13"
class EvPairs : EventHandler
{
	override void ConsoleProcess(ConsoleEvent e)
	{
		if (e.Name == "pairs")
		{
			// Code 9 skips its value; the list ends at the last argument without a 0.
			Console.Printf("ev: sent %d", EventHandler.SendNetworkCommand('c', 1, 300, 6, "ab", 9, 77, 4, 2, 5, 0.25, 3, 7.9));
		}
		else if (e.Name == "arrays")
		{
			let buf = new("NetworkBuffer");
			Array<int> small; small.Push(1); small.Push(258);
			Array<double> halves; halves.Push(0.5); halves.Push(-1.5);
			Array<String> words; words.Push("x"); words.Push(""); words.Push("yz");
			buf.AddIntArray(small, 1);
			buf.AddDoubleArray(halves, false);
			buf.AddStringArray(words);
			buf.AddVector4((1, 2, 3, 4));
			EventHandler.SendNetworkBuffer('a', buf);
		}
		else
		{
			Console.Printf("ev: before bad");
			EventHandler.SendNetworkCommand('bad', 3, "text");
			Console.Printf("ev: after bad");
		}
	}
	override void NetworkCommandProcess(NetworkCommand cmd)
	{
		if (cmd.Command == 'c')
		{
			int a = cmd.ReadInt8();
			String b = cmd.ReadString();
			double f = cmd.ReadFloat();
			double d = cmd.ReadDouble();
			int i = cmd.ReadInt();
			Console.Printf("ev: c %d %s %.2f %.2f %d end %d", a, b, f, d, i, cmd.EndOfStream());
		}
		else if (cmd.Command == 'a')
		{
			Array<int> small; small.Push(-1);
			Array<double> halves;
			Array<String> words;
			cmd.ReadIntArray(small, 1);
			cmd.ReadDoubleArray(halves, false);
			cmd.ReadStringArray(words, true);
			Vector4 v = cmd.ReadVector4();
			Console.Printf("ev: a %d %d %d %d %.1f %.1f %d %s %s %.0f %.0f end %d", small.Size(), small[0], small[1], small[2],
				halves[0], halves[1], words.Size(), words[0], words[1], v.x, v.w, cmd.EndOfStream());
		}
		else
		{
			Console.Printf("ev: got %s", cmd.Command);
		}
	}
}
)",
		         "gameinfo { AddEventHandlers = \"EvPairs\" }\n");
		// The commands ride tics the fast clock's builder may have made up to a ring's length (36
		// tics) ahead of the game: the bad one waits for the good ones to have arrived (a busy
		// sanitizer run read none of them after the abort), and the quit, on a line whose waits
		// count from the file's start, waits past it.
		const auto r = Run("+map MAP01 +i_timescale 100000",
		                   "wait 3; event pairs; event arrays; wait 110; event bad\nwait 230; quit");
		const std::vector<std::string> ev = ProbeLines(r.Output);
		EXPECT_NE(IndexOf(ev, "sent 1"), std::string::npos) << r.Output;
		// 300 keeps its low 8 bits; 7.9 is truncated toward zero.
		EXPECT_NE(IndexOf(ev, "c 44 ab 2.00 0.25 7 end 1"), std::string::npos) << r.Output;
		// The ints were sent one byte wide, so 258 arrives as 2. They are added behind the -1
		// already in the array, which makes three. The empty string is dropped on reading, so "x",
		// "", "yz" comes back as two words. The last two numbers are the first and last parts of
		// the vector.
		EXPECT_NE(IndexOf(ev, "a 3 -1 1 2 0.5 -1.5 2 x yz 1 4 end 1"), std::string::npos) << r.Output;
		// The wrong kind aborts the handler's call.
		EXPECT_NE(r.Output.find("Invalid parameter in network command function, int expected"),
		          std::string::npos)
		    << r.Output;
		// Shows that the handler did reach the bad call, so the missing "after bad" means it was
		// cut short there and not that it never ran.
		EXPECT_NE(IndexOf(ev, "before bad"), std::string::npos) << r.Output;
		EXPECT_EQ(IndexOf(ev, "after bad"), std::string::npos) << r.Output;
	}

	TEST_F(EventsBinary, AnArrayCountPastItsPayloadReadsNoMoreThanThePayloadHolds)
	{
		// A count of 2^32 - 1 that no sender writes: read as it stands, each of the eight commands
		// would have every node walk four billion elements.
		WriteMod(R"(version "4.13"
class EvCount : EventHandler
{
	override void ConsoleProcess(ConsoleEvent e)
	{
		for (int i = 0; i < 8; i++)
		{
			let buf = new("NetworkBuffer");
			buf.AddInt(-1);
			buf.AddString("w");
			EventHandler.SendNetworkBuffer('h', buf);
		}
	}
	override void NetworkCommandProcess(NetworkCommand cmd)
	{
		Array<String> words;
		cmd.ReadStringArray(words, true);
		Console.Printf("ev: h %d %s end %d", words.Size(), words[0], cmd.EndOfStream());
	}
}
)",
		         "gameinfo { AddEventHandlers = \"EvCount\" }\n");
		// ConsoleProcess does not look at the event's name, so "huge" merely sets off the eight
		// sends.
		const auto r = Run("+map MAP01", "wait 3; event huge\nwait 70; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// AddInt(-1) stands where the reader expects the array's count, and the single "w" is all
		// that follows. Each command must therefore give one word and be at its end, and all eight
		// must arrive.
		EXPECT_EQ(Count(ProbeLines(r.Output), "h 1 w end 1"), 8u) << r.Output;
	}

	// The cases are a class that does not exist, a class that is no handler at all, and a static
	// handler named for a single map.
	TEST_F(EventsBinary, BadHandlerClassesStopTheGameWithTheirMessage)
	{
		// The script is the same for every case; the MAPINFO text alone decides which error is
		// due.
		const struct
		{
			const char *mapinfo;
			const char *message;
		} cases[] = {
		    {"gameinfo { AddEventHandlers = \"NoSuchHandler\" }\n",
		     "Fatal: unknown event handler class NoSuchHandler"},
		    {"gameinfo { AddEventHandlers = \"EvMarker\" }\n",
		     "Fatal: event handler class EvMarker is not derived from StaticEventHandler"},
		    {"map MAP01 \"Probe\" { EventHandlers = \"EvStatic\" }\n",
		     "Fatal: invalid event handler class EvStatic in MAPINFO!\nMap-specific event handlers cannot be "
		     "static."},
		};
		for (const auto &c : cases)
		{
			WriteMod(Handlers, c.mapinfo);
			// Were the handler accepted, the script would reach quit and the program would end
			// with 0 as in the other tests, so the status check below also catches a missing
			// error.
			const auto r = Run("+map MAP01 +i_timescale 100000", "wait 3; quit");
			EXPECT_NE(r.Output.find(c.message), std::string::npos) << c.mapinfo << r.Output;
			// The engine's error exit, not a crash.
			EXPECT_EQ(r.Status, 255) << c.mapinfo << r.Output;
		}
	}

	// The counter is compared with the level's own clock, which is saved and restored too. Both go
	// up once a tic, so they agree only if the field came back with the value it had at the save.
	TEST_F(EventsBinary, LevelHandlersComeBackWithTheirFieldsFromASavedGame)
	{
		WriteMod(R"(version "4.13"
class EvStatic : StaticEventHandler
{
	override void OnRegister() { Console.Printf("ev: static registered"); }
}
class EvCounter : EventHandler
{
	int ticks;
	override void OnRegister() { SetOrder(5); Console.Printf("ev: counter registered"); }
	override void WorldTick() { ticks++; }
	override void ConsoleProcess(ConsoleEvent e)
	{
		Console.Printf("ev: %s ticks %d maptime %d order %d", e.Name, ticks, level.maptime, Order);
	}
}
)",
		         "gameinfo { AddEventHandlers = \"EvStatic\", \"EvCounter\" }\n");
		// The 60 tics between save and load move the game on past the saved state, so the load has
		// something to undo. The 40 after it let the restored handler tick on before it reports.
		const auto r =
		    Run("+map MAP01 +i_timescale 100000",
		        "wait 10; event before; save probe; wait 60; load probe; wait 40; event after; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> ev = ProbeLines(r.Output);
		// The engine-wide handler outlives the load: it is not registered again as the level's
		// handler is.
		EXPECT_EQ(Count(ev, "static registered"), 1u) << r.Output;
		// Created once for the map; the restored one hears OnRegister again.
		EXPECT_EQ(Count(ev, "counter registered"), 2u) << r.Output;
		// A counter made afresh at the load would lag the level's clock.
		int ticks = -1, maptime = -2, order = 0;
		// The starting values differ from each other, so if no "after" line was printed the
		// comparison of ticks and maptime fails instead of passing on defaults.
		for (const std::string &line : ev)
		{
			// sscanf stops at the first character that does not fit, so the "before" line and the
			// "registered" lines leave the three variables as they were.
			std::sscanf(line.c_str(), "after ticks %d maptime %d order %d", &ticks, &maptime, &order);
		}
		EXPECT_EQ(ticks, maptime) << r.Output;
		EXPECT_EQ(order, 5) << r.Output;
		// Keeps the equality above from being met by a counter and a clock that had both barely
		// started.
		EXPECT_GT(ticks, 10) << r.Output;
	}

	// A hub level entered a second time is reopened from its snapshot: the engine-wide handlers
	// hear it as the level's own do, and neither hears a first visit or a level change as one.
	TEST_F(EventsBinary, BothKindsOfHandlerHearAHubLevelReopened)
	{
		WriteMod(R"(version "4.13"
class EvStatic : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e) { Console.Printf("ev: static %s reopen %d", level.MapName, e.IsReopen); }
}
class EvLevel : EventHandler
{
	override void WorldLoaded(WorldEvent e) { Console.Printf("ev: level %s reopen %d", level.MapName, e.IsReopen); }
}
)",
		         "gameinfo { AddEventHandlers = \"EvStatic\", \"EvLevel\" }\n"
		         "map MAP01 \"one\" { cluster = 1 }\n"
		         "map MAP02 \"two\" { cluster = 1 }\n"
		         "cluster 1 { hub }\n");
		// The three visits are MAP01, MAP02 and MAP01 again. The shared cluster marked as a hub is
		// what keeps MAP01's state for the return.
		const auto r = Run("+map MAP01", "wait 3; changemap MAP02; wait 3; changemap MAP01; wait 3; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The whole output is compared, so an extra or missing load on either side fails as well.
		// The flag is 1 for the third visit alone.
		const std::vector<std::string> expected = {"static MAP01 reopen 0", "level MAP01 reopen 0",
		                                           "static MAP02 reopen 0", "level MAP02 reopen 0",
		                                           "static MAP01 reopen 1", "level MAP01 reopen 1"};
		EXPECT_EQ(ProbeLines(r.Output), expected) << r.Output;
	}

	// Before any map is loaded the primary level still has its manager: the engine-wide handlers
	// tick with the interface and hear console and interface events on the title screen.
	TEST_F(EventsBinary, TheEngineWideHandlersHearTheTitleScreensTicksAndConsole)
	{
		// The tick line is printed once, when the count reaches 3, and not on later ticks.
		WriteMod(R"(version "4.13"
class EvStatic : StaticEventHandler
{
	ui int ticks;
	override void UiTick() { if (++ticks == 3) Console.Printf("ev: ui tick in state %d", gamestate); }
	override void ConsoleProcess(ConsoleEvent e) { Console.Printf("ev: console %s", e.Name); }
	override void InterfaceProcess(ConsoleEvent e) { Console.Printf("ev: interface %s", e.Name); }
}
)",
		         "gameinfo { AddEventHandlers = \"EvStatic\" }\n");
		// No map is given, so the program stays on the title screen. The wait of 5 lets the third
		// tick come before the first event, an order the expected list depends on.
		const auto r = Run("", "wait 5; event a; interfaceevent b; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> expected = {"ui tick in state 3", "console a", "interface b"};
		EXPECT_EQ(ProbeLines(r.Output), expected) << r.Output;
	}

	// EvSender both sends and reads, and EvRereader reads the same command after it, its Order of
	// 1 placing it second.
	TEST_F(EventsBinary, ANetworkCommandCarriesItsPayloadToEveryHandler)
	{
		// The reads mirror the Add calls one for one and in the same order. The values are chosen
		// at the edges: 300 does not fit a byte, -1 shows how 16 bits are read back, and 450 is
		// more than a full turn.
		WriteMod(R"(version "4.13"
class EvSender : EventHandler
{
	override void ConsoleProcess(ConsoleEvent e)
	{
		let buf = new("NetworkBuffer");
		buf.AddInt8(300);
		buf.AddInt16(-1);
		buf.AddInt(-5);
		buf.AddFloat(0.5);
		buf.AddDouble(-2.25);
		buf.AddString("ab");
		buf.AddName('Zap');
		buf.AddMapUnit(1.5);
		buf.AddAngle(450);
		buf.AddVector2((3, 4));
		Console.Printf("ev: sent %d", EventHandler.SendNetworkBuffer('probe', buf));
	}
	override void NetworkCommandProcess(NetworkCommand cmd)
	{
		Console.Printf("ev: %s %d", cmd.Command, cmd.Player);
		int a = cmd.ReadInt8();
		int b = cmd.ReadInt16();
		int c = cmd.ReadInt();
		double d = cmd.ReadFloat();
		double f = cmd.ReadDouble();
		String g = cmd.ReadString();
		Name n = cmd.ReadName();
		double m = cmd.ReadMapUnit();
		double an = cmd.ReadAngle();
		Vector2 v = cmd.ReadVector2();
		Console.Printf("ev: read %d %d %d %.2f %.2f %s %s %.2f %.2f %.0f %.0f end %d", a, b, c, d, f, g, n, m, an, v.x, v.y, cmd.EndOfStream());
		Console.Printf("ev: past end %d %s %d", cmd.ReadInt(), cmd.ReadString(), cmd.EndOfStream());
	}
}
class EvRereader : EventHandler
{
	override void OnRegister() { SetOrder(1); }
	override void NetworkCommandProcess(NetworkCommand cmd)
	{
		Console.Printf("ev: again %d", cmd.ReadInt8());
	}
}
)",
		         "gameinfo { AddEventHandlers = \"EvSender\", \"EvRereader\" }\n");
		const auto r = Run("+map MAP01 +i_timescale 100000", "wait 3; event go; wait 100; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> ev = ProbeLines(r.Output);
		const size_t sent = IndexOf(ev, "sent 1");
		// This has to come before the size check: npos + 4 would wrap round to 3 and could pass
		// it.
		ASSERT_NE(sent, std::string::npos) << r.Output;
		ASSERT_LT(sent + 4, ev.size()) << r.Output;
		EXPECT_EQ(ev[sent + 1], "probe 0") << r.Output;
		// The low 8 bits of 300; 450 degrees wraps to 90.
		EXPECT_EQ(ev[sent + 2], "read 44 65535 -5 0.50 -2.25 ab Zap 1.50 90.00 3 4 end 1") << r.Output;
		// Reading beyond the payload gives 0 and an empty string, which is why two spaces stand
		// together, and the command still reports its end.
		EXPECT_EQ(ev[sent + 3], "past end 0  1") << r.Output;
		// The next handler reads the command from its start.
		EXPECT_EQ(ev[sent + 4], "again 44") << r.Output;
	}

	// EvNewLevel has no WorldLoaded, so each map adds one "loaded" line and the two "new game"
	// lines can be seen to come before it.
	TEST_F(EventsBinary, ANewGameReachesTheEngineWideHandlersBeforeTheLevelsOwn)
	{
		WriteMod(R"(version "4.13"
class EvNewStatic : StaticEventHandler
{
	override void NewGame() { Console.Printf("ev: static new game"); }
	override void WorldLoaded(WorldEvent e) { Console.Printf("ev: loaded %s", level.MapName); }
}
class EvNewLevel : EventHandler
{
	override void NewGame() { Console.Printf("ev: level new game"); }
}
)",
		         "gameinfo { AddEventHandlers = \"EvNewStatic\", \"EvNewLevel\" }\n");
		// The command line's map and the "map" command each start a new game; a level change
		// does not.
		const auto r = Run("+map MAP01 +wi_autoadvance 1 +i_timescale 100000",
		                   "wait 3; map MAP02; wait 3; changemap MAP03; wait 1200; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// MAP03, reached by a level change, has its "loaded" line with no "new game" lines ahead
		// of it.
		const std::vector<std::string> expected = {"static new game", "level new game", "loaded MAP01",
		                                           "static new game", "level new game", "loaded MAP02",
		                                           "loaded MAP03"};
		EXPECT_EQ(ProbeLines(r.Output), expected) << r.Output;
	}

	TEST_F(EventsBinary, ABotEntersAndLeavesThroughTheHandlers)
	{
		// An ofstream creates no directories, so this depends on Home already having
		// .config/tarvex. The file is written before Run because addbot takes its bot from it.
		std::ofstream(Home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
		WriteMod(R"(version "4.13"
class EvPlayers : EventHandler
{
	override void PlayerEntered(PlayerEvent e) { Console.Printf("ev: entered %d", e.PlayerNumber); }
	override void PlayerDisconnected(PlayerEvent e)
	{
		// The body is still in the world while its player leaves.
		Console.Printf("ev: left %d body %d", e.PlayerNumber, players[e.PlayerNumber].mo != null);
	}
}
)",
		         "gameinfo { AddEventHandlers = \"EvPlayers\" }\n");
		const auto r =
		    Run("+map MAP01 +i_timescale 100000", "wait 3; addbot; wait 20; removebots; wait 20; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The player has slot 0 and the bot gets slot 1. "body 1" means that the player's mo was
		// not yet null when PlayerDisconnected ran.
		const std::vector<std::string> expected = {"entered 0", "entered 1", "left 1 body 1"};
		EXPECT_EQ(ProbeLines(r.Output), expected) << r.Output;
	}

	// A bot's slot is handed back with the default user info: the next bot to take it has only
	// the settings its own definition gives, not the colour and team of the bot before it.
	TEST_F(EventsBinary, ABotInAFreedSlotKeepsNothingOfTheBotBefore)
	{
		// First sets a team and Second does not, so a team of 1 on Second could come only from the
		// bot before it.
		std::ofstream(Home / ".config/tarvex/bots.cfg")
		    << "{\n\tname First\n\tteam 1\n}\n{\n\tname Second\n}\n";
		WriteMod(R"(version "4.13"
class EvSlot : EventHandler
{
	override void PlayerEntered(PlayerEvent e)
	{
		let p = players[e.PlayerNumber];
		Console.Printf("ev: %d %s color %06x team %d", e.PlayerNumber, p.GetUserName(), p.GetColor(), p.GetTeam());
	}
}
)",
		         "gameinfo { AddEventHandlers = \"EvSlot\" }\n");
		const auto r = Run("+map MAP01 +i_timescale 100000",
		                   "wait 3; bot_next_color 3; addbot First; wait 20; removebots; wait 20; "
		                   "bot_next_color 11; addbot Second; wait 20; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Both bots get slot 1, one after the other. Second must print the same colour and team as
		// the player, who has the defaults, and not First's 8f0000 and 1.
		const std::vector<std::string> expected = {"0 Player color 40cf00 team 255",
		                                           "1 First color 8f0000 team 1",
		                                           "1 Second color 40cf00 team 255"};
		EXPECT_EQ(ProbeLines(r.Output), expected) << r.Output;
	}

	TEST_F(EventsBinary, ARecursionWithoutEndAbortsItsScriptNamingTheFunctionWithTheJitOnAndOff)
	{
		// Deep has no end condition, and the + 1 after the call means every level has to wait for
		// the one below it, so the nesting grows until the engine refuses a call.
		WriteMod(R"(version "4.13"
class EvDeep : EventHandler
{
	int Deep(int n) { return Deep(n + 1) + 1; }
	override void NetworkProcess(ConsoleEvent e)
	{
		Console.Printf("ev: deep %d", Deep(0));
	}
}
)",
		         "gameinfo { AddEventHandlers = \"EvDeep\" }\n");
		// The same mod runs once with vm_jit on and once with it off, as a new process each time,
		// and both have to give the same message and trace.
		for (const char *jit : {"1", "0"})
		{
			// The event rides a tic the local builder may have made up to a ring's length (36
			// tics) ahead of the game, however fast the machine: the quit waits well past that.
			const auto r = Run(std::string("+map MAP01 +i_timescale 100000 +vm_jit ") + jit,
			                   "wait 3; netevent deep; wait 100; quit");
			// The abort ends the script's call but not the program, which goes on to quit
			// normally.
			EXPECT_EQ(r.Status, 0) << "vm_jit " << jit << "\n" << r.Output;
			EXPECT_EQ(testsupport::CountInOutput(
			              r.Output, "VM execution aborted: Calls nest more than 10000 deep: the call of "
			                        "EvDeep.Deep is refused.\n"),
			          1u)
			    << "vm_jit " << jit << "\n"
			    << r.Output;
			// The argument of the Printf never gets a value, so the handler is cut off before it
			// can print.
			EXPECT_EQ(ProbeLines(r.Output), std::vector<std::string>{}) << "vm_jit " << jit;
			// The trace keeps its two ends: the innermost calls and the handler that began them.
			EXPECT_NE(r.Output.find(" more lines ...\nCalled from EvDeep.Deep"), std::string::npos)
			    << "vm_jit " << jit << "\n"
			    << r.Output.substr(0, 20000);
			EXPECT_NE(r.Output.find("Called from EvDeep.NetworkProcess"), std::string::npos)
			    << "vm_jit " << jit;
			// Thousands of calls are open at the abort, so a count below 50 shows that the middle
			// of the trace was left out.
			EXPECT_LT(testsupport::CountInOutput(r.Output, "Called from EvDeep.Deep"), 50u)
			    << "vm_jit " << jit;
		}
	}
} // namespace
