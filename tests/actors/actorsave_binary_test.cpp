// A player's body through a saved game in the tarvex program: the skin it wore comes back with
// it, even when another skin draws under the same sprite name.
#include <gtest/gtest.h>

#include "modrun.h"
#include "testfiles.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// A 1 x 1 Doom picture of palette index `color`.
	std::string TinyPatch(uint8_t color)
	{
		const uint8_t bytes[] = {1, 0, 1, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 1, 0, color, 0, 0xFF};
		return std::string(reinterpret_cast<const char *>(bytes), sizeof(bytes));
	}

	class ActorSaveBinary : public FModRunTest
	{
	protected:
		// Two skins (of two frames each, as one frame is too few) whose sprites share the name
		// TSKN, so a sprite kept by its name alone comes back as the later one's.
		void WriteSkins()
		{
			std::vector<std::pair<std::string, std::string>> lumps = {
			    {"S_SKIN", "name = Tester\nsprite = TSKN\n"},
			    {"TSKNA0", TinyPatch(112)},
			    {"TSKNB0", TinyPatch(113)},
			    {"S_SKIN", "name = Second\nsprite = TSKN\n"},
			    {"TSKNA0", TinyPatch(176)},
			    {"TSKNB0", TinyPatch(177)},
			};
			// A skin needs lumps after its own: the reader passes over one among the last 23.
			for (int i = 0; i < 24; i++)
				lumps.push_back({"PAD" + std::to_string(i), "x"});
			testsupport::WriteWad(Home / "skins.wad", lumps);
		}

		// The body's sprite every tic, and whether it is the class's own.
		void WriteProbe()
		{
			Write("MAPINFO", "gameinfo { AddEventHandlers = \"Probe\" }\n");
			Write("KSCRIPT", "version \"4.13\"\n"
			                 "class Probe : EventHandler\n{\n"
			                 "\toverride void WorldTick()\n\t{\n"
			                 "\t\tlet pawn = players[0].mo;\n"
			                 "\t\tConsole.Printf(\"tic %d sprite %d skin %d\", level.maptime, pawn.sprite,\n"
			                 "\t\t\tpawn.sprite != Actor.GetSpriteIndex('PLAY'));\n"
			                 "\t}\n}\n");
		}
	};

	// Every tic played again after the load shows the body in the sprite it showed the first time.
	TEST_F(ActorSaveBinary, ALoadedBodyWearsTheSkinItWasSavedIn)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		WriteSkins();
		WriteProbe();
		std::ofstream(Home / "run.cfg") << "wait 20; save probe; wait 60; load probe; wait 60; quit\n";
		const testsupport::FCommandResult r =
		    Run("-file skins.wad -nosound +skin tester +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		ASSERT_NE(r.Output.find("Game saved."), std::string::npos) << r.Output;
		std::map<std::string, std::string> first;
		int repeated = 0;
		std::istringstream lines(r.Output);
		for (std::string line; std::getline(lines, line);)
		{
			if (line.rfind("tic ", 0) != 0) continue;
			EXPECT_NE(line.find(" skin 1"), std::string::npos) << line;
			const std::string tic = line.substr(0, line.find(' ', 4));
			auto [it, fresh] = first.emplace(tic, line);
			if (fresh) continue;
			EXPECT_EQ(line, it->second) << r.Output;
			repeated++;
		}
		EXPECT_GE(repeated, 3) << r.Output;
	}
} // namespace
