/*
 * Runs line traces for scripts and lets a script decide at each reported hit whether the trace
 * goes on. LineTracer_Trace passes the tracer itself to Trace as callback data, and TracerCallback
 * copies the hit into the tracer's Results, calls the script override and copies Results back.
 * Results is thus shared by native code and script: it changes during the trace and takes the
 * final result afterwards. The macros at the end expose the method and the result and 3D floor
 * fields to scripts.
 */
#include "simulation/scriptbindings/linetracer.h"

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/collector.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/ffloor.h"
#include "framework/scriptruntime/vm/vm.h"

IMPLEMENT_CLASS(DLineTracer, false, false)

namespace
{
	FName nameTraceCallback("TraceCallback");

	// The wall texture the hit shows: a side's tier, or for a 3D floor's side the texture its
	// control line chose.
	FTexHandle WallTexture(const FTraceResults &res)
	{
		const Line *line = res.HitLine;
		if (line == nullptr) return FTexHandle();
		if (res.Tier == TIER_FFloor)
		{
			const F3DFloor *rover = res.ffloor;
			// The texture belongs to the front side of the control line, so a rover lacking its
			// master or that side gives the null handle.
			if (rover == nullptr || rover->master == nullptr || rover->master->sidedef[0] == nullptr)
				return FTexHandle();
			// With both flags set the upper texture wins, and with neither the middle one is used.
			const int part = (rover->flags & FF_UPPERTEXTURE)   ? SIDE_TOP
			                 : (rover->flags & FF_LOWERTEXTURE) ? SIDE_BOTTOM
			                                                    : SIDE_MID;
			return rover->master->sidedef[0]->GetTexture(part);
		}
		// The mask keeps the index at 0 or 1, and the side it picks may be null.
		const Side *side = line->sidedef[res.Side & 1];
		if (side == nullptr) return FTexHandle();
		const int part = res.Tier == TIER_Upper ? SIDE_TOP : res.Tier == TIER_Lower ? SIDE_BOTTOM : SIDE_MID;
		return side->GetTexture(part);
	}

	ETraceStatus TracerCallback(FTraceResults &res, void *data)
	{
		auto *self = static_cast<DLineTracer *>(data);
		// Filled in before the copy into Results, so the script already sees the texture.
		if (res.HitType == TRACE_HitWall) res.HitTexture = WallTexture(res);
		VMFunction *func = ScriptVirtualOverride(self, nameTraceCallback);
		// Without an override the first reported hit ends the trace.
		if (func == nullptr) return TRACE_Stop;
		// The script reads the tracer's own copy.
		self->Results = res;
		VMValue params[1] = {VMValue(static_cast<void *>(self))};
		// Stop is the preset answer, kept if the call stores no return value.
		int result = TRACE_Stop;
		VMReturn ret(&result);
		VMCall(func, params, 1, &ret, 1);
		// Copied back so that the script's changes to Results reach the running trace.
		res = self->Results;
		return ETraceStatus(result);
	}
} // namespace

size_t DLineTracer::PropagateMark()
{
	GC::Mark(Results.HitActor);
	return Super::PropagateMark();
}

bool LineTracer_Trace(DLineTracer *self, DVector3 start, TNotNull<Sector, "sector"> sector,
                      DVector3 direction, double maxDist, int traceFlags, int wallMask, bool ignoreAllActors,
                      AActor *ignore)
{
	// Whatever the script passes, the two activation bits are cleared and the 3D floor callback
	// bit is set.
	const int flags = (traceFlags & ~(TRACE_PCross | TRACE_Impact)) | TRACE_3DCallback;
	FTraceResults res;
	const bool hit = Trace(start, sector.Get(), direction, maxDist, ignoreAllActors ? 0 : 0xffffffffu,
	                       uint32_t(wallMask), ignore, res, flags, TracerCallback, self);
	// Stored again because the callback may not have run, or may have returned before copying
	// anything.
	self->Results = res;
	return hit;
}

DEFINE_NATIVE_METHOD(DLineTracer, Trace, LineTracer_Trace);
DEFINE_NATIVE_FIELD(DLineTracer, Results);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, HitSector);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, HitTexture);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, HitPos);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, HitVector);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, SrcFromTarget);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, SrcAngleFromTarget);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, Distance);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, Fraction);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, HitActor);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, HitLine);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, Side);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, Tier);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, unlinked);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, HitType);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, ffloor);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, CrossedWater);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, CrossedWaterPos);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, Crossed3DWater);
DEFINE_NATIVE_FIELD_X(FTraceResults, FTraceResults, Crossed3DWaterPos);
DEFINE_NATIVE_FIELD_X(_F3DFloor, F3DFloor, flags);
DEFINE_NATIVE_FIELD_X(_F3DFloor, F3DFloor, master);
DEFINE_NATIVE_FIELD_X(_F3DFloor, F3DFloor, model);
DEFINE_NATIVE_FIELD_X(_F3DFloor, F3DFloor, target);
DEFINE_NATIVE_FIELD_X(_F3DFloor, F3DFloor, alpha);
