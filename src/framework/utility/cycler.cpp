// The value cycler (cycler.h): bounds, period and wave shape, advanced by elapsed seconds.
#include "framework/utility/cycler.h"

#include "framework/utility/detmath.h"

void FValueCycler::SetParams(bool keepPhase, double start, double end, double cycle)
{
	if (keepPhase && cycle == Cycle)
	{
		// Bounds that met leave no place between them to keep: the value starts at the new start.
		const double place = End != Start ? (Current - Start) / (End - Start) : 0.0;
		Current = start + (end - start) * place;
		Start = start;
		End = end;
		return;
	}
	Time = 0;
	Increment = true;
	Cycle = cycle;
	Current = start;
	Start = start;
	End = end;
}

void FValueCycler::Update(double elapsed)
{
	if (!ShouldCycle) return;

	Time = Time + elapsed < Cycle ? Time + elapsed : Cycle;
	// A zero period completes at every step; dividing would make the value NaN.
	const double f = Cycle != 0 ? Time / Cycle : 1.0;
	const double d = End - Start;
	switch (Type)
	{
	case CYCLE_Linear:
		Current = Increment ? Start + f * d : End - f * d;
		break;
	case CYCLE_SawTooth:
		Current = Start + f * d;
		break;
	case CYCLE_Sin:
		Current =
		    (FQuarterSineTable::Sin(det_BinaryAngle(f * 6.283185307179586 * det_RadToBam)) + 1) * 0.5 * d +
		    Start;
		break;
	case CYCLE_Cos:
		Current =
		    (FQuarterSineTable::Cos(det_BinaryAngle(f * 6.283185307179586 * det_RadToBam)) + 1) * 0.5 * d +
		    Start;
		break;
	case CYCLE_Square:
		Current = Increment ? Start : End;
		break;
	default:
		break;
	}
	if (Time == Cycle)
	{
		Increment = !Increment;
		Time = 0;
	}
}
