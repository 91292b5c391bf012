// The actor flags: the built-in flag tables, their look-up by name (plain or qualified with a
// class name), setting, clearing and testing flags on default objects and live actors, the
// retired flags kept alive through the properties that replaced them, and the "b" + flag script
// fields. The definition front ends and the run-time natives all go through these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/scriptruntime/objects/symbols.h"

class AActor;
class DObject;
class PClassInfo;

// The byte offset of a flag word. Offsets of members of a polymorphic class are what the
// compiler lays out, which is what the flag words' addresses are; users silence
// -Winvalid-offsetof around it.
#define FLAG_OFFSET(type, member) int(offsetof(type, member))

// One flag definition. Built-in records are constant apart from the one sort at start-up.
struct ActorFlagDef
{
	// The bit mask inside the flag word, or for a flag without storage its deprecated-flag number.
	uint32_t flagbit;
	const char *name; // upper case in the built-in tables, compared without regard to case
	// Byte offset of the flag word inside the actor (or the object flag word of DObject); -1
	// without storage.
	int structoffset;
	int fieldsize;     // 4, 1 for the effects byte, 0 without storage
	uint32_t varflags; // field flags of the generated script field
	VersionInfo deprecationVersion;
};

// One of the three built-in lists.
enum : uint32_t
{
	FLAGLIST_LookUp = 1, // searched by name look-ups
	FLAGLIST_Fields = 2, // gets the "b" + flag script fields
};

struct FFlagList
{
	FName ClassName; // the class the list belongs to (all three: Actor)
	ActorFlagDef *Defs;
	int NumDefs;
	uint32_t Use;
};

// Main, DECORATE and internal lists, in search order.
extern FFlagList FlagLists[3];
constexpr int NUM_FLAG_LISTS = 3;

// Deprecated-flag numbers of the flags without storage.
enum EDeprecatedFlags
{
	DEPF_UNUSED = 0,
	DEPF_FIREDAMAGE = 1,
	DEPF_ICEDAMAGE = 2,
	DEPF_LOWGRAVITY = 3,
	DEPF_LONGMELEERANGE = 4,
	DEPF_SHORTMISSILERANGE = 5,
	DEPF_PICKUPFLASH = 6,
	DEPF_QUARTERGRAVITY = 7,
	DEPF_FIRERESIST = 8,
	DEPF_HERETICBOUNCE = 9,
	DEPF_HEXENBOUNCE = 10,
	DEPF_DOOMBOUNCE = 11,
	DEPF_INTERHUBSTRIP = 12,
	DEPF_HIGHERMPROB = 13,
	DEPF_MISSILEMORE = 14,
	DEPF_MISSILEEVENMORE = 15,
};

// Sorts the three lists by name, case-insensitively; the look-ups below rely on it. Run by the
// native-struct set-up before anything is looked up; sorting again changes nothing.
void SortActorFlagLists();

// The flag named `part1` (plain form, `part2` null) or `part2` of the class or list named
// `part1` (qualified form), as `cls` sees it. Strict look-ups (KScript default blocks) skip the
// internal list and unqualified script flags of classes that declare a prefix. A script-declared
// flag comes back as a shared record that the next look-up overwrites. Null when unknown.
const ActorFlagDef *LookupActorFlag(const PClassInfo *cls, const char *part1, const char *part2,
                                    bool strict = false);

// The name of the main-list entry with exactly that bit in the flag word at `structoffset`, or
// "(unknown)"; `index` gets its position in the list (the list's size when not found).
const char *GetActorFlagName(uint32_t flagbit, int structoffset, int *index = nullptr);

// Sets or clears the definition's bits in their word of an actor or a default object. A
// definition without storage is left to HandleDeprecatedFlags.
void SetActorFlagBit(DObject *actor, const ActorFlagDef *def, bool set);
// The masked flag word, or for a definition without storage CheckDeprecatedFlags.
uint32_t TestActorFlagBit(DObject *actor, const ActorFlagDef *def);

// The run-time forms (A_ChangeFlag, CheckFlag, ACS): "Class.FLAG" or "FLAG", never strict.
// Setting keeps the level's kill, item and secret totals in step with COUNTKILL, COUNTITEM and
// COUNTSECRET, and relinks an actor whose NOSECTOR or NOBLOCKMAP changes. With `report` an
// unknown name is reported on the console. True / nonzero when the name was a flag / is set.
bool SetActorFlagByName(AActor *actor, const char *name, bool set, bool report = false);
int CheckActorFlagByName(AActor *actor, const char *name, bool report = false);

// The retired flags, applied to and read from the values that replaced them.
void HandleDeprecatedFlags(AActor *actor, bool set, int number);
bool CheckDeprecatedFlags(AActor *actor, int number);

// Adds the "b" + flag fields to the actor class's script type. Run once by the actor load
// driver after all classes are parsed and before function bodies are built; does nothing
// while there is no actor class.
void DeclareFlagFields();

// degrees -> 32-bit binary angle, rounded to nearest (ties to even), modulo 2^32.
uint32_t BAM(double angle);
