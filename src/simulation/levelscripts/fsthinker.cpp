// The FraggleScript thinker: the scripts it owns, the list of suspended runs it resumes each tic,
// the starts from lines, the console and the level's start, and the savegame form of all of it.
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/printf.h"
#include "simulation/levelscripts/fsscript.h"
#include "simulation/records/actor.h"
#include "simulation/records/fragglescriptservice.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/records/tagdirectory.h"

// Keeps a level's scripts and their pending runs. A start does not execute anything at once, apart
// from the level script: it puts a record into the doubly linked list behind the thinker's
// RunningScripts, an entry that serves as list head and is not run itself. Tick goes through that
// list, and for each record whose wait is over hands the variables back to the script, unlinks the
// record and executes from its save point. Saving writes the level script, the records and the
// spawned things; after loading, PostSerialize checks offsets, links and counts before anything
// runs.
IMPLEMENT_CLASS(DFsScript, false, false)
IMPLEMENT_CLASS(DRunningScript, false, false)
IMPLEMENT_CLASS(DFraggleThinker, false, false)

namespace
{
	// Reads at most count items, so a longer saved array cannot write past the end, and a shorter
	// one leaves the remaining slots as they were.
	template <class T> void SerializeObjectArray(FSerializer &arc, const char *key, T **items, unsigned count)
	{
		if (!arc.BeginArray(key)) return;
		const unsigned n = arc.isReading() ? std::min(count, arc.ArraySize()) : count;
		for (unsigned i = 0; i < n; i++)
			::Serialize(arc, nullptr, items[i], (T **)nullptr);
		arc.EndArray();
	}

	[[noreturn]] void SaveOutOfRange(const char *key)
	{
		ThrowRecoverableError("Savegame value out of range: %s", key);
	}
} // namespace

// Gives a live thinker or null. A pointer to a destroyed one is cleared on the way, so a later
// call finds plain null.
DFraggleThinker *FS_LevelThinker(FLevelLocals *level)
{
	if (level == nullptr || level->FraggleThinker == nullptr) return nullptr;
	if (level->FraggleThinker->IsDestroyed())
	{
		level->FraggleThinker = nullptr;
		return nullptr;
	}
	return static_cast<DFraggleThinker *>(level->FraggleThinker);
}

// ---- DFsScript ----

DFsScript::DFsScript() = default;

// A script owns its variables, sections and children and destroys them; parent and trigger are
// just let go.
void DFsScript::OnDestroy()
{
	ClearVariables(true);
	ClearSections();
	for (DFsScript *&child : children)
	{
		if (child != nullptr) child->Destroy();
		child = nullptr;
	}
	parent = nullptr;
	data.clear();
	// clear alone would keep the memory until the object itself is collected.
	data.shrink_to_fit();
	len = 0;
	trigger = nullptr;
	Super::OnDestroy();
}

// Each object the script points to has to be marked here, or the collector may free it while it is
// still in use.
size_t DFsScript::PropagateMark()
{
	for (DFsSection *&s : sections)
		GC::Mark(s);
	for (DFsVariable *&v : variables)
		GC::Mark(v);
	for (DFsScript *&c : children)
		GC::Mark(c);
	GC::Mark(parent);
	GC::Mark(trigger);
	return Super::PropagateMark();
}

void DFsScript::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	if (arc.isWriting())
	{
		if (!data.empty() && arc.BeginArray("data"))
		{
			for (char &c : data)
			{
				// Through uint8_t a byte such as 0xE9 is written as 233, also where char is
				// signed, and the cast on reading restores it.
				int32_t byte = uint8_t(c);
				::Serialize(arc, nullptr, byte, nullptr);
			}
			arc.EndArray();
		}
	}
	else
	{
		data.clear();
		if (arc.BeginArray("data"))
		{
			const unsigned count = arc.ArraySize();
			// The extra byte is the terminating zero. The count is tested before the resize, so a
			// bad save cannot ask for a huge buffer.
			if (count > FS_MAXSOURCESIZE + 1)
			{
				arc.EndArray();
				SaveOutOfRange("data");
			}
			data.resize(count);
			for (char &c : data)
			{
				int32_t byte = 0;
				::Serialize(arc, nullptr, byte, nullptr);
				c = char(byte);
			}
			arc.EndArray();
		}
	}
	arc("scriptnum", scriptnum)("len", len)("parent", parent)("trigger", trigger)("lastiftrue", lastiftrue);
	SerializeObjectArray(arc, "sections", sections, FS_SECTIONSLOTS);
	SerializeObjectArray(arc, "variables", variables, FS_VARIABLESLOTS);
	SerializeObjectArray(arc, "children", children, FS_MAXSCRIPTS);
	if (arc.isReading())
	{
		// -1 is a legal number here, as ScanText also treats it as a case of its own.
		if (scriptnum < -1 || scriptnum >= FS_MAXSCRIPTS) SaveOutOfRange("scriptnum");
		// Empty data requires a length of 0. Otherwise the last byte must be the terminator and is
		// not counted: 6 bytes go with a length of 5.
		if (data.empty() ? len != 0 : (len != int32_t(data.size() - 1) || data.back() != 0))
			SaveOutOfRange("len");
	}
}

