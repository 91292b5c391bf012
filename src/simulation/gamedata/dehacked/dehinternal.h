// What the DeHackEd section readers share: the reading state of the current patch, the line
// reader, the support tables read from DEHSUPP and the working tables that live from the first
// patch to the post-processing. Only the loader's own files include it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

struct FState;
class PClassInfo;
class PFunction;
class DObject;
class VMDisassemblyDumper;

struct DehPatchState
{
	FString name;
	char *text = nullptr; // size + 1 bytes, NUL-terminated; owned
	int32_t size = 0;
	char *position = nullptr;
	char *key = nullptr;
	char *value = nullptr;
	int32_t gameversion = -1;
	int32_t patchformat = -1;
	int32_t sourcefile = 0;
	bool including = false;
	bool notext = false;
	bool extended = false;
	bool quiet = false;
	bool fromdisk = false; // the patch is a file on disk: includes may name files beside it
	int32_t lastsize = 0;  // size of the last patch read this run; 0 when none was
	int32_t line = 0;      // number of the last raw line handed out, for messages
};
extern DehPatchState DehPatch;

// Reader results.
enum
{
	DEH_END = 0,
	DEH_KEY = 1,
	DEH_HEADER = 2,
};

char *Deh_NextRawLine();
int Deh_GetLine();
// Skips key lines; the result of the first line that is not one.
int Deh_SkipKeys();
// The value as a signed 64-bit decimal (text after the number ignored, 0 without one).
int64_t Deh_ReadInt64(const char *text, bool *ok = nullptr);
// Whether a value read by Deh_ReadInt64 fits a 32-bit field (signed or unsigned); otherwise
// "Bad numeric constant" names the text and the key, and the key is to be skipped.
bool Deh_CheckInt32(int64_t value, bool ok, const char *text, const char *key);
// Trailing bytes of 32 or less removed, in place.
void Deh_StripRight(char *text);

using DehSectionHandler = int (*)(int number, int flags);
int Deh_PatchThing(int, int);
int Deh_PatchSound(int, int);
int Deh_PatchFrame(int, int);
int Deh_PatchSprite(int, int);
int Deh_PatchAmmo(int, int);
int Deh_PatchWeapon(int, int);
int Deh_PatchPointer(int, int);
int Deh_PatchCheats(int, int);
int Deh_PatchMisc(int, int);
int Deh_PatchText(int, int);
int Deh_DoInclude(int, int);
int Deh_PatchStrings(int, int);
int Deh_PatchPars(int, int);
int Deh_PatchCodePointers(int, int);
int Deh_PatchMusic(int, int);
int Deh_PatchSprites(int, int);
int Deh_PatchSounds(int, int);

// ---- support tables (DEHSUPP) ----

struct DehStateRange
{
	FState *first;
	int32_t count;
	PClassInfo *owner;
	bool ownerIsPickup;
};

struct DehBitName
{
	char name[20];
	uint8_t bit;
	uint8_t word;
};

struct DehStyleName
{
	char name[20];
	uint8_t style;
};

struct DehAlias
{
	FName engine;
	FString dehname;
};

struct DehSprName
{
	char c[5];
};

struct DehSupport
{
	TDynArray<PFunction *> ActionList;
	TDynArray<int32_t> OrgHeights;
	TDynArray<int32_t> CodePConv;
	TDynArray<DehSprName> OrgSprNames;
	int32_t NumSprites = 0;
	TDynArray<DehStateRange> StateMap;
	TDynArray<int32_t> SoundMap;
	TDynArray<PClassInfo *> InfoNames;
	TDynArray<DehBitName> ThingBits;
	TDynArray<DehStyleName> RenderStyles;
	TDynArray<PClassInfo *> AmmoNames;
	TDynArray<PClassInfo *> WeaponNames;
	TDynArray<DehAlias> Aliases;
	TDynArray<DehSprName> UnchangedSpriteNames;
};
extern DehSupport DehData;

struct DehArgs
{
	int64_t args[8] = {};
	uint8_t mask = 0;
};

struct DehPendingPointer
{
	FState *state;
	int32_t slot;
};

// Working tables of one run of patches.
struct DehWork
{
	TDynArray<PClassInfo *> PickupCandidates;
	TMap<FName, FString> EnglishStrings;
	TMap<FName, FString> ChangedStrings;
	TMap<FName, int32_t> ChangedSources;
	bool StatesChanged = false;
	TDynArray<DehPendingPointer> PendingPointers;
	TMap<FState *, DehArgs> StateArgs;
	TMap<FState *, std::pair<int32_t, int32_t>> SpriteNumbers; // state -> {sprite, frame number}
};
extern DehWork DehTables;

bool Deh_LoadDEHSUPP();
// Builds the wrapper of every queued alias code pointer, in queue order (a later record for the
// same state wins); "-dumpdisasm" and "-dumpjit" list them.
void Deh_BuildPendingWrappers();
// One wrapper: the state's action becomes a call of the alias slot's engine function with the
// state's values; written to the dumper (and to `jitdump` when not null).
void Deh_BuildCodePointerFunction(FState *state, int slot, VMDisassemblyDumper &dumper, FILE *jitdump);
void Deh_UnloadSupportData();
void Deh_AddPickupCandidate(PClassInfo *cls);
int Deh_FindRenderStyle(const char *name);

PClassInfo *Deh_FindInfoClass(int index, bool noCreate);
int Deh_FindSound(int index, bool noCreate);
FState *Deh_FindState(int number, bool noCreate);
void Deh_SetCodePointer(FState *state, PFunction *symbol);
void Deh_ResolveSpriteNumbers();
// A function symbol of Weapon or its parents, or null.
PFunction *Deh_FindCodePointer(FName name);
// Whether the function can be called with only its implicit arguments.
bool Deh_IsCompatiblePointer(PFunction *func);

// A script field of class defaults by name, when it has the expected size; null otherwise.
void *Deh_DefaultsField(PClassInfo *cls, const char *name, unsigned size);
template <class T> T *Deh_Field(PClassInfo *cls, const char *name)
{
	return static_cast<T *>(Deh_DefaultsField(cls, name, sizeof(T)));
}
// Sets or clears a named actor flag of a class's defaults; false when the flag is unknown.
bool Deh_SetFlag(PClassInfo *cls, const char *flag, bool set);
bool Deh_TestFlag(PClassInfo *cls, const char *flag);

// Tokens of a Bits value: separated by ",+| \t\f\r".
TDynArray<FString> Deh_SplitBits(const char *value);
bool Deh_IsNumericToken(const char *token);
// An MBF21 bit set: numbers OR-ed in, names[i] standing for bit i; unknown names get a developer
// message. Whether any token was accepted.
bool Deh_ReadBitSet(const char *value, const char *const *names, size_t count, const char *key,
                    uint32_t &bits);

// Stores a changed text under a string name.
void Deh_ChangeString(FName name, const FString &text);
// Forgets the digest table of the original texts (read again by the next run's first Text).
void Deh_ClearTextDigests();
// Undoes the sprite renames of the pickup table.
void Deh_ResetPickupTable();
