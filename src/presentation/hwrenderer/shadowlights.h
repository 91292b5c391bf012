// The level's side of the dynamic lights' shadow map: the tree over the lines that stop light
// (one-sided lines; a polyobject's lines as its movable part), made with each level, and the
// frame's collection of the shadow-casting lights into the device's shadow map.
#pragma once

#include <vector>

#include "framework/rendering/shadowmap.h"

struct FLevelLocals;

class DoomLevelAABBTree : public hwrenderer::LevelAABBTree
{
public:
	explicit DoomLevelAABBTree(FLevelLocals *level);
	// A polyobject that moved or turned: its lines and the movable part's nodes made anew.
	bool Update() override;

	FLevelLocals *Level;
	// The level's line count when the tree was made: a level freed or loaded anew since then no
	// longer matches, and its tree is not used.
	unsigned LevelLineCount = 0;

private:
	void BuildDynamicPart();
	// The level's line numbers behind the tree's lines, the static ones first.
	std::vector<int32_t> LineNumbers;
	int32_t StaticRoot = -1;
};

// Made by the game flow once the level's geometry is final, and dropped with the level; the
// device's shadow map lets go of the old tree first.
void HW_CreateLevelShadowTree(FLevelLocals *level);
void HW_DestroyLevelShadowTree();
DoomLevelAABBTree *HW_LevelShadowTree(FLevelLocals *level);

// The frame's shadow map for the screen's view of `level`: with shadow maps on, a level with
// dynamic lights and without "disableshadowmap", its tree and lights go to the device (each light
// its slot, 1024 past the first 1024 casters); otherwise the shadow map holds nothing.
void HW_UpdateShadowMap(FLevelLocals *level);
// The lights' slots for this frame: 4 floats (x, y, height, 2 x radius) each into `entries`.
void CollectShadowmapLights(FLevelLocals *level, TDynArray<float> &entries);
