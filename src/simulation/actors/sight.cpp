/*
 * Decides whether one actor can see another. A check first tries cheap refusals (flags, reject
 * matrix, invisibility, water surfaces), then walks the blockmap from the looker's eye to the
 * target and gathers the lines crossed. Those lines, in order of distance, narrow a vertical cone
 * held as a top and a bottom slope; sight fails once the cone is empty. Portals met on the way
 * queue tasks that rerun the trace in another portal group. The scratch lists, counters and global
 * validcount are shared, so one check must finish before the next begins.
 */
#include "simulation/actors/sight.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "framework/textures/renderstyles.h"
#include "framework/utility/random.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/stats.h"

namespace
{
	FNamedRNG pr_checksight("CheckSight");
	FNamedRNG pr_botchecksight("BotCheckSight");

	// The largest single-precision float: a top or bottom that a portal leaves open.
	constexpr double OPEN_MARKER = 3.4028234663852886e38;
	constexpr double SIDE_EPSILON = 1.0 / 65536;
	constexpr int MAX_BLOCK_STEPS = 1000;
	// Sight through facing portals would queue tasks for ever; past this many the check gives up.
	constexpr unsigned MAX_PORTAL_TASKS = 256;
	constexpr uint32_t LINE_ACTIVATE_IMPACT = 8;
	constexpr int SPECIAL_ACS_EXECUTE = 80;
	constexpr int SPECIAL_ACS_EXECUTEALWAYS = 226;

	// ---- statistics ----

	double SightTime = 0, SightMaxTime = 0;
	int SightCounts[SIGHTCOUNT_COUNT] = {};

	double NowSeconds()
	{
		using namespace std::chrono;
		return duration<double>(steady_clock::now().time_since_epoch()).count();
	}

	// Adds its own lifetime to SightTime when it goes out of scope, so the time counts on every
	// return path.
	struct FSightClock
	{
		double start = NowSeconds();
		~FSightClock() { SightTime += NowSeconds() - start; }
	};

	class Stat_sight : public FStat
	{
	public:
		Stat_sight() : FStat("sight") {}
		FString GetText() override
		{
			FString out;
			// The counters are picked by bare number, so reordering the SIGHTCOUNT_ values changes
			// what each column shows.
			out.Format("%04.1f ms (%04.1f max), %5d %2d%4d%4d%4d%4d\n", SightTime * 1000, SightMaxTime * 1000,
			           SightCounts[3], SightCounts[0], SightCounts[1], SightCounts[2], SightCounts[4],
			           SightCounts[5]);
			return out;
		}
	};
	Stat_sight SightPage;

	// ---- shared scratch ----

	struct FSightPortalTask
	{
		// Where the new trace resumes, as a fraction of the whole eye-to-target line, together
		// with the cone as narrowed up to that point.
		double frac;
		double topslope, bottomslope;
		int32_t direction; // 0 floor, 1 ceiling, else the trace's own
		int32_t portalgroup;
	};

	// The vertical gap at one line. The range member is only a 0 or 1 flag, not a height: a gap
	// from 0 to 128 gives 1, a closed door gives 0.
	struct FSightOpening
	{
		double top = 0, bottom = 0;
		uint32_t range = 0;
		uint32_t portalflags = 0; // 1 front ceiling, 2 back ceiling, 4 front floor, 8 back floor passes
	};

	// Lists reused by every trace so that a check normally allocates nothing. The intercepts are
	// cleared per trace, but the portal tasks live for a whole check.
	struct FSightScratch
	{
		TDynArray<FIntercept> intercepts;
		TDynArray<FIntercept> sorted;
		TDynArray<FIntercept> merge; // the sort's buffer, kept with its capacity
		TDynArray<FSightPortalTask> portals;
		FSightScratch()
		{
			intercepts.Grow(128);
			sorted.Grow(128);
			portals.Grow(32);
		}
	};
	FSightScratch Scratch;

	bool Has3DFloors(const Sector *sector)
	{
		// Both links may be null: a one-sided line has no back sector, and a sector may carry no
		// extra data.
		return sector != nullptr && sector->e != nullptr && !sector->e->ffloors.IsEmpty();
	}

	void AddPortalTask(const FSightPortalTask &task)
	{
		// Tasks stay in the list after they have run, so the limit counts all tasks of one check.
		// A task beyond it is dropped and its route is not examined.
		if (Scratch.portals.Size() < MAX_PORTAL_TASKS) Scratch.portals.Push(task);
	}

