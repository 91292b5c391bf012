// Breaking a pane of glass: the line stops blocking, its switch textures change to the broken
// ones, shards fly from its middle, and breaking a quest window rewards whoever broke it.
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/utility/detmath.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/switches.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	// Every random choice about the shards draws from this one named generator, so adding,
	// dropping or reordering a GlassByte call changes all the draws after it.
	FNamedRNG pr_glass("GlassBreak");

	constexpr int GlassPieces = 7;

	int GlassByte()
	{
		return int(pr_glass.GenRand32() & 255);
	}

	// The state `offset` places after the spawn state, when the class's own table reaches that far.
	FState *SpawnStateAfter(AActor *actor, int offset)
	{
		// The index is only meaningful inside the state table that holds the spawn state, so
		// ownership is checked before the pointers are subtracted. With the spawn state at index 2
		// of 5 owned states, offset 2 gives the last state and offset 3 gives null.
		if (actor->SpawnState == nullptr) return nullptr;
		PClassInfo *owner = FState::FindOwner(actor->SpawnState);
		const ActorInfo *info = owner != nullptr ? owner->GetActorInfo() : nullptr;
		if (info == nullptr || !info->OwnsState(actor->SpawnState)) return nullptr;
		const ptrdiff_t index = (actor->SpawnState - info->OwnedStates) + offset;
		return index < info->NumOwnedStates ? info->OwnedStates + index : nullptr;
	}

	void SpawnShards(FLevelLocals *level, Line *ln, int spawnNumber)
	{
		static const FName glassJunk("GlassJunk");
		PClassInfo *type = spawnNumber > 0 ? GetSpawnableType(spawnNumber) : PClassInfo::FindClass(glassJunk);
		if (type == nullptr) return;
		const DVector2 delta = ln->v2->p - ln->v1->p;
		const double length = det_sqrt(delta.X * delta.X + delta.Y * delta.Y);
		DVector2 at = ln->v1->p + delta * 0.5;
		// Pushes the spawn point 2 units off the line, at right angles to it. A line from (0,0) to
		// (0,64) gives (2,32). A zero-length line keeps its own point, which avoids dividing by
		// zero.
		if (length > 0) at += DVector2(delta.Y, -delta.X) * (2 / length);
		for (int i = 0; i < GlassPieces; ++i)
		{
			AActor *piece = PlaySimService->SpawnActor(level, type, DVector3(at.X, at.Y, ONFLOORZ), true);
			if (piece == nullptr) continue;
			piece->pos.Z += 24;
			// The default shard's health serves as the number of states it may start in; the test
			// above zero also keeps the modulo valid.
			if (spawnNumber <= 0 && piece->health > 0)
			{
				const int offset = GlassByte() % piece->health;
				if (FState *start = SpawnStateAfter(piece, offset))
					PlaySimService->SetActorState(piece, start);
				// Entering the state can destroy the piece, so it must not be touched afterwards.
				if (piece->IsDestroyed()) continue;
			}
			// 1.40625 is 360/256, so a byte covers the full circle: 64 becomes 90 degrees.
			piece->angle = GlassByte() * 1.40625;
			const uint32_t bam = det_BinaryAngle(piece->angle * det_DegToBam);
			const double speed = GlassByte() & 3;
			piece->Vel.X = speed * FQuarterSineTable::Cos(bam);
			piece->Vel.Y = speed * FQuarterSineTable::Sin(bam);
			piece->Vel.Z = GlassByte() & 7;
			// Lengthens the first state by 0 to 255 tics, so the shards do not animate in step.
			piece->tics += GlassByte();
		}
	}
} // namespace

LINE_SPECIAL_HANDLER(GlassBreak)
{
	if (ln == nullptr) return 0;
	// The line opens and loses its special before any texture is tried, so this holds even when
	// neither side has a switch texture to change.
	ln->flags &= ~uint32_t(ML_BLOCKING | ML_BLOCKEVERYTHING);
	ln->special = 0;
	bool quest1 = false, quest2 = false;
	bool changed = false;
	// Both sides are tried whatever the first one returns, and each reports its own quest flag.
	if (ln->sidedef[0] != nullptr) changed |= ChangeSwitchTexture(ln->sidedef[0], false, 0, &quest1);
	if (ln->sidedef[1] != nullptr) changed |= ChangeSwitchTexture(ln->sidedef[1], false, 0, &quest2);
	if (!changed) return 0;
	if (arg0 == 0) SpawnShards(level, ln, arg1);
	if (!quest1 && !quest2) return 0;
	AActor *receiver = it;
	if (receiver == nullptr)
	{
		// With no activator, the first player in the game who has an actor receives the reward.
		for (int i = 0; i < MAXPLAYERS && receiver == nullptr; ++i)
			if (GameSessionService->PlayerInGame(i)) receiver = players[i].mo;
	}
	if (receiver == nullptr) return 0;
	static const char *const rewards[] = {"QuestItem29", "UpgradeAccuracy", "UpgradeStamina"};
	for (const char *reward : rewards)
		if (PClassInfo *type = PClassInfo::FindClass(FName(reward)))
			PlaySimService->GiveInventoryType(receiver, type);
	return 0;
}
