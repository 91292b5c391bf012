// Visual thinkers in the running program: a small mod spawns its own visual thinker class at set
// times of the level, counts them as they move and expire, sees the refusals, and gets them back from
// a saved game; the level's own play stays the same with or without them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const Mod = R"(version "4.13"
class VtSpark : VisualThinker
{
	int age;
	override void Tick()
	{
		Super.Tick();
		if (IsDestroyed()) return;
		if (++age >= 20) Destroy();
	}
}

class VtCounter : EventHandler
{
	static int CountSparks()
	{
		let it = ThinkerIterator.Create("VisualThinker", Thinker.STAT_VISUALTHINKER);
		int n = 0;
		while (it.Next() != null) n++;
		return n;
	}
	// The steps at fixed times of the level, so that each lands on the tic it is meant for.
	override void WorldTick()
	{
		switch (level.maptime)
		{
		case 2: Step("count"); Step("sparks", 5); break;
		case 7: Step("count"); Step("bare"); break;
		case 9: Step("count"); Step("abstract"); break;
		case 39: Step("count"); break;
		}
	}
	void Step(String name, int arg = 0)
	{
		if (name == "sparks")
		{
			let tex = TexMan.CheckForTexture("FLOOR0_1");
			for (int i = 0; i < arg; i++)
			{
				let vt = level.SpawnVisualThinker("VtSpark");
				vt.Texture = tex;
				vt.Pos = players[consoleplayer].mo.pos + (0, 0, 32);
				vt.Vel = (1, 0, 0.5);
			}
			Console.Printf("vt: texture valid %d", tex.IsValid());
		}
		else if (name == "bare") level.SpawnVisualThinker("VtSpark");
		else if (name == "abstract") Console.Printf("vt: abstract gives null %d", level.SpawnVisualThinker("VisualThinker") == null);
		else if (name == "count")
		{
			let it = ThinkerIterator.Create("VtSpark", Thinker.STAT_VISUALTHINKER);
			let first = VtSpark(it.Next());
			String where = first != null ? String.Format(" x %.1f age %d", first.Pos.x - players[consoleplayer].mo.pos.x, first.age) : "";
			Console.Printf("vt: count %d%s", CountSparks(), where);
		}
	}
}
)";

	class VisualThinkersBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string path = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			Home = testsupport::MakeHome("tarvex_visualthinkers_");
			std::filesystem::create_directories(Home / "mod");
			std::ofstream(Home / "mod" / "KSCRIPT") << Mod;
			std::ofstream(Home / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"VtCounter\" }\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			return testsupport::FProgramRun(
			           "-nosound -iwad freedoom2.wad -file mod +map MAP01 +i_timescale 100000 -exec run.cfg")
			    .Home(Home)
			    .Run();
		}
	};

	std::vector<std::string> ProbeLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("vt: ", 0) == 0) lines.push_back(line.substr(4));
		return lines;
	}
} // namespace

