// The BSP walk of a view: the tree front to back from the eye, subtrees and segs tested against
// the angle clipper, the directions behind solid walls closed, each visible seg handed to wall
// processing and each newly reached sector to flat processing. It also keeps the automap's
// record of what the player has seen.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "presentation/renderview/polyobjpieces.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/particle.h"
#include "simulation/records/polyobj.h"
#include "simulation/records/actor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/viewposition.h"
#include "simulation/world/portals.h"
#include "presentation/hwrenderer/dither.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/missingtexturefills.h"

EXTERN_CVAR(Bool, gl_render_walls);
EXTERN_CVAR(Bool, gl_render_flats);
EXTERN_CVAR(Bool, gl_multithread);
// Things and particles left out of the view: only the level's own geometry is drawn.
CVAR(Bool, gl_render_things, true, 0, nullptr);
CVAR(Bool, r_radarclipper, false, CVF_Archive | CVF_ServerInfo | CVF_Cheat,
     "Use the horizontal clipper from camera->tracer's perspective");

namespace
{
	// The clipper's part of the walk, timed apart from the rest of it.
	template <class F> auto ClipTimed(F &&work)
	{
		HWRenderTimer timer(rtClip);
		return work();
	}

	// A camera's view-position flag (absolute offset): a view that may leave the level is walked
	// in the order its radar origin sees.
	constexpr int32_t ViewPosRadarOrigin = 0x2;

	// deathmatch belongs to the game rules; read by name.
	bool DeathmatchOn()
	{
		FBaseCVar *var = FindConsoleVariable("deathmatch");
		return var != nullptr && var->GetValueAs(CVAR_Int).Int != 0;
	}

	HWSceneJobQueue &SceneJobs()
	{
		static HWSceneJobQueue queue;
		return queue;
	}

	constexpr uint16_t SectorDrawnFlag = 0x80;
	constexpr uint16_t SubsectorSeenFlag = 0x2;

	// The automap's marks: with the worker running they wait, as its wall and flat processing
	// reads the flag words they go into.
	void MarkDrawn(HWDrawInfo &di, Sector *sector)
	{
		if (di.Multithread)
			di.PendingDrawnSectors.push_back(sector);
		else
			sector->MoreFlags |= SectorDrawnFlag;
	}
	void MarkMapped(HWDrawInfo &di, Line *line)
	{
		if (di.Multithread)
			di.PendingMappedLines.push_back(line);
		else
			line->flags |= ML_MAPPED;
	}
	// After the worker has ended.
	void ApplyPendingMarks(HWDrawInfo &di)
	{
		for (Sector *sector : di.PendingDrawnSectors)
			sector->MoreFlags |= SectorDrawnFlag;
		for (Line *line : di.PendingMappedLines)
			line->flags |= ML_MAPPED;
		di.PendingDrawnSectors.clear();
		di.PendingMappedLines.clear();
	}

} // namespace

