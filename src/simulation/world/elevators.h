// Elevators: DElevator moves a sector's floor and ceiling together, keeping the gap between them,
// and holds both plane slots while it runs. EV_StartElevator starts them for the elevator and
// floor-and-ceiling specials.
#pragma once

#include "simulation/world/sectoreffects.h"

class DElevator : public DMover
{
	DECLARE_CLASS(DElevator, DMover)
	DECLARE_POINTERS
public:
	enum EElevator
	{
		ElevatorToNextHigherFloor = 0,
		ElevatorToNextLowerFloor = 1,
		ElevatorToLineFloor = 2,
		ElevatorRaiseByValue = 3,
		ElevatorLowerByValue = 4,
	};

	DElevator() = default;
	// Sets the sector and claims both of its planes.
	void InitElevator(Sector *sector);

	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	void OnDestroy() override;
	void Tick() override;

	uint32_t m_Type = 0;
	int32_t m_Direction = 0;
	double m_FloorDestDist = 0;
	double m_CeilingDestDist = 0;
	double m_Speed = 0;
	// The two plane interpolations in place of the mover's one; none until the interpolations
	// land.
	DInterpolation *m_FloorInterpolation = nullptr;
	DInterpolation *m_CeilingInterpolation = nullptr;
};

// Type ElevatorToLineFloor needs the line. A sector whose floor is busy or whose ceiling holds a
// live effect is skipped, and so is one whose destination cannot be measured; speeds and heights
// that are not finite start nothing.
bool EV_StartElevator(FLevelLocals *level, Line *line, int type, int tag, double speed, double height);
