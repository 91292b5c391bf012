// Doors: ceiling movers that rise to open and lower onto the floor to close, with their timed
// states (open, wait, close, reverse when something is in the way). EV_DoDoor finds the door
// sectors, refuses busy ones and starts the thinkers; the door specials call it.
#pragma once

#include "simulation/world/sectoreffects.h"

class DSeqNode;

class DDoor : public DMovingCeiling
{
	DECLARE_CLASS(DDoor, DMovingCeiling)
public:
	enum EVlDoor
	{
		doorClose = 0,     // CloseStay
		doorOpen = 1,      // OpenStay
		doorRaise = 2,     // OpenWaitClose
		doorWaitRaise = 3, // DelayedOpenWaitClose
		doorCloseWaitOpen = 4,
		doorWaitClose = 5, // DelayedClose
	};

	DDoor() = default;
	// Sets the door up on `sector`, whose open and closed positions the caller has checked
	// (DoorHeightsUsable).
	void InitDoor(Sector *sector, int type, double speed, int topwait, int lighttag, int topcountdown);

	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	void Tick() override;

	// Starts the door's sound sequence in the mode of its direction and speed, unless `current`
	// already plays that mode.
	void PlayDoorSound(bool raise, DSeqNode *current = nullptr);

	uint32_t m_Type = 0;
	double m_TopDist = 0;
	double m_BotDist = 0, m_OldFloorDist = 0;
	Vertex *m_BotSpot = nullptr;
	double m_Speed = 0;
	int32_t m_Direction = 0; // -1 closing, 0 waiting open, 1 opening, 2 waiting to start
	int32_t m_TopWait = 0;
	int32_t m_TopCountdown = 0;
	int32_t m_LightTag = 0;
};

// Whether a door of `type` on `sector` would have real open and closed positions: a sector
// without neighbours or lines yields none, and such a door is not started.
bool DoorHeightsUsable(Sector *sector, int type);

bool EV_DoDoor(FLevelLocals *level, int type, Line *line, AActor *thing, int tag, double speed, int delay,
               int lock, int lightTag, bool boomgen, int topcountdown);
