// HWAngleClipper: the directions around the eye already hidden behind solid walls, as closed
// ranges of 32-bit pseudo-angles (a monotonic stand-in for the true angle that costs one
// division), so that the BSP walk skips segs and subtrees it cannot see.
#pragma once

#include <cstdint>
#include <vector>

struct FRenderViewpoint;

// The pseudo-angle of a binary angle (2^32 per turn): east 0, north 0x40000000, counter-clockwise.
uint32_t PseudoFromBam(uint32_t bam);
// The vertical pseudo-angle of a pitch in degrees (positive downwards): 90 gives 0, -90 0x80000000.
uint32_t PseudoFromPitch(double pitch);
// The pseudo-angle of the direction (dx, dy); 0 for no direction.
uint32_t PseudoFromDirection(double dx, double dy);

class HWAngleClipper
{
public:
	struct Range
	{
		uint32_t start, end; // inclusive
	};

	// Empties the closed and guard lists, clears allClosed and starts a new generation (the
	// vertex cache's stamp).
	void Clear();
	void CopyToGuard();
	// True unless one closed range covers all of [start, end].
	bool RangeIsOpen(uint32_t start, uint32_t end) const;
	// The wrapped form: from a to b counter-clockwise, across 0 when b < a.
	bool WrappedRangeIsOpen(uint32_t a, uint32_t b) const
	{
		return b >= a ? RangeIsOpen(a, b) : (RangeIsOpen(a, 0xFFFFFFFFu) || RangeIsOpen(0, b));
	}
	void CloseRange(uint32_t start, uint32_t end);
	void CloseWrappedRange(uint32_t start, uint32_t end)
	{
		if (end >= start)
			CloseRange(start, end);
		else
		{
			CloseRange(start, 0xFFFFFFFFu);
			CloseRange(0, end);
		}
	}
	void OpenRange(uint32_t start, uint32_t end);
	void OpenRangeOutsideGuard(uint32_t start, uint32_t end);

	// The pseudo-angle of a map point seen from the viewpoint's origin.
	uint32_t PseudoOfPoint(double x, double y) const;
	// An orthographic view's stand-in: the point's place across the view mapped into the
	// frustum's half-angle about the yaw, so that the frustum's closed ranges still cut it.
	uint32_t OrthoPseudoOfPoint(double x, double y) const;
	// The vertical pseudo-angle of a point: 0 straight down ahead, 0x40000000 level ahead,
	// 0x80000000 straight up, 0xC0000000 level behind.
	uint32_t PitchPseudoOfPoint(double x, double y, double z) const;
	uint32_t OrthoPitchPseudoOfPoint(double x, double y, double z) const;
	// Whether any part of a box (top, bottom, left, right) can be visible.
	bool BoxIsOpen(const float *box) const;
	// An orthographic view's vertical test of a box on the vertical clipper (true otherwise):
	// whether the box's columns within the view's height reach different pitches.
	bool OrthoBoxInPitchRange(const float *box) const;

	const std::vector<Range> &ClosedRanges() const { return closed; }

	int32_t generation = 0;
	const FRenderViewpoint *viewpoint = nullptr;
	bool allClosed = false;
	// The view is orthographic (set with the viewpoint): the main clipper's angles and the
	// vertical clipper's pitches are measured across the view instead of from the eye.
	bool ortho = false;
	// Angles measured from this point instead of the viewpoint's (the radar clipper's origin).
	bool ownOrigin = false;
	double originX = 0, originY = 0;

private:
	// Sorted by start, pairwise disjoint; ranges that only abut stay apart.
	std::vector<Range> closed;
	std::vector<Range> guard;
};
