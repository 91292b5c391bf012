// Plane waggles: DFloorWaggle and DCeilingWaggle make one plane of a sector bob around its rest
// height with an amplitude that swells, holds and fades; the end puts the plane back at its rest
// height exactly. EV_StartPlaneWaggle starts them for the waggle specials.
#pragma once

#include "simulation/world/sectoreffects.h"

class DWaggleBase : public DMover
{
	DECLARE_CLASS(DWaggleBase, DMover)
public:
	enum EWaggleState
	{
		waggleGrowing = 1,
		waggleSteady = 2,
		waggleFading = 3,
	};

	DWaggleBase() = default;

	void Serialize(FSerializer &arc) override;
	// A loaded waggle claims its plane again; one without its sector destroys itself.
	void PostSerialize() override;
	// One tic of the waggle on the ceiling (true) or the floor.
	void StepWaggle(bool ceiling);

	double m_OriginalDist = 0;
	double m_Accumulator = 0; // phase in units of 5.625 degrees
	double m_AccDelta = 0;
	double m_TargetScale = 0;
	double m_Scale = 0;
	double m_ScaleDelta = 0;
	int32_t m_Ticker = -1; // steady tics left, -1 forever
	int32_t m_State = waggleGrowing;
};

class DFloorWaggle : public DWaggleBase
{
	DECLARE_CLASS(DFloorWaggle, DWaggleBase)
public:
	void Tick() override { StepWaggle(false); }
};

class DCeilingWaggle : public DWaggleBase
{
	DECLARE_CLASS(DCeilingWaggle, DWaggleBase)
public:
	void Tick() override { StepWaggle(true); }
};

// Timer in seconds, 0 waggles forever. A height whose growth time (height × 105 / 255 + 35 tics,
// integer division) is 0 starts nothing.
bool EV_StartPlaneWaggle(FLevelLocals *level, int tag, Line *line, int height, int speed, int offset,
                         int timer, bool ceiling);

// The phase angle of an accumulator as a binary angle: accumulator × 5.625 degrees, rounded to
// the nearest unit and reduced modulo 2^32 exactly, whatever its size.
uint32_t WagglePhaseAngle(double accumulator);
