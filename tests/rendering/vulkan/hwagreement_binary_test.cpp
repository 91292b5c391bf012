// The built tarvex on a private X server (run-with-display.sh) and lavapipe: the hardware scene
// (`vid_rendermode 4`) and the true-colour software renderer (`vid_rendermode 1`) take the same
// shots of the same maps, from player 1's start and three turned views, in the software-style
// light mode with nearest texels and no post-processing. A pixel agrees when each channel is
// within 24 of the software picture's. In the first run a test mod paints both skies black and
// removes every thing but the player when a map starts, so that walls and flats are all the
// pictures hold: each view must agree on 90 % of its pixels, all views together on 95 %, and the
// hardware mode's view starts from the colour r_clearbuffer picks with no place of it left
// undrawn. In the second the maps keep their skies and things (held in their first state): 85 %
// and 92 %. The first map of each game here (the Debug and sanitizer builds take a sample: below);
// with TARVEX_ALL_AGREEMENT=1 every map of freedoom1 and freedoom2, the figures printed. Without
// that server the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "privateserver.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
	// The Debug and sanitizer builds draw several times slower: they shoot a sample, the start and
	// one turned view of Freedoom 2's first map, on a game clock slowed so that their frames keep
	// pace with it. The Release build shoots every view.
	constexpr bool SampleOnly = true;
#else
	constexpr bool SampleOnly = false;
