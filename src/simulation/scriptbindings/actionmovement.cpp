// Actions that move or re-place an actor: the teleport to a spot chosen by chance, respawning in
// place, weaving, facing the direction of movement, recoil, the floor's push and instant death,
// and the floor or ceiling height at a point beside the actor.
#include <cmath>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/scriptbindings/actorworkers.h"
#include "simulation/scriptbindings/spotstate.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/tagdirectory.h"

// The generator is defined elsewhere and shared, so each draw made here shifts the numbers its
// other users get. Adding, removing or moving a draw changes the course of the game.
extern FNamedRNG &pr_teleport;

namespace
{
	// ---- A_Teleport ----

	// The chance of a teleport by the actor's health in eighths of its spawn health: a hurt
	// actor flees more often.
	constexpr int TeleportChance[9] = {192, 120, 120, 120, 64, 64, 32, 16, 0};

	enum
	{
		TF_TELEFRAG = 0x1,
		TF_RANDOMDECIDE = 0x2,
		TF_FORCED = 0x4,
		TF_KEEPVELOCITY = 0x8,
		TF_KEEPANGLE = 0x10,
		TF_USESPOTZ = 0x20,
		TF_NOSRCFOG = 0x40,
		TF_NODESTFOG = 0x80,
		TF_USEACTORFOG = 0x100,
		TF_NOJUMP = 0x200,
		TF_OVERRIDE = 0x400,
		TF_SENSITIVEZ = 0x800,
	};

	// The chance index: health in eighths of the spawn health, counted in 64 bits, since the
	// lowest health over a divisor of -1 does not fit an int.
	int TeleportChanceIndex(const AActor *actor)
	{
		// With a spawn health of 80 the divisor is 10, so health 35 gives index 3 and a chance of
		// 120, while full health gives index 8 and a chance of 0. A spawn health from -7 to 7
		// would make the divisor 0, so there the health itself is the index. Negative or excess
		// health also falls to 8.
		int64_t c = actor->health;
		const int s = actor->SpawnHealth();
		if (s < -7 || s > 7) c /= s / 8;
		return c >= 0 && c <= 8 ? int(c) : 8;
	}

	// A teleport makes no spot state of its own: in a level where no spot was ever listed it
	// finds none and does nothing.
	AActor *FindTeleportSpot(FLevelLocals *level, PClassInfo *spotclass, const DVector2 &from, double mindist,
	                         double maxdist)
	{
		DSpotState *spots = GetSpotState(level, false);
		return spots != nullptr
		           ? spots->GetSpotWithMinMaxDistance(spotclass, from.X, from.Y, mindist, maxdist)
		           : nullptr;
	}

	// No class means no fog. The traveller is stored as the fog's target, which links the effect
	// to the actor it belongs to.
	void SpawnFog(FLevelLocals *level, PClassInfo *fog, const DVector3 &pos, AActor *target)
	{
		if (fog == nullptr) return;
		if (AActor *mo = AActor::Spawn(level, fog, pos, true)) mo->target = target;
	}

	// Both results start out empty, and each refusal returns them that way. After a teleport the
	// caller gets the state to jump to, or with TF_NOJUMP a plain success and no state.
	void Actor_A_Teleport(AActor *self, AActor *stateowner, FStateParamInfo *, int label,
	                      PClassInfo *spotclass, PClassInfo *fogclass, int flags, double mindist,
	                      double maxdist, int ptr, TNativeResult<FState *> state, TNativeResult<bool> success)
	{
		*state = nullptr;
		*success = false;
		// The label is resolved for the calling actor, although ptr may select another one to be
		// moved: the jump is the caller's.
		FState *jump = ResolveActionLabel(self, stateowner, label);
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr || mobj->Level == nullptr) return;
		if ((mobj->flags2 & AF2_NOTELEPORT) && !(flags & TF_OVERRIDE)) return;
		// The number is drawn only when TF_RANDOMDECIDE is set, so other calls leave the generator
		// alone. A chance of 192 lets draws 0 to 191 of 256 through, which is three in four, and a
		// chance of 0 lets none through.
		if ((flags & TF_RANDOMDECIDE) &&
		    int(pr_teleport.GenRand32() & 255) >= TeleportChance[TeleportChanceIndex(mobj)])
			return;
		if (!AllFinite(mindist, maxdist)) return;

