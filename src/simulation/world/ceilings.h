// Ceilings and crushers: DCeiling moves a sector's ceiling to a computed height, or up and down
// until stopped for the crushers. CreateCeiling starts one sector's, EV_StartCeiling the
// addressed sectors' after waking stopped crushers of the tag; the pause and remove operations
// stop them.
#pragma once

#include "simulation/world/sectoreffects.h"
#include "simulation/world/sectorproperties.h"

class DCeiling : public DMovingCeiling
{
	DECLARE_CLASS(DCeiling, DMovingCeiling)
public:
	enum ECeiling
	{
		ceilLowerByValue = 0,
		ceilRaiseByValue,
		ceilMoveToValue,
		ceilLowerToHighestFloor,
		ceilLowerInstant,
		ceilRaiseInstant,
		ceilCrushAndRaise,
		ceilLowerAndCrush,
		ceil_placeholder,
		ceilCrushRaiseAndStay,
		ceilRaiseToNearest,
		ceilLowerToLowest,
		ceilLowerToFloor,
		ceilRaiseToHighest,
		ceilLowerToHighest,
		ceilRaiseToLowest,
		ceilLowerToNearest,
		ceilRaiseToHighestFloor,
		ceilRaiseToFloor,
		ceilRaiseByTexture,
		ceilLowerByTexture,
		genCeilingChg0, // ChangeZeroSpecial
		genCeilingChgT, // ChangeCopySpecial
		genCeilingChg,  // ChangeTexture
	};

	// Crush modes: Doom's pushes on, Hexen's waits, the slow-down one crushes at 1/8 speed.
	enum ECrushMode
	{
		crushDoom = 0,
		crushHexen = 1,
		crushSlowdown = 2,
	};

	DCeiling() = default;

	void Serialize(FSerializer &arc) override;
	void Tick() override;
	// Starts the ceiling's sound sequence: the sector's own, else by the silent setting.
	void StartCeilingSound();

	uint32_t m_Type = 0;
	double m_BottomHeight = 0, m_TopHeight = 0;
	double m_Speed = 0, m_Speed1 = 0, m_Speed2 = 0;
	int32_t m_Crush = -1;
	int32_t m_Silent = 0;
	int32_t m_Direction = 0; // -1 down, 1 up, 0 stopped
	FTexHandle m_Texture;
	SecSpecial m_NewSpecial;
	int32_t m_Tag = 0;
	int32_t m_OldDirection = 0;
	int32_t m_CrushMode = crushDoom;
};

// False when the ceiling is busy, and when the type's destination cannot be measured (a query
// answering "none", a sector without lines): such a ceiling is not started.
bool CreateCeiling(FLevelLocals *level, Sector *sec, int type, Line *line, int tag, int crush, double speed,
                   double speed2, double height, int silent, int change, int crushmode);
bool EV_StartCeiling(FLevelLocals *level, int type, Line *line, int tag, double speed, double speed2,
                     double height, int crush, int silent, int change, int crushmode);
void ResumeStoppedCeilings(FLevelLocals *level, int tag);
bool EV_PauseCeilings(FLevelLocals *level, int tag, bool remove);
bool EV_RemoveCeilings(FLevelLocals *level, int tag, Line *line);
