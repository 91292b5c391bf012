// Finding a map's lumps (OpenMapData) and the map checksum. The lumps are looked up once and
// kept as readers; the loaders read each of them whole through FOpenedMap::Read.
#include "simulation/maploading/mapdata.h"

#include <cstring>
#include <strings.h>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/maploaderservice.h"
#include "framework/utility/md5.h"
#include "framework/filesystem/resourcefile.h"

namespace
{
	struct ClassicLump
	{
		const char *Name;
		bool Required;
	};

	// Positions 1 to 12 of a binary map after its label.
	constexpr ClassicLump ClassicLumps[12] = {
	    {"THINGS", true},  {"LINEDEFS", true},  {"SIDEDEFS", true},  {"VERTEXES", true},
	    {"SEGS", false},   {"SSECTORS", false}, {"NODES", false},    {"SECTORS", true},
	    {"REJECT", false}, {"BLOCKMAP", false}, {"BEHAVIOR", false}, {"LIGHTMAP", false},
	};
	constexpr int CLASSIC_BEHAVIOR = 11;
	constexpr int CLASSIC_LIGHTMAP = 12;

	bool SameName(const char *a, const char *b)
	{
		return strncasecmp(a, b, 8) == 0;
	}

	void SetSlotName(FOpenedMap::LumpSlot &slot, const char *name)
	{
		memset(slot.Name, 0, sizeof(slot.Name));
		for (int i = 0; i < 8 && name[i] != 0; i++)
		{
			const char c = name[i];
			slot.Name[i] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
		}
	}

	// The lumps of one map in order, whichever container holds them: the global lump directory
	// from the label on, or the entries of a WAD of its own. Name(i) is "" past the end.
	struct LumpSequence
	{
		FileSys::FResourceFile *Wad = nullptr; // null: the global directory
		int First = 0;                         // the label
		int End = 0;                           // one past the last lump the map may use

		const char *Name(int i) const
		{
			if (i >= End) return "";
			return Wad ? Wad->Entries[i].FileName : fileSystem.GetShortName(i);
		}
		FileReader Open(int i) const
		{
			return Wad ? Wad->GetEntryReader(uint32_t(i), FileSys::ReaderShared, FileSys::ReaderFlagBuffered)
			           : fileSystem.OpenFileReader(i);
		}
	};

	void TakeLump(FOpenedMap &map, const LumpSequence &lumps, int slot, int index)
	{
		map.MapLumps[slot].Reader = lumps.Open(index);
		SetSlotName(map.MapLumps[slot], lumps.Name(index));
	}

	// The lumps after TEXTMAP up to ENDMAP; unknown names are skipped.
	void CollectTextMap(FOpenedMap &map, const LumpSequence &lumps, int textmap, const char *mapname)
	{
		map.isText = true;
		TakeLump(map, lumps, MAPLUMP_TEXTMAP, textmap);
		static const struct
		{
			const char *Name;
			int Slot;
		} TextMapLumps[] = {{"KNODES", MAPLUMP_KNODES},     {"BLOCKMAP", MAPLUMP_BLOCKMAP},
		                    {"REJECT", MAPLUMP_REJECT},     {"DIALOGUE", MAPLUMP_DIALOGUE},
		                    {"BEHAVIOR", MAPLUMP_BEHAVIOR}, {"LIGHTMAP", MAPLUMP_LIGHTMAP}};
		for (int i = textmap + 1; i < lumps.End; i++)
		{
			const char *name = lumps.Name(i);
			if (SameName(name, "ENDMAP")) return;
			for (const auto &known : TextMapLumps)
			{
				if (SameName(name, known.Name))
				{
					TakeLump(map, lumps, known.Slot, i);
					if (known.Slot == MAPLUMP_BEHAVIOR) map.HasBehavior = true;
					break;
				}
			}
		}
		I_Error("Invalid map definition for %s", mapname);
	}

	// The classic lumps after the label; false when a required one is missing.
	bool CollectClassicMap(FOpenedMap &map, const LumpSequence &lumps, int first, const char *mapname,
	                       bool justcheck)
	{
		int position = 0;
		for (int i = first;; i++)
		{
			position = MatchMapLump(mapname, position, lumps.Name(i), !justcheck);
			if (position == -2) return false;
			if (position == -1) return true;
			TakeLump(map, lumps, position == CLASSIC_LIGHTMAP ? int(MAPLUMP_LIGHTMAP) : position, i);
			if (position == CLASSIC_BEHAVIOR) map.HasBehavior = true;
		}
	}

	// A map in a WAD of its own (already opened into map.resource).
	bool CollectOwnWad(FOpenedMap &map, const char *mapname, bool justcheck)
	{
		FileSys::FResourceFile *wad = map.resource;
		char magic[4] = {};
		wad->Reader.Seek(0, 0);
		if (wad->Reader.Read(magic, 4) != 4 ||
		    (memcmp(magic, "IWAD", 4) != 0 && memcmp(magic, "PWAD", 4) != 0))
		{
			return false;
		}
		if (wad->EntryCount == 0) return false;
		const LumpSequence lumps{wad, 0, int(wad->EntryCount)};
		TakeLump(map, lumps, MAPLUMP_LABEL, 0);
		if (wad->EntryCount < 2) return true;
		if (SameName(lumps.Name(1), "TEXTMAP") && strlen(lumps.Name(1)) == 7)
		{
			CollectTextMap(map, lumps, 1, mapname);
			return true;
		}
		return CollectClassicMap(map, lumps, 1, mapname, justcheck);
	}
} // namespace

