// The FraggleScript fixture: freedoom2.wad's own MAP01 lumps copied under a MAP01 marker lump
// that holds the script text, so a test runs a source on real geometry and things.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testfiles.h"

namespace fstest
{
	// freedoom2.wad's own MAP01 lumps under a MAP01 marker that holds `source`; with `lineType` the
	// line `line` gets that type (and keeps its tag).
	inline std::vector<testsupport::WadLump> FreedoomMap01(const std::string &source, int line = -1,
	                                                       int lineType = 0)
	{
		const std::string path = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
		std::ifstream in(path, std::ios::binary);
		const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::vector<testsupport::WadLump> lumps = {{"MAP01", testsupport::Bytes(source)}};
		if (wad.size() < 12) return lumps;
		auto u32 = [&](size_t at)
		{
			return uint32_t(uint8_t(wad[at])) | uint32_t(uint8_t(wad[at + 1])) << 8 |
			       uint32_t(uint8_t(wad[at + 2])) << 16 | uint32_t(uint8_t(wad[at + 3])) << 24;
		};
		const uint32_t count = u32(4), dir = u32(8);
		static const char *const parts[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
		                                    "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
		for (uint32_t i = 0; i < count; i++)
		{
			const size_t entry = dir + 16 * size_t(i);
			if (std::string(wad.data() + entry + 8, strnlen(wad.data() + entry + 8, 8)) != "MAP01") continue;
			for (uint32_t j = i + 1; j < count && j <= i + 10; j++)
			{
				const size_t e = dir + 16 * size_t(j);
				const std::string name(wad.data() + e + 8, strnlen(wad.data() + e + 8, 8));
				bool isPart = false;
				for (const char *p : parts)
					isPart = isPart || name == p;
				if (!isPart) break;
				std::vector<uint8_t> bytes(wad.begin() + u32(e), wad.begin() + u32(e) + u32(e + 4));
				if (name == "LINEDEFS" && line >= 0 && size_t(line) * 14 + 14 <= bytes.size())
				{
					bytes[size_t(line) * 14 + 6] = uint8_t(lineType);
					bytes[size_t(line) * 14 + 7] = uint8_t(lineType >> 8);
				}
				lumps.push_back({name, bytes});
			}
			break;
		}
		return lumps;
	}

} // namespace fstest
