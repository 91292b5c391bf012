// Dithered occluders: the walls, floors, ceilings and 3D-floor planes standing between the eye
// and the actor a view-position camera watches, found by line traces before the main view is
// walked and drawn with the dithered effect, so the actor shows through them. The marks are the
// renderer's own: the level's records are left as they are and nothing of them is saved.
#pragma once

#include <vector>

#include "common/rendering/hw_renderstate.h"

class AActor;
struct FRenderViewpoint;
struct Secplane;
struct Side;

class HWDitherMarks
{
public:
	void Clear()
	{
		Sides.clear();
		Planes.clear();
	}
	void MarkSide(const Side *side);
	void MarkPlane(const Secplane *plane);
	bool SideMarked(const Side *side) const;
	bool PlaneMarked(const Secplane *plane) const;
	// True when the mark was there; it is gone afterwards, so a mark is drawn once.
	bool TakeSide(const Side *side);
	bool TakePlane(const Secplane *plane);
	bool Empty() const { return Sides.empty() && Planes.empty(); }

private:
	// A few traces mark a few surfaces: a short list is searched faster than a map is kept.
	std::vector<const Side *> Sides;
	std::vector<const Secplane *> Planes;
};

// The marks of the main view being built; the walk's worker takes them as it queues pieces, the
// main thread sets them before the walk begins.
HWDitherMarks &HW_DitherMarks();

// Marks what stands between the eye and `actor`: six traces from the eye towards it, at a quarter
// and at three quarters of its height, one radius to its left, in line with it and to its right.
void HW_TraceDitherOccluders(const FRenderViewpoint &vp, AActor *actor);
// The main view's step: with r_dithertransparency on and a camera whose view position asks for
// it, the marks are made anew for the camera's tracked actor (else the console player's body);
// otherwise none are left.
void HW_MarkMainViewOccluders(const FRenderViewpoint &vp);

// The dithered effect for the draws of one marked piece; the state's effect is none again after.
class HWDitherEffect
{
public:
	HWDitherEffect(FRenderState &state, bool on) : State(state), On(on)
	{
		if (On) State.mSpecialEffect = DitherEffect;
	}
	~HWDitherEffect()
	{
		if (On) State.mSpecialEffect = -1;
	}
	HWDitherEffect(const HWDitherEffect &) = delete;
	HWDitherEffect &operator=(const HWDitherEffect &) = delete;
	static constexpr int DitherEffect = 5;

private:
	FRenderState &State;
	bool On;
};
