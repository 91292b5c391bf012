// Reading ACS object modules: the three headers and the wrapper, the chunk list, the script
// directory, functions, map variables and arrays, string tables, libraries and their links, and
// the modules' part of a level snapshot. Each read of the file goes through the bounded getters,
// so a count or offset that lies only makes the module smaller.
#include "simulation/levelscripts/acsmodule.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/name.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levelflags.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/records/levellocals.h"

namespace
{
	constexpr uint32_t ID_SPTR = ACSChunkId("SPTR"), ID_SFLG = ACSChunkId("SFLG"),
	                   ID_SVCT = ACSChunkId("SVCT"), ID_SARY = ACSChunkId("SARY"),
	                   ID_SNAM = ACSChunkId("SNAM"), ID_FUNC = ACSChunkId("FUNC"),
	                   ID_FARY = ACSChunkId("FARY"), ID_FNAM = ACSChunkId("FNAM"),
	                   ID_JUMP = ACSChunkId("JUMP"), ID_MINI = ACSChunkId("MINI"),
	                   ID_ARAY = ACSChunkId("ARAY"), ID_AINI = ACSChunkId("AINI"),
	                   ID_AIMP = ACSChunkId("AIMP"), ID_MEXP = ACSChunkId("MEXP"),
	                   ID_MIMP = ACSChunkId("MIMP"), ID_MSTR = ACSChunkId("MSTR"),
	                   ID_ASTR = ACSChunkId("ASTR"), ID_ATAG = ACSChunkId("ATAG"),
	                   ID_LOAD = ACSChunkId("LOAD"), ID_STRL = ACSChunkId("STRL"),
	                   ID_STRE = ACSChunkId("STRE");

	// The most local variables a script's entry can count (VarCount is 16 bits).
	constexpr int MaxScriptLocals = 0xFFFF;
	// How deep libraries may load libraries.
	constexpr int MaxLoadDepth = 64;

	// The format a header names, Invalid when it is no module.
	ACSModuleFormat HeaderFormat(const uint8_t *bytes, size_t size)
	{
		// The size test comes first, so a null pointer passed with size 0 is never read. Past it,
		// the four header bytes here and the directory offset at byte 4 are sure to be present.
		if (size < 32 || bytes[0] != 'A' || bytes[1] != 'C' || bytes[2] != 'S') return ACSFormat_Invalid;
		switch (bytes[3])
		{
		case 0:
			return ACSFormat_Plain;
		case 'E':
			return ACSFormat_Chunked;
		case 'e':
			return ACSFormat_ChunkedCompact;
		default:
			return ACSFormat_Invalid;
		}
	}
} // namespace

const char *ACSScriptTypeName(int type)
{
	// The index is the type number itself, so the "Unknown" fillers must stay: they keep Lightning
	// at 12 and Reopen at 18. The unsigned comparison below sends negative types to "Unknown" as
	// well.
	static const char *const names[] = {"Closed",  "Open",       "Respawn",   "Death",       "Enter",
	                                    "Pickup",  "BlueReturn", "RedReturn", "WhiteReturn", "Unknown",
	                                    "Unknown", "Unknown",    "Lightning", "Unloading",   "Disconnect",
	                                    "Return",  "Event",      "Kill",      "Reopen"};
	return unsigned(type) < sizeof(names) / sizeof(names[0]) ? names[type] : "Unknown";
}

FString ScriptDisplayName(int number)
{
	// A negative number stands for a named script, and its negation is the index in the name
	// table: -40 shows the name with index 40 in quotes. INT32_MIN is shut out first because
	// negating it would overflow.
	if (number < 0 && number != INT32_MIN && -number < GNameTable.NumNames())
		return FString::MakeFormatted("\"%s\"", FName(ENamedName(-number)).GetChars());
	return FString::MakeFormatted("script %d", number);
}

// ---- bounded reads ----

bool FACSModule::Read32(uint64_t offset, uint32_t &value) const
{
	// The offset is 64 bits wide, so adding 4 to an offset built from a 32-bit file value cannot
	// wrap round and pass the test. On failure the caller's value stays untouched.
	if (offset + 4 > DataSize) return false;
	const uint8_t *p = Bytes.data() + offset;
	value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	return true;
}

uint32_t FACSModule::Get32(uint64_t offset) const
{
	// A read outside the data yields 0, because Read32 leaves this start value alone. Callers rely
	// on that: a count read from a missing place is 0 and its loop does nothing.
	uint32_t value = 0;
	Read32(offset, value);
	return value;
}

uint16_t FACSModule::Get16(uint64_t offset) const
{
	if (offset + 2 > DataSize) return 0;
	return uint16_t(Bytes[offset] | Bytes[offset + 1] << 8);
}

uint8_t FACSModule::Get8(uint64_t offset) const
{
	return offset < DataSize ? Bytes[offset] : 0;
}

// ---- chunks ----

void FACSModule::ListChunks(uint32_t first)
{
	// The walk starts where the header points and steps over 8 bytes of id and size plus the
	// contents. A start past the data gives an empty list, and every listed chunk lies wholly
	// inside the module, so later code need only check against the chunk's own size.
	uint64_t offset = first;
	while (offset + 8 <= DataSize)
	{
		const uint32_t id = Get32(offset), size = Get32(offset + 4);
		// A chunk that claims more than the module holds ends the list: what it would cover is
		// not there.
		if (offset + 8 + size > DataSize) break;
		Chunks.push_back({id, uint32_t(offset + 8), size});
		offset += 8 + uint64_t(size);
	}
}

const FACSModule::Chunk *FACSModule::FindChunk(uint32_t id) const
{
	for (const Chunk &chunk : Chunks)
		if (chunk.Id == id) return &chunk;
	return nullptr;
}

const FACSModule::Chunk *FACSModule::NextChunk(const Chunk *chunk) const
{
	// The argument must be a pointer into Chunks, as FindChunk returns it, because the search goes
	// on from its address. The list must therefore not grow between the two calls; it is filled
	// once, before any chunk is read.
	for (const Chunk *c = chunk + 1; c < Chunks.data() + Chunks.size(); c++)
		if (c->Id == chunk->Id) return c;
	return nullptr;
}

