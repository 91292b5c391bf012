// The state builder FStateDefinitions and the installed label lists: how a class's labels and
// frame runs become its permanent state array with every jump resolved. The look-ups that run
// during play over the installed lists are in statelookup.cpp.
#include "simulation/gamedata/actors/states.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/memory.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/symbols.h"

// Builds the permanent states and label tree of one class at a time. MakeStateDefines resets the
// builder, AddStateLabel and AddStates fill it in definition order, and the Goto, Stop, Wait and
// Loop setters close runs. Until the end, jumps are held as texts or index values tagged by
// DefineFlags, since the arrays still move. FinishStates then copies the states and turns those
// values into pointers; InstallStates has to follow it, because it keeps only labels that are real
// references. The members laststate, lastlabel and laststatebeforelabel carry the current position
// between calls.
TMap<int32_t, FState *> DehExtraStateMap;
TMap<const FState *, FSourceLocation> StateSourceLines;

// ---- installed label lists ----

FStateLabelEntry *FStateLabelList::FindLabel(FName label)
{
	FStateLabelEntry *entries = Labels();
	int lo = 0;
	// An empty list gives hi = -1, so the loop is skipped and the result is null.
	int hi = NumLabels - 1;
	const int key = label.GetIndex();
	while (lo <= hi)
	{
		const int mid = lo + (hi - lo) / 2;
		const int at = entries[mid].Label.GetIndex();
		if (at == key) return &entries[mid];
		if (at < key)
			lo = mid + 1;
		else
			hi = mid - 1;
	}
	return nullptr;
}

FStateLabelList *FStateLabelList::Allocate(int count)
{
	// Header and entries share one block. Labels() finds the entries right behind the 8-byte
	// header, so the two sizes have to be allocated together.
	const size_t bytes = sizeof(FStateLabelList) + sizeof(FStateLabelEntry) * size_t(count);
	auto *list = static_cast<FStateLabelList *>(M_CheckedMalloc(bytes));
	memset(list, 0, bytes);
	list->NumLabels = count;
	return list;
}

void FStateLabelList::Free(FStateLabelList *list)
{
	if (list == nullptr) return;
	for (int i = 0; i < list->NumLabels; i++)
	{
		// Children go first, because their pointers lie in the block that is freed below. The
		// states the entries point at are not touched.
		Free(list->Labels()[i].Children);
	}
	M_CheckedFree(list);
}

TDynArray<FName> &MakeStateNameList(const char *fname)
{
	// The returned reference is to this one list, so a caller has to finish walking it before
	// anything calls this function again.
	static TDynArray<FName> namelist;
	if (namelist.Size() == 0) namelist.Grow(3);
	namelist.Clear();
	if (fname == nullptr) return namelist;

	bool first = true;
	const char *p = fname;
	while (*p != 0)
	{
		const char *dot = strchr(p, '.');
		const size_t len = dot != nullptr ? size_t(dot - p) : strlen(p);
		if (len > 0)
		{
			FName part(p, len, false);
			if (first)
			{
				// The one-word death labels of old definitions are children of Death.
				FName child = NAME_None;
				// Only the first non-empty part is translated: "XDeath.Burn" becomes Death,
				// Extreme, Burn, because `first` is already false when Burn is reached.
				if (part == FName(NAME_Burn))
					child = FName("Fire");
				else if (part == FName("Ice"))
					child = FName("Ice");
				else if (part == FName("Disintegrate"))
					child = FName("Disintegrate");
				else if (part == FName(NAME_XDeath))
					child = FName("Extreme");
				if (child != NAME_None)
				{
					namelist.Push(NAME_Death);
					part = child;
				}
			}
			namelist.Push(part);
			first = false;
		}
		if (dot == nullptr) break;
		p = dot + 1;
	}
	return namelist;
}

FSourceLocation GetStateSource(const FState *state)
{
	const FSourceLocation *found = StateSourceLines.CheckKey(state);
	if (found != nullptr) return *found;
	return FSourceLocation(FString("unknown file"), 0);
}

