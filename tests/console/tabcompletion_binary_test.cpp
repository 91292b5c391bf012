// The built tarvex on the private X server (run-with-display.sh), its console typed into by
// xdotool: the Tab key completes a button's press command as it completes the other commands'
// names. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commandrun.h"
#include "keyedsession.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testhome.h"

TEST(TabCompletionBinary, TheTabKeyCompletesAButtonsPressCommand)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(testsupport::RunCommand("command -v xdotool >/dev/null").Status == 0,
	               "xdotool is not installed: run tools/install-deps.sh");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_tabcompletion_");
	// Each step waits for the log line its input makes, however slowly a loaded machine draws.
	// A key pressed before the level takes input is lost, and the console key toggles: so a line
	// is typed that no game key minds ("echo goN": use, crouch, jump and the fist at worst), and
	// only when the console has not answered it in eight seconds is the key pressed again. The
	// line answered, the console is down.
	std::ofstream(home / "run.sh")
	    << testsupport::KeyedSessionScript(home, "-nosound +map MAP01") << "w 'MAP01 - '\n"
	    << "c() { for i in $(seq 20); do xdotool type \"echo go$i\"; xdotool key Return; "
	       "for j in $(seq 40); do grep -q \"^go$i\\$\" out.txt && return 0; sleep 0.2; done; "
	       "xdotool key grave; sleep 1; done; echo 'no console'; }\n"
	    << "c\n"
	    << "xdotool type '+atta'; xdotool key Tab Return; xdotool type 'echo over'; xdotool key Return\n"
	    << "w '^over'\n"
	    << "kill $pid; wait $pid\n";
	const testsupport::FCommandResult r =
	    testsupport::RunCommand("timeout 240 sh '" + (home / "run.sh").string() + "' 2>&1");
	std::ifstream in(home / "out.txt", std::ios::binary);
	const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_NE(log.find("\nover"), std::string::npos) << r.Output << log;
	EXPECT_NE(log.find("]+attack\n"), std::string::npos) << log;
	std::filesystem::remove_all(home);
}
