// The map labels of the mounted lump directory, in lump order: the whole-map tests and the load
// benchmark walk the same maps. Free of the test framework so the benchmark can include it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/mapdata.h"

namespace maptest
{
	inline std::vector<std::string> MountedMapLabels()
	{
		std::vector<std::string> labels;
		for (int lump = 0; fileSystem.ValidLump(lump); lump++)
		{
			const char *name = fileSystem.GetShortName(lump);
			const bool doom1 = strlen(name) == 4 && name[0] == 'E' && name[2] == 'M';
			const bool doom2 = strlen(name) == 5 && strncmp(name, "MAP", 3) == 0;
			if ((doom1 || doom2) && MapExists(name)) labels.push_back(name);
		}
		return labels;
	}
} // namespace maptest
