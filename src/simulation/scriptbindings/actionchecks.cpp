// The queries by which actor scripts decide whether to jump: a clear line of fire (CheckLOF),
// seeing or being seen by the target within a field of view (CheckIfTargetInLOS,
// CheckIfInTargetLOS), whether any player sees the actor or stands near it, and whether a spot
// beside an actor is blocked. They change nothing but the pointers some of them are asked to set.
#include <cmath>

#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/aimtrace.h"
#include "simulation/actors/hitscan.h"
#include "simulation/world/actorpointers.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/scriptbindings/actorworkers.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linetrace.h"
#include "simulation/actors/portalqueries.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/actors/sight.h"

namespace
{
	// Answers yes-or-no questions about geometry around an actor. A query first settles which
	// other actor it concerns and usually gives false if there is none; distance, field of view
	// and sight then narrow the answer. The line of fire check instead runs a trace whose callback
	// judges the actors along the way, and reports back through a small shared record. The player
	// queries scan the players in the game and give true when nobody qualifies. The blocked-spot
	// check briefly moves an actor and puts it back before it answers.
	constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

	double Length2D(const DVector3 &v)
	{
		return det_sqrt(v.X * v.X + v.Y * v.Y);
	}
	double Length3D(const DVector3 &v)
	{
		return det_sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
	}

	// Tells whether the object has been destroyed and says nothing of health; corpses are sorted
	// out separately by JLOSF_DEADNOJUMP.
	bool IsDying(const AActor *actor)
	{
		return actor->IsDestroyed();
	}

	// ---- CheckLOF ----

	enum
	{
		// The MUSTBE and IGNORE flags filter actors first, the JUMP flags accept the one that was
		// hit, and the SKIP flags let the trace pass through it. The callback tests them in that
		// order.
		CLOFF_NOAIM_VERT = 0x1,
		CLOFF_NOAIM_HORZ = 0x2,
		CLOFF_JUMPENEMY = 0x4,
		CLOFF_JUMPFRIEND = 0x8,
		CLOFF_JUMPOBJECT = 0x10,
		CLOFF_JUMPNONHOSTILE = 0x20,
		CLOFF_SKIPENEMY = 0x40,
		CLOFF_SKIPFRIEND = 0x80,
		CLOFF_SKIPOBJECT = 0x100,
		CLOFF_SKIPNONHOSTILE = 0x200,
		CLOFF_MUSTBESHOOTABLE = 0x400,
		CLOFF_SKIPTARGET = 0x800,
		CLOFF_ALLOWNULL = 0x1000,
		CLOFF_CHECKPARTIAL = 0x2000,
		CLOFF_MUSTBEGHOST = 0x4000,
		CLOFF_IGNOREGHOST = 0x8000,
		CLOFF_MUSTBESOLID = 0x10000,
		CLOFF_BEYONDTARGET = 0x20000,
		CLOFF_FROMBASE = 0x40000,
		CLOFF_MUL_HEIGHT = 0x80000,
		CLOFF_MUL_WIDTH = 0x100000,
		CLOFF_JUMP_ON_MISS = 0x200000,
		CLOFF_AIM_VERT_NOOFFSET = 0x400000,
		CLOFF_SETTARGET = 0x800000,
		CLOFF_SETMASTER = 0x1000000,
		CLOFF_SETTRACER = 0x2000000,
	};

	// Passed to the trace as a void pointer, so it has to outlive the Trace call. `Blocked` tells
	// the caller that an actor no flag accounted for stood in the way.
	struct FLOFTrace
	{
		AActor *Self;
		AActor *Target;
		int Flags;
		bool Blocked = false;
	};

