// FValueCycler: a number that swings between two bounds over a period, in one of five wave
// shapes. Dynamic lights pulse their radius with it, advancing it every tic by the elapsed
// seconds; the sine and cosine shapes read the quarter-wave table of detmath.h.
#pragma once

#include <cstdint>

enum ECycleType : int32_t
{
	CYCLE_Linear = 0, // back and forth, a straight line each way
	CYCLE_Sin = 1,
	CYCLE_Cos = 2,
	CYCLE_SawTooth = 3, // from Start to End, then again from Start
	CYCLE_Square = 4,   // jumps between the bounds
};

class FValueCycler
{
public:
	double Start = 0;
	double End = 0;
	double Current = 0;
	double Time = 0;        // seconds into the current half or whole cycle, 0 to Cycle
	double Cycle = 0;       // the period in seconds
	bool Increment = false; // the direction of the current half-cycle: from Start towards End
	bool ShouldCycle = false;
	int32_t Type = CYCLE_Linear;

	// With keepPhase and an unchanged period the value keeps its relative place between the
	// new bounds; otherwise the cycle starts over at the new Start.
	void SetParams(bool keepPhase, double start, double end, double cycle);
	void Update(double elapsed);
};

// Saving a cycler (keys "start", "end", "current", "time", "cycle", "increment", "shouldcycle",
// "type") is the serializer's SerializeValueCycler, in the object model above this library: the
// fields are public for it.