void HWDrawInfo::RenderBSP(void *root, FRenderState &state)
{
	NodeBoxes = PolyobjPieces.NodeBoxesFor(Level);
	DitheredSidesPending = !HW_DitherMarks().Empty();
	// Radar clipping: the walk also tracks what its origin sees, and is ordered from there.
	RadarOn = *r_radarclipper && Level != nullptr && !(Level->flags3 & LEVEL3_NOFOGOFWAR);
	DVector2 origin(Viewpoint.Pos.X, Viewpoint.Pos.Y);
	if (RadarOn)
	{
		// The radar looks from the camera's tracked actor, or from the camera itself without
		// one; a tracer on its way out counts as none (the camera's own record is left as it is).
		DVector2 radarOrigin = origin;
		if (const AActor *camera = Viewpoint.ViewActor)
		{
			const AActor *tracked = camera->tracer;
			if (tracked == nullptr || (tracked->ObjectFlags & OF_Destroyed)) tracked = camera;
			radarOrigin = DVector2(tracked->pos.X, tracked->pos.Y);
			// The walk is ordered from there only in a view that may leave the level, where no
			// wall closes a direction: elsewhere a far wall walked first would hide a near one.
			if (CameraSectorView && camera->ViewPos != nullptr &&
			    (camera->ViewPos->ViewFlags & ViewPosRadarOrigin))
				origin = radarOrigin;
		}
		Radar->ownOrigin = true;
		Radar->originX = radarOrigin.X;
		Radar->originY = radarOrigin.Y;
		RadarKeepsSeen = !DeathmatchOn();
	}
	FixedViewPos[0] = int32_t(std::clamp(origin.X * 65536.0, -2147483648.0, 2147483647.0));
	FixedViewPos[1] = int32_t(std::clamp(origin.Y * 65536.0, -2147483648.0, 2147483647.0));
	validcount++;
	// A new stamp makes every mark of the walk stale; when the count wraps, the marks start
	// afresh, so an old stamp can never pass for the new.
	if (++WalkStamp == 0)
	{
		std::fill(VertexAngles.begin(), VertexAngles.end(), VertexAngle{});
		std::fill(SectorStamps.begin(), SectorStamps.end(), 0u);
		std::fill(LineStamps.begin(), LineStamps.end(), 0u);
		WalkStamp = 1;
	}
	VertexAngles.resize(Level->vertexes.Size());
	SectorStamps.resize(Level->sectors.Size());
	LineStamps.resize(Level->lines.Size());
	WalkState = &state;
	DitherCandidates.clear();
	CollectDither = HW_CollectsDitherCandidates(Viewpoint);
	Multithread = *gl_multithread;
	if (Multithread)
	{
		SceneJobs().Reset();
		HWScenePool::Get().Start([](void *di) { static_cast<HWDrawInfo *>(di)->RunSceneJobs(); }, this);
	}
	// The worker ends with the end job, also when the walk fails, and its own error comes back
	// here through its future.
	auto finishWorker = [this]
	{
		if (!Multithread) return;
		Multithread = false;
		SceneJobs().Push({HWSceneJob::JobEnd, nullptr, nullptr});
		HWRenderTimer waitTimer(rtMainWait);
		AwaitWorker();
		ApplyPendingMarks(*this);
	};
	try
	{
		HWRenderTimer bspTimer(rtBsp);
		if (OrthoView && !RadarOn)
			VisitOrthoArea(state);
		else if (root == nullptr)
		{
			if (Level->subsectors.Size() > 0) VisitSubsector(&Level->subsectors[0], state);
		}
		else
			VisitNode(root, state);
	}
	catch (...)
	{
		if (Multithread)
		{
			Multithread = false;
			SceneJobs().Push({HWSceneJob::JobEnd, nullptr, nullptr});
			// The walk's own error is the one to report.
			try
			{
				AwaitWorker();
			}
			catch (...)
			{
			}
			ApplyPendingMarks(*this);
		}
		throw;
	}
	finishWorker();
	HW_TraceDitherCandidates(Viewpoint, DitherCandidates);
	rsWalls += int32_t(WallsProcessed);
	rsFlats += int32_t(FlatsProcessed);
}

void HWDrawInfo::QueueJob(const HWSceneJob &job, FRenderState &state)
{
	if (Multithread)
	{
		if (SceneJobs().Push(job)) return;
		// A full queue: the worker finishes what it has and the walk goes on alone.
		Multithread = false;
		SceneJobs().Push({HWSceneJob::JobEnd, nullptr, nullptr});
		AwaitWorker();
		ApplyPendingMarks(*this);
	}
	RunJob(job, state);
}

void HWDrawInfo::AwaitWorker()
{
	HWScenePool::Get().Wait();
}

