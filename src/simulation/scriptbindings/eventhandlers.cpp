// Event handlers: their lists, creation from GAMEINFO and MAPINFO, and the walks that hand every
// event to the handlers that override it.
#include "simulation/scriptbindings/eventhandlers.h"

#include <cstring>

#include "simulation/records/actor.h"
#include "framework/console/bindings.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "simulation/actors/viewoffset.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/vm/nativebinder.h"

// Keeps event handlers in doubly linked lists sorted by Order, one for the engine and one for a
// level, and hands game, render, console and input events to the script functions that override
// them. InitHandlers fills a list from class names, RegisterHandler and UnregisterHandler link and
// unlink, and a collector marker keeps the list ends alive. Many events walk the engine-wide list
// first and then the level's own, while teardown events and input walk backward. Other code
// reaches the events through the service object, which picks the manager from a level or an actor
// once Events_InstallService has run.
IMPLEMENT_CLASS(DStaticEventHandler, false, true)
IMPLEMENT_POINTERS_START(DStaticEventHandler)
IMPLEMENT_POINTER(prev)
IMPLEMENT_POINTER(next)
IMPLEMENT_POINTERS_END
IMPLEMENT_CLASS(DEventHandler, false, false)
IMPLEMENT_CLASS(DNetworkBuffer, false, false)

FEventManager EngineEventManager;
// While this is set, InitHandlers leaves the lists alone, WorldLoaded skips handlers that are not
// static, PlayerEntered passes only returning players, and world events carry IsSaveGame instead
// of IsReopen.
bool EventsSavegameRestore = false;

namespace
{
	// The whole code of a script function with an empty body: a final return without a value;
	// for the input events, which answer a bool, the final return of their first constant.
	constexpr uint32_t EmptyBody = 0x00808065;
	constexpr uint32_t EmptyBoolBody = 0x00048065;

	PClassInfo *ClassNamed(const char *name)
	{
		return PClassInfo::FindClass(FName(name, true));
	}

	// One event's script virtual: looked up once by name in the base handler class.
	struct FEventVirtual
	{
		const char *Name;
		uint32_t Empty = EmptyBody;
		// Slot in the virtual table, shared by all handler classes because it comes from their
		// common base. It stays -1 until a look-up succeeds, so a failed look-up is tried again on
		// the next call.
		int Index = -1;

		// The override of `handler`'s class, or null when it keeps the empty base body.
		VMFunction *Find(DStaticEventHandler *handler)
		{
			if (Index < 0)
			{
				PClassInfo *base = ClassNamed("StaticEventHandler");
				if (base == nullptr) return nullptr;
				Index = GetVirtualIndex(base, Name);
				if (Index < 0) return nullptr;
			}
			PClassInfo *cls = handler->GetClass();
			// The slot is read from the table of the handler's actual class, so an override
			// inherited from a class in between is found as well. The bounds check keeps a shorter
			// table from being read past its end.
			if (cls == nullptr || unsigned(Index) >= cls->Virtuals.Count) return nullptr;
			VMFunction *func = cls->Virtuals.Array[Index];
			auto *script = dynamic_cast<VMScriptFunction *>(func);
			// A function that is not a script function, or has no code, counts as not overridden:
			// there is no first instruction to compare.
			if (script == nullptr || script->Code == nullptr) return nullptr;
			uint32_t word;
			std::memcpy(&word, script->Code, sizeof(word));
			// One instruction word is enough to tell: a body that starts with its final return
			// does nothing, and skipping it saves the VM call. The returned function is the
			// override itself, ready for VMCall.
			return word == Empty ? nullptr : func;
		}
	};

#define EVENT_VIRTUAL(name) FEventVirtual name##Virtual{#name};
	EVENT_VIRTUAL(OnRegister)
	EVENT_VIRTUAL(OnUnregister)
	EVENT_VIRTUAL(OnEngineInitialize)
	EVENT_VIRTUAL(NewGame)
	EVENT_VIRTUAL(WorldLoaded)
	EVENT_VIRTUAL(WorldUnloaded)
	EVENT_VIRTUAL(WorldThingSpawned)
	EVENT_VIRTUAL(WorldThingDied)
	EVENT_VIRTUAL(WorldThingGround)
	EVENT_VIRTUAL(WorldThingRevived)
	EVENT_VIRTUAL(WorldThingDamaged)
	EVENT_VIRTUAL(WorldThingDestroyed)
	EVENT_VIRTUAL(WorldLinePreActivated)
	EVENT_VIRTUAL(WorldLineActivated)
	EVENT_VIRTUAL(WorldSectorDamaged)
	EVENT_VIRTUAL(WorldLineDamaged)
	EVENT_VIRTUAL(WorldLightning)
	EVENT_VIRTUAL(WorldTick)
	EVENT_VIRTUAL(RenderOverlay)
	EVENT_VIRTUAL(RenderUnderlay)
	EVENT_VIRTUAL(PlayerEntered)
	EVENT_VIRTUAL(PlayerSpawned)
	EVENT_VIRTUAL(PlayerRespawned)
	EVENT_VIRTUAL(PlayerDied)
	EVENT_VIRTUAL(PlayerDisconnected)
	EVENT_VIRTUAL(UiTick)
	EVENT_VIRTUAL(PostUiTick)
	EVENT_VIRTUAL(ConsoleProcess)
	EVENT_VIRTUAL(InterfaceProcess)
	EVENT_VIRTUAL(NetworkProcess)
	EVENT_VIRTUAL(NetworkCommandProcess)
	EVENT_VIRTUAL(CheckReplacement)
	EVENT_VIRTUAL(CheckReplacee)
#undef EVENT_VIRTUAL
	FEventVirtual UiProcessVirtual{"UiProcess", EmptyBoolBody};
	FEventVirtual InputProcessVirtual{"InputProcess", EmptyBoolBody};

