// Teleporters: AActor::Teleport with its height, fog, zoom, freeze and velocity rules, the
// destination choice, and the EV_ teleport starters. Placing the actor (and spawning fog) is the
// play simulation's, reached through FPlaySimService.
#include "simulation/world/teleporters.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/records/secnode.h"
#include "simulation/records/tagdirectory.h"
#include "framework/scriptruntime/vm/vm.h"

// Moves actors between places on a map and works out height, facing, velocity and fog on arrival.
// The EV_ starters find a destination, then most of them go through AActor::Teleport, which asks
// the play simulation to place the actor and applies the after-effects once that succeeds. The
// line-to-line form calls TeleportMove directly, so it has no fog, freeze or Teleport script
// hooks. Group forms measure each actor against a source spot and rebuild the same layout around
// the destination spot. Thing-ID lookups walk the level's hash chains, and the random destination
// choice is skipped while a player is predicting.
CVAR(Bool, telezoom, true, CVF_Archive, "the view zooms out briefly when the player teleports");

namespace
{
	constexpr double RadToDeg = 57.29577951308232;

	FNamedRNG pr_teleport("Teleport");

	// Accepts a null class and answers false, so the result of a failed FindClass can be passed
	// straight in.
	bool IsA(const AActor *actor, PClassInfo *cls)
	{
		return cls != nullptr && actor->IsKindOf(cls);
	}

	// An actor can have `player` set without being that player's current body. View height, zoom
	// and player velocity belong to the body alone, so this stricter test guards them.
	bool IsPlayerBody(const AActor *actor)
	{
		return actor->player != nullptr && actor->player->mo == actor;
	}

	bool IsPredicting(const AActor *actor)
	{
		return actor->player != nullptr && (actor->player->cheats & CF_PREDICTING);
	}

	// Goes through a 32-bit binary angle and the sine table, not the C library, so degrees outside
	// 0 to 360 need no wrapping by the caller.
	void CosSin(double degrees, double &c, double &s)
	{
		const uint32_t bam = det_BinaryAngle(degrees * det_DegToBam);
		c = FQuarterSineTable::Cos(bam);
		s = FQuarterSineTable::Sin(bam);
	}

	double LineAngle(const Line *line)
	{
		return det_atan2(line->delta.Y, line->delta.X) * RadToDeg;
	}

	// The actors carrying `tid`, in the order of the thing-ID hash chain, until `visit` says no.
	template <class Visit> void ForEachWithTid(FLevelLocals *level, int tid, Visit &&visit)
	{
		// The mask picks a hash bucket, and different IDs can share one: with 128 buckets, 5 and
		// 133 meet. That is why each node's own `tid` is still compared.
		for (AActor *a = level->TIDHash[tid & (FLevelLocals::TID_HASH_SIZE - 1)]; a != nullptr;)
		{
			// Read before the visit, since the visitor may teleport the actor or run scripts on
			// it.
			AActor *next = a->TIDHashNext;
			if (a->tid == tid && !a->IsDestroyed() && !visit(a)) return;
			a = next;
		}
	}

	AActor *FirstWithTid(FLevelLocals *level, int tid, PClassInfo *cls = nullptr)
	{
		AActor *found = nullptr;
		ForEachWithTid(level, tid,
		               [&](AActor *a)
		               {
			               // Returning true continues the walk; the first match stops it by
			               // returning false.
			               if (cls != nullptr && !a->IsKindOf(cls)) return true;
			               found = a;
			               return false;
		               });
		return found;
	}

