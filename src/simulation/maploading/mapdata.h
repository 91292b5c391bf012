// Opening a map: finding its lumps in the lump directory, in a "maps/" WAD inside an archive or in
// a WAD file on disk, and handing every loader one reader per lump. The load driver
// (maploader.cpp) and all its steps read their lumps through FOpenedMap.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/utility/files.h"

namespace FileSys
{
	class FResourceFile;
}

// The lump slots of an opened map. The binary lumps from THINGS to BEHAVIOR sit at the position
// they have in a classic map; a text map puts TEXTMAP in the THINGS slot and KNODES in SSECTORS.
enum EMapLumpSlot
{
	MAPLUMP_LABEL,
	MAPLUMP_THINGS,
	MAPLUMP_TEXTMAP = MAPLUMP_THINGS,
	MAPLUMP_LINEDEFS,
	MAPLUMP_SIDEDEFS,
	MAPLUMP_VERTEXES,
	MAPLUMP_SEGS,
	MAPLUMP_SSECTORS,
	MAPLUMP_KNODES = MAPLUMP_SSECTORS,
	MAPLUMP_NODES,
	MAPLUMP_SECTORS,
	MAPLUMP_REJECT,
	MAPLUMP_BLOCKMAP,
	MAPLUMP_BEHAVIOR,
	MAPLUMP_DIALOGUE,
	MAPLUMP_LIGHTMAP,
	MAPLUMP_COUNT
};

struct FOpenedMap
{
	struct LumpSlot
	{
		char Name[8] = {}; // not necessarily zero-terminated
		FileReader Reader; // closed when the map has no such lump
	};

	// The WAD the map came in when it is a file of its own ("file:" path or "maps/" entry);
	// owned. Null for a map in the global lump directory.
	FileSys::FResourceFile *resource = nullptr;
	LumpSlot MapLumps[MAPLUMP_COUNT];
	FileReader extraReader;
	bool HasBehavior = false; // a BEHAVIOR lump: a Hexen-format map (or a text map with ACS)
	bool isText = false;      // a UDMF text map
	bool InWad = false;       // found as a label in the global lump directory
	int32_t lumpnum = -1;     // the label or "maps/" entry in the lump directory; -1 for "file:"

	FOpenedMap() = default;
	FOpenedMap(const FOpenedMap &) = delete;
	FOpenedMap &operator=(const FOpenedMap &) = delete;
	~FOpenedMap();

	FileReader &Reader(int slot) { return MapLumps[slot].Reader; }
	// Whether the slot has a reader over at least one byte: the test every node decision uses.
	bool HasData(int slot) const;
	// The lump's length in bytes, 0 for an absent lump.
	int64_t Size(int slot) const;
	// The whole lump in one read from its first byte (empty for an absent lump). Throws
	// CRecoverableError when the lump delivers fewer bytes than it claims.
	FileData Read(int slot);

	// The MD5 digest by which the compatibility table, the node cache and the statistics know a
	// map: TEXTMAP for a text map, else the label, THINGS, LINEDEFS, SIDEDEFS and SECTORS; then
	// BEHAVIOR when present. Node, REJECT and BLOCKMAP changes do not change it. Computed once:
	// level set-up, map compatibility and the node cache all ask for it during one load.
	void GetChecksum(uint8_t digest[16]);

private:
	uint8_t Checksum[16] = {};
	bool ChecksumKnown = false;
};

// Opens the map `mapname`: a lump label, a "maps/<name>.wad" or "maps/<name>.map" archive entry
// (whichever is later in the lump directory), or with `allowFilePath` a "file:" path on disk.
// "file:" names are only honoured for names the user typed: a mod's definitions must not make
// the engine open arbitrary files. Null when the map does not exist; with `justcheck` false a
// missing required lump is the recoverable error "'%s' not found in %s\n". A text map without
// "ENDMAP" is always the recoverable error "Invalid map definition for %s".
std::unique_ptr<FOpenedMap> OpenMapData(const char *mapname, bool justcheck, bool allowFilePath = false);

// Where `lumpname` stands in the classic lump order after `position`: its position (1 to 12), -1
// when it matches no remaining row and no required row was passed over, -2 when a required row
// would be skipped (with `reportErrors`, the recoverable error "'%s' not found in %s\n" naming the
// required lump and the map instead).
int MatchMapLump(const char *mapname, int position, const char *lumpname, bool reportErrors);

bool MapExists(const char *mapname, bool allowFilePath = false);

// Installs map loading's answer to the MAPINFO reader (maploaderservice.h): MapExists.
void MapLoading_InstallService();
