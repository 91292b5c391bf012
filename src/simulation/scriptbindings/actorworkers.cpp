// The play simulation's shared actor workers (actorworkers.h) and the script natives Warp and
// VelIntercept. Scripts and ACS hand them any numbers: a non-finite position never reaches an actor.
#include "simulation/scriptbindings/actorworkers.h"

#include <cmath>

#include "simulation/actors/actorangles.h"
#include "simulation/scriptbindings/internal/actorparams.h"
#include "simulation/world/actorpointers.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/sight.h"
#include "simulation/scriptbindings/thinkeriterator.h"
#include "simulation/world/thingworkers.h"

namespace
{
	bool Finite(const DVector3 &v)
	{
		// One NaN or infinite coordinate is enough to refuse the whole vector.
		return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
	}

	// Far beyond any map, but where the block and fixed-point arithmetic of linking an actor
	// still holds: a position past it is refused like a non-finite one.
	constexpr double MaxPlaceCoordinate = 1 << 24;
	bool Placeable(const DVector3 &v)
	{
		// The comparisons are strict: 16777215 on an axis passes and 16777216, which is 1 << 24,
		// does not. Finite map coordinates can still fail here, so this is the stricter of the two
		// tests.
		return Finite(v) && std::fabs(v.X) < MaxPlaceCoordinate && std::fabs(v.Y) < MaxPlaceCoordinate &&
		       std::fabs(v.Z) < MaxPlaceCoordinate;
	}

