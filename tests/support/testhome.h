// The home folder of a test that runs tarvex: its own configuration, which searches only the
// folder the test names in DOOMWADDIR, never the machine's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace testsupport
{
	// Whether the tree's data folder holds freedoom2.wad, which most runs of the program play.
	inline bool HaveFreedoom2Wad()
	{
		return std::filesystem::exists(std::filesystem::path(TARVEX_TEST_DATA_DIR) / "freedoom2.wad");
	}

	// The homes this process made go when it ends, whether or not its tests removed them: a run of
	// the suite leaves none of them behind on the machine's disk. A child the process forked ends
	// without touching them.
	struct FMadeHomes
	{
		std::vector<std::filesystem::path> Paths;
		pid_t Owner = getpid();
		~FMadeHomes()
		{
			if (getpid() != Owner) return;
			std::error_code ignored;
			for (const std::filesystem::path &path : Paths)
				std::filesystem::remove_all(path, ignored);
		}
	};
	inline FMadeHomes &MadeHomes()
	{
		static FMadeHomes homes;
		return homes;
	}

	// A fresh folder named after `prefix`, the running test and the process.
	inline std::filesystem::path MakeHome(const std::string &prefix)
	{
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() /
		    (prefix + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
		     std::to_string(getpid()));
		std::filesystem::remove_all(home);
		MadeHomes().Paths.push_back(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::ofstream(home / ".config/tarvex/tarvex.ini")
		    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		return home;
	}
} // namespace testsupport
