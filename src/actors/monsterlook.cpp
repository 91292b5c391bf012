// How a monster notices something to attack: sight within a field of view and distance limits,
// the search over the players, and the idle look that wakes a monster by noise or sight.
#include <cmath>

#include "levellocals.h"
#include "m_random.h"
#include "monsterai.h"
#include "player.h"
#include "services/gamesessionservice.h"
#include "sight.h"

namespace
{
	FNamedRNG pr_lookforplayers("LookForPlayers");
	FNamedRNG pr_lookyLooky("LookyLooky");

	bool PlayerInGame(int i)
	{
		return GameSessionService->PlayerInGame(i);
	}

	// The fallbacks of a search that found nobody: the goal, else a hostile last enemy.
	bool FallBack(AActor *self, bool chasegoal)
	{
		AActor *target = LiveTarget(self->target);
		AActor *goal = LiveTarget(self->goal);
		if (target != nullptr) return target == goal;
		if (goal != nullptr && chasegoal)
		{
			self->target = goal;
			return true;
		}
		AActor *last = AActor::Checked(self->lastenemy);
		if (last != nullptr && last->health > 0)
		{
			if (!self->isFriend(last))
			{
				self->target = last;
				self->lastenemy = nullptr;
				return true;
			}
			self->lastenemy = nullptr;
		}
		return false;
	}
} // namespace

bool AActor::IsVisible(AActor *other, bool allaround, const FLookParams *params)
{
	if (other == nullptr || (other->flags8 & AF8_MVISBLOCKED)) return false;
	double mindist = 0, maxdist = 0, fov;
	if (params != nullptr)
	{
		mindist = params->minDist;
		maxdist = params->maxDist;
		fov = allaround ? 0 : params->fov;
	}
	else
	{
		fov = allaround ? 0 : 180;
	}
	const double dist = Distance2D(this, other);
	if (maxdist != 0 && dist > maxdist) return false;
	if (mindist != 0 && dist < mindist) return false;
	if (fov != 0)
	{
		const double an = std::fabs(NormalizedAngle(AngleTo(this, other) - angle));
		if (an > fov / 2 && (mindist != 0 || dist > meleerange + radius)) return false;
	}
	return CheckSight(this, other, 2);
}

bool AActor::LookForPlayers(bool allaround, const FLookParams *params)
{
	const bool chasegoal = params == nullptr || !(params->flags & 0x4);
	// The searches by thing id and the friendly monsters' search for enemies come with the
	// blockmap searches of the AI's later part; until then such monsters only take players.
	if (TIDtoHate != 0 && !(flags3 & AF3_HUNTPLAYERS)) return FallBack(this, chasegoal);
	if ((flags & AF1_FRIENDLY) && FriendPlayer == 0) return FallBack(this, chasegoal);

	int index = TIDtoHate != 0 ? (RandomByte(pr_lookyLooky) & 7) : LastLookPlayerNumber;
	for (int tries = 0; tries < MAXPLAYERS; tries++)
	{
		index = (index + 1) & 7;
		if (!PlayerInGame(index)) continue;
		if (TIDtoHate == 0) LastLookPlayerNumber = int8_t(index);
		player_t *player = &players[index];
		AActor *pawn = Checked(player->mo);
		if (pawn == nullptr || !(pawn->flags & AF1_SHOOTABLE) || isFriend(pawn) ||
		    (player->cheats & CF_NOTARGET) || player->health <= 0 || !IsVisible(pawn, allaround, params))
			continue;
		if (!(flags6 & AF6_SEEINVISIBLE) && ((pawn->flags & AF1_SHADOW) || (pawn->flags3 & AF3_GHOST)))
		{
			const double dist = Distance2D(this, pawn);
			const double speed2 = pawn->Vel.X * pawn->Vel.X + pawn->Vel.Y * pawn->Vel.Y;
			if (dist > 128)
			{
				if (speed2 < 25 || RandomByte(pr_lookforplayers) <= 224) continue;
			}
			else if (RandomByte(pr_lookforplayers) <= 224)
			{
				continue;
			}
		}
		if (LiveTarget(goal) != nullptr && Checked(goal) == Checked(target)) reactiontime = 0;
		target = pawn;
		return true;
	}
	return FallBack(this, chasegoal);
}

void AActor::A_Look()
{
	if (flags5 & AF5_INCONVERSATION) return;
	threshold = 0;
	AActor *source = nullptr;
	if (TIDtoHate != 0)
	{
		source = LiveTarget(target);
	}
	else
	{
		source = Checked(LastHeard);
		if (source != nullptr && source->health <= 0) source = nullptr;
		if (source != nullptr && source->player != nullptr)
		{
			if ((source->player->cheats & CF_NOTARGET) || !(source->flags & AF1_FRIENDLY)) return;
		}
	}
	if (flags & AF1_STEALTH) visdir = -1;
	const bool allaround = (flags4 & AF4_LOOKALLAROUND) != 0;
	bool seen = false;
	if (source != nullptr && (source->flags & AF1_SHOOTABLE))
	{
		if (isFriend(source))
		{
			if (LookForPlayers(allaround, nullptr))
			{
				seen = true;
			}
			else if (SeeState != nullptr)
			{
				if (!SetState(SeeState)) return;
			}
			else
			{
				A_Wander(0);
			}
		}
		else
		{
			target = source;
			seen = !(flags & AF1_AMBUSH) || CheckSight(this, source, 4);
		}
	}
	if (!seen && !LookForPlayers(allaround, nullptr)) return;
	AActor *goalActor = Checked(goal);
	if (goalActor != nullptr && Checked(target) == goalActor && Level != nullptr &&
	    reactiontime > Level->maptime)
	{
		target = nullptr;
		return;
	}
	// The see sound starts through the sound system, which does not exist yet.
	if (LiveTarget(target) != nullptr && SeeState != nullptr) SetState(SeeState);
}
