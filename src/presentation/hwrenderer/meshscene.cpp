// The level-mesh view: the level's walls and flats are on the GPU already, in the mesh's draw lists
// (0 and 1 the level, 2 its portal surfaces, 3 what is see-through), and are drawn from there
// without a BSP walk. The portal surfaces the eye can see, walls and sector planes, are found by
// occlusion queries against the mesh's own depth.
#include "presentation/hwrenderer/meshscene.h"
#include "presentation/renderview/subsectordrawlists.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/renderstate.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/records/actor.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/particle.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/renderview/spritelight.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/world/portals.h"

EXTERN_CVAR(Bool, gl_portals);
EXTERN_CVAR(Float, r_actorspriteshadowdist);

HWMeshSceneSource *MeshSceneSource = nullptr;

void HW_InstallMeshSceneSource(HWMeshSceneSource *source)
{
	MeshSceneSource = source;
}

namespace
{
	// The portal surfaces lie in their openings: pulled back by a slope and a unit, they neither
	// hide nor are hidden by the walls they share an edge with.
	constexpr float PortalBiasFactor = 1, PortalBiasUnits = 128;
	constexpr int PortalQueryEffect = 4;
	constexpr float TranslucentBiasFactor = -1, TranslucentBiasUnits = -16;
} // namespace

void HWDrawInfo::BuildMeshScene(FRenderState &state)
{
	MeshScene = true;
	FixedViewPos[0] = int32_t(std::lround(Viewpoint.Pos.X * 65536));
	FixedViewPos[1] = int32_t(std::lround(Viewpoint.Pos.Y * 65536));
	MeshPortalWalls.clear();
	MeshSceneSource->CollectPortalWalls(Level, MeshPortalWalls);

	// Every thing of the level, its shadow first where it casts one near enough.
	const double reach = *r_actorspriteshadowdist;
	TThinkerIterator<AActor> it(Level, MAX_STATNUM + 1);
	for (AActor *actor = it.Next(); actor != nullptr; actor = it.Next())
	{
		if (actor->IsDestroyed() || actor->CurSector == nullptr) continue;
		if (ThingCastsSpriteShadow(actor) && (actor->pos - Viewpoint.Pos).LengthSquared() <= reach * reach)
			HWSpritePiece::FromActor(this, state, actor, actor->CurSector, true);
		HWSpritePiece::FromActor(this, state, actor, actor->CurSector);
	}
	// The particles on the active chain, bounded by the pool's size whatever the links say.
	unsigned left = Level->Particles.Size();
	for (uint16_t i = Level->ActiveParticles; i != NO_PARTICLE && i < Level->Particles.Size() && left > 0;
	     i = Level->Particles[i].TNext, left--)
	{
		const FParticle &particle = Level->Particles[i];
		const Subsector *ss = R_ParticleSubsector(Level, particle);
		if (ss != nullptr && ss->sector != nullptr)
			HWSpritePiece::FromParticle(this, state, particle, ss->sector);
	}
	// Visual thinkers are the walk's too: the leaves hold them.
	const unsigned subsectors = SubsectorDrawLists.SubsectorCount(Level);
	for (unsigned sub = 0; sub < subsectors && sub < Level->subsectors.Size(); sub++)
		if (const auto *thinkers = SubsectorDrawLists.VisualThinkers(Level, sub))
			for (DVisualThinker *thinker : *thinkers)
				HWSpritePiece::FromVisualThinker(this, state, thinker, Level->subsectors[sub].sector);
}

void HWDrawInfo::DrawMeshPortalMiddles(FRenderState &state, bool depthOnly)
{
	// In the portal's own plane: a little nearer, the portal's outline leaves their pixels alone.
	state.SetDepthBias(-1, -128);
	state.DrawLevelMesh(4, depthOnly);
	state.SetDepthBias(0, 0);
}