// ---- DRunningScript ----

DRunningScript::DRunningScript(AActor *who, DFsScript *owner, int32_t savePoint)
    : script(owner), save_point(savePoint), trigger(who)
{
	// Relies on run-time variables standing in front of labels in each chain. For x, y, label: a
	// start from 0 shares just the label, while a suspended run takes x, y and label and leaves
	// the script the label alone, ready for another run.
	for (int i = 0; i < FS_VARIABLESLOTS; i++)
	{
		DFsVariable *first = owner->variables[i];
		DFsVariable *label = first;
		while (label != nullptr && label->type != svt_label)
			label = label->next;
		if (savePoint == 0)
		{
			variables[i] = label;
		}
		else
		{
			variables[i] = first;
			owner->variables[i] = label;
		}
	}
}

void DRunningScript::OnDestroy()
{
	// Labels are the script's: a run from the start shares them, and only its own chains' run-time
	// variables in front of them are this record's to destroy.
	for (DFsVariable *&chain : variables)
	{
		// Stops at the first label. A chain that Tick has handed back to the script is null by now
		// and costs nothing.
		for (DFsVariable *v = chain; v != nullptr && v->type != svt_label;)
		{
			DFsVariable *following = v->next;
			v->Destroy();
			v = following;
		}
		chain = nullptr;
	}
	Super::OnDestroy();
}

size_t DRunningScript::PropagateMark()
{
	GC::Mark(script);
	GC::Mark(prev);
	GC::Mark(next);
	GC::Mark(trigger);
	for (DFsVariable *&v : variables)
		GC::Mark(v);
	return Super::PropagateMark();
}

void DRunningScript::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("script", script)("save_point", save_point)("wait_type", wait_type)("wait_data", wait_data);
	arc("prev", prev)("next", next)("trigger", trigger);
	SerializeObjectArray(arc, "variables", variables, FS_VARIABLESLOTS);
	if (arc.isReading())
	{
		// Only what this record can tell by itself is checked here; PostSerialize compares
		// save_point with the script's length once the objects have been read.
		if (wait_type < wt_none || wait_type > wt_scriptwaitpre) SaveOutOfRange("wait_type");
		if (save_point < 0) SaveOutOfRange("save_point");
	}
}

// ---- DFraggleThinker ----

DFraggleThinker::DFraggleThinker()
{
	// Serialize writes neither this script nor the builtins, so they come from constructing the
	// thinker, for a loaded game as well.
	GlobalScript = new DFsScript;
	GC::WriteBarrier(this, GlobalScript);
	FS_RegisterBuiltins(this);
}

// Makes the two objects that a savegame would otherwise supply. The new record becomes the list
// head: it has no script, and the real runs follow it.
void FS_InitThinkerScripts(DFraggleThinker *thinker)
{
	thinker->RunningScripts = new DRunningScript;
	thinker->LevelScript = new DFsScript;
	GC::WriteBarrier(thinker, thinker->RunningScripts);
	GC::WriteBarrier(thinker, thinker->LevelScript);
}

void DFraggleThinker::OnDestroy()
{
	if (RunningScripts != nullptr)
	{
		// The runs go first and the list head last. Each record's links are cut before it is
		// destroyed, with the next one already in hand.
		DRunningScript *record = RunningScripts->next;
		while (record != nullptr)
		{
			DRunningScript *following = record->next;
			record->prev = record->next = nullptr;
			record->Destroy();
			record = following;
		}
		RunningScripts->next = nullptr;
		RunningScripts->Destroy();
		RunningScripts = nullptr;
	}
	RunningCount = 0;
	if (GlobalScript != nullptr) GlobalScript->Destroy();
	if (LevelScript != nullptr) LevelScript->Destroy();
	GlobalScript = LevelScript = nullptr;
	SpawnedThings.Clear();
	// The level may point to another thinker by now, and that pointer must stay.
	if (Level != nullptr && Level->FraggleThinker == this) Level->FraggleThinker = nullptr;
	Super::OnDestroy();
}

