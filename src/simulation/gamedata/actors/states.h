// Actor states: the FState record every actor class owns an array of, the installed label tree
// a class's jumps and look-ups go through, the builder FStateDefinitions that the definition
// front ends (KScript states, DECORATE, DeHackEd) fill one class at a time, and the compact
// label values of compiled scripts (FStateLabelStorage). Look-ups by label are in statelookup.cpp.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/sourcelocation.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class AActor;
class PClassInfo;
class VMFunction;
class DObject;
struct FStateParamInfo;

// FState::StateFlags.
enum EStateFlags : uint16_t
{
	STF_SLOW = 0x01,
	STF_FAST = 0x02,
	STF_FULLBRIGHT = 0x04,
	STF_NODELAY = 0x08,   // kept only on the first state of a frame run
	STF_SAMEFRAME = 0x10, // the frame character "#"
	STF_CANRAISE = 0x20,
	STF_DEHACKED = 0x40,    // changed by a DeHackEd patch
	STF_CONSUMEAMMO = 0x80, // the DeHackEd loader's mark for the ammo-consuming code pointer
};

// FState::UseFlags: in which roles a state may be used (the state-block qualifiers).
enum EStateUseFlags : uint8_t
{
	SUF_ACTOR = 0x01,
	SUF_OVERLAY = 0x02,
	SUF_WEAPON = 0x04,
	SUF_ITEM = 0x08,
};

// FState::DefineFlags and FStateLabelDef::DefineFlags: what NextState (or a label's State) holds
// while a class is being built.
enum EStateDefineFlags : uint8_t
{
	SDF_NEXT = 0,  // nothing: the following state of the array
	SDF_STATE = 1, // a real reference
	SDF_STOP = 2,  // nothing: null
	SDF_WAIT = 3,  // nothing: the state itself
	SDF_LABEL = 4, // a label text to resolve
	SDF_INDEX = 5, // index plus one into the class's new states
};

// One state. All states of a class lie in one contiguous array, so a state's identity is its
// address and "+N" offsets are index arithmetic within that array.
struct FState
{
	FState *NextState = nullptr;
	VMFunction *ActionFunc = nullptr;
	int32_t sprite = 0; // index into SpriteDefTable
	int16_t Tics = 0;
	uint16_t TicRange = 0; // width of a random addition to Tics; 0 = fixed
	int16_t Light = 0;     // first entry in the state-light name list; 0 = none
	uint16_t StateFlags = 0;
	uint8_t Frame = 0; // 0..28
	uint8_t UseFlags = 0;
	uint8_t DefineFlags = 0;
	int32_t Misc1 = 0;
	int32_t Misc2 = 0;
	int32_t DehIndex = -1; // DeHackEd frame number, negative when none

	// The actor class whose own state array holds this state (all actor classes in registry
	// order), or null.
	static PClassInfo *FindOwner(const FState *state);
	// The same, searching only `cls` and its actor ancestors.
	static PClassInfo *FindOwnerFrom(const FState *state, const PClassInfo *cls);
	// "Class.index" for messages; "DehExtraState.N" or "<unknown>" for states of no class.
	static FString GetPrintableName(const FState *state, const PClassInfo *hint = nullptr);

	// Calls the state's action function with self, the invoker (the actor whose state it is, or
	// the weapon or item a player sprite layer runs) and where the call comes from, the declared
	// defaults filling the other arguments; a state the action returns lands in `stateret` when
	// given. False when the state has no action. A script abort gets the state's "Called from"
	// line and passes on.
	bool CallActionFunction(AActor *self, AActor *stateowner, FStateParamInfo *info,
	                        FState **stateret = nullptr);
	// Aborts the script when self or the invoker does not fit the action's declared classes.
	void CheckActionCallerTypes(AActor *self, AActor *stateowner) const;
};

// States that DeHackEd patches created outside any actor class, by frame number.
extern TMap<int32_t, FState *> DehExtraStateMap;

// ---- installed labels ----

struct FStateLabelList;

struct FStateLabelEntry
{
	FName Label;
	FState *State;
	FStateLabelList *Children; // null when none
};

// A sorted level of a class's label tree: NumLabels entries follow the header, ascending by the
// name index of Label (not alphabetically), so a label is found by binary search.
struct alignas(8) FStateLabelList
{
	int32_t NumLabels;

	FStateLabelEntry *Labels() { return reinterpret_cast<FStateLabelEntry *>(this + 1); }
	const FStateLabelEntry *Labels() const { return reinterpret_cast<const FStateLabelEntry *>(this + 1); }
	FStateLabelEntry *FindLabel(FName label);
	const FStateLabelEntry *FindLabel(FName label) const
	{
		return const_cast<FStateLabelList *>(this)->FindLabel(label);
	}

	// A list with room for `count` entries (all zero).
	static FStateLabelList *Allocate(int count);
	// Frees the list and its children recursively; null is accepted.
	static void Free(FStateLabelList *list);
};
static_assert(sizeof(FStateLabelList) == 8);

// Splits a dotted label at "." into names (empty parts skipped), translating the old one-name
// death labels of the first part ("Burn" is Death.Fire, "Ice" Death.Ice, "Disintegrate"
// Death.Disintegrate, "XDeath" Death.Extreme). The list is shared: each call refills it.
TDynArray<FName> &MakeStateNameList(const char *fname);