	// One straight trace within one portal group. Prepare must set it up before each Run, because
	// Run changes the slopes, lastsector and the portal state; the same object then serves the
	// next task.
	class FSightTrace
	{
	public:
		FLevelLocals *Level;
		DVector3 sightstart;
		DVector2 sightend;
		// Intercepts nearer than this fraction are ignored, as an earlier trace has already dealt
		// with that stretch.
		double Startfrac = 0;
		AActor *seething; // the seen actor
		// Heights of the cone's edges at the previous line crossed. With lastsector they tell
		// whether an edge passed through a 3D floor between two lines.
		double lastztop = 0, lastzbottom = 0;
		Sector *lastsector = nullptr;
		// Slopes are heights relative to the eye per whole trace, not per map unit. With the eye
		// at 42 and a target from 0 to 56, the cone starts as 14 and -42.
		double topslope = 0, bottomslope = 0;
		int Flags = 0;
		FTraceLine Trace;
		// -1 lets the trace use both floor and ceiling portals, 0 means it came through a floor
		// portal and 1 through a ceiling portal. A trace going one way never turns back through
		// the opposite kind.
		int portaldir = -1;
		int portalgroup = 0;
		bool portalfound = false;
		// 3D floors whose FF_SEETHROUGH bit equals this value do not block. It becomes 0 when the
		// eye is inside a floor without that bit, and then the see-through ones block instead.
		uint32_t myseethrough = FF_SEETHROUGH;

		FSightTrace(FLevelLocals *level, AActor *seething, int flags)
		    : Level(level), seething(seething), Flags(flags)
		{
		}

		void Prepare(const DVector3 &start, const DVector2 &end, double startfrac, double top, double bottom,
		             Sector *sector, int direction, int group)
		{
			sightstart = start;
			sightend = end;
			Startfrac = startfrac;
			topslope = top;
			bottomslope = bottom;
			lastztop = lastzbottom = start.Z;
			lastsector = sector;
			portaldir = direction;
			portalgroup = group;
			portalfound = false;
			myseethrough = FF_SEETHROUGH;
			// The vector always spans the full distance, even for a resumed trace, so that
			// fractions and slopes keep the same scale across portals.
			Trace = {start.X, start.Y, end.X - start.X, end.Y - start.Y};
		}

		bool Run();

	private:
		bool IsOpaqueLine(const Line *line) const;
		FSightOpening ComputeOpening(const Line *line, double x, double y) const;
		bool CollectLine(Line *line);
		int ScanBlock(int x, int y);
		bool CrossLine(const FIntercept &in);
		bool WalkIntercepts();
		// With SF_IGNOREWATERBOUNDARY, 3D floors that are not solid are left out entirely.
		bool FloorUsable(const F3DFloor *rover) const
		{
			if (!(rover->flags & FF_EXISTS)) return false;
			return !(Flags & SF_IGNOREWATERBOUNDARY) || (rover->flags & FF_SOLID);
		}
	};

	bool FSightTrace::IsOpaqueLine(const Line *line) const
	{
		// The back sector is tested first; one-sided lines are opaque whatever their flags are.
		if (line->backsector == nullptr || !(line->flags & ML_TWOSIDED) || (line->flags & ML_BLOCKSIGHT))
			return true;
		if (!(line->flags & ML_BLOCKEVERYTHING)) return false;
		if (!(Flags & SF_SEEPASTBLOCKEVERYTHING)) return true;
		// With this flag every block-everything line is transparent. Without it, only a line whose
		// impact special runs a script on this map (map argument 0 or this level's number) lets
		// sight through.
		if (Flags & SF_SEEPASTSHOOTABLELINES) return false;
		// A shot could open it: an impact script of this map.
		const bool opens =
		    (line->activation & LINE_ACTIVATE_IMPACT) &&
		    (line->special == SPECIAL_ACS_EXECUTE || line->special == SPECIAL_ACS_EXECUTEALWAYS) &&
		    (line->args[1] == 0 || line->args[1] == Level->levelnum);
		return !opens;
	}

