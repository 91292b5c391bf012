// Actions that make things around the actor: debris thrown from a class's own states, the burst
// of chunks that replaces an actor, and the hand-out of an inventory item to the actors around.
// Counts that come from script data (a class's health, an area) are bounded per call.
#include <cmath>
#include <vector>

#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/portalqueries.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "simulation/actors/sight.h"
#include "framework/scriptruntime/vm/vm.h"

// Three native actions, bound to AActor at the end, share the helpers above them. The two that
// throw pieces cap their count, place each piece through portals around the actor, then set its
// velocity from named generators, so the order of draws decides the outcome. The giving action
// works in two passes: it gathers candidates, then tests each with Qualifies and hands it a
// freshly spawned item through GiveOne. Script code run along the way can destroy actors, which is
// why destruction is checked again after such calls.
extern FNamedRNG &pr_burst;
extern FNamedRNG &pr_spawndebris;

namespace
{
	// Keeps the low eight bits, so the result runs from 0 to 255.
	int Byte(FNamedRNG &rng)
	{
		return int(rng.GenRand32() & 255);
	}

	// A count from script data held to what one call may make.
	int BoundedCount(int64_t count, const char *action)
	{
		// Only the upper end is held. Both callers pass a positive count: health above 0 here, at
		// least 24 in the burst.
		if (count <= MaxActionIterations) return int(count);
		DebugPrintf(1, "%s: %lld pieces asked for, %d made\n", action, static_cast<long long>(count),
		            MaxActionIterations);
		return MaxActionIterations;
	}

	void Actor_A_SpawnDebris(AActor *self, PClassInfo *debris, bool transfer, double mulh, double mulv)
	{
		if (debris == nullptr || self->Level == nullptr || !AllFinite(mulh, mulv)) return;
		// The class's default object supplies the count: default health 30 asks for 30 pieces,
		// whatever health a spawned piece has.
		const auto *defaults = reinterpret_cast<const AActor *>(debris->Defaults);
		if (defaults == nullptr || defaults->health <= 0) return;
		if (mulh <= 0) mulh = 1;
		if (mulv <= 0) mulv = 1;
		const ActorInfo *info = debris->GetActorInfo();
		const int pieces = BoundedCount(defaults->health, "A_SpawnDebris");
		for (int i = 0; i < pieces; i++)
		{
			// Gives -8 to just under 8 map units sideways, while the height offset below stays
			// under the actor's full height.
			const double xo = (Byte(pr_spawndebris) - 128) / 16.0;
			const double yo = (Byte(pr_spawndebris) - 128) / 16.0;
			const double zo = Byte(pr_spawndebris) * self->Height / 256;
			// A piece thrown over a line portal lands past it, not behind its line.
			const DVector2 at = OffsetPositionThroughPortals(self, DVector2(xo, yo));
			AActor *mo = AActor::Spawn(self->Level, debris,
			                           DVector3(at.X, at.Y, self->pos.Z + zo + FloatBobOffset(self)), true);
			if (mo == nullptr) continue;
			if (transfer) mo->Translation = self->Translation;
			// Piece number i starts in the i-th state the class itself owns, so the pieces can
			// look different. Pieces beyond the last owned state keep their spawn state. Entering
			// a state may destroy the piece, hence the check that follows.
			if (info != nullptr && i < info->NumOwnedStates) mo->SetState(info->OwnedStates + i);
			if (mo->IsDestroyed()) continue;
			// Drawn into named values because C++ leaves the order of calls within one expression
			// open, and a changed order would give other velocities from the same seed.
			const int b4 = Byte(pr_spawndebris), b5 = Byte(pr_spawndebris);
			const int b6 = Byte(pr_spawndebris), b7 = Byte(pr_spawndebris);
			const int b8 = Byte(pr_spawndebris);
			// With both multipliers at 1, sideways speed stays within about 4 either way and
			// upward speed is a whole number from 5 to 12.
			mo->Vel = DVector3((b4 - b5) * mulh / 64, (b6 - b7) * mulh / 64, ((b8 & 7) + 5) * mulv);
		}
	}

