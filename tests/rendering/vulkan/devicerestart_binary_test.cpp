// The tarvex program quit after one of its devices was started over on a window of its own X
// server: the sound back end (while the title music streams through it), the window's size and
// fullscreen state, and the renderer. Each way out must end the program with status 0 and write
// the settings changed before the restart into the configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	struct FRestartCase
	{
		const char *Name;
		const char *Restart;
		const char *Quit;
	};

	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
} // namespace

TEST(DeviceRestartBinary, QuittingAfterARestartEndsCleanlyAndWritesTheSettings)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	// menu_quit with m_quickexit set goes out through the menus' own quit, without the prompt.
	const FRestartCase cases[] = {
	    {"sound, console quit", "snd_reset", "quit"},
	    {"sound, menu quit", "snd_reset", "m_quickexit 1; menu_quit"},
	    {"window size", "vid_setsize 400 300", "quit"},
	    {"fullscreen and back", "vid_fullscreen 1; wait 5; vid_fullscreen 0", "quit"},
	    {"renderer switch", "vid_rendermode 0; wait 5; vid_rendermode 4", "quit"},
	};
	for (const FRestartCase &c : cases)
	{
		SCOPED_TRACE(c.Name);
		const std::filesystem::path home = testsupport::MakeHome("tarvex_devicerestart_");
		std::ofstream(home / "run.cfg")
		    << "wait 5; snd_sfxvolume 0.25; " << c.Restart << "; wait 5; " << c.Quit << "\n";
		// OpenAL's silent output is a real back end with a music stream; -nosound would have none.
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad '" + wad + "' -exec run.cfg +'vid_setsize 320 200'")
		        .Home(home)
		        .KeepDisplay()
		        .WadDir({})
		        .SoundDrivers("null")
		        .Under("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh' --screen 640x480x24")
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("I_InitSound: Initializing OpenAL"), std::string::npos) << r.Output;
		const std::string config = ReadFile(home / ".config/tarvex/tarvex.ini");
		EXPECT_NE(config.find("\nsnd_sfxvolume=0.25\n"), std::string::npos) << config;
		std::filesystem::remove_all(home);
	}
}
