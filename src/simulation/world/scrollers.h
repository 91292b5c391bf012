// Scrollers: the thinkers that move wall textures and floor or ceiling textures every tic, at a
// constant speed, an accelerating one, or one that follows the height changes of a control
// sector, and the two setters the scroll specials retune or create them through. A floor carrier
// adds its speed to the level's per-sector carry, which the actors standing there read in their
// own tic; a ceiling carrier sets the speed of the things hanging from it. They run in statnum 32.
#pragma once

#include <vector>

#include "simulation/records/levellocals.h"

class DScroller : public DThinker
{
	DECLARE_CLASS(DScroller, DThinker)
public:
	enum EScroll
	{
		sc_side,
		sc_floor,
		sc_ceiling,
		sc_carry,
		sc_carry_ceiling
	};
	// Side parts a wall scroller moves.
	enum
	{
		scw_top = 1,
		scw_mid = 2,
		scw_bottom = 4,
		scw_all = 7
	};

	DScroller() = default;
	void InitScroller(int type, Sector *control, Sector *sector, Side *side, int accel, double dx, double dy,
	                  int parts, int affect);
	// A wall scroller on the line's front side that moves along the line's own direction.
	void InitLineScroller(double dx, double dy, const Line *line, Sector *control, int accel, int parts);
	void Serialize(FSerializer &arc) override;
	void Tick() override;
	void OnDestroy() override;
	size_t PropagateMark() override;

	int32_t m_Type = sc_side;
	double m_dx = 0, m_dy = 0;
	Sector *m_Sector = nullptr;
	Side *m_Side = nullptr;
	Sector *m_Controller = nullptr;
	double m_LastHeight = 0;
	double m_vdx = 0, m_vdy = 0;
	int32_t m_Accel = 0;
	int32_t m_Affect = 15;
	int32_t m_Parts = scw_all;
	// The render interpolations held: the upper, middle and lower part of a wall, or one plane.
	DInterpolation *m_Interpolations[3] = {};

private:
	void InitSide(Side *side);
	// Whether the affect mask selects the thing: players 4, monsters 8, anything else 2.
	bool Affects(const AActor *thing) const;
	void CarryThings(double sx, double sy);
	void CarryCeilingThings();
};

DScroller *CreateScroller(FLevelLocals *level, int type, Sector *control, Sector *sector, Side *side,
                          int accel, double dx, double dy, int parts = DScroller::scw_all, int affect = 15);
DScroller *CreateLineScroller(FLevelLocals *level, double dx, double dy, const Line *line, Sector *control,
                              int accel, int parts);

// Retunes the floor, ceiling or carry scrollers of the sectors with `tag`; creates them when
// there are none and the speed is not zero.
void SetSectorScroller(FLevelLocals *level, int tag, int type, double dx, double dy);
// Retunes or creates the wall scrollers of the chosen side of the lines with `id`; zero speed
// removes them.
void SetSideScroller(FLevelLocals *level, int id, int sidechoice, int parts, double dx, double dy);

// The map-start part (mapscrollers.cpp). The Sector_CopyScroller lines whose own sector lacks
// the tag they copy from, in order; every such line's special becomes 0.
std::vector<int> TakeScrollerCopyLines(FLevelLocals *level);
// Creates the scrollers of a line's scroll special, its special already cleared by the caller;
// true when the line keeps its special (the constant wall scrollers and every non-scroll special).
bool SpawnScrollLine(FLevelLocals *level, Line *line, int special, const std::vector<int> &copies);
// The floor scroller of a scrolling sector special (84, 201 to 229); other specials make none.
void SpawnSectorScroller(FLevelLocals *level, Sector *sector);
