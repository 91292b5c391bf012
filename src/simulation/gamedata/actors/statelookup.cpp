// State look-up over the installed label lists: by label path, by dotted text and by the label
// values of compiled scripts; who owns a state and how messages print it; the dumpstates
// command; and the actor-definition service the object model and the serializer call.
#include <climits>
#include <cstring>

#include "framework/scriptruntime/objects/actordefservice.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/registrygeneration.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"

// The one store behind the label integers of compiled scripts. A label is read by its range: from
// NameLabelBase up it carries a name index, other positive values give the place of a record here,
// negative ones a direct record plus an offset, and 0 is no state.
FStateLabelStorage StateLabels;

// ---- look-up by label ----

FState *PClassInfo::FindState(int numnames, const FName *names, bool exact) const
{
	// Walks the label tree one name per level and remembers the state of the deepest entry
	// reached. For Death.Fire in a class that has only a childless Death, matched stops at 1 of 2:
	// exact gives null, otherwise Death's state is returned. An entry that only groups children
	// can hold a null state, and that null then replaces the state found one level up.
	const ActorInfo *info = GetActorInfo();
	if (info == nullptr || info->StateList == nullptr || numnames <= 0) return nullptr;
	const FStateLabelList *list = info->StateList;
	FState *best = nullptr;
	int matched = 0;
	while (list != nullptr && matched < numnames)
	{
		const FStateLabelEntry *entry = list->FindLabel(names[matched]);
		if (entry == nullptr) break;
		best = entry->State;
		list = entry->Children;
		matched++;
	}
	if (matched < numnames && exact) return nullptr;
	return best;
}

FState *PClassInfo::FindStateByString(const char *name, bool exact) const
{
	TDynArray<FName> &names = MakeStateNameList(name);
	if (names.Size() == 0) return nullptr;
	return FindState(int(names.Size()), &names[0], exact);
}

FState *PClassInfo::FindStateByLabelIndex(int label, const PClassInfo *cls, bool exact)
{
	return StateLabels.GetState(label, cls, exact);
}

bool HasSpecialDeathStates(const PClassInfo *cls)
{
	// Looks one level below Death only: a sub-label without a state of its own does not count,
	// even if labels beneath it have one.
	const ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
	if (info == nullptr || info->StateList == nullptr) return false;
	const FStateLabelEntry *death = info->StateList->FindLabel(NAME_Death);
	if (death == nullptr || death->Children == nullptr) return false;
	for (int i = 0; i < death->Children->NumLabels; i++)
	{
		if (death->Children->Labels()[i].State != nullptr) return true;
	}
	return false;
}

// ---- label values ----

namespace
{
	constexpr int NameLabelBase = 0x10000000;
} // namespace

void FStateLabelStorage::StartGenerationIfNew()
{
	// Records hold raw state pointers and name indexes that belong to one class registry, so the
	// first add after a registry change discards them all. Both add methods must call this before
	// they read the storage size, or the returned position would be counted from the old contents.
	if (Generation == ClassRegistryGeneration) return;
	Storage.Clear();
	Generation = ClassRegistryGeneration;
}

int FStateLabelStorage::AddPointer(FState *state)
{
	// Writes a zero word and then the pointer's bytes. The result counts 4-byte units from 1,
	// which keeps 0 free for no state: with 8-byte pointers the first record returns 1 and takes
	// 12 bytes, so the next returns 12 / 4 + 1 = 4. The pointer may sit at an address not aligned
	// for it, so it is copied with memcpy here and in GetState.
	StartGenerationIfNew();
	const unsigned pos = Storage.Size();
	Storage.Resize(pos + 4 + sizeof(FState *));
	const int32_t zero = 0;
	memcpy(&Storage[pos], &zero, 4);
	memcpy(&Storage[pos + 4], &state, sizeof(FState *));
	return int(pos / 4 + 1);
}

int FStateLabelStorage::AddNames(const TDynArray<FName> &names)
{
	// An empty list must not be stored, since a leading count of 0 marks a pointer record.
	if (names.Size() == 0) return 0;
	StartGenerationIfNew();
	const unsigned pos = Storage.Size();
	Storage.Resize(pos + 4 + 4 * names.Size());
	const int32_t count = int32_t(names.Size());
	memcpy(&Storage[pos], &count, 4);
	for (unsigned i = 0; i < names.Size(); i++)
	{
		const int32_t index = names[i].GetIndex();
		memcpy(&Storage[pos + 4 + 4 * i], &index, 4);
	}
	return int(pos / 4 + 1);
}