size_t DFraggleThinker::PropagateMark()
{
	for (AActor *&a : SpawnedThings)
		GC::Mark(a);
	GC::Mark(Trigger);
	GC::Mark(GlobalScript);
	GC::Mark(LevelScript);
	GC::Mark(RunningScripts);
	return Super::PropagateMark();
}

// Entries are replaced in place and not removed, so the other spawned things keep their index.
size_t DFraggleThinker::PointerSubstitution(DObject *oldObject, DObject *newObject, bool nullOnFail)
{
	size_t changed = Super::PointerSubstitution(oldObject, newObject, nullOnFail);
	for (AActor *&a : SpawnedThings)
	{
		// A destroyed actor counts as null in the comparison, so it matches when null is the
		// object to be replaced.
		AActor *current = a != nullptr && a->IsDestroyed() ? nullptr : a;
		if (current == oldObject)
		{
			a = static_cast<AActor *>(newObject);
			changed++;
		}
	}
	return changed;
}

// Inserts directly behind the list head, so the newest run comes first. A run added while Tick is
// executing a script therefore lies behind Tick's position and waits for the next tic.
void DFraggleThinker::AddRunningScript(DRunningScript *record)
{
	RunningCount++;
	record->next = RunningScripts->next;
	record->prev = RunningScripts;
	RunningScripts->next = record;
	if (record->next != nullptr) record->next->prev = record;
	// Both records now point at each other, so each direction needs its barrier.
	GC::WriteBarrier(RunningScripts, record);
	GC::WriteBarrier(record, RunningScripts);
}

// Not a pure test: for a delay it also counts down, so it may be called just once per record and
// tic.
bool DFraggleThinker::IsWaitFinished(DRunningScript *record)
{
	switch (record->wait_type)
	{
	case wt_delay:
		// A delay of 3 goes to 2, then 1, then 0 and is over at the third call; 0 and 1 are both
		// over at the first.
		return --record->wait_data < 1;
	case wt_tagwait:
	{
		// One live floor, ceiling or light thinker in a sector with the tag keeps the run waiting.
		// If no sector has the tag, the wait is over at once.
		FSectorTagIterator it(Level->tags, record->wait_data);
		int s;
		while ((s = it.Next()) >= 0)
		{
			const Sector &sec = Level->sectors[unsigned(s)];
			auto live = [](DThinker *t) { return t != nullptr && !t->IsDestroyed(); };
			if (live(sec.floordata) || live(sec.ceilingdata) || live(sec.lightingdata)) return false;
		}
		return true;
	}
	case wt_scriptwait:
		// Over when no other record runs the given script. Leaving out the record itself keeps a
		// script that waits for its own number from waiting on itself.
		for (DRunningScript *r = RunningScripts->next; r != nullptr; r = r->next)
			if (r != record && r->script != nullptr && r->script->scriptnum == record->wait_data)
				return false;
		return true;
	case wt_scriptwaitpre:
		// The reverse of the case above: waits until another record of that script is in the list.
		for (DRunningScript *r = RunningScripts->next; r != nullptr; r = r->next)
			if (r != record && r->script != nullptr && r->script->scriptnum == record->wait_data) return true;
		return false;
	default:
		return true;
	}
}