	int GroupOf(const AActor *actor)
	{
		// An actor without a sector counts as being in group 0, so callers can ask before it is
		// linked.
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// `other`'s position as seen from `from`'s portal group.
	DVector3 SeenFrom(const AActor *from, const AActor *other)
	{
		// The order of the groups matters: the displacement leads from `other`'s group into
		// `from`'s. Only x and y shift; z is the same in both groups.
		const DVector2 d = PortalDisplacement(other->Level, GroupOf(other), GroupOf(from));
		return DVector3(other->pos.X + d.X, other->pos.Y + d.Y, other->pos.Z);
	}

	int Cmd(const UserCmd &cmd, int field)
	{
		// The numbering follows GetPlayerInput, which subtracts the start of its block first; 6,
		// the last field of a block, falls to the default.
		switch (field)
		{
		case 0:
			return int(cmd.buttons);
		case 1:
			return cmd.pitch;
		case 2:
			return cmd.yaw;
		case 3:
			return cmd.roll;
		case 4:
			return cmd.forwardmove;
		case 5:
			return cmd.sidemove;
		default:
			return cmd.upmove;
		}
	}
} // namespace

void P_SetThingVelocity(AActor *actor, const DVector3 &vec, bool add, bool setbob)
{
	if (actor == nullptr || !Finite(vec)) return;
	if (!add)
	{
		// Replacing also clears a player's bob velocity when `setbob` is false. With `setbob` the
		// x and y of `vec` are then added to that zero, so the bob ends equal to the new velocity.
		actor->Vel = DVector3(0, 0, 0);
		if (actor->player != nullptr) actor->player->Vel = DVector2(0, 0);
	}
	actor->Vel += vec;
	if (setbob && actor->player != nullptr) actor->player->Vel = actor->player->Vel + DVector2(vec.X, vec.Y);
}

int GetPlayerInput(const player_t *player, int inputnum)
{
	if (player == nullptr) return 0;
	if (inputnum == 0) return int(player->original_oldbuttons);
	// Each block is one buttons value followed by seven command fields. Kind 3 reads field 2, the
	// yaw, of the original command; kind 11 reads the same field of the current one.
	if (inputnum >= 1 && inputnum <= 7) return Cmd(player->original_cmd, inputnum - 1);
	if (inputnum == 8) return int(player->oldbuttons);
	if (inputnum >= 9 && inputnum <= 15) return Cmd(player->cmd.ucmd, inputnum - 9);
	return 0;
}

int CheckProximity(AActor *self, PClassInfo *classname, double distance, int count, int flags, int ptr,
                   bool counting)
{
	if (self == nullptr) return 0;
	// `ref` is the centre all distances are measured from, while `self` supplies the level and,
	// without CPXF_SETONPTR, receives the pointers.
	AActor *ref = SelectActorPointerOrSelf(self->Level, self, uint32_t(ptr));
	// NaN compares as nothing: it is no distance.
	if (ref == nullptr || classname == nullptr || !(distance > 0)) return 0;
	const bool pointing = (flags & (CPXF_SETTARGET | CPXF_SETMASTER | CPXF_SETTRACER)) != 0;
	// Closest and farthest only matter when a pointer is to be set. Ranking needs every candidate,
	// so it rules out the early exit below.
	const bool ranking = pointing && (flags & (CPXF_CLOSEST | CPXF_FARTHEST)) != 0;
	int counter = 0;
	bool result = false;
	double closest = distance, farthest = 0;
	AActor *chosen = nullptr;
	FThinkerIterator it(self->Level, RUNTIME_CLASS(AActor), MAX_STATNUM + 1);
	while (DThinker *thinker = it.Next())
	{
		auto *mo = static_cast<AActor *>(thinker);
		if (mo == ref || mo->IsDestroyed() || (mo->flags & 0x10000000)) continue;
		// With CPXF_ANCESTOR subclasses match too; without it the class must be exactly the one
		// given.
		if ((flags & CPXF_ANCESTOR) ? !mo->GetClass()->IsDescendantOf(classname)
		                            : mo->GetClass() != classname)
			continue;
		if (!mo->IsNotOwnedInventory()) continue;
		const DVector3 at = SeenFrom(ref, mo);
		const double dx = at.X - ref->pos.X, dy = at.Y - ref->pos.Y;
		const double dist = std::sqrt(dx * dx + dy * dy);
		if (!(dist < distance)) continue;
		if (!(flags & CPXF_NOZ))
		{
			// The gap runs from the top of the lower actor to the feet of the higher one. With
			// `ref` at z 100 above an actor at z 0 of height 56 it is 44. Overlapping actors give
			// a negative gap, which passes.
			const double gap = ref->pos.Z > mo->pos.Z ? ref->pos.Z - (mo->pos.Z + mo->Height)
			                                          : mo->pos.Z - (ref->pos.Z + ref->Height);
			if (!(gap < distance)) continue;
		}
		if ((flags & CPXF_CHECKSIGHT) && !CheckSight(mo, ref, 9)) continue;
		const bool dead = mo->health <= 0;
		// CPXF_DEADONLY admits the dead without CPXF_COUNTDEAD, and the next line then drops the
		// living.
		if (dead && !(flags & (CPXF_COUNTDEAD | CPXF_DEADONLY))) continue;
		if (!dead && (flags & CPXF_DEADONLY)) continue;
		counter++;
		if (pointing)
		{
			// Closest wins when both ranking flags are set. Without either, the first match in
			// iteration order is kept.
			if (flags & CPXF_CLOSEST)
			{
				if (dist < closest)
				{
					closest = dist;
					chosen = mo;
				}
			}
			else if (flags & CPXF_FARTHEST)
			{
				if (dist > farthest)
				{
					farthest = dist;
					chosen = mo;
				}
			}
			else if (chosen == nullptr)
				chosen = mo;
		}
		// One match past `count` settles the yes-or-no answer, so the loop stops there unless it
		// is ranking. A plain count has to see every actor and never enters here.
		if (counter > count && !counting)
		{
			result = !(flags & (CPXF_LESSOREQUAL | CPXF_EXACT));
			if (!ranking) break;
		}
	}
	if (chosen != nullptr)
	{
		// The pointers are set whenever something matched, even if the count test below then
		// fails.
		AActor *owner = (flags & CPXF_SETONPTR) ? ref : self;
		if (flags & CPXF_SETTARGET) owner->target = chosen;
		if (flags & CPXF_SETMASTER) owner->master = chosen;
		if (flags & CPXF_SETTRACER) owner->tracer = chosen;
	}
	if (counting) return counter;
	// Meeting `count` exactly succeeds under any flags. For a `count` of 3, two matches give 1
	// only with CPXF_LESSOREQUAL and without CPXF_EXACT; four give 1 only with neither flag.
	if (counter == count) return 1;
	if (counter < count) return (flags & CPXF_LESSOREQUAL) && !(flags & CPXF_EXACT) ? 1 : 0;
	return result ? 1 : 0;
}

bool WarpActor(AActor *caller, AActor *reference, int flags, double xofs, double yofs, double zofs,
               double angle, double heightoffset, double radiusoffset, double pitch)
{
	if (caller == nullptr || reference == nullptr) return false;
	for (double v : {xofs, yofs, zofs, angle, heightoffset, radiusoffset, pitch})
	{
		// All numbers are checked before anything moves, so a refusal here leaves both actors
		// untouched.
		if (!std::isfinite(v)) return false;
	}
	AActor *mover = caller, *ref = reference;
	// From here on `mover` and `ref` hold the swapped roles, and the angles, radius, height and
	// velocity below are read by role, not by parameter.
	if (flags & WARPF_MOVEPTR) std::swap(mover, ref);
	const DVector3 old = mover->pos;
	const int oldGroup = GroupOf(mover);

	// The resulting angle both turns the offsets and becomes the mover's own angle at the end.
	if (!(flags & WARPF_ABSOLUTEANGLE)) angle += (flags & WARPF_USECALLERANGLE) ? mover->angle : ref->angle;
	// The radius and height offsets are multiples of the reference's size: 2 with a radius of 20
	// means 40 units along the angle.
	radiusoffset *= ref->radius;
	const double heightz = zofs + heightoffset * ref->Height;
	const double c = AngleCos(angle), s = AngleSin(angle);
	DVector3 target;
	if (flags & WARPF_ABSOLUTEPOSITION)
	{
		target = DVector3(radiusoffset * c + xofs, yofs + s * radiusoffset, heightz);
	}
	else
	{
		// Relative offsets are turned so that x points forward and y to the right. An offset of
		// (64, 32) gives (64, -32) at angle 0 and (32, 64) at angle 90.
		const double dx = radiusoffset * c + ((flags & WARPF_ABSOLUTEOFFSET) ? xofs : xofs * c + yofs * s);
		const double dy = radiusoffset * s + ((flags & WARPF_ABSOLUTEOFFSET) ? yofs : xofs * s - yofs * c);
		// The offset is carried through the linked line portals on its way.
		const DVector2 at =
		    OffsetPositionThroughPortals(ref->Level, DVector2(ref->pos.X, ref->pos.Y), DVector2(dx, dy));
		target = DVector3(at.X, at.Y, (flags & WARPF_TOFLOOR) ? ref->pos.Z : ref->pos.Z + heightz);
	}
	// Finite offsets can still add up to a place no map has.
	if (!Placeable(target)) return false;
	// With WARPF_TOFLOOR this first move only brings the mover to the target x and y; the second
	// reads the mover's `floorz` there and sets the height above it.
	mover->SetOrigin(target.X, target.Y, target.Z, true);
	if ((flags & WARPF_TOFLOOR) && Placeable(DVector3(target.X, target.Y, heightz + mover->floorz)))
		mover->SetOrigin(target.X, target.Y, heightz + mover->floorz, true);

	// The test needs the mover in place, so a blocked spot is undone by moving it back. Angle,
	// pitch and velocity are not changed until this has passed.
	if (!(flags & WARPF_NOCHECKPOSITION) && !mover->TestMobjLocation())
	{
		mover->SetOrigin(old.X, old.Y, old.Z, true);
		return false;
	}
	if (flags & WARPF_TESTONLY)
	{
		mover->SetOrigin(old.X, old.Y, old.Z, true);
		return true;
	}

	mover->angle = angle;
	if (flags & WARPF_COPYPITCH) mover->SetPitch(ref->pitch, 0);
	// The given pitch is added on top of a copied one, so this has to follow WARPF_COPYPITCH.
	if (pitch != 0) mover->SetPitch(mover->pitch + pitch, 0);
	if (flags & WARPF_COPYVELOCITY) mover->Vel = ref->Vel;
	// Coming after the copy, WARPF_STOP wins when both flags are set.
	if (flags & WARPF_STOP) mover->Vel = DVector3(0, 0, 0);

	const int newGroup = GroupOf(mover);
	if (flags & WARPF_WARPINTERPOLATION)
	{
		const DVector2 d = PortalDisplacement(mover->Level, oldGroup, newGroup);
		// The previous position is carried along by the warp, which keeps the last step of
		// movement. Within one group, a mover at x 100 with `Prev` at 96 that lands at 500 gets a
		// `Prev` of 496.
		mover->Prev += mover->pos - DVector3(old.X + d.X, old.Y + d.Y, old.Z);
		mover->PrevPortalGroup = newGroup;
	}
	else if (flags & WARPF_COPYINTERPOLATION)
	{
		// The reference's last tic of movement, both ends seen from the mover's group, so that
		// a follower warped each tic is drawn in step with what it follows.
		const DVector2 fromPrev = PortalDisplacement(mover->Level, ref->PrevPortalGroup, newGroup);
		const DVector2 fromNow = PortalDisplacement(mover->Level, GroupOf(ref), newGroup);
		const DVector3 moved(ref->pos.X + fromNow.X - (ref->Prev.X + fromPrev.X),
		                     ref->pos.Y + fromNow.Y - (ref->Prev.Y + fromPrev.Y), ref->pos.Z - ref->Prev.Z);
		mover->PrevPortalGroup = newGroup;
		mover->Prev = mover->pos - moved;
	}
	else if (!(flags & WARPF_INTERPOLATE))
	{
		// With WARPF_INTERPOLATE alone neither `Prev` nor this reset is touched, so the old
		// previous position stays in use.
		mover->ResetInterpolation();
	}

	if ((flags & WARPF_BOB) && (ref->flags2 & AF2_FLOATBOB) && ref->Level != nullptr)
	{
		// The phase advances 5.625 degrees a tic at factor 1, a full turn in 64 tics. At phase 0,
		// tic 16 is 90 degrees and lifts the mover by 8 times the strength.
		const double bob =
		    AngleSin((ref->Level->maptime * ref->FloatBobFactor + ref->FloatBobPhase) * 5.625) * 8 *
		    ref->FloatBobStrength;
		mover->SetOrigin(mover->pos.X, mover->pos.Y, mover->pos.Z + bob, true);
	}
	// The result is not looked at: by now the warp counts as done.
	mover->TryMove(DVector2(mover->pos.X, mover->pos.Y), 0);
	return true;
}

// The script native: the reference first, then the offsets as scripts list them.
static bool Actor_Warp(AActor *self, AActor *dest, double xofs, double yofs, double zofs, double angle,
                       int flags, double heightoffset, double radiusoffset, double pitch)
{
	// A destroyed reference or one of another level is none: with WARPF_MOVEPTR it would be the
	// one moved, in a level whose map is not this one's.
	return WarpActor(self, OptionalActor(self, dest), flags, xofs, yofs, zofs, angle, heightoffset,
	                 radiusoffset, pitch);
}

// Self is the projectile; a negative speed is its own.
static void Actor_VelIntercept(AActor *self, TNotNull<AActor, "targ"> targ, double speed, bool aimpitch,
                               bool oldvel, bool resetvel)
{
	VelInterceptCore(targ, self, aimpitch, oldvel, resetvel, true, speed < 0 ? self->Speed : speed);
}

DEFINE_NATIVE_METHOD_VM_ONLY(AActor, Warp, Actor_Warp);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, VelIntercept, Actor_VelIntercept);