// ---- the builder ----

namespace
{
	// Label values while building: an index plus one, or a text, in the state slot.
	FState *IndexValue(intptr_t value)
	{
		// The number is only stored in the pointer, never an address to follow; DefineFlags tells
		// which reading applies. Adding one keeps index 0 distinct from a null slot.
		return reinterpret_cast<FState *>(value);
	}
	intptr_t ValueOf(const FState *slot)
	{
		return reinterpret_cast<intptr_t>(slot);
	}

	// Makes a deep copy, so edits in the builder leave the installed tree alone and InstallStates
	// can free that tree while the builder's labels live on.
	void CopyInstalled(TDynArray<FStateLabelDef> &to, const FStateLabelList *list)
	{
		for (int i = 0; i < list->NumLabels; i++)
		{
			const FStateLabelEntry &e = list->Labels()[i];
			FStateLabelDef def;
			def.Label = e.Label;
			def.State = e.State;
			def.DefineFlags = SDF_STATE;
			if (e.Children != nullptr) CopyInstalled(def.Children, e.Children);
			to.Push(std::move(def));
		}
	}

	// A label text holds its class qualifier and offset; messages quote it as written.
	constexpr int MaxJumpDepth = 64;
} // namespace

FStateDefinitions::FStateDefinitions() = default;

FStateDefinitions::~FStateDefinitions()
{
	for (char *text : LabelTexts)
	{
		M_CheckedFree(text);
	}
}

// Frees the jump texts of the previous class, so that class must have been through FinishStates if
// its states are to be used.
void FStateDefinitions::MakeStateDefines(const PClassInfo *cls)
{
	StateArray.Clear();
	SourceLines.Clear();
	for (char *text : LabelTexts)
	{
		M_CheckedFree(text);
	}
	LabelTexts.Clear();
	lastlabel = -1;
	laststate = -1;
	laststatebeforelabel = -1;
	StateLabels.Clear();
	Class = const_cast<PClassInfo *>(cls);
	const ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
	if (info != nullptr && info->StateList != nullptr)
	{
		CopyInstalled(StateLabels, info->StateList);
	}
}

// The builder owns the copy, so the caller's buffer may be reused as soon as a jump has been
// recorded.
const char *FStateDefinitions::CopyLabel(const char *text)
{
	const size_t len = strlen(text);
	char *copy = static_cast<char *>(M_CheckedMalloc(len + 1));
	memcpy(copy, text, len + 1);
	LabelTexts.Push(copy);
	return copy;
}

// The returned pointer goes into the array's storage and is good only until that list grows or is
// cleared. A created entry has a null State and kind SDF_NEXT until the caller fills it.
FStateLabelDef *FStateDefinitions::FindStateLabelInList(TDynArray<FStateLabelDef> &list, FName name,
                                                        bool create)
{
	for (FStateLabelDef &def : list)
	{
		if (def.Label == name) return &def;
	}
	if (!create) return nullptr;
	FStateLabelDef def;
	def.Label = name;
	list.Push(std::move(def));
	return &list[list.Size() - 1];
}

// Creates each level that does not exist yet: "Death.Fire" in an empty builder makes a stateless
// Death with the child Fire, and returns Fire.
FStateLabelDef *FStateDefinitions::FindStateAddress(const char *name)
{
	TDynArray<FName> &names = MakeStateNameList(name);
	TDynArray<FStateLabelDef> *level = &StateLabels;
	FStateLabelDef *def = nullptr;
	for (FName n : names)
	{
		def = FindStateLabelInList(*level, n, true);
		level = &def->Children;
	}
	return def;
}

// Looks up the whole path without creating anything. If one part is not found the result is null,
// with no fallback from "Death.Fire" to Death.
FStateLabelDef *FStateDefinitions::FindLabelDef(const char *name)
{
	TDynArray<FName> &names = MakeStateNameList(name);
	TDynArray<FStateLabelDef> *level = &StateLabels;
	FStateLabelDef *def = nullptr;
	for (FName n : names)
	{
		def = FindStateLabelInList(*level, n, false);
		if (def == nullptr) return nullptr;
		level = &def->Children;
	}
	return def;
}