	// Script hooks: each runs the override of the actor's class when it has one; each hook's place
	// in the classes' tables is found once.
	// PreTeleport and PostTeleport take the destination, angle and flags; true when there is
	// no override or (`returns` a boolean) it returned true.
	bool CallTeleportHook(AActor *actor, const FScriptHook &hook, bool returns, const DVector3 &pos,
	                      double angle, int flags)
	{
		VMFunction *func = ScriptVirtualOverride(actor, hook);
		if (func == nullptr) return true;
		VMValue params[6] = {VMValue(static_cast<const void *>(actor)),
		                     VMValue(pos.X),
		                     VMValue(pos.Y),
		                     VMValue(pos.Z),
		                     VMValue(angle),
		                     VMValue(flags)};
		// Starts as true, so a hook called without a return slot counts as consent.
		int result = 1;
		VMReturn ret(&result);
		VMCall(func, params, 6, returns ? &ret : nullptr, returns ? 1 : 0);
		return result != 0;
	}

	bool CallPreTeleport(AActor *actor, const DVector3 &pos, double angle, int flags)
	{
		static const FScriptHook hook("PreTeleport");
		return CallTeleportHook(actor, hook, true, pos, angle, flags);
	}

	void CallPostTeleport(AActor *actor, const DVector3 &pos, double angle, int flags)
	{
		static const FScriptHook hook("PostTeleport");
		CallTeleportHook(actor, hook, false, pos, angle, flags);
	}

	// Gives the value Teleport stores in `reactiontime`: 18 unless the actor's class overrides the
	// hook.
	int CallGetTeleportFreezeTime(AActor *actor)
	{
		static const FScriptHook hook("GetTeleportFreezeTime");
		VMFunction *func = ScriptVirtualOverride(actor, hook);
		if (func == nullptr) return 18;
		VMValue params[1] = {VMValue(static_cast<const void *>(actor))};
		int result = 18;
		VMReturn ret(&result);
		VMCall(func, params, 1, &ret, 1);
		return result;
	}

	void CallNoArgumentHook(AActor *actor, const FScriptHook &hook)
	{
		VMFunction *func = ScriptVirtualOverride(actor, hook);
		if (func == nullptr) return;
		VMValue params[1] = {VMValue(static_cast<const void *>(actor))};
		VMCall(func, params, 1, nullptr, 0);
	}
} // namespace

