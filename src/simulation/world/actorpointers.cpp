// Actor pointer selection and the loop checks of target and master chains.

#include "simulation/world/actorpointers.h"

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/services/gamesessionservice.h"

namespace
{
	// The body of player `number` (0 to 7) while that player is in the game.
	AActor *PlayerBody(int number)
	{
		if (number < 0 || number >= MAXPLAYERS || !GameSessionService->PlayerInGame(number)) return nullptr;
		return players[number].mo;
	}

	bool CountsAsMissile(const AActor *actor, bool precise)
	{
		if (actor->flags & AF1_MISSILE) return true;
		if (!precise) return false;
		const auto *defaults = reinterpret_cast<const AActor *>(actor->GetClass()->Defaults);
		return defaults != nullptr && (defaults->flags & AF1_MISSILE);
	}

	// Walks the chain that `link` follows from `actor`; the link of an actor on it that points
	// back to an actor already walked is the loop, and the actor's own link is cleared for it.
	template <class Link, class Follows> void VerifyChain(AActor *actor, Link link, Follows follows)
	{
		AActor *origin = actor;
		AActor **under = &link(actor);
		AActor *next = *under;
		while (next != nullptr)
		{
			if (next->IsDestroyed())
			{
				*under = nullptr;
				return;
			}
			if (!follows(next)) return;
			for (AActor *walk = actor; walk != nullptr; walk = link(walk))
			{
				if (walk == next)
				{
					link(actor) = nullptr;
					return;
				}
				if (walk == origin) break;
			}
			origin = next;
			under = &link(next);
			next = *under;
		}
	}
} // namespace

AActor *SelectActorPointer(FLevelLocals *, AActor *actor, uint32_t selector)
{
	if (actor != nullptr && actor->player != nullptr)
	{
		switch ((selector >> 4) & 3)
		{
		case 1:
			return PlaySimService->AimTarget(actor);
		case 2:
			// The player's conversation partner; one destroyed since is forgotten.
			return AActor::Checked(actor->player->ConversationNPC);
		default:
			break;
		}
	}
	if (actor != nullptr)
	{
		switch (selector &
		        (AAPTR_TARGET | AAPTR_MASTER | AAPTR_TRACER | AAPTR_FRIENDPLAYER | AAPTR_GET_LINETARGET))
		{
		case AAPTR_TARGET:
			return AActor::Checked(actor->target);
		case AAPTR_MASTER:
			return AActor::Checked(actor->master);
		case AAPTR_TRACER:
			return AActor::Checked(actor->tracer);
		case AAPTR_FRIENDPLAYER:
			// 1-based; 0 names nobody, and so does a number beyond the eight players.
			return actor->FriendPlayer != 0 ? PlayerBody(actor->FriendPlayer - 1) : nullptr;
		case AAPTR_GET_LINETARGET:
			return PlaySimService->AimTarget(actor);
		default:
			break;
		}
	}
	const uint32_t plain = selector & 0x3FC1;
	if (plain == AAPTR_NULL) return nullptr;
	for (int i = 0; i < MAXPLAYERS; i++)
		if (plain == AAPTR_PLAYER1 << i) return PlayerBody(i);
	return actor;
}

AActor *SelectActorPointerOrSelf(FLevelLocals *level, AActor *actor, uint32_t selector)
{
	return selector == AAPTR_DEFAULT ? actor : SelectActorPointer(level, actor, selector);
}

AActor *AActor::GetPointer(int selector)
{
	return selector == AAPTR_DEFAULT ? this : SelectActorPointer(Level, this, uint32_t(selector));
}

void AssignActorPointer(AActor *actor, int type, AActor *newActor, int flags)
{
	if (actor == nullptr) return;
	switch (type)
	{
	case AAPTR_TARGET:
		actor->target = newActor;
		if (!(flags & PTROP_UNSAFETARGET)) VerifyTargetChain(actor, true);
		break;
	case AAPTR_MASTER:
		actor->master = newActor;
		if (!(flags & PTROP_UNSAFEMASTER)) VerifyMasterChain(actor);
		break;
	case AAPTR_TRACER:
		actor->tracer = newActor;
		break;
	default:
		break;
	}
}

void VerifyTargetChain(AActor *actor, bool precise)
{
	if (actor == nullptr || !CountsAsMissile(actor, precise)) return;
	VerifyChain(
	    actor, [](AActor *a) -> AActor *& { return a->target; },
	    [precise](const AActor *a) { return CountsAsMissile(a, precise); });
}

void VerifyMasterChain(AActor *actor)
{
	if (actor == nullptr) return;
	VerifyChain(
	    actor, [](AActor *a) -> AActor *& { return a->master; }, [](const AActor *) { return true; });
}