	void Actor_A_Burst(AActor *self, PClassInfo *chunktype)
	{
		if (chunktype == nullptr || self->Level == nullptr) return;
		self->Vel = DVector3(0, 0, 0);
		// The height may have changed since spawning; the class's default height sets both the
		// number of chunks and their spread.
		if (const auto *defs = reinterpret_cast<const AActor *>(self->GetClass()->Defaults))
			self->Height = defs->Height;

		// A huge or not-a-number size would make an endless burst: the area saturates first.
		const int area = SaturateDouble(self->Height * self->radius);
		const int a = Byte(pr_burst), b = Byte(pr_burst);
		// Height 64 and radius 32 give area 2048, base 64 and spread 16, so chunks falls between
		// 49 and 79. Below 160 the spread is 1, which keeps the remainder defined and always 0.
		const int base = area < 160 ? 4 : area / 32;
		const int spread = area < 160 ? 1 : area / 128;
		const int64_t chunks = int64_t(base) + (a - b) % spread;
		const int last = BoundedCount(std::max<int64_t>(24, chunks), "A_Burst");
		// Zero is included, so the minimum of 24 yields 25 spawn attempts.
		for (int i = last; i >= 0; i--)
		{
			const double xo = (Byte(pr_burst) - 128) * self->radius / 128;
			const double yo = (Byte(pr_burst) - 128) * self->radius / 128;
			const double zo = Byte(pr_burst) * self->Height / 255;
			const DVector2 at = OffsetPositionThroughPortals(self, DVector2(xo, yo));
			AActor *mo = AActor::Spawn(self->Level, chunktype, DVector3(at.X, at.Y, self->pos.Z + zo), true);
			if (mo == nullptr || mo->IsDestroyed()) continue;
			// Higher chunks fly up faster: one starting halfway up gets 2. The test avoids
			// dividing by a zero height.
			const double vz = self->Height != 0 ? (mo->pos.Z - self->pos.Z) * 4 / self->Height : 0;
			const int b1 = Byte(pr_burst), b2 = Byte(pr_burst);
			const int b3 = Byte(pr_burst), b4 = Byte(pr_burst);
			mo->Vel = DVector3((b1 - b2) / 128.0, (b3 - b4) / 128.0, vz);
			mo->RenderStyle = self->RenderStyle;
			mo->Alpha = self->Alpha;
			mo->CopyFriendliness(self, true);
		}
		// Runs while the actor still exists; if it destroys the actor, nothing is dropped.
		if (self->flags4 & AF4_BOSSDEATH) self->A_BossDeath();
		if (self->IsDestroyed()) return;
		const ActorInfo *info = self->GetClass()->GetActorInfo();
		self->DropBlockAndItems(info != nullptr ? info->DropItems : nullptr);
		if (!self->IsDestroyed()) self->Destroy();
	}

	// ---- A_RadiusGive ----

	enum
	{
		RGF_GIVESELF = 1,
		RGF_PLAYERS = 1 << 1,
		RGF_MONSTERS = 1 << 2,
		RGF_OBJECTS = 1 << 3,
		RGF_VOODOO = 1 << 4,
		RGF_CORPSES = 1 << 5,
		RGF_NOTARGET = 1 << 6,
		RGF_NOTRACER = 1 << 7,
		RGF_NOMASTER = 1 << 8,
		RGF_CUBE = 1 << 9,
		RGF_NOSIGHT = 1 << 10,
		RGF_MISSILES = 1 << 11,
		RGF_INCLUSIVE = 1 << 12,
		RGF_ITEMS = 1 << 13,
		RGF_KILLED = 1 << 14,
		RGF_EXFILTER = 1 << 15,
		RGF_EXSPECIES = 1 << 16,
		RGF_EITHER = 1 << 17,
		// The bits that choose receivers: self, players, monsters, objects, voodoo, corpses,
		// missiles, items and killed. A call with none of them gives nothing.
		RGF_MASK = 0x683f,
	};

