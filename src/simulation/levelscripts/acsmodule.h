// ACS object modules: one compiled module (a map's BEHAVIOR or a library) read into its script
// directory, function table, map variables and arrays, string table and import links, and the
// level's module set that keeps them in load order. Module files are outside input: every
// offset, count and index read from one is checked against the module's data before use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/utility/fstring.h"
#include "simulation/records/levelscriptservice.h"

class FSerializer;
struct FLevelLocals;

enum ACSModuleFormat : uint8_t
{
	ACSFormat_Plain,
	ACSFormat_Chunked,
	ACSFormat_ChunkedCompact,
	ACSFormat_Invalid,
};

enum ACSScriptType : uint8_t
{
	ACSScript_Closed = 0,
	ACSScript_Open = 1,
	ACSScript_Respawn = 2,
	ACSScript_Death = 3,
	ACSScript_Enter = 4,
	ACSScript_Pickup = 5,
	ACSScript_BlueReturn = 6,
	ACSScript_RedReturn = 7,
	ACSScript_WhiteReturn = 8,
	ACSScript_Lightning = 12,
	ACSScript_Unloading = 13,
	ACSScript_Disconnect = 14,
	ACSScript_Return = 15,
	ACSScript_Event = 16,
	ACSScript_Kill = 17,
	ACSScript_Reopen = 18,
};

// The name of a script type in messages; "Unknown" for the unnamed values.
const char *ACSScriptTypeName(int type);

struct ACSProfileCounter
{
	uint64_t TotalInstr = 0;
	uint32_t NumRuns = 0;
	uint32_t MinInstr = 0xFFFFFFFF;
	uint32_t MaxInstr = 0;

	void AddRun(uint32_t count)
	{
		TotalInstr += count;
		NumRuns++;
		if (count < MinInstr) MinInstr = count;
		if (count > MaxInstr) MaxInstr = count;
	}
};

struct ACSLocalArrayInfo
{
	int32_t Size = 0;
	int32_t Offset = 0; // the first local variable of the array
};

struct ACSLocalArrayList
{
	std::vector<ACSLocalArrayInfo> Arrays;
};

struct ACSScriptEntry
{
	int32_t Number = 0; // named scripts: minus the name's index in the global name table
	uint32_t Address = 0;
	uint8_t Type = 0;
	uint8_t ArgCount = 0;
	uint16_t VarCount = 20;
	uint16_t Flags = 0; // bit 0: a remote player may start it in a net game
	ACSLocalArrayList LocalArrays;
	ACSProfileCounter Profile;
};

struct ACSFunctionEntry
{
	uint8_t ArgCount = 0;
	uint8_t HasReturnValue = 0;
	uint8_t ImportIndex = 0; // 0: defined here; k: in the k-th module of Imports
	int32_t LocalCount = 0;
	uint32_t Address = 0; // a resolved import: the function's number in that module
	ACSLocalArrayList LocalArrays;
};

struct ACSMapArray
{
	std::vector<int32_t> Elements;
	uint32_t Count() const { return uint32_t(Elements.size()); }
};

class FACSModuleSet;

// Chunk ids as the four letters read in file order.
constexpr uint32_t ACSChunkId(const char (&id)[5])
{
	return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
	       uint32_t(uint8_t(id[3])) << 24;
}

class FACSModule
{
public:
	struct Chunk
	{
		uint32_t Id;
		uint32_t Offset; // of the chunk's data in Data
		uint32_t Size;
	};

	// Reads a module from its bytes. False (and nothing appended to the set) when the bytes are
	// not a module; past the header check loading always succeeds, dropping what does not fit.
	bool Load(FACSModuleSet *set, std::vector<uint8_t> &&bytes, int lump, int mapLump);

	bool CheckImports();
	const ACSScriptEntry *FindScript(int number) const;
	int ScriptIndex(const ACSScriptEntry *entry) const { return int(entry - Scripts.data()); }
	// The function of that number here or, through the import links, in the module defining it.
	ACSFunctionEntry *GetFunction(int funcnum, FACSModule *&module);
	int FindFunctionName(const char *name) const;
	int FindMapVarName(const char *name) const;
	int FindMapArray(const char *name) const;
	int32_t GetArrayValue(uint32_t array, uint32_t index) const;
	void SetArrayValue(uint32_t array, uint32_t index, int32_t value);
	ACSMapArray *GetArray(uint32_t array) const
	{
		return array < ArrayRefs.size() ? ArrayRefs[array] : nullptr;
	}
	// The text of string `index` of this module, null when it has none of that number. For a
	// text about to be printed, an old Hexen module marked for it gives the LANGUAGE entry of
	// the text when there is one.
	const char *LookupString(uint32_t index, bool forPrint = false) const;
	uint32_t StringCount() const { return uint32_t(Strings.size()); }
	const char *FunctionName(int funcnum) const;

