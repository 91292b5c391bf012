// Polyobject movement and its actions: Polyobj::Move and Polyobj::Rotate over the record of
// src/simulation/records/polyobj.h, the action thinkers that drive them each tic, and the EV_ starters the
// polyobject line specials call. What a moving polyobject does to the actors in its way (the
// blocking check, the push, the crush, the floor refit) is the play simulation's, reached
// through PolyobjActorService.
#pragma once

#include "simulation/records/dthinker.h"
#include "simulation/records/interpolation.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/services/serviceslot.h"
#include "simulation/world/sndseqnodes.h"

class FPolyobjActorService
{
public:
	virtual ~FPolyobjActorService() = default;
	// Whether an actor blocks `side` of `po` where it stands now; every blocking actor has been
	// pushed (and crushed) by the time it returns.
	virtual bool CheckActorBlocking(Polyobj *po, Side *side) = 0;
	// FindFloorCeiling for every actor overlapping `box` (top, bottom, left, right).
	virtual void RefitActors(FLevelLocals *level, const double box[4]) = 0;
};

// Without actors nothing is in the way.
class FNullPolyobjActorService : public FPolyobjActorService
{
public:
	bool CheckActorBlocking(Polyobj *, Side *) override { return false; }
	void RefitActors(FLevelLocals *, const double *) override {}
};

inline constinit FNullPolyobjActorService NullPolyobjActorService;
inline constinit TServiceSlot<FPolyobjActorService> PolyobjActorService{NullPolyobjActorService};

// A polyobject's vertices and centre between two tics: the positions at the start of the tic,
// blended towards the real ones while a frame is drawn.
class DPolyobjInterpolation : public DInterpolation
{
	DECLARE_CLASS(DPolyobjInterpolation, DInterpolation)
public:
	DPolyobjInterpolation() = default;
	void Init(Polyobj *owner);

	void UnlinkFromMap() override;
	void UpdateInterpolation() override;
	void Restore() override;
	void Interpolate(double smoothratio) override;
	void Serialize(FSerializer &arc) override;

	Polyobj *poly = nullptr;
	TDynArray<double> oldverts, bakverts;
	double oldcx = 0, oldcy = 0;
	double bakcx = 0, bakcy = 0;
};

// The base of the polyobject actions: statnum 100, the polyobject's specialdata while it runs.
class DPolyAction : public DThinker
{
	DECLARE_CLASS(DPolyAction, DThinker)
	DECLARE_POINTERS
public:
	DPolyAction() = default;
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	void SetInterpolation();
	void StopInterpolation();
	void Stop();

	Polyobj *polyobj = nullptr;
	double speed = 0; // per tic: map units for moves, degrees for turns; signed
	double dist = 0;  // still to go; -1 turns for ever
	DInterpolation *interpolation = nullptr;
};

class DRotatePoly : public DPolyAction
{
	DECLARE_CLASS(DRotatePoly, DPolyAction)
public:
	DRotatePoly() = default;
	void Tick() override;
};

class DMovePoly : public DPolyAction
{
	DECLARE_CLASS(DMovePoly, DPolyAction)
public:
	DMovePoly() = default;
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	double angle = 0;
	DVector2 speedv;
};

class DMovePolyTo : public DPolyAction
{
	DECLARE_CLASS(DMovePolyTo, DPolyAction)
public:
	DMovePolyTo() = default;
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	DVector2 speedv;
	DVector2 target;
};

enum EPolyDoorType : uint32_t
{
	PODOOR_NONE = 0,
	PODOOR_SLIDE = 1,
	PODOOR_SWING = 2,
};

class DPolyDoor : public DMovePoly
{
	DECLARE_CLASS(DPolyDoor, DMovePoly)
public:
	DPolyDoor() = default;
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	double direction = 0;
	double totaldist = 0;
	int32_t tics = 0;
	int32_t waittics = 0; // negative: never close
	uint32_t type = PODOOR_NONE;
	bool close = false;
};

// A polyobject and the polyobjects that mirror it, each once (at most 100).
class FPolyMirrorIterator
{
public:
	explicit FPolyMirrorIterator(Polyobj *po);
	Polyobj *NextMirror();

private:
	Polyobj *curpoly;
	int32_t UsedPolys[100];
	int numusedpolys;
};

// The starters of the polyobject specials; true when at least one action started.
bool EV_RotatePoly(FLevelLocals *level, Line *line, int polyNum, int speed, int byteAngle, int direction,
                   bool overRide);
bool EV_MovePoly(FLevelLocals *level, Line *line, int polyNum, double speed, double angle, double dist,
                 bool overRide);
bool EV_MovePolyTo(FLevelLocals *level, Line *line, int polyNum, double speed, const DVector2 &targ,
                   bool overRide);
bool EV_OpenPolyDoor(FLevelLocals *level, Line *line, int polyNum, double speed, double angle, int delay,
                     double distance, EPolyDoorType type);
bool EV_StopPoly(FLevelLocals *level, int polyNum);

// The "polyobjs" entry of a level save: one object per polyobject, its pose put back on reading.
void SerializePolyobjs(FSerializer &arc, FLevelLocals *level);
