// The script natives of damage, death and friendship: the native bodies of the script virtuals
// DamageMobj, Die and OkayToSwitchTarget, the pain roll, the friendship predicates and the
// monster AI's movement, look, attack and chase actions.
#include "simulation/records/actor.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/actors/monsterai.h"
#include "framework/scriptruntime/vm/nativebinder.h"

static int Actor_DamageMobj(AActor *self, AActor *inflictor, AActor *source, int damage, FName mod, int flags,
                            double angle)
{
	return self->DamageMobj(inflictor, source, damage, mod, flags, angle);
}

static void Actor_Die(AActor *self, AActor *source, AActor *inflictor, int dmgflags, FName mod)
{
	self->Die(source, inflictor, dmgflags, mod);
}

static bool Actor_OkayToSwitchTarget(AActor *self, AActor *other)
{
	return self->OkayToSwitchTarget(other);
}

static bool Actor_TriggerPainChance(AActor *self, FName mod, bool forcedPain)
{
	return self->TriggerPainChance(mod, forcedPain, true);
}

static bool Actor_isTeammate(AActor *self, TNotNull<AActor, "other"> other)
{
	return self->isTeammate(other);
}

static FName Actor_GetSpecies(AActor *self)
{
	return self->GetSpecies();
}

static bool Actor_isFriend(AActor *self, TNotNull<AActor, "other"> other)
{
	return self->isFriend(other);
}

static bool Actor_isHostile(AActor *self, TNotNull<AActor, "other"> other)
{
	return self->isHostile(other);
}

static void Actor_CopyFriendliness(AActor *self, AActor *other, bool changeTarget, bool resetHealth)
{
	self->CopyFriendliness(other, changeTarget, resetHealth);
}

// A player's shot pushes by the kickback of the weapon in hand; every other source by the game's.
static int Actor_GetKickbackOf(AActor *, AActor *source)
{
	AActor *weapon = source != nullptr && source->player != nullptr
	                     ? AActor::Checked(source->player->ReadyWeapon)
	                     : nullptr;
	if (weapon != nullptr)
	{
		static const FName nameKickback("Kickback");
		if (const int32_t *kickback =
		        static_cast<const int32_t *>(weapon->GetScriptVariable(nameKickback, nullptr)))
			return *kickback;
	}
	return gameinfo.defKickback;
}

DEFINE_NATIVE_METHOD_VM_ONLY(AActor, DamageMobj, Actor_DamageMobj);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, Die, Actor_Die);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, OkayToSwitchTarget, Actor_OkayToSwitchTarget);
DEFINE_NATIVE_METHOD(AActor, TriggerPainChance, Actor_TriggerPainChance);
DEFINE_NATIVE_METHOD(AActor, isTeammate, Actor_isTeammate);
DEFINE_NATIVE_METHOD(AActor, GetSpecies, Actor_GetSpecies);
DEFINE_NATIVE_METHOD(AActor, isFriend, Actor_isFriend);
DEFINE_NATIVE_METHOD(AActor, isHostile, Actor_isHostile);
DEFINE_NATIVE_METHOD(AActor, CopyFriendliness, Actor_CopyFriendliness);
DEFINE_NATIVE_METHOD(AActor, GetKickbackOf, Actor_GetKickbackOf);

// ---- the monster AI ----

static bool Actor_MonsterMove(AActor *self)
{
	return self->MonsterMove();
}

static void Actor_NewChaseDir(AActor *self)
{
	P_NewChaseDir(self);
}

static void Actor_RandomChaseDir(AActor *self)
{
	self->RandomChaseDir();
}

static void Actor_A_Wander(AActor *self, int flags)
{
	self->A_Wander(flags);
}

static void Actor_A_Look(AActor *self)
{
	self->A_Look();
}

static void Actor_A_ClearLastHeard(AActor *self)
{
	self->LastHeard = nullptr;
}

static bool Actor_CheckMeleeRange(AActor *self, double range)
{
	return self->CheckMeleeRange(range);
}

static bool Actor_CheckMissileRange(AActor *self)
{
	return self->CheckMissileRange();
}

// Without limits or offsets the game's own turn to the target; with any, A_Face's.
static void Actor_A_FaceTarget(AActor *self, double maxTurn, double maxPitch, double angleOffset,
                               double pitchOffset, int flags, double zOffset)
{
	if (maxTurn == 0 && maxPitch == 270 && angleOffset == 0 && pitchOffset == 0 && flags == 0 && zOffset == 0)
		self->FaceTarget();
	else
		self->A_Face(AActor::Checked(self->target), maxTurn, maxPitch, angleOffset, pitchOffset, flags,
		             zOffset);
}