FOpenedMap::~FOpenedMap()
{
	extraReader.Close();
	for (int i = MAPLUMP_COUNT - 1; i >= 0; i--)
	{
		MapLumps[i].Reader.Close();
	}
	delete resource;
}

bool FOpenedMap::HasData(int slot) const
{
	return Size(slot) > 0;
}

int64_t FOpenedMap::Size(int slot) const
{
	const FileReader &reader = MapLumps[slot].Reader;
	return reader.isOpen() ? reader.GetLength() : 0;
}

FileData FOpenedMap::Read(int slot)
{
	FileReader &reader = MapLumps[slot].Reader;
	if (!reader.isOpen()) return FileData();
	const int64_t length = reader.GetLength();
	reader.Seek(0, 0);
	FileData data = reader.Read(size_t(length));
	if (int64_t(data.size()) != length)
	{
		I_Error("Lump %.8s of the map could not be read in full\n", MapLumps[slot].Name);
	}
	return data;
}

void FOpenedMap::GetChecksum(uint8_t digest[16])
{
	if (ChecksumKnown)
	{
		memcpy(digest, Checksum, sizeof(Checksum));
		return;
	}
	MD5Context md5;
	auto add = [&](int slot)
	{
		if (!MapLumps[slot].Reader.isOpen()) return;
		FileData data = Read(slot);
		md5.Update(data.bytes(), data.size());
	};
	if (isText)
	{
		add(MAPLUMP_TEXTMAP);
	}
	else
	{
		for (int slot : {MAPLUMP_LABEL, MAPLUMP_THINGS, MAPLUMP_LINEDEFS, MAPLUMP_SIDEDEFS, MAPLUMP_SECTORS})
		{
			add(slot);
		}
	}
	if (HasBehavior) add(MAPLUMP_BEHAVIOR);
	md5.Final(Checksum);
	ChecksumKnown = true;
	memcpy(digest, Checksum, sizeof(Checksum));
}

int MatchMapLump(const char *mapname, int position, const char *lumpname, bool reportErrors)
{
	for (int i = position + 1; i <= 12; i++)
	{
		const ClassicLump &row = ClassicLumps[i - 1];
		if (SameName(lumpname, row.Name) && strlen(lumpname) == strlen(row.Name)) return i;
		if (row.Required)
		{
			if (reportErrors) I_Error("'%s' not found in %s\n", row.Name, mapname);
			return -2;
		}
	}
	return -1;
}

std::unique_ptr<FOpenedMap> OpenMapData(const char *mapname, bool justcheck, bool allowFilePath)
{
	auto map = std::make_unique<FOpenedMap>();

	if (strncasecmp(mapname, "file:", 5) == 0)
	{
		if (!allowFilePath) return nullptr;
		map->resource = FileSys::FResourceFile::OpenResourceFile(mapname + 5);
		if (map->resource == nullptr || !CollectOwnWad(*map, mapname, justcheck)) return nullptr;
		return map;
	}

	const int label = strlen(mapname) <= 8 ? fileSystem.CheckNumForName(mapname) : -1;
	int entry = -1;
	for (const char *extension : {"wad", "map"})
	{
		char name[300];
		snprintf(name, sizeof(name), "maps/%s.%s", mapname, extension);
		const int found = fileSystem.CheckNumForFullName(name);
		if (found > entry) entry = found;
	}

	if (label < 0 || entry >= label)
	{
		if (entry < 0) return nullptr;
		map->lumpnum = entry;
		FileReader reader = fileSystem.OpenFileReader(entry);
		// The WAD is named by the archive's path and its entry: many add-ons carry a
		// "maps/map01.wad", and what is kept per map file (the node cache) must tell them apart.
		const char *archive = fileSystem.GetResourceFileFullName(fileSystem.GetLumpFileIndex(entry));
		FString name;
		name.Format("%s:%s", archive != nullptr ? archive : "", fileSystem.GetLumpFullName(entry));
		map->resource = FileSys::FResourceFile::OpenResourceFileFromReader(name.GetText(), reader);
		if (map->resource == nullptr || !CollectOwnWad(*map, mapname, justcheck)) return nullptr;
		return map;
	}

	map->lumpnum = label;
	// Only the label's own file holds the map: a lump of the next file never joins it.
	const int file = fileSystem.GetLumpFileIndex(label);
	if (!fileSystem.ValidLump(label + 1) || fileSystem.GetLumpFileIndex(label + 1) != file) return nullptr;
	const LumpSequence lumps{nullptr, label, fileSystem.GetLastLumpOfFile(file) + 1};
	TakeLump(*map, lumps, MAPLUMP_LABEL, label);
	map->InWad = true;
	if (SameName(lumps.Name(label + 1), "TEXTMAP") && strlen(lumps.Name(label + 1)) == 7)
	{
		CollectTextMap(*map, lumps, label + 1, mapname);
		return map;
	}
	if (!CollectClassicMap(*map, lumps, label + 1, mapname, justcheck)) return nullptr;
	return map;
}

bool MapExists(const char *mapname, bool allowFilePath)
{
	return OpenMapData(mapname, true, allowFilePath) != nullptr;
}

namespace
{
	class FMapLoading final : public FMapLoaderService
	{
	public:
		bool MapExists(const char *mapname) override { return ::MapExists(mapname); }
	} MapLoading;
} // namespace

void MapLoading_InstallService()
{
	MapLoaderService.Install(&MapLoading);
}