// ---- name lists ----

void FACSModule::ReadNameList(const Chunk *chunk, std::vector<uint32_t> &names) const
{
	names.clear();
	if (chunk == nullptr || chunk->Size < 4) return;
	// The claimed count is cut to the offsets that fit after the count word. A chunk of 20 bytes
	// holds at most (20 - 4) / 4 = 4 names, whatever it claims.
	const uint32_t count = std::min<uint32_t>(Get32(chunk->Offset), (chunk->Size - 4) / 4);
	for (uint32_t i = 0; i < count; i++)
	{
		const uint32_t offset = Get32(uint64_t(chunk->Offset) + 4 + 4 * uint64_t(i));
		// A name outside its chunk reads as the empty text (the zero byte past the data).
		names.push_back(offset < chunk->Size ? chunk->Offset + offset : DataSize);
	}
}

int FACSModule::FindInNameList(const std::vector<uint32_t> &names, const char *name) const
{
	// The comparison ignores case and the first match wins. It needs no length, since the zero
	// byte that Load puts after the data ends even a name running to the end of the module.
	for (size_t i = 0; i < names.size(); i++)
		if (strcasecmp(reinterpret_cast<const char *>(Bytes.data() + names[i]), name) == 0) return int(i);
	return -1;
}

int FACSModule::FindFunctionName(const char *name) const
{
	return FindInNameList(FunctionNames, name);
}

int FACSModule::FindMapVarName(const char *name) const
{
	return FindInNameList(MapVarNames, name);
}

int FACSModule::FindMapArray(const char *name) const
{
	// A map variable that names an array holds the array's number as its value, so finding the
	// variable by name and reading it gives the array. The result is -1 when the name is unknown
	// or its index is past the 128 variables.
	const int var = FindMapVarName(name);
	return var >= 0 && var < 128 ? MapVarValues[var] : -1;
}

const char *FACSModule::FunctionName(int funcnum) const
{
	return unsigned(funcnum) < FunctionNames.size()
	           ? reinterpret_cast<const char *>(Bytes.data() + FunctionNames[funcnum])
	           : nullptr;
}

namespace
{
	constexpr int GAME_Hexen = 4;

	// Whether a map's own old-format module comes from Hexen's IWADs, whose texts the LANGUAGE
	// lumps translate.
	bool IsHexenIwadMapModule(const FLevelLocals *level, int lump, int mapLump)
	{
		// A negative lump number marks the map's own module rather than a library from a lump, and
		// the map's lump is needed to learn which file it came from. A library loaded by lump
		// number thus never has its texts translated this way.
		if (level == nullptr || !(level->flags2 & LEVEL2_HEXENHACK) || !(gameinfo.gametype & GAME_Hexen) ||
		    lump >= 0 || mapLump <= 0)
			return false;
		const char *file = fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(mapLump));
		return file != nullptr && (strcasecmp(file, "HEXEN.WAD") == 0 || strcasecmp(file, "HEXDD.WAD") == 0);
	}
} // namespace

// ---- loading ----

bool FACSModule::Load(FACSModuleSet *set, std::vector<uint8_t> &&bytes, int lump, int mapLump)
{
	Format = HeaderFormat(bytes.data(), bytes.size());
	if (Format == ACSFormat_Invalid || bytes.size() > 0xFFFFFFF0u) return false;
	Set = set;
	LumpNum = lump;
	// The module must already be in the set's list, because its place there becomes the upper bits
	// of its string numbers. The fourth module has index 3 and base 0x300000, so its string 7 is
	// known outside as 0x300007.
	StringNumberBase = uint32_t(set->Modules.size() - 1) << 20;
	if (lump < 0)
		strcpy(ModuleName, "BEHAVIOR");
	else
		snprintf(ModuleName, sizeof(ModuleName), "%s", fileSystem.GetShortName(lump));

	Bytes = std::move(bytes);
	DataSize = uint32_t(Bytes.size());
	const uint32_t directory = Get32(4);
	bool wrapper = false;
	uint32_t firstChunk = DataSize;
	if (Format == ACSFormat_Plain)
	{
		// A plain header can hide a chunked module: the four bytes before the directory are then a
		// second tag, and the word before that gives the start of the chunks. A directory offset
		// above 23 keeps these backward reads inside the file. Clearing bit 0x20 matches both 'E'
		// and 'e'.
		if (directory > 23 && directory <= DataSize && Bytes[directory - 4] == 'A' &&
		    Bytes[directory - 3] == 'C' && Bytes[directory - 2] == 'S' &&
		    (Bytes[directory - 1] & ~0x20) == 'E')
		{
			// The letter's case picks the format, just as in a direct header. The data then ends
			// before the hidden chunk pointer, so the tag and the old directory behind it cannot
			// be taken for chunks. The wrapper flag is kept because it changes the size of the
			// script entries.
			Format = (Bytes[directory - 1] & 0x20) ? ACSFormat_ChunkedCompact : ACSFormat_Chunked;
			firstChunk = Get32(directory - 8);
			DataSize = directory - 8;
			wrapper = true;
		}
	}
	else
	{
		firstChunk = directory;
	}
	// Bytes becomes one longer than DataSize, with a zero at index DataSize. Names and strings
	// with bad offsets are pointed at that byte and read as empty, and text cut off by the end of
	// the data still has a terminator. The resize must come first, or the zero would land after
	// the cut-off tail.
	Bytes.resize(DataSize);
	Bytes.push_back(0);
	if (Format != ACSFormat_Plain) ListChunks(firstChunk);

	uint32_t scriptCount = 0;
	// In a plain module the string table begins right behind the script directory, so
	// ReadStringTable needs the number of entries that really fit, counted the same way as in
	// ReadScriptDirectory.
	if (Format == ACSFormat_Plain && uint64_t(directory) + 4 <= DataSize)
		scriptCount = std::min<uint32_t>(Get32(directory), (DataSize - directory - 4) / 12);
	ReadScriptDirectory(wrapper, directory);
	ReadStringTable(directory, scriptCount);
	if (Format == ACSFormat_Plain) LocalizeStrings = IsHexenIwadMapModule(set->Level, lump, mapLump);
	if (Format != ACSFormat_Plain) ReadFunctions();
	// Variables come before arrays, since ReadArrays overwrites the values of those variables that
	// name an array. It also runs for plain modules, whose variable slots must point somewhere
	// too.
	ReadMapVariables();
	if (Format != ACSFormat_Plain)
	{
		ReadArrays();
		ReadNameList(FindChunk(ID_MEXP), MapVarNames);
		// The first module has base 0, so its plain string indexes are already valid numbers for
		// the whole set. Later modules need the conversion, and it must follow the strings,
		// variables and arrays that it works on.
		if (StringNumberBase != 0) FixLibraryStrings();
		// Libraries come last because they may load this module in turn. The set then hands back
		// this half-loaded object, whose functions, names and arrays are by now ready for linking.
		LoadLibraries();
	}
	DebugPrintf(3, "Loaded %d scripts, %d functions\n", int(Scripts.size()), int(Functions.size()));
	return true;
}

