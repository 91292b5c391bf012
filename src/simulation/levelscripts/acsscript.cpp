// Script instances and the script thinker: creation, the run list, the per-tic pass and the
// savegame form of both; also the string marks and locks that reach running scripts' locals.
#include "simulation/levelscripts/acsscript.h"

#include <algorithm>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsstrings.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"

// Keeps a level's scripts on a doubly linked run list held by one thinker, which steps through it
// each tic and lets every script interpret itself. Beside the list, RunningScripts maps a number
// to the script started without Start_Always, which is how Create refuses or resumes a second
// start. Links between scripts and thinker are followed by write barriers, since the collector may
// be partway through marking. Loading a save rebuilds both structures and rejects values that do
// not fit the modules already loaded, and the string walks at the end cover module data and script
// locals.
IMPLEMENT_CLASS(DLevelScript, false, true)
IMPLEMENT_POINTERS_START(DLevelScript)
IMPLEMENT_POINTER(next)
IMPLEMENT_POINTER(prev)
IMPLEMENT_POINTER(activator)
IMPLEMENT_POINTERS_END
IMPLEMENT_CLASS(DACSThinker, false, false)

double ACS_TicSeconds = 0;

const char *ACSScriptStateName(uint32_t state)
{
	static const char *const names[] = {"Running",  "Suspended",     "Delayed",    "TagWait",
	                                    "PolyWait", "ScriptWaitPre", "ScriptWait", "PleaseRemove"};
	return state < 8 ? names[state] : "Unknown";
}

// Forgets a destroyed thinker before answering, so callers see null instead of a dead object and
// Create makes a new one.
DACSThinker *ACS_LevelThinker(FLevelLocals *level)
{
	if (level == nullptr) return nullptr;
	if (level->ACSThinker != nullptr && level->ACSThinker->IsDestroyed()) level->ACSThinker = nullptr;
	return static_cast<DACSThinker *>(level->ACSThinker);
}

// ---- DLevelScript ----

DLevelScript *DLevelScript::Create(FLevelLocals *level, AActor *activator, Line *line, int number,
                                   const ACSScriptEntry *entry, FACSModule *module, const int32_t *args,
                                   int argc, int flags)
{
	DACSThinker *controller = ACS_LevelThinker(level);
	// Without Start_Always a number can run only once: a suspended script is set running again and
	// returned with its old arguments and activator, and one in any other state makes the call
	// return null. With Start_Always this lookup is skipped.
	if (!(flags & Start_Always) && controller != nullptr)
	{
		if (DLevelScript **running = controller->RunningScripts.CheckKey(number))
		{
			if ((*running)->state != ACSState_Suspended) return nullptr;
			(*running)->state = ACSState_Running;
			return *running;
		}
	}
	if (controller == nullptr)
	{
		controller = static_cast<DACSThinker *>(level->NewThinker(RUNTIME_CLASS(DACSThinker), STAT_SCRIPTS));
		level->ACSThinker = controller;
	}
	auto *script = new DLevelScript;
	script->level = level;
	script->scriptnum = number;
	script->localvars.assign(entry->VarCount, 0);
	// The arguments fill the declared ones, and never more locals than the entry has.
	const int copied = std::min({argc, int(entry->ArgCount), int(entry->VarCount)});
	// With 4 arguments passed, 3 declared and 20 locals, 3 are copied and the fourth is dropped.
	// Declared arguments that were not passed keep the 0 from assign.
	for (int i = 0; i < copied; i++)
		script->localvars[i] = args[i];
	script->pc = entry->Address;
	script->cliprectaspect = true;
	script->state = ACSState_Running;
	script->activator = activator;
	script->activationline = line;
	script->backside = (flags & Start_BackSide) != 0;
	const int index = module->ScriptIndex(entry);
	// The unsigned comparison also turns a negative index into -1, the value for an entry outside
	// the module's directory.
	script->inmodulescriptnum = unsigned(index) < module->Scripts.size() ? index : -1;
	script->module = module;
	// Scripts started with Start_Always are not entered, so SetScriptState cannot reach them by
	// number; they are found only through the run list.
	if (!(flags & Start_Always)) controller->RunningScripts.Insert(number, script);
	// The collector may be marking between tics: a new script stored into a thinker it has
	// already marked would otherwise be swept while it runs.
	GC::WriteBarrier(controller, script);
	// Needs script->level set, because the thinker is found through it. A script put at the head
	// during Tick lies behind the walk and first runs on the next pass; moved to the tail, it may
	// still be reached in the current one.
	script->InsertAtRunListHead();
	if (level->flags2 & LEVEL2_HEXENHACK) script->MoveToRunListTail();
	DebugPrintf(4, "%s started.\n", ScriptDisplayName(number).GetText());
	return script;
}

