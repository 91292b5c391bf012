// A room whose walls and planes all show one speckled flat, for tests of what the texture
// upscaler does to a scene: every scaler finds edges to work on in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "roommap.h"
#include "testfiles.h"

namespace testsupport
{
	// The 512-unit room with the flat "SPECKLE" on every wall and both planes, at full light, the
	// player in its middle facing east.
	inline std::string SpeckledRoom()
	{
		std::string map = RoomTextMap(512, {{1, 256, 256}});
		for (const std::string name : {"STARTAN2", "FLOOR0_1", "CEIL1_1"})
			for (size_t at; (at = map.find(name)) != std::string::npos;)
				map.replace(at, name.size(), "SPECKLE");
		map.replace(map.find("lightlevel = 160;"), 17, "lightlevel = 255;");
		return map;
	}

	// 64 x 64 palette indices, each pixel one of two far-apart colours picked by a fixed
	// sequence.
	inline std::string SpeckledFlat()
	{
		std::string pixels(4096, '\0');
		uint32_t seed = 12345;
		for (char &p : pixels)
		{
			seed = seed * 1103515245u + 12345u;
			p = char((seed >> 16) & 1 ? 176 : 200);
		}
		return pixels;
	}

	// The add-on with the room as MAP01 and the flat; false when it cannot be written.
	inline bool WriteSpeckledRoomWad(const std::filesystem::path &path)
	{
		return WriteWad(path, {{"MAP01", ""},
		                       {"TEXTMAP", SpeckledRoom()},
		                       {"ENDMAP", ""},
		                       {"F_START", ""},
		                       {"SPECKLE", SpeckledFlat()},
		                       {"F_END", ""}});
	}

	// Pixels of two RGB pictures whose red or blue differ by more than a blend of the speckles'
	// two colours would leave alike.
	inline int SpeckledPixelsApart(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
	{
		int apart = 0;
		for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
			apart += std::abs(int(a[i]) - int(b[i])) + std::abs(int(a[i + 2]) - int(b[i + 2])) > 24;
		return apart;
	}
} // namespace testsupport