void FACSModule::ReadScriptDirectory(bool wrapper, uint32_t directory)
{
	if (Format == ACSFormat_Plain)
	{
		if (uint64_t(directory) + 4 <= DataSize)
		{
			const uint32_t count = std::min<uint32_t>(Get32(directory), (DataSize - directory - 4) / 12);
			Scripts.resize(count);
			for (uint32_t i = 0; i < count; i++)
			{
				const uint64_t at = uint64_t(directory) + 4 + 12 * uint64_t(i);
				const uint32_t id = Get32(at);
				// The old directory packs type and number into one word as type * 1000 + number:
				// 4012 is script 12 of type 4, Enter.
				Scripts[i].Number = int32_t(id % 1000);
				Scripts[i].Type = uint8_t(id / 1000);
				Scripts[i].Address = Get32(at + 4);
				Scripts[i].ArgCount = uint8_t(Get32(at + 8));
			}
		}
	}
	else if (const Chunk *sptr = FindChunk(ID_SPTR))
	{
		// Entries are 8 bytes behind a wrapper, with type and argument count as single bytes, and
		// 12 bytes otherwise. The wrong size would shift every entry after the first.
		const uint32_t entrySize = wrapper ? 8 : 12, count = sptr->Size / entrySize;
		Scripts.resize(count);
		for (uint32_t i = 0; i < count; i++)
		{
			const uint64_t at = sptr->Offset + uint64_t(entrySize) * i;
			ACSScriptEntry &entry = Scripts[i];
			// The cast to a signed 16-bit value makes 0xFFFF into -1. Negative numbers mark named
			// scripts and are turned into name table indexes further down.
			entry.Number = int16_t(Get16(at));
			if (wrapper)
			{
				entry.Type = Get8(at + 2);
				entry.ArgCount = Get8(at + 3);
				entry.Address = Get32(at + 4);
			}
			else
			{
				entry.Type = uint8_t(Get16(at + 2));
				entry.Address = Get32(at + 4);
				entry.ArgCount = uint8_t(Get32(at + 8));
			}
		}
	}
	auto byNumber = [](const ACSScriptEntry &a, const ACSScriptEntry &b) { return a.Number < b.Number; };
	// FindScript searches by halving, so the list must be in order before the first look-up below.
	// The stable sort keeps scripts with the same number in file order.
	std::stable_sort(Scripts.begin(), Scripts.end(), byNumber);
	if (Format == ACSFormat_Plain)
	{
		for (size_t i = 1; i < Scripts.size(); i++)
		{
			if (Scripts[i].Number != Scripts[i - 1].Number) continue;
			Printf("\034I%s appears more than once.\n", ScriptDisplayName(Scripts[i].Number).GetText());
			// Number look-ups find the closed one; typed start-up still sees both.
			if (Scripts[i].Type == ACSScript_Closed) std::swap(Scripts[i], Scripts[i - 1]);
		}
		return;
	}
	auto findEntry = [&](int number) -> ACSScriptEntry *
	{ return const_cast<ACSScriptEntry *>(FindScript(number)); };
	// Each entry is a 16-bit script number followed by 16 bits of flags. Entries for scripts the
	// directory lacks are passed over.
	if (const Chunk *sflg = FindChunk(ID_SFLG))
		for (uint32_t i = 0; i < sflg->Size / 4; i++)
			if (ACSScriptEntry *entry = findEntry(int16_t(Get16(sflg->Offset + 4 * uint64_t(i)))))
				entry->Flags = Get16(sflg->Offset + 4 * uint64_t(i) + 2);
	// The variable counts must be in place before the local arrays are read, since the arrays are
	// numbered from the end of the plain variables.
	if (const Chunk *svct = FindChunk(ID_SVCT))
		for (uint32_t i = 0; i < svct->Size / 4; i++)
			if (ACSScriptEntry *entry = findEntry(int16_t(Get16(svct->Offset + 4 * uint64_t(i)))))
				entry->VarCount = Get16(svct->Offset + 4 * uint64_t(i) + 2);
	for (const Chunk *sary = FindChunk(ID_SARY); sary != nullptr; sary = NextChunk(sary))
	{
		if (sary->Size <= 5) continue;
		if (ACSScriptEntry *entry = findEntry(int16_t(Get16(sary->Offset))))
			entry->VarCount =
			    uint16_t(ReadLocalArrays(*sary, entry->LocalArrays, entry->VarCount, MaxScriptLocals));
	}
	// Renaming waits until here because the flag, variable count and array chunks name scripts by
	// their file numbers. From now on a named script's number is minus its index in the engine's
	// name table, which gives the same name the same number in every module.
	if (const Chunk *snam = FindChunk(ID_SNAM))
	{
		std::vector<uint32_t> names;
		ReadNameList(snam, names);
		for (uint32_t name : names)
			UnescapeInPlace(reinterpret_cast<char *>(Bytes.data() + name));
		for (ACSScriptEntry &entry : Scripts)
		{
			if (entry.Number >= 0) continue;
			// Script -1 takes name 0 and script -3 takes name 2. A script without an entry in the
			// list keeps its file number.
			const unsigned index = unsigned(-entry.Number - 1);
			if (index < names.size())
				entry.Number = -FName(reinterpret_cast<const char *>(Bytes.data() + names[index])).GetIndex();
		}
		// The new numbers have no relation to the old order, so the list is sorted again for
		// FindScript.
		std::stable_sort(Scripts.begin(), Scripts.end(), byNumber);
	}
}