void HWDrawInfo::RunJob(const HWSceneJob &job, FRenderState &state)
{
	if (job.kind == HWSceneJob::JobFlats)
	{
		HWRenderTimer timer(rtFlatSetup);
		Sector *sector = static_cast<Sector *>(job.a);
		HW_FlatVertices().CheckFlatVertexUpdate(state, sector);
		HWFlatPiece::FromSector(this, state, DrawnSector(sector, false));
		FlatsProcessed++;
	}
	else if (job.kind == HWSceneJob::JobThings)
	{
		HWRenderTimer timer(rtSpriteSetup);
		HWSpritePiece::FromSector(this, state, static_cast<Sector *>(job.a));
		SpritesProcessed++;
	}
	else if (job.kind == HWSceneJob::JobParticles)
	{
		HWRenderTimer timer(rtSpriteSetup);
		HWSpritePiece::FromSubsectorParticles(this, state, static_cast<Subsector *>(job.a));
	}
	else if (job.kind == HWSceneJob::JobWall)
	{
		HWRenderTimer timer(rtWallSetup);
		Subsector *sub = static_cast<Subsector *>(job.a);
		Seg *seg = static_cast<Seg *>(job.b);
		Sector *front = DrawnSector(sub->sector, false);
		Sector *back = seg->backsector;
		if (back != nullptr)
			back = back->sectornum == front->sectornum ? front : DrawnSector(back, true);
		else
			back = LinePortalExitSector(seg, front);
		HWWallTarget target{Level, this, LightMode};
		HWWallPiece::BuildFromSeg(target, state, seg, front, back);
		WallsProcessed++;
	}
}

Sector *HWDrawInfo::LinePortalExitSector(const Seg *seg, Sector *front)
{
	// The room a level line portal opens into stands behind its line like a back sector: where
	// its floor or ceiling differs from this side's, the side's own upper and lower parts make
	// up the step, as in an opening between two rooms.
	const Line *line = seg->linedef;
	if (line == nullptr || seg->sidedef == nullptr || line->sidedef[0] != seg->sidedef ||
	    !line->isVisualPortal())
		return nullptr;
	const FLinePortal *portal = GetLinePortal(line);
	if (portal == nullptr || portal->mDestination == nullptr || portal->mDestination->frontsector == nullptr)
		return nullptr;
	auto level = [](const Sector *s) { return !s->floorplane.isSlope() && !s->ceilingplane.isSlope(); };
	if (!level(front)) return nullptr;
	Sector *exit = DrawnSector(portal->mDestination->frontsector, true);
	return level(exit) ? exit : nullptr;
}

namespace
{
	void Prefetch(const void *p)
	{
		if (p != nullptr) _mm_prefetch(static_cast<const char *>(p), _MM_HINT_T0);
	}
} // namespace

void HWDrawInfo::PrefetchJobs(const HWSceneJobQueue &queue)
{
	// The walk has just read the records of the jobs it queued, so they sit in its own core's
	// cache and the worker would fetch each of them from farther away, one miss after another,
	// while it builds the piece. Asking for them early overlaps those fetches, in three steps
	// so that no step waits on a record still on its way: the seg and leaf six jobs ahead, what
	// the seg three ahead points to (its record asked for three jobs before), and the line's
	// vertices of the seg after the next.
	if (const HWSceneJob *far = queue.Peek(5))
	{
		Prefetch(far->a);
		Prefetch(far->b);
	}
	if (const HWSceneJob *mid = queue.Peek(2); mid != nullptr && mid->kind == HWSceneJob::JobWall)
	{
		const Seg *seg = static_cast<const Seg *>(mid->b);
		Prefetch(seg->linedef);
		Prefetch(seg->sidedef);
		Prefetch(seg->backsector);
		Prefetch(static_cast<const Subsector *>(mid->a)->sector);
	}
	const HWSceneJob *near = queue.Peek(1);
	if (near == nullptr) return;
	if (near->kind == HWSceneJob::JobWall)
	{
		if (const Line *line = static_cast<const Seg *>(near->b)->linedef)
		{
			Prefetch(line->v1);
			Prefetch(line->v2);
		}
	}
	else if (near->kind == HWSceneJob::JobFlats)
	{
		// A sector's planes and light lie past its first line.
		const char *sector = static_cast<const char *>(near->a);
		for (size_t offset = 64; offset < sizeof(Sector); offset += 64)
			Prefetch(sector + offset);
	}
}

void HWDrawInfo::RunSceneJobs()
{
	// Processing only files pieces: the walk's render state is passed along, never drawn on.
	HWRenderTimer timer(rtWorkerTotal);
	HWSceneJobQueue &queue = SceneJobs();
	HWSceneJob job;
	for (;;)
	{
		if (!queue.Take(job))
		{
			queue.AwaitMore();
			continue;
		}
		if (job.kind == HWSceneJob::JobEnd) return;
		if (job.kind > HWSceneJob::JobEnd) continue;
		PrefetchJobs(queue);
		RunJob(job, *WalkState);
	}
}

