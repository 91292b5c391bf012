// The launcher and the crash-report window of the tarvex program on the private X server of
// run-with-display.sh: driven with xdotool, read back with xwininfo, import and xclip, and
// compared with the same windows painted here in process over the built base archive.
#include "framework/launcher/errorwindow.h"
#include "framework/launcher/launcherpages.h"
#include "framework/launcher/launchersettings.h"
#include "framework/launcher/launcherwindow.h"
#include "framework/launcher/widgetresources.h"

#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/services2d.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/version.h"
#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/tabwidget.h"

#include <gtest/gtest.h>

#include "commandrun.h"
#include "privateserver.h"
#include "testhome.h"

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
	namespace fs = std::filesystem;

	std::string BaseArchive()
	{
		return (fs::path(TARVEX_BINARY).parent_path() / "tarvex.pk3").string();
	}

	std::string ReadText(const fs::path &path)
	{
		std::ifstream file(path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(file)), {});
	}

	// The games in the order the IWAD selection offers them from the data folder.
	std::vector<WadStuff> DataGames()
	{
		return {{"freedoom2", "Freedoom: Phase 2"}, {"freedoom1", "Freedoom: Phase 1"}, {"freedm", "FreeDM"}};
	}

	// The windows painted here are laid out by the test: no window events reach them.
	struct PaintedLauncher : LauncherWindow
	{
		PaintedLauncher(WadStuff *wads, int numwads, int *flags) : LauncherWindow(wads, numwads, 0, flags)
		{
			SetFrameGeometry(0, 0, 615, 700);
			OnWindowGeometryChanged();
		}
	};

	struct PaintedErrorWindow : ErrorWindow
	{
		PaintedErrorWindow(const std::string &message, const std::string &log) : ErrorWindow({})
		{
			SetText(message, log);
			SetFrameGeometry(0, 0, 1200, 700);
			OnWindowGeometryChanged();
		}
	};

	// A window painted here, as 0xRRGGBB rows, read back from its own renderer.
	std::vector<uint32_t> Painted(Widget *window, int width, int height)
	{
		window->Repaint();
		SDL_Renderer *renderer = SDL_GetRenderer(static_cast<SDL_Window *>(window->GetNativeHandle()));
		std::vector<uint32_t> pixels(size_t(width) * size_t(height));
		SDL_Rect all{0, 0, width, height};
		EXPECT_EQ(SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4),
		          0);
		for (uint32_t &p : pixels)
			p &= 0xFFFFFF;
		return pixels;
	}

	// The picture as the capture writes it, 8-bit RGB rows, for the script to compare captures with.
	void WriteRgb(const fs::path &rgb, const std::vector<uint32_t> &pixels)
	{
		std::string bytes(pixels.size() * 3, '\0');
		for (size_t i = 0; i < pixels.size(); i++)
		{
			bytes[i * 3] = char(pixels[i] >> 16);
			bytes[i * 3 + 1] = char(pixels[i] >> 8);
			bytes[i * 3 + 2] = char(pixels[i]);
		}
		std::ofstream(rgb, std::ios::binary) << bytes;
	}

	std::vector<uint32_t> Captured(const fs::path &rgb)
	{
		const std::string bytes = ReadText(rgb);
		std::vector<uint32_t> pixels(bytes.size() / 3);
		for (size_t i = 0; i < pixels.size(); i++)
			pixels[i] = uint32_t(uint8_t(bytes[i * 3])) << 16 | uint32_t(uint8_t(bytes[i * 3 + 1])) << 8 |
			            uint8_t(bytes[i * 3 + 2]);
		return pixels;
	}

	// Where the two pictures first differ inside the box, or "" when they agree there.
	std::string FirstDifference(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want,
	                            int width, const SDL_Rect &box)
	{
		if (got.size() != want.size())
			return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
		for (int y = box.y; y < box.y + box.h; y++)
			for (int x = box.x; x < box.x + box.w; x++)
			{
				const size_t i = size_t(y) * size_t(width) + size_t(x);
				if (got[i] != want[i])
				{
					char text[96];
					snprintf(text, sizeof(text), "(%d, %d): %06x, painted %06x", x, y, got[i], want[i]);
					return text;
				}
			}
		return "";
	}

	class WindowsOnTheServer : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if (!onServer) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			// The windows painted here go through SDL's dummy driver, whose renderer reads back
			// what was presented; the program gets the server's driver by name.
			setenv("SDL_VIDEODRIVER", "dummy", 1);
			setenv("SDL_RENDER_DRIVER", "software", 1);
			Home = testsupport::MakeHome("launcher_");
			InitWidgetResources(BaseArchive().c_str());
			LoadLauncherStrings();
		}
		void TearDown() override
		{
			if (!onServer) return;
			DeinitWidgetResources();
			fs::remove_all(Home);
		}

		// Starts tarvex with the arguments, waits for the window titled `title`, runs the script
		// lines with $win set to it, and waits up to two minutes for the program to end (a
		// sanitizer build on a loaded machine can take most of that to start a game).
		testsupport::FCommandResult Run(const std::string &args, const std::string &title,
		                                const std::string &script)
		{
			// A key an earlier program ended on may still be down on the server, and a new window
			// takes the keys held when it gains the focus.
			std::ofstream(Home / "run.sh")
			    << "xdotool keyup Return Down\n"
			    << "'" TARVEX_BINARY "' -nosound " << args << " > out.txt 2>&1 &\n"
			    << "pid=$!\n"
			       "xdotool mousemove 0 0\n"
			       "win=$(timeout 20 xdotool search --sync --onlyvisible --name '"
			    << title
			    << "' | head -1)\n"
			       "[ -n \"$win\" ] || echo NO-WINDOW\n"
			       "sleep 0.5\n"
			    << script
			    << "for i in $(seq 1 1200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
			       "kill -0 $pid 2>/dev/null && { echo STILL-RUNNING; kill $pid; }\n"
			       "wait $pid; echo \"STATUS=$?\"\n";
			return testsupport::RunCommand(
			    "cd '" + Home.string() + "' && HOME='" + Home.string() +
			    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR
			    "' SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software timeout 180 bash run.sh "
			    "2>&1; cat out.txt");
		}
		std::string Ini() { return ReadText(Home / ".config/tarvex/tarvex.ini"); }
		// A point of a widget of the launcher painted here, in its window's coordinates.
		static std::string At(Widget *window, Widget *widget, double x, double y)
		{
			const Point p = widget->MapTo(window, {x, y});
			return std::to_string(int(p.x)) + " " + std::to_string(int(p.y));
		}

		fs::path Home;
		static inline const bool onServer = PrivateServer();
	};

	TEST_F(WindowsOnTheServer, TheLauncherOpensCentredAndShowsWhatItPaintsHere)
	{
		std::vector<WadStuff> wads = DataGames();
		int flags = 2 | 4 | 8;
		PaintedLauncher painted(wads.data(), 3, &flags);
		const std::vector<uint32_t> want = Painted(&painted, 615, 700);
		// A loaded machine can show the window before its first paint: the capture is taken again
		// until it is the picture painted here, for up to ten seconds, and the last one is checked.
		WriteRgb(Home / "want.rgb", want);

		const testsupport::FCommandResult r = Run(
		    "+logfile run.log", "^Tarvex$",
		    "xwininfo -id $win | sed -n 's/^ *\\(Width\\|Height\\|Absolute upper-left [XY]\\): */\\1=/p'\n"
		    "for i in $(seq 1 40); do import -window $win -depth 8 rgb:shot.rgb; "
		    "cmp -s shot.rgb want.rgb && break; sleep 0.25; done\n"
		    "xdotool mousemove --window $win " +
		        At(&painted, painted.GetButtonbar()->GetExitButton(), 50, 15) + " click 1\n");
		EXPECT_NE(r.Output.find("Width=615\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("Height=700\n"), std::string::npos) << r.Output;
		// (1920 - 615) / 2 is 652.5, which the window system rounds either way.
		EXPECT_TRUE(r.Output.find("Absolute upper-left X=652\n") != std::string::npos ||
		            r.Output.find("Absolute upper-left X=653\n") != std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("Absolute upper-left Y=190\n"), std::string::npos) << r.Output;
		EXPECT_EQ(FirstDifference(Captured(Home / "shot.rgb"), want, 615, {0, 0, 615, 700}), "");
		EXPECT_NE(r.Output.find("STATUS=0"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("W_Init"), std::string::npos) << "Exit starts no game\n" << r.Output;
		EXPECT_EQ(Ini().find("queryiwad=false"), std::string::npos) << Ini();
		EXPECT_EQ(Ini().find("vid_fullscreen=false"), std::string::npos);
	}

	TEST_F(WindowsOnTheServer, DownAndReturnPlayTheSecondRowAndTheLauncherRemembersIt)
	{
		const testsupport::FCommandResult r =
		    Run("+logfile run.log +quit", "^Tarvex$", "xdotool key --window $win Down Return\n");
		const std::string log = ReadText(Home / "run.log");
		EXPECT_NE(log.find("freedoom1.wad"), std::string::npos) << log;
		EXPECT_NE(r.Output.find("STATUS=0"), std::string::npos) << r.Output;
		EXPECT_NE(Ini().find("defaultiwad=Freedoom: Phase 1\n"), std::string::npos) << Ini();
	}

	TEST_F(WindowsOnTheServer, ADoubleClickPlaysTheThirdRowAndTypedParametersReachTheirMap)
	{
		std::vector<WadStuff> wads = DataGames();
		int flags = 0;
		PaintedLauncher painted(wads.data(), 3, &flags);
		ListView *games = painted.GetPlayGamePage()->GetGamesList();
		std::ofstream(Home / "q.cfg") << "wait 10; quit\n";
		const testsupport::FCommandResult r =
		    Run("+logfile run.log -exec q.cfg", "^Tarvex$",
		        "xdotool mousemove --window $win " +
		            At(&painted, painted.GetPlayGamePage()->GetParametersEdit(), 50, 10) +
		            " click 1\nsleep 0.2\n"
		            "xdotool type --delay 20 '+map MAP02'\n"
		            "xdotool mousemove --window $win " +
		            At(&painted, games, 60, 20 * 2 + 15) + " click --repeat 2 --delay 80 1\n");
		const std::string log = ReadText(Home / "run.log");
		EXPECT_NE(log.find("freedm.wad"), std::string::npos) << log;
		EXPECT_NE(log.find("MAP02 - "), std::string::npos) << log;
		EXPECT_NE(r.Output.find("STATUS=0"), std::string::npos) << r.Output;
	}

	TEST_F(WindowsOnTheServer, DontAskWithPlayTurnsTheLauncherOffAndFlagsComeBackAsSet)
	{
		std::vector<WadStuff> wads = DataGames();
		int flags = 0;
		PaintedLauncher painted(wads.data(), 3, &flags);
		TabBarTab *settingsTab = painted.GetTabs()->GetBar()->GetTab(1);
		painted.GetTabs()->SetCurrentIndex(1);
		SettingsPage *settings = painted.GetSettingsPage();
		std::ofstream(Home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\ndisableautoload=true\nautoloadlights=false\nautoloadbrightmaps=true\n"
		       "autoloadwidescreen=false\n";
		const testsupport::FCommandResult r = Run(
		    "+quit", "^Tarvex$",
		    "xdotool mousemove --window $win " + At(&painted, settingsTab, 10, 10) + " click 1\nsleep 0.2\n" +
		        "xdotool mousemove --window $win " + At(&painted, settings->GetDontAskCheckbox(), 5, 10) +
		        " click 1\nsleep 0.2\n" + "xdotool mousemove --window $win " +
		        At(&painted, painted.GetButtonbar()->GetPlayButton(), 50, 15) + " click 1\n");
		EXPECT_NE(r.Output.find("STATUS=0"), std::string::npos) << r.Output;
		const std::string ini = Ini();
		EXPECT_NE(ini.find("queryiwad=false"), std::string::npos) << ini;
		EXPECT_NE(ini.find("disableautoload=true"), std::string::npos) << ini;
		EXPECT_NE(ini.find("autoloadlights=false"), std::string::npos) << ini;
		EXPECT_NE(ini.find("autoloadbrightmaps=true"), std::string::npos) << ini;
		EXPECT_NE(ini.find("autoloadwidescreen=false"), std::string::npos) << ini;
	}

	// Without a display the picker answers at once with the default game, the remembered one.
	TEST(LauncherBinary, WithoutADisplayTheDefaultGameStarts)
	{
		const fs::path home = testsupport::MakeHome("launcher_headless_");
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\ndefaultiwad=FreeDM\nqueryiwad=true\n";
		const testsupport::FCommandResult r = testsupport::FProgramRun("-nosound +quit").Home(home).Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("freedm.wad"), std::string::npos) << r.Output;
		fs::remove_all(home);
	}

	// The report text as a reader of the log sees it: escapes and their codes dropped, the three
	// box characters as double lines, then the notice and the message.
	std::string ExpectedReport(const std::string &log, const std::string &message)
	{
		std::string text;
		for (size_t i = 0; i < log.size(); i++)
		{
			const uint8_t c = uint8_t(log[i]);
			if (c == 0x1C)
			{
				if (i + 1 < log.size() && log[i + 1] == '[')
					i = std::min(log.find(']', i), log.size() - 1);
				else
					i++;
			}
			else if (c >= 29 && c <= 31)
				text += "\xE2\x95\x90";
			else
				text += char(c);
		}
		return text + "\nExecution could not continue.\n" + message + "\n";
	}

	TEST_F(WindowsOnTheServer, TheCrashReportShowsTheLogCopiesItAndSavesItsArchive)
	{
		// A fatal run without a display leaves its log: an actor whose parent class is missing.
		fs::create_directories(Home / "mod");
		std::ofstream(Home / "mod/decorate.txt") << "actor Broken : NoSuchParentClass\n{\n}\n";
		testsupport::RunCommand(
		    "cd '" + Home.string() + "' && env -u DISPLAY HOME='" + Home.string() +
		    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
		    "' -nosound -iwad freedoom2.wad -file mod +logfile fatal.log > /dev/null 2>&1");
		std::string log = ReadText(Home / "fatal.log");
		ASSERT_NE(log.find("Parent type 'NoSuchParentClass' not found"), std::string::npos) << log;
		log += "\x1c[Red]red\x1c+ bold \x1d\x1e\x1f\n";
		std::ofstream(Home / "that.log", std::ios::binary) << log;
		std::ofstream(Home / "empty.dmp");
		std::ofstream(Home / "full.dmp", std::ios::binary) << std::string(3000, '\x5a') << "dump";
		const std::string message = "Tarvex has performed an illegal operation";
		// The program's colour escapes name the 2D layer's colours, the base archive's text
		// colours: this mode builds no lump directory to bring them.
		V_Install2DServices();
		const std::vector<uint8_t> colors = ReadWidgetArchiveEntry("textcolo.txt");
		ASSERT_FALSE(colors.empty());
		V_ParseTextColors("TEXTCOLO", reinterpret_cast<const char *>(colors.data()), colors.size());

		PaintedErrorWindow painted(message, log);
		const std::vector<uint32_t> want = Painted(&painted, 1200, 700);
		V_ParseTextColors("TEXTCOLO", "", 0);
		// The "[Red]" run shows red and the bold one ("+") the yellow range's colour.
		size_t reddish = 0, yellow = 0;
		for (const uint32_t p : want)
		{
			const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
			reddish += r > 2 * g + 40;
			yellow += r > 150 && g > 140 && b * 3 < g;
		}
		EXPECT_GT(reddish, 10u) << "the log's red escape is drawn red";
		EXPECT_GT(yellow, 10u) << "the log's bold escape is drawn yellow";
		// A loaded machine can show the window before its first paint: the capture is taken again
		// until it is the picture painted here, for up to ten seconds, and the last one is checked.
		WriteRgb(Home / "want.rgb", want);
		// The brackets come only with the build's extra text: an empty pair reads as a field left out.
		const std::string extra = GetVersionExtraString();
		const std::string title = std::string("Fatal Error - Tarvex ") + GetVersionString() +
		                          (extra.empty() ? "" : " (" + extra + ")");
		const testsupport::FCommandResult r =
		    Run("-showcrashreport empty.dmp that.log", "^Fatal Error - Tarvex",
		        "xdotool getwindowname $win | sed 's/^/TITLE=/'\n"
		        "for i in $(seq 1 40); do import -window $win -depth 8 rgb:shot.rgb; "
		        "cmp -s shot.rgb want.rgb && break; sleep 0.25; done; echo SHOTS=$i\n"
		        "xdotool mousemove --window $win 100 670 click 1\nsleep 0.3\n"
		        "xclip -o -selection clipboard > clip.txt\n"
		        "xdotool mousemove --window $win 1120 670 click 1\n");
		EXPECT_NE(r.Output.find("TITLE=" + title + "\n"), std::string::npos) << r.Output;
		EXPECT_EQ(ReadText(Home / "clip.txt"), ExpectedReport(log, message));
		// The log area: the viewer above the buttons, the "Restart" button beside "Copy".
		const std::vector<uint32_t> got = Captured(Home / "shot.rgb");
		EXPECT_EQ(FirstDifference(got, want, 1200, {0, 0, 1200, 635}), "");
		EXPECT_EQ(FirstDifference(got, want, 1200, {1080, 655, 100, 30}), "");
		EXPECT_NE(r.Output.find("STATUS=0"), std::string::npos) << "Restart ends the program\n" << r.Output;

		const testsupport::FCommandResult saved =
		    Run("-showcrashreport full.dmp that.log", "^Fatal Error - Tarvex",
		        "xdotool mousemove --window $win 1130 670 click 1\n"
		        // The popup's Save, centred over the window, until the archive is whole: before the
		        // popup shows, the click lands on the log above the buttons, which it leaves as is.
		        "for i in $(seq 1 240); do xdotool mousemove 980 585 click 1; sleep 0.25; "
		        "unzip -tq CrashReport.zip > /dev/null 2>&1 && break; done\n"
		        "unzip -p CrashReport.zip minidump.dmp > dump.out\n"
		        "unzip -p CrashReport.zip log.txt > log.out\n"
		        "kill $pid\n");
		EXPECT_EQ(ReadText(Home / "dump.out"), ReadText(Home / "full.dmp")) << saved.Output;
		EXPECT_EQ(ReadText(Home / "log.out"), ExpectedReport(log, message)) << saved.Output;
	}
} // namespace
