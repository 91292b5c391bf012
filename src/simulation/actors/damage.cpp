// The one damage routine every hit ends in (AActor::DamageMobj and its script dispatcher), the
// pain roll, the target-switching rule and the buddha test of players. The steps run in a fixed
// order and their random draws are game state: demos and network games replay through them.
#include "simulation/actors/damage.h"

#include <algorithm>

#include "simulation/records/actor.h"
#include "simulation/records/botrecord.h"
#include "simulation/records/compatflags.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/records/player.h"
#include "simulation/world/sectorspecials.h"
#include "simulation/actors/sight.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/services/eventhandlerservice.h"

// Step 8 of DamageMobj applies one of the three factors: the player one first, then the friendly
// one, and this one for what remains.
CVAR(Float, sv_damagefactormobj, 1.0f, CVF_ServerInfo | CVF_Cheat,
     "damage factor of monsters and other things");
CVAR(Float, sv_damagefactorfriendly, 1.0f, CVF_ServerInfo | CVF_Cheat, "damage factor of friendly things");
CVAR(Float, sv_damagefactorplayer, 1.0f, CVF_ServerInfo | CVF_Cheat, "damage factor of players");

namespace
{
	// Separate streams, so that a draw for one purpose does not shift the numbers another one
	// gets.
	FNamedRNG pr_takedamage("ActorTakeDamage");
	FNamedRNG pr_lightning("LightningDamage");
	FNamedRNG pr_poison("PoisonDamage");
	FNamedRNG pr_switcher("SwitchTarget");

	// Script overrides that call DamageMobj of their own target again (through Super or
	// otherwise) end here instead of in a stack overflow.
	constexpr int MAX_DAMAGE_DEPTH = 64;
	int DamageDepth = 0;

	// Ties the count to a scope, so that each way out of CallDamageMobj, early returns included,
	// lowers it again.
	struct FDepthGuard
	{
		FDepthGuard() { DamageDepth++; }
		~FDepthGuard() { DamageDepth--; }
	};

	const FName NAME_IceType("Ice"), NAME_FireType("Fire"), NAME_ElectricType("Electric"),
	    NAME_ReflectionType("Reflection"), NAME_PoisonCloudType("PoisonCloud"), NAME_PainState("Pain"),
	    NAME_WoundState("Wound");

	float FloatCVarValue(FFloatCVar *var)
	{
		return var != nullptr ? var->GetValue() : 1.0f;
	}

	// The skill's damage factor; 1 when no skills are defined.
	double SkillDamageFactor()
	{
		return SkillInfos.Size() == 0 ? 1.0 : G_SkillPropertyFloat(4);
	}

	bool Deathmatch()
	{
		return GameRuleInt("deathmatch") != 0;
	}

	// The pawn of a player record whose body is a live actor, else null.
	AActor *PawnOf(player_t *player)
	{
		return player != nullptr ? AActor::Checked(player->mo) : nullptr;
	}

	PClassInfo *ClassNamed(const char *name)
	{
		return PClassInfo::FindClass(name);
	}

	// A script double field of `obj`, `def` when the class has none.
	double ScriptDouble(AActor *obj, const char *field, double def)
	{
		void *p = obj->GetScriptVariable(FName(field), nullptr);
		return p != nullptr ? *static_cast<double *>(p) : def;
	}

	// NAME_None as the second label searches for the first alone. Without `exact`, a class that
	// has just Pain can serve a search for Pain.Fire.
	FState *FindLabelled(AActor *actor, FName a, FName b, bool exact)
	{
		const FName names[2] = {a, b};
		return actor->GetClass()->FindState(b == NAME_None ? 1 : 2, names, exact);
	}

	// The pain chance of the class for a damage type: the first entry of its list, else the
	// actor's own.
	int PainChanceFor(AActor *actor, FName mod)
	{
		if (const ActorInfo *info = actor->GetClass()->GetActorInfo())
		{
			// The first match wins, so a second entry for the same type has no effect.
			for (const auto &entry : info->PainChances)
				if (entry.first == mod) return entry.second;
		}
		return actor->PainChance;
	}

	// Group 0 means no group, and OkayToSwitchTarget does not treat two zeros as a match.
	int InfightingGroupOf(const PClassInfo *cls)
	{
		const ActorInfo *info = cls->GetActorInfo();
		return info != nullptr ? info->InfightingGroup : 0;
	}

