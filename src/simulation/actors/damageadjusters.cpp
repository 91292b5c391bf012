// The damage adjusters behind FDamageAdjusterService: what a hit does to a god-mode player and
// which damage types an actor has a way to die of. Damage itself calls them through the
// script-override dispatchers CallDoSpecialDamage and CallTakeSpecialDamage.
#include "simulation/actors/damageadjusters.h"

#include "simulation/records/actor.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/damageadjusterservice.h"
#include "simulation/records/player.h"

namespace
{
	bool HasState(const PClassInfo *cls, FName label, FName sublabel, bool exact)
	{
		const FName names[2] = {label, sublabel};
		return cls->FindState(sublabel == NAME_None ? 1 : 2, names, exact) != nullptr;
	}

	class FActorDamageAdjusters : public FDamageAdjusterService
	{
	public:
		int DoSpecialDamage(AActor *self, AActor *target, int damage, FName) override
		{
			player_t *player = target != nullptr ? target->player : nullptr;
			if (player == nullptr) return damage;
			if (player->mo == target && damage < 1000 && (player->cheats & (CF_GODMODE | CF_GODMODE2)))
				return -1;
			// An old-style poisoner's hit on a player: half the damage now, the rest as poison.
			constexpr int32_t OldStylePoison = -2147483647 - 1;
			if (self != nullptr && self->PoisonDamage > 0 && self->PoisonDuration == OldStylePoison)
			{
				player->PoisonPlayer(self, AActor::Checked(self->target), self->PoisonDamage);
				return damage >> 1;
			}
			return damage;
		}

		int TakeSpecialDamage(AActor *actor, AActor *inflictor, AActor *, int damage,
		                      FName damagetype) override
		{
			const PClassInfo *cls = actor->GetClass();
			if (HasState(cls, NAME_Death, NAME_None, false) || !HasSpecialDeathStates(cls) ||
			    damagetype == NAME_Massacre)
				return damage;
			if (inflictor != nullptr && inflictor->DeathType != NAME_None) damagetype = inflictor->DeathType;
			if (damagetype == NAME_Ice)
			{
				if (HasState(cls, NAME_Death, NAME_Ice, true)) return damage;
				if (deh.NoAutofreeze != 0 || (actor->flags4 & AF4_NOICEDEATH) ||
				    (actor->player == nullptr && !(actor->flags3 & AF3_ISMONSTER)))
					return -1;
				return HasState(cls, NAME_GenericFreezeDeath, NAME_None, false) ? damage : -1;
			}
			return HasState(cls, NAME_Death, damagetype, false) ? damage : -1;
		}
	};

	FActorDamageAdjusters ActorDamageAdjusters;
} // namespace

void Actors_InstallDamageAdjusterService()
{
	DamageAdjusterService.Install(&ActorDamageAdjusters);
}