	// For events without a record: the handler is the only argument, and nothing is called when
	// the class keeps the empty body.
	void CallSelf(FEventVirtual &ev, DStaticEventHandler *handler)
	{
		if (VMFunction *func = ev.Find(handler))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(handler))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}

	// The script gets the address of the caller's record, so whatever it writes there can be read
	// after the call. The result tells whether an override ran at all; the replacement checks and
	// the network commands depend on that to leave their state untouched otherwise.
	template <class R> bool CallRecord(FEventVirtual &ev, DStaticEventHandler *handler, R &record)
	{
		VMFunction *func = ev.Find(handler);
		if (func == nullptr) return false;
		VMValue params[2] = {VMValue(static_cast<const void *>(handler)),
		                     VMValue(static_cast<void *>(&record))};
		VMCall(func, params, 2, nullptr, 0);
		return true;
	}

	FWorldEvent WorldEventFor(DStaticEventHandler *handler)
	{
		FWorldEvent e;
		e.IsSaveGame = EventsSavegameRestore;
		FLevelLocals *level = handler->Manager != nullptr ? handler->Manager->Level : nullptr;
		// A restored savegame also comes from stored data, so the flag is tested first to keep the
		// two cases apart: IsSaveGame and IsReopen are never both true. The level is that of the
		// handler's own manager, which for an engine-wide handler need not be the level that
		// raised the event.
		e.IsReopen = !EventsSavegameRestore && level != nullptr && level->FromSnapshot;
		return e;
	}

	// The walks. Each reads a handler's successor after its call: a handler that leaves the list
	// keeps its own links, so the walk goes on past it.
	template <class F> void WalkForward(const FEventManager &manager, F &&call)
	{
		for (DStaticEventHandler *h = manager.FirstHandler; h != nullptr;)
		{
			call(h);
			h = h->next;
		}
	}
	template <class F> void WalkBackward(const FEventManager &manager, F &&call)
	{
		for (DStaticEventHandler *h = manager.LastHandler; h != nullptr;)
		{
			call(h);
			h = h->prev;
		}
	}
	// The engine-wide handlers first when the manager's level is the primary one, then its own.
	template <class F> void WalkStaticFirst(const FEventManager &manager, F &&call)
	{
		// For the engine's own manager the test is false, so its list is not walked twice.
		if (manager.IncludesStaticHandlers()) WalkForward(EngineEventManager, call);
		WalkForward(manager, call);
	}

	// Stores a list link and tells the collector about it; a bare assignment could let an
	// incremental collection miss the new reference. The owner is null for FirstHandler and
	// LastHandler, which belong to a manager and not to a collected object.
	void SetLink(DStaticEventHandler *owner, DStaticEventHandler *&field, DStaticEventHandler *value)
	{
		field = value;
		GC::WriteBarrier(owner, value);
	}

	// Without a level the event still reaches the engine-wide handlers.
	FEventManager &ManagerOf(FLevelLocals *level)
	{
		return level != nullptr ? level->localEventManager : EngineEventManager;
	}

	// Falls back in two steps: an actor that is null or has no level uses the current level, and
	// without a current level the engine's manager is used.
	FEventManager &ActorManager(AActor *actor)
	{
		FLevelLocals *level = actor != nullptr && actor->Level != nullptr ? actor->Level : CurrentLevel;
		return ManagerOf(level);
	}

	// Managers are not collected objects, so the ends of their lists are marked by hand as roots.
	// The handlers between them are reached through prev and next, which are declared as pointers
	// of the class.
	void MarkEngineHandlers()
	{
		GC::Mark(EngineEventManager.FirstHandler);
		GC::Mark(EngineEventManager.LastHandler);
		if (CurrentLevel != nullptr)
		{
			GC::Mark(CurrentLevel->localEventManager.FirstHandler);
			GC::Mark(CurrentLevel->localEventManager.LastHandler);
		}
	}
} // namespace

// ---- the handler objects ----

void DStaticEventHandler::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	// The links are archived along with the settings, so the order of a list comes back without
	// registering the handlers again, which would run OnRegister.
	arc("next", next)("prev", prev)("Order", Order)("IsUiProcessor", IsUiProcessor)("RequireMouse",
	                                                                                RequireMouse);
}

void DStaticEventHandler::OnDestroy()
{
	// A handler destroyed from elsewhere must leave its list first, or the neighbours would keep
	// pointing at it. When UnregisterHandler itself started the destruction, the handler is
	// already unlinked and this second call returns false without running OnUnregister again.
	if (Manager != nullptr) Manager->UnregisterHandler(this);
	Super::OnDestroy();
}

// A class is static unless DEventHandler is found in its chain of parents, the class itself
// included. The match by name also accepts a descriptor that has the same name but is a different
// object. A null class counts as static.
bool IsStaticHandlerClass(PClassInfo *cls)
{
	PClassInfo *level = RUNTIME_CLASS(DEventHandler);
	for (; cls != nullptr; cls = cls->ParentClass)
	{
		if (cls == level || cls->TypeName == level->TypeName) return false;
	}
	return true;
}