DACSThinker *DLevelScript::Controller() const
{
	return ACS_LevelThinker(level);
}

AActor *DLevelScript::Activator()
{
	if (activator != nullptr && activator->IsDestroyed()) activator = nullptr;
	return activator;
}

// Overwrites next and prev without unlinking, so the script must not be on the list already.
void DLevelScript::InsertAtRunListHead()
{
	DACSThinker *controller = Controller();
	if (controller == nullptr) return;
	next = controller->Scripts;
	GC::WriteBarrier(this, next);
	if (next != nullptr)
	{
		next->prev = this;
		GC::WriteBarrier(next, this);
	}
	prev = nullptr;
	controller->Scripts = this;
	if (controller->LastScript == nullptr) controller->LastScript = this;
	GC::WriteBarrier(controller, this);
}

void DLevelScript::MoveToRunListTail()
{
	DACSThinker *controller = Controller();
	// A sole script is both head and tail and returns here, so the list can be empty after the
	// removal only if this script was not on it.
	if (controller == nullptr || controller->LastScript == this) return;
	RemoveFromRunList();
	if (controller->Scripts == nullptr)
	{
		InsertAtRunListHead();
		return;
	}
	// Has to be read before LastScript is overwritten below.
	prev = controller->LastScript;
	next = nullptr;
	controller->LastScript->next = this;
	controller->LastScript = this;
	GC::WriteBarrier(this, prev);
	GC::WriteBarrier(prev, this);
	GC::WriteBarrier(controller, this);
}

void DLevelScript::MoveToRunListHead()
{
	DACSThinker *controller = Controller();
	if (controller == nullptr || controller->Scripts == this) return;
	RemoveFromRunList();
	InsertAtRunListHead();
}

void DLevelScript::RemoveFromRunList()
{
	// Changes the list only; an entry in RunningScripts stays as it is.
	DACSThinker *controller = Controller();
	if (controller == nullptr) return;
	// The neighbours are linked to each other now: a marked one must not hide the other.
	if (controller->Scripts == this) controller->Scripts = next;
	if (controller->LastScript == this) controller->LastScript = prev;
	GC::WriteBarrier(controller, next);
	GC::WriteBarrier(controller, prev);
	if (prev != nullptr)
	{
		prev->next = next;
		GC::WriteBarrier(prev, next);
	}
	if (next != nullptr)
	{
		next->prev = prev;
		GC::WriteBarrier(next, prev);
	}
	// Cleared so the script can be inserted afresh. A walk that may unlink the current script must
	// therefore have read its next beforehand, as DACSThinker::Tick does.
	next = prev = nullptr;
}

