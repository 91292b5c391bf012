// Pillars: DPillar moves a sector's floor and ceiling towards each other until they meet, or
// apart from a closed sector, at speeds that bring both planes to rest in the same tic. It holds
// both plane slots of its sector. EV_StartPillar starts them.
#pragma once

#include "simulation/world/sectoreffects.h"

class DPillar : public DMover
{
	DECLARE_CLASS(DPillar, DMover)
	DECLARE_POINTERS
public:
	enum EPillar
	{
		pillarBuild = 0, // PillarMeet
		pillarOpen = 1,  // PillarOpen
	};

	DPillar() = default;

	void Serialize(FSerializer &arc) override;
	void PostSerialize() override;
	void OnDestroy() override;
	void Tick() override;

	uint32_t m_Type = pillarBuild;
	double m_FloorSpeed = 0, m_CeilingSpeed = 0;
	double m_FloorTarget = 0, m_CeilingTarget = 0;
	int32_t m_Crush = -1;
	bool m_Hexencrush = false;
	// The floor's and the ceiling's interpolation, one reference each while the pillar runs.
	DInterpolation *m_FloorInterpolation = nullptr;
	DInterpolation *m_CeilingInterpolation = nullptr;
};

bool EV_StartPillar(FLevelLocals *level, int type, Line *line, int tag, int crush, bool hexencrush,
                    double speed, double height, double height2);