	// TRACE_Stop accepts the hit, TRACE_Skip looks past it, and TRACE_Abort gives up the trace.
	// Hits on anything but an actor are accepted here and sorted out by the caller.
	ETraceStatus LOFCallback(FTraceResults &res, void *data)
	{
		auto &lof = *static_cast<FLOFTrace *>(data);
		if (res.HitType != TRACE_HitActor || res.HitActor == nullptr) return TRACE_Stop;
		AActor *hit = res.HitActor;
		const int flags = lof.Flags;
		// The target is dealt with before the filters, so a flag such as CLOFF_MUSTBESOLID does
		// not apply to it. If it is to be skipped, the trace goes on behind it only with
		// CLOFF_BEYONDTARGET.
		if (hit == lof.Target)
		{
			if (!(flags & CLOFF_SKIPTARGET)) return TRACE_Stop;
			return (flags & CLOFF_BEYONDTARGET) ? TRACE_Skip : TRACE_Abort;
		}
		if ((flags & CLOFF_MUSTBESHOOTABLE) &&
		    (!(hit->flags & AF1_SHOOTABLE) || (hit->flags2 & AF2_NONSHOOTABLE)))
			return TRACE_Skip;
		if ((flags & CLOFF_MUSTBESOLID) && !(hit->flags & AF1_SOLID)) return TRACE_Skip;
		if ((flags & CLOFF_MUSTBEGHOST) && !(hit->flags3 & AF3_GHOST)) return TRACE_Skip;
		if ((flags & CLOFF_IGNOREGHOST) && (hit->flags3 & AF3_GHOST)) return TRACE_Skip;

		// Acceptance is tested before skipping, so a hostile actor stops the trace when both
		// CLOFF_JUMPENEMY and CLOFF_SKIPENEMY are set. Non-hostile here means a monster that is
		// not hostile; anything that is no monster falls under the object flags.
		const bool monster = (hit->flags3 & AF3_ISMONSTER) != 0;
		const bool hostile = lof.Self->isHostile(hit);
		const bool friendly = lof.Self->isFriend(hit);
		if (((flags & CLOFF_JUMPENEMY) && hostile) || ((flags & CLOFF_JUMPFRIEND) && friendly))
			return TRACE_Stop;
		if ((flags & CLOFF_JUMPOBJECT) && !monster) return TRACE_Stop;
		if ((flags & CLOFF_JUMPNONHOSTILE) && monster && !hostile) return TRACE_Stop;
		if (((flags & CLOFF_SKIPENEMY) && hostile) || ((flags & CLOFF_SKIPFRIEND) && friendly))
			return TRACE_Skip;
		if ((flags & CLOFF_SKIPOBJECT) && !monster) return TRACE_Skip;
		if ((flags & CLOFF_SKIPNONHOSTILE) && monster && !hostile) return TRACE_Skip;
		// No flag claimed this actor, so it obstructs the line.
		lof.Blocked = true;
		return TRACE_Abort;
	}

	// `start` moved forward and to the right (negative: left) of `angle`; past a line portal the
	// trace starts in the room the portal opens on.
	DVector3 ShiftedThroughPortals(FLevelLocals *level, const DVector3 &start, double angle, double forward,
	                               double width)
	{
		// At angle 0, a forward shift of 10 and a width of 5 move the start by (10, -5), since the
		// right-hand side of +X is -Y.
		const DVector2 at =
		    OffsetPositionThroughPortals(level, DVector2(start.X, start.Y),
		                                 DVector2(AngleCos(angle) * forward + AngleSin(angle) * width,
		                                          AngleSin(angle) * forward - AngleCos(angle) * width));
		return DVector3(at.X, at.Y, start.Z);
	}