bool AActor::Teleport(const DVector3 &destination, double angle, int flags)
{
	const bool predicting = IsPredicting(this);
	const DVector3 oldPos = pos;
	// Measured before the move, because `pos` and `floorz` describe the old place only until
	// TeleportMove succeeds.
	const double aboveFloor = pos.Z - floorz;
	// Where no sector is there is no floor to stand on.
	Sector *sector = PlaySimService->SectorAt(Level, DVector2(destination.X, destination.Y));
	if (sector == nullptr) return false;
	const double floor = sector->floorplane.ZatPoint(destination.X, destination.Y);
	const double ceiling = sector->ceilingplane.ZatPoint(destination.X, destination.Y);
	// Horizontal speed of a missile, kept as a length so it can be aimed along the new angle
	// later. A velocity of (3, 4) gives 5.
	const double speed = (this->flags & AF1_MISSILE) ? det_sqrt(Vel.X * Vel.X + Vel.Y * Vel.Y) : 0;
	const bool fdCompat = (Level->compatflags2 & COMPATF2_FDTELEPORT) && (flags & TELF_FDCOMPAT);
	auto keptAboveFloor = [&]
	{
		// Keeps the old clearance but lowers the actor to fit under the ceiling. With floor 0,
		// ceiling 128, height 56 and clearance 100, the top would be at 156, so Z becomes 72.
		const double z = floor + aboveFloor;
		return z + Height > ceiling ? ceiling - Height : z;
	};

	DVector3 target = destination;
	// TELF_KEEPHEIGHT wins over the given Z and, unlike keptAboveFloor, does not clamp to the
	// ceiling. Without the flag, a Z other than ONFLOORZ is used as given.
	if (flags & TELF_KEEPHEIGHT)
		target.Z = floor + aboveFloor;
	else if (target.Z == ONFLOORZ)
	{
		if (IsPlayerBody(this))
		{
			// A player without gravity who is off the floor keeps that clearance; one standing on
			// it falls through to the floor rules below.
			if ((this->flags & AF1_NOGRAVITY) && aboveFloor != 0)
				target.Z = keptAboveFloor();
			else if (fdCompat)
				target.Z = floor > pos.Z ? floor : pos.Z;
			else
				target.Z = floor;
		}
		else if (this->flags & AF1_MISSILE)
			target.Z = keptAboveFloor();
		else if (fdCompat && (this->flags & AF1_NOGRAVITY))
			target.Z = floor > pos.Z ? floor : pos.Z;
		else
			target.Z = floor;
	}

	// The hook can refuse here, before this method has changed the actor. It sees the resolved Z,
	// not the ONFLOORZ marker.
	if (!CallPreTeleport(this, target, angle, flags)) return false;
	// A failed move leaves early, so fog, turning, freeze and velocity changes follow successful
	// moves only.
	if (!PlaySimService->TeleportMove(this, target, false, true)) return false;
	// The eye height is absolute, so it has to follow the new Z.
	if (IsPlayerBody(this)) player->viewz = pos.Z + player->viewheight;
	// From here on `angle` is the heading the actor really has; the fog offset, missile velocity
	// and PostTeleport below rely on that.
	if (flags & TELF_KEEPORIENTATION)
		angle = this->angle;
	else
		this->angle = angle;

	// Uses the saved position because `pos` is already the destination. Prediction spawns no fog.
	if ((flags & TELF_SOURCEFOG) && !predicting) SpawnTeleportFog(oldPos, true, true);
	if (flags & TELF_DESTFOG)
	{
		if (!predicting)
		{
			double c, s;
			CosSin(angle, c, s);
			// The point ahead may lie beyond a portal in front of the destination.
			const DVector2 ahead =
			    PlaySimService->OffsetThroughPortals(Level, DVector2(pos.X, pos.Y), DVector2(20 * c, 20 * s));
			SpawnTeleportFog(DVector3(ahead.X, ahead.Y, pos.Z), false, true);
		}
		// The widening is capped: a desired view of 90 becomes 135, while 140 stops at 175. A
		// missing telezoom variable counts as on.
		if (IsPlayerBody(this) && (telezoom == nullptr || *telezoom) && !(flags & TELF_KEEPVELOCITY))
			player->FOV = std::min(player->DesiredFOV + 45.f, 175.f);
	}
	// The freeze is skipped when velocity is kept, and also for a silent move that keeps
	// orientation without destination fog. It tests `player` alone, so it also reaches an actor
	// that is not the player's current body.
	if (player != nullptr && !(flags & TELF_KEEPVELOCITY) &&
	    !((flags & TELF_KEEPORIENTATION) && !(flags & TELF_DESTFOG)))
		reactiontime = CallGetTeleportFreezeTime(this);

	if (this->flags & AF1_MISSILE)
	{
		// Missiles never stop: the saved speed is pointed along the final angle, and Vel.Z is left
		// alone.
		double c, s;
		CosSin(angle, c, s);
		Vel.X = speed * c;
		Vel.Y = speed * s;
	}
	else if (!(flags & (TELF_KEEPORIENTATION | TELF_KEEPVELOCITY)))
	{
		// Other actors arrive at rest unless a flag keeps their orientation or velocity. The
		// player's own velocity is a separate record and must be cleared with it.
		Vel = DVector3(0, 0, 0);
		if (IsPlayerBody(this)) player->Vel = DVector2(0, 0);
	}
	CallPostTeleport(this, target, angle, flags);
	return true;
}

void AActor::SpawnTeleportFog(const DVector3 &at, bool beforeTele, bool setTarget)
{
	// A null fog type means this actor leaves no fog at that end.
	PClassInfo *fogType = beforeTele ? TeleFogSourceType : TeleFogDestType;
	if (fogType == nullptr) return;
	// Missile fog appears at the missile's own height; other actors' fog is raised by the game's
	// setting.
	const double raise = (flags & AF1_MISSILE) ? 0 : gameinfo.telefogheight;
	AActor *fog = PlaySimService->SpawnActor(Level, fogType, DVector3(at.X, at.Y, at.Z + raise), true);
	if (fog != nullptr && setTarget) fog->target = this;
}