void DLevelScript::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	FScriptNumber number{scriptnum};
	arc("scriptnum", number);
	scriptnum = number.Number;
	arc("next", next)("prev", prev)("state", state)("statedata", statedata)("activator", activator);
	void *line = activationline;
	arc.SerializeLevelPointer("activationline", ELevelPointerKind::Line, line);
	activationline = static_cast<Line *>(line);
	arc("backside", backside);
	if (arc.isWriting())
	{
		// A script without locals writes no array; the reader clears its locals first, so a
		// missing array reads back as none.
		if (!localvars.empty() && arc.BeginArray("localvars"))
		{
			for (int32_t &value : localvars)
				::Serialize(arc, nullptr, value, nullptr);
			arc.EndArray();
		}
	}
	else
	{
		localvars.clear();
		if (arc.BeginArray("localvars"))
		{
			const unsigned count = arc.ArraySize();
			// VarCount is 16 bits wide, so 65535 is the most locals an entry can declare. A larger
			// count is refused before memory is taken for it.
			if (count > 0xFFFF)
			{
				arc.EndArray();
				ThrowRecoverableError("Savegame value out of range: localvars");
			}
			localvars.resize(count);
			for (int32_t &value : localvars)
				::Serialize(arc, nullptr, value, nullptr);
			arc.EndArray();
		}
	}
	// The bits from 20 up hold the module's number: a base of 0x300000 gives 3. Reading uses it as
	// an index into the module set, so the modules must be loaded, in the same order, before the
	// scripts are read.
	uint16_t lib = module != nullptr ? uint16_t(module->StringNumberBase >> 20) : 0;
	arc("lib", lib);
	arc("pc", pc);
	arc("hudwidth", hudwidth)("hudheight", hudheight)("cliprectleft", cliprectleft)("cliprectop", cliprectop);
	arc("cliprectwidth", cliprectwidth)("cliprectheight", cliprectheight)("wrapwidth", wrapwidth);
	arc("activefont", activefont);
	arc("inmodulescriptnum", inmodulescriptnum);
	arc.SerializeLevel("level", level);
	// Comes after the level is read, since the module set is looked up through it, and the later
	// checks need the module.
	if (arc.isReading())
	{
		FACSModuleSet *modules = ACS_FindLevelModules(level);
		module = modules != nullptr ? modules->GetModule(lib) : nullptr;
		if (module == nullptr) ThrowRecoverableError("Could not find ACS module");
		if (state > ACSState_PleaseRemove) ThrowRecoverableError("Savegame value out of range: state");
		if (pc >= module->DataSize) ThrowRecoverableError("Savegame value out of range: pc");
		// -1 is allowed because Create stores it for an entry outside the directory.
		if (inmodulescriptnum < -1 || inmodulescriptnum >= int(module->Scripts.size()))
			ThrowRecoverableError("Savegame value out of range: inmodulescriptnum");
	}
}

// ---- DACSThinker ----

void DACSThinker::Tick()
{
	const double start = I_CycleSeconds();
	DLevelScript *script = Scripts;
	while (script != nullptr)
	{
		// Read before Interpret because a script taken off the list while running has its next
		// cleared.
		DLevelScript *following = script->next;
		script->Interpret();
		script = following;
	}
	// Replaced on each pass, not added up, so the statistics page shows the latest pass alone.
	ACS_TicSeconds = I_CycleSeconds() - start;
}

void DACSThinker::PostSerialize()
{
	Super::PostSerialize();
	// A read level's thinker replaces the one its map start made.
	if (Level != nullptr) Level->ACSThinker = this;
	// A run list read from a file must end, and run forward as it runs back.
	if (!SavedListEnds(Scripts, [](DLevelScript *s) { return s->next; }))
		ThrowRecoverableError("Savegame value out of range: scripts");
	if (Scripts != nullptr && Scripts->prev != nullptr)
		ThrowRecoverableError("Savegame value out of range: prev");
	// For a list A, B this requires B's prev to be A and LastScript to be B. RemoveFromRunList and
	// the tail insertion rely on both.
	for (DLevelScript *s = Scripts; s != nullptr; s = s->next)
		if ((s->next != nullptr && s->next->prev != s) || (s->next == nullptr && s != LastScript))
			ThrowRecoverableError("Savegame value out of range: next");
}

void DACSThinker::OnDestroy()
{
	// The test matters after a load: PostSerialize may have put another thinker in this place, and
	// destroying the old one must not clear the new pointer.
	if (Level != nullptr && Level->ACSThinker == this) Level->ACSThinker = nullptr;
	Super::OnDestroy();
}

size_t DACSThinker::PropagateMark()
{
	// Marking the ends is enough for the list, as DLevelScript declares next and prev as object
	// pointers and the marking follows them. The map's values are not declared that way and are
	// marked one by one.
	GC::Mark(Scripts);
	GC::Mark(LastScript);
	TMapIterator<int32_t, DLevelScript *> it(RunningScripts);
	TMap<int32_t, DLevelScript *>::Pair *pair;
	while (it.Next(pair))
		GC::Mark(pair->Value);
	return Super::PropagateMark();
}