int FACSModule::ReadLocalArrays(const Chunk &chunk, ACSLocalArrayList &list, int start, int limit)
{
	// The count comes from the low 16 bits of the size; a size whose low bits are below the
	// owner number's two bytes (65,536 or 65,537) holds no arrays rather than wrapping to 2^30.
	const uint32_t low = chunk.Size & 0xFFFF;
	const uint32_t count = low >= 2 ? (low - 2) / 4 : 0;
	for (uint32_t i = 0; i < count; i++)
	{
		const uint32_t size = Get32(uint64_t(chunk.Offset) + 2 + 4 * uint64_t(i));
		// Locals past what an entry can count would be numbers no local holds.
		if (uint64_t(start) + size > uint64_t(limit)) break;
		// Each array is stored as its size and the number of its first local. With start 3 and
		// sizes 10 and 5, the arrays begin at 3 and 13 and the method returns 18, the new total of
		// locals.
		list.Arrays.push_back({int32_t(size), start});
		start += int(size);
	}
	return start;
}

void FACSModule::ReadStringTable(uint32_t directory, uint32_t scriptCount)
{
	uint64_t table = 0;
	uint32_t count = 0, base = 0, limit = DataSize;
	if (Format == ACSFormat_Plain)
	{
		// The table follows the directory's count word and 12-byte entries. With the directory at
		// 100 and two scripts, the string count is at 100 + 4 + 24 = 128 and the offsets start at
		// 132.
		table = uint64_t(directory) + 4 + 12 * uint64_t(scriptCount);
		if (table + 4 <= DataSize)
			count = std::min<uint32_t>(Get32(table), uint32_t((DataSize - table - 4) / 4));
		table += 4;
	}
	else
	{
		for (Chunk &chunk : Chunks)
		{
			if (chunk.Id != ID_STRE || chunk.Size < 12) continue;
			const uint32_t n = std::min<uint32_t>(Get32(chunk.Offset + 4), (chunk.Size - 12) / 4);
			for (uint32_t i = 0; i < n; i++)
			{
				const uint32_t offset = Get32(uint64_t(chunk.Offset) + 12 + 4 * uint64_t(i));
				// Decoding stays inside the chunk: a string the chunk does not end is decoded
				// up to the chunk's end.
				for (uint32_t j = 0; offset < chunk.Size && j < chunk.Size - offset; j++)
				{
					uint8_t &b = Bytes[chunk.Offset + offset + j];
					// The key depends on where the string starts and changes every second byte.
					// For offset 10, 10 * 207 = 2070, whose low byte is 22: bytes 0 and 1 use 22,
					// bytes 2 and 3 use 23. The terminator is encoded too, so the end shows only
					// after decoding.
					b ^= uint8_t(offset * 207 + j / 2);
					if (b == 0) break;
				}
			}
			// Once decoded in place, the chunk is renamed so that the search below finds it as an
			// ordinary string chunk and one reader serves both kinds.
			chunk.Id = ID_STRL;
		}
		const Chunk *strl = FindChunk(ID_STRL);
		if (strl == nullptr || strl->Size < 12) return;
		count = std::min<uint32_t>(Get32(strl->Offset + 4), (strl->Size - 12) / 4);
		table = uint64_t(strl->Offset) + 12;
		base = strl->Offset;
		limit = strl->Size;
	}
	Strings.resize(count);
	for (uint32_t i = 0; i < count; i++)
	{
		const uint32_t offset = Get32(table + 4 * uint64_t(i));
		// Strings holds offsets from the start of the module. A plain table stores them so
		// already, with base 0, while a chunk counts from its own start and needs base added. An
		// offset past the limit becomes the zero byte behind the data, an empty text.
		Strings[i] = offset < limit ? base + offset : DataSize;
	}
	for (uint32_t offset : Strings)
		UnescapeInPlace(reinterpret_cast<char *>(Bytes.data() + offset));
}

const char *FACSModule::LookupString(uint32_t index, bool forPrint) const
{
	if (index >= Strings.size()) return nullptr;
	// The result points into the module's own bytes, so it is valid only as long as the module is
	// loaded. An index past the table gives null, unlike a bad offset, which gives an empty text.
	const char *text = reinterpret_cast<const char *>(Bytes.data() + Strings[index]);
	if (!forPrint || !LocalizeStrings || Set == nullptr || Set->Level == nullptr) return text;
	// The LANGUAGE key of an old Hexen module's text: the map, the string's number and the
	// first five letters of the text without blanks and punctuation.
	char letters[6] = {};
	size_t count = 0;
	for (const char *c = text; *c != 0 && count < 5; c++)
	{
		// String 3 of MAP01, "The door is locked", gives the letters THEDO and the key
		// TXT_ACS_MAP01_3_THEDO. If no such key exists, the module's own text is returned.
		if (*c == ' ' || strchr(".,-+!?", *c) != nullptr) continue;
		letters[count++] = char(toupper(static_cast<unsigned char>(*c)));
	}
	const FString key =
	    FString::MakeFormatted("TXT_ACS_%s_%u_%.5s", Set->Level->MapName.GetText(), index, letters);
	const char *localized = GStringTable.FindString(key.GetText());
	return localized != nullptr ? localized : text;
}

