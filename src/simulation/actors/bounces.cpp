// Bouncing: off walls, off other actors, off floors and ceilings, and the reflection of missiles
// by reflective actors.
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorsound.h"
#include "simulation/records/boundingbox.h"
#include "simulation/actors/destructible.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lineopening.h"
#include "simulation/actors/linegeometry.h"
#include "framework/utility/random.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/actors/tickmovement.h"

namespace
{
	FNamedRNG pr_bounce("Bounce");

	// These bits make an actor a bouncer; SettleVerticalBounce clears them all to end its
	// bouncing, while options outside the set, such as ABF_USEBOUNCESTATE, stay.
	constexpr uint32_t BOUNCE_TYPEBITS = ABF_BOUNCEONWALLS | ABF_BOUNCEONFLOORS | ABF_BOUNCEONCEILINGS |
	                                     ABF_ALLOWBOUNCEONACTORS | ABF_BOUNCEAUTOOFF | ABF_BOUNCELIKEHERETIC |
	                                     ABF_MBFBOUNCER;
	constexpr int LINE_HORIZON = 9;

	int GroupOf(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// Death without a damage source: nothing hurt the actor, but its class may still die its own way.
	void DieUnhurt(AActor *actor, AActor *source)
	{
		actor->CallDie(source, nullptr, 0, NAME_None);
	}

	// The end of a bounce that may not go on: a missile explodes, anything else dies.
	void EndFlight(AActor *actor, Line *line, AActor *blocker)
	{
		if (actor->flags & AF1_MISSILE)
			actor->ExplodeMissile(line, blocker);
		else
			DieUnhurt(actor, blocker);
	}

	// The sounds are cleared before Destroy, so that nothing the removal sets off can play them.
	void RemoveSilently(AActor *actor)
	{
		actor->BounceSound = FSoundIndex();
		actor->SeeSound = FSoundIndex();
		actor->Destroy();
	}

	// Horizontal speed after a bounce off a wall or an actor's side; Vel.Z has no part in it. A
	// velocity of (3, 4) has speed 5: MBF half speed gives 2.5, or 5 without gravity, and other
	// bouncers get 5 times wallbouncefactor.
	double WallBounceSpeed(const AActor *actor)
	{
		const double speed = DVector2(actor->Vel.X, actor->Vel.Y).Length();
		if (actor->BounceFlags & ABF_MBFHALFSPEED)
			return (actor->flags & AF1_NOGRAVITY) ? speed : speed * 0.5;
		return speed * actor->wallbouncefactor;
	}

	bool IsSkyFlat(FTexHandle pic)
	{
		return pic.GetIndex() == TextureService->SkyFlat();
	}

	// Fractions run from 0 to 1 along the trace, so 1.01 means nothing found yet and the first
	// blocking line always wins. BounceWall presets bestLine, which stays as the fallback when the
	// trace meets nothing.
	struct FBounceTrace
	{
		AActor *mover;
		double bestFraction = 1.01;
		double secondFraction = 1.01;
		Line *bestLine = nullptr;
		Line *secondLine = nullptr;
	};

	bool BlocksBounce(const FBounceTrace &trace, Line *line, const DVector2 &at)
	{
		AActor *mover = trace.mover;
		if (line->flags & ML_BLOCKEVERYTHING) return true;
		if ((line->flags & ML_TWOSIDED) && line->backsector != nullptr)
		{
			FLineOpening open;
			P_LineOpening(open, mover, line, at);
			// The whole body must fit through at its present height, with no stepping up. A mover
			// 16 high at z 40 needs an opening of at least 16 that reaches from 40 or lower to 56
			// or higher.
			return open.range < mover->Height || open.top < mover->pos.Z + mover->Height ||
			       open.bottom > mover->pos.Z;
		}
		// A line with nothing behind it blocks only from its front side; a mover already behind it
		// is let through.
		return PointOnLineSide(mover->pos.X, mover->pos.Y, line) == 0;
	}

	// True when nothing blocks the trace from `start` to `end`.
	bool BounceTraverse(FBounceTrace &trace, const DVector2 &start, const DVector2 &end)
	{
		FPathTraverse it(trace.mover->Level, start.X, start.Y, end.X, end.Y, PT_ADDLINES);
		for (int index = it.Next(); index >= 0; index = it.Next())
		{
			const FIntercept &in = FPathTraverse::Intercept(index);
			if (!in.isLine)
			{
				Printf("PTR_BounceTraverse: not a line?\n");
				continue;
			}
			Line *line = in.d.line;
			if (!BlocksBounce(trace, line, it.PointAt(in.frac))) continue;
			if (in.frac < trace.bestFraction)
			{
				trace.secondFraction = trace.bestFraction;
				trace.secondLine = trace.bestLine;
				trace.bestFraction = in.frac;
				trace.bestLine = line;
			}
			// The first blocking line ends the walk; nothing beyond it is examined.
			return false;
		}
		return true;
	}

	FState *BounceState(AActor *actor, FName sub)
	{
		const FName names[2] = {NAME_Bounce, sub};
		return actor->GetClass()->FindState(sub == NAME_None ? 1 : 2, names, true);
	}

	// Does nothing without ABF_USEBOUNCESTATE, and a class that lacks the state keeps its current
	// one. The new state's code may destroy the actor, so callers that go on must test for that.
	void EnterBounceState(AActor *actor, FName sub, FName subsub = NAME_None)
	{
		if (!(actor->BounceFlags & ABF_USEBOUNCESTATE)) return;
		FState *state;
		if (subsub != NAME_None)
		{
			const FName names[3] = {NAME_Bounce, sub, subsub};
			state = actor->GetClass()->FindState(3, names, true);
		}
		else
		{
			state = BounceState(actor, sub);
		}
		if (state != nullptr) actor->SetState(state);
	}

	// After a vertical bounce: an MBF bouncer at rest stops, an auto-off bouncer rising slowly
	// stops bouncing at all.
	void SettleVerticalBounce(AActor *actor, bool autooff)
	{
		if (actor->BounceFlags & ABF_MBFBOUNCER)
		{
			const double grav = ActorGravity(actor);
			// With Mass 100 and gravity 1 the limit is 1.5625: a rebound of 1.5 is stopped, one of
			// 2 goes on.
			if (std::fabs(actor->Vel.Z) < actor->Mass * grav / 64) actor->Vel.Z = 0;
		}
		else if (autooff && !(actor->flags & AF1_NOGRAVITY) && actor->Vel.Z < 3)
		{
			// A fall at 5 with bouncefactor 0.5 rebounds at 2.5, below the limit of 3, and was the
			// last bounce; a fall at 8 rebounds at 4 and keeps the actor bouncing.
			actor->BounceFlags &= ~BOUNCE_TYPEBITS;
		}
	}

	// What is left of the vertical speed: a fall at 10 comes back as 4.5 for an ordinary actor, 7
	// for a floating one, 8.5 if that one also has DROPOFF, and the full 10 without gravity.
	double MbfVerticalFactor(const AActor *actor)
	{
		if (actor->flags & AF1_NOGRAVITY) return 1;
		if (actor->flags & AF1_FLOAT) return (actor->flags & AF1_DROPOFF) ? 0.85 : 0.7;
		return 0.45;
	}
} // namespace

// True means the contact was dealt with, whether by a bounce, a removal or an explosion; false
// leaves it to the caller.
bool AActor::BounceWall()
{
	if (!(BounceFlags & ABF_BOUNCEONWALLS)) return false;
	FBounceTrace trace{this};
	// The trace starts at the corner of the box that leads the motion and covers one tic of
	// movement. At X 100 with radius 8 and Vel.X 5 it runs from 108 to 113.
	const double leadx = Vel.X > 0 ? pos.X + radius : pos.X - radius;
	const double leady = Vel.Y > 0 ? pos.Y + radius : pos.Y - radius;
	trace.bestLine = BlockingLine;
	if (BounceTraverse(trace, DVector2(leadx, leady), DVector2(leadx + Vel.X, leady + Vel.Y)) &&
	    BlockingLine == nullptr)
	{
		if (CurSector == nullptr) return true;
		// Neither the trace nor the move names a line, so the nearer plane is taken as the
		// obstacle, with the floor winning a tie. At z 30 between 0 and 128 that is the floor.
		BouncePlane(ceilingz - pos.Z >= pos.Z - floorz ? CurSector->floorplane : CurSector->ceilingplane);
		return true;
	}
	Line *line = trace.bestLine;
	if (line == nullptr) return false;
	if (flags & AF1_MISSILE)
	{
		// The class may decide for itself: 0 refuses the bounce, 1 says it is done, any other
		// answer goes on with the normal rules.
		const int answer = CallSpecialBounceHit(nullptr, line, nullptr);
		if (answer == 0) return false;
		if (answer == 1) return true;
	}
	if (line->special == LINE_HORIZON)
	{
		RemoveSilently(this);
		return true;
	}
	// Above the ceiling of a sky sector the line is only open sky, so the actor vanishes. The
	// displacement moves its position into the other sector's portal group before the plane is
	// measured.
	if ((BounceFlags & ABF_DONTBOUNCEONSKY) && line->backsector != nullptr &&
	    IsSkyFlat(line->backsector->GetTexture(1)))
	{
		const DVector2 d = PortalDisplacement(Level, GroupOf(this), line->backsector->PortalGroup);
		if (pos.Z >= line->backsector->ceilingplane.ZatPoint(pos.X + d.X, pos.Y + d.Y))
		{
			RemoveSilently(this);
			return true;
		}
	}
	// The call comes first in the test, so the line takes the impact even when bouncecount is 0;
	// in that case the bounce then goes on.
	if (FDestructible::ProjectileHitLinedef(this, line) && bouncecount > 0)
	{
		Vel = DVector3(0, 0, 0);
		Speed = 0;
		bouncecount = 0;
		// The line has taken this impact already: exploding "on" it would damage it twice.
		EndFlight(this, nullptr, nullptr);
		return true;
	}
	// A count of 0 means no limit. A count of 3 allows two bounces, and the third contact ends the
	// flight.
	if (bouncecount > 0 && --bouncecount == 0)
	{
		EndFlight(this, line, nullptr);
		return true;
	}

	const int side = PointOnLineSide(pos.X, pos.Y, line);
	double lineangle = VectorAngle(line->delta.X, line->delta.Y);
	if (side == 1) lineangle += 180;
	// Mirrors the heading about the line: against a line at 90 degrees, a heading of 30 becomes
	// 150.
	const double newangle = 2 * lineangle - VectorAngle(Vel.X, Vel.Y);
	angle = newangle;
	double speed = WallBounceSpeed(this);
	// The box still straddles the line, so it is moved one radius along the new heading; otherwise
	// the next move would begin inside the wall.
	if (ActorOnLineSide(this, line) == -1)
	{
		const DVector2 step(AngleCos(newangle) * radius, AngleSin(newangle) * radius);
		SetOrigin(pos.X + step.X, pos.Y + step.Y, pos.Z, true);
	}
	// A very slow bouncer gets a push of 2, so it leaves the wall instead of resting against it.
	if (speed < 1) speed = 2;
	Vel.X = AngleCos(newangle) * speed;
	Vel.Y = AngleSin(newangle) * speed;
	EnterBounceState(this, NAME_Wall);
	return true;
}

// `ontop` selects a vertical bounce, otherwise the actor is thrown off sideways. False means this
// contact is not a bounce and the caller must treat it as a normal hit.
bool AActor::BounceActor(AActor *blocker, bool ontop)
{
	if (blocker == nullptr) return false;
	const bool reflectsThrough = (blocker->flags2 & AF2_REFLECTIVE) && (blocker->flags7 & AF7_THRUREFLECT);
	if (flags & AF1_MISSILE)
	{
		int answer = CallSpecialMissileHit(blocker);
		if (answer == 0) return false;
		if (answer == 1) return true;
		answer = CallSpecialBounceHit(blocker, nullptr, nullptr);
		if (answer == 0) return false;
		if (answer == 1) return true;
	}
	// The blocker lets missiles pass, so true is returned with the velocity untouched. The script
	// hooks above have had their say first.
	if (reflectsThrough) return true;

	const bool ripping = (flags & AF1_MISSILE) && (flags2 & AF2_RIPPER);
	// True when the blocker is to be ripped through rather than bounced off. Without
	// ABF_BOUNCEONACTORS, players and monsters are refused unless they are reflective and the
	// missile either does not rip or cannot rip them.
	bool ripTest = false;
	if (BounceFlags & ABF_BOUNCEONACTORS)
		ripTest = ripping;
	else if (ripping && (blocker->flags2 & AF2_REFLECTIVE) &&
	         ((blocker->flags5 & AF5_DONTRIP) || ((blocker->flags2 & AF2_BOSS) && (flags6 & AF6_NOBOSSRIP))))
		ripTest = true;
	else if (!ripping && (blocker->flags2 & AF2_REFLECTIVE))
		ripTest = false;
	else if (blocker->player != nullptr || (blocker->flags3 & AF3_ISMONSTER))
		return false;
	else
		ripTest = ripping;

	const auto endsOnShootable = [&]()
	{
		bouncecount = 0;
		EndFlight(this, nullptr, blocker);
		return true;
	};
	if (ripTest)
	{
		if (blocker->flags & AF1_SHOOTABLE)
		{
			// A ripper flies on through a shootable blocker unchanged. Only one with
			// BOUNCEONUNRIPPABLES that meets a DONTRIP actor falls through to the bounce.
			if (!((BounceFlags & ABF_BOUNCEONUNRIPPABLES) && (blocker->flags5 & AF5_DONTRIP))) return true;
			if (BounceFlags & ABF_DONTBOUNCEONSHOOTABLES) return endsOnShootable();
		}
	}
	else if ((blocker->flags & AF1_SHOOTABLE) && (BounceFlags & ABF_DONTBOUNCEONSHOOTABLES))
	{
		return endsOnShootable();
	}

	if (bouncecount > 0 && --bouncecount == 0)
	{
		EndFlight(this, nullptr, blocker);
		return true;
	}
	// Set only after the count check, so a contact that ends the flight leaves the three pointers
	// alone.
	if (flags7 & AF7_HITTARGET) target = blocker;
	if (flags7 & AF7_HITMASTER) master = blocker;
	if (flags7 & AF7_HITTRACER) tracer = blocker;

	if (ontop)
	{
		double vz = -Vel.Z;
		if ((BounceFlags & ABF_BOUNCELIKEHERETIC) && !(BounceFlags & ABF_MBFBOUNCER))
		{
			Vel.Z = vz;
			// INFLOAT is held only while the death state is entered, and cleared only if that
			// state's code has not destroyed the actor.
			flags |= AF1_INFLOAT;
			const FName death[1] = {NAME_Death};
			SetState(GetClass()->FindState(1, death));
			if (!IsDestroyed()) flags &= ~AF1_INFLOAT;
			return false;
		}
		if ((BounceFlags & ABF_MBFBOUNCER) && (BounceFlags & ABF_MBFHALFSPEED) && !(flags & AF1_NOGRAVITY))
			vz *= MbfVerticalFactor(this);
		else
			vz *= bouncefactor;
		Vel.Z = vz;
		PlayBounceSound(true);
		SettleVerticalBounce(this, BounceFlags & (ABF_BOUNCEAUTOOFF | ABF_BOUNCEAUTOOFFFLOORONLY));
	}
	else
	{
		const uint32_t r = pr_bounce.GenRand32();
		const DVector2 d = PortalDisplacement(Level, GroupOf(this), GroupOf(blocker));
		// Straight away from the blocker's centre, plus a random -8 to +7 degrees from the low
		// four bits. The displacement first puts both positions in one portal group.
		const double newangle =
		    VectorAngle(pos.X + d.X - blocker->pos.X, pos.Y + d.Y - blocker->pos.Y) + double(int(r & 15) - 8);
		double speed = WallBounceSpeed(this);
		if (speed < 1.0 / 65536) speed = 0;
		angle = newangle;
		Vel.X = AngleCos(newangle) * speed;
		Vel.Y = AngleSin(newangle) * speed;
		PlayBounceSound(true);
	}
	if (BounceFlags & ABF_USEBOUNCESTATE)
	{
		if ((blocker->flags & AF1_SHOOTABLE) && !(blocker->flags & AF1_NOBLOOD))
			EnterBounceState(this, NAME_Actor, NAME_Creature);
		else
			EnterBounceState(this, NAME_Actor);
	}
	return true;
}

// True when the missile now belongs to the blocker. False, for a blocker that is not reflective or
// an angle hook that refuses, leaves the missile's motion and owner as this code found them.
bool AActor::ReflectOffActor(AActor *blocker)
{
	if (!(blocker->flags2 & AF2_REFLECTIVE)) return false;
	if (!(blocker->flags7 & AF7_THRUREFLECT))
	{
		const DVector2 d = PortalDisplacement(Level, GroupOf(this), GroupOf(blocker));
		double newangle = VectorAngle(pos.X + d.X - blocker->pos.X, pos.Y + d.Y - blocker->pos.Y);
		if (AdjustReflectionAngle(blocker, newangle)) return false;
		// The missile's target is its shooter, so an aiming reflector sends it back there, or at
		// the blocker's own target if the shooter is gone. This must be read before `target` is
		// overwritten below.
		AActor *aim = (blocker->flags7 & AF7_AIMREFLECT) ? Checked(target) : nullptr;
		if ((blocker->flags7 & AF7_AIMREFLECT) && aim == nullptr) aim = Checked(blocker->target);
		if (aim != nullptr)
		{
			const DVector2 ad = PortalDisplacement(Level, GroupOf(aim), GroupOf(this));
			DVector3 v(aim->pos.X + ad.X - pos.X, aim->pos.Y + ad.Y - pos.Y,
			           aim->pos.Z + aim->Height / 2 - pos.Z);
			const double length = v.Length();
			// Aimed at mid-height and at full Speed, where the other two ways halve it: Speed 20
			// over a distance of 200 scales the offset by 0.1. A zero offset skips the division.
			if (length != 0) v *= Speed / length;
			Vel = v;
		}
		else if (blocker->flags7 & AF7_MIRRORREFLECT)
		{
			angle += 180;
			Vel *= -0.5;
		}
		else
		{
			angle = newangle;
			Vel.X = AngleCos(newangle) * Speed / 2;
			Vel.Y = AngleSin(newangle) * Speed / 2;
			Vel.Z = -Vel.Z / 2;
		}
	}
	// The order matters: a seeker must take the old target as its tracer before the blocker
	// becomes the owner, or it would home on the blocker.
	if (flags2 & AF2_SEEKERMISSILE) tracer = target;
	target = blocker;
	return true;
}

// The result reads the other way round from BounceWall: false means it bounced and flies on, true
// that the flight is over or this plane gives no bounce.
bool AActor::BouncePlane(const Secplane &plane)
{
	if (flags & AF1_MISSILE)
	{
		const int answer = CallSpecialBounceHit(nullptr, nullptr, &plane);
		if (answer == 0) return true;
		if (answer == 1) return false;
	}
	if (FDestructible::ProjectileHitPlane(this, -1) && bouncecount > 0)
	{
		Vel = DVector3(0, 0, 0);
		Speed = 0;
		bouncecount = 0;
		EndFlight(this, nullptr, nullptr);
		return true;
	}
	// A liquid floor splashes; a bouncer goes under unless it may bounce on water.
	if (pos.Z <= floorz && HitFloor())
	{
		if (BounceFlags & ABF_EXPLODEONWATER)
		{
			EndFlight(this, nullptr, nullptr);
			return true;
		}
		if (!(BounceFlags & ABF_CANBOUNCEWATER))
		{
			Destroy();
			return true;
		}
	}
	// A ceiling's normal points down, which tells the two planes apart on slopes as well.
	const bool ceiling = plane.normal.Z < 0;
	if (ceiling ? !(BounceFlags & ABF_BOUNCEONCEILINGS) : !(BounceFlags & ABF_BOUNCEONFLOORS)) return true;
	if ((BounceFlags & ABF_DONTBOUNCEONSKY) && IsSkyFlat(ceiling ? ceilingpic : floorpic))
	{
		Destroy();
		return true;
	}
	bool bounces = true;
	if (bouncecount > 0) bounces = --bouncecount != 0;
	if (!bounces)
	{
		EndFlight(this, nullptr, nullptr);
		return true;
	}

	// Reflects the velocity about the plane: on a flat floor (3, 0, -8) gives a dot of -16 and
	// becomes (3, 0, 8). A slope turns the horizontal part too.
	const double dot = 2 * (Vel.X * plane.normal.X + Vel.Y * plane.normal.Y + Vel.Z * plane.normal.Z);
	Vel -= plane.normal * dot;
	if (BounceFlags & (ABF_BOUNCELIKEHERETIC | ABF_MBFBOUNCER))
	{
		angle = VectorAngle(Vel.X, Vel.Y);
		if (!(BounceFlags & ABF_MBFBOUNCER))
		{
			flags |= AF1_INFLOAT;
			const FName death[1] = {NAME_Death};
			SetState(GetClass()->FindState(1, death));
			if (!IsDestroyed()) flags &= ~AF1_INFLOAT;
			return false;
		}
		// MBF bouncers lose vertical speed only and keep sliding; the branch below scales the
		// whole velocity.
		Vel.Z *= (BounceFlags & ABF_MBFHALFSPEED) ? MbfVerticalFactor(this) : bouncefactor;
	}
	else
	{
		Vel *= bouncefactor;
		angle = VectorAngle(Vel.X, Vel.Y);
	}
	PlayBounceSound(true);
	EnterBounceState(this, ceiling ? NAME_Ceiling : NAME_Floor);
	// The bounce state may have destroyed the actor, so this is tested before its velocity and
	// flags are touched again.
	if (IsDestroyed()) return true;
	SettleVerticalBounce(this, (BounceFlags & ABF_BOUNCEAUTOOFF) ||
	                               (!ceiling && (BounceFlags & ABF_BOUNCEAUTOOFFFLOORONLY)));
	return false;
}
