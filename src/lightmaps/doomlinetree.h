// DoomLevelAABBTree: the line tree of a loaded level: its one-sided lines, which block light in
// plan view, with the polyobjects' lines in a subtree of their own under the root, so that a
// moving polyobject refits only the boxes above its lines.
#pragma once

#include "common/rendering/linetree.h"

struct FLevelLocals;

class DoomLevelAABBTree : public hwrenderer::LevelAABBTree
{
public:
	explicit DoomLevelAABBTree(FLevelLocals &level);

	// Refits the boxes above every polyobject line that moved; true when one did.
	bool Update() override;

private:
	// Builds the tree over `count` element positions, appending children before their parent;
	// returns the subtree's root, -1 for none.
	int Build(int *positions, int count);
	hwrenderer::AABBTreeLine LineRecord(int element) const;

	FLevelLocals *Level;
	std::vector<float> CentreX, CentreY; // per level line
};
