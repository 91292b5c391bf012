// The script natives of damage, death and friendship: the native bodies of the script virtuals
// DamageMobj, Die and OkayToSwitchTarget, the pain roll and the friendship predicates.
#include "actor.h"
#include "mapinfo/gameinfo.h"
#include "nativebinder.h"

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

static bool Actor_isTeammate(AActor *self, AActor *other)
{
	return self->isTeammate(other);
}

static FName Actor_GetSpecies(AActor *self)
{
	return self->GetSpecies();
}

static bool Actor_isFriend(AActor *self, AActor *other)
{
	return self->isFriend(other);
}

static bool Actor_isHostile(AActor *self, AActor *other)
{
	return self->isHostile(other);
}

static void Actor_CopyFriendliness(AActor *self, AActor *other, bool changeTarget, bool resetHealth)
{
	self->CopyFriendliness(other, changeTarget, resetHealth);
}

// The weapons' own kickback comes with the weapons of the player record; the game's serves
// every source until then.
static int Actor_GetKickbackOf(AActor *, AActor *)
{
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