// Returns a usable class or throws, so callers need no null check. The walk starts at the class
// itself, so StaticEventHandler passes as well as anything derived from it.
PClassInfo *LookupEventHandlerClass(const FString &name)
{
	PClassInfo *cls = PClassInfo::FindClass(FName(name.GetText(), true));
	if (cls == nullptr) ThrowRecoverableError("Fatal: unknown event handler class %s", name.GetText());
	const FName base("StaticEventHandler");
	for (PClassInfo *c = cls; c != nullptr; c = c->ParentClass)
	{
		if (c->TypeName == base) return cls;
	}
	ThrowRecoverableError("Fatal: event handler class %s is not derived from StaticEventHandler",
	                      name.GetText());
}

// ---- the manager ----

bool FEventManager::IsHandlerRegistered(DStaticEventHandler *handler) const
{
	for (DStaticEventHandler *h = FirstHandler; h != nullptr; h = h->next)
	{
		if (h == handler) return true;
	}
	return false;
}

// Links a handler into the list at the place its Order gives. Null, destroyed and already listed
// handlers are refused with false, and their OnRegister does not run.
bool FEventManager::RegisterHandler(DStaticEventHandler *handler)
{
	if (handler == nullptr || (handler->ObjectFlags & OF_Destroyed)) return false;
	if (IsHandlerRegistered(handler)) return false;
	// OnRegister runs before the place is searched, so a script can still call SetOrder there and
	// have it count.
	CallSelf(OnRegisterVirtual, handler);
	handler->Manager = this;
	// Behind every handler of an equal Order: ties keep the order of registration.
	DStaticEventHandler *before = FirstHandler;
	// With Orders 0, 5, 5 in the list, a new 5 passes all three and goes to the end, while a new 3
	// stops at the first 5 and is put in front of it. The scan relies on the list already being
	// sorted.
	while (before != nullptr && before->Order <= handler->Order)
		before = before->next;
	if (before != nullptr)
	{
		SetLink(handler, handler->next, before);
		// The old predecessor has to be copied here, while before->prev still names it; the last
		// step of this branch overwrites that field with the new handler.
		SetLink(handler, handler->prev, before->prev);
		if (before->prev != nullptr)
			SetLink(before->prev, before->prev->next, handler);
		else
			SetLink(nullptr, FirstHandler, handler);
		SetLink(before, before->prev, handler);
	}
	else
	{
		// Nothing has a higher Order, so the handler becomes the tail. In an empty list
		// LastHandler is null and the handler becomes the head too.
		SetLink(handler, handler->next, nullptr);
		SetLink(handler, handler->prev, LastHandler);
		if (LastHandler != nullptr)
			SetLink(LastHandler, LastHandler->next, handler);
		else
			SetLink(nullptr, FirstHandler, handler);
		SetLink(nullptr, LastHandler, handler);
	}
	// Static handlers outlive a level, so they are marked transient while registered;
	// UnregisterHandler takes the mark off again.
	if (handler->IsStatic()) handler->ObjectFlags |= OF_Transient;
	return true;
}

// Takes a handler out of the list after its OnUnregister has run. False means that it was null,
// destroyed or not in this list.
bool FEventManager::UnregisterHandler(DStaticEventHandler *handler)
{
	if (handler == nullptr || (handler->ObjectFlags & OF_Destroyed)) return false;
	if (!IsHandlerRegistered(handler)) return false;
	CallSelf(OnUnregisterVirtual, handler);
	// Only the neighbours and the list ends change. The handler's own prev and next stay as they
	// were, because a walk that is calling this handler reads them afterwards to go on.
	if (handler->prev != nullptr)
		SetLink(handler->prev, handler->prev->next, handler->next);
	else
		SetLink(nullptr, FirstHandler, handler->next);
	if (handler->next != nullptr)
		SetLink(handler->next, handler->next->prev, handler->prev);
	else
		SetLink(nullptr, LastHandler, handler->prev);
	if (handler->IsStatic())
	{
		handler->ObjectFlags &= ~OF_Transient;
		// Static handlers are destroyed on leaving; others are only unlinked and are left to their
		// remaining references or the collector. Unlinking comes first, so that the OnDestroy
		// triggered here finds nothing more to unregister.
		handler->Destroy();
	}
	return true;
}

// Creates a handler only when none of exactly this class is listed; an instance of a derived class
// does not count. An existing instance gives true just as a successful registration does.
bool FEventManager::RegisterHandlerClass(PClassInfo *cls)
{
	for (DStaticEventHandler *h = FirstHandler; h != nullptr; h = h->next)
	{
		if (h->GetClass() == cls) return true;
	}
	return RegisterHandler(static_cast<DStaticEventHandler *>(cls->CreateNew()));
}

// Destroys the handlers from last to first, so they leave in the reverse of list order.
void FEventManager::Shutdown()
{
	// The handlers are gathered first because destroying one changes the list being read.
	TDynArray<DStaticEventHandler *> handlers;
	for (DStaticEventHandler *h = LastHandler; h != nullptr; h = h->prev)
		handlers.Push(h);
	for (DStaticEventHandler *h : handlers)
	{
		// A script run by an earlier destruction may already have destroyed this handler.
		if (!(h->ObjectFlags & OF_Destroyed)) h->Destroy();
	}
	FirstHandler = LastHandler = nullptr;
}