AActor *FLevelLocals::SelectTeleportDest(int tid, int tag, bool norandom)
{
	if (ForcedMapFixFlags & MAPFIX_IGNORETELEPORTTAGS)
	{
		// With tags ignored, ID 0 leaves nothing to search by.
		if (tid == 0) return nullptr;
		tag = 0;
	}
	// The spot classes come with the game's actor definitions.
	PClassInfo *destClass = PClassInfo::FindClass("TeleportDest");
	if (tid == 0)
	{
		// ID 0 searches by tag alone, so tag 0 as well means no destination.
		if (tag == 0 || destClass == nullptr) return nullptr;
		FSectorTagIterator sectors(tags, tag);
		for (int secnum; (secnum = sectors.Next()) >= 0;)
		{
			// A new iterator for each sector restarts the search, so the order of the tagged
			// sectors takes priority over the order of the spots.
			FThinkerIterator it(this, destClass);
			while (DThinker *thinker = it.Next())
			{
				auto *spot = static_cast<AActor *>(thinker);
				if (spot->CurSector == &this->sectors[unsigned(secnum)]) return spot;
			}
		}
		return nullptr;
	}

	if (destClass != nullptr)
	{
		// Decides which spots are candidates. Both passes below must use this same test, or the
		// picked number would not match the spot counted.
		auto counts = [&](const AActor *a)
		{
			return a->IsKindOf(destClass) &&
			       (tag == 0 || (a->CurSector != nullptr && tags.SectorHasTag(a->CurSector->Index(), tag)));
		};
		int count = 0;
		ForEachWithTid(this, tid,
		               [&](AActor *a)
		               {
			               if (counts(a)) count++;
			               return true;
		               });
		if (count > 0)
		{
			// A 1-based choice: with 3 spots and a random byte of 200, 200 % 3 + 1 picks the
			// third. With `norandom` or a single spot the last is taken and the generator is not
			// advanced, so prediction leaves the random sequence untouched.
			const int pick = norandom || count == 1 ? count : int(pr_teleport.GenRand32() & 255) % count + 1;
			AActor *found = nullptr;
			int seen = 0;
			ForEachWithTid(this, tid,
			               [&](AActor *a)
			               {
				               // `seen` advances only for candidates, because the first test
				               // short-circuits.
				               if (!counts(a) || ++seen != pick) return true;
				               found = a;
				               return false;
			               });
			return found;
		}
	}
	// The looser fallbacks below ignore tags, so they apply only when no tag was asked for.
	if (tag != 0) return nullptr;
	if (PClassInfo *mapSpot = PClassInfo::FindClass("MapSpot"))
	{
		if (AActor *spot = FirstWithTid(this, tid, mapSpot)) return spot;
	}
	AActor *found = nullptr;
	ForEachWithTid(this, tid,
	               [&](AActor *a)
	               {
		               // As a last resort the first non-solid actor with the ID serves as the
		               // destination.
		               if (a->flags & AF1_SOLID) return true;
		               found = a;
		               return false;
	               });
	return found;
}

