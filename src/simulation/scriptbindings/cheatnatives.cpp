// The suicide thinker and the natives of the pawn's cheat functions.
#include "simulation/scriptbindings/cheatnatives.h"

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"

IMPLEMENT_CLASS(DSuicider, false, true)
IMPLEMENT_POINTERS_START(DSuicider)
IMPLEMENT_POINTER(Pawn)
IMPLEMENT_POINTERS_END

void Cheat_Suicide(player_t *player)
{
	AActor *pawn = player != nullptr ? AActor::Checked(player->mo) : nullptr;
	if (pawn == nullptr || pawn->Level == nullptr) return;
	DThinker *thinker = pawn->Level->NewThinker(RUNTIME_CLASS(DSuicider), STAT_DEFAULT);
	static_cast<DSuicider *>(thinker)->Pawn = pawn;
}

void DSuicider::Tick()
{
	AActor *pawn = AActor::Checked(Pawn);
	if (pawn == nullptr)
	{
		Destroy();
		return;
	}
	pawn->flags |= AF1_SHOOTABLE;
	pawn->flags2 &= ~AF2_INVULNERABLE;
	const double factor = pawn->DamageFactor;
	pawn->DamageFactor = 1.0;
	pawn->CallDamageMobj(pawn, pawn, 1000000, FName("Suicide"), 0, 0);
	if (AActor *still = AActor::Checked(Pawn))
	{
		still->DamageFactor = factor;
		if (still->health <= 0) still->flags &= ~AF1_SHOOTABLE;
	}
	Destroy();
}

void DSuicider::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("pawn", Pawn);
}

// ---- the script natives ----

namespace
{
	bool GiveableItem(PClassInfo *cls)
	{
		return cls != nullptr && !cls->bAbstract && GameBaseClasses.Inventory != nullptr &&
		       cls->IsDescendantOf(GameBaseClasses.Inventory) && cls->FindStateByString("Spawn") != nullptr;
	}

	PClassInfo *Actor_CheatItemClass(PClassInfo *kind, bool directChild, int index)
	{
		if (kind == nullptr || index < 0) return nullptr;
		int seen = 0;
		for (PClassInfo *cls : PClassInfo::AllClasses)
		{
			if (!GiveableItem(cls)) continue;
			if (directChild ? cls->ParentClass != kind : !cls->IsDescendantOf(kind)) continue;
			if (seen++ == index) return cls;
		}
		return nullptr;
	}

	bool HasSubclass(const PClassInfo *cls)
	{
		for (const PClassInfo *other : PClassInfo::AllClasses)
			if (other->ParentClass == cls) return true;
		return false;
	}

	// Whether giving "all" of a kind hands out `type`: not the kind itself, nor a base class below
	// it that other classes build on and that only inherits its look (DoomWeapon, DoomKey), nor
	// another game's key, whose picture the loaded data lacks (Heretic's keys in Doom; the status
	// bar could not show it either). A weapon is given without its picture: Freedoom 2 has none of
	// the pistol lying about, and the fist never lies about at all.
	bool Actor_CheatGivesAsKind(PClassInfo *type, PClassInfo *kind)
	{
		if (type == nullptr || kind == nullptr || type == kind) return false;
		const FState *spawn = type->FindStateByString("Spawn");
		if (spawn == nullptr) return false;
		PClassInfo *owner = FState::FindOwnerFrom(spawn, type);
		const bool ownLook = owner != nullptr && owner != kind && owner->IsDescendantOf(kind);
		if (!ownLook && HasSubclass(type)) return false;
		if (GameBaseClasses.Key == nullptr || !type->IsDescendantOf(GameBaseClasses.Key)) return true;
		// The first three sprites are the engine's own: none of them asks for pictures.
		const int sprite = spawn->sprite;
		return sprite >= 0 && unsigned(sprite) < SpriteDefTable.Size() &&
		       (sprite <= 2 || SpriteDefTable[sprite].numframes > 0);
	}

	PClassInfo *Actor_CheatFindItemClass(const FString &name)
	{
		PClassInfo *cls = PClassInfo::FindClass(name.GetText());
		return cls != nullptr && !cls->bAbstract && GameBaseClasses.Inventory != nullptr &&
		               cls->IsDescendantOf(GameBaseClasses.Inventory)
		           ? cls
		           : nullptr;
	}

	void PlayerPawn_CheatSuicide(AActor *self)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (players[i].mo == self)
			{
				Cheat_Suicide(&players[i]);
				return;
			}
		}
	}
} // namespace

DEFINE_NATIVE_STATIC(AActor, CheatItemClass, Actor_CheatItemClass);
DEFINE_NATIVE_STATIC(AActor, CheatFindItemClass, Actor_CheatFindItemClass);
DEFINE_NATIVE_STATIC(AActor, CheatGivesAsKind, Actor_CheatGivesAsKind);
DEFINE_NATIVE_METHOD(APlayerPawn, CheatSuicide, PlayerPawn_CheatSuicide);