void FACSModule::ReadFunctions()
{
	if (const Chunk *func = FindChunk(ID_FUNC))
	{
		const uint32_t count = func->Size / 8;
		Functions.resize(count);
		// The counters run parallel to Functions, one for each entry, so both must keep the same
		// size.
		FunctionCounters.resize(count);
		for (uint32_t i = 0; i < count; i++)
		{
			const uint64_t at = func->Offset + 8 * uint64_t(i);
			ACSFunctionEntry &f = Functions[i];
			f.ArgCount = Get8(at);
			f.LocalCount = Get8(at + 1);
			f.HasReturnValue = Get8(at + 2);
			f.ImportIndex = Get8(at + 3);
			f.Address = Get32(at + 4);
		}
	}
	for (const Chunk *fary = FindChunk(ID_FARY); fary != nullptr; fary = NextChunk(fary))
	{
		const uint16_t number = Get16(fary->Offset);
		if (fary->Size <= 5 || number >= Functions.size()) continue;
		ACSFunctionEntry &f = Functions[number];
		// LocalCount leaves out the arguments, yet local arrays are numbered after both. With 2
		// arguments, 3 locals and one array of 10, the array starts at 5, the reader returns 15
		// and LocalCount becomes 13.
		f.LocalCount =
		    ReadLocalArrays(*fary, f.LocalArrays, f.ArgCount + f.LocalCount, MaxScriptLocals) - f.ArgCount;
	}
	if (const Chunk *jump = FindChunk(ID_JUMP))
		for (uint32_t i = 0; i < jump->Size / 4; i++)
			JumpTargets.push_back(int32_t(Get32(jump->Offset + 4 * uint64_t(i))));
	ReadNameList(FindChunk(ID_FNAM), FunctionNames);
}

void FACSModule::ReadMapVariables()
{
	for (const Chunk *mini = FindChunk(ID_MINI); mini != nullptr; mini = NextChunk(mini))
	{
		if (mini->Size < 8) continue;
		// The chunk holds the number of its first variable and then the values: 16 bytes with
		// first 5 set variables 5, 6 and 7. The 64-bit sum in the test keeps a huge first number
		// from wrapping back into range.
		const uint32_t first = Get32(mini->Offset);
		for (uint32_t i = 0; i < (mini->Size - 4) / 4; i++)
			if (uint64_t(first) + i < 128)
				MapVarValues[first + i] = int32_t(Get32(mini->Offset + 4 + 4 * uint64_t(i)));
	}
	// Each slot starts at the module's own value, and LinkLibrary later redirects the imported
	// ones. As the slots point into this object, it must stay at its address while loaded; the set
	// ensures this by holding modules through unique_ptr.
	for (int i = 0; i < 128; i++)
		MapVarSlots[i] = &MapVarValues[i];
}

void FACSModule::ReadArrays()
{
	if (const Chunk *aray = FindChunk(ID_ARAY))
	{
		const uint32_t count = aray->Size / 8;
		bool reported = false;
		for (uint32_t i = 0; i < count; i++)
		{
			const uint32_t var = Get32(aray->Offset + 8 * uint64_t(i));
			uint32_t elements = Get32(aray->Offset + 8 * uint64_t(i) + 4);
			if (Set->ArrayElementsMade + elements > FACSModuleSet::ArrayElementBudget)
			{
				if (!reported)
					Printf("\034GThe map arrays of %s pass the level's limit of %u elements: the rest are "
					       "empty.\n",
					       ModuleName, unsigned(FACSModuleSet::ArrayElementBudget));
				reported = true;
				// An array over the budget is still created, only with no elements. Leaving it out
				// would shift the numbers of all later arrays.
				elements = 0;
			}
			Set->ArrayElementsMade += elements;
			auto array = std::make_unique<ACSMapArray>();
			array->Elements.assign(elements, 0);
			OwnArrays.push_back(std::move(array));
			// The variable now holds the array's number, not a value of its own. The initial
			// values below and FindMapArray both reach the array through it.
			if (var < 128) MapVarValues[var] = int32_t(i);
		}
	}
	for (const Chunk *aini = FindChunk(ID_AINI); aini != nullptr; aini = NextChunk(aini))
	{
		if (aini->Size < 4) continue;
		const uint32_t var = Get32(aini->Offset);
		// The unsigned cast turns a negative value into a huge one, so a single comparison rejects
		// any variable that does not hold a valid array number.
		if (var >= 128 || uint32_t(MapVarValues[var]) >= OwnArrays.size()) continue;
		ACSMapArray &array = *OwnArrays[MapVarValues[var]];
		const uint32_t n = std::min<uint32_t>(array.Count(), (aini->Size - 4) / 4);
		for (uint32_t i = 0; i < n; i++)
			array.Elements[i] = int32_t(Get32(aini->Offset + 4 + 4 * uint64_t(i)));
	}
	if (const Chunk *aimp = FindChunk(ID_AIMP); aimp != nullptr && aimp->Size >= 4)
	{
		// Only the entries the chunk holds count: each is 8 bytes and a name.
		const uint32_t claimed = Get32(aimp->Offset);
		uint64_t at = uint64_t(aimp->Offset) + 4;
		const uint64_t end = uint64_t(aimp->Offset) + aimp->Size;
		// An entry is two 32-bit words and a name, so at least 9 bytes with the terminator.
		// Counting only entries whose zero byte lies inside the chunk is what lets LinkLibrary
		// walk the same list later with plain strlen.
		while (ArrayImportCount < claimed && at + 9 <= end)
		{
			const void *nul = memchr(Bytes.data() + at + 8, 0, size_t(end - at - 8));
			if (nul == nullptr) break;
			at = uint64_t(static_cast<const uint8_t *>(nul) - Bytes.data()) + 1;
			ArrayImportCount++;
		}
	}
	for (auto &array : OwnArrays)
		ArrayRefs.push_back(array.get());
	// Own arrays take the first numbers and imports follow: with 2 own arrays and 3 imports, slots
	// 0 and 1 are own and 2 to 4 stay null until a library supplies them. Owned arrays are
	// separate heap objects, so these pointers hold.
	ArrayRefs.resize(OwnArrays.size() + ArrayImportCount, nullptr);
}