	void ApplyKickback(AActor *target, AActor *inflictor, AActor *source, int damage, double angle, FName mod,
	                   int flags)
	{
		static const FScriptHook hook("ApplyKickback");
		VMFunction *func = ScriptVirtualOverride(target, hook);
		// The push itself is done in script; a target without such a function is not moved.
		if (func == nullptr) return;
		// The order has to match the script function: here the angle stands before the damage
		// type, whereas CallDamageMobj passes it last.
		VMValue params[7] = {VMValue(static_cast<const void *>(target)),
		                     VMValue(static_cast<const void *>(inflictor)),
		                     VMValue(static_cast<const void *>(source)),
		                     VMValue(damage),
		                     VMValue(angle),
		                     VMValue(int(mod.GetIndex())),
		                     VMValue(flags)};
		VMCall(func, params, 7, nullptr, 0);
	}

	// The PlayerPawn script functions of automatic health use, found once by name.
	void CallPawnFunction(AActor *pawn, const char *name, int amount, bool withAmount)
	{
		if (pawn == nullptr) return;
		static const FName clsname("PlayerPawn");
		VMFunction *func = PClassInfo::FindFunction(clsname, FName(name));
		if (func == nullptr) return;
		VMValue params[2] = {VMValue(static_cast<const void *>(pawn)), VMValue(amount)};
		// The count has to fit the script function, so the pawn goes alone when there is no amount
		// to hand over.
		VMCall(func, params, withAmount ? 2 : 1, nullptr, 0);
	}

	// The strongest drain power the source's player carries gives that share of the damage back
	// as health; the source's script OnDrain may change the amount.
	void DrainInto(AActor *source, AActor *target, int damage, FName mod)
	{
		// Relies on the caller having checked that the source has a player.
		AActor *pawn = source->player->mo;
		PClassInfo *const drainClass = PClassInfo::FindClass(FName("PowerDrain"));
		if (pawn == nullptr || drainClass == nullptr) return;
		double strength = 0;
		// Bounded: a damaged chain that loops must not hang the hit.
		size_t steps = 0;
		for (AActor *item = pawn->Inv; item != nullptr && steps < 65536; item = item->Inv, steps++)
		{
			if (item->IsDestroyed() || !item->GetClass()->IsDescendantOf(drainClass)) continue;
			auto *value = static_cast<double *>(item->GetScriptVariable(FName("Strength"), nullptr));
			// Several drain powers do not add up: strengths 0.25 and 0.5 give 0.5.
			if (value != nullptr && *value > strength) strength = *value;
		}
		if (!(strength > 0)) return;
		const double share = double(damage) * strength;
		// Capped before the cast, because converting a double beyond the int range is undefined.
		// Damage 40 at strength 0.5 gives 20.
		int amount = share >= 2147483647. ? 2147483647 : int(share);
		static const FScriptHook hook("OnDrain");
		if (VMFunction *func = ScriptVirtualOverride(source, hook))
		{
			VMValue params[4] = {VMValue(static_cast<const void *>(source)),
			                     VMValue(static_cast<const void *>(target)), VMValue(amount),
			                     VMValue(int(mod.GetIndex()))};
			int result = amount;
			VMReturn ret(&result);
			VMCall(func, params, 4, &ret, 1);
			amount = result;
		}
		if (source->GiveBody(amount)) ActorStartSound(source, CHAN_ITEM, "*drainhealth", 1, ATTN_NORM);
	}

	// In a sector that ends the level a killing hit is cut to leave 1 health: health 30 and damage
	// 50 give 29. Smaller hits pass unchanged.
	int EndlevelHealthCut(AActor *target, int damage)
	{
		if (target->CurSector != nullptr && (target->CurSector->Flags & SECF_ENDLEVEL) &&
		    damage >= target->health)
			return target->health - 1;
		return damage;
	}

	void SendWorldThingDamaged(AActor *target, AActor *inflictor, AActor *source, int damage, FName type,
	                           int flags, double angle)
	{
		EventHandlerService->WorldThingDamaged(target, inflictor, source, damage, type, flags, angle);
	}
} // namespace

// Grades the protection: 2 holds against telefrag damage as well, 1 does not, 0 is none. The
// stronger cheat is tested first, so it is not hidden by a weaker source.
int player_t::HasBuddha()
{
	if (playerstate == PST_DEAD) return 0;
	if (cheats & CF_BUDDHA2) return 2;
	if (cheats & CF_BUDDHA) return 1;
	AActor *pawn = PawnOf(this);
	if (pawn == nullptr) return 0;
	if (pawn->flags7 & AF7_BUDDHA) return 1;
	if (PClassInfo *power = ClassNamed("PowerBuddha"))
		if (pawn->FindInventory(power, true) != nullptr) return 1;
	return 0;
}

void player_t::CallAutoUseHealth(int amount)
{
	CallPawnFunction(PawnOf(this), "AutoUseHealth", amount, true);
}

void player_t::CallAutoUseStrifeHealth()
{
	CallPawnFunction(PawnOf(this), "AutoUseStrifeHealth", 0, false);
}