	FSightOpening FSightTrace::ComputeOpening(const Line *line, double x, double y) const
	{
		FSightOpening open;
		const Sector *front = line->frontsector, *back = line->backsector;
		const bool connect = (line->flags & ML_PORTALCONNECT) != 0;
		if (back == nullptr)
		{
			if (!connect || front == nullptr) return open;
			// On a one-sided portal line, an open plane portal leaves that end of the gap
			// unlimited and records which plane passes.
			if (!PlanePortalBlocksSight(front, SECTOR_CEILING))
			{
				open.top = OPEN_MARKER;
				open.portalflags |= 1;
			}
			if (!PlanePortalBlocksSight(front, SECTOR_FLOOR))
			{
				open.bottom = -OPEN_MARKER;
				open.portalflags |= 4;
			}
			if (open.top == 0) open.top = front->floorplane.ZatPoint(x, y);
			if (open.bottom == 0) open.bottom = front->ceilingplane.ZatPoint(x, y);
			return open;
		}
		double fc = 0, ff = 0, bc = 0, bf = 0;
		if (connect)
		{
			if (!PlanePortalBlocksSight(front, SECTOR_CEILING)) fc = OPEN_MARKER, open.portalflags |= 1;
			if (!PlanePortalBlocksSight(back, SECTOR_CEILING)) bc = OPEN_MARKER, open.portalflags |= 2;
			if (!PlanePortalBlocksSight(front, SECTOR_FLOOR)) ff = -OPEN_MARKER, open.portalflags |= 4;
			if (!PlanePortalBlocksSight(back, SECTOR_FLOOR)) bf = -OPEN_MARKER, open.portalflags |= 8;
		}
		// A value of 0 means no portal has set this height, so the real plane height at the
		// crossing point is used.
		if (fc == 0) fc = front->ceilingplane.ZatPoint(x, y);
		if (bc == 0) bc = back->ceilingplane.ZatPoint(x, y);
		if (ff == 0) ff = front->floorplane.ZatPoint(x, y);
		if (bf == 0) bf = back->floorplane.ZatPoint(x, y);
		open.bottom = std::max(ff, bf);
		open.top = std::min(fc, bc);
		open.range = open.bottom < open.top;
		return open;
	}

	bool FSightTrace::CollectLine(Line *line)
	{
		// A line can be listed in several blocks; the stamp lets each trace take it just once.
		if (line->validcount == validcount) return true;
		line->validcount = validcount;
		// The side test of PointOnTraceSide, inline: it runs for every line of every block walked.
		auto side = [](double x, double y, double ox, double oy, double dx, double dy)
		{ return (y - oy) * dx + (ox - x) * dy > SIDE_EPSILON; };
		const DVector2 &a = line->v1->p, &b = line->v2->p;
		// Both ends of the line on one side of the trace means no crossing. The second test asks
		// the same of the trace's ends against the line, since the infinite trace may cross where
		// the real one does not reach.
		if (side(a.X, a.Y, Trace.x, Trace.y, Trace.dx, Trace.dy) ==
		    side(b.X, b.Y, Trace.x, Trace.y, Trace.dx, Trace.dy))
			return true;
		const double ldx = line->delta.X, ldy = line->delta.Y;
		if (side(Trace.x, Trace.y, a.X, a.Y, ldx, ldy) ==
		    side(Trace.x + Trace.dx, Trace.y + Trace.dy, a.X, a.Y, ldx, ldy))
			return true;
		// An opaque line ends the trace at once, without sorting. Once a linked portal has been
		// seen this shortcut is off: the opaque line is kept, so that portals in front of it are
		// still queued when the intercepts are walked.
		if (!portalfound && IsOpaqueLine(line)) return false;
		SightCounts[SIGHTCOUNT_LINES]++;
		FIntercept &in = Scratch.intercepts[Scratch.intercepts.Reserve(1)];
		// The real fraction is computed in WalkIntercepts, so a trace that stops early never pays
		// for it.
		in.frac = 0;
		in.isLine = true;
		in.done = false;
		in.d.line = line;
		return true;
	}

