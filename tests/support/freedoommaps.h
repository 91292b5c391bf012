// Every map of the three Freedoom WADs, loaded in turn with Doom's line translator for the world
// tests that check whole maps.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "enginestart.h"
#include "maplabels.h"
#include "skipunlessci.h"
#include "worldtest_helpers.h"
#include "simulation/maploading/xlat.h"

namespace worldtest
{
	// Runs `visit` on each map once it is set up, with the WAD's file name and bytes, the map's
	// label and what set-up printed; then frees the level. `maps` counts the maps visited.
	inline void ForEachFreedoomMap(
	    int &maps,
	    const std::function<void(const std::string &file, const std::string &wad, const std::string &label,
	                             FLevelLocals &level, const std::string &output)> &visit)
	{
		const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
		// The levels ask no game definitions; the translator is put back however the run ends.
		testsupport::FEngineStart engine;
		engine.StartLevelServices(nullptr);
		for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			const std::string path = (data / file).string();
			TARVEX_REQUIRE(std::filesystem::exists(path), "Freedoom WADs not downloaded");
			std::ifstream in(path, std::ios::binary);
			const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			EXPECT_TRUE(engine.Mount({path}));
			ClearLineTranslators();
			for (const std::string &label : maptest::MountedMapLabels())
			{
				SCOPED_TRACE(std::string(file) + " " + label);
				FLevelLocals level;
				level.MapName = label.c_str();
				std::string output;
				{
					maptest::PrintCapture capture;
					level.SetupLevel(0, true);
					output = capture.Output();
				}
				visit(file, wad, label, level, output);
				level.Thinkers.DestroyAllThinkers(false);
				level.FreeLevel(true);
				maps++;
			}
		}
		GC::FullGC();
		engine.Stop();
	}
} // namespace worldtest