	// Builds a start point and a direction, traces, and gives true when the line ends at an
	// acceptable actor, or at something else under CLOFF_JUMP_ON_MISS. The pointer flags are the
	// only lasting change to the actor.
	bool Actor_CheckLOF(AActor *self, int flags, double range, double minrange, double angle, double pitch,
	                    double offsetheight, double offsetwidth, int ptr, double offsetforward)
	{
		// A position or direction that is not a number would trace nowhere in particular.
		if (!AllFinite(range, minrange, angle, pitch, offsetheight, offsetwidth, offsetforward)) return false;
		FLevelLocals *level = self->Level;
		if (level == nullptr) return false;

		// The height offset becomes a fraction of body height: 0.5 on a 56-unit actor is 28. For a
		// player the crouch factor shrinks it as well.
		if (flags & CLOFF_MUL_HEIGHT)
		{
			if (self->player != nullptr && self->player->mo != nullptr)
				offsetheight *= self->player->mo->Height * self->player->crouchfactor;
			else
				offsetheight *= self->Height;
		}
		if (flags & CLOFF_MUL_WIDTH)
		{
			offsetforward *= self->radius;
			offsetwidth *= self->radius;
		}
		DVector3 start(self->pos.X, self->pos.Y, self->pos.Z - self->Floorclip + offsetheight);
		// Unless measured from the base, the line starts a little above the middle: 56 / 2 + 8 =
		// 36 for a 56-unit monster without offsets. This comes after the scaling above, which
		// touches the offset alone.
		if (!(flags & CLOFF_FROMBASE))
		{
			start.Z += self->Height / 2;
			if (self->player != nullptr)
				start.Z += ActorScriptDouble(self, FName("AttackZOffset"), 8) * self->player->crouchfactor;
			else
				start.Z += 8;
		}

		// Selector 0 is the player's aim or the monster's target (16 | 2 | 1).
		AActor *target = self->GetPointer(ptr == 0 ? 19 : ptr);
		double traceAngle;
		if (target != nullptr)
		{
			const DVector3 delta = OffsetBetween(self, target);
			// A target beyond the range fails at once. CLOFF_CHECKPARTIAL lets the trace run
			// anyway, as far as the range goes, and a range of 0 sets no limit.
			if (range > 0 && !(flags & CLOFF_CHECKPARTIAL) && Length3D(delta) > range) return false;
			const double base = (flags & CLOFF_NOAIM_HORZ) ? self->angle : VectorAngle(delta.X, delta.Y);
			// The shift follows the direction to the target, or the facing, without the extra
			// `angle`, which is added to the trace direction only afterwards.
			start = ShiftedThroughPortals(level, start, base, offsetforward, offsetwidth);
			if (flags & CLOFF_NOAIM_VERT)
			{
				pitch += self->pitch;
			}
			else
			{
				double rise = target->pos.Z + target->Height / 2 - start.Z;
				// The start already holds the height offset, which would tilt the aim. With the
				// start at 46, 10 of that being offset, and the target's middle at 28, the rise is
				// -18; adding the offset back gives -8, as if fired from 36.
				if (flags & CLOFF_AIM_VERT_NOOFFSET) rise += offsetheight;
				// Subtracted because an upward angle is a negative pitch; the direction vector
				// below negates the sine to match.
				pitch -= VectorAngle(Length2D(delta), rise);
			}
			traceAngle = angle + base;
		}
		else if (flags & CLOFF_ALLOWNULL)
		{
			traceAngle = angle + self->angle;
			pitch += self->pitch;
			start = ShiftedThroughPortals(level, start, traceAngle, offsetforward, offsetwidth);
		}
		else
		{
			return false;
		}

		Sector *sector = level->PointInSector(start.X, start.Y);
		if (sector == nullptr) return false;
		const double cp = AngleCos(pitch);
		const DVector3 dir(cp * AngleCos(traceAngle), cp * AngleSin(traceAngle), -AngleSin(pitch));
		// A range of 0 becomes 8192 for players and 2048 for others.
		const double distance = range != 0 ? range : (self->player != nullptr ? 8192 : 2048);

		FLOFTrace lof{self, target, flags};
		FTraceResults res;
		const bool hit = Trace(start, sector, dir, distance, 0xffffffffu, 0x8000, self, res,
		                       TRACE_PortalRestrict, LOFCallback, &lof);
		// A hit nearer than `minrange` is refused for actors and misses alike; zero or less
		// switches the test off.
		const bool farEnough = minrange <= 0 || minrange <= res.Distance;
		if (hit && res.HitType == TRACE_HitActor && res.HitActor != nullptr)
		{
			if (!farEnough) return false;
			// The pointers are set only for a hit that the callback accepted.
			if (!lof.Blocked)
			{
				if (flags & CLOFF_SETTARGET) self->target = res.HitActor;
				if (flags & CLOFF_SETMASTER) self->master = res.HitActor;
				if (flags & CLOFF_SETTRACER) self->tracer = res.HitActor;
			}
			return true;
		}
		// Reached when the trace did not end on an actor.
		return hit && (flags & CLOFF_JUMP_ON_MISS) && !lof.Blocked && farEnough;
	}

