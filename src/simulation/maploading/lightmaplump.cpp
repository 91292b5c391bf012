// The level-mesh start at the end of loading and the LIGHTMAP lump with its precomputed tiles.
// The lump is read and checked here and kept for the level mesh (lightmap subsystem), which
// matches its tiles to its own surfaces.
#include <algorithm>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/filesystem/decompressors.h"
#include "simulation/maploading/lightmaplump.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/filesystem/resourcefile.h"

CVAR(Bool, ignorelightmaplump, false, 0, "ignore a map's precomputed LIGHTMAP lump");
CVAR(Bool, genlightmaps, false, 0, "lay out lightmaps for baking in maps that carry none");

namespace
{
	constexpr uint32_t LIGHTMAP_VERSION = 3;
	constexpr size_t LIGHTMAP_HEADER_SIZE = 12;
	constexpr size_t LIGHTMAP_TILE_SIZE = 56;
	struct LoadedLightmapLump
	{
		std::string MapName;
		LightmapLumpData Data;
	};
	LoadedLightmapLump LastLoadedLump;

	// Decoded a piece at a time, so that a damaged header's counts cost no more memory than
	// the stream really holds.
	constexpr size_t LIGHTMAP_READ_PIECE = 1 << 16;

	uint32_t Long(const uint8_t *p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	// Appends `bytes` decoded bytes to `out`; false when the stream ends first or is damaged.
	bool ReadDecoded(FileReader &stream, uint64_t bytes, TDynArray<uint8_t> &out)
	{
		while (bytes > 0)
		{
			const size_t piece = size_t(std::min<uint64_t>(bytes, LIGHTMAP_READ_PIECE));
			const unsigned at = out.Size();
			out.Resize(at + unsigned(piece));
			if (stream.Read(out.Data() + at, int64_t(piece)) != int64_t(piece)) return false;
			bytes -= piece;
		}
		return true;
	}
} // namespace

bool ReadLightmapLump(const uint8_t *data, size_t size, LightmapLumpData &out)
{
	out = LightmapLumpData{};
	FileReader source, stream;
	source.OpenMemory(data, int64_t(size));
	// The decoded length is known only from the header; the reads below stop at the stream's
	// real end.
	if (!FileSys::OpenDecompressor(stream, source, INT64_MAX, FileSys::MethodZlib, 0)) return false;

	TDynArray<uint8_t> header;
	if (!ReadDecoded(stream, LIGHTMAP_HEADER_SIZE, header)) return false;
	const uint32_t version = Long(header.Data());
	if (version < LIGHTMAP_VERSION)
	{
		Printf("LoadLightmap: This is an old unsupported version of the lightmap lump. Please rebuild the "
		       "map with "
		       "a newer version of kdray.\n");
		return false;
	}
	if (version > LIGHTMAP_VERSION)
	{
		Printf("LoadLightmap: unsupported lightmap lump version\n");
		return false;
	}
	const uint32_t numTiles = Long(header.Data() + 4), numPixels = Long(header.Data() + 8);
	DebugPrintf(5, "LoadLightmap: Tiles: %u, Pixels: %u\n", numTiles, numPixels);
	if (numTiles == 0 || numPixels == 0) return false;

	TDynArray<uint8_t> tiles;
	if (!ReadDecoded(stream, uint64_t(numTiles) * LIGHTMAP_TILE_SIZE, tiles)) return false;
	TDynArray<uint8_t> pixels;
	if (!ReadDecoded(stream, uint64_t(numPixels) * 6, pixels)) return false;

	out.Tiles.Resize(numTiles);
	for (uint32_t i = 0; i < numTiles; i++)
	{
		const uint8_t *rec = tiles.Data() + size_t(i) * LIGHTMAP_TILE_SIZE;
		LightmapLumpTile &tile = out.Tiles[i];
		tile.Type = Long(rec);
		tile.Index = Long(rec + 4);
		tile.ControlSector = Long(rec + 8);
		tile.Width = uint16_t(rec[12] | rec[13] << 8);
		tile.Height = uint16_t(rec[14] | rec[15] << 8);
		tile.PixelOffset = Long(rec + 16);
		memcpy(tile.Transform, rec + 20, sizeof(tile.Transform));
		// A tile whose pixels would reach past the pixel data cannot be copied; it is kept,
		// with its size, so that it still counts for its surface, but marked.
		const uint64_t end = uint64_t(tile.PixelOffset) + uint64_t(tile.Width) * tile.Height * 3;
		tile.PixelsInRange = end <= uint64_t(numPixels) * 3;
	}
	out.Pixels.Resize(numPixels * 3);
	for (uint32_t i = 0; i < numPixels * 3; i++)
		out.Pixels[i] = uint16_t(pixels[i * 2] | pixels[i * 2 + 1] << 8);
	return true;
}

void MapLoader::InitLevelMesh(FOpenedMap *map)
{
	// A line's sample distances reach those of its sides' parts that have none of their own.
	// Each part stands alone: a line may give only its middle or its bottom a distance.
	for (Line &ld : Level->lines)
	{
		for (Side *side : ld.sidedef)
		{
			if (side == nullptr) continue;
			for (int part = 0; part < 3; part++)
			{
				if (side->textures[part].LightmapSampleDistance == 0)
					side->textures[part].LightmapSampleDistance = ld.LightmapSampleDistance[part];
			}
		}
	}

	if (map != nullptr && map->Size(MAPLUMP_LIGHTMAP) > 0)
	{
		Level->lightmapSampleDistance = std::clamp<uint16_t>(Level->lightmapSampleDistance, 4, 64);
		if (!Level->lightmapsEnabled)
		{
			Printf("InitLevelMesh: The level contains LIGHTMAP, but no KDRayInfo thing was detected in the "
			       "level.\n");
		}
	}
	else
	{
		Level->lightmapsEnabled = Level->lightmapsEnabled || *genlightmaps;
	}

	// One run of tile slots per side (four parts plus one per 3D floor) and two per subsector.
	auto floors = [](const Sector *sec)
	{ return sec != nullptr && sec->e != nullptr ? int(sec->e->ffloors.Size()) : 0; };
	// The counts are kept in the elements on the first pass, so the second reads no sector again.
	size_t total = 0;
	for (Side &side : Level->sides)
	{
		side.numLightmapTiles = floors(side.sector) + 4;
		total += size_t(side.numLightmapTiles);
	}
	for (Subsector &sub : Level->subsectors)
	{
		const int count = floors(sub.sector) + 1;
		sub.numLightmapTilesFloor = sub.numLightmapTilesCeiling = count;
		total += 2 * size_t(count);
	}
	Level->lightmapTileIndexes.Clear();
	Level->lightmapTileIndexes.Resize(unsigned(total));
	for (int32_t &index : Level->lightmapTileIndexes)
		index = -1;
	int32_t *next = Level->lightmapTileIndexes.Data();
	for (Side &side : Level->sides)
	{
		side.lightmapTiles = next;
		next += side.numLightmapTiles;
	}
	for (Subsector &sub : Level->subsectors)
	{
		sub.lightmapTilesFloor = next;
		next += sub.numLightmapTilesFloor;
		sub.lightmapTilesCeiling = next;
		next += sub.numLightmapTilesCeiling;
	}

	// The level mesh, built once the level is set up, takes the tiles that match its surfaces
	// and packs the atlas around them.
	LoadLightmap(map);
}

LightmapLumpData TakeLoadedLightmapLump(const char *mapName)
{
	LightmapLumpData data;
	if (mapName != nullptr && LastLoadedLump.MapName == mapName) data = std::move(LastLoadedLump.Data);
	LastLoadedLump = LoadedLightmapLump{};
	return data;
}

bool MapLoader::LoadLightmap(FOpenedMap *map)
{
	// What an earlier map left is never taken for this one.
	LastLoadedLump = LoadedLightmapLump{};
	if (!Level->lightmapsEnabled || map == nullptr || map->Size(MAPLUMP_LIGHTMAP) <= 0 || *ignorelightmaplump)
		return false;
	FileData lump = map->Read(MAPLUMP_LIGHTMAP);
	LightmapLumpData data;
	if (!ReadLightmapLump(static_cast<const uint8_t *>(lump.data()), lump.size(), data)) return false;
	LastLoadedLump.MapName = Level->MapName.GetText();
	LastLoadedLump.Data = std::move(data);
	return true;
}
