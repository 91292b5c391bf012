// The actor load driver: ParseScripts over the KSCRIPT lumps, the build of the queued functions,
// the finishing of every actor class's states, the per-class checks after loading and the hand-off
// to the services that need the class list.
#include "simulation/gamedata/actors/loadactors.h"

#include "simulation/gamedata/thingnumbers.h"

#include <unordered_set>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/gamedata/althudconfig.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/decorate/decorate.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/vm/enginenatives.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "framework/utility/systemclock.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "framework/compiler/kscriptparse.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/sourcelocation.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

CVAR(Bool, strictdecorate, false, CVF_Archive | CVF_GlobalConfig, "strict checking of actor definitions");

TDynArray<PClassInfo *> AllActorClasses;
DEFINE_NATIVE_GLOBAL(AllActorClasses);

namespace
{
	// The labels each kind of class is checked for, in the order they are reported; each list ends
	// with a null.
	const char *const ActorLabels[] = {"Spawn", "See",   "Melee", "Missile", "Pain",      "Death",
	                                   "Wound", "Raise", "Yes",   "No",      "Greetings", nullptr};
	const char *const WeaponLabels[] = {"Ready", "Deselect", "Select", "Fire",     "AltFire",
	                                    "Hold",  "AltHold",  "Flash",  "AltFlash", nullptr};
	const char *const InventoryLabels[] = {"Pickup", "Drop", "Use", nullptr};

	// Progress and timing lines stay quiet in a batch ("-errorlog") start-up.
	bool Quiet()
	{
		return GameSessionService->StartupMessagesSuppressed();
	}

	// Keeps the strict-declaration switch for the script compile and restores the DECORATE
	// setting however the compile ends.
	struct FStrictScripts
	{
		FStrictScripts() { ScriptStrictDeclarations = true; }
		~FStrictScripts() { ScriptStrictDeclarations = strictdecorate != nullptr && *strictdecorate; }
	};

	AActor *DefaultsOf(PClassInfo *cls)
	{
		return reinterpret_cast<AActor *>(cls->Defaults);
	}

	// While a class is built, a state's next-state slot may hold an index plus one or a label
	// text; a label still holding such a small value was never resolved.
	bool IsUnresolved(const FState *state)
	{
		return reinterpret_cast<uintptr_t>(state) <= 0xFFFF;
	}

	void CheckLabel(PClassInfo *cls, const FStateLabelEntry &entry, FName listed, int usebit,
	                const char *description)
	{
		if (const FState *state = entry.State)
		{
			if (IsUnresolved(state))
				ThrowRecoverableError("Bad state label %s in actor %s", entry.Label.GetChars(),
				                      cls->GetTypeName());
			if (!(state->UseFlags & usebit))
			{
				GetStateSource(state).Report(
				    MSG_Error,
				    "%s references state %s as %s state, but this state is not flagged for use as %s.",
				    cls->GetTypeName(), FState::GetPrintableName(state, cls).GetText(), listed.GetChars(),
				    description);
			}
		}
		if (const FStateLabelList *children = entry.Children)
		{
			for (int i = 0; i < children->NumLabels; i++)
				CheckLabel(cls, children->Labels()[i], listed, usebit, description);
		}
	}

	// A placeholder made by a forward reference and never defined: an optional one becomes a plain
	// actor with a warning, any other is an error.
	void CheckPlaceholder(PClassInfo *cls, PClassInfo *actor)
	{
		if (cls->bOptional)
		{
			Printf("\034I"
			       "Class %s referenced but not defined\n",
			       cls->GetTypeName());
			ScriptWarningCount++;
			cls->ParentClass = actor;
			cls->Size = actor->Size;
			PClassInfo::LinkGeneration++;
		}
		else
		{
			Printf("\034G"
			       "Class %s referenced but not defined\n",
			       cls->GetTypeName());
			ScriptErrorCount++;
		}
	}

