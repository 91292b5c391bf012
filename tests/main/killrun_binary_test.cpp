// The Doom game played from the tarvex program as a player would: Freedoom 2's MAP01 with keys
// held and let go, the pistol firing all the while, kills the first monsters; the same input
// recorded into a demo plays back to the very same actors, listed one by one every second by a
// test mod's lister.
#include <gtest/gtest.h>

#include <cstdlib>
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
	// The lister is summoned at the first tic and counts its own age, so that its lines do not
	// depend on when the console's summon reached the game. Positions print as 16.16 fixed point,
	// exact for everything the map holds.
	const char *const ListerMod = R"(version "4.13"
class KillRunLister : Actor
{
	int Age;
	Default { +NOBLOCKMAP +NOGRAVITY +NOSECTOR +NOINTERACTION }
	override void Tick()
	{
		Age++;
		if (Age % 35 != 0) return;
		let it = ThinkerIterator.Create("Actor");
		Actor mo;
		while ((mo = Actor(it.Next())) != null)
		{
			if (mo == self) continue;
			int frame = mo.curstate != null ? mo.curstate.Frame : -1;
			Console.Printf("list %d %s %d %d %d %d %d %d %d", Age, mo.GetClassName(), int(mo.pos.x * 65536),
				int(mo.pos.y * 65536), int(mo.pos.z * 65536), mo.health, mo.sprite, frame, mo.tics);
		}
	}
	States { Spawn: TNT1 A -1; Stop; }
}
)";

	// Forward into the first room, a turn to the right, and the trigger held from the start.
	const char *const KillInput = "wait 1; summon KillRunLister\n"
	                              "wait 5; +attack\nwait 10; +forward\nwait 45; -forward; +right\n"
	                              "wait 75; -right\nwait 760; printstats; -attack\nwait 780; quit\n";

	class KillRunBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
			               "freedoom2.wad is missing");
			Home = testsupport::MakeHome("tarvex_killrun_");
			std::filesystem::create_directories(Home / "lister");
			std::ofstream(Home / "lister/KSCRIPT") << ListerMod;
			std::ofstream(Home / "kill.cfg") << KillInput;
			// The end of a played demo leaves the program at the console.
			std::ofstream(Home / "quit.cfg") << "wait 900; quit\n";
		}
		void TearDown() override
		{
			if (!HasFailure()) std::filesystem::remove_all(Home);
		}

		testsupport::FCommandResult Run(const std::string &args)
		{
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file lister +i_timescale 100000 " +
			                                args)
			    .TimeLimit(120)
			    .Home(Home)
			    .Run();
		}

		static std::vector<std::string> Listed(const std::string &output)
		{
			std::vector<std::string> lines;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
				if (line.rfind("list ", 0) == 0) lines.push_back(line);
			return lines;
		}

		std::filesystem::path Home;
	};

	TEST_F(KillRunBinary, HeldKeysKillOnMap01AndTheDemoPlaysBackToTheSameActors)
	{
		const auto recording = Run("-rngseed 1 +map MAP01 -record d1 -exec kill.cfg");
		ASSERT_EQ(recording.Status, 0) << recording.Output;
		const std::string stats = "Level MAP01 - Kills: ";
		const size_t at = recording.Output.find(stats);
		ASSERT_NE(at, std::string::npos) << recording.Output;
		EXPECT_GE(std::atoi(recording.Output.c_str() + at + stats.size()), 1)
		    << recording.Output.substr(at, 60);
		ASSERT_TRUE(std::filesystem::exists(Home / "d1.lmp")) << recording.Output;

		const auto played = Run("-playdemo d1 -exec quit.cfg");
		ASSERT_EQ(played.Status, 0) << played.Output;
		EXPECT_NE(played.Output.find("Demo ended."), std::string::npos) << played.Output;
		const std::vector<std::string> a = Listed(recording.Output), b = Listed(played.Output);
		// About twenty seconds of a map of a hundred and more things.
		ASSERT_GE(a.size(), 1000u) << recording.Output;
		ASSERT_GE(b.size(), a.size()) << played.Output;
		for (size_t i = 0; i < a.size(); i++)
			ASSERT_EQ(b[i], a[i]) << "line " << i;
		// The kill shows in the lists: a monster lying dead, with no health left.
		bool dead = false;
		for (const std::string &line : a)
		{
			std::istringstream fields(line);
			std::string word, name;
			int age = 0, x = 0, y = 0, z = 0, health = 1;
			fields >> word >> age >> name >> x >> y >> z >> health;
			if (health <= 0 && name != "DoomPlayer") dead = true;
		}
		EXPECT_TRUE(dead);
	}
} // namespace