#endif
	constexpr int TurnedViews = SampleOnly ? 1 : 3;
	constexpr const char *GameClock = SampleOnly ? "0.125" : "0.5";
	// Tics each view stands; its shot is taken in the middle, so a frame that lags a few tics
	// behind the game still shows it (the game clock runs at half speed for a loaded machine's
	// slow frames). The first view stands LeadViews times as long: after a map's load the game
	// catches up on the tics the load took before it draws again. Half of 16 tics was too little
	// for lavapipe's frames on a machine loaded past its cores.
	constexpr int ViewTics = 24, LeadViews = 2;
	// The shots without walls, 3 tics apart.
	constexpr int NoWallShots = 4;

	std::string ShotName(const std::string &map, int view, int mode)
	{
		return map + "_" + std::to_string(view) + "_" + std::to_string(mode);
	}

	std::vector<uint8_t> ReadAll(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// A picture of `w` x `h` texels of palette index 0, black in both games' palettes, as a
	// classic column patch.
	std::vector<uint8_t> BlackPatch(int w, int h)
	{
		std::vector<uint8_t> out;
		auto put16 = [&](int v)
		{
			out.push_back(uint8_t(v));
			out.push_back(uint8_t(v >> 8));
		};
		auto put32 = [&](size_t at, uint32_t v)
		{
			for (int i = 0; i < 4; i++)
				out[at + size_t(i)] = uint8_t(v >> (8 * i));
		};
		put16(w), put16(h), put16(0), put16(0);
		const size_t table = out.size();
		out.resize(table + size_t(w) * 4);
		for (int x = 0; x < w; x++)
		{
			put32(table + size_t(x) * 4, uint32_t(out.size()));
			out.push_back(0);          // from the top
			out.push_back(uint8_t(h)); // h texels
			out.push_back(0);
			out.insert(out.end(), size_t(h), uint8_t(0));
			out.push_back(0);
			out.push_back(0xff);
		}
		return out;
	}

	// The test mod: the sky textures of both games drawn from one black patch, and a handler
	// that removes every thing but the players and what they carry once the map is loaded. With
	// `thingsAndSkies` the skies are the games' own and the things stay, held in the state they
	// start in, so that a frame lagging behind the game shows them as the other renderer does.
	std::vector<uint8_t> AgreementMod(bool thingsAndSkies)
	{
		std::string textures;
		if (!thingsAndSkies)
			for (const char *sky : {"SKY1", "SKY2", "SKY3", "SKY4"})
				textures += std::string("texture ") + sky + ", 256, 128 { patch BLACKSKY, 0, 0 }\n";
		// The handler turns the view itself, a quarter turn every ViewTics tics of the map's
		// time: a held "+right" or a network event lands on a tic that depends on how far ahead
		// of the game the input was sampled, while the map's time and the waits of an exec file
		// both count the game's own tics.
		const std::string kscript =
		    "class AgreementClearance : StaticEventHandler\n"
		    "{\n"
		    "\tdouble StartAngle;\n"
		    "\toverride void WorldLoaded(WorldEvent e)\n"
		    "\t{\n"
		    "\t\tArray<Actor> gone;\n"
		    "\t\tlet it = ThinkerIterator.Create(\"Actor\");\n"
		    "\t\tActor mo;\n"
		    "\t\twhile ((mo = Actor(it.Next())) != null)\n"
		    "\t\t{\n"
		    "\t\t\tif (mo.player != null) continue;\n"
		    "\t\t\tif (mo is \"Inventory\" && Inventory(mo).Owner != null) continue;\n"
		    "\t\t\tgone.Push(mo);\n"
		    "\t\t}\n"
		    "\t\tfor (int i = 0; i < gone.Size(); i++)\n" +
		    std::string(thingsAndSkies ? "\t\t\tgone[i].tics = -1;\n" : "\t\t\tgone[i].Destroy();\n") +
		    "\t\tif (players[0].mo != null) StartAngle = players[0].mo.angle;\n"
		    "\t}\n"
		    "\toverride void WorldTick()\n"
		    "\t{\n"
		    "\t\tlet mo = players[0].mo;\n"
		    "\t\tif (mo == null || level.maptime % " +
		    std::to_string(ViewTics) +
		    " != 0) return;\n"
		    "\t\tmo.angle = StartAngle + 90 * clamp(level.maptime / " +
		    std::to_string(ViewTics) + " - " + std::to_string(LeadViews) + ", 0, " +
		    std::to_string(TurnedViews) +
		    ");\n"
		    "\t\tmo.pitch = 0;\n"
		    "\t}\n"
		    "}\n";
		std::vector<testsupport::WadLump> lumps = {
		    {"MAPINFO", testsupport::Bytes("gameinfo { AddEventHandlers = \"AgreementClearance\" }\n")},
		    {"KSCRIPT", testsupport::Bytes(kscript)}};
		if (!thingsAndSkies)
		{
			lumps.push_back({"TEXTURES", testsupport::Bytes(textures)});
			lumps.push_back({"P_START", {}});
			lumps.push_back({"BLACKSKY", BlackPatch(256, 128)});
			lumps.push_back({"P_END", {}});
		}
		return testsupport::BuildWad(lumps);
	}

	// Player 1's start, then three views each a quarter turn further, of every map in one mode:
	// one exec file per map, each reading the next at its end. A "wait" holds back only the rest
	// of its own line, and a line may not be longer than the console reads. Each mode has a
	// program of its own, so both see every map after the same tics from the same seed (the
	// flickering lights alike).
	std::vector<std::string> ShotsFor(const std::vector<std::string> &maps, int mode, bool clearShots)
	{
		std::vector<std::string> files;
		for (const std::string &map : maps)
		{
			std::string text = "map " + map + "; wait " + std::to_string(ViewTics / 2 + ViewTics * LeadViews);
			for (int v = 0; v <= TurnedViews; v++)
				text += "; screenshot " + ShotName(map, v, mode) + "; wait " + std::to_string(ViewTics);
			// The last view again over a white clear, then without its walls. A shot is taken at
			// the start of the tic after its command, of the last frame drawn before, and on a
			// loaded machine no frame may come for some tics: "clearwhite", taken in the tic whose
			// commands then turn the walls off, is the picture every shot without walls shows until
			// a frame comes.
			if (clearShots && mode == 4 && map == maps.back())
			{
				text += "; r_clearbuffer 2; wait 3; screenshot clearwhite; wait 1; gl_render_walls 0";
				for (int i = 0; i < NoWallShots; i++)
					text += "; wait 3; screenshot clearnowalls" + std::to_string(i);
				text += "; wait 3; gl_render_walls 1; r_clearbuffer 1";
			}
			files.push_back(text);
		}
		for (size_t i = 0; i < files.size(); i++)
			files[i] += i + 1 < files.size() ? "; exec ../shots" + std::to_string(mode) + "_" +
			                                       std::to_string(i + 1) + ".cfg\n"
			                                 : "; wait 2; quit\n";
		return files;
	}

	// The shots of `maps` in `mode` go to `folder`/shots; home holds the configuration and the mod.
	testsupport::FCommandResult RunShots(const std::filesystem::path &home,
	                                     const std::filesystem::path &folder, const std::string &iwad,
	                                     const std::vector<std::string> &maps, int mode, bool clearShots)
	{
		std::filesystem::create_directories(folder / "shots");
		const std::vector<std::string> files = ShotsFor(maps, mode, clearShots);
		const std::string prefix = "shots" + std::to_string(mode) + "_";
		for (size_t i = 0; i < files.size(); i++)
			std::ofstream(folder / (prefix + std::to_string(i) + ".cfg"))
			    << (i == 0 ? "wait 2; " : "") << files[i];
		return testsupport::FProgramRun("-iwad " + iwad + " -file '" + (home / "agree.wad").string() +
		                                "' -nosound -rngseed 1 +vid_rendermode " + std::to_string(mode) +
		                                " +screenblocks 12 +gl_lightmode 2"
		                                " +gl_texture_filter 0 +gl_multisample 1 +gl_tonemap 0 +gl_bloom 0 "
		                                "+gl_fxaa 0 +r_clearbuffer 1"
		                                " +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		                                "+wipetype 0 +i_timescale " +
		                                GameClock + " -exec ../" + prefix + "0.cfg")
		    .TimeLimit(900)
		    .Home(home)
		    .InFolder(folder / "shots")
		    .KeepDisplay()
		    .Environment("LP_NUM_THREADS=4")
		    .Run();
	}

	struct ViewShare
	{
		std::string Name;
		double Share;
	};

	// The share of each named view's pixels on which the two renderers' shots in `home`/shots agree.
	std::vector<ViewShare> AgreementOf(const std::filesystem::path &home,
	                                   const std::vector<testsupport::FCommandResult> &runs,
	                                   const std::vector<std::string> &maps, bool clearShots)
	{
		for (const testsupport::FCommandResult &r : runs)
		{
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		}
		if (clearShots)
		{
			// Over the white clear the view shows no white where the black clear left black: no
			// place is left undrawn. Without walls the clear colour shows through.
			int w[3] = {}, h[3] = {};
			const std::vector<uint8_t> black = testsupport::DecodeRgbPng(
			    ReadAll(home / "shots" / (ShotName(maps.back(), TurnedViews, 4) + ".png")), w[0], h[0]);
			const std::vector<uint8_t> white =
			    testsupport::DecodeRgbPng(ReadAll(home / "shots" / "clearwhite.png"), w[1], h[1]);
			EXPECT_FALSE(black.empty());
			EXPECT_EQ(black.size(), white.size());
			size_t holes = 0;
			auto is = [](const std::vector<uint8_t> &p, size_t i, int v)
			{ return p[i] == v && p[i + 1] == v && p[i + 2] == v; };
			for (size_t i = 0; i + 2 < black.size() && black.size() == white.size(); i += 3)
				holes += is(white, i, 255) && is(black, i, 0);
			EXPECT_EQ(holes, 0u) << "r_clearbuffer 2 shows through the view";
			// Until the first frame without walls, the picture from before; from it on, the clear.
			bool drawn = false;
			for (int s = 0; s < NoWallShots; s++)
			{
				const std::string name = "clearnowalls" + std::to_string(s) + ".png";
				const std::vector<uint8_t> open =
				    testsupport::DecodeRgbPng(ReadAll(home / "shots" / name), w[2], h[2]);
				if (open.size() != white.size())
				{
					ADD_FAILURE() << name << " is missing or of another size";
					continue;
				}
				if (!drawn && open == white) continue;
				drawn = true;
				size_t shown = 0;
				for (size_t i = 0; i + 2 < open.size(); i += 3)
					shown += is(open, i, 255);
				EXPECT_GE(shown * 20, open.size() / 3)
				    << name << ": r_clearbuffer 2 is not the view's clear colour";
			}
			EXPECT_TRUE(drawn) << "no frame without walls in " << NoWallShots * 3 << " tics";
		}
		std::vector<ViewShare> shares;
		for (const std::string &map : maps)
			for (int v = 0; v <= TurnedViews; v++)
			{
				const std::string name = map + "_" + std::to_string(v);
				int w[2] = {}, h[2] = {};
				const std::vector<uint8_t> hw = testsupport::DecodeRgbPng(
				    ReadAll(home / "shots" / (ShotName(map, v, 4) + ".png")), w[0], h[0]);
				const std::vector<uint8_t> sw = testsupport::DecodeRgbPng(
				    ReadAll(home / "shots" / (ShotName(map, v, 1) + ".png")), w[1], h[1]);
				if (w[0] != w[1] || h[0] != h[1] || hw.size() != size_t(w[0]) * size_t(h[0]) * 3 ||
				    hw.size() != sw.size() || hw.empty())
				{
					ADD_FAILURE() << name << ": shots missing or of different sizes";
					shares.push_back({name, 0});
					continue;
				}
				size_t agree = 0;
				for (size_t i = 0; i < hw.size(); i += 3)
				{
					bool near = true;
					for (size_t c = 0; c < 3; c++)
						near = near && std::abs(int(hw[i + c]) - int(sw[i + c])) <= 24;
					agree += near;
				}
				shares.push_back({name, double(agree) * 3 / double(hw.size())});
			}
		return shares;
	}

	std::vector<std::string> MapNames(bool episodes, bool all, const std::vector<int> &sample)
	{
		std::vector<std::string> maps;
		char label[32];
		if (episodes)
		{
			for (int e = 1; e <= 4; e++)
				for (int m = 1; m <= 9; m++)
					if (all || std::find(sample.begin(), sample.end(), e * 10 + m) != sample.end())
					{
						std::snprintf(label, sizeof(label), "E%dM%d", e, m);
						maps.push_back(label);
					}
		}
		else
		{
			for (int m = 1; m <= 32; m++)
				if (all || std::find(sample.begin(), sample.end(), m) != sample.end())
				{
					std::snprintf(label, sizeof(label), "MAP%02d", m);
					maps.push_back(label);
				}
		}
		return maps;
	}
} // namespace