void DFraggleThinker::Tick()
{
	if (RunningScripts == nullptr) return;
	// The budget is shared by all runs of this tic, so it is reset once here and not per script.
	FS_TicStatements = 0;
	DRunningScript *current = RunningScripts->next;
	while (current != nullptr)
	{
		// Past the tic's budget the remaining runs wait, untouched, for the next tic.
		if (FS_TicStatements > FS_StatementBudget) break;
		if (!IsWaitFinished(current))
		{
			current = current->next;
			continue;
		}
		DFsScript *script = current->script;
		if (script != nullptr && !script->IsDestroyed())
		{
			// The whole chains go back, replacing the label-only ones the script kept. Clearing
			// the record's side matters: Destroy below would otherwise destroy the variables the
			// script has just received.
			for (int i = 0; i < FS_VARIABLESLOTS; i++)
			{
				script->variables[i] = current->variables[i];
				current->variables[i] = nullptr;
			}
			script->trigger = current->trigger;
			GC::WriteBarrier(script, current->trigger);
		}
		// Unlinked before executing, so that script waits do not count this finished record, and a
		// script that suspends again has its place under the running limit back.
		if (current->prev != nullptr) current->prev->next = current->next;
		if (current->next != nullptr) current->next->prev = current->prev;
		RunningCount--;
		// Saved before the links are cleared on the next line, since the walk goes on from here.
		DRunningScript *following = current->next;
		current->prev = current->next = nullptr;
		if (script != nullptr && !script->IsDestroyed())
		{
			// A save point equal to the length is allowed: it is the terminating zero, where there
			// is nothing left to run.
			if (current->save_point < 0 || current->save_point > script->len)
				Printf("script %d: trying to continue from point outside script!\n", script->scriptnum);
			else
				script->Execute(this, script->Text() + current->save_point);
		}
		// If the script was gone, the record still holds its variables, and they are destroyed
		// with it.
		current->Destroy();
		current = following;
	}
}

void DFraggleThinker::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("levelscript", LevelScript)("runningscripts", RunningScripts);
	if (arc.isWriting())
	{
		// An empty list is not written at all; the reading side clears its list first, so a
		// missing array means empty.
		if (SpawnedThings.Size() != 0 && arc.BeginArray("spawnedthings"))
		{
			for (AActor *&a : SpawnedThings)
				::Serialize(arc, nullptr, a, (AActor **)nullptr);
			arc.EndArray();
		}
		return;
	}
	SpawnedThings.Clear();
	if (arc.BeginArray("spawnedthings"))
	{
		const unsigned count = arc.ArraySize();
		// Limits the count to 16777216 before Resize allocates anything.
		if (count > 0x1000000)
		{
			arc.EndArray();
			SaveOutOfRange("spawnedthings");
		}
		SpawnedThings.Resize(count);
		for (AActor *&a : SpawnedThings)
		{
			a = nullptr;
			::Serialize(arc, nullptr, a, (AActor **)nullptr);
		}
		arc.EndArray();
	}
}

namespace
{
	// A read save's scripts: every section and label lies inside its script's text, and the
	// script tree has no cycle.
	void CheckSavedScript(DFsScript *script, std::unordered_set<DFsScript *> &seen)
	{
		if (script == nullptr) return;
		// A script met a second time is either part of a cycle or hangs in two places of the tree;
		// both are refused, and this also ends the recursion.
		if (!seen.insert(script).second) SaveOutOfRange("children");
		for (DFsSection *bucket : script->sections)
		{
			// A chain linked into a ring would be walked forever; the step limit turns it into an
			// error.
			int steps = 0;
			for (DFsSection *s = bucket; s != nullptr; s = s->next)
			{
				if (++steps > 1000000) SaveOutOfRange("sections");
				if (s->type < st_empty || s->type > st_loop) SaveOutOfRange("type");
				if (s->start_index < 0 || s->start_index > script->len || s->end_index < s->start_index ||
				    s->end_index > script->len)
					SaveOutOfRange("start_index");
				// loop_index has a meaning just for loops, so other types are not held to it.
				if (s->type == st_loop && (s->loop_index < 0 || s->loop_index > script->len))
					SaveOutOfRange("loop_index");
			}
		}
		for (DFsVariable *bucket : script->variables)
		{
			int steps = 0;
			for (DFsVariable *v = bucket; v != nullptr; v = v->next)
			{
				if (++steps > 1000000) SaveOutOfRange("variables");
				// -1 is valid: ScanText stores one less than the label's offset, so a label at the
				// start of the text gets it.
				if (v->type == svt_label && (v->value < -1 || v->value > script->len))
					SaveOutOfRange("value");
			}
		}
		for (DFsScript *child : script->children)
			CheckSavedScript(child, seen);
	}
} // namespace

