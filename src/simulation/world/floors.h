// Floors: DFloor moves a sector's floor to a computed height and may change the floor's texture
// and special on arrival. CreateFloor computes the destination for one sector, EV_StartFloor
// applies it to the addressed sectors; the donut, the floor transfer and the two floor stops live
// here too.
#pragma once

#include "simulation/world/sectoreffects.h"
#include "simulation/world/sectorproperties.h"

class DFloor : public DMovingFloor
{
	DECLARE_CLASS(DFloor, DMovingFloor)
public:
	enum EFloor
	{
		floorLowerToLowest = 0,
		floorLowerToNearest,
		floorLowerToHighest,
		floorLowerByValue,
		floorRaiseByValue,
		floorRaiseToHighest,
		floorRaiseToNearest,
		floorRaiseAndCrush,
		floorRaiseAndCrushDoom,
		floorCrushStop,
		floorLowerInstant,
		floorRaiseInstant,
		floorMoveToValue,
		floorRaiseToLowestCeiling,
		floorRaiseByTexture,
		floorLowerAndChange,
		floorRaiseAndChange,
		floorRaiseToLowest,
		floorRaiseToCeiling,
		floorLowerToLowestCeiling,
		floorLowerByTexture,
		floorLowerToCeiling,
		donutRaise,
		buildStair,
		waitStair,
		resetStair,
		genFloorChg0, // FloorChangeZeroSpecial
		genFloorChgT, // FloorChangeCopySpecial
		genFloorChg,  // FloorChangeTexture
	};

	DFloor() = default;

	void Serialize(FSerializer &arc) override;
	void Tick() override;
	// Starts the floor's sound sequence: the sector's own, else "Floor".
	void StartFloorSound();

	uint32_t m_Type = 0;
	int32_t m_Crush = -1;
	int32_t m_Direction = 0;
	SecSpecial m_NewSpecial;
	FTexHandle m_Texture;
	double m_FloorDestDist = 0;
	double m_Speed = 0;
	int32_t m_ResetCount = 0;
	double m_OrgDist = 0;
	int32_t m_Delay = 0, m_PauseTime = 0, m_StepTime = 0, m_PerStepTime = 0;
	bool m_Hexencrush = false;
	bool m_Instant = false;
};

// False only when the sector's floor is busy; a destination the queries cannot give (no
// neighbour, no lines) starts nothing and also answers false.
bool CreateFloor(FLevelLocals *level, Sector *sec, int floortype, Line *line, int crush, int change,
                 double speed, double height, bool hexencrush, bool hereticlower);
bool EV_StartFloor(FLevelLocals *level, int floortype, Line *line, int tag, int crush, int change,
                   double speed, double height, bool hexencrush, bool hereticlower);
bool EV_StopRaiseAndCrush(FLevelLocals *level, int tag, Line *line);
bool EV_RemoveFloors(FLevelLocals *level, int tag, Line *line);
bool EV_StartDonut(FLevelLocals *level, int tag, Line *line, double pillarspeed, double slimespeed);
// Gives every sector with the tag (every untagged one with tag 0) a model's floor texture and
// special without moving it: change type 0 the line's front sector, 1 the model floor sector at
// its own height. True when any sector was addressed.
bool EV_ChangeFloor(FLevelLocals *level, Line *line, int changetype, int tag);