	int FSightTrace::ScanBlock(int x, int y)
	{
		// A trace through a block corner at the map's edge also looks at the blocks beside the
		// corner, which may lie off the map: nothing is there.
		if (unsigned(x) >= unsigned(Level->blockmapWidth) || unsigned(y) >= unsigned(Level->blockmapHeight))
			return 1;
		// Stays set for the rest of the trace, and must be updated before this block's lines are
		// collected.
		portalfound = portalfound || BlockHasLinkedPortal(Level, x, y);
		int result = 1;
		const unsigned index = unsigned(y) * unsigned(Level->blockmapWidth) + unsigned(x);
		if (index < Level->PolyBlockMap.Size())
		{
			for (FPolyBlockLink *link = Level->PolyBlockMap[index]; link != nullptr; link = link->next)
			{
				Polyobj *poly = link->polyobj;
				// A polyobject may be linked into several blocks, so it is stamped like a line.
				if (poly == nullptr || poly->validcount == validcount) continue;
				poly->validcount = validcount;
				for (Line *line : poly->Linedefs)
				{
					if (!CollectLine(line))
					{
						if (!portalfound) return 0;
						result = -1;
					}
				}
			}
		}
		if (Level->blockmapOffsets == nullptr) return result;
		// The leading entry of every block's list is not a line.
		const int32_t *list = &Level->blockmapLump[unsigned(Level->blockmapOffsets[index])] + 1;
		const unsigned numlines = Level->lines.Size();
		for (; *list != -1; list++)
		{
			if (unsigned(*list) >= numlines) continue;
			if (!CollectLine(&Level->lines[unsigned(*list)]))
			{
				if (!portalfound) return 0;
				result = -1;
			}
		}
		return result;
	}