void FStateDefinitions::AddStateLabel(const char *statename)
{
	const intptr_t index = intptr_t(StateArray.Size());
	FStateLabelDef *def = FindStateAddress(statename);
	if (def == nullptr) return; // a label of no names ("" or ".") names nothing
	// With 3 states added so far the label stores 4, meaning index 3, the slot the next state will
	// take.
	def->State = IndexValue(index + 1);
	def->DefineFlags = SDF_INDEX;
	// Clearing laststate makes a jump that follows directly apply to the label.
	// laststatebeforelabel is kept, so EndRun can still reach the run that would fall through into
	// it.
	laststate = -1;
	lastlabel = index;
}

int FStateDefinitions::AddStates(FState *state, const char *framechars, const FSourceLocation &sc)
{
	bool error = false;
	int frame = 0;
	int count = 0;
	for (const char *p = framechars; *p != 0; p++)
	{
		const int c = static_cast<unsigned char>(*p);
		const bool sameframe = c == '#';
		if (!sameframe)
		{
			// "^" stands in for the backslash, which some editors cannot type in a frame text.
			frame = c == '^' ? '\\' - 'A' : (c & 0xDF) - 'A';
			// Masking with 0xDF folds lower case to upper, so 'a' (97) gives 65 and frame 0. 'A'
			// to 'Z' are frames 0 to 25, and '[', '\' and ']' are 26 to 28. A digit such as '1'
			// gives 17 - 65 = -48 and is refused.
			if (frame < 0 || frame > 28)
			{
				frame = 0;
				error = true;
			}
		}
		// For "#" the frame of the preceding character is still in `frame`; as the first character
		// it gives frame 0.
		state->Frame = uint8_t(frame);
		if (sameframe)
			state->StateFlags |= STF_SAMEFRAME;
		else
			state->StateFlags &= ~STF_SAMEFRAME;
		StateArray.Push(*state);
		SourceLines.Push(sc);
		// This changes the caller's record, so the copies after the first one lack the flag.
		state->StateFlags &= ~STF_NODELAY;
		count++;
	}
	// An empty frame text adds nothing and must leave the position alone, or a following jump
	// would close the wrong state.
	if (count > 0)
	{
		laststate = laststatebeforelabel = int(StateArray.Size()) - 1;
	}
	return error ? -count : count;
}

bool FStateDefinitions::EndRun(const char *label)
{
	// A jump text, or a stop without one.
	auto end = [&](FState &s)
	{
		s.NextState =
		    label != nullptr ? reinterpret_cast<FState *>(const_cast<char *>(CopyLabel(label))) : nullptr;
		s.DefineFlags = label != nullptr ? SDF_LABEL : SDF_STOP;
	};
	if (laststate >= 0)
	{
		// Only the last state of the run carries the jump; the ones before it keep the kind they
		// were added with.
		end(StateArray[laststate]);
		laststatebeforelabel = -1;
		return true;
	}
	if (lastlabel >= 0)
	{
		// The labels right before the jump become aliases of its target, and a run that ended
		// just before them goes there too.
		RetargetStates(lastlabel + 1, label);
		// Example: states 0 to 3, then label A, then Goto B. lastlabel is 4, so labels holding 5
		// now hold the text "B", and state 3 jumps to B as well instead of running on into
		// whatever is added next.
		if (laststatebeforelabel >= 0)
		{
			end(StateArray[laststatebeforelabel]);
			laststatebeforelabel = -1;
		}
		return true;
	}
	return false;
}

bool FStateDefinitions::SetGotoLabel(const char *string)
{
	return EndRun(string);
}

bool FStateDefinitions::SetStop()
{
	return EndRun(nullptr);
}

