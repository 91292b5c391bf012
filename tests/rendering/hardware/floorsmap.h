// The fixture map of the hardware scene's 3D-floor, height-transfer and polyobject tests, as a
// UDMF text map, and its level set up with the services its specials need.
#pragma once

#include <string>

#include "simulation/actors/polyobjactors.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/polyobjects.h"
#include "worldtest_helpers.h"

namespace hwfloors
{
	struct MapLine
	{
		int v1, v2, front, back;
		std::string extra, mid, bottom;
	};

	// Sectors: 0 A, 1 B (id 1), 2 D (id 2), 3 C, 4 H; 5 E, far east, a room with a polyobject.
	inline std::string FloorsMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		const double vertices[][2] = {{0, 0},       {0, 256},     {256, 256},   {256, 0},     {512, 256},
		                              {512, 0},     {0, -256},    {256, -256},  {1000, 1000}, {1000, 1064},
		                              {1064, 1064}, {1064, 1000}, {2000, 1000}, {2000, 1064}, {2064, 1064},
		                              {2064, 1000}, {3000, 0},    {3000, 512},  {3512, 512},  {3512, 0},
		                              {4384, 240},  {4416, 240},  {4416, 272},  {4384, 272}};
		for (const auto &v : vertices)
			text += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		const MapLine lines[] = {
		    {0, 1, 0, -1, "", "STARTAN2", ""},
		    {1, 2, 0, -1, "", "STARTAN2", ""},
		    {2, 3, 0, 1, "twosided = true;", "", ""},
		    {3, 0, 0, 2, "twosided = true;", "", "STARTAN3"},
		    {2, 4, 1, -1, "", "STARTAN2", ""},
		    {4, 5, 1, -1, "", "STARTAN2", ""},
		    {5, 3, 1, -1, "", "STARTAN2", ""},
		    {6, 0, 2, -1, "", "STARTAN2", ""},
		    {3, 7, 2, -1, "", "STARTAN2", ""},
		    {7, 6, 2, -1, "", "STARTAN2", ""},
		    {8, 9, 3, -1, "special = 160; arg0 = 1; arg1 = 1; arg2 = 0; arg3 = 255;", "BROWN1", ""},
		    {9, 10, 3, -1, "", "STARTAN2", ""},
		    {10, 11, 3, -1, "", "STARTAN2", ""},
		    {11, 8, 3, -1, "", "STARTAN2", ""},
		    {12, 13, 4, -1, "special = 209; arg0 = 2;", "STARTAN2", ""},
		    {13, 14, 4, -1, "", "STARTAN2", ""},
		    {14, 15, 4, -1, "", "STARTAN2", ""},
		    {15, 12, 4, -1, "", "STARTAN2", ""},
		    {16, 17, 5, -1, "", "STARTAN2", ""},
		    {17, 18, 5, -1, "", "STARTAN2", ""},
		    {18, 19, 5, -1, "", "STARTAN2", ""},
		    {19, 16, 5, -1, "", "STARTAN2", ""},
		    // The polyobject's outline, counter-clockwise so that its sides face out.
		    {20, 21, 5, -1, "special = 1; arg0 = 7;", "BROWN1", ""},
		    {21, 22, 5, -1, "", "BROWN1", ""},
		    {22, 23, 5, -1, "", "BROWN1", ""},
		    {23, 20, 5, -1, "", "BROWN1", ""},
		};

		int sides = 0;
		for (const MapLine &l : lines)
		{
			text += "linedef { v1 = " + std::to_string(l.v1) + "; v2 = " + std::to_string(l.v2) +
			        "; sidefront = " + std::to_string(sides++) + ";";
			if (l.back >= 0) text += " sideback = " + std::to_string(sides++) + ";";
			text += " " + l.extra + " }\n";
			text += "sidedef { sector = " + std::to_string(l.front) + ";";
			if (!l.mid.empty()) text += " texturemiddle = \"" + l.mid + "\";";
			if (!l.bottom.empty()) text += " texturebottom = \"" + l.bottom + "\";";
			text += " }\n";
			if (l.back >= 0) text += "sidedef { sector = " + std::to_string(l.back) + "; }\n";
		}
		const char *sectors[] = {
		    "heightfloor = 0; heightceiling = 256; texturefloor = \"FLOOR0_1\"; textureceiling = "
		    "\"CEIL1_1\"; "
		    "lightlevel = 160;",
		    "heightfloor = 0; heightceiling = 256; texturefloor = \"FLOOR0_1\"; textureceiling = "
		    "\"CEIL1_1\"; "
		    "lightlevel = 160; id = 1;",
		    "heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT14\"; textureceiling = \"CEIL3_5\"; "
		    "lightlevel = 160; id = 2;",
		    "heightfloor = 64; heightceiling = 96; texturefloor = \"FLOOR4_8\"; textureceiling = "
		    "\"FLAT5_4\"; "
		    "lightlevel = 200;",
		    "heightfloor = 64; heightceiling = 200; texturefloor = \"NUKAGE1\"; textureceiling = \"FLAT1\"; "
		    "lightlevel = 96;",
		    "heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = "
		    "\"CEIL1_1\"; "
		    "lightlevel = 160;",
		};
		for (const char *s : sectors)
			text += std::string("sector { ") + s + " }\n";
		// The polyobject (tag 7) is moved from its anchor outside the map into room E's middle.
		text += "thing { x = 4400.0; y = 256.0; type = 9300; angle = 7; }\n";
		text += "thing { x = 3256.0; y = 256.0; type = 9301; angle = 7; }\n";
		return text;
	}

	// Sets the map up as level `name` of the mounted files: the map-start specials give D its height
	// transfer, the polyobject services move the polyobject to its start spot.
	inline void SetupFloorsLevel(FLevelLocals &level, const char *name)
	{
		level.MapName = name;
		maptest::PrintCapture capture;
		World_InstallMapStartService();
		Actors_InstallPlaySimService();
		Actors_InstallPolyobjService();
		for (int i = 0; i < 4; i++)
		{
			MapThingTypeEntry entry;
			entry.Special = int16_t(11 + i); // anchor and start spots
			EditorNumberTable[9300 + i] = entry;
		}
		level.SetupLevel(0, true);
		for (int i = 0; i < 4; i++)
			EditorNumberTable.Remove(9300 + i);
		PolyobjActorService.Install(nullptr);
		PlaySimService.Install(nullptr);
		MapStartService.Install(nullptr);
	}
} // namespace hwfloors
