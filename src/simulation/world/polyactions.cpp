// The polyobject actions: turning, sliding, moving to a point and doors, one thinker each, and
// the starters that put one on a polyobject and on every polyobject mirroring it.
#include <cmath>

#include "framework/utility/detmath.h"
#include "simulation/world/levelpointers.h"
#include "simulation/world/polyobjects.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"

// Moves polyobjects one step per tic. An EV_ starter walks a polyobject and its mirrors, and for
// each it makes a thinker through NewAction, which records itself in the polyobject's specialdata
// and takes a reference on its interpolation. Tick then calls Move or Rotate, counts dist down by
// the size of speed, and destroys the thinker when nothing is left; a blocked step leaves dist
// alone, so it is tried again on the next tic. OnDestroy gives back specialdata and the
// interpolation reference. SerializePolyobjs saves the poses and replays them through the same
// Move and Rotate.
IMPLEMENT_CLASS(DPolyAction, false, true)
IMPLEMENT_POINTERS_START(DPolyAction)
IMPLEMENT_POINTER(interpolation)
IMPLEMENT_POINTERS_END
IMPLEMENT_CLASS(DRotatePoly, false, false)
IMPLEMENT_CLASS(DMovePoly, false, false)
IMPLEMENT_CLASS(DMovePolyTo, false, false)
IMPLEMENT_CLASS(DPolyDoor, false, false)

namespace
{
	// Cosine and sine come from the sine table by binary angle, not from the C library. 0 degrees
	// points along positive X, 90 along positive Y.
	DVector2 UnitVector(double degrees)
	{
		const uint32_t bam = det_BinaryAngle(degrees * det_DegToBam);
		return {FQuarterSineTable::Cos(bam), FQuarterSineTable::Sin(bam)};
	}

	// Expects a magnitude that is not negative; a sign of zero counts as positive. WithSignOf(4,
	// -8) gives -4.
	double WithSignOf(double magnitude, double sign)
	{
		return sign < 0 ? -magnitude : magnitude;
	}

	// An array of two doubles, read only as far as it has elements.
	void SerializeVector(FSerializer &arc, const char *key, DVector2 &v)
	{
		// A missing key leaves v as the caller set it, which serves as the default.
		if (!arc.BeginArray(key)) return;
		const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 2u) : 2u;
		for (unsigned i = 0; i < n; i++)
			arc(nullptr, i == 0 ? v.X : v.Y);
		arc.EndArray();
	}

	// Every run starts the polyobject's own sequence in the door slot and cuts off the old one.
	void StartPolySequence(Polyobj *po, int mode)
	{
		S_StartPolyobjectSequence(po, po->seqType, 1, mode, false);
	}

	// The order matters: SetInterpolation does nothing until polyobj is set. specialdata is
	// overwritten without a check, so callers test Busy first unless they override.
	template <class T> T *NewAction(FLevelLocals *level, Polyobj *po)
	{
		T *action = static_cast<T *>(level->NewThinker(RUNTIME_CLASS(T)));
		action->polyobj = po;
		action->SetInterpolation();
		po->specialdata = action;
		return action;
	}

	// Either an action holds the polyobject, or a door that never closes has finished opening and
	// left bBlocked set.
	bool Busy(const Polyobj *po)
	{
		return po->specialdata != nullptr || po->bBlocked;
	}
} // namespace

// ---- the action base ----

void DPolyAction::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializePointer(arc, "polyobj", ELevelPointerKind::Polyobj, polyobj);
	arc("speed", speed)("dist", dist)("interpolation", interpolation);
	// The link back is restored from this side too, so that the polyobject counts as busy after a
	// load.
	if (arc.isReading() && polyobj != nullptr) polyobj->specialdata = this;
}

void DPolyAction::OnDestroy()
{
	// An overriding starter may already have stored a newer action in specialdata. That one must
	// stay, so the field is cleared only if it holds this action or a destroyed one.
	if (polyobj != nullptr && (polyobj->specialdata == this ||
	                           (polyobj->specialdata != nullptr && polyobj->specialdata->IsDestroyed())))
		polyobj->specialdata = nullptr;
	StopInterpolation();
	Super::OnDestroy();
}

void DPolyAction::SetInterpolation()
{
	if (polyobj != nullptr) interpolation = polyobj->SetInterpolation();
}

// Clearing the pointer makes a second call harmless. Starters drop the reference early for short
// moves, and OnDestroy calls this again.
void DPolyAction::StopInterpolation()
{
	if (interpolation != nullptr && !interpolation->IsDestroyed()) interpolation->DelRef();
	interpolation = nullptr;
}