// Source positions of installed states, for the checks after loading; emptied when the actor
// load ends. A state not in the map reports "unknown file", line 0.
extern TMap<const FState *, FSourceLocation> StateSourceLines;
FSourceLocation GetStateSource(const FState *state);

// ---- the builder ----

struct FStateLabelDef
{
	FName Label;
	TDynArray<FStateLabelDef> Children;
	FState *State = nullptr; // or, while building, a label text or an index plus one
	uint8_t DefineFlags = SDF_NEXT;
};

class FStateDefinitions
{
public:
	FStateDefinitions();
	~FStateDefinitions();
	FStateDefinitions(const FStateDefinitions &) = delete;
	FStateDefinitions &operator=(const FStateDefinitions &) = delete;

	// Starts a class: the labels become a copy of `cls`'s installed labels (none without one).
	void MakeStateDefines(const PClassInfo *cls);
	// Places a label before the next state added.
	void AddStateLabel(const char *statename);
	// Appends one copy of `state` per frame character; the count added, negated when a character
	// was invalid (the states are added with frame 0 all the same).
	int AddStates(FState *state, const char *framechars, const FSourceLocation &sc);
	// Ends the preceding state run (or label) with a jump; false when nothing precedes it.
	bool SetGotoLabel(const char *string);
	bool SetStop();
	bool SetWait();
	bool SetLoop();
	// The index a top-level label points at among the new states, or -1.
	int GetStateLabelIndex(FName statename);
	// What a dotted label of the builder holds (a state, or an index or text while building).
	FState *FindState(const char *name);
	void SetStateLabel(const char *label, FState *state, uint8_t defflags = SDF_STATE);
	// Adds the childless top-level labels of an installed list that the builder lacks.
	void AddStateDefines(const FStateLabelList *list);
	// Labels pointing at index value `index` (kind Index) jump to `label`, or stop without one.
	void RetargetStates(intptr_t index, const char *label);
	// Copies the states into the class, resolves every jump; the number of states installed.
	int FinishStates(PClassInfo *cls);
	// Installs the sorted labels and the defaults' cached states.
	void InstallStates(PClassInfo *cls, DObject *defaults);
	// The state a jump text ("Label", "Label+N", "Super::Label", "Class::Label+N") names, or null.
	FState *ResolveGotoLabel(PClassInfo *cls, char *name);

	// The states added so far, in definition order (read by the front ends and tests).
	const TDynArray<FState> &GetStates() const { return StateArray; }

private:
	FStateLabelDef *FindStateLabelInList(TDynArray<FStateLabelDef> &list, FName name, bool create);
	FStateLabelDef *FindStateAddress(const char *name);
	FStateLabelDef *FindLabelDef(const char *name);
	// Goto (a label text) or Stop (null) after the preceding run or label.
	bool EndRun(const char *label);
	const char *CopyLabel(const char *text);
	// `where` names the label or state that jumps, for the range and cycle errors.
	FState *ResolveJump(PClassInfo *cls, const char *text, const FString &where, int depth);
	void FixStatePointers(FState *states, int count, TDynArray<FStateLabelDef> &list);
	void ResolveGotoLabels(PClassInfo *cls, TDynArray<FStateLabelDef> &list);
	void RetargetStatePointers(intptr_t count, const char *target, TDynArray<FStateLabelDef> &list);
	FStateLabelList *CreateStateLabelList(TDynArray<FStateLabelDef> &list);

	TDynArray<FStateLabelDef> StateLabels;
	// Indices into StateArray (-1 none): the array moves as it grows.
	int laststate = -1;
	int laststatebeforelabel = -1;
	intptr_t lastlabel = -1;
	TDynArray<FState> StateArray;
	TDynArray<FSourceLocation> SourceLines;
	// Jump texts live until the class is finished; each is its own allocation so the pointers
	// stored in states stay valid while the arrays grow.
	TDynArray<char *> LabelTexts;
	PClassInfo *Class = nullptr; // the class being built, for messages
};

// ---- label values of compiled code ----

// State label values v of the script type StateLabel: 0 none; 1..0x0FFFFFFF an entry of this
// storage; 0x10000000 + name index one label name; negative a direct entry (bits 0..15) plus an
// offset (bits 16..30) inside the owning class's states.
class FStateLabelStorage
{
public:
	// A direct entry for a fixed state; its value.
	int AddPointer(FState *state);
	// A name entry for a dotted label; its value (0 for no names).
	int AddNames(const TDynArray<FName> &names);
	// The state a label value names for `cls` (none: only direct entries answer).
	FState *GetState(int pos, const PClassInfo *cls, bool exact = false) const;
	void Clear() { Storage.Clear(); }

private:
	// Direct entries point into the states of the registry they were made under: once it is shut
	// down (a restart), none of them may be read, and the next compile starts the storage afresh.
	void StartGenerationIfNew();
	TDynArray<uint8_t> Storage;
	unsigned Generation = 0;
};

extern FStateLabelStorage StateLabels;

// Whether `cls` has a top-level label Death with at least one child that has a state (what
// AActor::HasSpecialDeathStates answers for an actor of that class).
bool HasSpecialDeathStates(const PClassInfo *cls);

// "State labels for ..." of every actor class to the log: the dumpstates console command.
void DumpStateLabels();

// Puts the actor definitions behind ActorDefinitionService (state owners, owned states, sprite
// names, the Actor class); start-up calls it once.
void ActorDefinitions_InstallService();