	const Chunk *FindChunk(uint32_t id) const;
	const Chunk *NextChunk(const Chunk *chunk) const;

	// The data, with one zero byte kept past its end so that every string found in it ends.
	const uint8_t *Data() const { return Bytes.data(); }
	uint32_t DataSize = 0;

	int32_t *MapVarSlots[128] = {};
	int32_t MapVarValues[128] = {};
	FACSModuleSet *Set = nullptr;
	std::vector<ACSScriptEntry> Scripts;
	std::vector<ACSFunctionEntry> Functions;
	std::vector<ACSProfileCounter> FunctionCounters;
	std::vector<std::unique_ptr<ACSMapArray>> OwnArrays;
	std::vector<ACSMapArray *> ArrayRefs; // own arrays, then imported ones (null: not found)
	ACSModuleFormat Format = ACSFormat_Invalid;
	int32_t LumpNum = -1;
	uint32_t StringNumberBase = 0;
	bool LocalizeStrings = false;
	std::vector<FACSModule *> Imports;
	char ModuleName[9] = {};
	std::vector<int32_t> JumpTargets;

private:
	bool Read32(uint64_t offset, uint32_t &value) const;
	uint32_t Get32(uint64_t offset) const; // 0 outside the data
	uint16_t Get16(uint64_t offset) const;
	uint8_t Get8(uint64_t offset) const;
	void ListChunks(uint32_t first);
	void ReadScriptDirectory(bool wrapper, uint32_t directory);
	void ReadStringTable(uint32_t directory, uint32_t scriptCount);
	void ReadNameList(const Chunk *chunk, std::vector<uint32_t> &names) const;
	int FindInNameList(const std::vector<uint32_t> &names, const char *name) const;
	int ReadLocalArrays(const Chunk &chunk, ACSLocalArrayList &list, int start, int limit);
	void ReadFunctions();
	void ReadMapVariables();
	void ReadArrays();
	void FixLibraryStrings();
	void LoadLibraries();
	void LinkLibrary(unsigned k, FACSModule *lib);

	std::vector<uint8_t> Bytes;
	std::vector<Chunk> Chunks;
	std::vector<uint32_t> Strings; // offsets of the string table's texts in Data
	std::vector<uint32_t> FunctionNames, MapVarNames;
	uint32_t ArrayImportCount = 0;
};

class FACSModuleSet : public FLevelScriptModules
{
public:
	// The most modules a level holds: a string number's module field is 12 bits, and its last
	// value names the string pool.
	static constexpr unsigned MaxModules = 2047;
	// How many map array elements the modules of one level may make between them.
	static constexpr uint64_t ArrayElementBudget = uint64_t(1) << 22;

	explicit FACSModuleSet(FLevelLocals *level) : Level(level) {}
	~FACSModuleSet() override { UnloadModules(); }

	// Loads the module of a lump (lump >= 0) or of the bytes given (lump -1, a map's own
	// BEHAVIOR); the module already loaded from that lump when there is one; null with the
	// "invalid ACS module" line when the bytes are not a module.
	FACSModule *LoadModule(int lump, const uint8_t *bytes, size_t size, int mapLump);
	FACSModule *LoadModule(int lump);
	void LoadLoadACS();
	void UnloadModules();
	bool AllModulesGood();
	FACSModule *GetModule(unsigned index) const
	{
		return index < Modules.size() ? Modules[index].get() : nullptr;
	}
	unsigned ModuleCount() const { return unsigned(Modules.size()); }
	const ACSScriptEntry *FindScript(int number, FACSModule *&module) const;
	const char *LookupString(uint32_t number, bool forPrint = false) const;
	void SerializeModules(FSerializer &arc);
	void MarkStrings() const;
	void LockStrings(int levelnum) const;

	FLevelLocals *Level;
	std::vector<std::unique_ptr<FACSModule>> Modules;
	uint64_t ArrayElementsMade = 0;
	int LoadDepth = 0;
};

// "script N", or a named script's name in double quotes.
FString ScriptDisplayName(int number);
// The module set of a level, made when it has none.
FACSModuleSet *ACS_LevelModules(FLevelLocals *level);
// The module set of a level, or null when it has none.
FACSModuleSet *ACS_FindLevelModules(const FLevelLocals *level);
// The level's modules in its snapshot: their map variables and arrays.
void SerializeModules(FSerializer &arc, FLevelLocals *level);
