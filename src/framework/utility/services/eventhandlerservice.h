// FEventHandlerService: what the libraries below the game script bindings need of the event
// handlers: their say in which class replaces which when a class is about to be spawned, and the
// world events the simulation sends them. The game script bindings install their implementation
// at start-up; until then FNullEventHandlerService answers as a level without handlers.
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class AActor;
class PClassInfo;
struct FLevelLocals;
struct FState;
struct Line;
struct Sector;

class FEventHandlerService
{
public:
	virtual ~FEventHandlerService() = default;

	// Asks the handlers of `level` (the engine-wide ones first when it is the current level)
	// whether `cls` is replaced: they may change `replacement` (null: none). True when one of
	// them made its answer final, so that no further replacement applies.
	virtual bool CheckReplacement(FLevelLocals *level, PClassInfo *cls, PClassInfo *&replacement) = 0;
	// The reverse question: which class `cls` stands in for; `replacee` may be changed the same way.
	virtual bool CheckReplacee(FLevelLocals *level, PClassInfo *&replacee, PClassInfo *cls) = 0;

	// The thing events, sent to the handlers of the actor's level.
	virtual void WorldThingSpawned(AActor *actor) = 0;
	virtual void WorldThingDied(AActor *actor, AActor *inflictor) = 0;
	virtual void WorldThingRevived(AActor *actor) = 0;
	virtual void WorldThingDamaged(AActor *actor, AActor *inflictor, AActor *source, int damage, FName type,
	                               int flags, double angle) = 0;
	virtual void WorldThingDestroyed(AActor *actor) = 0;
	// A corpse crushed into `crushedState` (null: none).
	virtual void WorldThingGround(AActor *actor, FState *crushedState) = 0;
	// Before a line's special runs: a handler may clear `shouldActivate` to stop it.
	virtual void WorldLinePreActivated(FLevelLocals *level, Line *line, AActor *activator, int type,
	                                   bool *shouldActivate) = 0;
	virtual void WorldLineActivated(FLevelLocals *level, Line *line, AActor *activator, int type) = 0;
	// The damage a sector's or a line's health takes, as the handlers leave it.
	virtual int WorldSectorDamaged(FLevelLocals *level, Sector *sector, AActor *source, int damage,
	                               FName type, int part, double x, double y, double z, bool isRadius) = 0;
	virtual int WorldLineDamaged(FLevelLocals *level, Line *line, AActor *source, int damage, FName type,
	                             int side, double x, double y, double z, bool isRadius) = 0;
	// Whether a handler of `level` would hear WorldSectorDamaged or WorldLineDamaged now: when none
	// would, damage of nothing to a line or sector part has no effect at all, and the explosions
	// leave out the work of finding whether it reaches them. A service that answers those events
	// answers true here.
	virtual bool HearsGeometryDamage(FLevelLocals *) { return true; }
	virtual void WorldLightning(FLevelLocals *level) = 0;
	// -1 when the dying actor is no player's body.
	virtual void PlayerDied(FLevelLocals *level, int player) = 0;
	// A dead player of `level` was brought back in the same body.
	virtual void PlayerRespawned(FLevelLocals *level, int player) = 0;
	// The level is being freed: its handlers go first, so that they never hear its teardown.
	virtual void LevelFreed(FLevelLocals *level) = 0;
	// A map of `level` is about to be loaded: its handlers are made now, so that they hear its
	// things and players spawn; with `newGame` they are told a new game begins.
	virtual void InitLevelHandlers(FLevelLocals *level, bool newGame) = 0;
};

class FNullEventHandlerService : public FEventHandlerService
{
public:
	bool CheckReplacement(FLevelLocals *, PClassInfo *, PClassInfo *&) override { return false; }
	bool CheckReplacee(FLevelLocals *, PClassInfo *&, PClassInfo *) override { return false; }
	void WorldThingSpawned(AActor *) override {}
	void WorldThingDied(AActor *, AActor *) override {}
	void WorldThingRevived(AActor *) override {}
	void WorldThingDamaged(AActor *, AActor *, AActor *, int, FName, int, double) override {}
	void WorldThingDestroyed(AActor *) override {}
	void WorldThingGround(AActor *, FState *) override {}
	void WorldLinePreActivated(FLevelLocals *, Line *, AActor *, int, bool *) override {}
	void WorldLineActivated(FLevelLocals *, Line *, AActor *, int) override {}
	int WorldSectorDamaged(FLevelLocals *, Sector *, AActor *, int damage, FName, int, double, double, double,
	                       bool) override
	{
		return damage;
	}
	int WorldLineDamaged(FLevelLocals *, Line *, AActor *, int damage, FName, int, double, double, double,
	                     bool) override
	{
		return damage;
	}
	bool HearsGeometryDamage(FLevelLocals *) override { return false; }
	void WorldLightning(FLevelLocals *) override {}
	void PlayerDied(FLevelLocals *, int) override {}
	void PlayerRespawned(FLevelLocals *, int) override {}
	void LevelFreed(FLevelLocals *) override {}
	void InitLevelHandlers(FLevelLocals *, bool) override {}
};

inline constinit FNullEventHandlerService NullEventHandlerService;
inline constinit TServiceSlot<FEventHandlerService> EventHandlerService{NullEventHandlerService};