		if (spotclass == nullptr)
		{
			// Boss spots are the default. The class is looked up by name and taken only if it
			// exists and is an actor, otherwise the search gets a null class.
			PClassInfo *bossspot = PClassInfo::FindClass("BossSpot");
			if (bossspot != nullptr && bossspot->IsDescendantOf(RUNTIME_CLASS(AActor))) spotclass = bossspot;
		}
		AActor *spot =
		    FindTeleportSpot(mobj->Level, spotclass, DVector2(mobj->pos.X, mobj->pos.Y), mindist, maxdist);
		if (spot == nullptr) return;

		// Refuses a spot whose space is too low for the traveller, measured from the spot's own
		// height with TF_USESPOTZ and from its floor without. With a floor at 0 and a ceiling at
		// 64, an actor 72 high does not go.
		if (flags & TF_SENSITIVEZ)
		{
			if (flags & TF_USESPOTZ)
			{
				if (mobj->Height + spot->pos.Z > spot->ceilingz || spot->floorz > spot->pos.Z) return;
			}
			else if (mobj->Height + spot->floorz > spot->ceilingz)
			{
				return;
			}
		}
		// The height used for the move. A spot reaching through the ceiling puts the traveller's
		// top at the ceiling: with the ceiling at 128, a spot 16 high at 120 and a traveller 56
		// high, z is 72. A spot below its floor gives the floor.
		double z = spot->pos.Z;
		if (spot->Height + spot->pos.Z > spot->ceilingz)
			z = spot->ceilingz - mobj->Height;
		else if (spot->floorz > spot->pos.Z)
			z = spot->floorz;

		// Kept before the move, because the fog at the departure point is spawned only once the
		// move has succeeded.
		const DVector3 prev = mobj->pos;
		const DVector3 dest(spot->pos.X, spot->pos.Y, z);
		// TeleportMove may refuse the place. TF_FORCED then sets the position directly, and
		// without it the call ends before any fog, turn or stop.
		if (!mobj->TeleportMove(dest, (flags & TF_TELEFRAG) != 0))
		{
			if (!(flags & TF_FORCED)) return;
			mobj->SetOrigin(dest.X, dest.Y, dest.Z, false);
		}
		if (flags & TF_USEACTORFOG)
		{
			if (!(flags & TF_NOSRCFOG)) mobj->SpawnTeleportFog(prev, true, true);
			if (!(flags & TF_NODESTFOG)) mobj->SpawnTeleportFog(mobj->pos, false, true);
		}
		else if (fogclass != nullptr)
		{
			if (!(flags & TF_NOSRCFOG)) SpawnFog(mobj->Level, fogclass, prev, mobj);
			if (!(flags & TF_NODESTFOG)) SpawnFog(mobj->Level, fogclass, mobj->pos, mobj);
		}
		// Replaces the height used for the move, so z above decides only whether the actor fits
		// and where the arrival fog appears. This line must stay after the move, since floorz has
		// to belong to the new place.
		mobj->pos.Z = (flags & TF_USESPOTZ) ? spot->pos.Z : mobj->floorz;
		if (!(flags & TF_KEEPANGLE)) mobj->angle = spot->angle;
		if (!(flags & TF_KEEPVELOCITY)) mobj->Vel = DVector3(0, 0, 0);

