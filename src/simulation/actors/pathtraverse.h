// Path traversal: which lines and actors a straight 2D trace crosses, nearest first. The trace
// walks the blocks it passes, gathers every crossing into the shared intercept array, and hands
// the crossings out in the order of one stable sort by fraction. Aiming, using, sliding and the
// line traces are built on it.
#pragma once

#include <cstdint>

#include "simulation/records/compatflags.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
struct Line;
class AActor;
class FBlockmapThingsIterator;

// A directed line: start (x, y) and the full displacement (dx, dy) to its end.
struct FTraceLine
{
	double x = 0, y = 0, dx = 0, dy = 0;
};

struct FIntercept
{
	double frac = 0; // 0 at the trace start, 1 at its end
	bool isLine = false;
	bool done = false; // handed out already
	union
	{
		Line *line;
		AActor *thing;
	} d = {nullptr};
};

// A block coordinate of a trace: the nearest integer to v - 0.499999985, so a value a hair
// below an integer already counts as that integer. Kept within ±2^30 (NaN at the low end), far
// outside any grid, so a block walk's arithmetic stays in range for any double.
int TraceBlock(double v);
// How a block walk steps along one axis from block t1 to t2 (b1, b2 the exact block
// coordinates): the block step, the part of the first block still to cross, and the other
// axis's advance per block of this one (256, never reached, when it does not step).
void AxisStep(int t1, int t2, double b1, double b2, double otherDelta, int &mapstep, double &partial,
              double &otherStep);

// Sorts by fraction, stably (equal fractions keep their order); `scratch` holds `count` entries.
void MergeByFraction(FIntercept *items, unsigned count, FIntercept *scratch);

// 1 when p lies on the left of the directed line (more than 1/65536 off it), else 0.
int PointOnTraceSide(double x, double y, const FTraceLine &line);
// The fraction along `a` at which the infinite line `b` crosses it; 0 for parallel lines.
double InterceptVector(const FTraceLine &a, const FTraceLine &b);

// Traversal flags.
enum ETraverseFlags
{
	PT_ADDLINES = 1,
	PT_ADDTHINGS = 2,
	PT_COMPATIBLE = 4, // with the level's hitscan compatibility: the classic actor test and walk
	PT_DELTA = 8,      // the end given is a displacement from the start
};
// The compatibility bit (compat_hitscan) PT_COMPATIBLE obeys.

// A traversal owns the shared array's entries from its start onward while it lives; one made
// while another is being walked appends after the outer one's entries and cuts them away when
// it ends, so traversals nest in last-in-first-out order. The intercepts are reached by index:
// a nested traversal may move the array.
class FPathTraverse
{
public:
	FPathTraverse(FLevelLocals *level, double x1, double y1, double x2, double y2, int flags,
	              double startfrac = 0);
	virtual ~FPathTraverse();
	FPathTraverse(const FPathTraverse &) = delete;
	FPathTraverse &operator=(const FPathTraverse &) = delete;

	// Sets up the trace and gathers all its intercepts (past fraction 1 none are kept).
	void init(double x1, double y1, double x2, double y2, int flags, double startfrac = 0);
	// The index in the shared array of the next intercept, nearest first and of equal
	// fractions the one gathered first; -1 when none is left.
	int Next();
	static FIntercept &Intercept(int index);
	// The count of the shared array; what nested traversals left is cut away when they end.
	static unsigned InterceptCount();

	const FTraceLine &Trace() const { return trace; }
	double StartFrac() const { return startfrac; }
	// The point at `frac` along the trace.
	DVector2 PointAt(double frac) const
	{
		return DVector2(trace.x + frac * trace.dx, trace.y + frac * trace.dy);
	}

	// Continues on the other side of the portal of the line intercept `index`, optPos (may be
	// null) carried through the same portal: 1 through a linked portal, -1 through another
	// kind, 0 when nothing was done (no line, no portal traces pass, or the line crossed from
	// its back). The intercepts gathered so far are discarded.
	int PortalRelocate(int index, int flags, DVector3 *optpos = nullptr);
	// Starts again shifted by `displacement`, from `hitfrac` on.
	void PortalRelocate(const DVector2 &displacement, int flags, double hitfrac);

protected:
	// No trace yet: a subclass runs init once its own virtual operations are in place.
	explicit FPathTraverse(FLevelLocals *level);

	// Appends the lines of block (bx, by) that the trace crosses.
	virtual void AddLineIntercepts(int bx, int by);
	// Appends the actors of block (bx, by) whose boxes the trace enters.
	virtual void AddThingIntercepts(int bx, int by, FBlockmapThingsIterator &it, bool compatible);
	// Appends `line` when the trace crosses it within [startfrac, 1].
	void AddLineIntercept(Line *line);

	FLevelLocals *Level;
	FTraceLine trace;
	double startfrac = 0;
	unsigned intercept_index = 0; // the shared array's count when this traversal began

private:
	void SortIntercepts();

	unsigned intercept_end = 0; // one past this traversal's last entry
	unsigned cursor = 0;        // the next entry Next hands out
};

// A traversal that gathers only lines with portals.
class FLinePortalTraverse : public FPathTraverse
{
public:
	FLinePortalTraverse(FLevelLocals *level, double x1, double y1, double x2, double y2, int flags,
	                    double startfrac = 0);
	~FLinePortalTraverse() override;

protected:
	void AddLineIntercepts(int bx, int by) override;
};