bool FStateDefinitions::SetWait()
{
	// Wait and Loop need a state to act on, so directly after a label they are refused, unlike
	// Goto and Stop.
	if (laststate < 0) return false;
	StateArray[laststate].DefineFlags = SDF_WAIT;
	laststatebeforelabel = -1;
	return true;
}

bool FStateDefinitions::SetLoop()
{
	if (laststate < 0) return false;
	FState &s = StateArray[laststate];
	s.DefineFlags = SDF_INDEX;
	// Index value 0 (no label before the run) is refused when the states are finished.
	s.NextState = IndexValue(lastlabel + 1);
	laststatebeforelabel = -1;
	return true;
}

// Tests the kind as well as the value, since a label of another kind holds something other than an
// index. Several labels may share one index; each match gets its own text copy, and children are
// searched too.
void FStateDefinitions::RetargetStatePointers(intptr_t count, const char *target,
                                              TDynArray<FStateLabelDef> &list)
{
	for (FStateLabelDef &def : list)
	{
		if (def.DefineFlags == SDF_INDEX && ValueOf(def.State) == count)
		{
			if (target != nullptr)
			{
				def.State = reinterpret_cast<FState *>(const_cast<char *>(CopyLabel(target)));
				def.DefineFlags = SDF_LABEL;
			}
			else
			{
				def.State = nullptr;
				def.DefineFlags = SDF_STOP;
			}
		}
		RetargetStatePointers(count, target, def.Children);
	}
}

void FStateDefinitions::RetargetStates(intptr_t index, const char *label)
{
	RetargetStatePointers(index, label, StateLabels);
}

int FStateDefinitions::GetStateLabelIndex(FName statename)
{
	FStateLabelDef *def = FindStateLabelInList(StateLabels, statename, false);
	if (def == nullptr) return -1;
	const intptr_t value = ValueOf(def->State);
	// The upper bound admits a label placed after the last state: with 3 states it holds 4 and the
	// answer is 3, an index that has no state yet.
	if (value < 1 || value > intptr_t(StateArray.Size()) + 1) return -1;
	return int(value - 1);
}

FState *FStateDefinitions::FindState(const char *name)
{
	FStateLabelDef *def = FindLabelDef(name);
	return def != nullptr ? def->State : nullptr;
}

// The state and the kind are stored as given, so the caller has to pass a matching pair: a text
// with SDF_LABEL, an index plus one with SDF_INDEX.
void FStateDefinitions::SetStateLabel(const char *label, FState *state, uint8_t defflags)
{
	FStateLabelDef *def = FindStateAddress(label);
	if (def == nullptr) return;
	def->State = state;
	def->DefineFlags = defflags;
}

void FStateDefinitions::AddStateDefines(const FStateLabelList *list)
{
	if (list == nullptr) return;
	for (int i = 0; i < list->NumLabels; i++)
	{
		const FStateLabelEntry &e = list->Labels()[i];
		if (e.Children != nullptr) continue;
		if (FindStateLabelInList(StateLabels, e.Label, false) != nullptr) continue;
		FStateLabelDef def;
		def.Label = e.Label;
		def.State = e.State;
		def.DefineFlags = SDF_STATE;
		StateLabels.Push(std::move(def));
	}
}

void FStateDefinitions::FixStatePointers(FState *states, int count, TDynArray<FStateLabelDef> &list)
{
	for (FStateLabelDef &def : list)
	{
		if (def.DefineFlags == SDF_INDEX)
		{
			// A label with no state after it (the end of the definitions) names nothing, as if
			// it were stopped; it must not point past the array.
			const intptr_t value = ValueOf(def.State);
			// With 3 states, value 3 becomes states + 2, while 4 is the end and becomes a stop.
			// With no states `states` is null, but no value passes this test.
			if (value >= 1 && value <= count)
			{
				def.State = states + (value - 1);
				def.DefineFlags = SDF_STATE;
			}
			else
			{
				def.State = nullptr;
				def.DefineFlags = SDF_STOP;
			}
		}
		FixStatePointers(states, count, def.Children);
	}
}