	constexpr FActorFilterBits GiveFilter{RGF_EXFILTER, RGF_EXSPECIES, RGF_EITHER};

	// Decides whether one candidate receives the item. Kind, filter and relation to the giver come
	// first, then range, with the sight check last so that it runs only for candidates that passed
	// everything else.
	bool Qualifies(AActor *self, AActor *thing, int flags, double distance, double mindist,
	               PClassInfo *filter, FName species)
	{
		if (thing == self && !(flags & RGF_GIVESELF)) return false;
		if ((thing->flags & AF1_MISSILE) && !(flags & RGF_MISSILES)) return false;
		const bool isItem = thing->GetClass()->IsDescendantOf(NAME_Inventory);
		// These kinds skip the health test below, which would otherwise turn away corpses and
		// killed actors.
		const bool special = ((flags & RGF_ITEMS) && isItem) ||
		                     ((flags & RGF_CORPSES) && (thing->flags & AF1_CORPSE)) ||
		                     ((flags & RGF_KILLED) && (thing->flags6 & AF6_KILLED));
		if (!special)
		{
			if (thing->health < 1) return false;
			const bool isPlayer = thing->player != nullptr;
			// An actor that points to a player without being that player's current body counts as
			// a voodoo doll.
			const bool ownBody = isPlayer && thing->player->mo == thing;
			const bool matches = (isPlayer && (ownBody ? (flags & RGF_PLAYERS) : (flags & RGF_VOODOO))) ||
			                     ((flags & RGF_MONSTERS) && (thing->flags3 & AF3_ISMONSTER)) ||
			                     ((flags & RGF_OBJECTS) && !isPlayer && !(thing->flags3 & AF3_ISMONSTER) &&
			                      ((thing->flags & AF1_SHOOTABLE) || (thing->flags6 & AF6_VULNERABLE)));
			if (!matches) return false;
		}
		if (thing != self && !PassesActorFilter(thing, filter, species, flags, GiveFilter)) return false;

		const bool asTarget = (flags & RGF_NOTARGET) && thing == AActor::Checked(self->target);
		const bool asTracer = (flags & RGF_NOTRACER) && thing == AActor::Checked(self->tracer);
		const bool asMaster = (flags & RGF_NOMASTER) && thing == AActor::Checked(self->master);
		// Inclusive mode excludes only an actor that fills every named role. With target and
		// master named, the target alone may still receive; an actor that is both may not.
		if (flags & RGF_INCLUSIVE)
		{
			const bool t = !(flags & RGF_NOTARGET) || asTarget;
			const bool r = !(flags & RGF_NOTRACER) || asTracer;
			const bool m = !(flags & RGF_NOMASTER) || asMaster;
			// Unnamed roles count as filled, so without this first test a call naming no role
			// would exclude everyone.
			if ((flags & (RGF_NOTARGET | RGF_NOTRACER | RGF_NOMASTER)) && t && r && m) return false;
		}
		else if (asTarget || asTracer || asMaster)
		{
			return false;
		}

		DVector3 diff = OffsetBetween(self, thing);
		diff.Z += thing->Height / 2;
		// The cube tests each axis separately. At distance 64, an offset of (60, 60, 0) passes
		// here, but the sphere rejects it since 7200 exceeds 4096. The inner cube excludes only
		// what lies inside it on all three axes.
		if (flags & RGF_CUBE)
		{
			if (std::fabs(diff.X) > distance || std::fabs(diff.Y) > distance || std::fabs(diff.Z) > distance)
				return false;
			if (mindist > 0 && std::fabs(diff.X) < mindist && std::fabs(diff.Y) < mindist &&
			    std::fabs(diff.Z) < mindist)
				return false;
		}
		else
		{
			const double sq = diff.X * diff.X + diff.Y * diff.Y + diff.Z * diff.Z;
			if (sq > distance * distance) return false;
			if (mindist > 0 && sq < mindist * mindist) return false;
		}
		return (flags & RGF_NOSIGHT) || CheckSight(thing, self, SF_IGNOREVISIBILITY | SF_IGNOREWATERBOUNDARY);
	}

