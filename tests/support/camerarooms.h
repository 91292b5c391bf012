// UDMF rooms for the camera-texture tests: closed squares in full light that a camera and the
// player stand in.
#pragma once

#include <string>

namespace testsupport
{
	// A closed square room 512 units wide with its south-west corner at (x, 0), floor 0 and
	// ceiling 128, in full light, as sector `sector`; its north wall shows `north`.
	inline std::string CameraRoom(int x, int sector, int firstVertex, int firstSide, const std::string &floor,
	                              const std::string &ceiling, const std::string &north = "STARTAN2")
	{
		const int corners[4][2] = {{x, 0}, {x, 512}, {x + 512, 512}, {x + 512, 0}};
		std::string map;
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(firstVertex + i) +
			       "; v2 = " + std::to_string(firstVertex + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(firstSide + i) + "; blocking = true; }\n";
			map += "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"" +
			       (i == 1 ? north : std::string("STARTAN2")) + "\"; }\n";
		}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"" + floor +
		       "\"; textureceiling = \"" + ceiling + "\"; lightlevel = 255; }\n";
		return map;
	}
} // namespace testsupport
