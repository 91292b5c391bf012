// Player pawns: class choice, the per-life reset, the reference hand-over from an old body and
// the weapon layer set-up of a new body.
#include "simulation/actors/playerpawn.h"

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/internal/actorrandom.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	// False for everything while the PlayerPawn class is not set, which makes the helpers below
	// return their fallback or null.
	bool IsPawn(AActor *actor)
	{
		return actor != nullptr && GameBaseClasses.PlayerPawn != nullptr &&
		       actor->GetClass()->IsDescendantOf(GameBaseClasses.PlayerPawn);
	}

	// The destroyed check comes first, so a slot that points at a destroyed old body ends up null
	// and does not pass to the new one.
	template <class T> void Replace(T *&slot, AActor *oldPawn, AActor *newPawn)
	{
		if (slot != nullptr && static_cast<DObject *>(slot)->IsDestroyed()) slot = nullptr;
		if (slot == oldPawn) slot = newPawn;
	}
} // namespace

// The value is read through a double pointer without a type check, so the field must be a script
// double. Any exception from the look-up becomes the fallback.
double P_PawnDouble(AActor *pawn, const char *field, double fallback)
{
	if (pawn == nullptr || !IsPawn(pawn)) return fallback;
	try
	{
		return *static_cast<double *>(pawn->GetScriptVariable(FName(field), nullptr));
	}
	catch (...)
	{
		return fallback;
	}
}

PClassInfo *P_ChoosePlayerClass(int playernum, bool deathmatch, int singlePlayerChoice)
{
	player_t &player = players[playernum];
	if (player.cls != nullptr) return player.cls;
	const unsigned count = PlayerClasses.Size();
	if (count == 0) return nullptr;
	int index = 0;
	if (count >= 2)
	{
		if (deathmatch)
		{
			// With three classes, a setting of 5 or -1 draws a random byte: 200 gives 200 % 3 = 2.
			// A valid setting draws nothing from the generator.
			index = player.UserPlayerClass;
			// A setting past the list counts as random, like a negative one.
			if (index < 0 || unsigned(index) >= count)
				index = int((pr_multiclasschoice.GenRand32() & 255) % count);
		}
		else
		{
			// A choice outside the list falls back to class 0 here; it is not random as in
			// deathmatch.
			index = singlePlayerChoice >= 0 && unsigned(singlePlayerChoice) < count ? singlePlayerChoice : 0;
		}
	}
	// The number and the class pointer are set together because other code reads one or the other:
	// P_PlayerSkin goes by the number.
	player.CurrentPlayerClass = uint8_t(index);
	player.cls = PlayerClasses[index].Type;
	return player.cls;
}

// Fields not named here, such as frags and killcount, carry over from the old body.
void P_ResetPlayerForNewBody(player_t &p, AActor *pawn, float fov)
{
	p.camera = pawn;
	p.playerstate = PST_LIVE;
	p.refire = 0;
	p.damagecount = 0;
	p.bonuscount = 0;
	p.morphTics = 0;
	p.MorphedPlayerClass = nullptr;
	p.MorphStyle = 0;
	p.MorphExitFlash = nullptr;
	p.extralight = 0;
	p.fixedcolormap = -1;
	p.fixedlightlevel = -1;
	p.viewheight = P_PawnDouble(pawn, "ViewHeight", 41);
	p.inconsistent = 0;
	p.attacker = nullptr;
	p.spreecount = 0;
	p.multicount = 0;
	p.lastkilltime = 0;
	p.BlendR = p.BlendG = p.BlendB = p.BlendA = 0.f;
	p.Vel = DVector2(0, 0);
	p.DesiredFOV = p.FOV = fov;
	p.MinPitch = p.MaxPitch = 0;
	p.MUSINFOactor = nullptr;
	// P_CheckMusicChange takes a negative count as nothing due, whereas 0 would count as due.
	p.MUSINFOtics = -1;
	if (p.crouchfactor != 1)
	{
		p.crouching = 0;
		p.crouchdir = 0;
		p.crouchviewdelta = 0;
		p.crouchfactor = 1;
		p.crouchoffset = 0;
		p.viewheight = P_PawnDouble(pawn, "ViewHeight", 41);
	}
}

void AActor::ReplacePawnReferences(AActor *oldPawn, AActor *newPawn, bool alsoDefaults)
{
	if (oldPawn == nullptr || newPawn == nullptr || oldPawn == newPawn) return;
	if (!IsPawn(oldPawn) || !IsPawn(newPawn)) return;
	P_ReplaceActorReferences(oldPawn->Level, oldPawn, newPawn, alsoDefaults);
}

// Player records and sectors are handled by name; then every live object on the collector's list
// swaps its own pointers. alsoDefaults reaches just that last step.
void P_ReplaceActorReferences(FLevelLocals *level, AActor *oldPawn, AActor *newPawn, bool alsoDefaults)
{
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		player_t &p = players[i];
		if (p.mo == nullptr && p.camera == nullptr) continue;
		Replace(p.mo, oldPawn, newPawn);
		Replace(p.poisoner, oldPawn, newPawn);
		Replace(p.attacker, oldPawn, newPawn);
		Replace(p.camera, oldPawn, newPawn);
		Replace(p.ConversationNPC, oldPawn, newPawn);
		Replace(p.ConversationPC, oldPawn, newPawn);
	}
	if (level != nullptr)
	{
		for (Sector &sector : level->sectors)
		{
			if (sector.SoundTarget == oldPawn) sector.SoundTarget = newPawn;
		}
	}
	for (DObject *obj = GC::Root; obj != nullptr; obj = obj->ObjNext)
	{
		// The list can still hold destroyed objects, and these are passed over.
		if (!obj->IsDestroyed()) obj->PointerSubstitution(oldPawn, newPawn, alsoDefaults);
	}
}

// The old layers go first. With `raised` no weapon change is left pending; without it the ready
// weapon becomes the pending one for BringUpWeapon to raise.
void player_t::SetupPSprites(bool raised)
{
	DestroyPSprites();
	PendingWeapon = raised ? WeaponNoChange() : ReadyWeapon;
	AActor *pawn = mo;
	if (pawn == nullptr || GameBaseClasses.PlayerPawn == nullptr) return;
	if (VMFunction *func = P_PawnVirtual(pawn, "BringUpWeapon"))
	{
		VMValue params[1] = {VMValue(static_cast<const void *>(pawn))};
		VMCall(func, params, 1, nullptr, 0);
	}
}

// The index is looked up in PlayerPawn and then used in the body's own table, where a subclass
// keeps its override at the same place. The range check covers a name that was not found.
VMFunction *P_PawnVirtual(AActor *pawn, const char *name)
{
	if (!IsPawn(pawn)) return nullptr;
	const int index = GetVirtualIndex(GameBaseClasses.PlayerPawn, name);
	PClassInfo *cls = pawn->GetClass();
	if (index < 0 || unsigned(index) >= cls->Virtuals.Size()) return nullptr;
	return cls->Virtuals[index];
}