void HWDrawInfo::VisitNode(void *node, FRenderState &state)
{
	while (!BspNode::IsSubsector(node))
	{
		const BspNode *bsp = static_cast<const BspNode *>(node);
		const int64_t v = int64_t(int32_t(uint32_t(FixedViewPos[1]) - uint32_t(bsp->y))) * bsp->dx +
		                  int64_t(int32_t(uint32_t(bsp->x) - uint32_t(FixedViewPos[0]))) * bsp->dy;
		const int side = (v >> 32) > 0 ? 1 : 0;
		VisitNode(bsp->children[side], state);
		const float *box = NodeBoxes != nullptr ? NodeBoxes->ChildBox(bsp, side ^ 1) : bsp->bbox[side ^ 1];
		// A subtree holding a leaf a portal requires is entered whatever the clipper says.
		const size_t number = size_t(uint32_t(bsp->Index()));
		const bool required = number < NodeFlags.size() && (NodeFlags[number] & RequiredLeaf);
		if (!required &&
		    !ClipTimed([&] { return Clipper->BoxIsOpen(box) && Vertical->OrthoBoxInPitchRange(box); }))
			return;
		node = bsp->children[side ^ 1];
	}
	VisitSubsector(BspNode::ToSubsector(node), state);
}

void HWDrawInfo::VisitOrthoArea(FRenderState &state)
{
	// The box reaches as far to the sides as the offset's length and the field of view make it;
	// a camera without an offset sees a small square around itself.
	const AActor *camera = Viewpoint.ViewActor;
	if (camera == nullptr) return;
	double r = 100;
	if (camera->ViewPos != nullptr)
	{
		const double length = camera->ViewPos->ViewOffset.Length();
		if (length > 0) r = std::tan(Viewpoint.FovDegrees * M_PI / 360) * length * 3;
	}
	const double x = camera->pos.X, y = camera->pos.Y;
	for (Subsector &sub : Level->subsectors)
	{
		double box[4] = {-1e300, 1e300, 1e300, -1e300}; // top, bottom, left, right
		for (uint32_t i = 0; i < sub.numlines; i++)
			if (const Vertex *v = sub.firstline[i].v1)
			{
				box[0] = std::max(box[0], v->p.Y);
				box[1] = std::min(box[1], v->p.Y);
				box[2] = std::min(box[2], v->p.X);
				box[3] = std::max(box[3], v->p.X);
			}
		if (x + r >= box[2] && y + r >= box[1] && x - r <= box[3] && y - r <= box[0])
			VisitSubsector(&sub, state);
	}
}

