// The summon commands' executor. A class that is a missile is fired by the player, anything
// else is put down ahead of the pawn; the friend and foe forms change its side, the argument
// forms its angle, special and thing id.
#include "game/internal/summoncommands.h"

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "game/netcommands.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/records/usercmd.h"

namespace
{
	constexpr uint32_t MarkedFriendFlag3 = 0x100000; // the "summonmbf" friend's mark

	const AActor *ClassDefaults(PClassInfo *type)
	{
		return reinterpret_cast<const AActor *>(type->Defaults);
	}
} // namespace

void Net_RunSummonCommand(int id, const uint8_t *p, int player)
{
	const char *name = ReadString(&p);
	if (unsigned(player) >= MAXPLAYERS) return;
	player_t &sender = players[player];
	AActor *pawn = AActor::Checked(sender.mo);
	if (pawn == nullptr || pawn->Level == nullptr) return;
	// Names from the stream never grow the name table.
	PClassInfo *type = PClassInfo::FindClass(name);
	if (type == nullptr || !type->IsDescendantOf(RUNTIME_CLASS(AActor))) return;
	const AActor *defaults = ClassDefaults(type);

	if (defaults != nullptr && (defaults->flags & AF1_MISSILE) != 0)
	{
		pawn->SpawnPlayerMissile(type);
		return;
	}
	const double reach = (defaults != nullptr ? 2 * defaults->radius : 0) + pawn->radius;
	const double rad = pawn->angle * (M_PI / 180);
	const DVector2 ahead = OffsetPositionThroughPortals(pawn->Level, DVector2(pawn->pos.X, pawn->pos.Y),
	                                                    DVector2(reach * det_cos(rad), reach * det_sin(rad)));
	AActor *spawned = AActor::Spawn(pawn->Level, type, DVector3(ahead.X, ahead.Y, pawn->pos.Z + 8), true);
	if (spawned == nullptr || spawned->IsDestroyed()) return;

	switch (id)
	{
	case NetSummonFriend:
	case NetSummonFriendArgs:
	case NetSummonFriendMarked:
		if ((spawned->flags & AF1_COUNTKILL) != 0 && (spawned->flags & AF1_FRIENDLY) == 0)
			spawned->Level->total_monsters--;
		spawned->flags |= AF1_FRIENDLY;
		spawned->FriendPlayer = uint8_t(player + 1);
		spawned->LastHeard = pawn;
		spawned->health = spawned->SpawnHealth();
		if (id == NetSummonFriendMarked) spawned->flags3 |= MarkedFriendFlag3;
		break;
	case NetSummonFoe:
	case NetSummonFoeArgs:
		spawned->flags &= ~AF1_FRIENDLY;
		spawned->FriendPlayer = 0;
		spawned->health = spawned->SpawnHealth();
		break;
	default:
		break;
	}
	if (id == NetSummonArgs || id == NetSummonFriendArgs || id == NetSummonFoeArgs)
	{
		const int angle = ReadInt16(&p);
		const int tid = ReadInt16(&p);
		spawned->angle = pawn->angle - angle;
		spawned->special = ReadInt8(&p);
		for (int &arg : spawned->args)
			arg = ReadInt32(&p);
		if (tid != 0) spawned->ChangeTid(tid);
	}
}