// Rebuilds the list from configuration: static classes when mapSpecific is false, classes that
// belong to a level when it is true. An unknown or unsuitable class name throws, and the handlers
// created before it stay registered.
void FEventManager::InitHandlers(FLevelLocals *level, bool mapSpecific)
{
	// A savegame restore brings its own handlers, and the Shutdown below would destroy them.
	if (EventsSavegameRestore) return;
	// The old handlers go before Level changes, so their OnUnregister still runs under the level
	// they were made for.
	Shutdown();
	Level = level;
	auto listed = [this](PClassInfo *cls)
	{
		for (DStaticEventHandler *h = FirstHandler; h != nullptr; h = h->next)
		{
			if (h->GetClass() == cls) return true;
		}
		return false;
	};
	for (const FString &name : gameinfo.EventHandlers)
	{
		PClassInfo *cls = LookupEventHandlerClass(name);
		// GAMEINFO mixes both kinds, and equality of the two flags marks the wrong one: with
		// mapSpecific true a static class gives true == true and is skipped, while a level class
		// gives true == false and is created. A class named twice is created once.
		if (mapSpecific == IsStaticHandlerClass(cls) || listed(cls)) continue;
		RegisterHandler(static_cast<DStaticEventHandler *>(cls->CreateNew()));
	}
	if (!mapSpecific || level == nullptr || level->info == nullptr) return;
	for (const FString &name : level->info->EventHandlers)
	{
		PClassInfo *cls = LookupEventHandlerClass(name);
		if (IsStaticHandlerClass(cls))
		{
			ThrowRecoverableError("Fatal: invalid event handler class %s in MAPINFO!\nMap-specific event "
			                      "handlers cannot be static.\n",
			                      name.GetText());
		}
		// Classes already created from GAMEINFO are in the list by now, so naming them again in
		// MAPINFO adds no second instance.
		if (listed(cls)) continue;
		RegisterHandler(static_cast<DStaticEventHandler *>(cls->CreateNew()));
	}
}

// True only for the manager of the current level. This keeps the engine-wide handlers from
// receiving an event again for a secondary level, and from being walked twice by their own
// manager.
bool FEventManager::IncludesStaticHandlers() const
{
	return this != &EngineEventManager && Level != nullptr && Level == CurrentLevel;
}

bool FEventManager::CheckUiProcessors() const
{
	bool found = false;
	auto look = [&](DStaticEventHandler *h) { found = found || h->IsUiProcessor; };
	WalkStaticFirst(*this, look);
	return found;
}

bool FEventManager::CheckRequireMouse() const
{
	bool found = false;
	// RequireMouse counts only together with IsUiProcessor; on its own it asks for nothing.
	auto look = [&](DStaticEventHandler *h) { found = found || (h->IsUiProcessor && h->RequireMouse); };
	WalkStaticFirst(*this, look);
	return found;
}

// Runs OnRegister again for handlers that are already linked. Positions are not computed anew, so
// an Order changed by the script here does not move its handler.
void FEventManager::OnRegister()
{
	WalkForward(*this, [](DStaticEventHandler *h) { CallSelf(OnRegisterVirtual, h); });
}

// ---- the events ----

void FEventManager::OnEngineInitialize()
{
	WalkForward(*this,
	            [](DStaticEventHandler *h)
	            {
		            if (h->IsStatic()) CallSelf(OnEngineInitializeVirtual, h);
	            });
}

void FEventManager::NewGame()
{
	WalkForward(*this, [](DStaticEventHandler *h) { CallSelf(NewGameVirtual, h); });
}

// Walks this manager's list alone, so engine-wide handlers are reached by calling it on
// EngineEventManager.
void FEventManager::WorldLoaded()
{
	WalkForward(*this,
	            [](DStaticEventHandler *h)
	            {
		            // In a restored game the level's handlers come back with their state and have
		            // seen this event before; static handlers are not part of that state and still
		            // get it.
		            if (EventsSavegameRestore && !h->IsStatic()) return;
		            FWorldEvent e = WorldEventFor(h);
		            CallRecord(WorldLoadedVirtual, h, e);
	            });
}

// Runs backward over this list alone, so the handler that was loaded last is unloaded first.
void FEventManager::WorldUnloaded(const FString &nextMap)
{
	WalkBackward(*this,
	             [&](DStaticEventHandler *h)
	             {
		             FWorldEvent e = WorldEventFor(h);
		             e.NextMap = nextMap;
		             CallRecord(WorldUnloadedVirtual, h, e);
	             });
}

namespace
{
	// The thing events: an actor on its way out produces none.
	template <class F> void ThingEvent(FEventManager &manager, AActor *actor, FEventVirtual &ev, F &&fill)
	{
		if (actor == nullptr || (actor->ObjectFlags & OF_Destroyed)) return;
		WalkStaticFirst(manager,
		                [&](DStaticEventHandler *h)
		                {
			                // Checking for an override first avoids building a record that nobody
			                // would read. Things spawn, die and take damage often, and few
			                // handlers listen.
			                if (ev.Find(h) == nullptr) return;
			                // The record is made anew for each listening handler, so changes a
			                // script makes to it do not reach the next one.
			                FWorldEvent e = WorldEventFor(h);
			                e.Thing = actor;
			                fill(e);
			                CallRecord(ev, h, e);
		                });
	}
} // namespace

void FEventManager::WorldThingSpawned(AActor *actor)
{
	ThingEvent(*this, actor, WorldThingSpawnedVirtual, [](FWorldEvent &) {});
}

void FEventManager::WorldThingDied(AActor *actor, AActor *inflictor)
{
	ThingEvent(*this, actor, WorldThingDiedVirtual, [&](FWorldEvent &e) { e.Inflictor = inflictor; });
}

