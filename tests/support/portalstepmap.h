// A text map whose line portal comes out of an exit line with a higher room before it, for the
// pictures of both renderers of the step up into that room.
#pragma once

#include <string>
#include <vector>

namespace testsupport
{
	// Room A (x 0 to 256, floor 0, ceiling 128), the player at its west end facing east; its east
	// wall is a visual line portal onto the exit line at x 1280, which runs north so that the
	// view comes out of it eastwards, without a turn, 1024 units east of where it went in. Before
	// the exit line is room B (x 1280 to 1536) with its floor at 32 and its ceiling at 96. With
	// `twoSidedExit` the exit line is two-sided, with room C (x 1024 to 1280, as high as A)
	// behind it, and its side in C carries upper and lower textures, tinted red by C's wall
	// colours; nothing else in view is red. Without it the exit line is B's one-sided wall and
	// nothing lies behind it.
	inline std::string StepThroughPortalMap(bool twoSidedExit = true)
	{
		const int verts[][2] = {{0, 0},      {0, 256},    {256, 256}, {256, 0},    {1024, 0},
		                        {1024, 256}, {1280, 256}, {1280, 0},  {1536, 256}, {1536, 0}};
		struct Wall
		{
			int v1, v2, front, back;
			const char *keys;
		};
		// Sectors: 0 A, 1 C, 2 B; without C, B is sector 1.
		const int b = twoSidedExit ? 2 : 1;
		const Wall twoSided[] = {
		    {0, 1, 0, -1, ""}, {1, 2, 0, -1, ""},       {2, 3, 0, -1, "special = 156; arg0 = 1;"},
		    {3, 0, 0, -1, ""}, {4, 5, 1, -1, ""},       {5, 6, 1, -1, ""},
		    {7, 4, 1, -1, ""}, {7, 6, 2, 1, "id = 1;"}, {6, 8, 2, -1, ""},
		    {8, 9, 2, -1, ""}, {9, 7, 2, -1, ""},
		};
		const Wall oneSided[] = {
		    {0, 1, 0, -1, ""}, {1, 2, 0, -1, ""},        {2, 3, 0, -1, "special = 156; arg0 = 1;"},
		    {3, 0, 0, -1, ""}, {7, 6, b, -1, "id = 1;"}, {6, 8, b, -1, ""},
		    {8, 9, b, -1, ""}, {9, 7, b, -1, ""},
		};
		const char *room = "heightfloor = 0; heightceiling = 128;";
		const char *behind = "heightfloor = 0; heightceiling = 128; color_walltop = 0xFF0000; "
		                     "color_wallbottom = 0xFF0000;";
		const char *before = "heightfloor = 32; heightceiling = 96;";
		std::string map = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		const std::vector<const char *> sectors = twoSidedExit
		                                              ? std::vector<const char *>{room, behind, before}
		                                              : std::vector<const char *>{room, before};
		for (const char *keys : sectors)
			map += std::string("sector { ") + keys +
			       " texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
		int sides = 0;
		auto add = [&](const Wall &w)
		{
			map += "sidedef { sector = " + std::to_string(w.front) + "; texturemiddle = \"" +
			       (w.back >= 0 ? "-" : "STARTAN2") + "\"; }\n";
			map += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			       "; sidefront = " + std::to_string(sides++) + "; " + w.keys;
			if (w.back >= 0)
			{
				map += " sideback = " + std::to_string(sides++) + "; twosided = true; }\n";
				map += "sidedef { sector = " + std::to_string(w.back) +
				       "; texturetop = \"STARTAN2\"; texturebottom = \"STARTAN2\"; }\n";
				return;
			}
			map += " blocking = true; }\n";
		};
		if (twoSidedExit)
			for (const Wall &w : twoSided)
				add(w);
		else
			for (const Wall &w : oneSided)
				add(w);
		map += "thing { x = 64.0; y = 128.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}
} // namespace testsupport
