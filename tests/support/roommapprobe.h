// The room map of roommap.h with boxes beside it, and tarvex run on it with a probe add-on: the
// fixtures of the program-level tests of map loading and the world's specials.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "commandrun.h"
#include "roommap.h"
#include "testfiles.h"
#include "testhome.h"

namespace testsupport
{
	// `text` with its first `from` replaced by `to`; a test fails when there is none.
	inline void ReplaceOnce(std::string &text, const std::string &from, const std::string &to)
	{
		const size_t at = text.find(from);
		ASSERT_NE(at, std::string::npos) << from;
		text.replace(at, from.size(), to);
	}

	// The 512-unit room (sector 0, tag 1) in the engine's own namespace with the things (a player
	// start by default), `sectorKeys` added to its sector block, and outside it one closed
	// 64-unit box (floor 32, ceiling 96) per entry of `boxes`: sectors 1, 2, ... at x 600, 700,
	// ..., the first line of each carrying that entry's keys.
	inline std::string RoomWithBoxesTextMap(const std::vector<std::string> &boxes,
	                                        const std::string &sectorKeys = "",
	                                        const std::vector<FThing> &things = {{1, 64, 64}})
	{
		std::string map = RoomTextMap(512, things);
		ReplaceOnce(map, "namespace = \"doom\";", "namespace = \"Korva\";");
		ReplaceOnce(map, "lightlevel = 160; }", "lightlevel = 160; id = 1; " + sectorKeys + " }");
		for (size_t b = 0; b < boxes.size(); b++)
		{
			const int x = 600 + 100 * int(b);
			const int corners[4][2] = {{x, 0}, {x, 64}, {x + 64, 64}, {x + 64, 0}};
			for (const auto &c : corners)
				map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
			const int first = 4 + 4 * int(b);
			for (int i = 0; i < 4; i++)
			{
				map += "linedef { v1 = " + std::to_string(first + i) +
				       "; v2 = " + std::to_string(first + (i + 1) % 4) +
				       "; sidefront = " + std::to_string(first + i) + "; blocking = true;";
				if (i == 0) map += " " + boxes[b];
				map +=
				    " }\nsidedef { sector = " + std::to_string(b + 1) + "; texturemiddle = \"STARTAN2\"; }\n";
			}
			map += "sector { heightfloor = 32; heightceiling = 96; texturefloor = \"FLOOR0_1\"; "
			       "textureceiling = \"CEIL1_1\"; lightlevel = 200; }\n";
		}
		return map;
	}

	// tarvex on MAP01 of the text map `map`, with a probe folder of the KScript `kscript` (its
	// event handler "Probe" registered through GAMEINFO, with `gameinfo` keys added) and the
	// further `lumps` (name, contents), running the console commands `commands` before it quits;
	// `args` come before +map.
	inline FCommandResult RunMapWithProbe(const char *prefix, const std::string &map,
	                                      const std::string &kscript, const std::string &commands,
	                                      const std::string &args = "",
	                                      const std::vector<std::pair<std::string, std::string>> &lumps = {},
	                                      const std::string &gameinfo = "")
	{
		const std::filesystem::path home = MakeHome(prefix);
		WriteWad(home / "level.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe" / "KSCRIPT") << "version \"4.13\"\n" << kscript;
		std::ofstream(home / "probe" / "MAPINFO")
		    << "gameinfo { AddEventHandlers = \"Probe\" " << gameinfo << " }\n";
		for (const auto &[name, text] : lumps)
		{
			// A name with a folder ("maps/map02.wad") makes it.
			std::filesystem::create_directories((home / "probe" / name).parent_path());
			std::ofstream(home / "probe" / name, std::ios::binary) << text;
		}
		std::ofstream(home / "run.cfg") << commands << "; quit\n";
		FCommandResult r = FProgramRun("-nosound -iwad freedoom2.wad -file level.wad probe " + args +
		                               " +map MAP01 -exec run.cfg")
		                       .Home(home)
		                       .Run();
		std::filesystem::remove_all(home);
		return r;
	}

} // namespace testsupport