bool EV_Teleport(FLevelLocals *level, int tid, int tag, Line *line, int side, AActor *thing, int flags)
{
	if (level == nullptr || thing == nullptr || side != 0 || (thing->flags2 & AF2_NOTELEPORT)) return false;
	const bool predicting = IsPredicting(thing);
	// While predicting, the choice must not draw a random number.
	AActor *dest = level->SelectTeleportDest(tid, tag, predicting);
	if (dest == nullptr) return false;
	const bool rotate = (flags & (TELF_ROTATEBOOM | TELF_ROTATEBOOMINVERSE)) && line != nullptr;
	double turn = 0, vx = 0, vy = 0, z;
	if (rotate)
	{
		// Turn from the destination's angle to the entry line's, plus a quarter circle. A line at
		// 0 and a spot at 45 give 45, or -45 for the inverse flag.
		turn = LineAngle(line) - dest->angle + 90;
		if (flags & TELF_ROTATEBOOMINVERSE) turn = -turn;
		// Saved before Teleport, which may change the velocity; the rotation below starts from
		// these values.
		vx = thing->Vel.X;
		vy = thing->Vel.Y;
		z = dest->pos.Z;
	}
	else
		z = IsA(dest, PClassInfo::FindClass("TeleportDest2")) ? dest->pos.Z : ONFLOORZ;
	double angle = dest->angle;
	if ((level->compatflags2 & COMPATF2_BADANGLES) && thing->player != nullptr) angle += 0.01;
	if (!thing->Teleport(DVector3(dest->pos.X, dest->pos.Y, z), angle, flags)) return false;
	if (rotate)
	{
		thing->angle += turn;
		double c, s;
		CosSin(turn, c, s);
		thing->Vel.X = c * vx - s * vy;
		thing->Vel.Y = c * vy + s * vx;
	}
	// `vx` and `vy` stay 0 unless the exit is rotated, so an ordinary teleport idles the player,
	// while a rotated one does so only if the player had no horizontal motion.
	if (vx == 0 && vy == 0 && IsPlayerBody(thing) && !predicting) thing->CallPlayIdle();
	return true;
}

