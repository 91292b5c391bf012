// The in-process state digest: one 64-bit hash of what the game simulates (every thinker of the
// level with every actor's position, velocity, angles, health and state, every sector's plane
// heights, the players' records, the level clocks and the named random generators). Only game
// state goes in, never what is local to a node, so two runs of the same game hash the same.
#pragma once

#include <cstdint>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"

namespace statedigest
{
	struct FDigest
	{
		uint64_t Hash = 1469598103934665603ull;

		void Bytes(const void *data, size_t size)
		{
			const auto *p = static_cast<const uint8_t *>(data);
			for (size_t i = 0; i < size; i++)
			{
				Hash ^= p[i];
				Hash *= 1099511628211ull;
			}
		}
		template <class T> void Value(const T &value) { Bytes(&value, sizeof(value)); }
		// Doubles by their bits, so that -0 and 0 or two NaNs are told apart as the state is.
		void Double(double value)
		{
			uint64_t bits;
			memcpy(&bits, &value, sizeof(bits));
			Value(bits);
		}
	};

	inline uint64_t LevelDigest(FLevelLocals &level)
	{
		FDigest d;
		d.Value(level.time);
		d.Value(level.maptime);
		d.Value(level.totaltime);
		for (int stat = 0; stat <= MAX_STATNUM; stat++)
		{
			FThinkerList &list = level.Thinkers.Thinkers[stat];
			if (list.IsEmpty()) continue;
			for (DThinker *t = list.GetHead(); t != nullptr && t != list.Sentinel; t = t->NextThinker)
			{
				d.Value(stat);
				d.Bytes(t->GetClass()->TypeName.GetChars(), strlen(t->GetClass()->TypeName.GetChars()));
				if (!t->IsKindOf(RUNTIME_CLASS(AActor))) continue;
				const auto *a = static_cast<const AActor *>(t);
				for (double v : {a->pos.X, a->pos.Y, a->pos.Z, a->Vel.X, a->Vel.Y, a->Vel.Z, a->angle,
				                 a->pitch, a->roll})
					d.Double(v);
				d.Value(a->health);
				d.Value(a->tics);
				// The state by its place in the class's table would need the definitions; the
				// sprite and frame it shows stand for it.
				d.Value(a->sprite);
				d.Value(a->frame);
			}
		}
		for (const Sector &sec : level.sectors)
		{
			d.Double(sec.floorplane.D);
			d.Double(sec.ceilingplane.D);
			d.Double(sec.GetPlaneTexZ(0));
			d.Double(sec.GetPlaneTexZ(1));
		}
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			d.Value(playeringame[i]);
			d.Value(players[i].playerstate);
			d.Value(players[i].health);
			d.Value(players[i].fragcount);
		}
		for (FNamedRNG *rng = FNamedRNG::First(); rng != nullptr; rng = rng->Next)
		{
			d.Value(rng->NameCRC);
			d.Value(rng->idx);
			d.Bytes(rng->state, sizeof(rng->state));
		}
		return d.Hash;
	}
} // namespace statedigest
