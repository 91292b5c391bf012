// Dithered occluders: the walls, floors, ceilings and 3D-floor planes standing between the eye
// and the actor a view-position camera watches, found by line traces before the main view is
// walked and drawn with the dithered effect, so the actor shows through them. The marks are the
// renderer's own: the level's records are left as they are and nothing of them is saved.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/rendering/renderstate.h"

class AActor;
struct FLevelLocals;
struct FRenderViewpoint;
struct Secplane;
struct Side;
struct Sector;

class HWDitherMarks
{
public:
	// Forgets every mark and sizes the marks for `level` (none for null).
	void Reset(const FLevelLocals *level);
	const FLevelLocals *MarkedLevel() const { return Level; }
	// A side or plane outside the level the marks are sized for is never marked.
	void MarkSide(const Side *side);
	void MarkPlane(const Secplane *plane);
	bool SideMarked(const Side *side) const;
	bool PlaneMarked(const Secplane *plane) const;
	// True when the mark was there; it is gone afterwards, so a mark is drawn once.
	bool TakeSide(const Side *side);
	bool TakePlane(const Secplane *plane);
	bool Empty() const { return Count == 0; }

private:
	// By side number, and by sector number times two plus the plane (floor 0, ceiling 1): a
	// mark stays until its surface is drawn, so a look-up must cost the same however many the
	// traces left.
	long SideIndex(const Side *side) const;
	long PlaneIndex(const Secplane *plane) const;
	const FLevelLocals *Level = nullptr;
	std::vector<uint8_t> Sides, Planes;
	size_t Count = 0;
};

// The marks of the views being built: the walk's worker takes them as it queues pieces, the main
// thread sets them before a walk begins and after its worker is done, and walls drawn take them.
HWDitherMarks &HW_DitherMarks();

// Marks what stands between the eye and `actor`: six traces from the eye towards it, at a quarter
// and at three quarters of its height, one radius to its left, in line with it and to its right.
void HW_TraceDitherOccluders(const FRenderViewpoint &vp, AActor *actor);
// The main view's step: with r_dithertransparency on and a camera whose view position keeps its
// sector, the camera's tracked actor (else the console player's body) is traced for. Marks left
// undrawn stay for later views; with the setting off, or on another level, none are left.
void HW_MarkMainViewOccluders(const FRenderViewpoint &vp);
// The walk's candidates, monsters and missiles in the sectors it reached, each in sight of the
// console player's body: traced for once the walk's worker is done, so their marks reach the
// walls drawn after the walk and the planes of later views.
bool HW_CollectsDitherCandidates(const FRenderViewpoint &vp);
void HW_AddDitherCandidates(std::vector<AActor *> &candidates, const Sector *sector);
void HW_TraceDitherCandidates(const FRenderViewpoint &vp, const std::vector<AActor *> &candidates);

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
