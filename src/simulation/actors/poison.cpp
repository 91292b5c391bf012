// Poison: what a poisonous hit stores on an actor (the actor tic deals it at the stored period)
// and on a player (the game's scripts run the player's poison steps through PoisonDamage).
#include <algorithm>
#include <cstdint>

#include "simulation/records/actor.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "simulation/actors/damage.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/vm/vm.h"

// Keeps poison in two separate stores, one on the actor and one on the player. PoisonMobj only
// records values on the actor, while PoisonPlayer builds up a count on the player. PoisonDamage
// then deals one step to the player and his pawn, using the damage and pain types that
// PoisonPlayer stored, so those must be set first. It changes player health and pawn health side
// by side.
EXTERN_CVAR(Float, sv_damagefactorplayer);

namespace
{
	// Additive poison piles up without overflowing.
	int32_t Added(int32_t a, int32_t b)
	{
		// The sum is made in 64 bits and then clamped, so INT32_MAX plus 5 stays INT32_MAX.
		return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
	}
} // namespace

void AActor::PoisonMobj(AActor *inflictor, AActor *source, int damage, int duration, int period, FName type)
{
	// The inflictor must not be null here. AF6_POISONALWAYS gets past invulnerability on any
	// actor, AF3_FOILINVUL only on one that isn't a player.
	if ((flags2 & AF2_INVULNERABLE) && !(inflictor->flags6 & AF6_POISONALWAYS) &&
	    !(player == nullptr && (inflictor->flags3 & AF3_FOILINVUL)))
		return;
	Poisoner = source;
	PoisonPeriodReceived = period;
	PoisonDamageTypeReceived = type;
	// With 10 stored, a hit of 5 gives 15 if the inflictor's poison is additive and 5 if not.
	// Poisoner, period and type are replaced either way.
	PoisonDamageReceived =
	    (inflictor->flags6 & AF6_ADDITIVEPOISONDAMAGE) ? Added(PoisonDamageReceived, damage) : damage;
	PoisonDurationReceived =
	    (inflictor->flags6 & AF6_ADDITIVEPOISONDURATION) ? Added(PoisonDurationReceived, duration) : duration;
}

bool player_t::PoisonPlayer(AActor *inflictor, AActor *source, int poison)
{
	AActor *pawn = AActor::Checked(mo);
	if ((cheats & (CF_GODMODE | CF_GODMODE2)) ||
	    (pawn != nullptr && ((pawn->flags2 & AF2_INVULNERABLE) || (pawn->flags5 & AF5_NODAMAGE))))
		return false;
	// Poison from a teammate is scaled, but a player's own is not: 20 at a teamdamage of 0.5
	// becomes 10.
	if (source != nullptr && pawn != nullptr && source != pawn && pawn->isTeammate(source))
		poison = SaturateToInt(poison * (pawn->Level != nullptr ? pawn->Level->teamdamage : 0.0));
	// Poison scaled down to nothing still returns true; false is kept for a protected player.
	if (poison <= 0) return true;
	// The count stops at 100, so 90 plus 30 gives 100.
	poisoncount = int32_t(std::min<int64_t>(int64_t(poisoncount) + poison, 100));
	poisoner = source;
	if (inflictor != nullptr)
	{
		poisontype = inflictor->DamageType;
		poisonpaintype = inflictor->PainType != NAME_None ? inflictor->PainType : inflictor->DamageType;
	}
	else
	{
		poisontype = poisonpaintype = NAME_None;
	}
	return true;
}

void player_t::PoisonDamage(AActor *source, int damage, bool playPainSound)
{
	AActor *pawn = AActor::Checked(mo);
	if (pawn == nullptr || pawn->health <= 0) return;
	// Judged on the damage as passed in, before any factor. A telefrag gets past AF2_INVULNERABLE
	// and CF_GODMODE, but not past CF_GODMODE2 or AF5_NODAMAGE.
	const bool telefrag = damage >= TELEFRAG_DAMAGE && !(pawn->flags7 & AF7_LAXTELEFRAGDMG);
	if ((cheats & CF_GODMODE2) || (pawn->flags5 & AF5_NODAMAGE)) return;
	if (!telefrag && ((pawn->flags2 & AF2_INVULNERABLE) || (cheats & CF_GODMODE))) return;

	const double skillFactor = SkillInfos.Size() == 0 ? 1.0 : G_SkillPropertyFloat(4);
	const double playerFactor = sv_damagefactorplayer != nullptr ? sv_damagefactorplayer->GetValue() : 1.0;
	damage = SaturateToInt(playerFactor * (skillFactor * damage));
	damage = pawn->GetModifiedDamage(poisontype, damage, true, nullptr, source, 0);
	damage = pawn->ApplyDamageFactor(poisontype, damage);
	if (damage < 1) return;

	const bool deathmatch = GameRuleInt("deathmatch") != 0;
	// Healing is requested before the damage is taken off, for just enough to leave 1: health 20
	// against damage 30 asks for 11.
	if (damage >= health && (G_SkillPropertyInt(4) != 0 || deathmatch) &&
	    AActor::Checked(pawn->alternative) == nullptr)
		CallAutoUseHealth(SaturateToInt(double(damage) - health + 1));
	health = SaturateToInt(double(health) - damage);
	if (health <= 49 && !deathmatch) CallAutoUseStrifeHealth();
	// Only the player's health stops at 0. From 10 each, damage 25 leaves the player at 0 and the
	// pawn at -15.
	if (health < 0) health = 0;
	attacker = source;
	pawn->health = SaturateToInt(double(pawn->health) - damage);

	if (pawn->health < 1)
	{
		// A buddha level of 1 gives way to a telefrag; any other non-zero level keeps both health
		// values at 1.
		const int buddha = HasBuddha();
		if (buddha == 0 || (buddha == 1 && telefrag))
		{
			pawn->special1 = damage;
			if (AActor::Checked(pawn->alternative) == nullptr) pawn->DamageType = poisontype;
			pawn->CallDie(source, source, 0, NAME_None);
		}
		else
		{
			pawn->health = 1;
			health = 1;
		}
		return;
	}
	// Pain is shown only on tics divisible by 64, however often poison steps run.
	if (playPainSound && pawn->Level != nullptr && (pawn->Level->time & 63) == 0)
	{
		const FName names[2] = {FName("Pain"), poisonpaintype};
		FState *pain = pawn->GetClass()->FindState(poisonpaintype != NAME_None ? 2 : 1, names);
		if (pain != nullptr) pawn->SetState(pain);
	}
}

static void Actor_PoisonMobj(AActor *self, TNotNull<AActor, "inflictor"> inflictor, AActor *source,
                             int damage, int duration, int period, FName type)
{
	self->PoisonMobj(inflictor, source, damage, duration, period, type);
}

DEFINE_NATIVE_METHOD(AActor, PoisonMobj, Actor_PoisonMobj);

static bool PlayerInfo_PoisonPlayer(player_t *self, AActor *inflictor, AActor *source, int poison)
{
	return self->PoisonPlayer(inflictor, source, poison);
}
static void PlayerInfo_PoisonDamage(player_t *self, AActor *source, int damage, bool playPainSound)
{
	self->PoisonDamage(source, damage, playPainSound);
}

DEFINE_NATIVE_METHOD(_PlayerInfo, PoisonPlayer, PlayerInfo_PoisonPlayer);
DEFINE_NATIVE_METHOD(_PlayerInfo, PoisonDamage, PlayerInfo_PoisonDamage);