void FACSModule::FixLibraryStrings()
{
	auto poolString = [&](int32_t &value)
	{
		// A bare index would be looked up in the first module, because the upper bits of a string
		// number select the module. Putting the text in the global pool gives a number valid
		// everywhere. A value that is no string index of this module is left as it is.
		if (const char *text = LookupString(uint32_t(value))) value = GlobalACSStrings.AddString(text);
	};
	auto arrayOf = [&](uint32_t var) -> ACSMapArray *
	{
		return var < 128 && uint32_t(MapVarValues[var]) < OwnArrays.size()
		           ? OwnArrays[MapVarValues[var]].get()
		           : nullptr;
	};
	// A variable or array the chunks name twice is converted once: an array named 65,536 times
	// would otherwise cost its size as many times over.
	if (const Chunk *mstr = FindChunk(ID_MSTR))
	{
		bool converted[128] = {};
		for (uint32_t i = 0; i < mstr->Size / 4; i++)
			if (const uint32_t var = Get32(mstr->Offset + 4 * uint64_t(i)); var < 128 && !converted[var])
			{
				converted[var] = true;
				poolString(MapVarValues[var]);
			}
	}
	if (const Chunk *astr = FindChunk(ID_ASTR))
	{
		std::vector<bool> converted(OwnArrays.size());
		for (uint32_t i = 0; i < astr->Size / 4; i++)
		{
			const uint32_t var = Get32(astr->Offset + 4 * uint64_t(i));
			ACSMapArray *array = arrayOf(var);
			if (array == nullptr || converted[uint32_t(MapVarValues[var])]) continue;
			converted[uint32_t(MapVarValues[var])] = true;
			for (int32_t &element : array->Elements)
				poolString(element);
		}
	}
	for (const Chunk *atag = FindChunk(ID_ATAG); atag != nullptr; atag = NextChunk(atag))
	{
		// The contents are a byte that must be 0, the array's variable in four bytes and then one
		// tag for each element, hence the 5 in the sizes and offsets below.
		if (atag->Size < 5 || Get8(atag->Offset) != 0) continue;
		ACSMapArray *array = arrayOf(Get32(atag->Offset + 1));
		if (array == nullptr) continue;
		const uint32_t n = std::min<uint32_t>(array->Count(), atag->Size - 5);
		for (uint32_t i = 0; i < n; i++)
		{
			const uint8_t tag = Get8(atag->Offset + 5 + uint64_t(i));
			// Tag 2 adds the module's place in the set to the element: 7 in the fourth module
			// becomes 0x300007. Tag 1 is treated as a string and goes through the pool; other tags
			// leave the element alone.
			if (tag == 2)
				array->Elements[i] |= int32_t(StringNumberBase);
			else if (tag == 1)
				poolString(array->Elements[i]);
		}
	}
}

void FACSModule::LoadLibraries()
{
	const Chunk *load = FindChunk(ID_LOAD);
	if (load == nullptr) return;
	uint32_t at = 0;
	while (at < load->Size)
	{
		const char *name = reinterpret_cast<const char *>(Bytes.data() + load->Offset + at);
		const size_t length = strnlen(name, load->Size - at);
		// Names lie one after another, each ended by a zero. Stepping past that zero even for an
		// empty name lets the loop cross padding and still come to an end.
		at += uint32_t(length) + 1;
		if (length == 0) continue;
		const FString libname(name, length);
		const int lump = fileSystem.CheckNumForName(libname.GetText(), FileSys::Acs);
		if (lump < 0)
		{
			Printf("\034GCould not find ACS library %s.\n", libname.GetText());
			continue;
		}
		// A library named again is already linked: linking it once more would resolve nothing
		// new and cost a name search per import each time.
		if (FACSModule *lib = Set->LoadModule(lump);
		    lib != nullptr && std::find(Imports.begin(), Imports.end(), lib) == Imports.end())
			Imports.push_back(lib);
	}
	// Linking starts only when the import list is complete, and the index passed on is the
	// library's place in it. That place is what ImportIndex records, so the order must not change
	// afterwards.
	for (unsigned k = 0; k < Imports.size(); k++)
		LinkLibrary(k, Imports[k]);
}

void FACSModule::LinkLibrary(unsigned k, FACSModule *lib)
{
	// An import number is one byte: libraries past the 255th resolve nothing.
	if (k >= 255) return;
	for (unsigned i = 0; i < Functions.size(); i++)
	{
		ACSFunctionEntry &f = Functions[i];
		const char *name = FunctionName(int(i));
		// Only a function with neither an address nor an import number still needs a definition.
		// The first library that defines the name therefore wins, and later ones skip it.
		if (f.Address != 0 || f.ImportIndex != 0 || name == nullptr) continue;
		const int j = lib->FindFunctionName(name);
		if (j < 0 || unsigned(j) >= lib->Functions.size()) continue;
		const ACSFunctionEntry &libf = lib->Functions[j];
		// The library's entry must be its own code. An entry it merely imports, or has not
		// resolved, is not passed on.
		if (libf.Address == 0 || libf.ImportIndex != 0) continue;
		if (libf.ArgCount != f.ArgCount)
		{
			Printf("\034IFunction %s in %s has %d arguments. %s expects it to have %d.\n", name,
			       lib->ModuleName, libf.ArgCount, ModuleName, f.ArgCount);
			// The link is still completed so that further mismatches get reported; the invalid
			// format is what makes CheckImports turn the module down afterwards.
			Format = ACSFormat_Invalid;
		}
		// For an import, Address no longer means a code offset but the function's number in the
		// library. That number may be 0, so the import number, kept one higher than the list
		// index, is what marks the entry as resolved.
		f.Address = uint32_t(j);
		f.ImportIndex = uint8_t(k + 1);
		f.LocalCount = libf.LocalCount;
		f.HasReturnValue = libf.HasReturnValue;
	}
	if (const Chunk *mimp = FindChunk(ID_MIMP))
	{
		uint32_t at = 0;
		while (uint64_t(at) + 4 < mimp->Size)
		{
			const uint32_t var = Get32(mimp->Offset + uint64_t(at));
			const char *name = reinterpret_cast<const char *>(Bytes.data() + mimp->Offset + at + 4);
			const size_t length = strnlen(name, mimp->Size - at - 4);
			at += 4 + uint32_t(length) + 1;
			const int exported = lib->FindMapVarName(FString(name, length).GetText());
			if (exported < 0 || exported >= 128) continue;
			if (var >= 128) ThrowRecoverableError("Out of bounds memory access in ACS VM");
			// The slot now points at the library's storage, so both modules read and write the
			// same variable. If several libraries export the name, the last one linked is used.
			MapVarSlots[var] = &lib->MapVarValues[exported];
		}
	}
	if (ArrayImportCount != 0)
	{
		const Chunk *aimp = FindChunk(ID_AIMP);
		uint64_t at = uint64_t(aimp->Offset) + 4;
		for (uint32_t i = 0; i < ArrayImportCount; i++)
		{
			const uint32_t var = Get32(at), expected = Get32(at + 4);
			const char *name = reinterpret_cast<const char *>(Bytes.data() + at + 8);
			at += 8 + strlen(name) + 1;
			const int array = lib->FindMapArray(name);
			ACSMapArray *target = array >= 0 ? lib->GetArray(uint32_t(array)) : nullptr;
			if (target == nullptr) continue;
			// The slot follows the import's position in the chunk, placed after the module's own
			// arrays, and the variable is set to it. The library's own array number would be wrong
			// here, since each module numbers its arrays separately.
			const size_t slot = OwnArrays.size() + i;
			ArrayRefs[slot] = target;
			if (var < 128) MapVarValues[var] = int32_t(slot);
			if (target->Count() != expected)
			{
				Printf("\034IThe array %s in %s has %u elements, but %s expects it to only have %u.\n", name,
				       lib->ModuleName, target->Count(), ModuleName, expected);
				Format = ACSFormat_Invalid;
			}
		}
	}
}

