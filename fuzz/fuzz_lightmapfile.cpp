// libFuzzer harness for the LIGHTMAP lump and the map WAD rewrite: the first byte chooses. Even:
// the rest is read as a LIGHTMAP lump by the map loader's reader. Odd: the rest is a map WAD
// file; when its directory passes the checks, a LIGHTMAP lump is stored into it, written back
// and read again, and the lumps must come back as they went.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/utility/engineerrors.h"
#include "presentation/lightmaps/lightmapfile.h"
#include "simulation/maploading/lightmaplump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0) return 0;
	if ((data[0] & 1) == 0)
	{
		LightmapLumpData lump;
		ReadLightmapLump(data + 1, size - 1, lump);
		return 0;
	}

	static const std::string path = "/tmp/fuzz_lightmapfile_" + std::to_string(getpid()) + ".wad";
	FILE *file = fopen(path.c_str(), "wb");
	if (file == nullptr) return 0;
	fwrite(data + 1, 1, size - 1, file);
	fclose(file);
	try
	{
		std::vector<MapWadLump> lumps = ReadMapWad(path);
		StoreLightmapLump(lumps, {1, 2, 3});
		WriteMapWad(path, lumps);
		const std::vector<MapWadLump> again = ReadMapWad(path);
		if (again.size() != lumps.size()) abort();
		for (size_t i = 0; i < lumps.size(); i++)
		{
			if (!again[i].IsNamed(std::string(lumps[i].Name, 8).c_str()) || again[i].Data != lumps[i].Data)
				abort();
		}
	}
	catch (const CRecoverableError &)
	{
	}
	return 0;
}