void HWDrawInfo::DrawMeshDepthAndPortals(FRenderState &state)
{
	state.EnableDepthTest(true);
	state.SetDepthFunc(DF_Less);
	state.SetDepthMask(true);
	state.SetColorMask(false, false, false, false);
	state.SetCulling(Cull_CW);
	state.DrawLevelMesh(0, true);
	state.DrawLevelMesh(1, true);
	DrawMeshPortalMiddles(state, true);
	if (*gl_portals)
	{
		state.SetDepthBias(PortalBiasFactor, PortalBiasUnits);
		state.DrawLevelMesh(2, true);
		state.SetDepthBias(0, 0);
	}
	state.SetCulling(Cull_None);

	// One query per surface; a sector-stack surface opens and closes its query unseen.
	const int first = state.GetNextQueryIndex();
	state.SetDepthMask(false);
	state.EnableTexture(false);
	state.mSpecialEffect = PortalQueryEffect;
	if (!*gl_portals) state.SetColorMask(true, true, true, true);
	for (const HWMeshPortalSurface &surface : MeshPortalWalls)
	{
		state.BeginQuery();
		if (surface.IsPlane)
		{
			// The plane where it lies: its surface in the mesh is far beyond it.
			const Sector *sector = surface.SourceSector;
			if (sector != nullptr)
				HW_DrawPlaneOutline(state, sector,
				                    surface.Plane == 0 ? sector->floorplane : sector->ceilingplane);
		}
		else if (surface.Kind != SectorStackWall)
		{
			HWWallPiece outline = surface.Piece;
			outline.PrepareVertices(state);
			outline.IssueDraw(state);
		}
		state.EndQuery();
	}
	state.mSpecialEffect = -1;
	state.EnableTexture(true);
	state.SetColorMask(true, true, true, true);
	state.SetDepthMask(true);
	const int last = state.GetNextQueryIndex();

	state.DispatchLightTiles(VPUniforms.ViewMatrix, VPUniforms.ProjectionMatrix[5]);

	MeshQueryResults.clear();
	if (last != first) state.GetQueryResults(first, last - first, MeshQueryResults);
	const size_t count = std::min(MeshQueryResults.size(), MeshPortalWalls.size());
	int opened = 0;
	for (size_t i = 0; i < count; i++)
	{
		if (!MeshQueryResults[i]) continue;
		ProcessMeshPortal(MeshPortalWalls[i], state);
		opened++;
	}
	if (opened > 0) MeshSceneSource->CountPortalsDrawn(Level, opened);
}

void HWDrawInfo::DrawMeshColour(FRenderState &state, bool depthCleared)
{
	// The depth is the pre-pass's, or the sky box's cleared one: equal depths pass either way.
	state.SetDepthFunc(DF_LEqual);
	state.SetCulling(Cull_CW);
	state.DrawLevelMesh(0, false);
	state.DrawLevelMesh(1, false);
	DrawMeshPortalMiddles(state, false);
	if (!*gl_portals)
	{
		state.SetDepthBias(PortalBiasFactor, PortalBiasUnits);
		state.DrawLevelMesh(2, false);
		state.SetDepthBias(0, 0);
	}
	else if (depthCleared)
	{
		// A sky box cleared the depth behind it: the portal surfaces' own comes back, so that what
		// stands beyond them stays hidden as without the box.
		state.SetColorMask(false, false, false, false);
		state.SetDepthBias(PortalBiasFactor, PortalBiasUnits);
		state.DrawLevelMesh(2, true);
		state.SetDepthBias(0, 0);
		state.SetColorMask(true, true, true, true);
	}
	state.SetCulling(Cull_None);
	state.SetDepthFunc(DF_Less);
	// The mesh's decals lie on what was just drawn.
	state.SetRenderStyle(LegacyRenderStyleTable[6]);
	state.SetDepthFunc(DF_LEqual);
	MeshSceneSource->DrawDecals(Level, this, state);
	state.SetDepthFunc(DF_Less);
}

void HWDrawInfo::DrawMeshTranslucent(FRenderState &state)
{
	// Each surface blends in the style it was recorded with. A reflection's own plane lies at the
	// depth its portal's outline left, which the walk draws from the sector's triangles and the
	// mesh from the subsectors' fans: pulled a little towards the eye it is not lost to rounding.
	state.EnableDepthTest(true);
	state.SetDepthMask(false);
	state.SetDepthFunc(DF_LEqual);
	state.SetCulling(Cull_CW);
	state.SetDepthBias(TranslucentBiasFactor, TranslucentBiasUnits);
	state.DrawLevelMesh(3, false);
	state.SetDepthBias(0, 0);
	state.SetCulling(Cull_None);
	state.SetDepthFunc(DF_Less);
	state.SetDepthMask(true);
}