	bool FSightTrace::CrossLine(const FIntercept &in)
	{
		Line *li = in.d.line;
		const double frac = in.frac;
		// With this compatibility flag, lines with the same sector on both sides are passed over.
		if ((Level->compatflags & COMPATF_TRACE) && li->frontsector == li->backsector) return true;

		const double x = Trace.x + frac * Trace.dx, y = Trace.y + frac * Trace.dy;
		FSightOpening open = ComputeOpening(li, x, y);
		if (IsOpaqueLine(li))
		{
			// An opaque line has no gap, but the portal flags survive, so a plane portal above or
			// below it can still be queued.
			open.range = 0;
			if (open.bottom != -OPEN_MARKER) open.bottom = open.top;
		}
		const bool linkedPortal = li->portalindex != -1 && LineHasLinkedPortal(li);
		if (open.range == 0 && open.portalflags == 0 && !linkedPortal) return false;
		// The slopes below divide by the fraction; a line right at the eye cannot narrow the cone.
		if (frac == 0) return true;

		if (open.bottom > -OPEN_MARKER)
		{
			// Raises the lower edge to clear the step. With the eye at 42 and a step of 24 half
			// way, (24 - 42) / 0.5 = -36, which replaces a bottom slope of -42.
			const double slope = (open.bottom - sightstart.Z) / frac;
			if (slope > bottomslope) bottomslope = slope;
		}
		if (open.top < OPEN_MARKER)
		{
			const double slope = (open.top - sightstart.Z) / frac;
			if (slope < topslope) topslope = slope;
		}

		int side = -1;
		auto startSide = [&]()
		{
			const FTraceLine dl = {li->v1->p.X, li->v1->p.Y, li->delta.X, li->delta.Y};
			return PointOnTraceSide(sightstart.X, sightstart.Y, dl);
		};
		if (open.portalflags != 0)
		{
			side = startSide();
			Sector *far;
			uint32_t pf = open.portalflags;
			if (side == 1)
			{
				if (li->backsector == nullptr) return false;
				far = li->frontsector;
				// Swaps front and back bits, so that from here bits 1 and 4 mean the near side and
				// 2 and 8 the far side. For example 9 (front ceiling, back floor) becomes 6.
				pf = ((pf & 1) << 1) | ((pf & 2) >> 1) | ((pf & 4) << 1) | ((pf & 8) >> 1);
			}
			else
			{
				far = li->backsector;
			}
			if (far != nullptr)
			{
				// Only a portal that begins at this line is queued. If the near side passes too,
				// the portal was already open before the line.
				if (portaldir != 0 && (pf & 2) && !(pf & 1))
					AddPortalTask(
					    {frac, topslope, bottomslope, 1, PlanePortalTargetGroup(far, SECTOR_CEILING)});
				if (portaldir != 1 && (pf & 8) && !(pf & 4))
					AddPortalTask(
					    {frac, topslope, bottomslope, 0, PlanePortalTargetGroup(far, SECTOR_FLOOR)});
			}
		}
		if (li->portalindex != -1)
		{
			const int group = LinePortalTargetGroup(li);
			if (group >= 0)
			{
				// The rest of the line is traced in the target group with the cone as it stands;
				// this trace ends here, since what lies behind the line in its own group is not in
				// view.
				AddPortalTask({frac, topslope, bottomslope, portaldir, group});
				return false;
			}
		}
		// Must come after the portal tasks are queued: a line may block this group and still show
		// another.
		if (bottomslope >= topslope || open.range == 0) return false;

		Sector *front = li->frontsector, *back = li->backsector;
		if (Has3DFloors(front) || Has3DFloors(back))
		{
			if (side < 0) side = startSide();
			Sector *passes[2] = {front, back};
			for (int pass = 0; pass < 2; pass++)
			{
				Sector *s = passes[pass];
				if (!Has3DFloors(s)) continue;
				Sector *other = passes[1 - pass];
				// These edges are taken before the loop and are not updated as the floors below
				// narrow the cone.
				const double topz = sightstart.Z + topslope * frac;
				const double bottomz = sightstart.Z + bottomslope * frac;
				for (F3DFloor *rover : s->e->ffloors)
				{
					if ((rover->flags & FF_SEETHROUGH) == myseethrough || !FloorUsable(rover)) continue;
					const double ff_bottom = rover->BottomAt(x, y);
					const double ff_top = rover->TopAt(x, y);
					const double low = (ff_bottom - sightstart.Z) / frac;
					const double high = (ff_top - sightstart.Z) / frac;
					// Floor slopes are compared with the cone: one covering it blocks, one
					// overlapping an edge trims it. A cone of -36 to 14 against a floor of 5 to 20
					// keeps -36 to 5.
					if (high >= topslope)
					{
						if (low <= bottomslope) return false;
						if (low < topslope) topslope = low;
					}
					else if (low <= bottomslope)
					{
						if (high > bottomslope) bottomslope = high;
					}
					else if (Has3DFloors(other))
					{
						// Inside the cone, it blocks only together with an overlapping floor
						// of the other side.
						for (F3DFloor *rb : other->e->ffloors)
						{
							if ((rb->flags & FF_SEETHROUGH) == myseethrough || !FloorUsable(rb)) continue;
							const double bb = rb->BottomAt(x, y), tb = rb->TopAt(x, y);
							if ((bb >= ff_bottom && bb <= ff_top) || (tb <= ff_top && tb >= ff_bottom) ||
							    (tb >= ff_top && bb <= ff_bottom) || (tb <= ff_top && bb >= ff_bottom))
								return false;
						}
					}
					// True only for the sector being left, on the eye's side of the line, and only
					// if the trace knows its edge heights at entry.
					if (s == lastsector && side == pass)
					{
						// Leaving a sector with 3D floors.
						if (lastztop <= ff_bottom && topz > ff_top) topslope = low;
						if (lastzbottom >= ff_top && bottomz < ff_top) bottomslope = high;
					}
					if (bottomslope >= topslope) return false;
				}
			}
			// The sector being entered. It is remembered only when a side has 3D floors; null
			// turns off the tests that compare with the previous line.
			lastsector = side == 0 ? back : front;
		}
		else
		{
			lastsector = nullptr;
		}
		lastztop = sightstart.Z + topslope * frac;
		lastzbottom = sightstart.Z + bottomslope * frac;
		return true;
	}

	bool FSightTrace::WalkIntercepts()
	{
		TDynArray<FIntercept> &list = Scratch.intercepts;
		TDynArray<FIntercept> &sorted = Scratch.sorted;
		sorted.Clear();
		for (FIntercept &in : list)
		{
			const FTraceLine dl = {in.d.line->v1->p.X, in.d.line->v1->p.Y, in.d.line->delta.X,
			                       in.d.line->delta.Y};
			in.frac = InterceptVector(Trace, dl);
			// Drops the crossings before the point where a resumed trace starts.
			if (in.frac >= Startfrac) sorted.Push(in);
		}
		Scratch.merge.Resize(sorted.Size());
		MergeByFraction(sorted.begin(), sorted.Size(), Scratch.merge.begin());
		for (const FIntercept &in : sorted)
		{
			if (!CrossLine(in)) return false;
		}

		Sector *target = seething->CurSector;
		// No line follows the last sector, so its 3D floors are tested here, at the target's own
		// position. At the end of the trace the fraction is 1, hence the slopes are added
		// undivided.
		if (lastsector != nullptr && lastsector == target && Has3DFloors(target))
		{
			const double topz = sightstart.Z + topslope;
			const double bottomz = sightstart.Z + bottomslope;
			const AActor *t = seething;
			for (F3DFloor *rover : target->e->ffloors)
			{
				if (!(rover->flags & FF_EXISTS) || (rover->flags & FF_SEETHROUGH) == myseethrough) continue;
				if ((Flags & SF_IGNOREWATERBOUNDARY) && !(rover->flags & FF_SOLID)) continue;
				const double b = rover->BottomAt(t->pos.X, t->pos.Y);
				const double tp = rover->TopAt(t->pos.X, t->pos.Y);
				// Blocked when both edges of the cone start below the floor and end above its
				// underside; the next test is the same from above.
				if (lastztop <= b && b < topz && lastzbottom <= b && b < bottomz) return false;
				if (lastzbottom >= tp && tp > bottomz && lastztop >= tp && tp > topz) return false;
			}
		}
		return true;
	}

