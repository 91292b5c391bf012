// Doom's status bar on the window of the tarvex program, read back with `screenshot` after each
// of a run's events on freedoom2 MAP01 (the start, a shotgun's grin, shells, green armour,
// health 37, the blue card and its skull, god mode, hits from the left and the right, fire held
// past the rampage, death), at 640 x 400 and 1280 x 800: every pixel of the bar's rows equals
// the nearest-neighbour enlargement of the picture barpicture.py composes from the WAD's own
// patches for that state; so does the SBARINFO Doom bar at 640 x 400. A fixture event handler
// sets health and ammunition and hurts the pawn from a side. Without the private X server of
// run-with-display.sh the test is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "privateserver.h"

namespace
{
	std::string ReadFile(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// The fixture's events: health set, the two ammunitions set (and kept from then on), one of
	// four items picked up, a 5-point hit from a spot 64 units to the pawn's left (1) or right (2)
	// that stays as the attacker the face turns toward, with health and armour put back as they
	// were.
	const char *const BarEvents = R"(version "4.13"
class BarEvents : EventHandler
{
	int mBullets, mShells;

	// The ammunition set is kept, whatever the weapon fires.
	override void WorldTick()
	{
		let mo = players[consoleplayer].mo;
		if (mo == null || mBullets == 0) return;
		mo.SetInventory("Clip", mBullets);
		mo.SetInventory("Shell", mShells);
	}

	override void NetworkProcess(ConsoleEvent e)
	{
		let mo = players[e.Player].mo;
		if (mo == null) return;
		if (e.Name == "barhealth")
		{
			mo.health = e.Args[0];
			players[e.Player].health = e.Args[0];
		}
		else if (e.Name == "barammo")
		{
			mBullets = e.Args[0];
			mShells = e.Args[1];
		}
		else if (e.Name == "bargive")
		{
			// Picked up as a touch picks it up.
			static const String gifts[] = { "Shotgun", "GreenArmor", "BlueCard", "BlueSkull" };
			let gift = Inventory(Actor.Spawn(gifts[e.Args[0]], mo.pos));
			if (gift != null) gift.Touch(mo);
		}
		else if (e.Name == "barhurt")
		{
			int health = mo.health;
			let armor = Inventory(mo.FindInventory("BasicArmor"));
			int worn = armor != null ? armor.Amount : 0;
			double side = e.Args[0] == 1 ? 90 : -90;
			let from = Actor.Spawn("MapSpot", mo.Vec3Angle(64, mo.angle + side, 0));
			mo.DamageMobj(from, from, 5, 'None');
			mo.health = health;
			players[e.Player].health = health;
			if (armor != null) armor.Amount = worn;
		}
		Console.Printf("bar: %s at %d", e.Name, level.maptime);
	}
}
)";

	// One screenshot: the commands before it (its wait included) and the bar it must show, as
	// barpicture.py's fields; FACES lists the faces any of which may be shown (the normal face
	// looks one of three ways at random).
	struct FBarShot
	{
		const char *before;
		const char *ammo, *health, *armor, *slots, *keys;
		std::vector<const char *> faces;
		const char *carried;
	};

	const std::vector<FBarShot> &Shots()
	{
		// The normal face at full health, and at 37 of 100 (the fourth of the five levels).
		const std::vector<const char *> full = {"STFST00", "STFST01", "STFST02"};
		const std::vector<const char *> hurt = {"STFST30", "STFST31", "STFST32"}, left = {"STFTL30"};
		static const std::vector<FBarShot> shots = {
		    {"wait 15", "50", "100", "0", "2", "-", full, "50,0,0,0"},
		    // A weapon picked up: a grin for two seconds; the pistol, still being lowered, stays the
		    // ready weapon for now.
		    {"wait 10; netevent bargive 0; wait 8", "50", "100", "0", "2,3", "-", {"STFEVL0"}, "50,8,0,0"},
		    {"netevent barammo 50 20; wait 70", "20", "100", "0", "2,3", "-", full, "50,20,0,0"},
		    {"netevent bargive 1; wait 8", "20", "100", "100", "2,3", "-", full, "50,20,0,0"},
		    {"netevent barhealth 37; wait 8", "20", "37", "100", "2,3", "-", hurt, "50,20,0,0"},
		    {"netevent bargive 2; wait 8", "20", "37", "100", "2,3", "0", hurt, "50,20,0,0"},
		    {"netevent bargive 3; wait 8", "20", "37", "100", "2,3", "0,3", hurt, "50,20,0,0"},
		    {"god; wait 8", "20", "37", "100", "2,3", "0,3", {"STFGOD0"}, "50,20,0,0"},
		    // The face looks toward its attacker.
		    {"god; wait 15; netevent barhurt 1; wait 8", "20", "37", "100", "2,3", "0,3", left, "50,20,0,0"},
		    {"netevent barhurt 2; wait 8", "20", "37", "100", "2,3", "0,3", {"STFTR30"}, "50,20,0,0"},
		    // Fire held past 70 tics.
		    {"+attack; wait 80", "20", "37", "100", "2,3", "0,3", {"STFKILL3"}, "50,20,0,0"},
		    // Dead, the armour spent on the killing hit.
		    {"-attack; kill; wait 8", "20", "0", "0", "2,3", "0,3", {"STFDEAD0"}, "50,20,0,0"},
		};
		return shots;
	}

