// The tarvex program run on freedoom2.wad with an add-on folder the test writes, in a home of
// its own: the fixture of the add-on tests of the program as a whole.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

// An add-on of the kind a released one is, in a few lumps (name, text).
struct FModCase
{
	const char *What;
	std::vector<std::pair<std::string, std::string>> Lumps;
};

class FModRunTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Home = testsupport::MakeHome("tarvex_modrun_");
		std::filesystem::create_directories(Home / "mod");
		std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
	}
	void TearDown() override { std::filesystem::remove_all(Home); }

public:
	// A file of the add-on folder; a name with slashes makes its folders.
	void Write(const std::string &name, const std::string &text)
	{
		const std::filesystem::path path = Home / "mod" / name;
		std::filesystem::create_directories(path.parent_path());
		std::ofstream(path) << text;
	}

	testsupport::FCommandResult Run(const std::string &args)
	{
		return testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() + "' " + args)
		    .Home(Home)
		    .Run();
	}

	// Each add-on, alone in the folder, starts under -norun with no error, no warning and no name
	// it does not know.
	void ExpectEachLoadsClean(std::span<const FModCase> cases)
	{
		for (const FModCase &c : cases)
		{
			SCOPED_TRACE(c.What);
			std::filesystem::remove_all(Home / "mod");
			std::filesystem::create_directories(Home / "mod");
			for (const auto &[name, text] : c.Lumps)
				Write(name, text);
			const testsupport::FCommandResult r = Run("-nosound -norun");
			EXPECT_EQ(r.Status, 57) << r.Output;
			for (const char *word :
			     {"Script error", "Script warning", "errors while", "warnings while", "Unknown"})
				EXPECT_EQ(r.Output.find(word), std::string::npos) << word << "\n" << r.Output;
		}
	}

	static bool HaveIwad() { return std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"); }

	std::filesystem::path Home;
};
