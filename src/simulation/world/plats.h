// Platforms and lifts: DPlat moves a sector's floor between a low and a high position with a
// wait at the ends (lifts, raise-and-stay platforms, perpetual platforms, the instant toggle).
// EV_StartPlat starts them after waking stopped ones of the tag; EV_StopPlats stops them.
#pragma once

#include "simulation/world/sectoreffects.h"

class DPlat : public DMovingFloor
{
	DECLARE_CLASS(DPlat, DMovingFloor)
public:
	enum EPlatState
	{
		up = 0,
		down,
		waiting,
		in_stasis,
	};
	enum EPlatType
	{
		platPerpetualRaise = 0,
		platDownWaitUpStay,
		platDownWaitUpStayStone,
		platUpWaitDownStay,
		platUpNearestWaitDownStay,
		platDownByValue,
		platUpByValue,
		platUpByValueStay,
		platRaiseAndStay,
		platToggle,
		platDownToNearestFloor,
		platDownToLowestCeiling,
		platRaiseAndStayLockout,
	};

	DPlat() = default;

	void Serialize(FSerializer &arc) override;
	void Tick() override;
	// Starts the platform's sound sequence: the sector's own, else the named one.
	void StartPlatSound(const char *name);
	// At an end, with the sound sequence stopped: the toggle rests in stasis (false), every
	// other type starts its wait.
	bool ArriveAtEnd();
	bool IsLift() const { return m_Type == platDownWaitUpStay || m_Type == platDownWaitUpStayStone; }

	uint32_t m_Type = 0;
	double m_Speed = 0;
	double m_Low = 0, m_High = 0;
	int32_t m_Wait = 0;
	int32_t m_Count = 0;
	uint32_t m_Status = up;
	uint32_t m_OldStatus = up;
	int32_t m_Crush = -1;
	int32_t m_Tag = 0;
};

// Whether a live lift (a platform of type 1 or 2) carries the sector's floor.
bool FloorCarriedByLift(Sector *sector);

bool EV_StartPlat(FLevelLocals *level, int tag, Line *line, int type, double height, double speed, int delay,
                  int lip, int change);
void ResumeStoppedPlats(FLevelLocals *level, int tag);
void EV_StopPlats(FLevelLocals *level, int tag, bool remove);