bool FACSModule::CheckImports()
{
	// The mismatches that made the format invalid were already printed while linking. Below, all
	// unresolved functions are reported before the method answers, rather than only the first.
	if (Format == ACSFormat_Invalid) return false;
	bool good = true;
	for (unsigned i = 0; i < Functions.size(); i++)
	{
		if (Functions[i].Address != 0 || Functions[i].ImportIndex != 0) continue;
		const char *name = FunctionName(int(i));
		Printf("\034GCould not find ACS function %s for use in %s.\n", name != nullptr ? name : "",
		       ModuleName);
		good = false;
	}
	return good;
}

const ACSScriptEntry *FACSModule::FindScript(int number) const
{
	int lo = 0, hi = int(Scripts.size()) - 1;
	while (lo <= hi)
	{
		const int mid = lo + (hi - lo) / 2;
		if (Scripts[mid].Number == number)
			return mid > 0 && Scripts[mid - 1].Number == number ? &Scripts[mid - 1] : &Scripts[mid];
		if (Scripts[mid].Number < number)
			lo = mid + 1;
		else
			hi = mid - 1;
	}
	return nullptr;
}

ACSFunctionEntry *FACSModule::GetFunction(int funcnum, FACSModule *&module)
{
	FACSModule *current = this;
	// A resolved import leads to a function defined where it points; numbers read from the file
	// could form a loop, which the step count ends.
	for (unsigned steps = 0; steps <= FACSModuleSet::MaxModules; steps++)
	{
		if (unsigned(funcnum) >= current->Functions.size()) return nullptr;
		ACSFunctionEntry *f = &current->Functions[funcnum];
		if (f->ImportIndex == 0)
		{
			module = current;
			return f;
		}
		if (unsigned(f->ImportIndex - 1) >= current->Imports.size()) return nullptr;
		// An import's Address is the function's number in the library, so the search goes on there
		// with the new number. The caller's module is set only on success and stays untouched when
		// null is returned.
		funcnum = int(f->Address);
		current = current->Imports[f->ImportIndex - 1];
	}
	return nullptr;
}

int32_t FACSModule::GetArrayValue(uint32_t array, uint32_t index) const
{
	const ACSMapArray *a = GetArray(array);
	// A missing array or an index past its end reads as 0, and SetArrayValue drops such writes, so
	// scripts may use a bad index without reaching other memory.
	return a != nullptr && index < a->Count() ? a->Elements[index] : 0;
}

void FACSModule::SetArrayValue(uint32_t array, uint32_t index, int32_t value)
{
	ACSMapArray *a = GetArray(array);
	if (a != nullptr && index < a->Count()) a->Elements[index] = value;
}

// ---- the module set ----

FACSModule *FACSModuleSet::LoadModule(int lump, const uint8_t *bytes, size_t size, int mapLump)
{
	if (lump < 0 && bytes == nullptr) return nullptr;
	if (lump >= 0)
		for (auto &module : Modules)
			if (module->LumpNum == lump) return module.get();
	FString name = lump >= 0 ? FString(fileSystem.GetLumpFullName(lump)) : FString("BEHAVIOR");
	if (HeaderFormat(bytes, size) == ACSFormat_Invalid)
	{
		Printf("\034G%s: invalid ACS module\n", name.GetText());
		return nullptr;
	}
	if (Modules.size() >= MaxModules)
	{
		Printf("\034G%s: too many ACS modules in the level\n", name.GetText());
		return nullptr;
	}
	if (LoadDepth >= MaxLoadDepth)
	{
		Printf("\034G%s: ACS libraries nested too deeply\n", name.GetText());
		return nullptr;
	}
	// The module joins the list before Load runs, because Load takes its string number base from
	// the list's size and its libraries are appended behind it. The plain pointer survives that
	// growth, as only the unique_ptrs move.
	Modules.push_back(std::make_unique<FACSModule>());
	FACSModule *module = Modules.back().get();
	LoadDepth++;
	module->Load(this, std::vector<uint8_t>(bytes, bytes + size), lump, mapLump);
	LoadDepth--;
	return module;
}

FACSModule *FACSModuleSet::LoadModule(int lump)
{
	if (!fileSystem.ValidLump(lump)) return nullptr;
	// This check repeats the one in the other overload so that a loaded library's file need not be
	// read again. The -1 passed below says there is no map lump behind the module.
	for (auto &module : Modules)
		if (module->LumpNum == lump) return module.get();
	FileData data = fileSystem.ReadFile(lump);
	return LoadModule(lump, data.bytes(), data.size(), -1);
}