		if (flags & TF_NOJUMP)
		{
			*success = true;
			return;
		}
		// Without a label the caller goes to its own "Teleport" state, again taken from self and
		// not from the actor that moved.
		if (jump == nullptr)
		{
			const FName teleport("Teleport");
			jump = self->GetClass()->FindState(1, &teleport);
		}
		*state = jump;
	}

	// ---- A_Respawn ----

	constexpr int RSF_FOG = 1, RSF_KEEPTARGET = 2, RSF_TELEFRAG = 4;

	// Solidity, size and position are restored first because the fit test depends on them. Health,
	// enemies, flags and state follow only once the actor is known to fit.
	void Actor_A_Respawn(AActor *self, int flags)
	{
		// The class defaults are laid out as an actor object, so each property can be read from
		// them by its field name.
		const auto *defs = reinterpret_cast<const AActor *>(self->GetClass()->Defaults);
		if (defs == nullptr) return;
		self->flags |= AF1_SOLID;
		const DVector3 oldpos = self->pos;
		self->radius = defs->radius;
		self->Height = defs->Height;
		self->A_RestoreSpecialPosition();
		// With RSF_TELEFRAG the actor is really moved into place. Without it the place is only
		// checked.
		const bool fits = (flags & RSF_TELEFRAG)
		                      ? self->TeleportMove(self->pos, true, false)
		                      : self->CheckPosition(DVector2(self->pos.X, self->pos.Y), true);
		if (!fits)
		{
			// An actor that does not fit is left non-solid, and its health, enemies and state are
			// not changed.
			self->flags &= ~AF1_SOLID;
			return;
		}
		self->health = defs->health;
		// Each remembered enemy is kept on its own: pointing at the actor itself, it goes.
		AActor *target = AActor::Checked(self->target), *lastenemy = AActor::Checked(self->lastenemy);
		if (flags & RSF_KEEPTARGET)
		{
			self->target = target != self ? target : nullptr;
			self->lastenemy = lastenemy != self ? lastenemy : nullptr;
		}
		else
		{
			// Only this branch forgets LastHeard too. With RSF_KEEPTARGET it stays as it was.
			self->LastHeard = self->target = self->lastenemy = nullptr;
		}
		// What the class says, except friendliness and whom it hunts, which came from the
		// map or a script.
		constexpr uint32_t kept3 = AF3_NOSIGHTCHECK | AF3_HUNTPLAYERS;
		constexpr uint32_t kept4 = AF4_NOHATEPLAYERS;
		// Takes the class's bits outside the mask and the actor's own bits inside it. This also
		// replaces the AF1_SOLID set for the fit test with what the class says.
		self->flags = (defs->flags & ~AF1_FRIENDLY) | (self->flags & AF1_FRIENDLY);
		self->flags2 = defs->flags2;
		self->flags3 = (defs->flags3 & ~kept3) | (self->flags3 & kept3);
		self->flags4 = (defs->flags4 & ~kept4) | (self->flags4 & kept4);
		self->flags5 = defs->flags5;
		self->flags6 = defs->flags6;
		self->flags7 = defs->flags7;
		self->flags8 = defs->flags8;
		self->flags9 = defs->flags9;
		self->SetState(self->SpawnState);
		self->renderflags &= ~ARF1_INVISIBLE;
		if (flags & RSF_FOG)
		{
			// The departure fog uses the position saved before A_RestoreSpecialPosition, and the
			// arrival fog uses the present one.
			self->SpawnTeleportFog(oldpos, true, true);
			self->SpawnTeleportFog(self->pos, false, true);
		}
		// The monster can be killed again, so the level's total grows by one. The test reads the
		// flags just restored, and friendly monsters are not counted.
		if ((self->flags & AF1_COUNTKILL) && !(self->flags & AF1_FRIENDLY) && self->Level != nullptr)
			self->Level->total_monsters++;
	}

	// ---- weaving, facing, recoil ----

	// 64 steps to the turn; step i is 8 sin(i * 5.625 degrees) times the distance.
	double WeaveOffset(int step, double distance)
	{
		// At step 16, a quarter turn, the sine is 1, so a distance of 2 gives an offset of 16.
		return 8 * AngleSin(step * 5.625) * distance;
	}

	// Moves the actor by the difference between the wave's offsets at the new and the old step,
	// not to an absolute place, so the weave adds to whatever other movement there is. From step 0
	// to step 16 with distance 1 the shift is 8 units.
	void Actor_A_Weave(AActor *self, int xyspeed, int zspeed, double xydist, double zdist)
	{
		if (!AllFinite(xydist, zdist)) return;
		if (xydist != 0 && xyspeed != 0)
		{
			// The speed is the script's: taken modulo the 64 steps before the sum, which cannot overflow.
			const int from = self->WeaveIndexXY & 63;
			// The mask also handles negative speeds: -1 becomes 63, and from step 10 the sum 73
			// wraps to 9.
			const int to = (self->WeaveIndexXY + (xyspeed & 63)) & 63;
			// The weave swings across the facing direction. For an actor facing angle 0 a positive
			// shift goes along +Y, to its left.
			const double perp = self->angle + 90;
			const double shift = WeaveOffset(to, xydist) - WeaveOffset(from, xydist);
			const DVector2 step(AngleCos(perp) * shift, AngleSin(perp) * shift);
			const DVector2 dest(self->pos.X + step.X, self->pos.Y + step.Y);
			// Stored before the move, so the wave goes on even when TryMove below is blocked.
			self->WeaveIndexXY = uint8_t(to);
			if (self->flags5 & AF5_NOINTERACTION)
			{
				// Placed without a move, it goes through a portal it weaves over by its offset alone.
				const DVector2 at = OffsetPositionThroughPortals(self, step);
				FLinkContext ctx;
				// The world's lists are arranged by position, so the actor has to leave them
				// before its coordinates change and be linked again afterwards. The context
				// carries what the unlinking recorded over to the linking.
				self->UnlinkFromWorld(&ctx);
				self->flags |= AF1_NOBLOCKMAP;
				self->pos.X = at.X;
				self->pos.Y = at.Y;
				self->LinkToWorld(&ctx);
			}
			else
			{
				self->TryMove(dest, 1);
			}
		}
		if (zdist != 0 && zspeed != 0)
		{
			const int from = self->WeaveIndexZ & 63;
			const int to = (self->WeaveIndexZ + (zspeed & 63)) & 63;
			// The vertical weave writes the height directly, with no movement test, and keeps a
			// step counter of its own.
			self->pos.Z += WeaveOffset(to, zdist) - WeaveOffset(from, zdist);
			self->WeaveIndexZ = uint8_t(to);
		}
	}

	// Flag 1 leaves the pitch alone, 4 leaves the angle alone and 2 is passed on to the setters as
	// their flag 1. With both 1 and 4 set nothing remains to be done, and the call reports false.
	bool Actor_A_FaceMovementDirection(AActor *self, double offset, double anglelimit, double pitchlimit,
	                                   int flags, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr || (flags & 5) == 5 || !AllFinite(offset, anglelimit, pitchlimit)) return false;
		const int setflags = (flags & 2) ? 1 : 0;
		const DVector3 vel = mobj->Vel;
		// Without horizontal movement there is no direction to face, so the angle stays.
		if (!(flags & 4) && (vel.X != 0 || vel.Y != 0))
		{
			const double wanted = VectorAngle(vel.X, vel.Y);
			// Normalizing gives the short way round, with a sign for the side to turn to. With the
			// actor at 0, movement towards 90, a limit of 30 and no offset, it turns only to 30 in
			// this call.
			const double diff = NormalizedAngle(wanted - mobj->angle);
			double angle = wanted + offset;
			if (anglelimit > 0 && std::fabs(diff) > anglelimit)
				angle = diff > 0 ? mobj->angle + offset + anglelimit : mobj->angle - offset - anglelimit;
			mobj->SetAngle(angle, setflags);
		}
		if (!(flags & 1))
		{
			const double speed = det_sqrt(vel.X * vel.X + vel.Y * vel.Y);
			// Pitch counts downwards as positive, hence the minus sign: moving 10 forward and 10
			// up gives -45.
			const double wanted = -VectorAngle(speed, vel.Z);
			const double diff = NormalizedAngle(wanted - mobj->pitch);
			double pitch = wanted;
			if (pitchlimit > 0 && std::fabs(diff) > pitchlimit)
				pitch = mobj->pitch + (diff > 0 ? pitchlimit : -pitchlimit);
			mobj->SetPitch(pitch, setflags);
		}
		return true;
	}

	// Pushes against the facing direction and adds to the present velocity: facing 0 with force 5,
	// Vel.X drops by 5. A negative force pushes forwards.
	void Actor_A_Recoil(AActor *self, double force)
	{
		if (!std::isfinite(force)) return;
		self->Vel.X += AngleCos(self->angle + 180) * force;
		self->Vel.Y += AngleSin(self->angle + 180) * force;
	}

	// ---- the floor under the actor ----

	constexpr int SectorScrollPush = 118;

	void Actor_A_CheckTerrain(AActor *self)
	{
		// The exact comparison lets through only an actor resting on the floor plane. One even
		// slightly above it is not affected.
		Sector *sec = self->CurSector;
		if (sec == nullptr || self->pos.Z != sec->floorplane.ZatPoint(self->pos.X, self->pos.Y)) return;
		// An actor on a floor it may pass through (a linked portal) is not standing on it.
		if (!sec->PortalBlocksMovement(SECTOR_FLOOR)) return;
		// The sector's damage amount serves only as a mark here: above 999999 the actor takes 999
		// points of type InstantDeath.
		if (sec->damageamount > 999999)
		{
			self->CallDamageMobj(nullptr, nullptr, 999, FName("InstantDeath"), 0);
		}
		else if (sec->special == SectorScrollPush && self->Level != nullptr)
		{
			// The sector's first tag holds both direction and strength. Tag 123 leaves 23: the
			// tens digit 2 gives 90 degrees and the ones digit 3 gives a speed of 0.1875. Each
			// call adds that push to the velocity again.
			const int tag = self->Level->tags.GetFirstSectorTag(sec);
			const double angle = ((tag - 100) / 10) * 45.0;
			const double speed = ((tag - 100) % 10) * 0.0625;
			self->Vel.X += AngleCos(angle) * speed;
			self->Vel.Y += AngleSin(angle) * speed;
		}
	}

	enum
	{
		GZF_ABSOLUTEPOS = 1,
		GZF_ABSOLUTEANG = 2,
		GZF_CEILING = 4,
		GZF_3DRESTRICT = 8,
		GZF_NOPORTALS = 16,
		GZF_NO3DFLOOR = 32,
	};

	// Returns 0 when no actor, level or sector is found or a coordinate is not finite, which a
	// caller cannot tell from a real height of 0.
	double Actor_GetZAt(AActor *self, double px, double py, double angle, int flags, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr || mobj->Level == nullptr || !AllFinite(px, py, angle)) return 0;
		DVector2 pos(px, py);
		if (!(flags & GZF_ABSOLUTEPOS))
		{
			// The given angle is added to the actor's own unless GZF_ABSOLUTEANG says it stands
			// alone.
			if (!(flags & GZF_ABSOLUTEANG)) angle += mobj->angle;
			// px counts forwards and py to the right. At angle 0 the pair 10, 5 gives the offset
			// 10, -5.
			const DVector2 offset(px * AngleCos(angle) + py * AngleSin(angle),
			                      px * AngleSin(angle) - py * AngleCos(angle));
			// The offset is followed through portals, so the point can end up in a part of the map
			// far from the plain sum of the coordinates.
			pos = OffsetPositionThroughPortals(mobj->Level, DVector2(mobj->pos.X, mobj->pos.Y), offset);
		}
		Sector *sec = mobj->Level->PointInSector(pos.X, pos.Y);
		if (sec == nullptr) return 0;
		// With both portals and 3D floors excluded, the sector's own plane is the whole answer and
		// no search is needed.
		const bool barePlane = (flags & (GZF_NOPORTALS | GZF_NO3DFLOOR)) == (GZF_NOPORTALS | GZF_NO3DFLOOR);
		// The 3D-floor search takes the restriction and no-portal bits as its own flags.
		const int searchFlags = flags & (GZF_3DRESTRICT | GZF_NOPORTALS);
		if (flags & GZF_CEILING)
		{
			if (barePlane) return sec->ceilingplane.ZatPoint(pos);
			if (flags & GZF_NO3DFLOOR) return sec->HighestCeilingAt(pos);
			// This search also gets the actor's bottom and top, so the ceiling found can depend on
			// where the actor is, not only on the point asked about.
			return sec->NextHighestCeilingAt(pos.X, pos.Y, mobj->pos.Z, mobj->pos.Z + mobj->Height,
			                                 searchFlags);
		}
		if (barePlane) return sec->floorplane.ZatPoint(pos);
		if (flags & GZF_NO3DFLOOR) return sec->LowestFloorAt(pos);
		return sec->NextLowestFloorAt(pos.X, pos.Y, mobj->pos.Z, searchFlags, mobj->MaxStepHeight);
	}
	// ---- A_Warp ----

	// The first actor of the thing id in its hash bucket; 0 is the caller itself.
	AActor *FirstOfTid(AActor *self, int tid)
	{
		if (tid == 0) return self;
		if (self->Level == nullptr) return nullptr;
		// Different ids can share a bucket, so each actor in the chain is compared by its full id.
		// The mask picks the bucket and also turns a negative id into a valid index.
		for (AActor *mo = self->Level->TIDHash[tid & (FLevelLocals::TID_HASH_SIZE - 1)]; mo != nullptr;
		     mo = mo->TIDHashNext)
			if (mo->tid == tid) return mo;
		return nullptr;
	}

	// When WarpActor succeeds exactly one result is filled in: the state if the label leads to
	// one, otherwise success. A caller that tests only success would miss a warp that jumps.
	void Actor_A_Warp(AActor *self, AActor *stateowner, FStateParamInfo *, int destination, double xofs,
	                  double yofs, double zofs, double angle, int flags, int label, double heightoffset,
	                  double radiusoffset, double pitch, TNativeResult<FState *> state,
	                  TNativeResult<bool> success)
	{
		*state = nullptr;
		*success = false;
		// The same number is read as a thing id with WARPF_USETID and as an actor pointer selector
		// without it.
		AActor *reference =
		    (flags & WARPF_USETID) ? FirstOfTid(self, destination) : SelectFrom(self, destination);
		if (reference == nullptr) return;
		if (!WarpActor(self, reference, flags, xofs, yofs, zofs, angle, heightoffset, radiusoffset, pitch))
			return;
		if (FState *jump = ResolveActionLabel(self, stateowner, label))
			*state = jump;
		else
			*success = true;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_Teleport, Actor_A_Teleport);
DEFINE_NATIVE_METHOD(AActor, A_Warp, Actor_A_Warp);
DEFINE_NATIVE_METHOD(AActor, A_Respawn, Actor_A_Respawn);
DEFINE_NATIVE_METHOD(AActor, A_Weave, Actor_A_Weave);
DEFINE_NATIVE_METHOD(AActor, A_FaceMovementDirection, Actor_A_FaceMovementDirection);
DEFINE_NATIVE_METHOD(AActor, A_Recoil, Actor_A_Recoil);
DEFINE_NATIVE_METHOD(AActor, A_CheckTerrain, Actor_A_CheckTerrain);
DEFINE_NATIVE_METHOD(AActor, GetZAt, Actor_GetZAt);