	// Every actor class, last registered first.
	void CheckActorClasses()
	{
		PClassInfo *actor = GetActorBaseClass();
		if (actor == nullptr) return;
		for (unsigned i = PClassInfo::AllClasses.Size(); i-- > 0;)
		{
			PClassInfo *cls = PClassInfo::AllClasses[i];
			if (!cls->IsDescendantOf(actor)) continue;
			if (cls->IsPlaceholder())
			{
				CheckPlaceholder(cls, actor);
				continue;
			}
			if (cls->Defaults == nullptr)
			{
				Printf("\034G"
				       "No ActorInfo defined for class '%s'\n",
				       cls->GetTypeName());
				ScriptErrorCount++;
				continue;
			}
			CheckStates(cls);
			if (cls->bDecorateClass && cls->IsDescendantOf(NAME_StateProvider)) CheckForUnsafeStates(cls);
			AActor *defaults = DefaultsOf(cls);
			if (defaults->BounceFlags & (ABF_ALLOWBOUNCEONACTORS | ABF_BOUNCEONACTORS))
				defaults->flags2 |= AF2_CANPASS;
			CheckDropItems(cls);
		}
	}

	// The compile, the build and the checks, each phase stopping the load when it counted errors.
	void CompileActorDefinitions()
	{
		const double start = I_CycleSeconds();
		ScriptErrorCount = 0;
		ScriptWarningCount = 0;
		try
		{
			{
				FStrictScripts strict;
				ParseScripts();
			}
			DECORATE_ParseAll();
		}
		catch (...)
		{
			// The bodies queued so far are never built: freed here, not left to the exit.
			FunctionBuildList.Discard();
			throw;
		}
		FunctionBuildList.Build();
		// Errors only in KScript bodies are KScript's; any DECORATE error keeps DECORATE's message.
		if (ScriptErrorCount > 0 && FunctionBuildList.KScriptBodyErrors == ScriptErrorCount)
			ThrowRecoverableError("%d errors while compiling KScript function bodies", ScriptErrorCount);
		if (ScriptErrorCount > 0)
			ThrowRecoverableError("%d errors while parsing DECORATE scripts", ScriptErrorCount);

		ScriptErrorCount = 0;
		ScriptWarningCount = 0;
		CheckActorClasses();
		if (ScriptErrorCount > 0)
			ThrowRecoverableError("%d errors during actor postprocessing", ScriptErrorCount);

		if (!Quiet()) Printf("script parsing took %.2f ms\n", (I_CycleSeconds() - start) * 1000.0);
		// From here on destroying an object may run its script OnDestroy.
		PClassInfo::bVMOperational = true;
		StateSourceLines.Clear();
	}
} // namespace

int ParseScripts()
{
	// The base archive's own declarations need the game's conversions (state-label defaults), so
	// every compile of it has them, not only the start-up's load.
	GameCompiler_InstallService();
	const int lumps =
	    KScript_CompileAllLumps([](SyntaxTree &tree, PSymbolTable *declared, PSymbolTable *space, int lump,
	                               const ScriptVersion &version) -> KCCCompiler *
	                            { return new KCCDoomCompiler(tree, declared, space, lump, version); });
	// The actor class's "b" + flag fields exist before any body resolves a flag name, the
	// DECORATE expressions read at once included; whoever builds the bodies next finds them.
	DeclareFlagFields();
	InstallNativeStructLifetimes();
	return lumps;
}

void FinalizeClass(PClassInfo *cls, FStateDefinitions &statedef)
{
	if (!IsActorClass(cls)) return;
	try
	{
		statedef.FinishStates(cls);
	}
	catch (const CRecoverableError &)
	{
		statedef.MakeStateDefines(nullptr);
		throw;
	}
	statedef.InstallStates(cls, reinterpret_cast<DObject *>(cls->Defaults));
	statedef.MakeStateDefines(nullptr);

	AActor *defaults = DefaultsOf(cls);
	if (cls->IsDescendantOf(NAME_Inventory)) defaults->flags |= AF1_SPECIAL;
	if (cls->IsDescendantOf(NAME_Weapon) && !cls->bAbstract)
	{
		static const struct
		{
			ENamedName Label;
			const char *Message;
		} required[] = {{NAME_Ready, "Weapon %s doesn't define a ready state."},
		                {NAME_Select, "Weapon %s doesn't define a select state."},
		                {NAME_Deselect, "Weapon %s doesn't define a deselect state."},
		                {NAME_Fire, "Weapon %s doesn't define a fire state."}};
		bool found[4];
		bool any = false;
		for (int i = 0; i < 4; i++)
		{
			FName label = required[i].Label;
			found[i] = cls->FindState(1, &label) != nullptr;
			any |= found[i];
		}
		// A weapon with none of the four is a base class for others.
		for (int i = 0; any && i < 4; i++)
		{
			if (!found[i]) ThrowRecoverableError(required[i].Message, cls->GetTypeName());
		}
	}
}

