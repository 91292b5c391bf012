// Render interpolations: objects that remember a moving piece of level geometry as it was at
// the start of the tic, so that a frame drawn between two tics can show it part of the way,
// and the level's list of them. Movers take and release references; an interpolation no mover
// holds removes itself once its geometry has come to rest. The kinds (sector planes, plane and
// wall scrolls) are the world's; the list lives with the level so that freeing it clears them.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"

struct FLevelLocals;
class FSerializer;

class DInterpolation : public DObject
{
	DECLARE_CLASS(DInterpolation, DObject)
	DECLARE_POINTERS
public:
	DInterpolation() = default;

	DInterpolation *Next = nullptr;
	DInterpolation *Prev = nullptr;
	FLevelLocals *Level = nullptr;
	int32_t refcount = 0;

	int AddRef();
	// One reference fewer (never below 0); forced, an unreferenced interpolation goes at once.
	int DelRef(bool force = false);

	// Forgets the owner's pointer to this one and leaves the level's list; refcount becomes 0.
	virtual void UnlinkFromMap();
	// Takes the geometry's present value as the tic's starting value.
	virtual void UpdateInterpolation() {}
	// Puts back the value the last Interpolate replaced.
	virtual void Restore() {}
	// Keeps the present value and writes the one `smoothratio` of the way from the tic's start.
	virtual void Interpolate(double smoothratio) { (void)smoothratio; }

	void Serialize(FSerializer &arc) override;
};

class FInterpolationList
{
public:
	// Every level's list is a root of the collector, as its thinker lists are.
	FInterpolationList();
	~FInterpolationList();
	FInterpolationList(const FInterpolationList &) = delete;
	FInterpolationList &operator=(const FInterpolationList &) = delete;

	DInterpolation *Head = nullptr;

	// Puts a new interpolation at the head.
	void Add(DInterpolation *interpolation);
	// First thing in every play tic: each interpolation takes its starting value.
	void UpdateInterpolations();
	// Around drawing a frame: blend every interpolation `smoothratio` of the way (1 or more
	// blends nothing), and put the real values back.
	void DoInterpolations(double smoothratio);
	void RestoreInterpolations();
	// Empties the list, destroying every interpolation (level end, before a load).
	void ClearInterpolations();
	int CountInterpolations();
	// The level snapshot's object under `key` ("interpolator"), with the head of the list.
	void SerializeInterpolationList(FSerializer &arc, const char *key = "interpolator");

private:
	// The live interpolation a link leads to; a link to a destroyed one is cut.
	static DInterpolation *Live(DInterpolation *&link);

	bool InPlace = false;

public:
	FInterpolationList *NextList = nullptr;
};

// Marks the head of every level's list; the world's start-up registers it with the collector.
void MarkAllInterpolationLists();