FState *FStateLabelStorage::GetState(int pos, const PClassInfo *cls, bool exact) const
{
	// Values come from compiled scripts and DeHackEd; one that points outside the storage names
	// no state rather than reading past it.
	// A value kept from before a restart names nothing of the registry now up.
	const size_t size = Generation == ClassRegistryGeneration ? Storage.Size() : 0;
	if (pos >= NameLabelBase)
	{
		if (cls == nullptr) return nullptr;
		const FName name = FName(ENamedName(pos - NameLabelBase));
		// With a single name the exact flag makes no difference: either the label matches or
		// nothing was found.
		return cls->FindState(1, &name, false);
	}
	if (pos > 0)
	{
		// Undoes the numbering of the add methods: position 4 becomes byte 12. For a stale
		// generation size is 0, so the bounds tests below reject every position.
		const size_t at = size_t(pos - 1) * 4;
		if (at + 4 > size) return nullptr;
		int32_t count;
		memcpy(&count, &Storage[unsigned(at)], 4);
		if (count == 0)
		{
			if (at + 4 + sizeof(FState *) > size) return nullptr;
			FState *state;
			memcpy(&state, &Storage[unsigned(at + 4)], sizeof(FState *));
			return state;
		}
		// The sign is tested before the cast to size_t, where a negative count would turn into a
		// huge length.
		if (cls == nullptr || count < 0 || at + 4 + 4 * size_t(count) > size) return nullptr;
		TDynArray<FName> names;
		names.Resize(unsigned(count));
		for (int i = 0; i < count; i++)
		{
			int32_t index;
			memcpy(&index, &Storage[unsigned(at + 4 + 4 * size_t(i))], 4);
			names[i] = FName(ENamedName(index));
		}
		return cls->FindState(count, &names[0], exact);
	}
	if (pos < 0)
	{
		// Bits 0..15 select a direct entry by the offset of its state reference, bits 16..30 an
		// offset within the states of the class (or ancestor) that owns it.
		const unsigned u = unsigned(pos) & 0xFFFF;
		// The mask also removes the sign bit. The value 0x80020001 gives u = 1 and offset 2: the
		// record at byte 0, then two states further on.
		const int offset = (pos >> 16) & 0x7FFF;
		if (u == 0) return nullptr;
		const size_t at = size_t(u - 1) * 4;
		if (at + 4 + sizeof(FState *) > size) return nullptr;
		int32_t count;
		memcpy(&count, &Storage[unsigned(at)], 4);
		// Only a pointer record can be the base of an offset; a name list has a count above 0.
		if (count != 0) return nullptr;
		FState *state;
		memcpy(&state, &Storage[unsigned(at + 4)], sizeof(FState *));
		const PClassInfo *actorbase = GetActorBaseClass();
		// Climbs from cls and stops before the actor base class, so a state owned by an unrelated
		// class gives null. The offset state must belong to the same owner as the base state,
		// which keeps the result inside one class's array.
		for (const PClassInfo *c = cls; c != nullptr && c != actorbase; c = c->ParentClass)
		{
			const ActorInfo *info = c->GetActorInfo();
			if (info == nullptr) break;
			if (info->OwnsState(state))
			{
				return info->OwnsState(state + offset) ? state + offset : nullptr;
			}
		}
		return nullptr;
	}
	return nullptr;
}

// ---- owners and names ----

PClassInfo *FState::FindOwner(const FState *state)
{
	// Scans every registered class on each call. FindOwnerFrom climbs only one class's ancestors
	// and so also serves a class that is not in AllClasses.
	if (state == nullptr) return nullptr;
	for (PClassInfo *cls : PClassInfo::AllClasses)
	{
		const ActorInfo *info = cls->GetActorInfo();
		if (info != nullptr && info->OwnsState(state)) return cls;
	}
	return nullptr;
}