void CheckStates(PClassInfo *cls)
{
	CheckStateLabels(cls, ActorLabels, SUF_ACTOR, "actor sprites");
	if (cls->IsDescendantOf(NAME_Weapon))
		CheckStateLabels(cls, WeaponLabels, SUF_WEAPON, "weapon sprites");
	else if (cls->IsDescendantOf(NAME_CustomInventory))
		CheckStateLabels(cls, InventoryLabels, SUF_ITEM, "CustomInventory state chain");

	const ActorInfo *info = cls->GetActorInfo();
	if (info == nullptr) return;
	for (int i = 0; i < info->NumOwnedStates; i++)
	{
		const FState *state = &info->OwnedStates[i];
		const FState *next = state->NextState;
		if (next != nullptr && (state->UseFlags & next->UseFlags) != state->UseFlags)
		{
			GetStateSource(state).Report(MSG_Error,
			                             "State %s links to a state with incompatible restrictions.",
			                             FState::GetPrintableName(state, cls).GetText());
		}
	}
}

void CheckStateLabels(PClassInfo *cls, const char *const *names, int usebit, const char *description)
{
	const ActorInfo *info = cls->GetActorInfo();
	if (info == nullptr || info->StateList == nullptr) return;
	for (; *names != nullptr; names++)
	{
		FName name(*names);
		if (const FStateLabelEntry *entry = info->StateList->FindLabel(name))
			CheckLabel(cls, *entry, name, usebit, description);
	}
}

void CheckForUnsafeStates(PClassInfo *cls)
{
	const char *const *names = nullptr;
	PClassInfo *base = nullptr;
	if (cls->IsDescendantOf(NAME_Weapon))
	{
		base = PClassInfo::FindClass(NAME_Weapon);
		names = WeaponLabels;
	}
	else if (cls->IsDescendantOf(NAME_CustomInventory))
	{
		base = PClassInfo::FindClass(NAME_CustomInventory);
		names = InventoryLabels;
	}
	// A class of its base's size declares no user variables.
	if (base == nullptr || cls->Size == base->Size) return;

	std::unordered_set<const FState *> visited;
	for (; *names != nullptr; names++)
	{
		FName name(*names);
		for (const FState *state = cls->FindState(1, &name); state != nullptr && visited.insert(state).second;
		     state = state->NextState)
		{
			if (state->ActionFunc != nullptr && state->ActionFunc->Unsafe)
			{
				GetStateSource(state).Report(
				    MSG_Error,
				    "Unsafe state call in state %s which accesses user variables, reached by %s.%s.",
				    FState::GetPrintableName(state, cls).GetText(), cls->GetTypeName(), name.GetChars());
			}
		}
	}
}

void CheckDropItems(PClassInfo *cls)
{
	const ActorInfo *info = cls->GetActorInfo();
	if (info == nullptr) return;
	for (const FDropItem *item = info->DropItems; item != nullptr; item = item->Next)
	{
		if (item->Name == NAME_None || *item->Name.GetChars() == 0) continue;
		if (PClassInfo::FindClass(item->Name) == nullptr)
		{
			Printf("\034I"
			       "Undefined drop item class %s referenced from actor %s\n",
			       item->Name.GetChars(), cls->GetTypeName());
			ScriptWarningCount++;
		}
	}
}

void LoadActors()
{
	InitSpriteDefTable();
	// The game's forms of `new`, defaults, state references and the rest are resolved by the
	// game compiler service, which must be in place before any script compiles.
	GameCompiler_InstallService();
	if (!Quiet()) Printf("LoadActors: Load actor definitions.\n");
	// The last game's conversation numbers name classes about to be rebuilt; this game's are
	// resolved once its classes exist.
	ClearConversationIDs();
	CompileActorDefinitions();
	InitServiceClasses();
	AllActorClasses.Clear();
	if (PClassInfo *actor = GetActorBaseClass())
	{
		for (PClassInfo *cls : PClassInfo::AllClasses)
			if (cls->IsDescendantOf(actor)) AllActorClasses.Push(cls);
	}
	LoadAltHUDIcons();
	// The bot weapon hints and the engine-wide event handlers belong to later libraries: the game
	// start-up sets them up right after this returns (D_InitGame).
}
