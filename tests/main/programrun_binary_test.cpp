// The tests' own run of the tarvex program: a run that crashes ends with the program, while the
// crash reporter still shows its dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

// The program is made to crash once its level runs; a stand-in for the crash dialog stays open
// while the home's "hold" file exists (it gives up after half a minute and says so). The run
// must come back with the crash in its output without waiting for the dialog.
TEST(ProgramRunBinary, ACrashingRunEndsWithTheProgramWhileTheCrashDialogIsOpen)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_programrun_");
	std::filesystem::create_directories(home / "bin");
	std::ofstream(home / "hold") << "";
	// The reporter picks kdialog first when it finds one.
	std::ofstream(home / "bin" / "kdialog")
	    << "#!/bin/sh\nfor i in $(seq 1 300); do [ -e '" << (home / "hold").string()
	    << "' ] || exit 0; sleep 0.1; done\necho crash dialog still open\n";
	std::filesystem::permissions(home / "bin" / "kdialog", std::filesystem::perms::owner_all);
	std::ofstream(home / "c.cfg") << "wait 2; echo crash-now\n";
	std::ofstream(home / "segv.sh")
	    << "\"$@\" &\npid=$!\n"
	       "for i in $(seq 1 600); do grep -q crash-now c.log 2>/dev/null && break; "
	       "sleep 0.1; done\n"
	       "kill -SEGV $pid\nwait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +logfile c.log +map MAP01 -exec c.cfg")
	        .Home(home)
	        .Environment("PATH='" + (home / "bin").string() + "':\"$PATH\"")
	        .Under("sh '" + (home / "segv.sh").string() + "'")
	        .TimeLimit(120)
	        .Run();
	EXPECT_NE(r.Output.find("*** Fatal Error ***"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("crash dialog still open"), std::string::npos) << r.Output;
	EXPECT_TRUE(std::filesystem::exists(home / "hold")) << "the dialog was open all along";
	// Closes the stand-in dialog.
	std::filesystem::remove_all(home);
}