void FEventManager::WorldThingGround(AActor *actor, FState *crushedState)
{
	ThingEvent(*this, actor, WorldThingGroundVirtual, [&](FWorldEvent &e) { e.CrushedState = crushedState; });
}

void FEventManager::WorldThingRevived(AActor *actor)
{
	ThingEvent(*this, actor, WorldThingRevivedVirtual, [](FWorldEvent &) {});
}

void FEventManager::WorldThingDamaged(AActor *actor, AActor *inflictor, AActor *source, int damage,
                                      FName damageType, int flags, double angle)
{
	ThingEvent(*this, actor, WorldThingDamagedVirtual,
	           [&](FWorldEvent &e)
	           {
		           e.Inflictor = inflictor;
		           e.DamageSource = source;
		           e.Damage = damage;
		           e.DamageType = damageType;
		           e.DamageFlags = flags;
		           e.DamageAngle = angle;
	           });
}

// Mirrors the spawn order. With engine handlers A, B and level handlers C, D, a spawn is told to
// A, B, C, D and a destruction to D, C, B, A.
void FEventManager::WorldThingDestroyed(AActor *actor)
{
	// An actor that never finished spawning gives no event, since no handler was told of it. The
	// test is a function because it is repeated between the two walks: a level handler may have
	// destroyed the actor by then.
	auto live = [actor]
	{ return actor != nullptr && !(actor->ObjectFlags & OF_Destroyed) && (actor->ObjectFlags & OF_Spawned); };
	auto call = [actor](DStaticEventHandler *h)
	{
		if (WorldThingDestroyedVirtual.Find(h) == nullptr) return;
		FWorldEvent e = WorldEventFor(h);
		e.Thing = actor;
		CallRecord(WorldThingDestroyedVirtual, h, e);
	};
	if (live()) WalkBackward(*this, call);
	if (IncludesStaticHandlers() && live()) WalkBackward(EngineEventManager, call);
}

void FEventManager::WorldLinePreActivated(Line *line, AActor *activator, int activationType,
                                          bool *shouldActivate)
{
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                if (WorldLinePreActivatedVirtual.Find(h) == nullptr) return;
		                FWorldEvent e = WorldEventFor(h);
		                e.ActivatedLine = line;
		                e.Thing = activator;
		                e.ActivationType = activationType;
		                // The caller's flag is read and written through the pointer, so it must be
		                // set beforehand. Each listening handler sees the decision left by the one
		                // before it and may turn it round; the last one to run decides.
		                e.ShouldActivate = *shouldActivate;
		                CallRecord(WorldLinePreActivatedVirtual, h, e);
		                *shouldActivate = e.ShouldActivate;
	                });
}

void FEventManager::WorldLineActivated(Line *line, AActor *activator, int activationType)
{
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                if (WorldLineActivatedVirtual.Find(h) == nullptr) return;
		                FWorldEvent e = WorldEventFor(h);
		                e.ActivatedLine = line;
		                e.Thing = activator;
		                e.ActivationType = activationType;
		                CallRecord(WorldLineActivatedVirtual, h, e);
	                });
}

int FEventManager::WorldSectorDamaged(Sector *sector, AActor *source, int damage, FName damageType, int part,
                                      double x, double y, double z, bool isRadius)
{
	int current = damage;
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                if (WorldSectorDamagedVirtual.Find(h) == nullptr) return;
		                FWorldEvent e = WorldEventFor(h);
		                e.DamageSector = sector;
		                e.DamageSource = source;
		                // Damage passes through the handlers as a chain. If 40 comes in and the
		                // first listener sets NewDamage to 20, the next one sees both fields as
		                // 20, and 20 is returned if it changes nothing. Writing to Damage has no
		                // effect on the result, and the value is not limited to any range.
		                e.Damage = e.NewDamage = current;
		                e.DamageType = damageType;
		                e.DamageSectorPart = part;
		                e.DamagePosition = DVector3(x, y, z);
		                e.DamageIsRadius = isRadius;
		                CallRecord(WorldSectorDamagedVirtual, h, e);
		                current = e.NewDamage;
	                });
	return current;
}

int FEventManager::WorldLineDamaged(Line *line, AActor *source, int damage, FName damageType, int side,
                                    double x, double y, double z, bool isRadius)
{
	int current = damage;
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                if (WorldLineDamagedVirtual.Find(h) == nullptr) return;
		                FWorldEvent e = WorldEventFor(h);
		                e.DamageLine = line;
		                e.DamageSource = source;
		                // Same chain as for sectors: the previous listener's NewDamage becomes
		                // this one's Damage, and the starting damage comes back unchanged when
		                // nobody listens.
		                e.Damage = e.NewDamage = current;
		                e.DamageType = damageType;
		                e.DamageLineSide = side;
		                e.DamagePosition = DVector3(x, y, z);
		                e.DamageIsRadius = isRadius;
		                CallRecord(WorldLineDamagedVirtual, h, e);
		                current = e.NewDamage;
	                });
	return current;
}

void FEventManager::WorldLightning()
{
	WalkStaticFirst(*this,
	                [](DStaticEventHandler *h)
	                {
		                if (WorldLightningVirtual.Find(h) == nullptr) return;
		                FWorldEvent e = WorldEventFor(h);
		                CallRecord(WorldLightningVirtual, h, e);
	                });
}

void FEventManager::WorldTick()
{
	WalkStaticFirst(*this, [](DStaticEventHandler *h) { CallSelf(WorldTickVirtual, h); });
}

