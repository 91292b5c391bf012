// The terminal start-up screen of the tarvex program in a real terminal (a private tmux server):
// a host waiting for players shows its counter in one column, 'q' aborts the wait, and the
// terminal echoes again afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "commandrun.h"
#include "loopbackport.h"
#include "skipunlessci.h"

namespace
{
	class TerminalStartup : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(Wad), Wad << " is missing");
			TARVEX_REQUIRE(testsupport::RunCommand("command -v tmux >/dev/null 2>&1").Status == 0,
			               "tmux is not installed: run tools/install-deps.sh");
			Home = std::filesystem::temp_directory_path() / ("tarvex_tty_" + std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home);
			Socket = (Home / "tmux.sock").string();
		}
		void TearDown() override
		{
			Tmux("kill-server");
			std::filesystem::remove_all(Home);
		}

		testsupport::FCommandResult Tmux(const std::string &arguments)
		{
			return testsupport::RunCommand("tmux -f /dev/null -S '" + Socket + "' " + arguments + " 2>&1");
		}
		std::string Screen() { return Tmux("capture-pane -p -J -S -100 -t t").Output; }
		// Waits up to `seconds` for the text on the terminal.
		bool WaitFor(const std::string &text, int seconds)
		{
			for (int i = 0; i < seconds * 10; i++)
			{
				if (Screen().find(text) != std::string::npos) return true;
				std::this_thread::sleep_for(std::chrono::milliseconds(100));
			}
			return false;
		}

		std::string Wad;
		std::filesystem::path Home;
		std::string Socket;
	};
} // namespace

TEST_F(TerminalStartup, AHostWaitsWithItsCounterAndQuitsOnQWithTheTerminalBackAsItWas)
{
	const int port = loopbackport::FreeUdpPort();
	const std::string program = "cd '" + Home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
	                            Home.string() + "' timeout --foreground 60 '" TARVEX_BINARY "' -iwad '" +
	                            Wad + "' -nosound -host 3 -port " + std::to_string(port);
	std::ofstream(Home / "run.sh") << program << "\n";
	ASSERT_EQ(Tmux("new-session -d -s t -x 160 -y 40 'sh " + (Home / "run.sh").string() + "'").Status, 0);
	std::string tty = Tmux("display -p -t t '#{pane_tty}'").Output;
	while (!tty.empty() && tty.back() == '\n')
		tty.pop_back();
	auto modes = [&]
	{
		return testsupport::RunCommand("stty -a -F '" + tty +
		                               "' | tr ' ;' '\\n\\n' | grep -x -e -echo -e icanon -e -icanon -e echo")
		    .Output;
	};
	ASSERT_TRUE(WaitFor("Press 'Q' to abort network game synchronization.", 40)) << Screen();
	// One player of three: one dot, then the counter after the spaces that keep its column. The
	// label and the counter are two writes, and the screen may be read between them.
	ASSERT_TRUE(WaitFor("Waiting for players: .   [ 1/ 3]", 10)) << Screen();
	// While it waits the terminal neither echoes nor collects lines.
	EXPECT_EQ(modes(), "-icanon\n-echo\n");
	Tmux("send-keys -t t q");
	ASSERT_TRUE(WaitFor("Network game synchronization aborted.", 20)) << Screen();
	// The start-up goes on without a network game, with the terminal as it was.
	EXPECT_EQ(modes(), "icanon\necho\n");
}

TEST_F(TerminalStartup, TheStartUpProgressStaysAsABarOnTheTerminalsLastRow)
{
	// Held open past the start-up by an exec file that only waits, so the screen can be read.
	std::ofstream(Home / "hold.cfg") << "wait 35; echo bar-check-ready\n";
	const std::string program = "cd '" + Home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
	                            Home.string() + "' timeout --foreground 60 '" TARVEX_BINARY "' -iwad '" +
	                            Wad + "' -nosound -exec hold.cfg";
	std::ofstream(Home / "run.sh") << program << "\n";
	ASSERT_EQ(Tmux("new-session -d -s t -x 80 -y 24 'sh " + (Home / "run.sh").string() + "'").Status, 0);
	ASSERT_TRUE(WaitFor("bar-check-ready", 40)) << Screen();
	const std::string screen = Tmux("capture-pane -p -t t").Output;
	std::string last;
	for (size_t at = 0; at < screen.size();)
	{
		size_t end = screen.find('\n', at);
		if (end == std::string::npos) end = screen.size();
		if (end > at) last = screen.substr(at, end - at);
		at = end + 1;
	}
	// 80 columns: '[', 78 cells of '=' (done) and '.' (to do), and ']' in the last column.
	ASSERT_EQ(last.size(), 80u) << screen;
	EXPECT_EQ(last.front(), '[');
	EXPECT_EQ(last.back(), ']');
	const std::string cells = last.substr(1, 78);
	const size_t done = cells.find_first_not_of('=');
	EXPECT_GT(done == std::string::npos ? cells.size() : done, 0u) << last;
	if (done != std::string::npos)
	{
		EXPECT_EQ(cells.find_first_not_of('.', done), std::string::npos) << last;
	}
}