namespace
{
	// Both games' sample maps (every map with TARVEX_ALL_AGREEMENT=1) shot by both renderers; each
	// view must agree on `perView` of its pixels, all views together on `overall`. Without
	// `thingsAndSkies` the mod clears the maps' things and skies, and the hardware mode's shots
	// over a white clear show no hole.
	void ExpectProgramAgreement(bool thingsAndSkies, double perView, double overall)
	{
		const bool all = std::getenv("TARVEX_ALL_AGREEMENT") != nullptr;
		const std::filesystem::path home = testsupport::MakeHome("tarvex_hwagree_");
		// Four windows on one server, all drawing and playing whichever has the focus.
		std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
		    << "[GlobalSettings]\nvid_fullscreen=false\nvid_activeinbackground=true\ni_pauseinbackground="
		       "false\n";
		{
			const std::vector<uint8_t> mod = AgreementMod(thingsAndSkies);
			std::ofstream(home / "agree.wad", std::ios::binary)
			    .write(reinterpret_cast<const char *>(mod.data()), std::streamsize(mod.size()));
		}
		std::vector<ViewShare> shares;
		const struct
		{
			const char *Iwad;
			bool Episodes;
			std::vector<int> Sample;
		} allGames[] = {{"freedoom1.wad", true, {11}}, {"freedoom2.wad", false, {1}}};
		const auto games = SampleOnly ? std::vector(std::end(allGames) - 1, std::end(allGames))
		                              : std::vector(std::begin(allGames), std::end(allGames));
		// The two games' programs in both modes run side by side.
		std::vector<std::future<testsupport::FCommandResult>> runs[2];
		std::vector<std::vector<std::string>> maps;
		for (const auto &game : games)
		{
			maps.push_back(MapNames(game.Episodes, all, game.Sample));
			if (!std::filesystem::exists(std::filesystem::path(TARVEX_TEST_DATA_DIR) / game.Iwad))
			{
				ADD_FAILURE() << game.Iwad << " is missing";
				runs[0].emplace_back();
				runs[1].emplace_back();
				continue;
			}
			for (int m = 0; m < 2; m++)
				runs[m].push_back(std::async(std::launch::async, RunShots, home, home / game.Iwad,
				                             std::string(game.Iwad), maps.back(), m == 0 ? 4 : 1,
				                             !thingsAndSkies));
		}
		for (size_t g = 0; g < std::size(games); g++)
		{
			if (!runs[0][g].valid()) continue;
			SCOPED_TRACE(games[g].Iwad);
			const std::filesystem::path folder = home / games[g].Iwad;
			const std::vector<testsupport::FCommandResult> results = {runs[0][g].get(), runs[1][g].get()};
			const std::vector<ViewShare> these = AgreementOf(folder, results, maps[g], !thingsAndSkies);
			shares.insert(shares.end(), these.begin(), these.end());
			// TARVEX_HW_PICTURES keeps the shots there for a look.
			if (const char *keep = std::getenv("TARVEX_HW_PICTURES"))
			{
				const std::filesystem::path to =
				    std::filesystem::path(keep) / (thingsAndSkies ? "things" : "plain") / games[g].Iwad;
				std::filesystem::create_directories(to);
				std::filesystem::copy(folder / "shots", to,
				                      std::filesystem::copy_options::recursive |
				                          std::filesystem::copy_options::overwrite_existing);
			}
		}
		ASSERT_FALSE(shares.empty());
		double sum = 0;
		for (const ViewShare &v : shares)
		{
			sum += v.Share;
			EXPECT_GE(v.Share, perView) << v.Name;
		}
		std::sort(shares.begin(), shares.end(),
		          [](const ViewShare &a, const ViewShare &b) { return a.Share < b.Share; });
		std::string worst;
		for (size_t i = 0; i < std::min<size_t>(5, shares.size()); i++)
		{
			char line[64];
			std::snprintf(line, sizeof(line), " %s %.4f", shares[i].Name.c_str(), shares[i].Share);
			worst += line;
		}
		const double mean = sum / double(shares.size());
		EXPECT_GE(mean, overall) << "worst views:" << worst;
		std::printf("agreement%s over %zu views %.4f, worst views:%s\n",
		            thingsAndSkies ? " with things and skies" : "", shares.size(), mean, worst.c_str());
		std::filesystem::remove_all(home);
	}
} // namespace

TEST(VulkanDeviceBinary, TheHardwareViewsOfTheMapsAgreeWithTheSoftwareRenderersInTheProgram)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	ExpectProgramAgreement(false, 0.90, 0.95);
}

TEST(VulkanDeviceBinary, TheHardwareViewsOfTheMapsWithTheirThingsAndSkiesAgreeWithTheSoftwareRenderers)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	ExpectProgramAgreement(true, 0.85, 0.92);
}
