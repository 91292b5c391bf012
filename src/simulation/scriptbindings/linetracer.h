// The script class LineTracer: a line trace whose every hit a script's TraceCallback judges. The
// results of the last trace stay in the tracer's Results for the script to read.
#pragma once

#include "framework/scriptruntime/objects/dobject.h"
#include "simulation/actors/linetrace.h"
#include "framework/scriptruntime/vm/nativebinder.h"

struct Sector;
class AActor;

class DLineTracer : public DObject
{
	DECLARE_CLASS(DLineTracer, DObject)
public:
	// Marks the actor the results name: a script may read them a tic later.
	size_t PropagateMark() override;

	FTraceResults Results;
};

// The native's direct form: the actors are hit unless `ignoreAllActors`; the cross and impact
// activations are not available to scripts, the 3D-floor callback always is.
bool LineTracer_Trace(DLineTracer *self, DVector3 start, TNotNull<Sector, "sector"> sector,
                      DVector3 direction, double maxDist, int traceFlags, int wallMask, bool ignoreAllActors,
                      AActor *ignore);
