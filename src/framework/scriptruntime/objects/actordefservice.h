// FActorDefinitionService: what the object model, the VM and the game serializer need of the
// actor definitions: the actor class, the states each actor class owns, sprite names and the
// game's rule for "Morph" overrides. The actor-definition subsystem installs its implementation
// at start-up; until then FNullActorDefinitionService answers as a game with no actors.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class PClassInfo;
class PType;
struct FState;

class FActorDefinitionService
{
public:
	virtual ~FActorDefinitionService() = default;

	// The descriptor of AActor: actor class references and state owners must derive from it.
	virtual PClassInfo *ActorClass() = 0;
	// The actor class whose own state list contains the state, or null.
	virtual PClassInfo *FindStateOwner(const FState *state) = 0;
	// An actor class's own states: a contiguous array and its count (count 0 when none).
	virtual FState *OwnedStates(PClassInfo *cls, int32_t &count) = 0;
	// A sprite id as text, as the VM's sprite-to-string cast shows it.
	virtual void SpriteIdToString(FString *out, uint32_t sprite) = 0;
	// Lets an override of "Morph" narrow one argument's class: the function's name, the argument's
	// index (the implicit self being 0), the overriding and the overridden argument's types.
	virtual bool AllowMorphOverrideArgument(FName funcname, int argindex, PType *overriding,
	                                        PType *overridden) = 0;
};

class FNullActorDefinitionService : public FActorDefinitionService
{
public:
	PClassInfo *ActorClass() override { return nullptr; }
	PClassInfo *FindStateOwner(const FState *) override { return nullptr; }
	FState *OwnedStates(PClassInfo *, int32_t &count) override
	{
		count = 0;
		return nullptr;
	}
	// The number, since there is no sprite list to name it.
	void SpriteIdToString(FString *out, uint32_t sprite) override { out->Format("%d", int(sprite)); }
	bool AllowMorphOverrideArgument(FName, int, PType *, PType *) override { return false; }
};

inline constinit FNullActorDefinitionService NullActorDefinitionService;
inline constinit TServiceSlot<FActorDefinitionService> ActorDefinitionService{NullActorDefinitionService};