void FStateDefinitions::ResolveGotoLabels(PClassInfo *cls, TDynArray<FStateLabelDef> &list)
{
	for (FStateLabelDef &def : list)
	{
		if (def.State != nullptr && def.DefineFlags == SDF_LABEL)
		{
			FString where;
			where.Format("Label %s", def.Label.GetChars());
			// A label that resolves to null is still marked SDF_STATE; CreateStateLabelList later
			// drops it if it has no children.
			def.State = ResolveJump(cls, reinterpret_cast<const char *>(def.State), where, 0);
			def.DefineFlags = SDF_STATE;
		}
		ResolveGotoLabels(cls, def.Children);
	}
}

int FStateDefinitions::FinishStates(PClassInfo *cls)
{
	const int count = int(StateArray.Size());
	FState *realstates = nullptr;
	if (count > 0)
	{
		ActorInfo *info = cls->GetActorInfo();
		if (info == nullptr)
		{
			ThrowRecoverableError("Called FinishStates without actor information in %s", cls->GetTypeName());
		}
		realstates = static_cast<FState *>(ClassDataAllocator.Alloc(sizeof(FState) * size_t(count)));
		for (int i = 0; i < count; i++)
		{
			new (&realstates[i]) FState(StateArray[i]);
		}
		// The class must own its array before any jump is resolved, because ResolveJump checks
		// "+N" offsets against the owned states.
		info->OwnedStates = realstates;
		info->NumOwnedStates = count;
		for (int i = 0; i < count; i++)
		{
			StateSourceLines.Insert(&realstates[i], SourceLines[i]);
		}
	}
	// Index labels have to become real references first: ResolveJump gives null for a label that
	// is still SDF_INDEX. The state loop below relies on both passes.
	FixStatePointers(realstates, count, StateLabels);
	ResolveGotoLabels(cls, StateLabels);

	for (int i = 0; i < count; i++)
	{
		FState &s = realstates[i];
		s.DehIndex = -1;
		switch (s.DefineFlags)
		{
		case SDF_NEXT:
			// A last state that was never closed continues at the first state of the class.
			s.NextState = i + 1 < count ? &realstates[i + 1] : &realstates[0];
			break;
		case SDF_STOP:
			s.NextState = nullptr;
			break;
		case SDF_WAIT:
			s.NextState = &s;
			break;
		case SDF_LABEL:
		{
			FString where;
			where.Format("State %s.%d", cls->GetTypeName(), i);
			s.NextState = ResolveJump(cls, reinterpret_cast<const char *>(s.NextState), where, 0);
			break;
		}
		case SDF_INDEX:
		{
			const intptr_t value = ValueOf(s.NextState);
			if (value < 1 || value > count)
			{
				// A Loop with no label before its run would continue before the array.
				ThrowRecoverableError("State %s.%d loops back, but no label precedes it", cls->GetTypeName(),
				                      i);
			}
			s.NextState = realstates + (value - 1);
			break;
		}
		default:
			// SDF_STATE lands here: NextState is already a real reference and stays as it is.
			break;
		}
	}
	return count;
}

// `name` is left unchanged, as ResolveJump cuts up a copy. For a jump within `cls` the builder
// must still hold that class's labels.
FState *FStateDefinitions::ResolveGotoLabel(PClassInfo *cls, char *name)
{
	FString where;
	where.Format("Jump in %s", cls->GetTypeName());
	return ResolveJump(cls, name, where, 0);
}

