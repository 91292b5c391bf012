// Screenshots of the tarvex program at 320 x 200 on MAP01 of freedoom2 and the test's add-ons:
// drawn by the software renderer without a display, or by the hardware renderer on the private X
// server of run-with-display.sh (lavapipe) without post-processing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"

namespace testsupport
{
	// The RGB rows of `home`'s picture `name`, empty when it is missing or unreadable; its width
	// in `width` when given.
	inline std::vector<uint8_t> ReadShot(const std::filesystem::path &home, const std::string &name,
	                                     int *width = nullptr)
	{
		std::ifstream in(home / name, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		int w = 0, h = 0;
		std::vector<uint8_t> rgb = bytes.empty() ? bytes : DecodeRgbPng(bytes, w, h);
		if (w <= 0 || rgb.size() != size_t(w) * size_t(h) * 3) rgb.clear();
		if (width != nullptr) *width = w;
		return rgb;
	}

	// The RGB rows of every screenshot a run left in `home` (under any folder), in the order of
	// their names, which is the order they were taken; `width` and `height` get the last one's size.
	inline std::vector<std::vector<uint8_t>> AllShots(const std::filesystem::path &home, int &width,
	                                                  int &height)
	{
		std::vector<std::filesystem::path> shots;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().extension() == ".png") shots.push_back(entry.path());
		std::sort(shots.begin(), shots.end());
		std::vector<std::vector<uint8_t>> pictures;
		for (const std::filesystem::path &shot : shots)
		{
			std::ifstream in(shot, std::ios::binary);
			const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
			pictures.push_back(DecodeRgbPng(bytes, width, height));
		}
		return pictures;
	}

	// The software renderer's picture of the first frame drawn after the level's sixth tic,
	// headless, with the add-ons `files` (in `home`) and the arguments `args` (`vid_rendermode`
	// among them). A loaded machine may run several tics before it draws one frame, so the shot
	// waits for a frame drawn after them rather than for a count of tics.
	inline std::vector<uint8_t> SoftwareShot(const std::filesystem::path &home, const std::string &files,
	                                         const std::string &args, FCommandResult &run)
	{
		std::filesystem::remove(home / "shot.png");
		if (!WriteFrameGateWad(home / "gate.wad")) return {};
		std::ofstream(home / "s.cfg") << GatedShots("wait 5", {{"shot", "wait 1"}}, "wait 3; quit");
		run = FProgramRun("-iwad freedoom2.wad -file " + files +
		                  " gate.wad -nosound -width 320 -height 200 " + args + " +map MAP01 -exec s.cfg")
		          .Home(home)
		          .Run();
		return ReadShot(home, "shot.png");
	}

	// MAP01 of freedoom2 with the add-ons `files` (in `home`) and the arguments `args`, its shot
	// ("shot.png", RGB rows) taken once `settle` has run; empty when there is none. `run` holds
	// the program's status and output.
	inline std::vector<uint8_t> HardwareShot(const std::filesystem::path &home, const std::string &files,
	                                         const std::string &settle, const std::string &args,
	                                         FCommandResult &run, int *width = nullptr)
	{
		std::filesystem::remove(home / "shot.png");
		if (!WriteFrameGateWad(home / "gate.wad")) return {};
		std::ofstream(home / "run.cfg") << GatedShots(settle, {{"shot", "wait 1"}});
		run = FProgramRun("-iwad freedoom2.wad -file " + files +
		                  " gate.wad -nosound -width 320 -height 200 +vid_rendermode 4 +vid_fullscreen 0 "
		                  "+screenblocks 12 +gl_bloom 0 +gl_fxaa 0 +gl_tonemap 0 +con_notifylines 0 "
		                  "+screenshot_quiet 1 +wipetype 0 " +
		                  args + " +map MAP01 -exec run.cfg")
		          .TimeLimit(120)
		          .Home(home)
		          .KeepDisplay()
		          .Environment("LP_NUM_THREADS=4")
		          .Run();
		return ReadShot(home, "shot.png", width);
	}
} // namespace testsupport