	// ---- seeing the target ----

	// Within half the field of view of the looker's facing; 0 or less always passes.
	bool WithinFov(AActor *looker, AActor *lookee, double fov)
	{
		// The angle is split evenly: a field of 90 accepts up to 45 degrees to either side. Height
		// plays no part.
		if (fov > 360) fov = 360;
		if (fov <= 0) return true;
		const DVector3 d = OffsetBetween(looker, lookee);
		const double diff = std::fabs(NormalizedAngle(VectorAngle(d.X, d.Y) - looker->angle));
		return diff <= fov / 2;
	}

	enum
	{
		JLOSF_PROJECTILE = 1,
		JLOSF_NOSIGHT = 1 << 1,
		JLOSF_CLOSENOFOV = 1 << 2,
		JLOSF_CLOSENOSIGHT = 1 << 3,
		JLOSF_CLOSENOJUMP = 1 << 4,
		JLOSF_DEADNOJUMP = 1 << 5,
		JLOSF_CHECKMASTER = 1 << 6,
		JLOSF_TARGETLOS = 1 << 7,
		JLOSF_FLIPFOV = 1 << 8,
		JLOSF_ALLYNOJUMP = 1 << 9,
		JLOSF_COMBATANTONLY = 1 << 10,
		JLOSF_NOAUTOAIM = 1 << 11,
		JLOSF_CHECKTRACER = 1 << 12,
	};

