// The two textures the row maps of worldtest_helpers.h name, "FLAT" and "WALL", as 64 x 64
// flats in a map's WAD, and the texture start-up that makes them usable (for the map loader's
// `mounted` step): what a test needs for middle textures with a height.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "simulation/gamedata/definitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "testfiles.h"

namespace worldtest
{
	inline std::vector<testsupport::WadLump> FlatWallLumps()
	{
		std::vector<testsupport::WadLump> lumps = {{"PLAYPAL", std::vector<uint8_t>(768 * 14, 0)},
		                                           {"F_START", {}}};
		for (const char *name : {"FLAT", "WALL"})
			lumps.push_back({name, std::vector<uint8_t>(4096, 1)}); // 64 x 64
		lumps.push_back({"F_END", {}});
		return lumps;
	}

	inline void StartFlatWallTextures()
	{
		TexMan.DeleteAll();
		gameinfo.gametype = GAMETYPE_DOOM;
		GameData_InstallDefinitionService();
		V_InitPalette();
		R_InitTextureSystem();
	}
} // namespace worldtest
