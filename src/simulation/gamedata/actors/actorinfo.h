// ActorInfo: the class-level data of an actor class that is no per-actor field (states and
// labels, replacement links, numbers, damage factors, pain chances, drop items). It lives at the
// start of the class's metadata block as the field "*" of type PActorInfo, which tells the object
// model how to create, inherit and destroy it. Also the creation of an actor class's defaults.
#pragma once

#include <cstdint>
#include <utility>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/objects/types.h"

class PClassInfo;
class FIntCVar;

// One drop item of a class: the chain is shared by the classes that inherit it.
struct FDropItem
{
	FDropItem *Next;
	FName Name;
	int Probability; // out of 255
	int Amount;      // -1: the item's own default
};

struct ActorInfo
{
	TDynArray<void *> RendererData; // released with the record; the definitions never touch it
	PClassInfo *Replacement = nullptr;
	PClassInfo *Replacee = nullptr;
	FState *OwnedStates = nullptr;
	int32_t NumOwnedStates = 0;
	bool SkipSuperUsed = false;
	uint8_t GameMask = 0; // Doom 1, Heretic 2, Hexen 4, Strife 8, Chex 16; 0 = all
	uint16_t SpawnID = 0;
	uint16_t ConversationID = 0;
	int16_t DoomEdNum = -1;
	int32_t InfightingGroup = 0;
	int32_t ProjectileGroup = 0;
	int32_t SplashGroup = 0;
	FStateLabelList *StateList = nullptr;
	// Inherited: copied from the parent's record when a class is created.
	TDynArray<std::pair<FName, double>> DamageFactors; // the entry for None is the generic factor
	TDynArray<std::pair<FName, int32_t>> PainChances;
	TDynArray<PClassInfo *> VisibleToPlayerClass;
	FDropItem *DropItems = nullptr; // shared with the parent, not copied
	FIntCVar *DistanceCheck = nullptr;
	FString DisplayName;
	uint8_t DefaultStateUsage = 0; // use flags of state blocks without qualifiers

	ActorInfo() = default;
	// The inheriting copy: only the inherited fields come from `parent`.
	explicit ActorInfo(const ActorInfo &parent);
	~ActorInfo();
	ActorInfo &operator=(const ActorInfo &) = delete;

	// The damage factor of a damage type (None: the generic factor), replacing an earlier one.
	void SetDamageFactor(FName type, double factor);
	// The pain chance of a damage type: an earlier entry takes any value, a new one is added only
	// for a chance of 0 or more, held at 256 at most.
	void SetPainChance(FName type, int chance);

	// This class's own states, or null when `state` is not one of them.
	bool OwnsState(const FState *state) const
	{
		return state >= OwnedStates && state < OwnedStates + NumOwnedStates;
	}
};

// The type of the metadata field "*".
class PActorInfo : public PCompoundType
{
public:
	PActorInfo();

	void SetDefaultValue(void *base, unsigned offset, FSpecialInitList *special = nullptr) override;
	void InitializeValue(void *addr, const void *def) const override;
	void DestroyValue(void *addr) const override;
};

// The name of the metadata field that holds a class's ActorInfo.
inline constexpr const char ActorInfoFieldName[] = "*";

// Adds the field "*" to the metadata of `actorclass` (the class named Actor) as its first
// metadata field, creating and registering the PActorInfo type on first use. The game compiler
// calls it while preparing that class; every actor class inherits the field. Returns false when
// the class already has the field or has no script type yet.
bool AddActorInfoField(PClassInfo *actorclass);

// The base actor class ("Actor"), or null before it is registered.
PClassInfo *GetActorBaseClass();

// Creates the defaults object and the metadata block of an actor class from its parent's.
// Classes not derived from Actor get the object model's generic initialisation only. Runs the
// class's BuildSpecialInits itself, so the caller must not run it again for the class.
void InitializeActorDefaults(PClassInfo *cls);
