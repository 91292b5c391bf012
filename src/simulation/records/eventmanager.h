// FEventManager: one ordered list of event handlers. The engine-wide one holds the static
// handlers; every level owns one for its own. The members are the game script bindings'
// (src/simulation/scriptbindings/eventhandlers.cpp); nothing below them calls these.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"

class AActor;
class DStaticEventHandler;
class PClassInfo;
struct FLevelLocals;
struct InputEventData;
struct FNetworkCommand;
struct FState;
struct Line;
struct Sector;

struct FEventManager
{
	FLevelLocals *Level = nullptr;
	DStaticEventHandler *FirstHandler = nullptr;
	DStaticEventHandler *LastHandler = nullptr;

	bool RegisterHandler(DStaticEventHandler *handler);
	bool UnregisterHandler(DStaticEventHandler *handler);
	bool IsHandlerRegistered(DStaticEventHandler *handler) const;
	bool RegisterHandlerClass(PClassInfo *cls);
	void InitHandlers(FLevelLocals *level, bool mapSpecific);
	void Shutdown();
	bool IncludesStaticHandlers() const;
	bool CheckUiProcessors() const;
	bool CheckRequireMouse() const;
	void OnRegister();

	void OnEngineInitialize();
	void WorldLoaded();
	void WorldUnloaded(const FString &nextMap);
	void WorldThingSpawned(AActor *actor);
	void WorldThingDied(AActor *actor, AActor *inflictor);
	void WorldThingGround(AActor *actor, FState *crushedState);
	void WorldThingRevived(AActor *actor);
	void WorldThingDamaged(AActor *actor, AActor *inflictor, AActor *source, int damage, FName damageType,
	                       int flags, double angle);
	void WorldThingDestroyed(AActor *actor);
	void WorldLinePreActivated(Line *line, AActor *activator, int activationType, bool *shouldActivate);
	void WorldLineActivated(Line *line, AActor *activator, int activationType);
	int WorldSectorDamaged(Sector *sector, AActor *source, int damage, FName damageType, int part, double x,
	                       double y, double z, bool isRadius);
	int WorldLineDamaged(Line *line, AActor *source, int damage, FName damageType, int side, double x,
	                     double y, double z, bool isRadius);
	void WorldLightning();
	void WorldTick();
	// Sent by the status bar's drawing with its HUD state, over what it draws and under it.
	void RenderOverlay(int hudState);
	void RenderUnderlay(int hudState);
	void PlayerEntered(int playerNumber, bool isReturn);
	void PlayerSpawned(int playerNumber);
	void PlayerRespawned(int playerNumber);
	void PlayerDied(int playerNumber);
	void PlayerDisconnected(int playerNumber);
	void UiTick();
	void PostUiTick();
	void Console(int player, const FString &name, int arg1, int arg2, int arg3, bool isManual, bool isUi);
	void NetworkCommandProcess(FNetworkCommand &command);
	bool CheckReplacement(PClassInfo *replacee, PClassInfo **replacement);
	bool CheckReplacee(PClassInfo **replacee, PClassInfo *replacement);
	void NewGame();
	// The input walk: UI processors first for GUI events, the others for the rest, the highest
	// Order first, this list before the engine-wide one. True when a handler took the event.
	bool Responder(const InputEventData &event);
};

// The manager of the static handlers.
extern FEventManager EngineEventManager;
