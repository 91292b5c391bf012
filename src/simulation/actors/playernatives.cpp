// What scripts ask of players and their bodies beyond the record's fields: the hitscan aim of
// a player's weapons, the weapon slots a weapon choice walks, and the per-class pain flash.
#include "simulation/records/actor.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerclasses.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/gamedata/weaponslots.h"
#include "simulation/records/dmflags.h"

double AActor::BulletSlope(FTranslatedLineTarget *pLineTarget, int aimflags)
{
	FTranslatedLineTarget local;
	FTranslatedLineTarget &t = pLineTarget != nullptr ? *pLineTarget : local;
	aimflags &= ~0x80;
	static const double offsets[3] = {0, 5.625, -5.625};
	double pitch = 0;
	for (int i = 0; i < 3; i++)
	{
		pitch = AimLineAttack(angle + offsets[i], 1024, &t, 0, aimflags);
		if (t.linetarget != nullptr) break;
		if (i == 0 && player != nullptr)
		{
			// With free look the player aims by looking, unless auto-aim is wanted: the rule
			// forbids it, or the player's own setting (0 to 0.5 degrees) turns it off.
			const uint32_t dmflags = uint32_t(GameRuleInt("dmflags"));
			const FLevelLocals *level = CurrentLevel;
			const bool levelForbids = level != nullptr && (level->flags & LEVEL_FREELOOK_NO);
			const bool freelook =
			    !(dmflags & DF_NOFREELOOK) && ((dmflags & DF_ALLOWFREELOOK) || !levelForbids);
			const bool noautoaim = (uint32_t(GameRuleInt("dmflags2")) & DF2_NOAUTOAIM) != 0;
			const double autoaim = PlayerAutoaim(player);
			if (freelook && (noautoaim || (autoaim >= 0 && autoaim <= 0.5))) break;
		}
	}
	return pitch;
}

namespace
{
	// The script struct is shorter than the record (no padding): the result goes field by field.
	double Actor_BulletSlope(AActor *self, FTranslatedLineTarget *target, int aimflags)
	{
		FTranslatedLineTarget t;
		const double pitch = self->BulletSlope(&t, aimflags);
		if (target != nullptr)
		{
			target->linetarget = t.linetarget;
			target->SourceAngle = t.SourceAngle;
			target->AttackAngle = t.AttackAngle;
			target->unlinked = t.unlinked;
		}
		return pitch;
	}

	FWeaponSlotList *SlotOf(AActor *self, int slot)
	{
		if (self->player == nullptr || slot < 0 || slot >= NUM_WEAPON_SLOTS) return nullptr;
		const int n = int(self->player - players);
		if (n < 0 || n >= MAXPLAYERS) return nullptr;
		return &players[n].weapons.Slots[slot];
	}

	int PlayerPawn_WeaponSlotSize(AActor *self, int slot)
	{
		const FWeaponSlotList *list = SlotOf(self, slot);
		return list != nullptr ? list->Size() : 0;
	}

	PClassInfo *PlayerPawn_WeaponSlotWeapon(AActor *self, int slot, int index)
	{
		const FWeaponSlotList *list = SlotOf(self, slot);
		return list != nullptr ? list->GetWeapon(index) : nullptr;
	}

	int PlayerPawn_GetPainFlashForType(AActor *self, int type)
	{
		return int(GetPainFlash(self->GetClass(), FName(ENamedName(type))));
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, BulletSlope, Actor_BulletSlope);
DEFINE_NATIVE_METHOD(APlayerPawn, WeaponSlotSize, PlayerPawn_WeaponSlotSize);
DEFINE_NATIVE_METHOD(APlayerPawn, WeaponSlotWeapon, PlayerPawn_WeaponSlotWeapon);
DEFINE_NATIVE_METHOD(APlayerPawn, GetPainFlashForType, PlayerPawn_GetPainFlashForType);