	// A player's "target" is whatever the aim trace finds, while other actors use their master,
	// tracer or target pointer. Distance, sight and field of view are then tested on that actor.
	bool Actor_CheckIfTargetInLOS(AActor *self, double fov, int flags, double dist_max, double dist_close)
	{
		AActor *other;
		bool doCheckSight = !(flags & JLOSF_NOSIGHT);
		if (self->player != nullptr)
		{
			// One trace straight along the view, aimed as a weapon would, but nearly level when
			// the check asks for no auto-aim.
			FTranslatedLineTarget t;
			self->AimLineAttack(self->angle, 2048, &t, (flags & JLOSF_NOAUTOAIM) ? 0.5 : 0,
			                    ALF_PORTALRESTRICT);
			other = AActor::Checked(t.linetarget);
			if (other == nullptr) return false;
			// The trace has already shown that the player looks at the actor, so by default both
			// later tests are dropped. JLOSF_FLIPFOV alone keeps the field of view,
			// JLOSF_TARGETLOS alone keeps both, and the two together keep sight only.
			switch (flags & (JLOSF_TARGETLOS | JLOSF_FLIPFOV))
			{
			case JLOSF_FLIPFOV:
				doCheckSight = false;
				break;
			case JLOSF_TARGETLOS | JLOSF_FLIPFOV:
				fov = 0;
				break;
			case JLOSF_TARGETLOS:
				break;
			default:
				fov = 0;
				doCheckSight = false;
				break;
			}
		}
		else
		{
			if (flags & JLOSF_CHECKMASTER)
				other = AActor::Checked(self->master);
			else if ((self->flags & AF1_MISSILE) && (flags & JLOSF_PROJECTILE))
			{
				// A projectile that does not home has no tracer to go by unless JLOSF_CHECKTRACER
				// asks for it explicitly.
				if (!(self->flags2 & AF2_SEEKERMISSILE) && !(flags & JLOSF_CHECKTRACER)) return false;
				other = AActor::Checked(self->tracer);
			}
			else
				other = (flags & JLOSF_CHECKTRACER) ? AActor::Checked(self->tracer)
				                                    : AActor::Checked(self->target);
			if (other == nullptr || IsDying(other)) return false;
			if ((flags & JLOSF_DEADNOJUMP) && other->health <= 0) return false;
		}
		if ((flags & JLOSF_COMBATANTONLY) && other->player == nullptr && !(other->flags3 & AF3_ISMONSTER))
			return false;
		if ((flags & JLOSF_ALLYNOJUMP) && self->isFriend(other)) return false;

		const double d = Length3D(OffsetBetween(self, other));
		// Zero switches off either distance. Inside `dist_close` nothing changes unless one of the
		// three CLOSE flags is set.
		if (dist_max != 0 && dist_max < d) return false;
		if (dist_close != 0 && d < dist_close)
		{
			if (flags & JLOSF_CLOSENOJUMP) return false;
			if (flags & JLOSF_CLOSENOFOV) fov = 0;
			if (flags & JLOSF_CLOSENOSIGHT) doCheckSight = false;
		}
		if (doCheckSight)
		{
			// JLOSF_TARGETLOS changes whose eyes the sight check starts from.
			const bool seen = (flags & JLOSF_TARGETLOS) ? CheckSight(other, self, SF_IGNOREVISIBILITY)
			                                            : CheckSight(self, other, SF_IGNOREVISIBILITY);
			if (!seen) return false;
		}
		AActor *looker = self, *lookee = other;
		// Either flag makes the other actor the looker; both together swap twice and leave this
		// actor looking.
		if (flags & JLOSF_TARGETLOS) std::swap(looker, lookee);
		if (flags & JLOSF_FLIPFOV) std::swap(looker, lookee);
		return WithinFov(looker, lookee, fov);
	}

	// The other actor is the looker throughout, both for the field of view and for sight.
	bool Actor_CheckIfInTargetLOS(AActor *self, double fov, int flags, double dist_max, double dist_close)
	{
		AActor *other;
		if (flags & JLOSF_CHECKMASTER)
			other = AActor::Checked(self->master);
		else if ((self->flags & AF1_MISSILE) && (flags & JLOSF_PROJECTILE))
		{
			// Unlike the check above, a missile here must be a homing one to use its tracer.
			if (!(self->flags2 & AF2_SEEKERMISSILE)) return false;
			other = AActor::Checked(self->tracer);
		}
		else
			other = AActor::Checked(self->target);
		if (other == nullptr || IsDying(other)) return false;
		if ((flags & JLOSF_DEADNOJUMP) && other->health <= 0) return false;

		const double d = Length3D(OffsetBetween(self, other));
		if (dist_max != 0 && dist_max < d) return false;
		bool doCheckSight = !(flags & JLOSF_NOSIGHT);
		// A field of zero or less, or of a full circle, needs no angle test.
		bool checkFov = fov > 0 && fov < 360;
		if (dist_close != 0 && d < dist_close)
		{
			if (flags & JLOSF_CLOSENOJUMP) return false;
			if (flags & JLOSF_CLOSENOFOV)
			{
				checkFov = false;
				if (flags & JLOSF_CLOSENOSIGHT) doCheckSight = false;
			}
			else if (flags & JLOSF_CLOSENOSIGHT)
			{
				doCheckSight = false;
			}
		}
		// The angle is tested before sight, so no sight check is spent on an actor facing away.
		if (checkFov && !WithinFov(other, self, fov)) return false;
		return !doCheckSight || CheckSight(other, self, SF_IGNOREVISIBILITY);
	}

	// ---- players near or seeing ----