// Copies the current screen viewpoint into a record of its own, so a script that alters the fields
// does not move the view.
FRenderEvent SetupRenderEvent(int hudState)
{
	const FRenderViewpoint &vp = ScreenViewpoint;
	FRenderEvent e;
	e.ViewPos = vp.Pos;
	e.ViewAngle = vp.Yaw;
	e.ViewPitch = vp.Pitch;
	e.ViewRoll = vp.Roll;
	e.FracTic = vp.TicFrac;
	e.Camera = vp.ViewActor;
	e.HudState = hudState;
	return e;
}

namespace
{
	void RenderEvent(const FEventManager &manager, FEventVirtual &ev, int hudState)
	{
		WalkStaticFirst(manager,
		                [&](DStaticEventHandler *h)
		                {
			                if (ev.Find(h) == nullptr) return;
			                FRenderEvent e = SetupRenderEvent(hudState);
			                CallRecord(ev, h, e);
		                });
	}
} // namespace

void FEventManager::RenderOverlay(int hudState)
{
	RenderEvent(*this, RenderOverlayVirtual, hudState);
}

void FEventManager::RenderUnderlay(int hudState)
{
	RenderEvent(*this, RenderUnderlayVirtual, hudState);
}

namespace
{
	void PlayerEvent(const FEventManager &manager, FEventVirtual &ev, int number, bool isReturn)
	{
		WalkStaticFirst(manager,
		                [&](DStaticEventHandler *h)
		                {
			                FPlayerEvent e{number, isReturn};
			                CallRecord(ev, h, e);
		                });
	}
} // namespace

void FEventManager::PlayerEntered(int playerNumber, bool isReturn)
{
	// During a restore the players are not new to the level, so only an entry marked as a return
	// is reported.
	if (EventsSavegameRestore && !isReturn) return;
	PlayerEvent(*this, PlayerEnteredVirtual, playerNumber, isReturn);
}

void FEventManager::PlayerSpawned(int playerNumber)
{
	PlayerEvent(*this, PlayerSpawnedVirtual, playerNumber, false);
}

void FEventManager::PlayerRespawned(int playerNumber)
{
	PlayerEvent(*this, PlayerRespawnedVirtual, playerNumber, false);
}

void FEventManager::PlayerDied(int playerNumber)
{
	PlayerEvent(*this, PlayerDiedVirtual, playerNumber, false);
}

// Runs backward, level handlers before engine-wide ones, the opposite of PlayerEntered.
void FEventManager::PlayerDisconnected(int playerNumber)
{
	auto call = [&](DStaticEventHandler *h)
	{
		FPlayerEvent e{playerNumber, false};
		CallRecord(PlayerDisconnectedVirtual, h, e);
	};
	WalkBackward(*this, call);
	if (IncludesStaticHandlers()) WalkBackward(EngineEventManager, call);
}

void FEventManager::UiTick()
{
	WalkStaticFirst(*this, [](DStaticEventHandler *h) { CallSelf(UiTickVirtual, h); });
}

void FEventManager::PostUiTick()
{
	WalkStaticFirst(*this, [](DStaticEventHandler *h) { CallSelf(PostUiTickVirtual, h); });
}

// Picks the script function by the event's origin. A player number of 0 or more wins over isUi:
// player 2 with isUi true still goes to NetworkProcess, while -1 goes to InterfaceProcess or
// ConsoleProcess.
void DStaticEventHandler::ProcessConsoleEvent(FConsoleEvent &event, bool isUi)
{
	FEventVirtual &ev = event.Player >= 0 ? NetworkProcessVirtual
	                    : isUi            ? InterfaceProcessVirtual
	                                      : ConsoleProcessVirtual;
	CallRecord(ev, this, event);
}

void FEventManager::Console(int player, const FString &name, int arg1, int arg2, int arg3, bool isManual,
                            bool isUi)
{
	// This choice must stay the same as in ProcessConsoleEvent: here it only filters out handlers
	// without the override, and the method makes it again for the actual call.
	FEventVirtual &ev = player >= 0 ? NetworkProcessVirtual
	                    : isUi      ? InterfaceProcessVirtual
	                                : ConsoleProcessVirtual;
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                if (ev.Find(h) == nullptr) return;
		                FConsoleEvent e;
		                e.Player = player;
		                e.Name = name;
		                e.Args[0] = arg1;
		                e.Args[1] = arg2;
		                e.Args[2] = arg3;
		                e.IsManual = isManual;
		                h->ProcessConsoleEvent(e, isUi);
	                });
}

void FEventManager::NetworkCommandProcess(FNetworkCommand &command)
{
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                // Every handler reads the command from its start.
		                if (CallRecord(NetworkCommandProcessVirtual, h, command)) command.Position = 0;
	                });
}

// Asks which class should stand in for replacee. The caller fills *replacement beforehand, since
// it is the first handler's starting value; the result is the IsFinal left by the last handler
// that ran, or false if none did.
bool FEventManager::CheckReplacement(PClassInfo *replacee, PClassInfo **replacement)
{
	bool final = false;
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                FReplaceEvent e{replacee, *replacement, final};
		                if (!CallRecord(CheckReplacementVirtual, h, e)) return;
		                // An answer equal to the replacee means no replacement, so an earlier
		                // handler's choice is kept. IsFinal is taken over even then.
		                if (e.Replacement != replacee) *replacement = e.Replacement;
		                final = e.IsFinal;
	                });
	return final;
}