FState *FStateDefinitions::ResolveJump(PClassInfo *cls, const char *text, const FString &where, int depth)
{
	// The working copy is cut at "::" and "+", so the uncut text is kept for the messages.
	FString written = text;
	std::string work(text);
	char *name = work.data();
	char *label = name;
	PClassInfo *type = cls;
	PClassInfo *actorbase = GetActorBaseClass();

	char *qualifier = strstr(name, "::");
	if (qualifier != nullptr)
	{
		*qualifier = 0;
		label = qualifier + 2;
		if (strcasecmp(name, "Super") == 0)
		{
			type = cls->ParentClass;
			if (type == nullptr || actorbase == nullptr || !type->IsDescendantOf(actorbase))
			{
				ThrowRecoverableError("%s is not an actor class, so it has no states.",
				                      type != nullptr ? type->GetTypeName() : "None");
			}
		}
		else
		{
			PClassInfo *stype = PClassInfo::FindClass(name);
			if (stype == nullptr)
			{
				ThrowRecoverableError("%s is an unknown class.", name);
			}
			if (actorbase == nullptr || !stype->IsDescendantOf(actorbase))
			{
				ThrowRecoverableError("%s is not an actor class, so it has no states.", stype->GetTypeName());
			}
			if (!cls->IsDescendantOf(stype))
			{
				ThrowRecoverableError("%s is not derived from %s so cannot access its states.",
				                      cls->GetTypeName(), stype->GetTypeName());
			}
			type = stype;
		}
	}

	int offset = 0;
	char *plus = strchr(label, '+');
	if (plus != nullptr)
	{
		*plus = 0;
		// Base 0 accepts hexadecimal and octal, so "+0x10" is 16 and "+010" is 8. A "+" with no
		// number after it gives 0.
		offset = int(strtol(plus + 1, nullptr, 0));
	}

	FState *state = nullptr;
	if (type == cls)
	{
		// The labels of the class being built are not installed yet, so they come from the
		// builder. A parent's labels come from the class itself, below.
		FStateLabelDef *def = FindLabelDef(label);
		if (def != nullptr)
		{
			switch (def->DefineFlags)
			{
			case SDF_STATE:
				state = def->State;
				break;
			case SDF_LABEL:
				// A label that is itself a jump not yet resolved: follow it.
				if (depth >= MaxJumpDepth)
				{
					ThrowRecoverableError("%s jumps to %s, which jumps in a circle", where.GetText(),
					                      written.GetText());
				}
				// Offsets add up along the chain: if A jumps to "See+1", then "A+2" ends at See+3.
				// Two labels that jump to each other never reach a state, and the depth limit
				// stops them.
				state = ResolveJump(cls, reinterpret_cast<const char *>(def->State), where, depth + 1);
				break;
			default:
				state = nullptr;
				break;
			}
		}
	}
	else
	{
		state = type->FindStateByString(label, true);
	}

	if (state != nullptr)
	{
		if (offset == 0) return state;
		// The offset must stay inside the states of the class that owns the label's state.
		PClassInfo *owner = nullptr;
		// An inherited label points into an ancestor's array, so the offset is measured there. If
		// the label is state 5 of an 8-state parent, "+2" reaches state 7, but "+3" is an error.
		const ActorInfo *own = cls->GetActorInfo();
		if (own != nullptr && own->OwnsState(state))
			owner = cls;
		else
			owner = FState::FindOwnerFrom(state, cls->ParentClass);
		const ActorInfo *info = owner != nullptr ? owner->GetActorInfo() : nullptr;
		if (info == nullptr || !info->OwnsState(state + offset))
		{
			ThrowRecoverableError("%s jumps to %s, which lies outside the states of %s", where.GetText(),
			                      written.GetText(),
			                      owner != nullptr ? owner->GetTypeName() : type->GetTypeName());
		}
		return state + offset;
	}
	// An unknown label with an offset is an error. Without one it is only reported, and the null
	// result makes the jumping state stop.
	if (offset != 0)
	{
		ThrowRecoverableError("Attempt to get invalid state %s from actor %s.", label, type->GetTypeName());
	}
	Printf("\x1c"
	       "GAttempt to get invalid state %s from actor %s.\n",
	       label, type->GetTypeName());
	return nullptr;
}

