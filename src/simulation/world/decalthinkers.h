// The thinkers that animate a placed decal: fading it out, stretching it, sliding it along the
// wall and changing its shade. Each runs until its end time, applies the final value and goes;
// a thinker whose decal is gone ends on its next tic.
#pragma once

#include "simulation/records/dthinker.h"

class DBaseDecal;

class DDecalThinker : public DThinker
{
	DECLARE_CLASS(DDecalThinker, DThinker)
	DECLARE_POINTERS
public:
	DDecalThinker() = default;
	void Serialize(FSerializer &arc) override;

	DBaseDecal *TheDecal = nullptr;

protected:
	// The common start of a tic: false when the thinker waits this tic or has ended.
	bool Active(int32_t startTime);
};

class DDecalFader : public DDecalThinker
{
	DECLARE_CLASS(DDecalFader, DDecalThinker)
public:
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t StartTime = 0, EndTime = 0;
	double StartTrans = -1;
};

class DDecalStretcher : public DDecalThinker
{
	DECLARE_CLASS(DDecalStretcher, DDecalThinker)
public:
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t StartTime = 0, EndTime = 0;
	double GoalX = 0, StartX = 0, GoalY = 0, StartY = 0;
	bool bStretchX = false, bStretchY = false, bStarted = false;
};

class DDecalSlider : public DDecalThinker
{
	DECLARE_CLASS(DDecalSlider, DDecalThinker)
public:
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t StartTime = 0, EndTime = 0;
	double DistY = 0, StartY = 0;
	bool bStarted = false;
};

class DDecalColorer : public DDecalThinker
{
	DECLARE_CLASS(DDecalColorer, DDecalThinker)
public:
	void Serialize(FSerializer &arc) override;
	void Tick() override;

	int32_t StartTime = 0, EndTime = 0;
	uint32_t StartColor = 0xff000000u, GoalColor = 0;
};
