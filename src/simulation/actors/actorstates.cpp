/*
 * Moves actors through their animation states. SetState enters a state, sets its duration,
 * brightness and sprite, runs its action function and goes on through jumps and zero-tic states
 * until one lasts or the actor is destroyed. One counter per call limits that chain, and a loop
 * that hits the limit is reported once by FirstReportOfZeroTicLoop. InStateSequence stands apart
 * and only compares states.
 */
#include "simulation/actors/actorstates.h"

#include <functional>
#include <unordered_set>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightdefaults.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/actors/internal/actorrandom.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/actors/playerskins.h"
#include "simulation/records/player.h"
#include "simulation/records/gameglobals.h"

namespace
{
	constexpr int SKILLPROP_FASTMONSTERS = 0;
	constexpr int SKILLPROP_SLOWMONSTERS = 10;

	// The frame and sprite a state shows. Sprite 1 keeps both, sprite 2 keeps the sprite.
	void SetStateSprite(AActor *actor, const FState *state, int prevsprite)
	{
		if (state->sprite == 1) return;
		if (!(state->StateFlags & STF_SAMEFRAME)) actor->frame = state->Frame;
		if (state->sprite == 2) return;
		const bool spawnSprite = actor->SpawnState != nullptr && state->sprite == actor->SpawnState->sprite;
		if ((actor->flags4 & AF4_NOSKIN) || !spawnSprite)
		{
			actor->sprite = state->sprite;
			return;
		}
		// A player body's own sprite is its skin's, whatever its class draws.
		if (actor->player != nullptr && PlayerSkins.Size() > 0)
		{
			const int skin = P_PlayerSkin(int(actor->player - players));
			if (skin >= 0 && unsigned(skin) < PlayerSkins.Size())
			{
				actor->sprite = PlayerSkins[unsigned(skin)].SpriteIndex;
				return;
			}
		}
		// The sprite changes only when this state names another one than the state before, so a
		// sprite put on the actor by other means survives a run of states that share one.
		if (state->sprite != prevsprite) actor->sprite = state->sprite;
	}

	// Fast halves and rounds up, so 5 tics become 3 and 1 stays 1. AF5_ALWAYSFAST wins over
	// AF5_NEVERFAST, and slowing is considered only when the actor is not fast.
	int StateDuration(AActor *actor, const FState *state)
	{
		int duration = state->Tics;
		if (state->TicRange != 0) duration += int(pr_statetics.GenRand32() % (uint32_t(state->TicRange) + 1));
		const bool fast =
		    (actor->flags5 & AF5_ALWAYSFAST) ||
		    (!(actor->flags5 & AF5_NEVERFAST) && G_SkillPropertyInt(SKILLPROP_FASTMONSTERS) != 0);
		if (fast)
		{
			if (state->StateFlags & STF_FAST) duration -= duration >> 1;
		}
		else if ((state->StateFlags & STF_SLOW) && G_SkillPropertyInt(SKILLPROP_SLOWMONSTERS) != 0)
		{
			duration *= 2;
		}
		return duration;
	}
} // namespace

bool AActor::SetState(FState *newstate, bool nofunction)
{
	if (debugfile != nullptr && player != nullptr && (player->cheats & CF_PREDICTING))
	{
		const int index = player >= players && player < players + MAXPLAYERS ? int(player - players) : -1;
		fprintf(debugfile, "for pl %d: SetState while predicting!\n", index);
	}
	FState *oldstate = curstate;
	// Declared outside both loops, so jumps and zero-tic successors count towards the same limit.
	int chain = 0;
	for (;;)
	{
		if (newstate == nullptr)
		{
			curstate = nullptr;
			Destroy();
			return false;
		}
		FState *jumped = nullptr;
		do
		{
			// Has to be read before curstate is overwritten below.
			const int prevsprite = curstate != nullptr ? curstate->sprite : -1;
			if (!(newstate->UseFlags & SUF_ACTOR))
			{
				Printf("\x1c"
				       "GState %s in %s not flagged for use as an actor sprite\n",
				       FState::GetPrintableName(newstate).GetText(), GetClass()->TypeName.GetChars());
				curstate = nullptr;
				Destroy();
				return false;
			}
			// State and tics are in place before the action function runs, so the function sees
			// the new state and a change it makes to tics decides whether the chain goes on.
			curstate = newstate;
			tics = StateDuration(this, newstate);
			if (newstate->StateFlags & STF_FULLBRIGHT)
				renderflags |= ARF1_FULLBRIGHT;
			else
				renderflags &= ~ARF1_FULLBRIGHT;
			SetStateSprite(this, newstate, prevsprite);
			if (++chain > MAX_ZERO_TIC_CHAIN)
			{
				if (FirstReportOfZeroTicLoop(newstate))
					Printf("\x1c"
					       "GState %s of %s chains more than %d zero-tic states; stopped there\n",
					       FState::GetPrintableName(newstate).GetText(), GetClass()->TypeName.GetChars(),
					       MAX_ZERO_TIC_CHAIN);
				// Any value but 0 ends the outer loop, and -1 leaves the actor standing in this
				// state.
				tics = -1;
				break;
			}
			jumped = nullptr;
			if (!nofunction)
			{
				FStateParamInfo info{newstate, STATE_Actor, 0};
				if (newstate->CallActionFunction(this, this, &info, &jumped))
				{
					// The action function may have destroyed the actor, after which no member may
					// be touched.
					if (IsDestroyed()) return false;
					if (jumped != nullptr)
					{
						tics = 0;
						newstate = jumped;
					}
				}
				else
				{
					jumped = nullptr;
				}
			}
		} while (jumped != nullptr);
		if (tics != 0) break;
		// A zero-tic state without a successor yields null here, and the next round destroys the
		// actor.
		newstate = newstate->NextState;
	}
	// Lights the render definitions bind to the class follow its sprite and frame.
	if (curstate->Light > 0 || (oldstate != nullptr && oldstate->Light > 0) ||
	    ClassLightAssociations(GetClass()->TypeName, false) != nullptr)
	{
		flags8 |= AF8_LIGHTSDIRTY;
		if (Level != nullptr) Level->Thinkers.ActorLightsPending = true;
	}
	return true;
}

bool FirstReportOfZeroTicLoop(const FState *stop)
{
	static std::unordered_set<const FState *> reported;
	// A loop of plain successors is known by its lowest state, wherever an actor entered it; a
	// loop through jumps of action functions by the state the guard stopped in.
	const FState *key = stop;
	const FState *s = stop->NextState;
	// In a loop A, B, C the walk finds the same lowest address from each entry, so the loop is
	// reported once and not three times.
	for (int i = 0; s != nullptr && s != stop && i < MAX_ZERO_TIC_CHAIN; i++, s = s->NextState)
		if (std::less<const FState *>()(s, key)) key = s;
	// The walk did not come back to its start, so plain successors do not form the loop.
	if (s != stop) key = stop;
	return reported.insert(key).second;
}

bool InStateSequence(const FState *state, const FState *base)
{
	if (base == nullptr) return false;
	for (;;)
	{
		if (state == base) return true;
		// A sequence is a run of states that lie side by side in memory and follow each other.
		// With three states whose last loops to the first, the search from the first covers all
		// three and stops at the jump back.
		if (base->NextState != base + 1) return false;
		base = base->NextState;
	}
}