bool EV_TeleportLine(FLevelLocals *level, Line *line, int side, AActor *thing, int lineid, bool reverse)
{
	if (level == nullptr || side != 0 || thing == nullptr || (thing->flags2 & AF2_NOTELEPORT) ||
	    line == nullptr || line->sidedef[1] == nullptr)
		return false;
	FLineIdIterator lines(level->tags, lineid);
	for (int index; (index = lines.Next()) >= 0;)
	{
		Line *exit = &level->lines[unsigned(index)];
		// The entry line may share the ID with its exit, so it is skipped, as are one-sided lines.
		// The first line that passes decides the result; no later one is tried.
		if (exit == line || exit->backsector == nullptr) continue;

		const DVector2 d = line->delta;
		const double lengthSquared = d.X * d.X + d.Y * d.Y;
		const DVector2 from(thing->pos.X - line->v1->p.X, thing->pos.Y - line->v1->p.Y);
		double u = 0;
		DVector2 offset(0, 0);
		if (lengthSquared != 0)
		{
			// `u` is how far along the entry line the actor is, from 0 to 1, and `offset` is the
			// rest of its distance from that point. For a line from (0,0) with delta (100,0) and
			// an actor at (25,5), they are 0.25 and (0,5).
			u = std::clamp((from.X * d.X + from.Y * d.Y) / lengthSquared, 0.0, 1.0);
			offset = DVector2(from.X - u * d.X, from.Y - u * d.Y);
		}
		double turn = LineAngle(exit) - LineAngle(line);
		if (!reverse)
		{
			// Without `reverse` the actor comes out facing away from the exit's front, so the
			// place along the line is mirrored too. For an exit with the same direction, `u` 0.25
			// becomes 0.75 and the offset (0,5) turns into (0,-5).
			turn += 180;
			u = 1 - u;
		}
		double c, s;
		CosSin(turn, c, s);
		DVector2 p(exit->v1->p.X + u * exit->delta.X + c * offset.X - s * offset.Y,
		           exit->v1->p.Y + u * exit->delta.Y + s * offset.X + c * offset.Y);

		// Captures `p` by reference, so the height computed after the nudging uses the final
		// point.
		auto floorAt = [&](const Sector *sector) { return sector->floorplane.ZatPoint(p.X, p.Y); };
		// True when the exit's back floor is the higher one. A player is then put on the back
		// side, even without `reverse`.
		const bool stepdown = floorAt(exit->backsector) > floorAt(exit->frontsector);
		const int wanted = reverse || (IsPlayerBody(thing) && stepdown) ? 1 : 0;
		const DVector2 v1 = exit->v1->p, ed = exit->delta;
		// Side 1 is the line's back. The small threshold makes a point on the line count as front.
		auto sideOf = [&] { return (p.Y - v1.Y) * ed.X + (v1.X - p.X) * ed.Y > 1 / 65536.0 ? 1 : 0; };
		// A few nudges of the smallest step put the point on the side it must come out of.
		for (int i = 0; i < 10 && sideOf() != wanted; i++)
		{
			// Nudges along the axis that crosses the line most directly. For an exit pointing
			// along +X, side 1 lies toward +Y, so `p.Y` grows.
			if (std::fabs(ed.X) > std::fabs(ed.Y))
				p.Y += ((ed.X < 0) == (wanted != 0)) ? -1 / 65536.0 : 1 / 65536.0;
			else
				p.X += ((ed.Y < 0) == (wanted != 0)) ? 1 / 65536.0 : -1 / 65536.0;
		}

		// Keeps the clearance, measured from the higher of the two floors at the exit.
		const double z =
		    thing->pos.Z - thing->floorz + floorAt(stepdown ? exit->backsector : exit->frontsector);
		if (!PlaySimService->TeleportMove(thing, DVector3(p.X, p.Y, z), false, true)) return false;
		// Stops the renderer from sliding the actor across the map between the two places.
		thing->renderflags |= ARF1_NOINTERPOLATE;
		thing->angle += turn;
		const double vx = thing->Vel.X, vy = thing->Vel.Y;
		thing->Vel.X = c * vx - s * vy;
		thing->Vel.Y = s * vx + c * vy;
		if (IsPlayerBody(thing))
		{
			player_t *player = thing->player;
			const double px = player->Vel.X, py = player->Vel.Y;
			// The player's own velocity is turned by the same angle, so it stays in line with the
			// actor's.
			player->Vel = DVector2(c * px - s * py, s * px + c * py);
			// The view height is worked out again without the bob of a step down.
			const double delta = player->deltaviewheight;
			// Zeroed only for the call, then restored so an ongoing view height change carries on.
			player->deltaviewheight = 0;
			static const FScriptHook calcHeight("CalcHeight");
			CallNoArgumentHook(thing, calcHeight);
			player->deltaviewheight = delta;
		}
		return true;
	}
	return false;
}

bool EV_TeleportOther(FLevelLocals *level, int tid, int destid, bool fog)
{
	if (level == nullptr || tid == 0 || destid == 0) return false;
	bool moved = false;
	ForEachWithTid(level, tid,
	               [&](AActor *a)
	               {
		               // `|=` does not short-circuit, so every actor is still tried after one has
		               // moved. Each call chooses its own destination, so several spots may share
		               // out the group.
		               moved |= EV_Teleport(level, destid, 0, nullptr, 0, a,
		                                    fog ? TELF_DESTFOG | TELF_SOURCEFOG : TELF_KEEPORIENTATION);
		               return true;
	               });
	return moved;
}

bool TeleportGroupMember(AActor *thing, AActor *source, AActor *dest, bool floorz, bool fog)
{
	const double turn = dest->angle - source->angle;
	double c, s;
	CosSin(turn, c, s);
	// The offset from the source spot is turned by the angle difference: with a turn of 90, an
	// actor 10 units east of the source lands 10 units north of the destination.
	const double ox = thing->pos.X - source->pos.X, oy = thing->pos.Y - source->pos.Y;
	const DVector3 to(dest->pos.X + c * ox - s * oy, dest->pos.Y + s * ox + c * oy,
	                  floorz ? ONFLOORZ : thing->pos.Z + dest->pos.Z - source->pos.Z);
	// The angle 0 is a placeholder; TELF_KEEPORIENTATION makes Teleport ignore it.
	const bool moved = thing->Teleport(
	    to, 0, fog ? TELF_DESTFOG | TELF_SOURCEFOG | TELF_KEEPORIENTATION : TELF_KEEPORIENTATION);
	// The 32-bit angle wraps the sum into one circle: 350 + 30 gives 20.
	thing->angle = det_BinaryAngle((thing->angle + turn) * det_DegToBam) * (360.0 / 4294967296.0);
	return moved;
}