static void Actor_A_ClassBossHealth(AActor *self)
{
	self->A_ClassBossHealth();
}

static void Actor_A_Pain(AActor *self)
{
	self->A_Pain();
}

// The chase of the labelled forms: a chase that may raise corpses ends where it raised one.
static void LabelledChase(AActor *self, FState *meleestate, FState *missilestate, int flags)
{
	if ((flags & CHASE_RAISECORPSES) && self->A_CheckForResurrection(false, nullptr, FSoundIndex())) return;
	self->DoChase(flags & CHASE_STRAFE, meleestate, missilestate, !(flags & CHASE_SILENT),
	              flags & CHASE_QUICKTICS, flags & CHASE_STATIONARY, flags);
}

// The state labels are resolved in the actor's class; an unknown one gives no state.
static void Actor_A_DoChase(AActor *self, int melee, int missile, int flags)
{
	LabelledChase(self, PClassInfo::FindStateByLabelIndex(melee, self->GetClass()),
	              PClassInfo::FindStateByLabelIndex(missile, self->GetClass()), flags);
}

// Both labels left at their default marker (the label of the one name "_a_chase_default") and no
// flags chase as the game's monsters do, with the class's own melee and missile states; any other
// call is the labelled chase. A label left at its marker there still means the class's own state:
// add-ons write A_Chase(flags: CHF_FASTCHASE) for a monster that strafes and still attacks.
static void Actor_A_Chase(AActor *self, int melee, int missile, int flags)
{
	constexpr int NamedLabel = 0x10000000;
	const int marker = NamedLabel + int(NAME_a_chase_default);
	if (melee == marker && missile == marker && flags == 0)
	{
		self->DoChase(false, self->MeleeState, self->MissileState, true, gameinfo.nightmarefast, false, 0);
		return;
	}
	LabelledChase(
	    self, melee == marker ? self->MeleeState : PClassInfo::FindStateByLabelIndex(melee, self->GetClass()),
	    missile == marker ? self->MissileState : PClassInfo::FindStateByLabelIndex(missile, self->GetClass()),
	    flags);
}

static void Actor_A_FastChase(AActor *self)
{
	self->DoChase(true, self->MeleeState, self->MissileState, true, true, false, 0);
}

static void Actor_A_ExtChase(AActor *self, bool usemelee, bool usemissile, bool playactive,
                             bool nightmarefast)
{
	self->DoChase(false, usemelee ? self->MeleeState : nullptr, usemissile ? self->MissileState : nullptr,
	              playactive, nightmarefast, false, 0);
}

DEFINE_NATIVE_METHOD(AActor, MonsterMove, Actor_MonsterMove);
DEFINE_NATIVE_METHOD(AActor, NewChaseDir, Actor_NewChaseDir);
DEFINE_NATIVE_METHOD(AActor, RandomChaseDir, Actor_RandomChaseDir);
DEFINE_NATIVE_METHOD(AActor, A_Wander, Actor_A_Wander);
DEFINE_NATIVE_METHOD(AActor, A_Look, Actor_A_Look);
DEFINE_NATIVE_METHOD(AActor, A_ClearLastHeard, Actor_A_ClearLastHeard);
DEFINE_NATIVE_METHOD(AActor, CheckMeleeRange, Actor_CheckMeleeRange);
DEFINE_NATIVE_METHOD(AActor, CheckMissileRange, Actor_CheckMissileRange);
DEFINE_NATIVE_METHOD(AActor, A_FaceTarget, Actor_A_FaceTarget);
DEFINE_NATIVE_METHOD(AActor, A_Pain, Actor_A_Pain);
DEFINE_NATIVE_METHOD(AActor, A_ClassBossHealth, Actor_A_ClassBossHealth);
DEFINE_NATIVE_METHOD(AActor, A_Chase, Actor_A_Chase);
DEFINE_NATIVE_METHOD(AActor, A_DoChase, Actor_A_DoChase);
DEFINE_NATIVE_METHOD(AActor, A_FastChase, Actor_A_FastChase);
DEFINE_NATIVE_METHOD(AActor, A_ExtChase, Actor_A_ExtChase);