	// A player's camera counts when it is live and no player's actor of its own.
	AActor *LiveCamera(player_t &player)
	{
		AActor *camera = AActor::Checked(player.camera);
		return camera != nullptr && camera->player == nullptr ? camera : nullptr;
	}

	// Gives true when nobody sees the actor: one player's body or live camera with a clear view is
	// enough for false.
	bool Actor_CheckIfSeen(AActor *self)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!GameSessionService->PlayerInGame(i)) continue;
			AActor *mo = AActor::Checked(players[i].mo);
			if (mo != nullptr && CheckSight(mo, self, SF_IGNOREVISIBILITY)) return false;
			AActor *camera = LiveCamera(players[i]);
			if (camera != nullptr && CheckSight(camera, self, SF_IGNOREVISIBILITY)) return false;
		}
		return true;
	}

	// Vertical distance runs from the middle of the other actor to the nearest point of this one's
	// height, and is zero when the middle lies within it. If this one spans 0 to 56 and the
	// other's middle is at 128, dz is 72; with 30 units sideways the distance is 78. A range of
	// exactly 78 still counts, and comparing squares avoids a root.
	bool WithinRange(AActor *self, AActor *other, double range, bool twodi)
	{
		const DVector3 d = OffsetBetween(self, other);
		double dz = 0;
		if (!twodi)
		{
			const double middle = other->pos.Z + other->Height / 2;
			if (middle < self->pos.Z)
				dz = self->pos.Z - middle;
			else if (middle > self->pos.Z + self->Height)
				dz = middle - (self->pos.Z + self->Height);
		}
		return d.X * d.X + d.Y * d.Y + dz * dz <= range * range;
	}

	// Shared by the two range checks and true when no player's body or live camera qualifies. With
	// `orSight`, a looker out of range still gives false if it can see the actor.
	bool NoPlayerNear(AActor *self, double range, bool twodi, bool orSight)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!GameSessionService->PlayerInGame(i)) continue;
			AActor *lookers[2] = {AActor::Checked(players[i].mo), LiveCamera(players[i])};
			for (AActor *looker : lookers)
			{
				if (looker == nullptr) continue;
				if (WithinRange(self, looker, range, twodi)) return false;
				if (orSight && CheckSight(looker, self, SF_IGNOREVISIBILITY)) return false;
			}
		}
		return true;
	}

	bool Actor_CheckSightOrRange(AActor *self, double range, bool twodi)
	{
		return NoPlayerNear(self, range, twodi, true);
	}

	bool Actor_CheckRange(AActor *self, double range, bool twodi)
	{
		return NoPlayerNear(self, range, twodi, false);
	}

	// ---- actors of a class nearby ----

	bool Actor_CheckProximity(AActor *self, PClassInfo *classname, double distance, int count, int flags,
	                          int ptr)
	{
		// The last argument is the difference between the two entries: false here, where the
		// result is reduced to yes or no, true below, where the number itself goes back to the
		// script.
		return CheckProximity(self, classname, distance, count, flags, ptr, false) != 0;
	}

	int Actor_CountProximity(AActor *self, PClassInfo *classname, double distance, int flags, int ptr)
	{
		return CheckProximity(self, classname, distance, 0, flags, ptr, true);
	}

	// ---- a blocked spot ----

	enum
	{
		// CBF_NOLINES and CBF_NOACTORS decide which obstacles count, and the SET flags choose the
		// pointers that receive the blocking actor.
		CBF_NOLINES = 1,
		CBF_SETTARGET = 1 << 1,
		CBF_SETMASTER = 1 << 2,
		CBF_SETTRACER = 1 << 3,
		CBF_SETONPTR = 1 << 4,
		CBF_DROPOFF = 1 << 5,
		CBF_NOACTORS = 1 << 6,
		CBF_ABSOLUTEPOS = 1 << 7,
		CBF_ABSOLUTEANGLE = 1 << 8,
	};

	// Tries the actor chosen by `ptr` at the spot and gives true when something that counts blocks
	// it. Relative offsets are forward, right and up from that actor, though the angle added is
	// the calling actor's facing.
	bool Actor_CheckBlock(AActor *self, int flags, int ptr, double xofs, double yofs, double zofs,
	                      double angle)
	{
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr || !AllFinite(xofs, yofs, zofs, angle)) return false;
		if (!(flags & CBF_ABSOLUTEANGLE)) angle += self->angle;
		DVector3 pos;
		if (flags & CBF_ABSOLUTEPOS)
			pos = DVector3(xofs, yofs, zofs);
		else
		{
			// A spot beside the actor past a line portal is the one in the room the portal opens on.
			const DVector2 at =
			    OffsetPositionThroughPortals(mobj, DVector2(xofs * AngleCos(angle) + yofs * AngleSin(angle),
			                                                xofs * AngleSin(angle) - yofs * AngleCos(angle)));
			pos = DVector3(at.X, at.Y, mobj->pos.Z + zofs);
		}

		bool fits;
		// Two ways of testing. CheckMove takes the horizontal spot as an argument, so only Z has
		// to be set and restored around it. The other way really moves the actor, so SetOrigin is
		// called both to go there and to return.
		if (flags & CBF_DROPOFF)
		{
			const double oldz = mobj->pos.Z;
			mobj->pos.Z = pos.Z;
			int mflags = (flags & CBF_NOACTORS) ? 3 : 1;
			if (flags & CBF_NOLINES) mflags |= 4;
			fits = mobj->CheckMove(DVector2(pos.X, pos.Y), mflags);
			mobj->pos.Z = oldz;
		}
		else
		{
			const DVector3 oldpos = mobj->pos;
			mobj->SetOrigin(pos.X, pos.Y, pos.Z, true);
			fits = mobj->TestMobjLocation();
			mobj->SetOrigin(oldpos.X, oldpos.Y, oldpos.Z, true);
		}
		// BlockingMobj and BlockingLine are consulted only after a failed test, so what an earlier
		// move left in them is not mistaken for an obstacle when the spot is free.
		if (fits) return false;

		AActor *holder = (flags & CBF_SETONPTR) ? mobj : self;
		if (AActor *blocker = AActor::Checked(mobj->BlockingMobj))
		{
			// The pointers are set even when CBF_NOACTORS keeps the blocker itself from counting.
			if (flags & CBF_SETTARGET) holder->target = blocker;
			if (flags & CBF_SETMASTER) holder->master = blocker;
			if (flags & CBF_SETTRACER) holder->tracer = blocker;
			if (!(flags & CBF_NOACTORS)) return true;
		}
		if (mobj->BlockingLine != nullptr && !(flags & CBF_NOLINES)) return true;
		// The test failed, but no counted actor or line is to blame. With CBF_DROPOFF that still
		// means blocked; otherwise the spot passes as free.
		return (flags & CBF_DROPOFF) != 0;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, CheckLOF, Actor_CheckLOF);
DEFINE_NATIVE_METHOD(AActor, CheckIfTargetInLOS, Actor_CheckIfTargetInLOS);
DEFINE_NATIVE_METHOD(AActor, CheckIfInTargetLOS, Actor_CheckIfInTargetLOS);
DEFINE_NATIVE_METHOD(AActor, CheckIfSeen, Actor_CheckIfSeen);
DEFINE_NATIVE_METHOD(AActor, CheckSightOrRange, Actor_CheckSightOrRange);
DEFINE_NATIVE_METHOD(AActor, CheckRange, Actor_CheckRange);
DEFINE_NATIVE_METHOD(AActor, CheckBlock, Actor_CheckBlock);
DEFINE_NATIVE_METHOD(AActor, CheckProximity, Actor_CheckProximity);
DEFINE_NATIVE_METHOD(AActor, CountProximity, Actor_CountProximity);
