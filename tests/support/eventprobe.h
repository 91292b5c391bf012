// A run of the tarvex program on Freedoom 2's MAP01 with an event handler of the test's own that
// reports what it sees, for the tests of the program as a whole.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "testhome.h"

namespace testsupport
{
	// A run of FixtureMap01Run whose fixture is the script `kscript` with its event handler class
	// `handler` loaded by the game, the console script `script`, and one bot ("Partner") to add;
	// everything the run printed. The home folder is made from `prefix` and removed afterwards.
	inline std::string RunEventProbe(const std::string &prefix, const char *kscript, const char *handler,
	                                 const std::string &script, const std::string &settings)
	{
		const std::filesystem::path home = MakeHome(prefix);
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << kscript;
		std::ofstream(home / "fixture/MAPINFO")
		    << "gameinfo\n{\n\tAddEventHandlers = \"" << handler << "\"\n}\n";
		std::ofstream(home / "run.cfg") << script << "\n";
		std::ofstream(home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
		const std::string output = FixtureMap01Run(settings, home).Run().Output;
		std::filesystem::remove_all(home);
		return output;
	}
} // namespace testsupport
