// How a monster notices something to attack: sight within a field of view and distance limits,
// the searches by hated thing id, among the friends' enemies, over the players and (in the
// Heretic and Hexen rules) among other monsters, and the idle looks that wake a monster by noise
// or sight.
#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/records/blocklink.h"
#include "framework/console/dispatch.h"
#include "simulation/actors/damage.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/actors/maplookups.h"
#include "simulation/actors/monsterai.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/actors/sight.h"
#include "simulation/world/thingiterator.h"

namespace
{
	FNamedRNG pr_lookforplayers("LookForPlayers");
	FNamedRNG pr_lookyLooky("LookyLooky");
	FNamedRNG pr_igothooky("IGotHooky");
	FNamedRNG pr_skiptarget("SkipTarget");
	FNamedRNG pr_lookformonsters("LookForMonsters");
	// Never drawn from, but part of the saved list of sources that games and demos carry.
	FNamedRNG pr_slook("SlooK");

	constexpr int LOOKEX_NOSIGHTCHECK = 0x1, LOOKEX_NOSOUNDCHECK = 0x2, LOOKEX_NOGOALTARGET = 0x4,
	              LOOKEX_SILENT = 0x8, LOOKEX_FULLVOLSEE = 0x10, LOOKEX_NOJUMP = 0x20;
	constexpr int SPECIAL_Thing_SetGoal = 229;

	bool PlayerInGame(int i)
	{
		return GameSessionService->PlayerInGame(i);
	}