void HWDrawInfo::VisitSubsector(Subsector *sub, FRenderState &state)
{
	if (sub->sector == nullptr || (sub->flags & SUBSECTOR_POLYOBJECT) || !SectionVisible(sub)) return;
	const size_t index = size_t(uint32_t(sub->Index()));
	if (index < SceneFlags.size() && (SceneFlags[index] & RequiredLeaf)) ReopenSubsectorRanges(sub);
	if (Clipper->allClosed) return;
	// A view over the walls does not give away a secret not yet found, unless it sees only what
	// the tracked actor does.
	if (CameraSectorView && HW_HidesUnfoundSecret(sub->sector)) return;
	// The leaf is reached when one seg that faces the eye lies in an open direction, and with
	// radar clipping one that faces the radar origin is open from there too (or the automap
	// has the leaf already, outside deathmatch).
	// An orthographic view's leaves all lie in its box: only the radar's test applies to them.
	// A view that may leave the level also needs the leaf's span between its floor and ceiling
	// in an open pitch.
	const bool orthoArea = OrthoView && !RadarOn;
	bool open = orthoArea, seen = !RadarOn, upright = !CameraSectorView || orthoArea;
	const bool remembered = (sub->flags & SubsectorSeenFlag) && RadarKeepsSeen;
	const Sector *own = sub->sector;
	for (uint32_t i = 0; i < sub->numlines && !(open && seen && upright); i++)
	{
		const Seg &seg = sub->firstline[i];
		if (seg.v1 == nullptr || seg.v2 == nullptr) continue;
		const uint32_t s = PseudoOfVertex(seg.v2);
		const uint32_t e = PseudoOfVertex(seg.v1);
		if (!open && int32_t(s - e) < 0 && Clipper->WrappedRangeIsOpen(s, e)) open = true;
		if (!upright)
		{
			const DVector2 a = seg.v1->p, b = seg.v2->p;
			uint32_t lo = Vertical->PitchPseudoOfPoint(a.X, a.Y, own->floorplane.ZatPoint(a.X, a.Y));
			uint32_t hi = Vertical->PitchPseudoOfPoint(a.X, a.Y, own->ceilingplane.ZatPoint(a.X, a.Y));
			upright = PitchRangeIsOpen(lo, hi);
			if (!upright)
			{
				lo = uint32_t(std::min(int32_t(lo), int32_t(Vertical->PitchPseudoOfPoint(
				                                        b.X, b.Y, own->floorplane.ZatPoint(b.X, b.Y)))));
				hi = uint32_t(std::max(int32_t(hi), int32_t(Vertical->PitchPseudoOfPoint(
				                                        b.X, b.Y, own->ceilingplane.ZatPoint(b.X, b.Y)))));
				upright = PitchRangeIsOpen(lo, hi);
			}
		}
		if (!seen)
		{
			const uint32_t rs = Radar->PseudoOfPoint(seg.v2->p.X, seg.v2->p.Y);
			const uint32_t re = Radar->PseudoOfPoint(seg.v1->p.X, seg.v1->p.Y);
			if (int32_t(rs - re) < 0) seen = Radar->WrappedRangeIsOpen(rs, re) || remembered;
		}
	}
	if (!open || !seen || !upright) return;
	// In a portal's view nothing behind its line is drawn, except the segs on the line itself.
	if (ClipPortal != nullptr && !ClipPortal->TestSubsector(sub))
	{
		if (const linebase_t *line = ClipPortal->BoundaryLine())
			HandlePortalLineSegs(sub, DrawnSector(sub->sector, false), line, state);
		return;
	}
	SubsectorsVisited++;
	HW_NoteReachedLeaf(this, sub);

	Sector *sector = sub->render_sector != nullptr ? sub->render_sector : sub->sector;
	MarkDrawn(*this, sector);
	if (FirstReach(sector))
	{
		if (*gl_render_flats) QueueJob({HWSceneJob::JobFlats, sector, nullptr}, state);
		// The things of the leaf's own sector: those standing in it, those reaching into it and
		// those reaching into it across its linked floor and ceiling portals.
		if (*gl_render_things &&
		    (sub->sector->touching_renderthings != nullptr || sub->sector->sectorportal_thinglist != nullptr))
		{
			QueueJob({HWSceneJob::JobThings, sub->sector, nullptr}, state);
			if (CollectDither) HW_AddDitherCandidates(DitherCandidates, sub->sector);
		}
	}
	// The particles and visual thinkers standing in the leaf.
	const unsigned leaf = unsigned(sub->Index());
	if (*gl_render_things && (SubsectorDrawLists.FirstParticle(Level, leaf) != NO_PARTICLE ||
	                          SubsectorDrawLists.VisualThinkers(Level, leaf) != nullptr))
		QueueJob({HWSceneJob::JobParticles, sub, nullptr}, state);

	CurrentSubsector = sub;
	CurrentSector = DrawnSector(sub->sector, false);
	if (PolyobjPieces.InSubsector(Level, sub) != nullptr) HandlePolyobjectSegs(sub, state);
	const linebase_t *boundary = ClipPortal != nullptr ? ClipPortal->BoundaryLine() : nullptr;
	for (uint32_t i = 0; i < sub->numlines; i++)
	{
		Seg *seg = &sub->firstline[i];
		if (seg->linedef == nullptr)
		{
			// A miniseg: the leaf counts as seen once one faces an open direction.
			if (sub->flags & SubsectorSeenFlag) continue;
			const uint32_t s = PseudoOfVertex(seg->v2);
			const uint32_t e = PseudoOfVertex(seg->v1);
			if (Clipper->WrappedRangeIsOpen(s, e) && RadarSees(seg)) sub->flags |= SubsectorSeenFlag;
			continue;
		}
		// A seg seen from behind or in a closed direction is passed over before its side is
		// read (HandleSeg would pass it over too; only the radar clipper needs more of it).
		if (!RadarOn)
		{
			const uint32_t s = PseudoOfVertex(seg->v2);
			const uint32_t e = PseudoOfVertex(seg->v1);
			if (int32_t(s - e) >= 0 || !Clipper->WrappedRangeIsOpen(s, e)) continue;
		}
		if (seg->sidedef != nullptr && (seg->sidedef->Flags & WALLF_POLYOBJ)) continue;
		// The portal's own line hides itself from TestSeg, yet the step its back side makes up
		// into the room the view comes out in is what an eye behind that line sees: its
		// two-sided segs are not asked, here as in a leaf the portal turns away.
		HandleSeg(seg, boundary == nullptr || !ClipTimed([&] { return OnPortalLine(seg, boundary); }), state);
	}
}

