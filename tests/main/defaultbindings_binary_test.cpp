// The default key bindings of every control preset, read back from the tarvex program: each
// bound command must be one the program knows (a console command, a button, a CVar or an alias),
// or pressing its key prints "Unknown command" where the player expected an action. A start that
// fails while loading them leaves the keys of the next start bound.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	struct FBoundKey
	{
		std::string Table, Key, Command;
	};

	// The program's own listings for one preset: its binding tables, its commands, CVars and
	// aliases.
	struct FPresetListing
	{
		std::vector<FBoundKey> Bound;
		std::set<std::string> Known;
	};

	std::string Lower(std::string text)
	{
		for (char &c : text)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return text;
	}

	FPresetListing ListPreset(int preset)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_binds_");
		std::ofstream(home / "list.cfg")
		    << "controlpreset " << preset << "\nbind\ndoublebind\nmapbind\ncmdlist\ncvarlist\nalias\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -exec list.cfg +quit")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;

		FPresetListing listing;
		const std::regex title(R"(^Current (key bindings|key doublebindings|automap key bindings):$)");
		const std::regex binding(R"re(^(\S+) "(.*)"$)re");
		const std::regex cvar(R"(^\s*(?:[A-Z]+\s+)?(\S+) = )");
		const std::regex command(R"(^([+-]?[A-Za-z_][A-Za-z0-9_]*)$)");
		std::istringstream lines(r.Output);
		std::string line, table;
		std::smatch m;
		while (std::getline(lines, line))
		{
			if (std::regex_match(line, m, title))
			{
				table = m[1];
				continue;
			}
			if (!table.empty() && std::regex_match(line, m, binding))
			{
				listing.Bound.push_back({table, m[1], m[2]});
				continue;
			}
			table.clear();
			if (std::regex_search(line, m, cvar) || std::regex_match(line, m, command))
				listing.Known.insert(Lower(m[1]));
		}
		return listing;
	}

	// The first word of each command of a binding ("slot 1", "+attack; weapnext").
	std::vector<std::string> CommandWords(const std::string &binding)
	{
		std::vector<std::string> words;
		std::istringstream parts(binding);
		std::string part;
		while (std::getline(parts, part, ';'))
		{
			std::istringstream in(part);
			std::string word;
			if (in >> word) words.push_back(Lower(word));
		}
		return words;
	}

	TEST(DefaultBindingsBinary, EveryPresetBindsOnlyCommandsTheProgramKnows)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		for (int preset = 0; preset <= 2; preset++)
		{
			const FPresetListing listing = ListPreset(preset);
			// The listings themselves must have been read, or the check below checks nothing.
			ASSERT_GT(listing.Bound.size(), 40u) << "preset " << preset;
			ASSERT_TRUE(listing.Known.count("am_gobig") && listing.Known.count("+attack") &&
			            listing.Known.count("sv_cheats"))
			    << "preset " << preset;
			size_t automap = 0;
			for (const FBoundKey &bound : listing.Bound)
			{
				if (bound.Table == "automap key bindings") automap++;
				for (const std::string &word : CommandWords(bound.Command))
					EXPECT_TRUE(listing.Known.count(word))
					    << "preset " << preset << ", " << bound.Table << ": " << bound.Key << " runs \""
					    << bound.Command << "\", which the program does not know";
			}
			EXPECT_GE(automap, 10u) << "preset " << preset;
		}
	}

	// A first start that fails while it loads the bindings (a mod that replaces the engine's own
	// binding file is refused) must not save the tables it had just emptied: the next start,
	// without the mod, still has the default keys.
	TEST(DefaultBindingsBinary, AStartThatFailsWhileLoadingBindingsLeavesTheKeysBound)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_binds_");
		// No configuration yet: the first start writes a new one.
		std::filesystem::remove(home / ".config/tarvex/tarvex.ini");
		std::filesystem::create_directories(home / "mod/engine");
		std::ofstream(home / "mod/engine/commonbinds.txt") << "bind F9 \"echo mod\"\n";
		const testsupport::FCommandResult failed =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -file mod +quit")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		EXPECT_NE(failed.Status, 0) << failed.Output;
		EXPECT_NE(failed.Output.find("is overriding core lump engine/commonbinds.txt"), std::string::npos)
		    << failed.Output;

		std::ofstream(home / "keys.cfg") << "bind w\n";
		const testsupport::FCommandResult next =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound -exec keys.cfg +quit")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(next.Status, 0) << next.Output;
		EXPECT_NE(next.Output.find("\"w\" = \"+forward\""), std::string::npos) << next.Output;
	}
} // namespace