void DACSThinker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("scripts", Scripts)("lastscript", LastScript);
	if (arc.isWriting())
	{
		if (RunningScripts.CountUsed() != 0 && arc.BeginArray("runningscripts"))
		{
			// In ascending number order, not the map's: the file does not depend on how the
			// map was filled.
			std::vector<std::pair<int32_t, DLevelScript *>> pairs;
			TMapIterator<int32_t, DLevelScript *> it(RunningScripts);
			TMap<int32_t, DLevelScript *>::Pair *pair;
			while (it.Next(pair))
				pairs.push_back({pair->Key, pair->Value});
			// Numbers 12, -5 and 3 are written as -5, 3, 12, so named scripts, whose numbers are
			// negative, come first.
			std::sort(pairs.begin(), pairs.end(), [](auto &a, auto &b) { return a.first < b.first; });
			for (auto &[num, script] : pairs)
			{
				if (!arc.BeginObject(nullptr)) continue;
				FScriptNumber number{num};
				arc("num", number)("script", script);
				arc.EndObject();
			}
			arc.EndArray();
		}
		return;
	}
	RunningScripts.Clear();
	if (arc.BeginArray("runningscripts"))
	{
		const unsigned count = arc.ArraySize();
		for (unsigned i = 0; i < count; i++)
		{
			if (!arc.BeginObject(nullptr)) continue;
			FScriptNumber number;
			DLevelScript *script = nullptr;
			arc("num", number)("script", script);
			// An entry whose script reads back as null is dropped, so lookups by number need not
			// expect null values.
			if (script != nullptr) RunningScripts.Insert(number.Number, script);
			arc.EndObject();
		}
		arc.EndArray();
	}
}

// Sets the state and nothing more; a number that is not in RunningScripts is ignored.
void DACSThinker::SetScriptState(int number, uint32_t newState)
{
	if (DLevelScript **script = RunningScripts.CheckKey(number)) (*script)->state = newState;
}

void DACSThinker::StopScriptsFor(AActor *actor)
{
	for (DLevelScript *script = Scripts; script != nullptr; script = script->next)
	{
		// Activator() gives null for scripts with no activator or a destroyed one, so without the
		// second test a null actor would stop all of those. Scripts are only flagged here, not
		// unlinked, which keeps the walk's next valid.
		if (script->Activator() == actor && actor != nullptr) script->state = ACSState_PleaseRemove;
	}
}

// Walks the list instead of counting the map, so scripts started with Start_Always are included.
unsigned DACSThinker::ScriptCount() const
{
	unsigned count = 0;
	for (DLevelScript *script = Scripts; script != nullptr; script = script->next)
		count++;
	return count;
}

// ---- strings held by running scripts ----

void FACSModuleSet::MarkStrings() const
{
	// Variables are plain integers with nothing to show which hold string numbers, so all are
	// handed over. Only OwnArrays are visited: an imported array belongs to another module and is
	// covered there.
	for (auto &module : Modules)
	{
		GlobalACSStrings.MarkStringArray(module->MapVarValues, 128);
		for (auto &array : module->OwnArrays)
			GlobalACSStrings.MarkStringArray(array->Elements.data(), array->Elements.size());
	}
	if (DACSThinker *controller = ACS_LevelThinker(Level))
		for (DLevelScript *script = controller->Scripts; script != nullptr; script = script->next)
			GlobalACSStrings.MarkStringArray(script->localvars.data(), script->localvars.size());
}

// Visits the same places as MarkStrings, and the two must stay in step: a new place that can hold
// string numbers has to be added to both.
void FACSModuleSet::LockStrings(int levelnum) const
{
	for (auto &module : Modules)
	{
		GlobalACSStrings.LockStringArray(levelnum, module->MapVarValues, 128);
		for (auto &array : module->OwnArrays)
			GlobalACSStrings.LockStringArray(levelnum, array->Elements.data(), array->Elements.size());
	}
	if (DACSThinker *controller = ACS_LevelThinker(Level))
		for (DLevelScript *script = controller->Scripts; script != nullptr; script = script->next)
			GlobalACSStrings.LockStringArray(levelnum, script->localvars.data(), script->localvars.size());
}

void SerializeModules(FSerializer &arc, FLevelLocals *level)
{
	FACSModuleSet *modules = ACS_FindLevelModules(level);
	if (modules != nullptr)
		modules->SerializeModules(arc);
	else if (arc.isReading() && arc.BeginArray("acsmodules"))
	{
		// Reached when the level has no module set. A save listing 2 modules is refused with "Have
		// 0, save has 2", while an empty list passes.
		const unsigned count = arc.ArraySize();
		arc.EndArray();
		if (count != 0)
			ThrowRecoverableError(
			    "Level was saved with a different number of ACS modules. (Have %d, save has %d)", 0,
			    int(count));
	}
}