int AActor::CallDamageMobj(AActor *inflictor, AActor *source, int damage, FName mod, int flags, double angle)
{
	// At the limit the hit counts as no damage, which lets the nested calls unwind.
	if (DamageDepth >= MAX_DAMAGE_DEPTH) return 0;
	FDepthGuard guard;
	static const FScriptHook hook("DamageMobj");
	VMFunction *func = ScriptVirtualOverride(this, hook);
	if (func == nullptr) return DamageMobj(inflictor, source, damage, mod, flags, angle);
	VMValue params[7] = {VMValue(static_cast<const void *>(this)),
	                     VMValue(static_cast<const void *>(inflictor)),
	                     VMValue(static_cast<const void *>(source)),
	                     VMValue(damage),
	                     VMValue(int(mod.GetIndex())),
	                     VMValue(flags),
	                     VMValue(angle)};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 7, &ret, 1);
	return result;
}

// Carries one running `damage` through the steps. `noDamage` stops the loss of health but lets
// pain and retaliation follow, `skipToKickback` marks an AF5_NODAMAGE target, and a negative
// answer from armour cancels the rest of the hit with 0.
int AActor::DamageMobj(AActor *inflictor, AActor *source, int damage, FName mod, int flags, double angle)
{
	if (inflictor != nullptr && inflictor->IsDestroyed()) inflictor = nullptr;
	if (source != nullptr && source->IsDestroyed()) source = nullptr;
	AActor *target = this;
	const int rawdamage = damage;
	// Judged by the damage as it came in, so no later scaling turns a telefrag into an ordinary
	// hit or the other way round.
	const bool telefragDamage = rawdamage >= TELEFRAG_DAMAGE;
	const bool lax = (target->flags7 & AF7_LAXTELEFRAGDMG) != 0;
	// Telefrag damage passes the modifiers, team damage and armour unless the target is lax.
	const bool ordinaryOrLax = !telefragDamage || lax;
	bool forced = (flags & Forced) != 0;
	bool justhit = false;
	bool plrDontThrust = false;
	bool invulpain = false;
	bool noDamage = false; // the damage is gone, but pain and retaliation still follow
	if (damage < 0) damage = 0;

	// 1. Validity.
	if (!(target->flags & AF1_SHOOTABLE) && !(target->flags6 & AF6_VULNERABLE)) return 0;
	// 2. Spectral.
	if ((target->flags4 & AF4_SPECTRAL) && !forced)
	{
		// A spectral target is hurt by spectral inflictors, telefrags and forced damage alone.
		if (!telefragDamage && (inflictor == nullptr || !(inflictor->flags4 & AF4_SPECTRAL))) return 0;
	}
	// 3. A dead target only shatters.
	if (target->health <= 0)
	{
		// Ice damage does not break a frozen body unless the inflictor is marked for it.
		if (inflictor != nullptr && mod == NAME_IceType && !(inflictor->flags7 & AF7_ICESHATTER)) return 0;
		if (target->flags & AF1_ICECORPSE)
		{
			target->flags6 |= AF6_SHATTERING;
			target->tics = 1;
			target->Vel = DVector3(0, 0, 0);
		}
		return 0;
	}
	// 4. Self damage.
	if (target == source && ordinaryOrLax) damage = SaturateToInt(damage * target->SelfDamageFactor);
	// 5. Invulnerability.
	if ((target->flags2 & AF2_INVULNERABLE) && !telefragDamage && !forced)
	{
		if (target->player != nullptr)
		{
			// A player without this bit keeps the damage for now and is spared in step 12.
			// Kickback lies between the two, so such an invulnerable player can still be pushed.
			AActor *pawn = PawnOf(target->player);
			void *pf = pawn != nullptr ? pawn->GetScriptVariable(FName("PlayerFlags"), nullptr) : nullptr;
			if (pf != nullptr && (*static_cast<int *>(pf) & 1))
			{
				// No damage and no kickback.
				noDamage = true;
				plrDontThrust = true;
				damage = 0;
				invulpain = true;
			}
		}
		else if (!(inflictor != nullptr &&
		           ((inflictor->flags3 & AF3_FOILINVUL) || (flags & FoilInvulnerable))))
		{
			// Also reached without an inflictor: the FoilInvulnerable flag counts just when there
			// is one.
			noDamage = true;
			damage = 0;
			invulpain = true;
		}
	}
	// 6, 7.
	if (inflictor != nullptr && (inflictor->flags5 & AF5_PIERCEARMOR)) flags |= IgnoreArmor;
	// A hit brings a stealth monster into full view and sets it fading again from there.
	if (target->flags & AF1_STEALTH)
	{
		target->visdir = -1;
		target->Alpha = 1.0;
	}
	if (target->flags & AF1_SKULLFLY) target->Vel = DVector3(0, 0, 0);

	bool skipToKickback = false;
	int pushDamage = -1; // the damage the kickback pushes with, when not the damage taken
	// 8. Modifiers.
	if (!forced && !noDamage)
	{
		// Sleeping targets shrug off ordinary hits; forced damage does not come through here.
		if (target->flags2 & AF2_DORMANT) return 0;
		if (ordinaryOrLax)
		{
			// A hit of 1 is left as it is, so these factors cannot wipe it out.
			if (damage > 1)
			{
				if (target->player != nullptr)
					damage = SaturateToInt(double(FloatCVarValue(sv_damagefactorplayer)) *
					                       SkillDamageFactor() * damage);
				else if (target->flags & AF1_FRIENDLY)
					damage = SaturateToInt(damage * double(FloatCVarValue(sv_damagefactorfriendly)));
				else
					damage = SaturateToInt(damage * double(FloatCVarValue(sv_damagefactormobj)));
			}
			if (inflictor != nullptr && (inflictor->flags4 & AF4_SPECTRAL))
			{
				if (target->player != nullptr)
				{
					if (!Deathmatch() && inflictor->FriendPlayer != 0) return 0;
				}
				else if ((target->flags4 & AF4_SPECTRAL) && inflictor->FriendPlayer == 0 &&
				         !target->isHostile(inflictor))
					return 0;
			}
			if (inflictor != nullptr)
			{
				// The attacking side comes first: the inflictor's special damage, then the
				// source's multiplier and powers. The target's protection and damage factors work
				// on that result, so changing the order changes the numbers.
				damage = inflictor->CallDoSpecialDamage(target, damage, mod);
				if (damage < 0) return 0;
			}
			if (damage > 0 && source != nullptr)
			{
				damage = SaturateToInt(damage * source->DamageMultiply);
				if (!(flags & NoEnhance))
					damage = source->GetModifiedDamage(mod, damage, false, inflictor, source, flags);
			}
			if (damage > 0)
			{
				if (!(flags & NoProtect))
					damage = target->GetModifiedDamage(mod, damage, true, inflictor, source, flags);
				if (damage > 0 && !(flags & NoDamageFactor)) damage = target->ApplyDamageFactor(mod, damage);
			}
			// A negative result ends the hit, except for an AF5_NODAMAGE target, which may still
			// be pushed and feel pain.
			if (damage < 0 && !(target->flags5 & AF5_NODAMAGE)) return 0;
			const int before = damage;
			damage = target->CallTakeSpecialDamage(inflictor, source, damage, mod);
			// Set just when the target's own handler took a real hit down to 0. A hit that was 0
			// before goes on through the health step.
			if (before > 0 && damage == 0) noDamage = true;
		}
		if (target->flags5 & AF5_NODAMAGE)
		{
			// The push is that of the hit the target shrugs off; a push by 0 would be none.
			pushDamage = std::max(damage, 0);
			damage = 0;
			skipToKickback = true;
		}
	}
	if (damage < 0) return 0;

	// 9. Reflection.
	if (!skipToKickback && !noDamage && target->player != nullptr && PawnOf(target->player) != nullptr &&
	    damage > 0 && source != nullptr && mod != NAME_ReflectionType && target != source)
	{
		// The blow is returned before the target's own health is touched, and `damage` stays
		// whole: reflecting does not lessen what the target takes.
		PClassInfo *reflection = ClassNamed("PowerReflection");
		int best = 0;
		bool reflectType = false;
		if (reflection != nullptr)
		{
			for (AActor *item = PawnOf(target->player)->Inv; item != nullptr; item = Checked(item->Inv))
			{
				if (!item->GetClass()->IsDescendantOf(reflection)) continue;
				// Damage 40 at Strength 0.25 reflects 10, and the item's damage factor for the
				// other 30 is added. The item with the highest total is used alone.
				const int reflected =
				    std::clamp(SaturateToInt(damage * ScriptDouble(item, "Strength", 0)), 0, damage);
				const int total = reflected + item->ApplyDamageFactor(mod, damage - reflected);
				if (total > best)
				{
					best = total;
					void *rt = item->GetScriptVariable(FName("ReflectType"), nullptr);
					reflectType = rt != nullptr && *static_cast<bool *>(rt);
				}
			}
		}
		// The Reflection type cannot be reflected again. With ReflectType the hit keeps its type
		// and may bounce between two such players until the depth limit stops it.
		if (best > 0)
			source->CallDamageMobj(nullptr, target, best, reflectType ? mod : NAME_ReflectionType, 0, 0);
	}

	// 10. Kickback.
	if (inflictor != nullptr && inflictor != target && !(target->flags & AF1_NOCLIP) && !plrDontThrust)
	{
		// This flag on a player who is the source cancels the push; on a monster that is the
		// source it does not. On the inflictor it works for both.
		const bool sourcePlayerNoThrust =
		    source != nullptr && source->player != nullptr && (source->flags2 & AF2_NODAMAGETHRUST);
		if (!(inflictor->flags2 & AF2_NODAMAGETHRUST) && !(flags & NoKickback) &&
		    !(target->flags7 & AF7_DONTTHRUST) && !sourcePlayerNoThrust)
			ApplyKickback(target, inflictor, source, pushDamage >= 0 ? pushDamage : damage, angle, mod,
			              flags);
	}

	if (!noDamage && !skipToKickback)
	{
		// 11. Team damage.
		if (!forced && source != nullptr && source != target && source->isTeammate(target) &&
		    (target->player == nullptr || source->player != target->player) && ordinaryOrLax)
		{
			// Comes after the kickback, so teammates are pushed even where they cannot hurt each
			// other. Without a level the factor is 0.
			damage = SaturateToInt(damage * (target->Level != nullptr ? target->Level->teamdamage : 0.0));
			if (damage < 0) return 0;
			if (damage == 0) noDamage = true;
		}
	}

	if (!noDamage && !skipToKickback)
	{
		// 12. Health.
		player_t *player = target->player;
		// The body that was hit and the player's pawn may be two actors, which is why health is
		// kept in three places below.
		AActor *pawn = PawnOf(player);
		if (player != nullptr && pawn != nullptr)
		{
			// The stronger cheats and AF5_NODAMAGE take the force out of a forced hit, so that the
			// protections below apply to it.
			if ((player->cheats & (CF_GODMODE2 | CF_BUDDHA2)) || (pawn->flags5 & AF5_NODAMAGE))
				forced = false;
			// A hurt bot looks all round for its attacker on its next search, whether or not the
			// hit got through.
			if (player->Bot != nullptr && !player->Bot->IsDestroyed())
				static_cast<DBot *>(player->Bot)->allround = true;
			damage = EndlevelHealthCut(target, damage);
			bool taken = true;
			if (!forced)
			{
				// Telefrag damage gets past invulnerability and plain god mode, but not past
				// CF_GODMODE2 or AF5_NODAMAGE.
				if ((!telefragDamage &&
				     ((pawn->flags2 & AF2_INVULNERABLE) || (player->cheats & CF_GODMODE))) ||
				    (player->cheats & CF_GODMODE2) || (pawn->flags5 & AF5_NODAMAGE))
				{
					taken = false;
					invulpain = true;
				}
				if (taken && !(flags & IgnoreArmor) && damage >= 1)
				{
					const int full = damage;
					const int absorbed = pawn->AbsorbDamage(damage, mod, inflictor, source, flags);
					if (absorbed < 0) return 0;
					// The armour is asked even for a telefrag, but what it absorbs is ignored
					// unless the pawn is lax. An answer of 0 otherwise means that nothing got
					// through.
					damage = (telefragDamage && !(pawn->flags7 & AF7_LAXTELEFRAGDMG)) ? full : absorbed;
					if (damage == 0) taken = false;
				}
				// Asks for just enough to survive: health 20 and damage 35 request 16, which would
				// leave 1 after the hit. It has to run before the health is lowered.
				if (taken && !telefragDamage && damage >= player->health &&
				    (G_SkillPropertyInt(4) != 0 || Deathmatch()) && Checked(target->alternative) == nullptr)
					player->CallAutoUseHealth(damage - player->health + 1);
			}
			if (!taken)
			{
				noDamage = true;
				damage = 0;
			}
			else
			{
				const bool voodooZombies =
				    target->Level != nullptr && (target->Level->compatflags2 & COMPATF2_VOODOOZOMBIES);
				// Subtracted as doubles, so a huge hit on a health already low cannot wrap around.
				player->health = SaturateToInt(double(player->health) - damage);
				// Normally the pawn takes the loss and the body that was hit copies its health.
				// Under this option the pawn's own health is left alone, so hurting a different
				// body can empty the player record while the pawn lives on.
				if (!voodooZombies)
				{
					pawn->health = SaturateToInt(double(pawn->health) - damage);
					target->health = pawn->health;
				}
				else
				{
					target->health = SaturateToInt(double(target->health) - damage);
				}
				if (player->health < 50)
				{
					if (!forced)
					{
						if (!Deathmatch())
						{
							player->CallAutoUseStrifeHealth();
							// The automatic health use may have healed the player, so the pawn is
							// brought back in line.
							if (!voodooZombies) pawn->health = player->health;
						}
						if (player->health < 1)
						{
							const int buddha = player->HasBuddha();
							if (buddha == 0 || (buddha == 1 && telefragDamage))
							{
								// Just the player record is raised to 0. The body keeps its depth
								// below zero, which Crash compares with the gib health.
								player->health = 0;
							}
							else
							{
								player->health = 1;
								target->health = 1;
								pawn->health = 1;
							}
						}
					}
					else if (player->health < 0)
					{
						player->health = 0;
					}
				}
				// Added in 64 bits and capped at 100, so large hits neither overflow nor pile up.
				player->damagecount = int(std::min<int64_t>(int64_t(player->damagecount) + damage, 100));
				player->attacker = source;
				player->LastDamageType = mod;
			}
		}
		else
		{
			// Forced damage to anything but a player skips armour too.
			if (!(flags & (IgnoreArmor | Forced)) && damage != 0)
			{
				const int absorbed = target->AbsorbDamage(damage, mod, inflictor, source, flags);
				if (absorbed < 0) return 0;
				damage = absorbed;
				if (damage == 0) noDamage = true;
			}
			if (!noDamage) target->health = SaturateToInt(double(target->health) - damage);
		}
	}

	bool eventSent = false;
	if (!noDamage && !skipToKickback)
	{
		// 13, 14.
		target->DamageTypeReceived = mod;
		// Uses the damage left after armour. It runs ahead of the death step, so a killing hit
		// drains as well, while hurting one's own pawn gives nothing.
		if (source != nullptr && source->player != nullptr && !(target->flags5 & AF5_DONTDRAIN) &&
		    target != source->player->mo)
			DrainInto(source, target, damage, mod);

		// 15. Death.
		if (target->health <= 0)
		{
			bool survives = false;
			// Stops at 1 health unless the hit is forced, a telefrag or marked as foiling buddha.
			// Player protection by cheat or power was already handled in step 12.
			if (!forced && (target->flags7 & AF7_BUDDHA) && !telefragDamage &&
			    !((inflictor != nullptr && (inflictor->flags7 & AF7_FOILBUDDHA)) || (flags & FoilBuddha)))
			{
				target->health = 1;
				survives = true;
			}
			if (!survives)
			{
				target->special1 = damage;
				// The inflictor's own death type overrides the type of the hit for the target's
				// DamageType and the event; CallDie still receives the original one.
				const FName deathType =
				    (inflictor != nullptr && inflictor->DeathType != NAME_None) ? inflictor->DeathType : mod;
				if (deathType == NAME_FireType)
				{
					// Decides whether a player's old DamageType stays. With such an inflictor,
					// damage 10 keeps it, damage 30 at health -10 sets Fire, and damage 60 at
					// health -55 keeps it again.
					const bool keep = target->player != nullptr && Checked(target->alternative) == nullptr &&
					                  inflictor != nullptr && (inflictor->flags5 & AF5_SPECIALFIREDAMAGE) &&
					                  (damage < 26 || target->health < -49);
					if (!keep) target->DamageType = NAME_FireType;
				}
				else
				{
					target->DamageType = deathType;
				}
				AActor *killer = source;
				// A summoned monster's kill is credited to its owner, but just when that owner is
				// the current pawn of a player.
				if (source != nullptr && (source->flags5 & AF5_SUMMONEDMONSTER))
				{
					AActor *owner = Checked(source->tracer);
					if (owner != nullptr && owner->player != nullptr && PawnOf(owner->player) == owner)
						killer = owner;
				}
				// Sent before Die, so handlers see the target before death changes it. `eventSent`
				// prevents a second event if the target comes out of Die alive.
				SendWorldThingDamaged(target, inflictor, killer, std::max(damage, 0), deathType, flags,
				                      angle);
				eventSent = true;
				target->CallDie(killer, inflictor, flags, mod);
				// The script's Die may have saved the target. It then goes on to the pain step
				// like any survivor.
				if (target->IsDestroyed() || target->health <= 0) return std::max(damage, 0);
			}
		}
	}

	// 16. Pain and retaliation.
	if (target->IsDestroyed() || target->health <= 0) return 0;
	player_t *player = target->player;
	AActor *pawn = PawnOf(player);
	const bool skipPain = player != nullptr && pawn != nullptr &&
	                      ((player->cheats & CF_GODMODE2) || (pawn->flags5 & AF5_NOPAIN) ||
	                       ((player->cheats & CF_GODMODE) && damage < TELEFRAG_DAMAGE));
	if (!skipPain)
	{
		FState *wound = FindLabelled(target, NAME_WoundState, mod, false);
		// At or below the wound health this state replaces the whole reaction: no pain roll and no
		// change of target.
		if (wound != nullptr && target->health <= target->WoundHealth)
		{
			target->SetState(wound);
		}
		else
		{
			// A hit brought down to 0 can still hurt: 20 points reduced to nothing count for a
			// target with AF7_ALLOWPAIN or AF5_NODAMAGE, and an inflictor that causes pain needs
			// no damage at all.
			const bool counts =
			    damage > 0 ||
			    (rawdamage > 0 && ((target->flags7 & AF7_ALLOWPAIN) || (target->flags5 & AF5_NODAMAGE))) ||
			    (inflictor != nullptr &&
			     ((inflictor->flags7 & AF7_CAUSEPAIN) || (inflictor->flags6 & AF6_FORCEPAIN)));
			if (!counts) return 0;
			(void)invulpain;
			if (!(flags & NoPain) && !(target->flags5 & AF5_NOPAIN) &&
			    (inflictor == nullptr || !(inflictor->flags5 & AF5_PAINLESS)) &&
			    (target->player != nullptr || G_SkillPropertyInt(8) == 0) && !(target->flags & AF1_SKULLFLY))
			{
				const bool forcedPain = inflictor != nullptr && (inflictor->flags6 & AF6_FORCEPAIN);
				// The threshold is held against the damage after all reductions, not the incoming
				// one. Forced pain ignores it.
				if (forcedPain || damage >= target->PainThreshold)
				{
					const FName painType = (inflictor != nullptr && inflictor->PainType != NAME_None)
					                           ? inflictor->PainType
					                           : mod;
					justhit = target->TriggerPainChance(painType, forcedPain, false);
				}
			}
			if (target->IsDestroyed()) return damage;
			// A hurt monster may act at once instead of waiting out its delay.
			if (target->player == nullptr) target->reactiontime = 0;
			if (source != nullptr)
			{
				if (source == Checked(target->target))
				{
					// Being hit by the present target renews the threshold, and while that is not
					// 0 OkayToSwitchTarget turns most others away.
					target->threshold = target->DefThreshold;
					if (target->curstate == target->SpawnState && target->SeeState != nullptr)
						target->SetState(target->SeeState);
				}
				else if (target->CallOkayToSwitchTarget(source))
				{
					// The old target is remembered before it is replaced. A living player already
					// stored there is kept, so the monster can return to that player.
					AActor *last = Checked(target->lastenemy);
					if (last == nullptr || last->health < 1 ||
					    (last->player == nullptr && target->TIDtoHate == 0))
						target->lastenemy = Checked(target->target);
					target->target = source;
					target->threshold = target->DefThreshold;
					// A monster still standing in its spawn state is woken by the hit.
					if (target->curstate == target->SpawnState && target->SeeState != nullptr)
						target->SetState(target->SeeState);
				}
			}
			if (target->IsDestroyed()) return damage;
			if (justhit)
			{
				AActor *current = Checked(target->target);
				// No quick counterattack while the present target is a friend who did not deal
				// this hit.
				if (!(current != nullptr && current != source && current->isFriend(target)))
					target->flags |= AF1_JUSTHIT;
			}
		}
	}

	// 17. Result.
	if (damage == 0) return 0;
	// Survivors are reported here, after their pain and change of target; a hit that came to 0
	// sends no event.
	if (!eventSent) SendWorldThingDamaged(target, inflictor, source, damage, mod, flags, angle);
	return damage;
}

