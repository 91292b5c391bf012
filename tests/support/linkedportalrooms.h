// Two rooms joined by a linked line portal, as a UDMF text map: room A (sector 0, x 0..128) has a
// space behind its east wall (sector 1), which is a linked portal to the west wall of room B
// (sector 2, x 1000..1128; the space behind it is sector 3), so B lies 872 units east of A. Walls
// "STARTAN2", floors at 0 and ceilings at 128; `things` is appended as it stands. And two rooms, one
// above the other, joined by linked plane portals.
#pragma once

#include <cstddef>
#include <string>

namespace portalrooms
{
	struct FWall
	{
		int v1, v2, front, back;
		const char *keys;
	};

	// The walls' sidedefs (front ones with a "STARTAN2" middle) and linedefs of a UDMF text map,
	// one-sided lines blocking, each followed by its keys.
	template <size_t N> std::string WallsText(const FWall (&walls)[N])
	{
		int sides = 0;
		std::string sidedefs, linedefs;
		for (const FWall &w : walls)
		{
			sidedefs +=
			    "sidedef { sector = " + std::to_string(w.front) + "; texturemiddle = \"STARTAN2\"; }\n";
			std::string def = "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			                  "; sidefront = " + std::to_string(sides++) + ";";
			if (w.back >= 0)
			{
				sidedefs += "sidedef { sector = " + std::to_string(w.back) + "; }\n";
				def += " sideback = " + std::to_string(sides++) + "; twosided = true;";
			}
			else
				def += " blocking = true;";
			linedefs += def + " " + w.keys + " }\n";
		}
		return sidedefs + linedefs;
	}

	inline std::string LinkedPortalRooms(const std::string &things)
	{
		const double verts[][2] = {{0, 0},    {0, 128},    {128, 128},  {128, 0},  {192, 128}, {192, 0},
		                           {1000, 0}, {1000, 128}, {1128, 128}, {1128, 0}, {936, 0},   {936, 128}};
		const FWall walls[] = {
		    {0, 1, 0, -1, ""},
		    {1, 2, 0, -1, ""},
		    {2, 3, 0, 1, "id = 1; special = 156; arg0 = 2; arg2 = 3;"},
		    {3, 0, 0, -1, ""},
		    {2, 4, 1, -1, ""},
		    {4, 5, 1, -1, ""},
		    {5, 3, 1, -1, ""},
		    {6, 7, 2, 3, "id = 2; special = 156; arg0 = 1; arg2 = 3;"},
		    {7, 8, 2, -1, ""},
		    {8, 9, 2, -1, ""},
		    {9, 6, 2, -1, ""},
		    {10, 11, 3, -1, ""},
		    {11, 7, 3, -1, ""},
		    {6, 10, 3, -1, ""},
		};
		std::string text = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		for (int s = 0; s < 4; s++)
			text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			        "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		return text + WallsText(walls) + things;
	}

	// Room L (sector 0: 0..128, floor 0, ceiling 128) under room U (sector 1: x 1000..1128, floor
	// 128, ceiling 256), joined by linked plane portals: L's ceiling and U's floor.
	inline std::string StackedRooms()
	{
		std::string text = "namespace = \"Korva\";\n";
		const int corners[][2] = {{0, 0},    {0, 128},    {128, 128},  {128, 0},
		                          {1000, 0}, {1000, 128}, {1128, 128}, {1128, 0}};
		for (const auto &c : corners)
			text += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		        "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 1; }\n";
		text += "sector { heightfloor = 128; heightceiling = 256; texturefloor = \"FLOOR0_1\"; "
		        "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 2; }\n";
		// Each room's lines run clockwise, facing in; the portals' anchors and references.
		const char *keys[8] = {"special = 57; arg0 = 1; arg1 = 6; arg2 = 1; arg3 = 0;",
		                       "",
		                       "",
		                       "special = 57; arg0 = 2; arg1 = 6; arg2 = 0; arg3 = 1;",
		                       "special = 57; arg0 = 1; arg1 = 6; arg2 = 1; arg3 = 1;",
		                       "",
		                       "",
		                       "special = 57; arg0 = 2; arg1 = 6; arg2 = 0; arg3 = 0;"};
		for (int room = 0; room < 2; room++)
			for (int i = 0; i < 4; i++)
			{
				const int line = room * 4 + i;
				text += "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"STARTAN2\"; }\n";
				text += "linedef { v1 = " + std::to_string(line) +
				        "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
				        "; sidefront = " + std::to_string(line) + "; blocking = true; " + keys[line] + " }\n";
			}
		text += "thing { x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
		        "skill4 = true; skill5 = true; single = true; }\n";
		return text;
	}
} // namespace portalrooms
