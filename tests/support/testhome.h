// The home folder of a test that runs tarvex: its own configuration, which searches only the
// folder the test names in DOOMWADDIR, never the machine's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace testsupport
{
	// Whether the tree's data folder holds freedoom2.wad, which most runs of the program play.
	inline bool HaveFreedoom2Wad()
	{
		return std::filesystem::exists(std::filesystem::path(TARVEX_TEST_DATA_DIR) / "freedoom2.wad");
	}

	// A fresh folder named after `prefix`, the running test and the process.
	inline std::filesystem::path MakeHome(const std::string &prefix)
	{
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() /
		    (prefix + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
		     std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::ofstream(home / ".config/tarvex/tarvex.ini")
		    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		return home;
	}
} // namespace testsupport