// Rolls for pain and enters the pain state. True lets DamageMobj mark the target as just hit; with
// `reportState` it also requires that a pain state was found.
bool AActor::TriggerPainChance(FName mod, bool forcedPain, bool reportState)
{
	if ((flags5 & AF5_NOPAIN) || health <= 0) return false;
	const int chance = PainChanceFor(this, mod);
	// The draw lies in 0 to 255, so chance 0 fails, 256 passes and 128 passes half the time.
	// Forced pain skips the draw, and moving the test would shift the stream.
	if (!forcedPain && int(pr_takedamage.GenRand32() & 0xff) >= chance) return false;
	if (mod == NAME_ElectricType)
	{
		// 96 of 256 electric hits, 37.5 percent, show the pain state. The others return false, so
		// they do not count as just hit.
		if (int(pr_lightning.GenRand32() & 0xff) < 96)
		{
			FState *pain = FindLabelled(this, NAME_PainState, mod, false);
			if (pain != nullptr) SetState(pain);
			return !reportState || pain != nullptr;
		}
		renderflags |= 0x10;
		if ((flags3 & AF3_ISMONSTER) && int(pr_lightning.GenRand32() & 0xff) < 128)
		{
			static const FName howl("Howl");
			if (VMFunction *func = GetClass()->FindFunctionByName(howl))
			{
				VMValue self(static_cast<const void *>(this));
				VMCall(func, &self, 1, nullptr, 0);
			}
		}
		return false;
	}
	FState *pain = FindLabelled(this, NAME_PainState, mod, false);
	if (pain != nullptr) SetState(pain);
	// Other actors are ruled out before the draw, so they use up no number. Half of the monsters
	// howl, on top of the pain state set above.
	if (mod == NAME_PoisonCloudType && (flags3 & AF3_ISMONSTER) && int(pr_poison.GenRand32() & 0xff) < 128)
	{
		static const FName howl("Howl");
		if (VMFunction *func = GetClass()->FindFunctionByName(howl))
		{
			VMValue self(static_cast<const void *>(this));
			VMCall(func, &self, 1, nullptr, 0);
		}
	}
	return !reportState || pain != nullptr;
}

