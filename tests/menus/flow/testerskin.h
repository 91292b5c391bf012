// A WAD of one skin, "Tester", whose sprite TSKN has every frame of a player's as a small
// picture of its own colour: what the flow tests that dress the player in a skin load.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testfiles.h"

namespace flowtest
{
	// A 2 x 2 Doom picture of one palette index, its offsets at its bottom middle.
	inline std::string SolidPatch(uint8_t color)
	{
		std::string bytes = {2, 0, 2, 0, 1, 0, 2, 0, 16, 0, 0, 0, 21, 0, 0, 0};
		for (int column = 0; column < 2; column++)
			bytes += std::string{0, 2, 0, char(color), char(color), 0, char(0xFF)};
		return bytes;
	}

	inline bool WriteTesterSkinWad(const std::filesystem::path &path)
	{
		std::vector<std::pair<std::string, std::string>> lumps = {
		    {"S_SKIN", "name = Tester\nsprite = TSKN\n"}};
		for (char frame = 'A'; frame <= 'W'; frame++)
			lumps.push_back({std::string("TSKN") + frame + "0", SolidPatch(uint8_t(112 + (frame - 'A')))});
		// The skin reader wants lumps after a skin's own.
		for (int i = 0; i < 24; i++)
			lumps.push_back({"PAD" + std::to_string(i), "x"});
		return testsupport::WriteWad(path, lumps);
	}
} // namespace flowtest