FStateLabelList *FStateDefinitions::CreateStateLabelList(TDynArray<FStateLabelDef> &list)
{
	// Walking backwards keeps the indices still to be visited valid when an entry is deleted. The
	// builder's own list is pruned here, not a copy.
	for (unsigned i = list.Size(); i-- > 0;)
	{
		FStateLabelDef &def = list[i];
		if (def.Label == NAME_None || (def.State == nullptr && def.Children.Size() == 0))
		{
			list.Delete(i);
		}
	}
	if (list.Size() == 0) return nullptr;
	FStateLabelList *out = FStateLabelList::Allocate(int(list.Size()));
	for (unsigned i = 0; i < list.Size(); i++)
	{
		FStateLabelEntry &e = out->Labels()[i];
		e.Label = list[i].Label;
		// Only real references are installed, so a leftover index or text can never be taken for a
		// state pointer.
		e.State = list[i].DefineFlags == SDF_STATE ? list[i].State : nullptr;
		e.Children = CreateStateLabelList(list[i].Children);
	}
	// FindLabel's binary search depends on this order. It follows name indices, not spelling, so
	// it can differ from one run to another.
	std::sort(out->Labels(), out->Labels() + out->NumLabels,
	          [](const FStateLabelEntry &a, const FStateLabelEntry &b)
	          { return a.Label.GetIndex() < b.Label.GetIndex(); });
	return out;
}

namespace
{
	// The cached state fields of an actor's defaults, by their script names.
	FState **DefaultStateField(const PClassInfo *cls, uint8_t *defaults, FName field)
	{
		if (defaults == nullptr) return nullptr;
		PSymbol *sym = cls->FindSymbol(field, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		auto *f = static_cast<PField *>(sym);
		// The pointer has to fit entirely within an instance of the class, or the write in
		// InstallStates would go past the defaults.
		if (f->Offset + sizeof(FState *) > cls->Size) return nullptr;
		return reinterpret_cast<FState **>(defaults + f->Offset);
	}
} // namespace

void FStateDefinitions::InstallStates(PClassInfo *cls, DObject *defaults)
{
	if (defaults == nullptr)
	{
		ThrowRecoverableError("Called InstallStates without actor defaults in %s", cls->GetTypeName());
	}
	ActorInfo *info = cls->GetActorInfo();
	if (info == nullptr)
	{
		ThrowRecoverableError("Called InstallStates without actor information in %s", cls->GetTypeName());
	}
	if (FindStateLabelInList(StateLabels, NAME_Spawn, false) == nullptr)
	{
		PClassInfo *actorbase = GetActorBaseClass();
		FState **spawn = actorbase != nullptr
		                     ? DefaultStateField(actorbase, actorbase->Defaults, FName("SpawnState"))
		                     : nullptr;
		// Without a Spawn label the class takes the actor base's default spawn state. If that is
		// null too, the childless entry is dropped when the list is created.
		SetStateLabel("Spawn", spawn != nullptr ? *spawn : nullptr, SDF_STATE);
	}
	FStateLabelList::Free(info->StateList);
	// This has to come before the loop below, which looks the labels up through the class and must
	// see the new list.
	info->StateList = CreateStateLabelList(StateLabels);

	static const struct
	{
		const char *field;
		ENamedName label;
	} cached[] = {{"SpawnState", NAME_Spawn},
	              {"SeeState", NAME_See},
	              {"MeleeState", NAME_Melee},
	              {"MissileState", NAME_Missile}};
	auto *bytes = reinterpret_cast<uint8_t *>(defaults);
	// The fields are the actor base's (the class has actor information, so it descends from it):
	// looked up there, not through every class of a long chain.
	PClassInfo *fieldOwner = GetActorBaseClass();
	if (fieldOwner == nullptr) fieldOwner = cls;
	for (const auto &c : cached)
	{
		FState **slot = DefaultStateField(fieldOwner, bytes, FName(c.field));
		const FName label = c.label;
		// A field that could not be located is skipped; otherwise the old cached value is
		// overwritten with the look-up's result.
		if (slot != nullptr) *slot = cls->FindState(1, &label, false);
	}
}
