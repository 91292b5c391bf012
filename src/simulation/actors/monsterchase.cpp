// The chase step every walking monster runs from its see states: keep or drop the target, look
// for another, decide between a melee and a missile attack, strafe, and walk.
#include <algorithm>
#include <cmath>

#include "simulation/actors/actorsound.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/internal/actorrandom.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/player.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/actors/sight.h"
#include "simulation/world/linespecials.h"

EXTERN_CVAR(Bool, nomonsterinterpolation);

namespace
{
	FNamedRNG pr_chase("Chase");
	FNamedRNG pr_anubis("Anubis");

	struct FChaseGuard
	{
		AActor *actor;
		explicit FChaseGuard(AActor *a) : actor(a) { actor->flags7 |= AF7_INCHASE; }
		~FChaseGuard()
		{
			if (!actor->IsDestroyed()) actor->flags7 &= ~AF7_INCHASE;
		}
	};

	// The first actor after `from` (or the hash's first, with none) with the thing id `tid` whose
	// class is `cls` or derives from it.
	AActor *NextOfClassWithTid(FLevelLocals *level, AActor *from, int tid, PClassInfo *cls)
	{
		if (level == nullptr || cls == nullptr || tid == 0) return nullptr;
		AActor *a =
		    from != nullptr ? from->TIDHashNext : level->TIDHash[tid & (FLevelLocals::TID_HASH_SIZE - 1)];
		for (; a != nullptr; a = a->TIDHashNext)
			if (a->tid == tid && !a->IsDestroyed() && a->GetClass()->IsDescendantOf(cls)) return a;
		return nullptr;
	}

	// The chase reaching its goal: the patrol specials of the goal's thing id run with the actor
	// as activator, and the next patrol point (the goal's first argument) becomes the goal.
	void ReachPatrolGoal(AActor *self, AActor *reached)
	{
		static const FName nameSpecial("PatrolSpecial"), namePoint("PatrolPoint");
		PClassInfo *specialClass = PClassInfo::FindClass(nameSpecial);
		for (AActor *spec = NextOfClassWithTid(self->Level, nullptr, reached->tid, specialClass);
		     spec != nullptr; spec = NextOfClassWithTid(self->Level, spec, reached->tid, specialClass))
		{
			ExecuteSpecial(self->Level, spec->special, nullptr, self, false, spec->args[0], spec->args[1],
			               spec->args[2], spec->args[3], spec->args[4]);
			if (self->IsDestroyed()) return;
		}
		AActor *next =
		    NextOfClassWithTid(self->Level, nullptr, reached->args[0], PClassInfo::FindClass(namePoint));
		const bool chasedIt = AActor::Checked(self->target) == reached;
		self->flags |= AF1_JUSTATTACKED;
		if (next == nullptr)
		{
			self->reactiontime = self->GetDefaultReactionTime();
			self->angle = reached->angle;
			if (chasedIt) self->target = nullptr;
			self->goal = nullptr;
			return;
		}
		if (chasedIt)
		{
			// A point with a wait holds the actor there, idle, until the level's time passes it.
			self->reactiontime = next->args[1] * 35 + (self->Level != nullptr ? self->Level->maptime : 0);
			self->target = nullptr;
			if (next->args[1] != 0)
			{
				self->flags4 |= AF4_INCOMBAT;
				self->SetIdle();
			}
		}
		else
		{
			self->angle = reached->angle;
			self->reactiontime = self->GetDefaultReactionTime();
		}
		self->goal = next;
	}
} // namespace

void AActor::DoChase(bool fastchase, FState *meleestate, FState *missilestate, bool playactive,
                     bool nightmarefast, bool dontmove, int cflags)
{
	if ((flags5 & AF5_INCONVERSATION) || (flags7 & AF7_INCHASE)) return;
	FChaseGuard guard(this);
	if (flags & AF1_STEALTH) visdir = -1;
	ChaseCore(fastchase, meleestate, missilestate, playactive, nightmarefast, dontmove, cflags);
}