	// A hostile last enemy becomes the target; a friendly one is forgotten.
	bool TakeLastEnemy(AActor *self)
	{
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

	// The fallbacks of a search that found nobody: the goal, else a hostile last enemy. A live
	// target ends them, answering `keptTarget` (the player search counts a target that is also
	// the goal as found).
	bool FallBack(AActor *self, bool chasegoal, bool keptTargetIsGoal)
	{
		AActor *target = LiveTarget(self->target);
		AActor *goal = LiveTarget(self->goal);
		if (target != nullptr) return keptTargetIsGoal && target == goal;
		if (goal != nullptr && chasegoal)
		{
			self->target = goal;
			return true;
		}
		return TakeLastEnemy(self);
	}

	// The target found by a search; a monster that was heading for its goal stops waiting.
	void TakeTarget(AActor *self, AActor *found)
	{
		if (LiveTarget(self->goal) != nullptr && AActor::Checked(self->goal) == AActor::Checked(self->target))
			self->reactiontime = 0;
		self->target = found;
	}

	bool Alive(const AActor *actor)
	{
		return (actor->flags & AF1_SHOOTABLE) && actor->health > 0 && !(actor->flags2 & AF2_DORMANT);
	}

	// The first actor of a block that `accept` turns into a candidate (itself or another).
	template <class F> AActor *FirstInBlock(AActor *self, int blockIndex, F &&accept)
	{
		FLevelLocals *level = self->Level;
		if (unsigned(blockIndex) >= level->blockLinks.Size()) return nullptr;
		for (FBlockLink *link = level->blockLinks[unsigned(blockIndex)]; link != nullptr;
		     link = link->nextActor)
		{
			if (link->actor == self) continue;
			if (AActor *found = accept(link->actor)) return found;
		}
		return nullptr;
	}

	// The block of the searcher: an actor with the hated thing id, or one whose target has it.
	AActor *CheckTIDBlock(AActor *self, int blockIndex, void *data)
	{
		const auto *params = static_cast<const FLookParams *>(data);
		return FirstInBlock(self, blockIndex,
		                    [&](AActor *other) -> AActor *
		                    {
			                    if (!Alive(other)) return nullptr;
			                    if (other->tid != self->TIDtoHate)
			                    {
				                    AActor *t = LiveTarget(other->target);
				                    if (t == nullptr || t == self || t->tid != self->TIDtoHate || !Alive(t))
					                    return nullptr;
				                    other = t;
			                    }
			                    const bool seen =
			                        (self->flags3 & AF3_NOSIGHTCHECK) || self->IsVisible(other, true, params);
			                    return seen ? other : nullptr;
		                    });
	}

	// The friendly monsters' search: hostile monsters near by, or what their friends fight.
	AActor *CheckEnemyBlock(AActor *self, int blockIndex, void *data)
	{
		const auto *params = static_cast<const FLookParams *>(data);
		return FirstInBlock(
		    self, blockIndex,
		    [&](AActor *other) -> AActor *
		    {
			    if (!Alive(other) || !(other->flags3 & AF3_ISMONSTER) || (other->flags7 & AF7_NEVERTARGET))
				    return nullptr;
			    if (!(self->flags & AF1_FRIENDLY))
			    {
				    if (!(other->flags & AF1_FRIENDLY) || !(self->flags8 & AF8_SEEFRIENDLYMONSTERS))
					    return nullptr;
			    }
			    else if (self->isFriend(other))
			    {
				    AActor *t = LiveTarget(other->target);
				    if (t == nullptr || t == self || (t->flags & AF1_FRIENDLY) || !Alive(t)) return nullptr;
				    other = t;
			    }
			    // A healthy friend already fighting this one is left to it.
			    AActor *t = LiveTarget(other->target);
			    if (t != nullptr && AActor::Checked(t->target) == other && RandomByte(pr_skiptarget) > 100 &&
			        self->isFriend(t) && int64_t(t->health) * 2 >= t->SpawnHealth())
				    return nullptr;
			    return self->IsVisible(other, true, params) ? other : nullptr;
		    });
	}

	AActor *NextWithTid(AActor *actor, int tid)
	{
		for (actor = actor->TIDHashNext; actor != nullptr && actor->tid != tid; actor = actor->TIDHashNext)
		{
		}
		return actor;
	}

	AActor *FirstWithTid(FLevelLocals *level, int tid)
	{
		AActor *first = level->TIDHash[tid & (FLevelLocals::TID_HASH_SIZE - 1)];
		return first == nullptr || first->tid == tid ? first : NextWithTid(first, tid);
	}

	bool PlaysByDoomRules()
	{
		return (gameinfo.gametype & (GAMETYPE_DOOM | GAMETYPE_STRIFE | GAMETYPE_CHEX)) != 0;
	}

	// The Heretic and Hexen rule: in a single-player game whose player is dead, monsters turn
	// on each other. True when the player search should run.
	bool PlayersStillCount(AActor *self)
	{
		if (GameSessionService->NetGame()) return true;
		if (players[0].health > 0) return true;
		AActor *goal = AActor::Checked(self->goal);
		if (goal != nullptr && goal->health <= 0) self->goal = goal = nullptr;
		return goal != nullptr || gamestate == GameState_TitleLevel;
	}

	// The noise A_Look and A_LookEx go after: the sector's sound target under the old rules (or
	// for actors outside the sector lists), else what the actor last heard.
	AActor *NoiseSource(AActor *self)
	{
		const bool sectorTarget =
		    (self->Level != nullptr && (self->Level->compatflags & COMPATF_SOUNDTARGET)) ||
		    (self->flags & AF1_NOSECTOR);
		AActor *source = nullptr;
		if (sectorTarget)
			source = self->CurSector != nullptr ? AActor::Checked(self->CurSector->SoundTarget) : nullptr;
		else
			source = AActor::Checked(self->LastHeard);
		return source != nullptr && source->health > 0 ? source : nullptr;
	}

	// A map thing's Thing_SetGoal special takes effect on its first look.
	void TakeGoalFromMap(AActor *self)
	{
		if (self->special != SPECIAL_Thing_SetGoal || self->args[0] != 0 || self->Level == nullptr) return;
		self->special = 0;
		self->goal = nullptr;
		if (self->args[1] != 0)
		{
			static const FName patrolPoint("PatrolPoint");
			FActorTidIterator it(self->Level, self->args[1]);
			while (AActor *spot = it.Next())
			{
				if (spot->IsKindOf(patrolPoint))
				{
					self->goal = spot;
					break;
				}
			}
		}
		self->reactiontime = SaturateToInt(double(self->args[2]) * 35 + self->Level->maptime);
		if (self->args[3] != 0)
			self->flags5 |= AF5_CHASEGOAL;
		else
			self->flags5 &= ~AF5_CHASEGOAL;
	}

	// The see state of a friend's noise that A_Look and A_LookEx enter when no player is in
	// sight; a monster without one wanders.
	bool EnterSeeOrWander(AActor *self, FState *seeState)
	{
		FState *see = seeState != nullptr ? seeState : self->SeeState;
		if (see != nullptr) return self->SetState(see);
		self->A_Wander(0);
		return !self->IsDestroyed();
	}

	// The found target: a monster waiting at its patrol point keeps waiting; else the see sound.
	// False when the look ends here.
	bool SeenTarget(AActor *self, bool silent, bool fullVolume)
	{
		AActor *goal = AActor::Checked(self->goal);
		if (goal != nullptr && AActor::Checked(self->target) == goal && self->Level != nullptr &&
		    self->reactiontime > self->Level->maptime)
		{
			self->target = nullptr;
			return false;
		}
		if (AActor::Checked(self->target) != goal && self->SeeSound.isvalid() && !silent)
			ActorStartSound(self, CHAN_VOICE, self->SeeSound, 1, fullVolume ? ATTN_NONE : ATTN_NORM);
		return true;
	}

	// The state `offset` places after the spawn state when the class's own table reaches that far.
	FState *SpawnStateAfter(AActor *self, int offset)
	{
		if (self->SpawnState == nullptr) return nullptr;
		PClassInfo *owner = FState::FindOwner(self->SpawnState);
		const ActorInfo *info = owner != nullptr ? owner->GetActorInfo() : nullptr;
		if (info == nullptr || !info->OwnsState(self->SpawnState)) return nullptr;
		const ptrdiff_t index = (self->SpawnState - info->OwnedStates) + offset;
		return index < info->NumOwnedStates ? info->OwnedStates + index : nullptr;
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

bool AActor::LookForTID(bool allaround, const FLookParams *params)
{
	if (Level == nullptr) return false;
	void *data = const_cast<FLookParams *>(params);
	if (AActor *found = BlockmapSearch(this, 0, CheckTIDBlock, data))
	{
		TakeTarget(this, found);
		LastLookActor = found;
		return true;
	}

	AActor *last = Checked(LastLookActor);
	if (last != nullptr && (last->health <= 0 || last->tid != TIDtoHate)) LastLookActor = last = nullptr;
	int chances = (RandomByte(pr_igothooky) & 31) + 7;
	AActor *other = last != nullptr ? NextWithTid(last, TIDtoHate) : FirstWithTid(Level, TIDtoHate);
	bool wrapped = last == nullptr;
	AActor *stop = nullptr;
	for (;;)
	{
		if (other == nullptr)
		{
			if (wrapped) break;
			wrapped = true;
			other = FirstWithTid(Level, TIDtoHate);
			continue;
		}
		if (other == last)
		{
			stop = other;
			break;
		}
		if ((other->flags & AF1_SHOOTABLE) && other != this && other->health >= 1 &&
		    !(other->flags2 & AF2_DORMANT))
		{
			if (chances == 1)
			{
				stop = other;
				break;
			}
			if (!(flags3 & AF3_NOSIGHTCHECK) && !IsVisible(other, allaround, params))
			{
				chances--;
			}
			else
			{
				TakeTarget(this, other);
				LastLookActor = other;
				return true;
			}
		}
		other = NextWithTid(other, TIDtoHate);
	}
	LastLookActor = stop;
	return FallBack(this, params == nullptr || !(params->flags & LOOKEX_NOGOALTARGET), false);
}

bool AActor::LookForEnemies(bool, const FLookParams *params)
{
	if (Level == nullptr) return false;
	void *data = const_cast<FLookParams *>(params);
	// Its check draws to skip an enemy a healthy friend fights, and the sight test draws for one
	// that cannot be plainly seen.
	static FNamedRNG *const draws[] = {&pr_skiptarget, FNamedRNG::FindOrCreate("CheckSight"),
	                                   FNamedRNG::FindOrCreate("BotCheckSight")};
	if (AActor *found = BlockmapSearch(this, friendlyseeblocks, CheckEnemyBlock, data, draws))
	{
		TakeTarget(this, found);
		return true;
	}
	return FallBack(this, true, false);
}

bool AActor::LookForMonsters()
{
	if (Level == nullptr) return false;
	AActor *watcher = Checked(players[0].mo);
	if (watcher == nullptr || !CheckSight(watcher, this, 4)) return false;
	const FName species = GetSpecies();
	int count = 0;
	FThinkerIterator it(Level, RUNTIME_CLASS(AActor));
	while (DThinker *t = it.Next())
	{
		AActor *mo = static_cast<AActor *>(t);
		if (!(mo->flags3 & AF3_ISMONSTER) || mo == this || mo->health <= 0) continue;
		if (Distance2D(this, mo) > 1280) continue;
		if ((RandomByte(pr_lookformonsters) & 0xF0) == 0) continue;
		if (++count >= 64) return false;
		if (mo->GetSpecies() == species) continue;
		if (!CheckSight(this, mo, 4)) continue;
		target = mo;
		return true;
	}
	return false;
}

bool AActor::LookForPlayers(bool allaround, const FLookParams *params)
{
	const bool chasegoal = params == nullptr || !(params->flags & LOOKEX_NOGOALTARGET);
	bool searchPlayers = true;
	if (TIDtoHate != 0)
	{
		if (LookForTID(allaround, params)) return true;
		if (!(flags3 & AF3_HUNTPLAYERS)) return false;
	}
	else if (flags & AF1_FRIENDLY)
	{
		const bool found = LookForEnemies(allaround, params);
		if (FriendPlayer == 0 && (GameRuleInt("teamplay") == 0 || GetTeam() == 255)) return found;
		if (found || GameRuleInt("deathmatch") == 0) return true;
	}
	else if (flags8 & AF8_SEEFRIENDLYMONSTERS)
	{
		if (LookForEnemies(allaround, params)) return true;
	}
	if (!PlaysByDoomRules()) searchPlayers = PlayersStillCount(this);
	if (!searchPlayers) return LookForMonsters();

	const bool invisibilityIsOld = Level != nullptr && (Level->compatflags & COMPATF_INVISIBILITY);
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
		const bool hidden = ((pawn->flags & AF1_SHADOW) && !invisibilityIsOld) || (pawn->flags3 & AF3_GHOST);
		if (!(flags6 & AF6_SEEINVISIBLE) && hidden)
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
		TakeTarget(this, pawn);
		return true;
	}
	return FallBack(this, chasegoal, true);
}

void AActor::A_Look()
{
	if (flags5 & AF5_INCONVERSATION) return;
	TakeGoalFromMap(this);
	threshold = 0;
	AActor *source = nullptr;
	if (TIDtoHate != 0)
	{
		source = LiveTarget(target);
	}
	else
	{
		source = NoiseSource(this);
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
				seen = true;
			else if (!EnterSeeOrWander(this, nullptr))
				return;
		}
		else
		{
			target = source;
			seen = !(flags & AF1_AMBUSH) || CheckSight(this, source, 4);
		}
	}
	if (!seen && !LookForPlayers(allaround, nullptr)) return;
	if (!SeenTarget(this, false, (flags2 & AF2_BOSS) || (flags8 & AF8_FULLVOLSEE))) return;
	if (LiveTarget(target) != nullptr && SeeState != nullptr) SetState(SeeState);
}

void AActor::A_LookEx(int lookflags, double minseedist, double maxseedist, double maxheardist, double fov,
                      FState *seestate)
{
	if (flags5 & AF5_INCONVERSATION) return;
	FLookParams params;
	params.fov = fov == 0 ? 180 : fov;
	params.minDist = minseedist;
	params.maxDist = maxseedist;
	params.maxHearDist = maxheardist;
	params.flags = lookflags;
	params.seeState = seestate;
	TakeGoalFromMap(this);
	threshold = 0;

	AActor *source = nullptr;
	if (TIDtoHate != 0)
	{
		source = LiveTarget(target);
	}
	else if (!(lookflags & LOOKEX_NOSOUNDCHECK))
	{
		source = NoiseSource(this);
		if (source != nullptr && maxheardist != 0 && Distance2D(this, source) > maxheardist)
		{
			LastHeard = nullptr;
			source = nullptr;
		}
		if (source != nullptr && source->player != nullptr && (source->player->cheats & CF_NOTARGET)) return;
	}
	if (flags & AF1_STEALTH) visdir = -1;
	const bool allaround = (flags4 & AF4_LOOKALLAROUND) != 0;
	const bool noSight = (lookflags & LOOKEX_NOSIGHTCHECK) != 0;
	bool seen = false;
	if (source != nullptr && (source->flags & AF1_SHOOTABLE))
	{
		if (isFriend(source))
		{
			if (flags4 & AF4_STANDSTILL)
			{
			}
			else if (!noSight)
			{
				if (LookForPlayers(allaround, &params))
					seen = true;
				else if (!(flags7 & AF7_INCHASE) && !EnterSeeOrWander(this, seestate))
					return;
			}
			else
			{
				if (!(flags7 & AF7_INCHASE)) EnterSeeOrWander(this, seestate);
				return;
			}
		}
		else if (source == this)
		{
			target = nullptr;
		}
		else
		{
			target = source;
			const double d = Distance2D(this, source);
			seen = !(flags & AF1_AMBUSH) ||
			       (CheckSight(this, source, 4) && (minseedist == 0 || minseedist < d) &&
			        (maxseedist == 0 || maxseedist > d));
		}
	}
	if (!seen && (noSight || !LookForPlayers(allaround, &params))) return;
	if (!SeenTarget(this, (lookflags & LOOKEX_SILENT) != 0, (lookflags & LOOKEX_FULLVOLSEE) != 0)) return;
	// A missing see state is entered as given: the actor goes, as mods rely on.
	if (LiveTarget(target) != nullptr && !(flags7 & AF7_INCHASE) && !(lookflags & LOOKEX_NOJUMP))
		SetState(seestate != nullptr ? seestate : SeeState);
}

void AActor::A_Look2()
{
	if (flags5 & AF5_INCONVERSATION) return;
	threshold = 0;
	AActor *source = Checked(LastHeard);
	if (source != nullptr && source->health > 0 && (source->flags & AF1_SHOOTABLE))
	{
		const bool noAllies = Level != nullptr && (Level->flags & LEVEL_NOALLIES);
		if (noAllies || ((flags & AF1_FRIENDLY) != 0) != ((source->flags & AF1_FRIENDLY) != 0))
		{
			if (!(flags & AF1_AMBUSH) || CheckSight(this, source, 4))
			{
				target = source;
				threshold = 10;
				SetState(SeeState);
				return;
			}
		}
		else if (LookForPlayers((flags4 & AF4_LOOKALLAROUND) != 0, nullptr))
		{
			if (!SetState(SeeState)) return;
			flags4 |= AF4_INCOMBAT;
			return;
		}
	}
	// Idle fidgeting; the draws are made even for a class too short to fidget.
	if (RandomByte(pr_lookyLooky) < 30)
	{
		const int offset = (RandomByte(pr_lookyLooky) & 1) ? 2 : 1;
		if (FState *fidget = SpawnStateAfter(this, offset))
			if (!SetState(fidget)) return;
	}
	if (!(flags4 & AF4_STANDSTILL) && RandomByte(pr_lookyLooky) < 40)
	{
		if (FState *fidget = SpawnStateAfter(this, 3)) SetState(fidget);
	}
}

namespace
{
	// The see state comes as a label name: state-label parameters take no default, and the
	// label is mostly left out.
	void Actor_A_LookEx(AActor *self, int flags, double minseedist, double maxseedist, double maxheardist,
	                    double fov, FName label)
	{
		FState *see = label != NAME_None ? self->GetClass()->FindStateByString(label.GetChars()) : nullptr;
		self->A_LookEx(flags, minseedist, maxseedist, maxheardist, fov, see);
	}
	void Actor_A_Look2(AActor *self)
	{
		self->A_Look2();
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_LookEx, Actor_A_LookEx);
DEFINE_NATIVE_METHOD(AActor, A_Look2, Actor_A_Look2);