TEST_F(VisualThinkersBinary, AModsSparksMoveExpireAndAreCountedAndTheRefusalsAreTold)
{
	const auto r = Run("wait 120; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const std::vector<std::string> lines = ProbeLines(r.Output);
	ASSERT_EQ(lines.size(), 6u) << r.Output;
	EXPECT_EQ(lines[0], "count 0");
	EXPECT_EQ(lines[1], "texture valid 1");
	// Each tic after the spawn has moved it one unit along x.
	int count = 0, age = -1;
	double x = 0;
	ASSERT_EQ(std::sscanf(lines[2].c_str(), "count %d x %lf age %d", &count, &x, &age), 3) << r.Output;
	EXPECT_EQ(count, 5) << r.Output;
	EXPECT_GE(age, 1) << r.Output;
	EXPECT_EQ(x, double(age)) << r.Output;
	// The spark without a texture is gone on its first tic.
	EXPECT_EQ(lines[3].substr(0, 7), "count 5") << r.Output;
	EXPECT_NE(r.Output.find("No valid texture, destroyed\n"), std::string::npos) << r.Output;
	EXPECT_EQ(lines[4], "abstract gives null 1");
	EXPECT_NE(r.Output.find("Attempt to spawn an instance of abstract VisualThinker class VisualThinker\n"),
	          std::string::npos)
	    << r.Output;
	EXPECT_EQ(lines[5], "count 0") << "each goes after 20 tics";
}

TEST_F(VisualThinkersBinary, SparksComeBackFromASavedGameWhereTheyWere)
{
	// Sparks made every 16 tics from tic 3 and reported every tic, with no console events in
	// between: a spark lives 20 tics, so whenever the save lands (its tic follows the machine's
	// pace) there are sparks to save.
	std::ofstream(Home / "mod" / "KSCRIPT") << std::string(Mod) << R"vt(
class VtTicker : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime % 16 == 3)
		{
			for (int i = 0; i < 3; i++)
			{
				let vt = level.SpawnVisualThinker("VtSpark");
				vt.Texture = TexMan.CheckForTexture("FLOOR0_1");
				vt.Pos = (i * 8, 0, 0);
				vt.Vel = (0.5, 0.25, 0);
				vt.bXFlip = i == 1;
			}
		}
		let it = ThinkerIterator.Create("VtSpark", Thinker.STAT_VISUALTHINKER);
		VtSpark vt;
		String text = "";
		while ((vt = VtSpark(it.Next())) != null)
			text.AppendFormat(" (%.2f %.2f %.2f %d %d)", vt.Pos.x, vt.Pos.y, vt.Prev.x, vt.age, vt.bXFlip);
		Console.Printf("vt: tic %d%s", level.maptime, text);
	}
}
)vt";
	std::ofstream(Home / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"VtTicker\" }\n";
	const auto r = Run("wait 8; save probe; wait 60; load probe; wait 40; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("Game saved."), std::string::npos) << r.Output;
	// Every tic after the load reports what the same tic reported before it.
	std::map<std::string, std::string> first;
	int repeated = 0, withSparks = 0, repeatedSparks = 0;
	for (const std::string &line : ProbeLines(r.Output))
	{
		const std::string tic = line.substr(0, line.find(' ', 4));
		withSparks += line.find('(') != std::string::npos;
		auto [it, fresh] = first.emplace(tic, line);
		if (!fresh)
		{
			EXPECT_EQ(line, it->second) << r.Output;
			repeated++;
			repeatedSparks += line.find('(') != std::string::npos;
		}
	}
	EXPECT_GE(repeated, 3) << r.Output;
	EXPECT_GE(withSparks, 8) << r.Output;
	EXPECT_GE(repeatedSparks, 1) << r.Output;
}

TEST_F(VisualThinkersBinary, AFightHasOneDigestWithAndWithoutARainOfSparks)
{
	std::ofstream(Home / "mod" / "KSCRIPT") << std::string(Mod) << R"vt(
class VtRain : EventHandler
{
	override void WorldTick()
	{
		let mo = players[consoleplayer].mo;
		if (mo == null) return;
		let tex = TexMan.CheckForTexture("FLOOR0_1");
		for (int i = 0; i < 8; i++)
		{
			let vt = level.SpawnVisualThinker("VtSpark");
			vt.Texture = tex;
			vt.Pos = mo.pos + ((level.maptime * 7 + i * 13) % 256 - 128, (i * 29) % 256 - 128, 40);
			vt.Vel = (i - 4, 4 - i, -1);
		}
		if (level.maptime == 100) Console.Printf("vt: raining %d", VtCounter.CountSparks());
	}
}
)vt";
	std::ofstream(Home / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"VtRain\" }\n";
	std::ofstream(Home / "run.cfg") << "wait 1; +attack; wait 400; -attack; quit\n";
	auto fight = [&](const std::string &args)
	{
		return testsupport::FProgramRun("-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
		                                "/tests/game/digest_fixture' '" TARVEX_SOURCE_DIR
		                                "/tests/game/actionfight_fixture' " +
		                                args)
		    .TimeLimit(120)
		    .Home(Home)
		    .Run();
	};
	// The rain falls on the recording of the plain fight played back: a live game's held key
	// lands after the command builder's lead, which follows the machine's pace, so two live
	// fights need not start firing in the same tic.
	const testsupport::FCommandResult plain =
	    fight("-nosound -rngseed 1 +i_timescale 100000 +map MAP01 -record fight -exec run.cfg");
	const testsupport::FCommandResult rained = fight("mod -nosound -timedemo fight.lmp");
	ASSERT_EQ(plain.Status, 0) << plain.Output;
	ASSERT_EQ(rained.Status, 0) << rained.Output;
	auto digests = [](const std::string &output)
	{
		std::map<int, std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("digest MAP01 ", 0) == 0) lines[std::atoi(line.c_str() + 13)] = line;
		return lines;
	};
	const std::map<int, std::string> a = digests(plain.Output), b = digests(rained.Output);
	EXPECT_GE(a.size(), 10u) << plain.Output;
	// The playback prints one more line, at the tic the recording stopped.
	size_t compared = 0;
	for (const auto &[tic, line] : b)
	{
		if (a.count(tic) == 0) continue;
		EXPECT_EQ(line, a.at(tic)) << tic << "\n" << rained.Output;
		compared++;
	}
	EXPECT_GE(compared + 1, a.size()) << rained.Output;
	EXPECT_EQ(rained.Output.find("No valid texture"), std::string::npos) << rained.Output;
	// Eight a tic, each for 20 tics.
	EXPECT_EQ(ProbeLines(rained.Output), std::vector<std::string>{"raining 160"}) << rained.Output;
}
