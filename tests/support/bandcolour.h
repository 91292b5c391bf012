// The mean colour of a band of a screenshot the program wrote: what the picture tests of walls,
// planes and portals compare a region's colour by.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pngread.h"

namespace testsupport
{
	struct FMeanColour
	{
		double r = -1, g = -1, b = -1;
	};

	// The mean colour of the rows from `top` to `bottom` and the columns from `left` to `right`
	// (fractions of the height and width) of the screenshot `name` in `home`; all -1 when it is
	// missing or unreadable.
	inline FMeanColour MeanBandColour(const std::filesystem::path &home, const std::string &name, double top,
	                                  double bottom, double left, double right)
	{
		std::ifstream in(home / name, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = bytes.empty() ? bytes : DecodeRgbPng(bytes, w, h);
		if (w == 0 || rgb.size() != size_t(w) * size_t(h) * 3) return {};
		double sum[3] = {};
		int count = 0;
		for (int y = int(h * top); y < int(h * bottom); y++)
			for (int x = int(w * left); x < int(w * right); x++, count++)
				for (int c = 0; c < 3; c++)
					sum[c] += rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)];
		if (count == 0) return {};
		return {sum[0] / count, sum[1] / count, sum[2] / count};
	}
} // namespace testsupport