// Gives 1 for everyone fighting, -1 for no infighting, and the skill's value when the level sets
// neither. Total infighting wins if both flags are set.
int LevelInfighting(const FLevelLocals *level)
{
	if (level != nullptr && (level->flags2 & LEVEL2_TOTALINFIGHTING)) return 1;
	if (level != nullptr && (level->flags2 & LEVEL2_NOINFIGHTING)) return -1;
	return G_SkillPropertyInt(11);
}

// Runs through reasons to refuse and returns true if none applies. The random draw comes last, so
// a refusal further up consumes no number.
bool AActor::OkayToSwitchTarget(AActor *other)
{
	if (other == this || other == nullptr || other->IsDestroyed() || (other->flags7 & AF7_NEVERTARGET) ||
	    !(other->flags & AF1_SHOOTABLE))
		return false;
	AActor *current = Checked(target);
	if ((flags4 & AF4_NOTARGETSWITCH) && current != nullptr && current->health > 0) return false;
	// Hating the other's tid lifts several of the refusals below, such as those for a shared
	// master class and for AF3_NOTARGET.
	const bool hatesOther = TIDtoHate != 0 && TIDtoHate == other->tid;
	AActor *mine = Checked(master), *theirs = Checked(other->master);
	// Compares classes, not the actors themselves: a minion spares anything of its master's class,
	// not just its own master, unless hostile to it.
	if (((mine != nullptr && mine->GetClass() == other->GetClass()) ||
	     (theirs != nullptr && theirs->GetClass() == GetClass())) &&
	    !isHostile(other) && !hatesOther && TIDtoHate == other->TIDtoHate)
		return false;
	const int groupA = InfightingGroupOf(GetClass());
	const int groupB = InfightingGroupOf(other->GetClass());
	if (groupA != 0 && groupA == groupB) return false;
	if ((flags7 & AF7_NOINFIGHTSPECIES) && GetSpecies() == other->GetSpecies()) return false;
	if ((other->flags3 & AF3_NOTARGET) && !hatesOther && !isHostile(other)) return false;
	// While the threshold from the last target runs, the monster stays with that target unless
	// marked as quick to retaliate.
	if ((threshold != 0 && !(flags4 & AF4_QUICKTORETALIATE)) || isFriend(other)) return false;
	const int infighting = LevelInfighting(Level);
	if (!(flags7 & AF7_FORCEINFIGHTING) && ((flags5 & AF5_NOINFIGHTING) || infighting < 0) &&
	    other->player == nullptr && !isHostile(other))
		return false;
	if (TIDtoHate != 0 && TIDtoHate == other->TIDtoHate) return false;
	if (other->player != nullptr && (flags4 & AF4_NOHATEPLAYERS)) return false;
	// A living target that is the hated one is kept about half the time, provided it is in sight.
	// The sight check comes after the draw, so it runs for those cases alone.
	if (current != nullptr && current->health > 0 && TIDtoHate != 0 && current->tid == TIDtoHate &&
	    int(pr_switcher.GenRand32() & 0xff) < 128 && CheckSight(this, current, 0))
		return false;
	return true;
}

bool AActor::CallOkayToSwitchTarget(AActor *other)
{
	static const FScriptHook hook("OkayToSwitchTarget");
	VMFunction *func = ScriptVirtualOverride(this, hook);
	if (func == nullptr) return OkayToSwitchTarget(other);
	VMValue params[2] = {VMValue(static_cast<const void *>(this)), VMValue(static_cast<const void *>(other))};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 2, &ret, 1);
	return result != 0;
}

// A script override runs in place of the native Die and need not kill, which is why DamageMobj
// checks the health again afterwards.
void AActor::CallDie(AActor *source, AActor *inflictor, int dmgflags, FName MeansOfDeath)
{
	static const FScriptHook hook("Die");
	VMFunction *func = ScriptVirtualOverride(this, hook);
	if (func == nullptr)
	{
		Die(source, inflictor, dmgflags, MeansOfDeath);
		return;
	}
	VMValue params[5] = {VMValue(static_cast<const void *>(this)), VMValue(static_cast<const void *>(source)),
	                     VMValue(static_cast<const void *>(inflictor)), VMValue(dmgflags),
	                     VMValue(int(MeansOfDeath.GetIndex()))};
	VMCall(func, params, 5, nullptr, 0);
}