// The reverse question: which class does replacement stand in for. An answer equal to the
// replacement itself is ignored, and *replacee keeps its earlier value.
bool FEventManager::CheckReplacee(PClassInfo **replacee, PClassInfo *replacement)
{
	bool final = false;
	WalkStaticFirst(*this,
	                [&](DStaticEventHandler *h)
	                {
		                FReplaceEvent e{*replacee, replacement, final};
		                if (!CallRecord(CheckReplaceeVirtual, h, e)) return;
		                if (e.Replacee != replacement) *replacee = e.Replacee;
		                final = e.IsFinal;
	                });
	return final;
}

// ---- input ----

namespace
{
	// Calls an input override and returns whether it consumed the event. The answer starts at 0,
	// and a handler without the override also reports false, so the event moves on.
	bool CallInput(FEventVirtual &ev, DStaticEventHandler *handler, void *record)
	{
		VMFunction *func = ev.Find(handler);
		if (func == nullptr) return false;
		VMValue params[2] = {VMValue(static_cast<const void *>(handler)), VMValue(record)};
		int consumed = 0;
		VMReturn ret(&consumed);
		VMCall(func, params, 2, &ret, 1);
		return consumed != 0;
	}

	// Offers an input event to one list from last to first and stops at the first handler that
	// consumes it. Handlers with IsUiProcessor get GUI events only, the others get raw input only.
	bool RespondIn(const FEventManager &manager, const InputEventData &event)
	{
		if (manager.FirstHandler == nullptr) return false;
		bool uiProcessors = false;
		for (DStaticEventHandler *h = manager.FirstHandler; h != nullptr; h = h->next)
			uiProcessors = uiProcessors || h->IsUiProcessor;
		if (event.type == EV_GUI)
		{
			// The mouse subtypes go only to processors that asked for the mouse.
			const bool mouse = event.subtype >= 5 && event.subtype <= 24;
			for (DStaticEventHandler *h = manager.LastHandler; h != nullptr;)
			{
				// The predecessor is saved before the call, so the walk does not depend on what
				// the script does to its handler's links.
				DStaticEventHandler *prev = h->prev;
				// Both ends of the range count as mouse: subtypes 5 and 24 need RequireMouse,
				// while 4 and 25 go to any UI processor.
				if (h->IsUiProcessor && (!mouse || h->RequireMouse))
				{
					FUiEvent e(event);
					if (CallInput(UiProcessVirtual, h, &e)) return true;
				}
				h = prev;
			}
			// An unconsumed GUI event ends here and is not offered to InputProcess.
			return false;
		}
		// While a UI processor is listed it takes the mouse: motion and mouse buttons stop here.
		if (uiProcessors &&
		    (event.type == EV_Mouse || ((event.type == EV_KeyDown || event.type == EV_KeyUp) &&
		                                event.data1 >= 256 && event.data1 <= 263)))
			return true;
		// Keys outside the mouse button codes 256 to 263 get here even while a UI processor is
		// listed, so key code 65 still reaches the other handlers.
		for (DStaticEventHandler *h = manager.LastHandler; h != nullptr;)
		{
			DStaticEventHandler *prev = h->prev;
			if (!h->IsUiProcessor)
			{
				FInputEvent e(event);
				if (CallInput(InputProcessVirtual, h, &e)) return true;
			}
			h = prev;
		}
		return false;
	}
} // namespace

// Input asks the level's handlers before the engine-wide ones, the opposite of WalkStaticFirst, so
// the handler that draws last is asked first. Consuming the event in the level's list, which
// includes mouse input held back for a UI processor, keeps it from the engine-wide list.
bool FEventManager::Responder(const InputEventData &event)
{
	if (RespondIn(*this, event)) return true;
	return IncludesStaticHandlers() && RespondIn(EngineEventManager, event);
}

// ---- the service the libraries below reach the events through ----