PClassInfo *FState::FindOwnerFrom(const FState *state, const PClassInfo *cls)
{
	if (state == nullptr) return nullptr;
	for (const PClassInfo *c = cls; c != nullptr; c = c->ParentClass)
	{
		const ActorInfo *info = c->GetActorInfo();
		if (info == nullptr) break; // past the actor classes
		if (info->OwnsState(state)) return const_cast<PClassInfo *>(c);
	}
	return nullptr;
}

FString FState::GetPrintableName(const FState *state, const PClassInfo *hint)
{
	FString out;
	// The number printed is the index in the owner's state array, so its first state ends in .0.
	// The hint is tried only when no registered class owns the state.
	PClassInfo *owner = FindOwner(state);
	if (owner == nullptr && hint != nullptr) owner = FindOwnerFrom(state, hint);
	if (owner != nullptr)
	{
		out.Format("%s.%d", owner->GetTypeName(), int(state - owner->GetActorInfo()->OwnedStates));
	}
	else if (state != nullptr && state->DehIndex > 0)
	{
		out.Format("DehExtraState.%d", int(state->DehIndex));
	}
	else
	{
		out = "<unknown>";
	}
	return out;
}

// ---- dumpstates ----

namespace
{
	void DumpStateList(const FStateLabelList *list, const FString &prefix)
	{
		// Goes depth first and extends the prefix on the way, so Fire under Death is logged as
		// Death.Fire. An entry without a state prints no line, but its children are still visited.
		for (int i = 0; i < list->NumLabels; i++)
		{
			const FStateLabelEntry &e = list->Labels()[i];
			if (e.State != nullptr)
			{
				if (FState::FindOwner(e.State) != nullptr)
				{
					PrintfEx(PRINT_LOGONLY, "%s%s: %s\n", prefix.GetText(), e.Label.GetChars(),
					         FState::GetPrintableName(e.State).GetText());
				}
				else if (e.State->DehIndex >= 0)
				{
					PrintfEx(PRINT_LOGONLY, "%s%s: DehExtra %d\n", prefix.GetText(), e.Label.GetChars(),
					         int(e.State->DehIndex));
				}
				else
				{
					PrintfEx(PRINT_LOGONLY, "%s%s: invalid\n", prefix.GetText(), e.Label.GetChars());
				}
			}
			if (e.Children != nullptr)
			{
				FString child = prefix;
				child.AppendFormat("%s.", e.Label.GetChars());
				DumpStateList(e.Children, child);
			}
		}
	}
} // namespace

void DumpStateLabels()
{
	for (PClassInfo *cls : PClassInfo::AllClasses)
	{
		const ActorInfo *info = cls->GetActorInfo();
		if (info == nullptr) continue;
		PrintfEx(PRINT_LOGONLY, "State labels for %s\n", cls->GetTypeName());
		if (info->StateList != nullptr) DumpStateList(info->StateList, FString());
		PrintfEx(PRINT_LOGONLY, "----------------------------\n");
	}
}

CCMD(dumpstates)
{
	DumpStateLabels();
}

// ---- the service ----

namespace
{
	class FActorDefinitions : public FActorDefinitionService
	{
	public:
		PClassInfo *ActorClass() override { return GetActorBaseClass(); }
		PClassInfo *FindStateOwner(const FState *state) override { return FState::FindOwner(state); }
		FState *OwnedStates(PClassInfo *cls, int32_t &count) override
		{
			// The count is written on every path, so a null class or one without actor info gives
			// null together with 0.
			const ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
			count = info != nullptr ? info->NumOwnedStates : 0;
			return info != nullptr ? info->OwnedStates : nullptr;
		}
		void SpriteIdToString(FString *out, uint32_t sprite) override
		{
			// An id past the table draws as the empty sprite, so it reads as that one too.
			*out = sprite < SpriteDefTable.Size() ? SpriteDefTable[sprite].name : "TNT1";
		}
		bool AllowMorphOverrideArgument(FName funcname, int argindex, PType *overriding,
		                                PType *overridden) override
		{
			// The leading :: is needed: without it the name finds this method, which would call
			// itself without end.
			return ::AllowMorphOverrideArgument(funcname, argindex, overriding, overridden);
		}
	};

	FActorDefinitions ActorDefinitions;
} // namespace

void ActorDefinitions_InstallService()
{
	// The service gets the address of an object with static storage, which stays valid while the
	// program runs.
	ActorDefinitionService.Install(&ActorDefinitions);
}