	// The item made for one receiver: Health items carry amount times their own amount.
	bool GiveOne(AActor *self, AActor *thing, PClassInfo *item, int amount)
	{
		AActor *gift = AActor::Spawn(self->Level, item, DVector3(0, 0, 0), false);
		if (gift == nullptr) return false;
		PSymbol *sym = gift->GetClass()->FindSymbol(FName("Amount"), true);
		if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
		{
			int &have = *static_cast<int *>(gift->GetScriptVariable(FName("Amount"), nullptr));
			// The product is formed in 64 bits and saturated, so a large amount cannot wrap round.
			// Amount 3 turns a 25-point Health item into 75, while another item simply gets 3.
			have = item->IsDescendantOf(NAME_Health) ? SaturateInt(int64_t(have) * amount) : amount;
		}
		gift->flags |= AF1_DROPPED;
		gift->ClearCounters();
		bool taken = false;
		if (VMFunction *pickup = ScriptVirtualOverride(gift, FName("CallTryPickup")))
		{
			VMValue params[2] = {VMValue(static_cast<const void *>(gift)),
			                     VMValue(static_cast<const void *>(thing))};
			int result = 0;
			VMReturn ret(&result);
			VMCall(pickup, params, 2, &ret, 1);
			taken = result != 0;
		}
		// A refused gift would otherwise stay in the level; the pick-up call may already have
		// destroyed it.
		if (!taken && !gift->IsDestroyed()) gift->Destroy();
		return taken;
	}

	// Returns how many receivers took the item, not how many were in range.
	int Actor_A_RadiusGive(AActor *self, PClassInfo *item, double distance, int flags, int amount,
	                       PClassInfo *filter, FName species, double mindist, int limit)
	{
		if (item == nullptr || !(flags & RGF_MASK) || !AllFinite(distance, mindist) || distance <= 0 ||
		    distance <= mindist || !item->IsDescendantOf(NAME_Inventory) || self->Level == nullptr)
			return 0;
		if (amount == 0) amount = 1;

		// Gathered first: a pick-up may destroy or move what a walk would visit next.
		std::vector<AActor *> candidates;
		// Missiles are commonly left out of the blockmap, so asking for them means walking every
		// actor in the level; Qualifies then applies the range.
		if (flags & RGF_MISSILES)
		{
			TThinkerIterator<AActor> it(self->Level);
			while (AActor *mo = it.Next())
				candidates.push_back(mo);
		}
		else
		{
			FPortalGroupArray groups;
			FPortalBlockThingsIterator it(groups, self->Level, self->pos.X, self->pos.Y,
			                              self->pos.Z + self->Height / 2 - distance, distance * 2, distance,
			                              nullptr);
			FPortalThingResult result;
			const double middle = self->pos.Z + self->Height / 2;
			while (it.Next(&result))
			{
				AActor *mo = result.thing;
				// A coarse vertical overlap test around the giver's middle; the exact range is
				// measured later.
				if (mo->pos.Z <= middle + distance && mo->pos.Z + mo->Height >= middle - distance)
					candidates.push_back(mo);
			}
		}
		int given = 0;
		for (AActor *thing : candidates)
		{
			// A limit of 0 or less means no limit, and refusals do not count towards it.
			if (limit > 0 && given >= limit) break;
			// Checked at its turn rather than when gathered, since an earlier pick-up may have
			// destroyed, moved or changed this candidate.
			if (thing->IsDestroyed() || !Qualifies(self, thing, flags, distance, mindist, filter, species))
				continue;
			if (GiveOne(self, thing, item, amount)) given++;
		}
		return given;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_SpawnDebris, Actor_A_SpawnDebris);
DEFINE_NATIVE_METHOD(AActor, A_Burst, Actor_A_Burst);
DEFINE_NATIVE_METHOD(AActor, A_RadiusGive, Actor_A_RadiusGive);