	// The bar's rows of a screenshot against the enlargement of a 320 x 32 picture: the number of
	// pixels that differ, and the first of them.
	size_t BarDifference(const std::vector<uint8_t> &rgb, int w, int h, int scale, const std::string &bar,
	                     std::string &first)
	{
		size_t differing = 0;
		const int top = h - 32 * scale;
		for (int y = top; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				const uint8_t *got = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
				const size_t at = (size_t((y - top) / scale) * 320 + size_t(x / scale)) * 3;
				if (memcmp(got, &bar[at], 3) == 0) continue;
				if (differing++ == 0)
				{
					std::ostringstream where;
					where << "first at " << x << "," << y << ": has " << int(got[0]) << " " << int(got[1])
					      << " " << int(got[2]) << ", wants " << int(uint8_t(bar[at])) << " "
					      << int(uint8_t(bar[at + 1])) << " " << int(uint8_t(bar[at + 2]));
					first = where.str();
				}
			}
		return differing;
	}
} // namespace

TEST(StatusBarScreenshot, EachEventsBarIsTheWadsPatchesEnlargedPixelForPixel)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<FBarShot> &shots = Shots();

	// The events are recorded into a demo by a run without a window, and the demo is played back as
	// a timed demo on each window, which draws every tic: the screenshots, taken at the same tics
	// as the events' commands plus their waits, see each tic's bar whatever the machine's pace.
	// One line of commands each: a file's lines would all start at once, each waiting on its own.
	std::string events, pictures = "con_notifylines 0; crosshair 0";
	for (size_t i = 0; i < shots.size(); i++)
	{
		events += std::string(shots[i].before) + "; ";
		int tics = 0;
		std::istringstream words(shots[i].before);
		for (std::string word; words >> word;)
			if (word == "wait") words >> tics, pictures += "; wait " + std::to_string(tics);
		pictures += "; screenshot shot" + std::to_string(i);
	}
	events += "wait 10; quit\n";
	pictures += "; wait 5; quit\n";

	// The script bar on both windows, and the SBARINFO bar (an add-on's SBARINFO on Doom's base
	// gives the base archive's SBARINFO Doom bar) on the smaller one.
	struct FWindow
	{
		int w, h, scale;
		bool sbarinfo;
	};
	const FWindow windows[] = {{640, 400, 2, false}, {1280, 800, 4, false}, {640, 400, 2, true}};
	std::vector<std::filesystem::path> homes;
	for (const FWindow &window : windows)
	{
		homes.push_back(testsupport::MakeHome("tarvex_barshot" + std::to_string(window.w) +
		                                      (window.sbarinfo ? "sbar_" : "_")));
		const std::filesystem::path &home = homes.back();
		std::filesystem::create_directories(home / "mod");
		if (window.sbarinfo)
		{
			std::filesystem::create_directories(home / "sbar");
			std::ofstream(home / "sbar" / "SBARINFO") << "base Doom;\n";
		}
		std::ofstream(home / "mod" / "KSCRIPT") << BarEvents;
		std::ofstream(home / "mod" / "MAPINFO") << "gameinfo { AddEventHandlers = \"BarEvents\" }\n";
		std::ofstream(home / "events.cfg") << events;
		std::ofstream(home / "pictures.cfg") << pictures;
		// A window of the test's size, its pictures sampled by the nearest texel.
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\nvid_fullscreen=false\nwin_w=" << window.w << "\nwin_h=" << window.h
		    << "\ngl_texture_filter=0\n";
	}
	const std::string start = "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 120 '" TARVEX_BINARY
	                          "' -iwad freedoom2.wad -file mod -nosound ";
	std::string script = "cd '" + homes[0].string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
	                     homes[0].string() + start +
	                     "-nomonsters -rngseed 1 +map MAP01 -record bar -exec events.cfg > record.txt 2>&1; "
	                     "echo \"status $?\"\n";
	// The windows one after the other: two side by side on one server could stall for minutes. The
	// view is a small window, which keeps the frames quick.
	for (size_t k = 0; k < homes.size(); k++)
		script += "cp '" + (homes[0] / "bar.lmp").string() + "' '" + homes[k].string() +
		          "/' 2>/dev/null; cd '" + homes[k].string() + "' && HOME='" + homes[k].string() + start +
		          "+screenblocks 3 +hud_aspectscale 0 +st_scale " + std::to_string(windows[k].scale) +
		          (windows[k].sbarinfo ? " -file sbar" : "") +
		          " -timedemo bar -exec pictures.cfg > out.txt 2>&1; "
		          "echo \"status $?\"\n";
	std::ofstream(homes[0] / "run.sh") << script;
	const testsupport::FCommandResult run =
	    testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
	ASSERT_TRUE(std::filesystem::exists(homes[0] / "bar.lmp"))
	    << run.Output << ReadFile(homes[0] / "record.txt");

	// The references, one per shot and face.
	std::ostringstream specs;
	for (size_t i = 0; i < shots.size(); i++)
		for (size_t f = 0; f < shots[i].faces.size(); f++)
			specs << "shot" << i << "_" << f << " " << shots[i].ammo << " " << shots[i].health << " "
			      << shots[i].armor << " " << shots[i].slots << " " << shots[i].keys << " "
			      << shots[i].faces[f] << " " << shots[i].carried << " 200,50,50,300\n";
	const std::filesystem::path refs = homes[0] / "refs";
	std::filesystem::create_directories(refs);
	std::ofstream((homes[0] / "specs.txt")) << specs.str();
	const testsupport::FCommandResult made =
	    testsupport::RunCommand("python3 '" TARVEX_SOURCE_DIR "/tests/game/hud/barpicture.py' '" + wad +
	                            "' '" + (homes[0] / "specs.txt").string() + "' '" + refs.string() + "' 2>&1");
	ASSERT_EQ(made.Status, 0) << made.Output;

	for (size_t k = 0; k < homes.size(); k++)
	{
		const FWindow &window = windows[k];
		const std::string log = ReadFile(homes[k] / "out.txt");
		if (window.sbarinfo)
		{
			EXPECT_NE(log.find("ParseSBarInfo: Loading custom status bar definition."), std::string::npos)
			    << log;
		}
		for (size_t i = 0; i < shots.size(); i++)
		{
			SCOPED_TRACE(std::string(window.sbarinfo ? "SBARINFO, " : "") + std::to_string(window.w) + " x " +
			             std::to_string(window.h) + ", shot " + std::to_string(i) + " after \"" +
			             shots[i].before + "\"");
			const std::string bytes = ReadFile(homes[k] / ("shot" + std::to_string(i) + ".png"));
			ASSERT_FALSE(bytes.empty()) << run.Output << log;
			int w = 0, h = 0;
			const std::vector<uint8_t> rgb =
			    testsupport::DecodeRgbPng(std::vector<uint8_t>(bytes.begin(), bytes.end()), w, h);
			ASSERT_EQ(w, window.w) << log;
			ASSERT_EQ(h, window.h);
			size_t best = SIZE_MAX;
			std::string first;
			for (size_t f = 0; f < shots[i].faces.size(); f++)
			{
				const std::string bar =
				    ReadFile(refs / ("shot" + std::to_string(i) + "_" + std::to_string(f) + ".rgb"));
				ASSERT_EQ(bar.size(), size_t(320 * 32 * 3));
				std::string where;
				const size_t differing = BarDifference(rgb, w, h, window.scale, bar, where);
				if (differing < best) best = differing, first = where;
			}
			EXPECT_EQ(best, 0u) << first;
		}
	}
	EXPECT_NE(run.Output.find("status 0\nstatus 0\nstatus 0\nstatus 0\n"), std::string::npos) << run.Output;
	if (!HasFailure())
		for (const std::filesystem::path &home : homes)
			std::filesystem::remove_all(home);
}
