// FActorSaveService: the actor's own savegame keys and the relink after a load, the bodies of
// AActor::Serialize and AActor::PostSerialize. The keys use the game serializer's value forms
// (sectors, lines, states, classes, terrains, special arguments), so the provider lives with it
// in the game library (Game_InstallActorSaveService); until it is installed
// FNullActorSaveService stores only the thinker part and relinks nothing.
#pragma once

#include "simulation/records/actor.h"
#include "framework/utility/services/serviceslot.h"

class FActorSaveService
{
public:
	virtual ~FActorSaveService() = default;

	// Writes or reads the actor's keys after the thinker's own.
	virtual void Serialize(AActor *actor, FSerializer &arc) = 0;
	// After a level was read: back into the sector and block lists and the thing-id hash.
	virtual void PostSerialize(AActor *actor) = 0;
};

class FNullActorSaveService : public FActorSaveService
{
public:
	void Serialize(AActor *, FSerializer &) override {}
	void PostSerialize(AActor *) override {}
};

inline constinit FNullActorSaveService NullActorSaveService;
inline constinit TServiceSlot<FActorSaveService> ActorSaveService{NullActorSaveService};