// Ends the action from outside. The sound is stopped here because OnDestroy does not touch it.
void DPolyAction::Stop()
{
	if (polyobj != nullptr) S_StopPolyobjectSequence(polyobj);
	Destroy();
}

// ---- turning ----

void DRotatePoly::Tick()
{
	if (polyobj == nullptr) return;
	// The last step is cut to what is left before turning, so dist reaches exactly 0 below. With
	// 1.40625 degrees to go at 0.87890625 per tic, the second step is 0.52734375.
	if (dist != -1 && dist < std::fabs(speed)) speed = WithSignOf(dist, speed);
	if (!polyobj->Rotate(speed)) return;
	if (dist == -1) return;
	dist -= std::fabs(speed);
	if (dist == 0)
	{
		S_StopPolyobjectSequence(polyobj);
		Destroy();
	}
}

// ---- sliding ----

void DMovePoly::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("angle", angle);
	SerializeVector(arc, "speedv", speedv);
}

void DMovePoly::Tick()
{
	if (polyobj == nullptr) return;
	// Kept in a local because the portal update at the end also runs after Destroy.
	Polyobj *po = polyobj;
	if (!po->Move(speedv)) return;
	dist -= std::fabs(speed);
	if (dist <= 0)
	{
		S_StopPolyobjectSequence(po);
		Destroy();
	}
	else if (dist < std::fabs(speed))
	{
		// Shortens the next step so that the slide does not overshoot: 20 units at speed 8 go as
		// 8, 8 and 4. speedv must be rebuilt along with speed, since Move uses the vector and dist
		// uses the scalar.
		speed = WithSignOf(dist, speed);
		speedv = UnitVector(angle) * speed;
	}
	po->UpdatePortalLinks();
}

void DMovePolyTo::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializeVector(arc, "speedv", speedv);
	SerializeVector(arc, "target", target);
}

void DMovePolyTo::Tick()
{
	if (polyobj == nullptr) return;
	Polyobj *po = polyobj;
	if (!po->Move(speedv)) return;
	dist -= std::fabs(speed);
	if (dist <= 0)
	{
		S_StopPolyobjectSequence(po);
		Destroy();
	}
	else if (dist < std::fabs(speed))
	{
		speed = WithSignOf(dist, speed);
		// The last step is measured from where the polyobject really stands, so rounding from the
		// earlier steps does not carry into the end position.
		speedv = target - po->StartSpot;
	}
	po->UpdatePortalLinks();
}

// ---- doors ----

void DPolyDoor::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", type)("direction", direction)("totaldist", totaldist);
	arc("tics", tics)("waittics", waittics)("close", close);
}

void DPolyDoor::Tick()
{
	if (polyobj == nullptr) return;
	Polyobj *po = polyobj;
	if (tics != 0)
	{
		// The pause after opening. Movement starts on the tic after the count reaches zero,
		// together with the new sequence.
		if (--tics == 0) StartPolySequence(po, close ? 1 : 0);
		return;
	}
	if (type != PODOOR_SLIDE && type != PODOOR_SWING) return;
	const bool slide = type == PODOOR_SLIDE;
	// dist is 0 here when a closing door was blocked before its first step. There is nothing to
	// undo then, and the code below sends the door back to waiting.
	if (dist > 0)
	{
		const bool moved = slide ? po->Move(speedv) : po->Rotate(speed);
		if (!moved)
		{
			// A crusher or an opening door keeps pushing; a closing door gives way.
			if (po->crush != 0 || !close) return;
			// The way back is what has been closed so far: with totaldist 64 and 24 still to go,
			// the door reopens by 40.
			dist = totaldist - dist;
			if (slide)
			{
				direction = -direction;
				speedv = -speedv;
			}
			else
			{
				speed = -speed;
			}
			close = false;
			StartPolySequence(po, 0);
			return;
		}
	}
	// Doors take whole steps, with no shortened last one: a distance of 20 at speed 8 takes three
	// steps and covers 24, and closing covers the same 24 back.
	dist -= std::fabs(speed);
	if (dist <= 0)
	{
		S_StopPolyobjectSequence(po);
		// Fully open with a wait of zero or more: the door turns round and sits out waittics. A
		// wait of 0 lets it close from the next tic.
		if (!close && waittics >= 0)
		{
			dist = totaldist;
			close = true;
			tics = waittics;
			if (slide)
			{
				direction = -direction;
				speedv = -speedv;
			}
			else
			{
				speed = -speed;
			}
		}
		else
		{
			// A door that stays open remains Busy through bBlocked after its thinker is gone,
			// until an overriding turn or move clears the flag.
			if (!close) po->bBlocked = true;
			Destroy();
		}
	}
	// Swinging doors need no update, as EV_OpenPolyDoor refuses them on polyobjects whose
	// bHasPortals is 2.
	if (slide) po->UpdatePortalLinks();
}

