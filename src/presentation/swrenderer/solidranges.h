// Front-to-back occlusion by screen columns: the columns solid walls already cover, split into
// the fragments of a new range that are still visible, each handed to the seg's renderer.
#pragma once

#include <cstdint>

#include "presentation/swrenderer/drawers.h"

using swrenderer::MaxViewWidth;
// The tallest view; the plane table's per-row arrays have this many entries.
constexpr int MaxViewHeight = 5000;

struct ColumnRange
{
	int16_t left, right; // [left, right)
};

class VisibleSegmentRenderer
{
public:
	virtual ~VisibleSegmentRenderer() = default;
	// Draws the columns [x1, x2) of the current seg; false keeps the fragment out of the list.
	virtual bool RenderRange(int x1, int x2)
	{
		(void)x1;
		(void)x2;
		return true;
	}
};

class SolidRangeList
{
public:
	// Exactly {-32767, left} and {right, 32767}: everything outside [left, right) is occluded.
	void Reset(int left, int right);
	// Hands every visible fragment of [x1, x2), left to right, to the renderer and, for a solid
	// range, merges what was drawn into the list. True when any fragment was visible.
	bool ClipRange(int x1, int x2, bool solid, VisibleSegmentRenderer *renderer);
	// False when one occluded range covers the closed interval [x1, x2].
	bool IsExposed(int x1, int x2) const;
	// False when x2 <= x1 or [x1, x2) lies inside one occluded range.
	bool IsRangeOpen(int x1, int x2) const;

	int Count() const { return int(End); }
	const ColumnRange &operator[](int i) const { return Ranges[i]; }

private:
	static constexpr int Capacity = MaxViewWidth / 2 + 2;
	ColumnRange Ranges[Capacity] = {};
	int End = 0;
};