bool HW_HidesUnfoundSecret(const Sector *sector)
{
	constexpr uint32_t UnfoundSecret = SECF_SECRET | SECF_WASSECRET;
	return sector != nullptr && (sector->Flags & UnfoundSecret) == UnfoundSecret && !*r_radarclipper;
}

bool HWDrawInfo::OnPortalLine(const Seg *seg, const linebase_t *line)
{
	if (seg->linedef == nullptr || seg->PartnerSeg == nullptr || seg->v1 == nullptr || seg->v2 == nullptr)
		return false;
	auto onLine = [line](const Vertex *v)
	{ return std::abs((v->p.X - line->ax) * line->dy - (v->p.Y - line->ay) * line->dx) <= 1.0 / 65536; };
	return onLine(seg->v1) && onLine(seg->v2);
}

void HWDrawInfo::HandlePortalLineSegs(Subsector *sub, Sector *front, const linebase_t *line,
                                      FRenderState &state)
{
	CurrentSubsector = sub;
	CurrentSector = front;
	for (uint32_t i = 0; i < sub->numlines; i++)
	{
		Seg *seg = &sub->firstline[i];
		if (ClipTimed([&] { return OnPortalLine(seg, line); })) HandleSeg(seg, false, state);
	}
}

void HWDrawInfo::ReopenSubsectorRanges(const Subsector *sub)
{
	ClipTimed(
	    [&]
	    {
		    for (uint32_t i = 0; i < sub->numlines; i++)
		    {
			    const Seg &seg = sub->firstline[i];
			    if (seg.v1 == nullptr || seg.v2 == nullptr) continue;
			    const uint32_t s = PseudoOfVertex(seg.v2);
			    const uint32_t e = PseudoOfVertex(seg.v1);
			    if (int32_t(s - e) >= 0) continue;
			    if (e >= s)
				    Clipper->OpenRangeOutsideGuard(s, e);
			    else
			    {
				    Clipper->OpenRangeOutsideGuard(s, 0xFFFFFFFFu);
				    Clipper->OpenRangeOutsideGuard(0, e);
			    }
		    }
		    Clipper->allClosed = false;
	    });
}

uint32_t HWDrawInfo::PseudoOfVertex(const Vertex *v)
{
	// A polyobject piece's vertices are the view's own, not the level's.
	const size_t index = size_t(uint32_t(v->index));
	if (index >= VertexAngles.size() || &Level->vertexes[unsigned(index)] != v)
		return Clipper->PseudoOfPoint(v->p.X, v->p.Y);
	VertexAngle &stored = VertexAngles[index];
	if (stored.stamp != WalkStamp)
	{
		stored.pseudo = Clipper->PseudoOfPoint(v->p.X, v->p.Y);
		stored.stamp = WalkStamp;
	}
	return stored.pseudo;
}

