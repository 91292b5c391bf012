// The text map of one square room with the things a test places in it, alone or as MAP01 of a
// PWAD: the map most program-level tests hand to tarvex.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testfiles.h"

namespace testsupport
{
	struct FThing
	{
		int Type;
		double X, Y;
		int Angle = 0;
	};

	// A Doom-namespace text map: a closed square room `size` units wide with its corner at the
	// origin, floor 0 and ceiling 128, and the things on every skill in every mode.
	inline std::string RoomTextMap(int size, const std::vector<FThing> &things)
	{
		const int corners[4][2] = {{0, 0}, {0, size}, {size, size}, {size, 0}};
		std::string map = "namespace = \"doom\";\n";
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		// Listed clockwise, so that each line's front side faces into the room.
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
			map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		for (const FThing &t : things)
		{
			map += "thing { x = " + std::to_string(t.X) + "; y = " + std::to_string(t.Y) +
			       "; type = " + std::to_string(t.Type) + "; angle = " + std::to_string(t.Angle) +
			       "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
			       "single = true; coop = true; dm = true; }\n";
		}
		return map;
	}

	// Two rooms side by side in the engine's own namespace, each 256 units wide and 128 deep:
	// west (sector 0, x 0..256) and east (sector 1, x 256..512), joined by a two-sided line at
	// x 256. `west` and `east` are each sector's heights and other keys; `eastSide` adds keys to
	// the joining line's side facing the east room. The things follow as the caller writes them.
	inline std::string TwoRoomTextMap(const std::string &west, const std::string &east,
	                                  const std::string &eastSide = "")
	{
		std::string text = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0}, {0, 128}, {256, 128}, {256, 0}, {512, 128}, {512, 0}};
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (const std::string *keys : {&west, &east})
			text += "sector { " + *keys +
			        " texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		const int walls[][3] = {{0, 1, 0}, {1, 2, 0}, {3, 0, 0}, {2, 4, 1}, {4, 5, 1}, {5, 3, 1}};
		int side = 0;
		for (const auto &w : walls)
		{
			text += "sidedef { sector = " + std::to_string(w[2]) + "; texturemiddle = \"STARTAN2\"; }\n";
			text += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
			        "; sidefront = " + std::to_string(side++) + "; blocking = true; }\n";
		}
		text += "sidedef { sector = 0; }\nsidedef { sector = 1; " + eastSide + " }\n";
		text += "linedef { v1 = 2; v2 = 3; sidefront = " + std::to_string(side) +
		        "; sideback = " + std::to_string(side + 1) + "; twosided = true; }\n";
		return text;
	}

	// For TwoRoomTextMap: a closed control sector (sector 2) off to the east, whose first line
	// gives the sectors tagged 1 a solid 3D floor with its bottom at `bottom` and its top at `top`.
	inline std::string SolidFloorControlSector(int bottom, int top)
	{
		std::string map;
		const int corners[4][2] = {{600, 0}, {600, 64}, {664, 64}, {664, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(6 + i) + "; v2 = " + std::to_string(6 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(8 + i) + "; blocking = true;";
			if (i == 0) map += " special = 160; arg0 = 1; arg1 = 1; arg3 = 255;";
			map += " }\nsidedef { sector = 2; texturemiddle = \"STARTAN2\"; }\n";
		}
		map += "sector { heightfloor = " + std::to_string(bottom) +
		       "; heightceiling = " + std::to_string(top) +
		       "; texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		return map;
	}

	// The 512-unit room (tag 1) in the engine's own namespace with a player start and a map spot,
	// and outside it a closed control sector (floor 64, ceiling 80, its ceiling CEIL1_1) whose
	// first line gives the room a solid 3D floor.
	inline std::string FloorRoomTextMap()
	{
		std::string map = RoomTextMap(512, {{1, 64, 64}, {9001, 256, 256}});
		const std::string room = "lightlevel = 160; }";
		map.replace(map.find(room), room.size(), "lightlevel = 160; id = 1; }");
		// The engine's own namespace: line specials by their own numbers, not Doom's.
		const std::string doom = "namespace = \"doom\";";
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		const int corners[4][2] = {{600, 0}, {600, 64}, {664, 64}, {664, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(4 + i) + "; v2 = " + std::to_string(4 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(4 + i) + "; blocking = true;";
			if (i == 0) map += " special = 160; arg0 = 1; arg1 = 1; arg2 = 0; arg3 = 255;";
			map += " }\nsidedef { sector = 1; texturemiddle = \"STARTAN2\"; }\n";
		}
		map += "sector { heightfloor = 64; heightceiling = 80; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 200; }\n";
		return map;
	}

	// A Doom-namespace text map of `perSide` x `perSide` closed rooms 16 units wide, 16 units
	// apart, so that no two share a vertex: as many separate areas of the map as rooms. A player
	// start stands in the first.
	inline std::string SeparateRoomsTextMap(int perSide)
	{
		std::string map = "namespace = \"doom\";\n";
		map.reserve(size_t(perSide) * size_t(perSide) * 600);
		for (int row = 0; row < perSide; row++)
			for (int column = 0; column < perSide; column++)
			{
				const int x = column * 32, y = row * 32;
				const int corners[4][2] = {{x, y}, {x, y + 16}, {x + 16, y + 16}, {x + 16, y}};
				for (const auto &c : corners)
					map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) +
					       ".0; }\n";
			}
		for (int room = 0; room < perSide * perSide; room++)
		{
			for (int i = 0; i < 4; i++)
			{
				const int side = room * 4 + i;
				map += "linedef { v1 = " + std::to_string(side) +
				       "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
				       "; sidefront = " + std::to_string(side) + "; blocking = true; }\n";
				map += "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"STARTAN2\"; }\n";
			}
			map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		}
		map +=
		    "thing { x = 8.0; y = 8.0; type = 1; skill1 = true; skill2 = true; skill3 = true; skill4 = true; "
		    "skill5 = true; single = true; coop = true; dm = true; }\n";
		return map;
	}

	// The room as MAP01 of a PWAD.
	inline void WriteRoomMap(const std::filesystem::path &path, int size, const std::vector<FThing> &things)
	{
		WriteWad(path, {{"MAP01", ""}, {"TEXTMAP", RoomTextMap(size, things)}, {"ENDMAP", ""}});
	}
} // namespace testsupport