namespace
{
	// The first spot of thing ID `dest` that is a TeleportDest, with whether things land on its
	// floor; null without one.
	AActor *GroupDestination(FLevelLocals *level, int dest, bool &floorz)
	{
		PClassInfo *destClass = PClassInfo::FindClass("TeleportDest");
		if (destClass == nullptr || dest == 0) return nullptr;
		AActor *spot = FirstWithTid(level, dest, destClass);
		// Written only when a spot is found, so callers set a default first. A TeleportDest2 keeps
		// its own height instead of using the floor.
		if (spot != nullptr) floorz = !IsA(spot, PClassInfo::FindClass("TeleportDest2"));
		return spot;
	}
} // namespace

bool EV_TeleportGroup(FLevelLocals *level, int group, AActor *thing, int source, int dest, bool moveSource,
                      bool fog)
{
	if (level == nullptr) return false;
	AActor *sourceSpot = source != 0 ? FirstWithTid(level, source) : nullptr;
	// Without a source spot there is no formation to keep, so the group is sent to the destination
	// as separate actors.
	if (sourceSpot == nullptr) return EV_TeleportOther(level, group, dest, fog);
	bool floorz = true;
	AActor *destSpot = GroupDestination(level, dest, floorz);
	if (destSpot == nullptr) return false;

	bool moved = false;
	if (group == 0)
	{
		if (thing == nullptr) return false;
		moved = TeleportGroupMember(thing, sourceSpot, destSpot, floorz, fog);
	}
	else
		ForEachWithTid(level, group,
		               [&](AActor *a)
		               {
			               moved |= TeleportGroupMember(a, sourceSpot, destSpot, floorz, fog);
			               return true;
		               });
	// The source spot moves last, since each member's offset is measured from its old place, and
	// it stays put if nobody moved.
	if (!moveSource || !moved) return moved;
	sourceSpot->Teleport(DVector3(destSpot->pos.X, destSpot->pos.Y, floorz ? ONFLOORZ : destSpot->pos.Z), 0,
	                     TELF_KEEPORIENTATION);
	// Set by hand because the call above keeps the spot's old orientation.
	sourceSpot->angle = destSpot->angle;
	return true;
}

bool EV_TeleportInSector(FLevelLocals *level, int tag, int source, int dest, bool fog, int group)
{
	if (level == nullptr) return false;
	AActor *sourceSpot = source != 0 ? FirstWithTid(level, source) : nullptr;
	// Unlike EV_TeleportGroup, a missing source spot ends the call here.
	if (sourceSpot == nullptr) return false;
	bool floorz = true;
	AActor *destSpot = GroupDestination(level, dest, floorz);
	if (destSpot == nullptr) return false;

	bool moved = false;
	FSectorTagIterator sectors(level->tags, tag);
	for (int secnum; (secnum = sectors.Next()) >= 0;)
	{
		// The next node is read first: the move takes the actor out of this sector's list.
		for (FSecnode *node = level->sectors[unsigned(secnum)].touching_thinglist; node != nullptr;)
		{
			FSecnode *next = node->sectorNext;
			AActor *a = node->thing;
			// Group 0 takes every actor on the list; otherwise the thing ID must match.
			if (a != nullptr && (group == 0 || a->tid == group))
				moved |= TeleportGroupMember(a, sourceSpot, destSpot, floorz, fog);
			node = next;
		}
	}
	return moved;
}