void AActor::ChaseCore(bool fastchase, FState *meleestate, FState *missilestate, bool playactive,
                       bool nightmarefast, bool dontmove, int cflags)
{
	if (reactiontime != 0) reactiontime--;

	// 2. An invisible target is dropped unless it is the goal.
	AActor *mo = Checked(target);
	if (mo != nullptr && ((mo->renderflags & ARF1_INVISIBLE) || (mo->flags8 & AF8_MINVISIBLE)) &&
	    mo != LiveTarget(goal))
	{
		target = nullptr;
		mo = nullptr;
	}
	if (mo != nullptr)
	{
		if (threshold != 0) threshold = mo->health <= 0 ? 0 : threshold - 1;
	}
	else
	{
		threshold = 0;
	}

	// 3. Nightmare-fast tics.
	if (nightmarefast && G_SkillPropertyInt(0) != 0 && tics > 3) tics = std::max(3, tics - tics / 2);

	// 4. Facing.
	if (strafecount != 0)
		FaceTarget();
	else if (!(cflags & CHASE_NOFACING))
		TurnTowardsMoveDir(this);

	// 5. Keeping the target.
	mo = Checked(target);
	const bool keep = mo != nullptr && mo->health > 0 && (mo == LiveTarget(goal) || !isFriend(mo));
	if (!keep)
	{
		target = nullptr;
		mo = nullptr;
		if (flags & AF1_FRIENDLY)
		{
			int index = 0;
			if (FriendPlayer != 0)
			{
				index = FriendPlayer - 1;
			}
			else if (GameSessionService->NetGame())
			{
				index = int(pr_newchasedir.GenRand32() & 7);
				for (int k = 0; k < MAXPLAYERS && !GameSessionService->PlayerInGame(index); k++)
					index = (index + 1) & 7;
			}
			AActor *attacker = Checked(players[index].attacker);
			if (attacker != nullptr && attacker->health > 0 && (attacker->flags & AF1_SHOOTABLE) &&
			    int(pr_newchasedir.GenRand32() & 0xff) <= 79)
			{
				const bool deathmatch = GameRuleInt("deathmatch") != 0;
				if (!(attacker->flags & AF1_FRIENDLY) ||
				    (deathmatch && FriendPlayer != 0 && attacker->FriendPlayer != 0 &&
				     FriendPlayer != attacker->FriendPlayer))
				{
					target = attacker;
					mo = attacker;
				}
			}
		}
	}

	// 6, 7. Looking for a target.
	bool attack = false;
	if (mo != nullptr && (mo->flags & AF1_SHOOTABLE))
	{
		attack = true;
	}
	else
	{
		if (mo != nullptr && (mo->flags2 & AF2_NONSHOOTABLE))
		{
			lastenemy = mo;
			threshold = 0;
		}
		const bool allaround = !(cflags & CHASE_FRONTONLY);
		if (LookForPlayers(allaround, nullptr))
		{
			AActor *g = Checked(goal);
			if (g != nullptr && g->health <= 0)
			{
				goal = nullptr;
				g = nullptr;
			}
			if (g != nullptr)
			{
				if (Checked(target) != g) return;
				attack = true;
			}
			else
			{
				if (LiveTarget(target) != nullptr) return;
			}
		}
		else
		{
			attack = LiveTarget(target) != nullptr;
		}
		if (!attack)
		{
			// 8. Nobody to chase.
			if (!(cflags & CHASE_NOIDLE) && !(flags & AF1_FRIENDLY))
			{
				SetIdle(false);
				return;
			}
			if (!dontmove) A_Wander(0);
			return;
		}
	}

	// 9. Right after an attack.
	if (flags & AF1_JUSTATTACKED)
	{
		flags &= ~AF1_JUSTATTACKED;
		if (!dontmove && !CountsAsFast() && !(cflags & (CHASE_NOTURNAFTERATTACK | CHASE_HALTWHENBLOCKED)))
			P_NewChaseDir(this);
		if (cflags & CHASE_HALTWHENBLOCKED) movecount = int16_t(pr_trywalk.GenRand32() & 15);
		return;
	}
	mo = Checked(target);
	if (mo == nullptr) return;

	// 10. The goal: reached, it runs the patrol specials that share its thing id and sends the
	// actor on to the next patrol point, or lets it go.
	AActor *g = Checked(goal);
	bool skipAttacks = false;
	if (g != nullptr && (g == mo || ((flags5 & AF5_CHASEGOAL) && g->health > 0)))
	{
		AActor *saved = target;
		target = g;
		const bool reached = CheckMeleeRange(-1);
		target = saved;
		if (reached)
		{
			ReachPatrolGoal(this, g);
			return;
		}
		skipAttacks = g == mo;
	}

	if (!skipAttacks)
	{
		// 11. Strafing.
		if (fastchase && !dontmove)
		{
			if (FastChaseStrafeCount < 1)
			{
				FastChaseStrafeCount = 0;
				Vel.X = Vel.Y = 0;
				if (Distance2D(this, mo) < 640 && int(pr_chase.GenRand32() & 0xff) < 100)
				{
					double a = AngleTo(this, mo);
					a += (pr_chase.GenRand32() & 0x80) ? -90 : 90;
					Vel.X = 13 * BamCos(a);
					Vel.Y = 13 * BamSin(a);
					FastChaseStrafeCount = 3;
				}
			}
			else
			{
				FastChaseStrafeCount--;
			}
		}

		// 12. Attacks.
		const bool scared = (mo->player != nullptr && Checked(mo->player->mo) == mo &&
		                     (mo->player->cheats & CF_FRIGHTENING)) ||
		                    (mo->flags8 & AF8_FRIGHTENING) || (flags4 & AF4_FRIGHTENED);
		if (!scared || int(pr_anubis.GenRand32() & 0xff) <= 42)
		{
			if (meleestate != nullptr && CheckMeleeRange(-1))
			{
				ActorStartSound(this, CHAN_WEAPON, AttackSound, 1, ATTN_NORM);
				SetState(meleestate);
				return;
			}
			if (missilestate != nullptr && (CountsAsFast() || movecount == 0) && CheckMissileRange())
			{
				SetState(missilestate);
				flags |= AF1_JUSTATTACKED;
				flags4 |= AF4_INCOMBAT;
				return;
			}
		}
	}

	// 13. Lost sight in a network game or of a hated thing.
	if ((GameSessionService->NetGame() || TIDtoHate != 0) && threshold == 0 && !CheckSight(this, mo, 0))
	{
		AActor *old = mo;
		const uint32_t nosight = flags3 & AF3_NOSIGHTCHECK;
		flags3 &= ~AF3_NOSIGHTCHECK;
		const bool found = LookForPlayers(!(cflags & CHASE_FRONTONLY), nullptr);
		flags3 |= nosight;
		if (found && Checked(target) != old) return;
	}

	// 14, 15. Walking.
	if (strafecount != 0) strafecount--;
	if (!dontmove && !(fastchase && FastChaseStrafeCount != 0))
	{
		movecount--;
		const DVector2 old(pos.X, pos.Y);
		const int32_t oldgroup = PrevPortalGroup;
		const FTexHandle oldfloor = floorpic;
		if ((movecount < 0 && !(cflags & CHASE_KEEPDIRECTION)) ||
		    (!MonsterMove() && !(cflags & CHASE_HALTWHENBLOCKED)))
			P_NewChaseDir(this);
		if (IsDestroyed()) return;
		if ((flags2 & AF2_CANTLEAVEFLOORPIC) && floorpic != oldfloor)
		{
			if (TryMove(old, 0, nullptr, false) && nomonsterinterpolation != nullptr &&
			    nomonsterinterpolation->GetValue())
			{
				Prev.X = old.X;
				Prev.Y = old.Y;
				PrevPortalGroup = oldgroup;
			}
			if (!(cflags & CHASE_HALTWHENBLOCKED)) P_NewChaseDir(this);
		}
	}
	else if (dontmove && movecount > 0)
	{
		movecount--;
	}

	// 16. Now and then a sound of its own.
	if (playactive && int(pr_chase.GenRand32() & 0xff) < 3) PlayActiveSound();
}

int AActor::GetDefaultReactionTime() const
{
	const AActor *def = reinterpret_cast<const AActor *>(GetClass()->Defaults);
	return def != nullptr ? def->reactiontime : reactiontime;
}