namespace
{
	// The walk's mark of one of the level's records in `stamps`; a record that is not the
	// level's own carries the mark in its validcount.
	template <class T>
	bool FirstReachOf(T *record, int index, const TDynArray<T> &all, std::vector<uint32_t> &stamps,
	                  uint32_t stamp)
	{
		const size_t i = size_t(uint32_t(index));
		if (i >= stamps.size() || &all[unsigned(i)] != record)
		{
			if (record->validcount == validcount) return false;
			record->validcount = validcount;
			return true;
		}
		if (stamps[i] == stamp) return false;
		stamps[i] = stamp;
		return true;
	}
} // namespace

bool HWDrawInfo::FirstReach(Sector *sector)
{
	return FirstReachOf(sector, sector->sectornum, Level->sectors, SectorStamps, WalkStamp);
}

bool HWDrawInfo::FirstReach(Line *line)
{
	return FirstReachOf(line, line->Index(), Level->lines, LineStamps, WalkStamp);
}

void HWDrawInfo::HandleSeg(Seg *seg, bool portalclip, FRenderState &state)
{
	const uint32_t s = PseudoOfVertex(seg->v2);
	const uint32_t e = PseudoOfVertex(seg->v1);
	if (RadarOn && seg->sidedef != nullptr) CloseRadarBehind(seg);
	if (int32_t(s - e) >= 0) return; // edge-on or seen from behind
	if (!ClipTimed([&] { return Clipper->WrappedRangeIsOpen(s, e); })) return;
	if (seg->sidedef == nullptr) return;
	if (CameraSectorView)
	{
		// Between the front sector's floor and ceiling at the seg's ends, in an open pitch.
		const DVector2 a = seg->v1->p, b = seg->v2->p;
		const Secplane &floor = CurrentSector->floorplane, &ceiling = CurrentSector->ceilingplane;
		const int32_t f1 = int32_t(Vertical->PitchPseudoOfPoint(a.X, a.Y, floor.ZatPoint(a.X, a.Y)));
		const int32_t f2 = int32_t(Vertical->PitchPseudoOfPoint(b.X, b.Y, floor.ZatPoint(b.X, b.Y)));
		const int32_t c1 = int32_t(Vertical->PitchPseudoOfPoint(a.X, a.Y, ceiling.ZatPoint(a.X, a.Y)));
		const int32_t c2 = int32_t(Vertical->PitchPseudoOfPoint(b.X, b.Y, ceiling.ZatPoint(b.X, b.Y)));
		if (!PitchRangeIsOpen(uint32_t(std::min(f1, f2)), uint32_t(std::max(c1, c2)))) return;
	}
	if (portalclip && ClipPortal != nullptr && !ClipPortal->TestSeg(seg, Viewpoint.Pos.X, Viewpoint.Pos.Y))
		return;
	// The automap learns of the leaf only as far as the radar origin sees.
	if (!(CurrentSubsector->flags & SubsectorSeenFlag) && RadarSees(seg))
		CurrentSubsector->flags |= SubsectorSeenFlag;

	Line *line = seg->linedef;
	Sector *back = nullptr;
	// A view that may leave the level can see over any wall: no wall hides a direction. Nor does
	// a wall drawn dithered, which shows what stands behind it.
	const bool hides =
	    !CameraSectorView && !(DitheredSidesPending && HW_DitherMarks().SideMarked(seg->sidedef));
	if (seg->backsector == nullptr)
	{
		if (hides) ClipTimed([&] { Clipper->CloseWrappedRange(s, e); });
		MarkMapped(*this, line);
	}
	else if (seg->backsector->sectornum == CurrentSector->sectornum)
	{
		// A line with this sector on both sides shows only its middle texture, or the view
		// through its portal.
		back = CurrentSector;
		if (seg->sidedef->GetTexture(SIDE_MID).GetIndex() <= 0 && !line->isVisualPortal())
		{
			FirstReach(line);
			return;
		}
		MarkMapped(*this, line);
	}
	else
	{
		SettleForcedArea(seg);
		back = DrawnSector(seg->backsector, true);
		if (hides && R_BackSectorCloses(Level, seg->sidedef, CurrentSector, back, line->v1, line->v2))
			ClipTimed([&] { Clipper->CloseWrappedRange(s, e); });
		MarkMapped(*this, line);
	}
	// A line split into several segs is drawn whole by its first visible one.
	if (!FirstReach(line)) return;
	if (!*gl_render_walls) return;
	if (Multithread)
	{
		QueueJob({HWSceneJob::JobWall, CurrentSubsector, seg}, state);
		return;
	}
	HWRenderTimer timer(rtWallSetup);
	HWWallTarget target{Level, this, LightMode};
	HWWallPiece::BuildFromSeg(target, state, seg, CurrentSector, back);
	WallsProcessed++;
}

