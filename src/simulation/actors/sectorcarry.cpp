#include "simulation/actors/sectorcarry.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "framework/utility/detmath.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/records/secnode.h"

namespace
{
	bool IsNegativeZero(double value)
	{
		return value == 0 && std::signbit(value);
	}

	int GroupOf(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// The actor's position as seen in the portal group of `sector`.
	DVector2 PositionIn(const AActor *actor, const Sector *sector)
	{
		return DVector2(actor->pos.X, actor->pos.Y) +
		       PortalDisplacement(actor->Level, GroupOf(actor), sector->PortalGroup);
	}

	// The push of the sector specials that move player bodies only.
	DVector2 SpecialCarry(const AActor *actor, const Sector *sector)
	{
		const bool raven = (actor->Level->compatflags & COMPATF_RAVENSCROLL) != 0;
		const int special = sector->special;
		if (special >= 201 && special <= 224)
		{
			// Hexen's scrolling floors: north, east, south, west, then the four diagonals, three
			// speeds each; the table's x runs against the map's.
			static constexpr int8_t Directions[24][2] = {
			    {0, 1},  {0, 2},  {0, 4},   {-1, 0},  {-2, 0},  {-4, 0}, {0, -1}, {0, -2},
			    {0, -4}, {1, 0},  {2, 0},   {4, 0},   {1, 1},   {2, 2},  {4, 4},  {-1, 1},
			    {-2, 2}, {-4, 4}, {-1, -1}, {-2, -2}, {-4, -4}, {1, -1}, {2, -2}, {4, -4}};
			// The original speeds of compat_ravenscroll for -4..4.
			static constexpr int8_t RavenSpeeds[9] = {-25, 0, -10, -5, 0, 5, 10, 0, 25};
			const int dx = Directions[special - 201][0], dy = Directions[special - 201][1];
			if (raven) return DVector2(-RavenSpeeds[dx + 4] / 3.0, RavenSpeeds[dy + 4] / 3.0);
			return DVector2(-dx * 0.5, dy * 0.5);
		}
		if (special >= 225 && special <= 244)
		{
			// Heretic's currents: east, north, south and west, five speeds each.
			static constexpr double Speeds[5] = {5, 10, 25, 30, 35};
			static constexpr double EastSpeeds[5] = {0.5, 1, 2, 4, 8};
			const int group = (special - 225) / 5, step = (special - 225) % 5;
			const double speed = group == 0 && !raven ? EastSpeeds[step] : Speeds[step] / 3;
			switch (group)
			{
			case 0:
				return DVector2(speed, 0);
			case 1:
				return DVector2(0, speed);
			case 2:
				return DVector2(0, -speed);
			default:
				return DVector2(-speed, 0);
			}
		}
		if (special == 84) return DVector2(raven ? 9.333333333333334 : 4, 0);
		if (special == 118)
		{
			// Strife's current: the tag holds the speed (units digit) and the direction (tens, in
			// eighths of a circle).
			const int n = actor->Level->tags.GetFirstSectorTag(sector) - 100;
			const double speed = (n % 10) / 1.5;
			const uint32_t angle = det_BinaryAngle((n / 10) * 45.0 * det_DegToBam);
			return DVector2(speed * FQuarterSineTable::Cos(angle), speed * FQuarterSineTable::Sin(angle));
		}
		return DVector2(0, 0);
	}
} // namespace

DVector2 P_CarryOfTouchedSectors(AActor *actor)
{
	// P_SectorCarry has sent back the actors nothing can carry.
	DVector2 carry(0, 0);
	FLevelLocals *level = actor->Level;
	const bool player = actor->player != nullptr;
	actor->flags8 &= ~AF8_CHECKCARRY;

	int countX = 0, countY = 0;
	for (FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
	{
		const Sector *sector = node->sector;
		const unsigned index = unsigned(sector->Index());
		DVector2 push = index < level->Scrolls.Size() ? level->Scrolls[index] : DVector2(0, 0);
		if (player) push += SpecialCarry(actor, sector);
		if (push.X == 0 && push.Y == 0) continue;
		const Sector *heights = (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC) ? nullptr : sector->heightsec;
		if ((actor->flags & AF1_NOGRAVITY) && heights == nullptr) continue;
		const DVector2 at = PositionIn(actor, sector);
		const double floor = sector->floorplane.ZatPoint(at);
		if (actor->pos.Z > floor + 1.0 / 65536)
		{
			// Above the floor only a thing under a deep water surface is carried, by the current.
			if (heights == nullptr) continue;
			const double surface = heights->floorplane.ZatPoint(at);
			if (surface > floor && actor->pos.Z >= surface) continue;
		}
		carry += push;
		if (push.X != 0) countX++;
		if (push.Y != 0) countY++;
	}
	// Boom added the carries of neighbouring conveyors; players (and Boom maps without the
	// compatibility flag) move at their average.
	if (player || !(level->compatflags & COMPATF_BOOMSCROLL))
	{
		if (countX > 1) carry.X /= countX;
		if (countY > 1) carry.Y /= countY;
	}
	return carry;
}

void P_SlideDownSlope(AActor *actor)
{
	// P_SlopeSlide has sent back the actors that cannot slide.
	Secplane plane;
	FindStandingFloorPlane(plane, actor->floorsector, actor->pos);
	// A level floor pushes nothing. Adding its zero push could only turn a velocity of -0 into
	// +0, so only that case goes on; the others leave before the steepness, which lies on a line
	// of the record no other part of a standing actor's tic reads.
	if (plane.normal.X == 0 && plane.normal.Y == 0 && !IsNegativeZero(actor->Vel.X) &&
	    !IsNegativeZero(actor->Vel.Y))
		return;
	const DVector2 at(actor->pos.X, actor->pos.Y);
	if (!(plane.fC() < actor->MaxSlopeSteepness) || actor->floorz < plane.ZatPoint(at)) return;
	if (plane.fC() > actor->MaxSlopeSteepness * 2 / 3)
	{
		// Nearly standable: a foothold in a flatter touching sector within a step holds it.
		for (FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
		{
			const Sector *sector = node->sector;
			if (sector->floorplane.fC() >= actor->MaxSlopeSteepness &&
			    sector->floorplane.ZatPoint(PositionIn(actor, sector)) >= actor->pos.Z - actor->MaxStepHeight)
				return;
		}
	}
	actor->Vel.X += plane.normal.X;
	actor->Vel.Y += plane.normal.Y;
}