// ---- mirrors ----

FPolyMirrorIterator::FPolyMirrorIterator(Polyobj *po) : curpoly(po), numusedpolys(0)
{
	if (po != nullptr) UsedPolys[numusedpolys++] = po->tag;
}

// Hands out the current polyobject and looks up the next one in advance. If 1 mirrors 2 and 2
// mirrors 1, the calls return 1, then 2, then null, because tag 1 is already in UsedPolys.
Polyobj *FPolyMirrorIterator::NextMirror()
{
	Polyobj *now = curpoly;
	if (now == nullptr) return nullptr;
	// Cleared first, so that each early return below ends the walk on the next call.
	curpoly = nullptr;
	const int mirror = now->GetMirror();
	if (mirror == 0 || numusedpolys >= 100) return now;
	for (int i = 0; i < numusedpolys; i++)
		if (UsedPolys[i] == mirror) return now;
	const int namer = UsedPolys[numusedpolys - 1];
	UsedPolys[numusedpolys++] = mirror;
	curpoly = now->Level->GetPolyobj(mirror);
	if (curpoly == nullptr) Printf("Invalid mirror polyobj num %d for polyobj num %d\n", mirror, namer);
	return now;
}

// ---- starters ----

bool EV_RotatePoly(FLevelLocals *level, Line *, int polyNum, int speed, int byteAngle, int direction,
                   bool overRide)
{
	Polyobj *po = level->GetPolyobj(polyNum);
	if (po == nullptr)
	{
		Printf("EV_RotatePoly: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	bool started = false;
	FPolyMirrorIterator it(po);
	while ((po = it.NextMirror()) != nullptr)
	{
		// A busy mirror ends the walk, but those started before it keep running and the result
		// stays true.
		if (Busy(po) && !overRide) break;
		// UpdatePortalLinks can shift a portal's displacement but not turn it, so such polyobjects
		// are not rotated.
		if (po->bHasPortals == 2) break;
		DRotatePoly *pe = NewAction<DRotatePoly>(level, po);
		po->bBlocked = false;
		// A byte angle of 64 is 90 degrees, 0 is a whole turn, and 255 turns for ever instead of
		// meaning 358.59375 degrees.
		pe->dist = byteAngle == 0 ? 360.0 : byteAngle == 255 ? -1.0 : byteAngle * 1.40625;
		// Speed counts eighths of a byte angle per tic: 8 gives 1.40625 degrees.
		pe->speed = speed * direction * 0.17578125;
		StartPolySequence(po, 0);
		direction = -direction;
		started = true;
	}
	return started;
}

bool EV_MovePoly(FLevelLocals *level, Line *, int polyNum, double speed, double angle, double dist,
                 bool overRide)
{
	Polyobj *po = level->GetPolyobj(polyNum);
	if (po == nullptr)
	{
		Printf("EV_MovePoly: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	bool started = false;
	FPolyMirrorIterator it(po);
	while ((po = it.NextMirror()) != nullptr)
	{
		if (Busy(po) && !overRide) break;
		DMovePoly *pe = NewAction<DMovePoly>(level, po);
		po->bBlocked = false;
		pe->dist = dist;
		pe->speed = speed;
		pe->angle = angle;
		pe->speedv = UnitVector(angle) * speed;
		// A move of two tics or fewer, such as 16 units at speed 8, gives up the reference that
		// NewAction took.
		if (dist / speed <= 2) pe->StopInterpolation();
		StartPolySequence(po, 0);
		angle += 180;
		started = true;
	}
	return started;
}

bool EV_MovePolyTo(FLevelLocals *level, Line *, int polyNum, double speed, const DVector2 &targ,
                   bool overRide)
{
	Polyobj *po = level->GetPolyobj(polyNum);
	if (po == nullptr)
	{
		Printf("EV_MovePolyTo: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	const DVector2 dist2 = targ - po->StartSpot;
	const double length = std::sqrt(dist2.X * dist2.X + dist2.Y * dist2.Y);
	// A polyobject already at the target gets a zero direction instead of a division by zero, and
	// its action ends after one unblocked tic.
	DVector2 dir = length > 0 ? DVector2{dist2.X / length, dist2.Y / length} : DVector2{0, 0};
	bool started = false;
	FPolyMirrorIterator it(po);
	while ((po = it.NextMirror()) != nullptr)
	{
		if (Busy(po) && !overRide) break;
		DMovePolyTo *pe = NewAction<DMovePolyTo>(level, po);
		po->bBlocked = false;
		pe->dist = length;
		pe->speed = speed;
		pe->speedv = dir * speed;
		// Each mirror gets a target of its own, the same length the opposite way. A move from
		// (0,0) to (30,40) sends a mirror at (100,0) to (70,-40).
		pe->target = po->StartSpot + dir * length;
		if (length / speed <= 2) pe->StopInterpolation();
		StartPolySequence(po, 0);
		dir = -dir;
		started = true;
	}
	return started;
}

bool EV_OpenPolyDoor(FLevelLocals *level, Line *, int polyNum, double speed, double angle, int delay,
                     double distance, EPolyDoorType type)
{
	Polyobj *po = level->GetPolyobj(polyNum);
	if (po == nullptr)
	{
		Printf("EV_OpenPolyDoor: Invalid polyobj num: %d\n", polyNum);
		return false;
	}
	bool started = false;
	int swingdir = 1;
	FPolyMirrorIterator it(po);
	while ((po = it.NextMirror()) != nullptr)
	{
		if (Busy(po)) break;
		if (type == PODOOR_SWING && po->bHasPortals == 2) break;
		DPolyDoor *pd = NewAction<DPolyDoor>(level, po);
		pd->type = type;
		if (type == PODOOR_SLIDE)
		{
			pd->waittics = delay;
			pd->speed = speed;
			pd->dist = pd->totaldist = distance;
			pd->direction = angle;
			pd->speedv = UnitVector(angle) * speed;
			angle += 180;
		}
		else if (type == PODOOR_SWING)
		{
			// For a swing, angle is the amount to turn, not a heading. Speed 16 gives 2.8125
			// degrees per tic, so 90 degrees take 32 tics.
			pd->waittics = delay;
			pd->direction = swingdir;
			pd->speed = swingdir * speed * 1.40625 / 8;
			pd->dist = pd->totaldist = angle;
			swingdir = -swingdir;
		}
		StartPolySequence(po, 0);
		started = true;
	}
	return started;
}

// True whenever the polyobject exists, even with nothing running. Mirrors are not stopped.
bool EV_StopPoly(FLevelLocals *level, int polyNum)
{
	Polyobj *po = level->GetPolyobj(polyNum);
	if (po == nullptr) return false;
	if (po->specialdata != nullptr && !po->specialdata->IsDestroyed())
		static_cast<DPolyAction *>(po->specialdata)->Stop();
	return true;
}

// ---- the level save ----

void SerializePolyobjs(FSerializer &arc, FLevelLocals *level)
{
	if (!arc.BeginArray("polyobjs")) return;
	const unsigned n =
	    arc.isReading() ? std::min(arc.ArraySize(), level->Polyobjects.Size()) : level->Polyobjects.Size();
	for (unsigned i = 0; i < n; i++)
	{
		Polyobj &po = level->Polyobjects[i];
		if (!arc.BeginObject(nullptr)) continue;
		// Read into locals, since the pose may only change through Rotate and Move, which carry
		// the vertices, lines and blockmap links along.
		double angle = po.Angle;
		DVector2 pos = po.StartSpot;
		arc("angle", angle);
		SerializeVector(arc, "pos", pos);
		arc("interpolation", po.interpolation)("blocked", po.bBlocked)("hasportals", po.bHasPortals);
		arc("specialdata", po.specialdata);
		arc.EndObject();
		if (arc.isReading() && po.BasePts.Size() > 0)
		{
			// A saved pose that is not a number would poison every vertex: the record keeps
			// its spawned pose then.
			if (!std::isfinite(angle) || !std::isfinite(pos.X) || !std::isfinite(pos.Y))
			{
				Printf("Polyobject %d: saved pose is not finite, kept at its spawn spot\n", po.tag);
				continue;
			}
			// Both calls take differences and skip the actor check. The saved angle is added to
			// the current one, so this expects a polyobject still at angle 0.
			po.Rotate(angle, true);
			po.Move(pos - po.StartSpot, true);
		}
	}
	arc.EndArray();
}