// Checks here need several objects at once, such as a record and its script, and so have to wait
// until reading is done.
void DFraggleThinker::PostSerialize()
{
	Super::PostSerialize();
	if (Level != nullptr) Level->FraggleThinker = this;
	if (LevelScript == nullptr || RunningScripts == nullptr) SaveOutOfRange("levelscript");
	std::unordered_set<DFsScript *> seen;
	CheckSavedScript(LevelScript, seen);
	std::unordered_set<DRunningScript *> records;
	if (RunningScripts->prev != nullptr) SaveOutOfRange("prev");
	// The count is not saved but rebuilt from the list, without the list head.
	RunningCount = 0;
	for (DRunningScript *r = RunningScripts; r != nullptr; r = r->next)
	{
		if (!records.insert(r).second) SaveOutOfRange("next");
		if (r != RunningScripts && ++RunningCount > FS_MAXRUNNINGSCRIPTS) SaveOutOfRange("runningscripts");
		// Tick unlinks through both pointers, so each record must be the prev of the one after it.
		if (r->next != nullptr && r->next->prev != r) SaveOutOfRange("prev");
		// The list head has no script, so the tests below would refuse it.
		if (r == RunningScripts) continue;
		if (r->script == nullptr) SaveOutOfRange("script");
		if (r->save_point > r->script->len) SaveOutOfRange("save_point");
	}
}

// ---- starts ----

void FS_StartLevelScript(FLevelLocals *level)
{
	DFraggleThinker *thinker = FS_LevelThinker(level);
	if (thinker == nullptr) return;
	DFsScript *ls = thinker->LevelScript;
	// The trigger has to be in place before Execute, and Preprocess must come between them, since
	// it sets the length and finds the sections and labels.
	ls->trigger = AActor::Checked(players[0].mo);
	ls->Preprocess(level);
	ls->Execute(thinker);
}

// True means that the run was queued, not that it has run; Tick executes it. False covers a
// missing thinker, a number without a script and a full list.
bool FS_RunScript(FLevelLocals *level, int number, AActor *activator)
{
	DFraggleThinker *thinker = FS_LevelThinker(level);
	// The unsigned comparison also refuses negative numbers: -1 becomes 4294967295.
	if (thinker == nullptr || unsigned(number) >= unsigned(FS_MAXSCRIPTS)) return false;
	DFsScript *script = thinker->LevelScript->children[number];
	if (script == nullptr || thinker->RunningCount >= FS_MAXRUNNINGSCRIPTS) return false;
	// Save point 0 marks a start from the top, so the record shares the script's labels and takes
	// none of its variables.
	auto *record = new DRunningScript(activator, script, 0);
	thinker->AddRunningScript(record);
	return true;
}

// Without a live thinker the actor is simply not recorded.
void FS_AddSpawnedThing(FLevelLocals *level, AActor *actor)
{
	if (DFraggleThinker *thinker = FS_LevelThinker(level))
	{
		thinker->SpawnedThings.Push(actor);
		GC::WriteBarrier(thinker, actor);
	}
}

CCMD(fpuke)
{
	if (argv.argc() < 2)
	{
		Printf(" fpuke <script>\n");
		return;
	}
	AActor *body = consoleplayer >= 0 && consoleplayer < MAXPLAYERS
	                   ? AActor::Checked(players[consoleplayer].mo)
	                   : nullptr;
	// Without a player body the current level is used, and the script starts with no activator.
	FLevelLocals *level = body != nullptr ? body->Level : CurrentLevel;
	// atoi turns text that is not a number into 0, so such an argument asks for script 0.
	FS_RunScript(level, atoi(argv[1]), body);
}

namespace
{
	// Passes each call on to the free function of the same purpose, so callers can reach the
	// scripts through the service interface alone.
	class FFragglescriptRuntime : public FFragglescriptService
	{
	public:
		void LoadLevelScript(FLevelLocals *level, int markerLump) override
		{
			FS_LoadLevelScript(level, markerLump);
		}
		void StartLevelScript(FLevelLocals *level) override { FS_StartLevelScript(level); }
		void AddSpawnedThing(FLevelLocals *level, AActor *actor) override
		{
			FS_AddSpawnedThing(level, actor);
		}
		bool RunScript(FLevelLocals *level, int number, AActor *activator) override
		{
			return FS_RunScript(level, number, activator);
		}
		uint32_t StateDigest(FLevelLocals *level) override { return FS_StateDigest(level); }
	};
	// Has static storage because FS_InstallService hands out its address, which must stay valid
	// after that call returns.
	FFragglescriptRuntime FragglescriptRuntime;
} // namespace

void FS_InstallService()
{
	FragglescriptService.Install(&FragglescriptRuntime);
}
