// The picture of a game that tarvex saves a few tics into freedoom2's MAP01 in the 8-bit software
// mode, with whatever the test's mod holds: what the program-level tests of camera textures and
// script canvases compare.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modrun.h"
#include "pngread.h"

class FSavedPictureRun : public FModRunTest
{
protected:
	// The saved game's savepic.png, as the file's bytes, saved `waitTics` into the map.
	std::vector<uint8_t> SavedPng(int waitTics = 10)
	{
		std::ofstream(Home / "run.cfg")
		    << "wait " << waitTics << "; save s\nwait " << waitTics + 20 << "; quit\n";
		const testsupport::FCommandResult run =
		    Run("-nosound -savedir S +vid_rendermode 0 +cl_capfps 1 +map MAP01 -exec run.cfg");
		EXPECT_NE(run.Output.find("Game saved."), std::string::npos) << run.Output;
		const auto png =
		    testsupport::RunCommand("cd '" + Home.string() + "/S' && unzip -p s.kds savepic.png");
		std::filesystem::remove_all(Home / "S");
		return std::vector<uint8_t>(png.Output.begin(), png.Output.end());
	}

	// Its 216 x 162 palette indices.
	static std::vector<uint8_t> PaletteIndices(const std::vector<uint8_t> &png)
	{
		int w = 0, h = 0;
		std::vector<uint8_t> rows = testsupport::DecodePngRows(png, w, h, 3, 1);
		EXPECT_EQ(w, 216);
		EXPECT_EQ(h, 162);
		return rows;
	}
};