	bool FSightTrace::Run()
	{
		// A fresh stamp makes all lines and polyobjects collectable again, which each portal trace
		// needs.
		validcount++;
		Scratch.intercepts.Clear();

		const double x1 = sightstart.X + Startfrac * Trace.dx;
		const double y1 = sightstart.Y + Startfrac * Trace.dy;
		const double x2 = sightend.X, y2 = sightend.Y;
		// Resumed traces arrive without a sector, so it is looked up at the point where they
		// start.
		if (lastsector == nullptr) lastsector = Level->PointInSector(x1, y1);

		bool checkceiling = true, checkfloor = true, inside3d = false;
		if (Has3DFloors(lastsector))
		{
			// A 3D floor above the eye hides the ceiling portal and one below hides the floor
			// portal. An eye inside a 3D floor sees neither and switches which floors block.
			for (F3DFloor *rover : lastsector->e->ffloors)
			{
				if (!FloorUsable(rover)) continue;
				const double bottom = rover->BottomAt(sightstart.X, sightstart.Y);
				const double top = rover->TopAt(sightstart.X, sightstart.Y);
				if (top > sightstart.Z)
				{
					checkceiling = false;
					if (bottom <= sightstart.Z)
					{
						myseethrough = rover->flags & FF_SEETHROUGH;
						inside3d = true;
						break;
					}
				}
				else if (bottom <= sightstart.Z)
				{
					checkfloor = false;
				}
			}
		}
		if (!inside3d)
		{
			if (portaldir != 0 && checkceiling && !PlanePortalBlocksSight(lastsector, SECTOR_CEILING))
				AddPortalTask(
				    {0, topslope, bottomslope, 1, PlanePortalTargetGroup(lastsector, SECTOR_CEILING)});
			if (portaldir != 1 && checkfloor && !PlanePortalBlocksSight(lastsector, SECTOR_FLOOR))
				AddPortalTask(
				    {0, topslope, bottomslope, 0, PlanePortalTargetGroup(lastsector, SECTOR_FLOOR)});
		}

		const double xt1 = (x1 - Level->blockmapOrigin.X) / BLOCK_UNITS;
		const double yt1 = (y1 - Level->blockmapOrigin.Y) / BLOCK_UNITS;
		const double xt2 = (x2 - Level->blockmapOrigin.X) / BLOCK_UNITS;
		const double yt2 = (y2 - Level->blockmapOrigin.Y) / BLOCK_UNITS;
		int mapx = TraceBlock(xt1), mapy = TraceBlock(yt1);
		const int mapex = TraceBlock(xt2), mapey = TraceBlock(yt2);

		int mapxstep, mapystep;
		double partialx, partialy, xstep, ystep;
		AxisStep(mapx, mapex, xt1, xt2, yt2 - yt1, mapxstep, partialx, ystep);
		double yintercept = yt1 + partialx * ystep;
		AxisStep(mapy, mapey, yt1, yt2, xt2 - xt1, mapystep, partialy, xstep);
		double xintercept = xt1 + partialy * xstep;

		// A trace at 45 degrees through a block corner: both axes step at once.
		if (std::fabs(xstep) == 1 && std::fabs(ystep) == 1)
		{
			if (ystep < 0) partialx = 1 - partialx;
			if (xstep < 0) partialy = 1 - partialy;
			if (partialx == partialy)
			{
				xintercept = xt1;
				yintercept = yt1;
			}
		}

		const unsigned width = unsigned(Level->blockmapWidth), height = unsigned(Level->blockmapHeight);
		bool offTheMap = false;
		for (int steps = 0; steps < MAX_BLOCK_STEPS; steps++)
		{
			if (unsigned(mapx) >= width || unsigned(mapy) >= height)
			{
				// Only a start outside the blockmap fails the check; a trace that leaves the map
				// later is still judged by the lines gathered so far.
				offTheMap = steps == 0;
				break;
			}
			const int res = ScanBlock(mapx, mapy);
			if (res == 0)
			{
				SightCounts[SIGHTCOUNT_EARLYSTOP]++;
				return false;
			}
			if (res == -1)
			{
				SightCounts[SIGHTCOUNT_WALKS]++;
				WalkIntercepts();
				return false;
			}
			// Tested after the scan, so the target's own block is always included.
			if (mapxstep == 0 && mapystep == 0) break;
			// The next crossing of a column edge lies in the current row, so the trace moves in x;
			// the line after asks the same for y. Both true means a corner, and neither means the
			// walk has lost the line.
			const bool a = TraceBlock(yintercept) == mapy;
			const bool b = TraceBlock(xintercept) == mapx;
			if (a && b)
			{
				SightCounts[SIGHTCOUNT_CORNERS]++;
				// The trace passes the corner itself: both neighbours count.
				if (ScanBlock(mapx + mapxstep, mapy) == 0 || ScanBlock(mapx, mapy + mapystep) == 0)
				{
					SightCounts[SIGHTCOUNT_EARLYSTOP]++;
					return false;
				}
			}
			else if (!a && !b)
			{
				SightCounts[SIGHTCOUNT_LOSTBLOCK]++;
				return false;
			}
			if (a)
			{
				yintercept += ystep;
				mapx += mapxstep;
				// Each axis stops at the target's block; the walk ends when both have stopped.
				if (mapx == mapex) mapxstep = 0;
			}
			if (b)
			{
				xintercept += xstep;
				mapy += mapystep;
				if (mapy == mapey) mapystep = 0;
			}
		}

		SightCounts[SIGHTCOUNT_WALKS]++;
		const bool seen = WalkIntercepts();
		if (offTheMap) return false;
		const Sector *target = seething->CurSector;
		// An unbroken line is not enough: the trace must have run in the target's own portal
		// group, otherwise it only reached a shifted image of its position.
		return seen && target != nullptr && portalgroup == target->PortalGroup;
	}