void FACSModuleSet::LoadLoadACS()
{
	int lastlump = 0, lump;
	// The search resumes from lastlump, so each lump of this name is handled in turn. A missing
	// library is reported and the rest still load.
	while ((lump = fileSystem.FindLump("LOADACS", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		while (sc.GetString())
		{
			const FString name(sc.TokenText, size_t(sc.TokenLength));
			const int library = fileSystem.CheckNumForName(name.GetText(), FileSys::Acs);
			if (library < 0)
				Printf("\034GCould not find autoloaded ACS library %s\n", name.GetText());
			else
				LoadModule(library);
		}
	}
}

void FACSModuleSet::UnloadModules()
{
	// Modules are removed from the back, the last added first. Pointers handed out earlier, to
	// modules, scripts or texts, are dead after this, and the element budget starts again from
	// zero.
	while (!Modules.empty())
		Modules.pop_back();
	ArrayElementsMade = 0;
}

bool FACSModuleSet::AllModulesGood()
{
	for (auto &module : Modules)
		if (!module->CheckImports()) return false;
	return true;
}

const ACSScriptEntry *FACSModuleSet::FindScript(int number, FACSModule *&module) const
{
	// Modules are searched in load order, so when two define the same script the earlier one
	// answers. The module argument changes only when a script is found.
	for (auto &m : Modules)
		if (const ACSScriptEntry *entry = m->FindScript(number))
		{
			module = m.get();
			return entry;
		}
	return nullptr;
}

const char *FACSModuleSet::LookupString(uint32_t number, bool forPrint) const
{
	// The upper 12 bits choose the module and the lower 20 the string: 0x300007 is string 7 of
	// module 3. Pool numbers go to the pool whole and are not translated for printing.
	const uint32_t index = number >> 20;
	if (index == ACSStringPoolModule) return GlobalACSStrings.GetString(int32_t(number));
	return index < Modules.size() ? Modules[index]->LookupString(number & 0xFFFFF, forPrint) : nullptr;
}

namespace
{
	// The non-zero range form of a run of values: "count", "first", "values".
	void SerializeValueRange(FSerializer &arc, int32_t *values, uint32_t size)
	{
		if (arc.isWriting())
		{
			uint32_t first = 0, last = size;
			// Zeros at both ends are dropped: {0, 0, 5, 0, 7, 0} is written as count 3, first 2
			// and the values 5, 0, 7. A run of nothing but zeros writes only a count of 0.
			while (first < size && values[first] == 0)
				first++;
			while (last > first && values[last - 1] == 0)
				last--;
			int32_t count = int32_t(last - first);
			arc("count", count);
			if (count == 0) return;
			int32_t start = int32_t(first);
			arc("first", start);
			if (arc.BeginArray("values"))
			{
				for (uint32_t i = first; i < last; i++)
					::Serialize(arc, nullptr, values[i], nullptr);
				arc.EndArray();
			}
			return;
		}
		// The saved form leaves out zeros, so everything is cleared first; otherwise values from
		// before the load would remain around the restored range.
		std::fill(values, values + size, 0);
		int32_t count = 0, first = 0;
		arc("count", count);
		if (count <= 0) return;
		arc("first", first);
		if (first < 0 || uint32_t(first) >= size) return;
		if (arc.BeginArray("values"))
		{
			// The count is limited by what was claimed, by what the archive holds and by the room
			// left after first, so a damaged save cannot write past the run.
			const uint32_t n = std::min({uint32_t(count), arc.ArraySize(), size - uint32_t(first)});
			for (uint32_t i = 0; i < n; i++)
				::Serialize(arc, nullptr, values[first + i], nullptr);
			arc.EndArray();
		}
	}
} // namespace

void FACSModuleSet::SerializeModules(FSerializer &arc)
{
	if (!arc.BeginArray("acsmodules")) return;
	const unsigned count = arc.isReading() ? arc.ArraySize() : ModuleCount();
	// Modules are matched by position alone, and string numbers contain that position, so a save
	// with another number of modules cannot be restored.
	if (count != ModuleCount())
	{
		arc.EndArray();
		ThrowRecoverableError(
		    "Level was saved with a different number of ACS modules. (Have %d, save has %d)", ModuleCount(),
		    count);
	}
	for (unsigned i = 0; i < count; i++)
	{
		FACSModule &module = *Modules[i];
		if (!arc.BeginObject(nullptr)) continue;
		// Name and size are copies: writing stores them, while reading replaces them with the
		// saved ones, which are then compared with the loaded module before any variable is
		// touched.
		FString name = module.ModuleName;
		int32_t size = int32_t(module.DataSize);
		arc("modname", name)("modsize", size);
		if (arc.isReading())
		{
			if (name.CompareNoCase(module.ModuleName) != 0)
				ThrowRecoverableError(
				    "Level was saved with a different set or order of ACS modules. (Have %s, save has %s)",
				    module.ModuleName, name.GetText());
			if (uint32_t(size) != module.DataSize)
				ThrowRecoverableError(
				    "ACS module %s has changed from what was saved. (Have %d bytes, save has %d bytes)",
				    module.ModuleName, int(module.DataSize), size);
		}
		if (arc.BeginArray("variables"))
		{
			// Entry 0 holds the 128 map variables and entry j the module's own array j - 1, so 3
			// arrays make 4 entries. Imported arrays are left out because the library that owns
			// them saves them. Extra entries in a save are ignored.
			const unsigned parts = arc.isReading() ? arc.ArraySize() : unsigned(1 + module.OwnArrays.size());
			for (unsigned j = 0; j < parts && j <= module.OwnArrays.size(); j++)
			{
				if (!arc.BeginObject(nullptr)) continue;
				if (j == 0)
					SerializeValueRange(arc, module.MapVarValues, 128);
				else
				{
					ACSMapArray &array = *module.OwnArrays[j - 1];
					SerializeValueRange(arc, array.Elements.data(), array.Count());
				}
				arc.EndObject();
			}
			arc.EndArray();
		}
		arc.EndObject();
	}
	arc.EndArray();
}

FACSModuleSet *ACS_FindLevelModules(const FLevelLocals *level)
{
	// This look-up never creates the set and gives null for a level without one, while
	// ACS_LevelModules makes it on first use and needs a real level. Both casts rely on
	// ScriptModules holding nothing but this type.
	return level != nullptr ? static_cast<FACSModuleSet *>(level->ScriptModules.get()) : nullptr;
}

FACSModuleSet *ACS_LevelModules(FLevelLocals *level)
{
	if (level->ScriptModules == nullptr) level->ScriptModules = std::make_unique<FACSModuleSet>(level);
	return static_cast<FACSModuleSet *>(level->ScriptModules.get());
}