void HWDrawInfo::ProcessMeshPortal(const HWMeshPortalSurface &surface, FRenderState &)
{
	Sector *sector = surface.SourceSector != nullptr ? surface.SourceSector : surface.Piece.frontsector;
	Line *line = surface.SourceLine;
	if (line == nullptr && surface.Piece.seg != nullptr) line = surface.Piece.seg->linedef;
	const int plane = surface.Plane == 0 ? SECTOR_FLOOR : SECTOR_CEILING;
	const double eye = Viewpoint.Pos.Z;
	if (surface.IsPlane)
	{
		if (sector == nullptr) return;
		// As the walk takes a plane: only from the side it faces.
		const Secplane &p = plane == SECTOR_FLOOR ? sector->floorplane : sector->ceilingplane;
		const double z = p.ZatPoint(Viewpoint.Pos.X, Viewpoint.Pos.Y);
		if (plane == SECTOR_FLOOR ? z > eye : z < eye) return;
		const bool sky = sector->GetTexture(plane).GetIndex() == TextureService->SkyFlat();
		switch (surface.Kind)
		{
		case SkyWall:
			HW_NoteSkyPlane(this, sector, plane, &p);
			break;
		case SkyViewpointWall:
			// The sector portal in effect on the plane, else what a sky plane shows.
			if (!HW_QueueStackedPlane(this, sector, sector, plane, sky))
				HW_NoteSkyPlane(this, sector, plane, &p);
			break;
		case PlaneMirrorWall:
			HW_QueuePlaneMirror(this, sector, sector, plane);
			break;
		default:
			break;
		}
		return;
	}
	switch (surface.Kind)
	{
	case SkyWall:
		// The sky, or the sky box the sector's plane shows.
		if (sector != nullptr) HW_NoteSkyPlane(this, sector, plane, nullptr, &surface.Piece);
		break;
	case SkyViewpointWall:
		// A stacked sector or plane portal, else the sky box of the plane.
		if (sector != nullptr && !HW_QueueStackedPlane(this, sector, sector, plane, false))
			HW_NoteSkyPlane(this, sector, plane, nullptr, &surface.Piece);
		break;
	case TransferredSkyWall:
		// The wall's sector portal as the walk shows it: its box, or the sector's sky.
		if (sector != nullptr && line != nullptr)
			HW_NoteSkyWall(this, sector, line->portaltransferred, surface.Piece);
		break;
	case HorizonWall:
	{
		if (sector == nullptr) break;
		// The ceiling runs on down to the eye's height, the floor up to it.
		HWWallPiece part = surface.Piece;
		if (eye < sector->GetPlaneTexZ(SECTOR_CEILING))
		{
			for (int i = 0; i < 2; i++)
				part.zbottom[i] = float(std::max(double(surface.Piece.zbottom[i]), eye));
			HW_QueueHorizonPiece(this, part, sector, sector, SECTOR_CEILING);
		}
		if (eye > sector->GetPlaneTexZ(SECTOR_FLOOR))
		{
			part = surface.Piece;
			for (int i = 0; i < 2; i++)
				part.ztop[i] = float(std::min(double(surface.Piece.ztop[i]), eye));
			HW_QueueHorizonPiece(this, part, sector, sector, SECTOR_FLOOR);
		}
		break;
	}
	case PlaneMirrorWall:
	{
		if (sector == nullptr) break;
		// A mirror the eye is on the wrong side of shows nothing.
		if (plane == SECTOR_CEILING && eye > sector->ceilingplane.fD()) break;
		if (plane == SECTOR_FLOOR && eye < -sector->floorplane.fD()) break;
		HW_QueuePlaneMirror(this, sector, sector, plane);
		break;
	}
	case MirrorWall:
	{
		// Both sides of a solid line can be mirrors, and the query passes the one facing away
		// as well, in the same place: only the side the eye stands before reflects.
		const HWWallPiece &piece = surface.Piece;
		const double facing = (Viewpoint.Pos.Y - piece.y1) * (piece.x2 - piece.x1) -
		                      (Viewpoint.Pos.X - piece.x1) * (piece.y2 - piece.y1);
		if (line != nullptr && facing < 0) HW_QueuePortalPiece(this, piece, line, true);
		break;
	}
	case LinePortalWall:
		// A line whose portal was taken away since the mesh was built leads nowhere.
		if (line != nullptr && line->portalindex >= 0 && line->isVisualPortal())
			HW_QueuePortalPiece(this, surface.Piece, line, false);
		break;
	default:
		break;
	}
}