namespace
{
	class FEventHandlers : public FEventHandlerService
	{
	public:
		bool CheckReplacement(FLevelLocals *level, PClassInfo *cls, PClassInfo *&replacement) override
		{
			return ManagerOf(level).CheckReplacement(cls, &replacement);
		}
		bool CheckReplacee(FLevelLocals *level, PClassInfo *&replacee, PClassInfo *cls) override
		{
			return ManagerOf(level).CheckReplacee(&replacee, cls);
		}
		void WorldThingSpawned(AActor *actor) override { ActorManager(actor).WorldThingSpawned(actor); }
		void WorldThingDied(AActor *actor, AActor *inflictor) override
		{
			ActorManager(actor).WorldThingDied(actor, inflictor);
		}
		void WorldThingRevived(AActor *actor) override { ActorManager(actor).WorldThingRevived(actor); }
		void WorldThingDamaged(AActor *actor, AActor *inflictor, AActor *source, int damage, FName type,
		                       int flags, double angle) override
		{
			ActorManager(actor).WorldThingDamaged(actor, inflictor, source, damage, type, flags, angle);
		}
		void WorldThingDestroyed(AActor *actor) override { ActorManager(actor).WorldThingDestroyed(actor); }
		void WorldLinePreActivated(FLevelLocals *level, Line *line, AActor *activator, int type,
		                           bool *shouldActivate) override
		{
			ManagerOf(level).WorldLinePreActivated(line, activator, type, shouldActivate);
		}
		void WorldLineActivated(FLevelLocals *level, Line *line, AActor *activator, int type) override
		{
			ManagerOf(level).WorldLineActivated(line, activator, type);
		}
		void WorldThingGround(AActor *actor, FState *crushedState) override
		{
			ActorManager(actor).WorldThingGround(actor, crushedState);
		}
		int WorldSectorDamaged(FLevelLocals *level, Sector *sector, AActor *source, int damage, FName type,
		                       int part, double x, double y, double z, bool isRadius) override
		{
			return ManagerOf(level).WorldSectorDamaged(sector, source, damage, type, part, x, y, z, isRadius);
		}
		int WorldLineDamaged(FLevelLocals *level, Line *line, AActor *source, int damage, FName type,
		                     int side, double x, double y, double z, bool isRadius) override
		{
			return ManagerOf(level).WorldLineDamaged(line, source, damage, type, side, x, y, z, isRadius);
		}
		// Only looks for an override of either damage event and runs no script. The look-ups stop
		// having any cost once one handler is found, because the remaining steps of the walk
		// short-circuit.
		bool HearsGeometryDamage(FLevelLocals *level) override
		{
			bool hears = false;
			WalkStaticFirst(ManagerOf(level),
			                [&](DStaticEventHandler *h)
			                {
				                hears = hears || WorldLineDamagedVirtual.Find(h) != nullptr ||
				                        WorldSectorDamagedVirtual.Find(h) != nullptr;
			                });
			return hears;
		}
		void WorldLightning(FLevelLocals *level) override { ManagerOf(level).WorldLightning(); }
		void PlayerDied(FLevelLocals *level, int player) override { ManagerOf(level).PlayerDied(player); }
		void PlayerRespawned(FLevelLocals *level, int player) override
		{
			ManagerOf(level).PlayerRespawned(player);
		}
		// The level is dereferenced without a fallback, so it must not be null, here as in
		// InitLevelHandlers.
		void LevelFreed(FLevelLocals *level) override { level->localEventManager.Shutdown(); }
		void InitLevelHandlers(FLevelLocals *level, bool newGame) override
		{
			level->localEventManager.InitHandlers(level, true);
			// The handlers must exist before NewGame can be told to them. Only the level's own
			// list hears it here.
			if (newGame) level->localEventManager.NewGame();
		}
	};
	FEventHandlers EventHandlers;
} // namespace

// May be called repeatedly: the service is installed each time, but the marker is added just once,
// so the list ends are not marked by duplicate entries.
void Events_InstallService()
{
	static bool marked = false;
	if (!marked)
	{
		GC::AddMarkerFunc(MarkEngineHandlers);
		marked = true;
	}
	EventHandlerService.Install(&EventHandlers);
}

// ---- natives ----

namespace
{
	void Handler_SetOrder(DStaticEventHandler *self, int order)
	{
		// Only stores the value. A handler's place is worked out in RegisterHandler, so a script
		// should set the order by the end of OnRegister; later changes do not move it.
		self->Order = order;
	}

	DStaticEventHandler *FindIn(const FEventManager &manager, PClassInfo *cls)
	{
		for (DStaticEventHandler *h = manager.FirstHandler; h != nullptr; h = h->next)
		{
			// The class must match exactly, so a derived handler is not found through its parent.
			// A null class finds nothing.
			if (cls != nullptr && h->GetClass() == cls) return h;
		}
		return nullptr;
	}

	DStaticEventHandler *StaticHandler_Find(PClassInfo *cls)
	{
		return FindIn(EngineEventManager, cls);
	}

	DStaticEventHandler *LevelHandler_Find(PClassInfo *cls)
	{
		return CurrentLevel != nullptr ? FindIn(CurrentLevel->localEventManager, cls) : nullptr;
	}

	bool Handler_SendNetworkEvent(const FString &name, int arg1, int arg2, int arg3)
	{
		return Events_SendNetworkEvent(name, arg1, arg2, arg3, false);
	}

	bool Handler_SendNetworkBuffer(FName command, DNetworkBuffer *buffer)
	{
		return WriteNetworkBuffer(command, buffer);
	}

	void Handler_SendInterfaceEvent(int player, const FString &name, int arg1, int arg2, int arg3)
	{
		// The call may run on all machines of a network game, but only the one whose console
		// player is addressed delivers the event.
		if (player != GameSessionService->ConsolePlayer()) return;
		if (CurrentLevel == nullptr) return;
		// Player -1 together with isUi true selects InterfaceProcess.
		CurrentLevel->localEventManager.Console(-1, name, arg1, arg2, arg3, false, true);
	}
} // namespace

DEFINE_NATIVE_METHOD(DStaticEventHandler, SetOrder, Handler_SetOrder);
DEFINE_NATIVE_STATIC(DStaticEventHandler, Find, StaticHandler_Find);
// The same script name searches a different list depending on the class it is bound to: this one
// looks at the current level's handlers, the one on DStaticEventHandler at the engine-wide ones.
DEFINE_NATIVE_STATIC(DEventHandler, Find, LevelHandler_Find);
DEFINE_NATIVE_STATIC(DEventHandler, SendNetworkEvent, Handler_SendNetworkEvent);
DEFINE_NATIVE_STATIC(DEventHandler, SendNetworkBuffer, Handler_SendNetworkBuffer);
DEFINE_NATIVE_STATIC(DEventHandler, SendInterfaceEvent, Handler_SendInterfaceEvent);
DEFINE_NATIVE_FIELD(DStaticEventHandler, Order);
DEFINE_NATIVE_FIELD(DStaticEventHandler, IsUiProcessor);
DEFINE_NATIVE_FIELD(DStaticEventHandler, RequireMouse);