	int GroupOf(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// Whether the height-transfer sector of `a`'s sector puts a water surface between a and b.
	bool BehindWaterSurface(const AActor *a, const AActor *b)
	{
		const Sector *sec = a->CurSector;
		if (sec == nullptr || sec->heightsec == nullptr || (sec->MoreFlags & SECMF_IGNOREHEIGHTSEC))
			return false;
		const Sector *h = sec->heightsec;
		const double atop = a->pos.Z + a->Height, btop = b->pos.Z + b->Height;
		// One actor is wholly under the lower surface and the other wholly above it; an actor that
		// breaks the surface can be seen.
		if (atop <= h->floorplane.ZatPoint(a->pos.X, a->pos.Y) &&
		    b->pos.Z >= h->floorplane.ZatPoint(b->pos.X, b->pos.Y))
			return true;
		if (a->pos.Z >= h->ceilingplane.ZatPoint(a->pos.X, a->pos.Y) &&
		    btop <= h->ceilingplane.ZatPoint(b->pos.X, b->pos.Y))
			return true;
		return false;
	}

	bool CheckSightTimed(AActor *t1, AActor *t2, int flags)
	{
		if (t1 == nullptr || t2 == nullptr) return false;
		if ((t2->flags8 & AF8_MVISBLOCKED) && !(flags & SF_IGNOREVISIBILITY)) return false;
		FLevelLocals *level = t1->Level;
		if (level == nullptr || t1->CurSector == nullptr || t2->CurSector == nullptr) return false;

		const TDynArray<uint8_t> &reject = level->rejectMatrix;
		if (!reject.IsEmpty())
		{
			// One bit per ordered pair of sectors. With 10 sectors, looker in 3 and target in 5, n
			// = 35: byte 4, bit 3. The 64-bit product cannot wrap, and a pair beyond the end of a
			// short matrix counts as not rejected.
			const uint64_t n = uint64_t(unsigned(t1->CurSector->Index())) * level->sectors.Size() +
			                   uint64_t(unsigned(t2->CurSector->Index()));
			if (n / 8 < reject.Size() && (reject[unsigned(n / 8)] & (1u << (n & 7))))
			{
				SightCounts[SIGHTCOUNT_REJECT]++;
				return false;
			}
		}

		if (!(flags & SF_IGNOREVISIBILITY))
		{
			if ((t2->renderflags & ARF1_INVISIBLE) || (t2->flags8 & AF8_MINVISIBLE) ||
			    !::IsVisible(t2->RenderStyle, t2->Alpha))
			{
				// An invisible target is noticed for 51 of 256 values, about one check in five.
				// The number is drawn only at this point, so moving the test past others changes
				// how often the generator advances. Bots use their own stream and leave the other
				// untouched.
				FNamedRNG &rng = level->BotsThinking ? pr_botchecksight : pr_checksight;
				if ((rng.GenRand32() & 255) > 50) return false;
			}
		}

		if (!(flags & SF_IGNOREWATERBOUNDARY))
		{
			if (BehindWaterSurface(t1, t2) || BehindWaterSurface(t2, t1)) return false;
		}

		Scratch.portals.Clear();
		validcount++;
		// The eye sits at three quarters of the height: 42 for an actor 56 tall.
		const double eye = t1->pos.Z + t1->Height * 0.75;
		Sector *eyesector = nullptr;
		t1->GetPortalEyePosition(t1->Height * 0.75, &eyesector);
		if (eyesector == nullptr) eyesector = t1->CurSector;
		const int group = eyesector->PortalGroup;
		const double top = t2->pos.Z + t2->Height - eye, bottom = t2->pos.Z - eye;

		// Moves the actor's position into the coordinates of group g; the eye and the target must
		// both be shifted to the same group before a trace.
		auto startIn = [&](int g)
		{ return DVector2(t1->pos.X, t1->pos.Y) + PortalDisplacement(level, GroupOf(t1), g); };
		auto endIn = [&](int g)
		{ return DVector2(t2->pos.X, t2->pos.Y) + PortalDisplacement(level, GroupOf(t2), g); };

		FSightTrace trace(level, t2, flags);
		{
			const DVector2 s = startIn(group);
			trace.Prepare(DVector3(s.X, s.Y, eye), endIn(group), 0, top, bottom, eyesector, -1, group);
			if (trace.Run()) return true;
		}

		const DVector2 delta = endIn(GroupOf(t1)) - DVector2(t1->pos.X, t1->pos.Y);
		const double dist = delta.Length();
		// The size is read again each time, because a run may add tasks that this loop must also
		// handle.
		for (unsigned i = 0; i < Scratch.portals.Size(); i++)
		{
			FSightPortalTask &task = Scratch.portals[i];
			// Just past the portal; coincident actors in two groups have no distance to step by.
			if (dist > 0) task.frac += 1 / dist;
			const FSightPortalTask copy = task; // the run may grow the list
			const DVector2 s = startIn(copy.portalgroup);
			trace.Prepare(DVector3(s.X, s.Y, eye), endIn(copy.portalgroup), copy.frac, copy.topslope,
			              copy.bottomslope, nullptr, copy.direction, copy.portalgroup);
			if (trace.Run()) return true;
		}
		return false;
	}
} // namespace

bool CheckSight(AActor *t1, AActor *t2, int flags)
{
	// Two clock reads cost about as much as a short sight line: they are made only while the
	// "sight" statistics page, which alone shows the time, is on.
	if (!SightPage.Active) return CheckSightTimed(t1, t2, flags);
	FSightClock clock;
	return CheckSightTimed(t1, t2, flags);
}

void ResetSightCounters(bool full)
{
	// A full reset forgets older peaks, but the period just ended still counts as the first new
	// one. The maximum must be taken before SightTime is cleared; it is the largest total between
	// two resets, not the longest single check.
	if (full) SightMaxTime = 0;
	SightMaxTime = std::max(SightMaxTime, SightTime);
	SightTime = 0;
	for (int &count : SightCounts)
		count = 0;
}

int SightCounter(int which)
{
	// An index out of range gives 0 instead of reading outside the array.
	return which >= 0 && which < SIGHTCOUNT_COUNT ? SightCounts[which] : 0;
}
