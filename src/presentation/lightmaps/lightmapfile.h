// The LIGHTMAP lump written from a level mesh's static tiles, and the rewrite of the map's own WAD
// file that stores or removes it. The map loader (simulation/maploading/lightmaplump.cpp) reads the lump
// back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/utility/files.h"

class LevelMesh;

// The lump before compression: version 3, the static tiles' records, then their texels (three
// half floats each, alpha dropped) read from the mesh's AtlasPixels.
std::vector<uint8_t> BuildLightmapLumpData(const LevelMesh &mesh);
// zlib stream (deflate level 9 with header and checksum); a compressor failure is fatal.
std::vector<uint8_t> CompressLightmapLump(const std::vector<uint8_t> &data);

struct MapWadLump
{
	char Name[8] = {};
	std::vector<uint8_t> Data;

	bool IsNamed(const char *name) const;
};

// Reads a whole PWAD. The directory is checked before anything is taken from it: a sane lump
// count and every entry inside the file. Recoverable errors "Could not open map WAD file" and
// "Could not read map WAD file".
std::vector<MapWadLump> ReadMapWad(const std::string &path);

using MapWadOpener = FileSys::FileWriter *(*)(const char *path);

// Writes the lumps as a PWAD into a temporary file beside `path`, then renames it over the
// original, so a write that fails part-way leaves the original as it was. Recoverable error
// "Could not write map WAD file".
void WriteMapWad(const std::string &path, const std::vector<MapWadLump> &lumps,
                 MapWadOpener open = FileSys::FileWriter::Open);

// The LIGHTMAP lump given the data: the last one replaced, or a new one before the last ENDMAP,
// or appended when there is none.
void StoreLightmapLump(std::vector<MapWadLump> &lumps, std::vector<uint8_t> data);
// Removes the last LIGHTMAP lump; false when there is none.
bool RemoveLightmapLump(std::vector<MapWadLump> &lumps);
