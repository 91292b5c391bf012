// A lightmapped 512-square room with one 32-square polyobject drawn far east of it around
// (1000, 100) and placed by its start spot at (200, 200), walls "STARTAN2" (freedoom2.wad's), and
// the services a level needs installed before it loads for its polyobject spots to spawn it.
#pragma once

#include <string>

#include "simulation/actors/polyobjactors.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/polyobjects.h"

namespace polyroom
{
	// Installed before the level loads: the spots that place polyobjects spawn them.
	struct PolyobjServices
	{
		PolyobjServices()
		{
			Actors_InstallPlaySimService();
			Actors_InstallPolyobjService();
			for (int i = 0; i < 4; i++)
			{
				MapThingTypeEntry entry;
				entry.Special = int16_t(11 + i); // anchor and start spots
				EditorNumberTable[9300 + i] = entry;
			}
		}
		~PolyobjServices()
		{
			PlaySimService.Install(nullptr);
			PolyobjActorService.Install(nullptr);
			for (int i = 0; i < 4; i++)
				EditorNumberTable.Remove(9300 + i);
		}
	};

	// A 512-square room, lightmapped, and a 32-square polyobject drawn far east of it around
	// (1000, 100), placed by its start spot at (200, 200).
	inline std::string PolyRoomMap()
	{
		std::string m = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0},    {0, 512},   {512, 512},  {512, 0},
		                        {984, 84}, {1016, 84}, {1016, 116}, {984, 116}};
		for (const auto &v : verts)
			m += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		m += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = "
		     "\"CEIL1_1\"; }\n";
		for (int i = 0; i < 8; i++)
			m += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		for (int i = 0; i < 4; i++)
			m += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			     "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		for (int k = 0; k < 4; k++)
			m += "linedef { v1 = " + std::to_string(4 + k) + "; v2 = " + std::to_string(4 + (k + 1) % 4) +
			     "; sidefront = " + std::to_string(4 + k) + "; blocking = true;" +
			     (k == 0 ? " special = 1; arg0 = 1;" : "") + " }\n";
		m += "thing { x = 1000.0; y = 100.0; type = 9300; angle = 1; }\n"
		     "thing { x = 200.0; y = 200.0; type = 9301; angle = 1; }\n"
		     "thing { x = 400.0; y = 400.0; type = 9890; }\n";
		return m;
	}
} // namespace polyroom
