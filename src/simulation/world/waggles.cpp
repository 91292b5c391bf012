// Plane waggles: the start values from the special's arguments, and the tic that grows, holds
// and fades the amplitude and sets the plane from the table sine of the phase.

#include "simulation/world/waggles.h"

#include <algorithm>
#include <cmath>

#include "framework/utility/detmath.h"
#include "simulation/world/midtextures.h"
#include "simulation/world/playsimservice.h"
#include "framework/scriptruntime/objects/serializer.h"

IMPLEMENT_CLASS(DWaggleBase, false, false)
IMPLEMENT_CLASS(DFloorWaggle, false, false)
IMPLEMENT_CLASS(DCeilingWaggle, false, false)

uint32_t WagglePhaseAngle(double accumulator)
{
	// 5.625 degrees is 2^26 binary-angle units, so 64 units of phase are a full turn: reducing
	// modulo 64 first is exact and leaves a value the rounding helper takes without loss.
	if (!std::isfinite(accumulator)) return 0;
	return det_BinaryAngle(std::fmod(accumulator, 64.0) * 67108864.0);
}

void DWaggleBase::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("originaldist", m_OriginalDist)("accumulator", m_Accumulator)("accdelta", m_AccDelta);
	arc("targetscale", m_TargetScale)("scale", m_Scale)("scaledelta", m_ScaleDelta);
	arc("ticker", m_Ticker)("state", m_State);
}

void DWaggleBase::PostSerialize()
{
	Super::PostSerialize();
	const bool ceiling = IsKindOf(RUNTIME_CLASS(DCeilingWaggle));
	ReclaimPlaneSlots(this, !ceiling, ceiling);
}

void DWaggleBase::StepWaggle(bool ceiling)
{
	Sector *sec = m_Sector;
	if (sec == nullptr)
	{
		Destroy();
		return;
	}
	const int pos = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
	Secplane &plane = ceiling ? sec->ceilingplane : sec->floorplane;

	if (m_State == waggleSteady && m_Ticker != -1)
	{
		if (m_Ticker != INT32_MIN) m_Ticker--;
		if (m_Ticker == 0) m_State = waggleFading;
	}
	// The end puts the plane back at its rest height exactly.
	auto end = [&]
	{
		const double amount = (m_OriginalDist - plane.D) * plane.negiC;
		FollowPlaneMove(sec, pos, amount);
		plane.D = m_OriginalDist;
		PlaySimService->ChangeSectorHeight(sec, 1, pos, false, false, amount);
		(ceiling ? sec->ceilingdata : sec->floordata) = nullptr;
		Destroy();
	};
	if (m_State == waggleFading)
	{
		m_Scale -= m_ScaleDelta;
		if (m_Scale <= 0)
		{
			end();
			return;
		}
	}
	if (m_State == waggleGrowing)
	{
		m_Scale += m_ScaleDelta;
		if (m_TargetScale <= m_Scale)
		{
			m_State = waggleSteady;
			m_Scale = m_TargetScale;
		}
	}
	m_Accumulator += m_AccDelta;
	const double s = FQuarterSineTable::Sin(WagglePhaseAngle(m_Accumulator));
	const double newDist = m_OriginalDist - plane.normal.Z * 8 * m_Scale * s;
	// Only a damaged save gives an amplitude past the range of a double; such a waggle ends.
	if (!std::isfinite(newDist))
	{
		end();
		return;
	}
	const double change = (newDist - plane.D) * plane.negiC;
	plane.D = newDist;
	FollowPlaneMove(sec, pos, change);
	// Nothing stops a waggle: what is in the way is crushed with damage 1.
	Scroll3dMidtex(sec, 1, ceiling, false, change);
	sec->MoveLinkedSectors(1, ceiling, false, change);
	PlaySimService->ChangeSectorHeight(sec, 1, pos, false, false, change);
}

bool EV_StartPlaneWaggle(FLevelLocals *level, int tag, Line *line, int height, int speed, int offset,
                         int timer, bool ceiling)
{
	const int64_t growth = int64_t(height) * 105 / 255 + 35;
	if (level == nullptr || growth == 0) return false;
	const int pos = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
	bool started = false;
	ForEachAddressedSector(
	    level, tag, line,
	    [&](Sector *sec)
	    {
		    if (sec->PlaneMoving(pos)) return;
		    auto init = [&](DWaggleBase *waggle)
		    {
			    waggle->InitEffect(sec);
			    (ceiling ? sec->ceilingdata : sec->floordata) = waggle;
			    waggle->interpolation = sec->SetInterpolation(ceiling ? 0 : 1, true);
			    waggle->m_OriginalDist = ceiling ? sec->ceilingplane.D : sec->floorplane.D;
			    waggle->m_Scale = 0;
			    waggle->m_Ticker =
			        timer != 0 ? int32_t(std::clamp<int64_t>(int64_t(timer) * 35, INT32_MIN, INT32_MAX)) : -1;
			    waggle->m_State = DWaggleBase::waggleGrowing;
			    waggle->m_Accumulator = offset;
			    waggle->m_AccDelta = speed / 64.0;
			    waggle->m_TargetScale = height / 64.0;
			    waggle->m_ScaleDelta = waggle->m_TargetScale / double(growth);
		    };
		    if (ceiling)
			    CreateSectorEffect<DCeilingWaggle>(level, init);
		    else
			    CreateSectorEffect<DFloorWaggle>(level, init);
		    started = true;
	    });
	return started;
}