void HWDrawInfo::SettleForcedArea(const Seg *seg)
{
	if (InArea != AreaForced) return;
	const int area = R_CheckTransferFloorCover(seg->v1, seg->v2, CurrentSector, seg->backsector);
	if (area != AreaForced) InArea = area;
}

bool HWDrawInfo::RadarSees(const Seg *seg) const
{
	if (!RadarOn) return true;
	const uint32_t rs = Radar->PseudoOfPoint(seg->v2->p.X, seg->v2->p.Y);
	const uint32_t re = Radar->PseudoOfPoint(seg->v1->p.X, seg->v1->p.Y);
	return Radar->WrappedRangeIsOpen(rs, re);
}

void HWDrawInfo::CloseRadarBehind(Seg *seg)
{
	const uint32_t rs = Radar->PseudoOfPoint(seg->v2->p.X, seg->v2->p.Y);
	const uint32_t re = Radar->PseudoOfPoint(seg->v1->p.X, seg->v1->p.Y);
	if (int32_t(rs - re) >= 0) return; // not facing the radar origin
	if (seg->backsector == nullptr)
	{
		Radar->CloseWrappedRange(rs, re);
		return;
	}
	if ((seg->sidedef->Flags & WALLF_POLYOBJ) || seg->backsector->sectornum == CurrentSector->sectornum)
		return;
	SettleForcedArea(seg);
	Sector *back = DrawnSector(seg->backsector, true);
	const Line *line = seg->linedef;
	if (R_BackSectorCloses(Level, seg->sidedef, CurrentSector, back, line->v1, line->v2))
		Radar->CloseWrappedRange(rs, re);
}

void HWDrawInfo::HandlePolyobjectSegs(Subsector *sub, FRenderState &state)
{
	struct Near
	{
		double distance;
		const FPolySeg *seg;
	};
	std::vector<Near> order;
	const DVector2 eye(Viewpoint.Pos.X, Viewpoint.Pos.Y);
	for (const FPolyPiece *piece = PolyobjPieces.InSubsector(Level, sub); piece != nullptr;
	     piece = piece->pnext)
		for (const FPolySeg &ps : piece->segs)
		{
			if (ps.side == nullptr || ps.side->linedef == nullptr) continue;
			// The distance from the eye to the piece of line.
			const DVector2 d = ps.end - ps.start;
			const double length2 = d.X * d.X + d.Y * d.Y;
			double t = length2 > 0 ? ((eye - ps.start).X * d.X + (eye - ps.start).Y * d.Y) / length2 : 0;
			t = std::clamp(t, 0.0, 1.0);
			const DVector2 nearest = ps.start + d * t;
			order.push_back({(nearest - eye).Length(), &ps});
		}
	std::stable_sort(order.begin(), order.end(),
	                 [](const Near &a, const Near &b) { return a.distance < b.distance; });
	for (const Near &n : order)
	{
		const FPolySeg &ps = *n.seg;
		Line *line = ps.side->linedef;
		Vertex &v1 = PolyVertices.emplace_back();
		Vertex &v2 = PolyVertices.emplace_back();
		v1.p = ps.start;
		v2.p = ps.end;
		Seg &seg = PolySegs.emplace_back();
		seg.v1 = &v1;
		seg.v2 = &v2;
		seg.sidedef = ps.side;
		seg.linedef = line;
		seg.frontsector = sub->sector;
		// A two-sided polyobject line shows only its middle, with its own sector behind it.
		seg.backsector = line->sidedef[0] != nullptr && line->sidedef[1] != nullptr ? sub->sector : nullptr;
		seg.subsector = sub;
		seg.segnum = -1 - int32_t(PolySegs.size());
		HandleSeg(&seg, true, state);
	}
}
