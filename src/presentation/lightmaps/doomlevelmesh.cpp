// Building the game's level mesh from the hardware renderer's wall pieces and the subsectors'
// polygons, tracing it through portals, and writing the OBJ export.
#include "presentation/lightmaps/doomlevelmesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "framework/rendering/cpuaccelstruct.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "framework/console/cvars.h"
#include "framework/utility/systemclock.h"
#include "framework/platform/framebuffer.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/portals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linesides.h"
#include "simulation/records/lightmapservice.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/renderview/sceneportals.h"
#include "simulation/world/portals.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/lightsources.h"
#include "simulation/records/actor.h"
#include "simulation/records/sectiontable.h"

EXTERN_CVAR(Float, lm_scale);
EXTERN_CVAR(Bool, gl_plane_reflection);

namespace
{
	// Wall part numbers of the pieces to the surface types.
	int WallType(uint8_t part)
	{
		switch (part)
		{
		case HWWallPiece::PartUpper:
			return 2;
		case HWWallPiece::PartLower:
			return 3;
		default:
			return 1;
		}
	}

	const char *TypeName(int type)
	{
		static const char *const names[] = {"none",      "middleside", "upperside",
		                                    "lowerside", "ceiling",    "floor"};
		return type >= 0 && type <= 5 ? names[type] : "error";
	}

	std::unique_ptr<DoomLevelMesh> CurrentMesh;
	FLevelLocals *CurrentMeshLevel = nullptr;

	// What scripts change goes to the level and to its mesh, which the next bake reads.
	class MeshLightmapScripts : public LightmapScriptService
	{
	public:
		void SetSunColor(const FVector3 &color) override
		{
			DoomLevelMesh *mesh = CurrentLevelMesh(CurrentMeshLevel);
			if (mesh == nullptr) return;
			for (int i = 0; i < 3; i++)
				CurrentMeshLevel->lightmapSunColor[i] = color[i];
			mesh->SunColor = color;
		}
		void SetSunDirection(const FVector3 &direction) override
		{
			DoomLevelMesh *mesh = CurrentLevelMesh(CurrentMeshLevel);
			if (mesh == nullptr) return;
			for (int i = 0; i < 3; i++)
				CurrentMeshLevel->lightmapSunDirection[i] = direction[i];
			mesh->SunDirection = direction;
		}
		bool Invalidate() override
		{
			DoomLevelMesh *mesh = CurrentLevelMesh(CurrentMeshLevel);
			if (mesh == nullptr) return false;
			for (AtlasTile &tile : mesh->Tiles)
				tile.NeedsUpdate = true;
			return true;
		}
	};
	MeshLightmapScripts LightmapScriptsOfMesh;
} // namespace

// The state of one recorded draw as the mesh keeps it: a uniform block, a material and the
// device's pipeline for them.
struct RecordedDrawState
{
	SurfaceUniforms Uniforms;
	DrawMaterial Material;
	int Pipeline = 0;
};

struct DoomLevelMesh::Polygon
{
	std::vector<FVector3> Points;
	std::vector<std::array<float, 2>> UV;
	// Per point its lightmap page and coordinates as the drawing routine wrote them; empty: none.
	std::vector<std::array<float, 3>> Light;
	// The vertex count of each fan, in the order of Points, and its entry of States; empty: one
	// fan over all points in the first state.
	std::vector<int> Fans, FanState;
	// Empty: the state of a draw that set nothing (a piece its routine drew nothing of).
	std::vector<RecordedDrawState> States;
	// A floor's fan runs the other way round from a ceiling's.
	bool ReversedFan = false;
	bool HasPlane = false;
	float Plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
	SurfaceOwner Owner;
	FGameTexture *Texture = nullptr;
	float Alpha = 1.0f;
	bool Sky = false;
	int SampleDistance = 0;  // world units per lightmap texel the map asks for; 0 the default
	int PortalIndex = 0;     // a line portal's opening: its entry in the mesh's Portals
	bool Polyobject = false; // a polyobject's wall, which moves: its tile is remade every frame
	int LightSection = -1;   // a polyobject's wall: the section whose lights reach it
	int DrawList = 0;
	bool HasPortalWall = false;
	MeshPortalWall PortalWall;
};

namespace
{
	using Polygon = DoomLevelMesh::Polygon;
	constexpr float IdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	// How high a sky wall reaches: above anything a map builds.
	constexpr float SkyWallTop = 32768.0f;

	RecordedDrawState StateOf(const MeshBuilderKey &key)
	{
		RecordedDrawState state;
		state.Uniforms = key.Uniforms;
		state.Material = key.Material;
		state.Pipeline = RenderDevice != nullptr
		                     ? RenderDevice->GetLevelMeshPipelineID(key.Pipeline, key.Uniforms, key.Material)
		                     : 0;
		return state;
	}

	// The recorder as the scene's pass of that list leaves the render state: no alpha test for
	// what is opaque, the masked passes' test, and a see-through piece's style with any alpha
	// drawn; compared less or equal, as the mesh is drawn after its own depth pass.
	void PrepareRecorder(MeshBuilder &recorder, int lightMode, int list, int style)
	{
		recorder.ClearDraws();
		recorder.Reset();
		recorder.mLightMode = lightMode;
		recorder.SetDepthFunc(DF_LEqual);
		recorder.SetTextureMatrix(IdentityMatrix);
		recorder.EnableBrightmap(true);
		if (list == MaskedWalls || list == MaskedFlats || list == MaskedWallsBiased)
			recorder.AlphaFunc(0.5f);
		else if (list == Translucent || list == TranslucentBorder)
		{
			recorder.AlphaFunc(0.0f);
			recorder.SetRenderStyle(LegacyRenderStyleTable[style == 7 ? 7 : 6]);
		}
		else
			recorder.AlphaFunc(-1.0f);
	}

	// The recorded triangle fans as the polygon's points, each with its state; false when the
	// routine drew none.
	bool TakeRecordedFans(const MeshBuilder &recorder, Polygon &p)
	{
		std::vector<FVector3> points;
		std::vector<std::array<float, 2>> uv;
		std::vector<std::array<float, 3>> light;
		std::vector<int> fans, fanState;
		std::vector<RecordedDrawState> states;
		for (const auto &[key, draws] : recorder.Draws)
		{
			int state = -1;
			for (const MeshBuilderDraw &draw : draws.Draws)
			{
				if (draw.DrawType != DT_TriangleFan || draw.Count < 3 || draw.Start < 0 ||
				    size_t(draw.Start) + size_t(draw.Count) > recorder.Vertices.size())
					continue;
				if (state < 0)
				{
					state = int(states.size());
					states.push_back(StateOf(key));
				}
				fans.push_back(draw.Count);
				fanState.push_back(state);
				for (int k = 0; k < draw.Count; k++)
				{
					// The vertex holds the height second and the map's y third.
					const FlatVertex &v = recorder.Vertices[size_t(draw.Start + k)];
					points.emplace_back(v.x, v.z, v.y);
					uv.push_back({v.u, v.v});
					light.push_back({v.w, v.lu, v.lv});
				}
			}
		}
		if (fans.empty()) return false;
		p.Points = std::move(points);
		p.UV = std::move(uv);
		p.Light = std::move(light);
		p.Fans = std::move(fans);
		p.FanState = std::move(fanState);
		p.States = std::move(states);
		return true;
	}

	// A wall's plane faces away from its line on the side it is seen from: the piece runs from
	// the side's first end to its second.
	void SetWallPlane(Polygon &p, float x1, float y1, float x2, float y2)
	{
		const float dx = x2 - x1, dy = y2 - y1;
		const float length = std::sqrt(dx * dx + dy * dy);
		float n[2] = {dy, -dx};
		if (length > 0.0f) n[0] /= length, n[1] /= length;
		p.HasPlane = true;
		p.Plane[0] = n[0];
		p.Plane[1] = n[1];
		p.Plane[2] = 0.0f;
		p.Plane[3] = n[0] * x1 + n[1] * y1;
	}

	// A portal surface is drawn for its outline only: untextured, in the portal drawing mode.
	void RecordPortalQuad(MeshBuilder &recorder, const HWWallPiece &piece, Polygon &p)
	{
		PrepareRecorder(recorder, 0, PlainWalls, 1);
		recorder.SetRenderStyle(LegacyRenderStyleTable[1]);
		recorder.EnableTexture(false);
		recorder.mSpecialEffect = 4;
		auto [v, first] = recorder.AllocVertices(4);
		v[0] = {piece.x1, piece.zbottom[0], piece.y1, -1.0f, 0, 0, 0, 0};
		v[1] = {piece.x1, piece.ztop[0], piece.y1, -1.0f, 0, 1, 0, 0};
		v[2] = {piece.x2, piece.ztop[1], piece.y2, -1.0f, 1, 1, 0, 0};
		v[3] = {piece.x2, piece.zbottom[1], piece.y2, -1.0f, 1, 0, 0, 0};
		recorder.Draw(DT_TriangleFan, int(first), 4);
		TakeRecordedFans(recorder, p);
		recorder.mSpecialEffect = -1;
		recorder.EnableTexture(true);
	}

	// Spreads the bits of a 16-bit value to the even bits of a 32-bit one.
	uint32_t SpreadBits(uint32_t v)
	{
		v &= 0xFFFF;
		v = (v | (v << 8)) & 0x00FF00FF;
		v = (v | (v << 4)) & 0x0F0F0F0F;
		v = (v | (v << 2)) & 0x33333333;
		v = (v | (v << 1)) & 0x55555555;
		return v;
	}

	// Orders the polygons along a Z-order curve of their centres on the map: the ray structure
	// cuts the index array into blocks, and blocks of neighbouring surfaces have small boxes that
	// a trace mostly passes by. Stable, so the same map always gives the same mesh.
	void SortAlongSpaceCurve(std::vector<Polygon> &polygons)
	{
		if (polygons.empty()) return;
		std::vector<std::array<float, 2>> centres(polygons.size());
		float lo[2] = {0.0f, 0.0f}, hi[2] = {0.0f, 0.0f};
		for (size_t i = 0; i < polygons.size(); i++)
		{
			float c[2] = {0.0f, 0.0f};
			for (const FVector3 &p : polygons[i].Points)
			{
				c[0] += p.X;
				c[1] += p.Y;
			}
			const float n = float(std::max<size_t>(polygons[i].Points.size(), 1));
			centres[i] = {c[0] / n, c[1] / n};
			for (int axis = 0; axis < 2; axis++)
			{
				lo[axis] = i == 0 ? centres[i][size_t(axis)] : std::min(lo[axis], centres[i][size_t(axis)]);
				hi[axis] = i == 0 ? centres[i][size_t(axis)] : std::max(hi[axis], centres[i][size_t(axis)]);
			}
		}
		std::vector<std::pair<uint32_t, size_t>> keys(polygons.size());
		for (size_t i = 0; i < polygons.size(); i++)
		{
			uint32_t cell[2];
			for (int axis = 0; axis < 2; axis++)
			{
				const float extent = hi[axis] - lo[axis];
				const float at = extent > 0.0f ? (centres[i][size_t(axis)] - lo[axis]) / extent : 0.0f;
				cell[axis] = uint32_t(std::clamp(at * 65535.0f, 0.0f, 65535.0f));
			}
			keys[i] = {SpreadBits(cell[0]) | (SpreadBits(cell[1]) << 1), i};
		}
		std::stable_sort(keys.begin(), keys.end(),
		                 [](const auto &a, const auto &b) { return a.first < b.first; });
		std::vector<Polygon> sorted;
		sorted.reserve(polygons.size());
		for (const auto &key : keys)
			sorted.push_back(std::move(polygons[key.second]));
		polygons = std::move(sorted);
	}

	// The portal walls of a side, seen from its own sector: a line portal's opening (traces that
	// meet it go on from the portal's destination), a mirror, a horizon line, and the sky above
	// the line where its sector's ceiling is sky and the sector behind has none.
	void PortalWallPolygons(MeshBuilder &recorder, Seg *seg, const std::vector<int> &meshPortals,
	                        std::vector<Polygon> &out)
	{
		Line *line = seg->linedef;
		Side *side = seg->sidedef;
		// A polyobject's side has a seg of its own that lives only while it is built.
		if (line == nullptr || side == nullptr || seg->segnum < 0 || (side->Flags & WALLF_POLYOBJ)) return;
		const bool isFront = line->sidedef[0] == side;
		Sector *front = isFront ? line->frontsector : line->backsector;
		Sector *back = isFront ? line->backsector : line->frontsector;
		if (front == nullptr) return;
		// As the walk draws it: a solid line's sides stand before no room, and each is a mirror.
		if (back != nullptr && HWWallPiece::DrawnSolid(line, isFront)) back = nullptr;
		const Vertex *ends[2] = {isFront ? line->v1 : line->v2, isFront ? line->v2 : line->v1};
		auto add = [&](uint8_t kind, const float *top, const float *bottom, int portalIndex, int plane)
		{
			if (!(top[0] > bottom[0] || top[1] > bottom[1])) return;
			Polygon p;
			HWWallPiece &piece = p.PortalWall.Piece;
			piece.seg = seg;
			piece.frontsector = front;
			piece.subsector = seg->subsector;
			piece.x1 = float(ends[0]->fX()), piece.y1 = float(ends[0]->fY());
			piece.x2 = float(ends[1]->fX()), piece.y2 = float(ends[1]->fY());
			for (int i = 0; i < 2; i++)
			{
				piece.ztop[i] = top[i];
				piece.zbottom[i] = bottom[i];
				piece.vtop[i] = 1.0f;
			}
			piece.u2 = 1.0f;
			piece.lightlevel = std::clamp(front->GetLightLevel(), 0, 255);
			piece.colormap = front->Colormap;
			p.HasPortalWall = true;
			p.PortalWall.PortalKind = kind;
			p.PortalWall.SourceLine = line;
			p.PortalWall.SourceSector = front;
			p.PortalWall.Plane = plane;
			p.Points = {FVector3(piece.x1, piece.y1, bottom[0]), FVector3(piece.x2, piece.y2, bottom[1]),
			            FVector3(piece.x2, piece.y2, top[1]), FVector3(piece.x1, piece.y1, top[0])};
			p.UV = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
			RecordPortalQuad(recorder, piece, p);
			SetWallPlane(p, piece.x1, piece.y1, piece.x2, piece.y2);
			p.Owner = {0, side->Index(), -1};
			p.PortalIndex = portalIndex;
			p.Sky = kind < MeshPortalLineMirror || kind == MeshPortalSkyWall;
			p.DrawList = 2;
			out.push_back(std::move(p));
		};
		float ceiling[2], floor[2], top[2], bottom[2];
		for (int i = 0; i < 2; i++)
		{
			ceiling[i] = float(front->ceilingplane.ZatPoint(ends[i]));
			floor[i] = float(front->floorplane.ZatPoint(ends[i]));
			top[i] = ceiling[i];
			bottom[i] = floor[i];
			if (back != nullptr)
			{
				top[i] = std::min(top[i], float(back->ceilingplane.ZatPoint(ends[i])));
				bottom[i] = std::max(bottom[i], float(back->floorplane.ZatPoint(ends[i])));
			}
		}
		bool linePortal = false;
		if (isFront && line->isVisualPortal() && line->portalindex >= 0 &&
		    unsigned(line->portalindex) < meshPortals.size())
		{
			const int portal = meshPortals[size_t(line->portalindex)];
			linePortal = portal > 0;
			if (linePortal) add(MeshPortalLine, top, bottom, portal, 0);
		}
		// With mirrors turned off the side's own wall stands there instead.
		if (back == nullptr && line->special == MirrorLineSpecial && !linePortal &&
		    HWWallPiece::MirrorsShown(front->Level))
			add(MeshPortalLineMirror, ceiling, floor, 0, 0);
		if (isFront && line->special == HorizonLineSpecial) add(MeshPortalHorizon, ceiling, floor, 0, 0);
		if (back == nullptr && line->portaltransferred >= 0 &&
		    unsigned(line->portaltransferred) < front->Level->sectorPortals.Size())
			add(MeshPortalSkyWall, ceiling, floor, 0, SECTOR_CEILING);
		const int sky = TextureService->SkyFlat();
		if (front->GetTexture(SECTOR_CEILING).GetIndex() == sky &&
		    (back == nullptr || back->GetTexture(SECTOR_CEILING).GetIndex() != sky))
		{
			// From the higher of the two ceilings: above a lower sky the wall of the sector behind
			// is its own side's upper part, which the sky must not stand on.
			float from[2] = {ceiling[0], ceiling[1]};
			for (int i = 0; i < 2 && back != nullptr; i++)
				from[i] = std::max(from[i], float(back->ceilingplane.ZatPoint(ends[i])));
			const float up[2] = {std::max(SkyWallTop, from[0]), std::max(SkyWallTop, from[1])};
			add(MeshPortalSky, up, from, 0, SECTOR_CEILING);
		}
	}

	// The list each of the view's pieces was filed in.
	std::vector<int> ListKinds(const HWDrawInfo &info, HWItemList::EItemKind kind, size_t count)
	{
		std::vector<int> kinds(count, PlainWalls);
		for (int list = 0; list < ListKindCount; list++)
		{
			for (const HWItemList::Item &item : info.Lists[list].items)
			{
				if (item.kind == kind && item.index < count) kinds[item.index] = list;
			}
		}
		return kinds;
	}

	// The wall pieces of one side, as the hardware renderer's wall processing makes them, each
	// drawn by its own routine into the recorder.
	void SidePolygons(FLevelLocals &level, MeshBuilder &recorder, Seg *seg,
	                  const std::vector<int> &meshPortals, std::vector<Polygon> &out,
	                  std::vector<HWDecalPiece> &decals)
	{
		const size_t first = out.size();
		PortalWallPolygons(recorder, seg, meshPortals, out);
		HWDrawInfo info(nullptr);
		info.Level = &level;
		info.LightMode = R_HardwareLightMode(&level);
		HWWallTarget target{&level, &info, info.LightMode};
		HWWallPiece::BuildFromSeg(target, recorder, seg, seg->frontsector, seg->backsector);
		decals.insert(decals.end(), info.Decals.begin(), info.Decals.end());
		const std::vector<int> kinds = ListKinds(info, HWItemList::ItemWall, info.Walls.size());
		for (size_t i = 0; i < info.Walls.size(); i++)
		{
			const HWWallPiece &piece = info.Walls[i];
			if (piece.seg == nullptr || piece.seg->sidedef == nullptr) continue;
			Polygon p;
			p.Points = {FVector3(piece.x1, piece.y1, piece.zbottom[0]),
			            FVector3(piece.x2, piece.y2, piece.zbottom[1]),
			            FVector3(piece.x2, piece.y2, piece.ztop[1]),
			            FVector3(piece.x1, piece.y1, piece.ztop[0])};
			p.UV = {{piece.u1, piece.vbottom[0]},
			        {piece.u2, piece.vbottom[1]},
			        {piece.u2, piece.vtop[1]},
			        {piece.u1, piece.vtop[0]}};
			// The piece's own fans where its routine drew any: with its texture coordinates, its
			// light-band cuts and its lightmap places.
			PrepareRecorder(recorder, info.LightMode, kinds[i], piece.renderStyle);
			piece.Draw(&info, recorder);
			TakeRecordedFans(recorder, p);
			SetWallPlane(p, piece.x1, piece.y1, piece.x2, piece.y2);
			// A 3D floor's side is a middle part of the line's side owned with its control sector.
			const int control = piece.floorSide != nullptr && piece.floorSide->model != nullptr
			                        ? piece.floorSide->model->Index()
			                        : -1;
			p.Owner = {WallType(piece.part), piece.seg->sidedef->Index(), control};
			p.Texture = piece.texture;
			p.Alpha = piece.alpha;
			// What the walk draws see-through is drawn after the rest, blended and writing no
			// depth: in the depth pass it would hide what lies behind it.
			if (kinds[i] == Translucent || kinds[i] == TranslucentBorder)
				p.DrawList = 3;
			else if (kinds[i] == MaskedWallsBiased)
				p.DrawList = 4;
			else
				p.DrawList = seg->backsector != nullptr ? 1 : 0;
			if (piece.part <= HWWallPiece::PartLower)
				p.SampleDistance = piece.seg->sidedef->textures[piece.part].LightmapSampleDistance;
			out.push_back(std::move(p));
		}
		if (seg->sidedef != nullptr && (seg->sidedef->Flags & WALLF_POLYOBJ))
		{
			for (size_t i = first; i < out.size(); i++)
				out[i].Polyobject = true;
		}
	}

	// A polyobject's side where the polyobject stands now, as the hardware renderer's walk draws
	// it: in the sector under its line's middle, a two-sided line showing its own sector behind.
	// Its segs in the level stay where the map drew the polyobject, so it gets a seg of its own.
	void PolyobjectSidePolygons(FLevelLocals &level, MeshBuilder &recorder, Side *side,
	                            std::vector<Polygon> &out, std::vector<HWDecalPiece> &decals)
	{
		Line *line = side->linedef;
		if (line == nullptr || line->v1 == nullptr || line->v2 == nullptr) return;
		const bool front = line->sidedef[0] == side;
		Vertex v1, v2;
		v1.p = front ? line->v1->p : line->v2->p;
		v2.p = front ? line->v2->p : line->v1->p;
		Subsector *sub =
		    level.FindRenderSubsectorAt(ToFixed((v1.p.X + v2.p.X) / 2), ToFixed((v1.p.Y + v2.p.Y) / 2));
		if (sub == nullptr || sub->sector == nullptr) return;
		Seg seg;
		seg.v1 = &v1;
		seg.v2 = &v2;
		seg.sidedef = side;
		seg.linedef = line;
		seg.frontsector = sub->sector;
		seg.backsector = line->sidedef[0] != nullptr && line->sidedef[1] != nullptr ? sub->sector : nullptr;
		seg.subsector = sub;
		seg.segnum = -1;
		const size_t first = out.size();
		SidePolygons(level, recorder, &seg, {}, out, decals);
		const int section = sub->section != nullptr && !level.sections.allSections.IsEmpty()
		                        ? int(sub->section - &level.sections.allSections[0])
		                        : -1;
		for (size_t i = first; i < out.size(); i++)
			out[i].LightSection = section;
	}

	// A sector's plane pieces as the hardware renderer's flat processing makes them, with the
	// state each one's drawing routine recorded: the floors seen from high above, the ceilings
	// from far below, so that every plane is taken whichever way the eye would be.
	struct RecordedFlat
	{
		bool Ceiling = false;
		const F3DFloor *Control = nullptr;
		Secplane Surface;
		FGameTexture *Texture = nullptr;
		float Alpha = 1.0f;
		int List = PlainFlats;
		RecordedDrawState State;
		bool UseMatrix = false;
		float TextureMatrix[16];
		// The recorded vertices' texture coordinates by map position.
		std::map<std::pair<float, float>, std::array<float, 2>> UV;
	};

	std::vector<RecordedFlat> RecordSectorFlats(FLevelLocals &level, MeshBuilder &recorder, Sector *sector,
	                                            const std::vector<int> &subsectors)
	{
		std::vector<RecordedFlat> flats;
		// The corners of the sector's subsectors, drawn as the piece's own points: what the
		// routine gives each is what the mesh's fans take. (The renderer's shared triangles of
		// the level are the scene's to build, when it first draws the level.)
		std::vector<float> points;
		for (int index : subsectors)
		{
			const Subsector &sub = level.subsectors[unsigned(index)];
			for (uint32_t i = 0; i < sub.numlines; i++)
			{
				points.push_back(float(sub.firstline[i].v1->fX()));
				points.push_back(float(sub.firstline[i].v1->fY()));
			}
		}
		while (!points.empty() && points.size() % 6 != 0)
		{
			const float x = points[points.size() - 2], y = points[points.size() - 1];
			points.push_back(x);
			points.push_back(y);
		}
		if (points.empty()) return flats;
		for (const bool ceilings : {false, true})
		{
			HWDrawInfo info(nullptr);
			info.Level = &level;
			info.LightMode = R_HardwareLightMode(&level);
			info.Viewpoint.Pos =
			    DVector3(sector->centerspot.X, sector->centerspot.Y, ceilings ? -1.0e7 : 1.0e7);
			HWFlatPiece::FromSector(&info, recorder, sector);
			const std::vector<int> kinds = ListKinds(info, HWItemList::ItemFlat, info.Flats.size());
			for (size_t i = 0; i < info.Flats.size(); i++)
			{
				const HWFlatPiece &piece = info.Flats[i];
				if ((piece.plane == SECTOR_CEILING) != ceilings || piece.patch != nullptr ||
				    piece.customPoints != nullptr || piece.texture == nullptr || piece.sector != sector)
					continue;
				PrepareRecorder(recorder, info.LightMode, kinds[i], piece.renderStyle);
				HWFlatPiece drawn = piece;
				drawn.customPoints = &points;
				drawn.Draw(&info, recorder);
				if (recorder.Draws.empty()) continue;
				RecordedFlat flat;
				flat.Ceiling = ceilings;
				flat.Control = piece.controlFloor;
				flat.Surface = piece.surface;
				flat.Texture = piece.texture;
				flat.Alpha = piece.alpha;
				flat.List = kinds[i];
				// Only the first state: a plane is one draw.
				const auto &[key, draws] = *recorder.Draws.begin();
				flat.State = StateOf(key);
				flat.UseMatrix = std::memcmp(key.TextureMatrix, IdentityMatrix, sizeof(IdentityMatrix)) != 0;
				std::memcpy(flat.TextureMatrix, key.TextureMatrix, sizeof(flat.TextureMatrix));
				if (!flat.UseMatrix)
				{
					for (const FlatVertex &v : recorder.Vertices)
						flat.UV[{v.x, v.z}] = {v.u, v.v};
				}
				flats.push_back(std::move(flat));
			}
		}
		return flats;
	}

	// gl_plane_reflection, at its default (on) in a program that has not registered its CVars.
	bool PlaneReflectionsOn()
	{
		return gl_plane_reflection == nullptr || *gl_plane_reflection;
	}

	// What a sector's own plane opens onto instead of showing its flat: the sky (or the sector's sky
	// box), another place through a sector portal, or the level reflected in it; -1 for nothing.
	int PlanePortalKind(FLevelLocals &level, const Sector &sector, int plane)
	{
		constexpr uint32_t NoReflectionsFlag = 0x1000;
		const bool sky = sector.GetTexture(plane).GetIndex() == TextureService->SkyFlat();
		const FSectorPortal *portal = PlanePortalInEffect(&level, &sector, plane, sky);
		if (portal != nullptr && portal->mType >= PORTS_STACKEDSECTORTHING && portal->mType <= PORTS_HORIZON)
			return MeshPortalSector;
		if (sky) return MeshPortalSky;
		if (PlaneReflectionsOn() && sector.reflect[plane] > 0 && !(level.flags3 & NoReflectionsFlag))
			return MeshPortalPlaneMirror;
		return -1;
	}

	// The floor and the ceiling of one subsector and those of the 3D floors in it: a fan over its
	// segs' first ends, from the last seg to the first, taking the state and texture placement of
	// the sector's recorded plane where its routine drew it. A plane that opens onto a portal is a
	// portal surface far beyond the plane, which the portal's view covers; a reflective plane
	// keeps its see-through flat over the reflection as well.
	void SubsectorPolygons(MeshBuilder &recorder, Subsector &sub, const std::vector<RecordedFlat> &recorded,
	                       const int kinds[2], const int portals[2], std::vector<Polygon> &out)
	{
		// A leaf that held a polyobject where the map drew it shares the polyobject's vertices,
		// which move with it: its fan would be a shape of nowhere.
		if (sub.numlines < 3 || sub.sector == nullptr || (sub.flags & SUBSECTOR_POLYOBJECT)) return;
		auto find = [&](bool ceiling, const F3DFloor *control) -> const RecordedFlat *
		{
			for (const RecordedFlat &flat : recorded)
				if (flat.Ceiling == ceiling && flat.Control == control) return &flat;
			return nullptr;
		};
		auto fill = [&](Polygon &p, const Secplane &plane, const RecordedFlat *flat, bool ceiling)
		{
			const Secplane &surface = flat != nullptr ? flat->Surface : plane;
			for (uint32_t i = sub.numlines; i-- > 0;)
			{
				const Vertex *v = sub.firstline[i].v1;
				const float x = float(v->fX()), y = float(v->fY());
				p.Points.emplace_back(x, y, float(surface.ZatPoint(v)));
				std::array<float, 2> uv = {float(v->fX() / 64.0), float(-v->fY() / 64.0)};
				if (flat != nullptr && flat->UseMatrix)
				{
					const float *m = flat->TextureMatrix;
					uv = {m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
				}
				else if (flat != nullptr)
				{
					const auto found = flat->UV.find({x, y});
					if (found != flat->UV.end()) uv = found->second;
				}
				p.UV.push_back(uv);
			}
			p.ReversedFan = !ceiling;
			if (flat != nullptr)
			{
				p.States = {flat->State};
				p.Texture = flat->Texture;
				p.Alpha = flat->Alpha;
				p.DrawList = flat->List == Translucent || flat->List == TranslucentBorder ? 3 : 0;
			}
		};
		for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
		{
			const bool ceiling = plane == SECTOR_CEILING;
			const Secplane &surface = ceiling ? sub.sector->ceilingplane : sub.sector->floorplane;
			const int texture = sub.sector->GetTexture(plane).GetIndex();
			const int kind = kinds[plane];
			const RecordedFlat *flat = find(ceiling, nullptr);
			if (kind >= 0)
			{
				Polygon p;
				p.Sky = true;
				p.Texture = texture > 0 ? TexMan.GetGameTexture(texture) : nullptr;
				fill(p, surface, nullptr, ceiling);
				for (FVector3 &point : p.Points)
					point.Z = ceiling ? SkyWallTop : -SkyWallTop;
				// The plane where it really lies, where traces pass through to the portal's side.
				p.HasPlane = true;
				p.Plane[0] = float(surface.normal.X);
				p.Plane[1] = float(surface.normal.Y);
				p.Plane[2] = float(surface.normal.Z);
				p.Plane[3] = float(-surface.D);
				p.PortalIndex = kind == MeshPortalSector ? portals[plane] : 0;
				// Drawn for its outline, as a portal wall is.
				p.DrawList = 2;
				PrepareRecorder(recorder, 0, PlainFlats, 1);
				recorder.SetRenderStyle(LegacyRenderStyleTable[1]);
				recorder.EnableTexture(false);
				recorder.mSpecialEffect = 4;
				p.States = {StateOf(recorder.CurrentKey())};
				recorder.mSpecialEffect = -1;
				recorder.EnableTexture(true);
				p.Owner = {ceiling ? 4 : 5, sub.Index(), -1};
				out.push_back(std::move(p));
				// Only a reflection has its own plane drawn over it, where the flat processing
				// made one (a perfect mirror has none).
				if (kind != MeshPortalPlaneMirror || flat == nullptr) continue;
			}
			Polygon p;
			p.Texture = texture > 0 ? TexMan.GetGameTexture(texture) : nullptr;
			fill(p, surface, flat, ceiling);
			p.Owner = {ceiling ? 4 : 5, sub.Index(), -1};
			p.SampleDistance = sub.sector->planes[plane].LightmapSampleDistance;
			out.push_back(std::move(p));
		}
		if (sub.sector->e == nullptr) return;
		// The planes of the sector's 3D floors that are drawn: a floor's top is seen from above
		// like a floor, its bottom from below like a ceiling. Fog volumes have no surfaces.
		for (F3DFloor *floor : sub.sector->e->ffloors)
		{
			if ((floor->flags & (FF_EXISTS | FF_RENDERPLANES | FF_FOG)) != (FF_EXISTS | FF_RENDERPLANES) ||
			    floor->model == nullptr)
				continue;
			for (const bool top : {true, false})
			{
				const F3DFloorPlane &ref = top ? floor->top : floor->bottom;
				if (ref.plane == nullptr || ref.model == nullptr) continue;
				Polygon p;
				const int texture = ref.texture != nullptr ? ref.texture->GetIndex() : 0;
				p.Texture = texture > 0 ? TexMan.GetGameTexture(texture) : nullptr;
				fill(p, *ref.plane, find(!top, floor), !top);
				p.Owner = {top ? 5 : 4, sub.Index(), floor->model->Index()};
				p.SampleDistance =
				    ref.model->planes[ref.isceiling ? SECTOR_CEILING : SECTOR_FLOOR].LightmapSampleDistance;
				out.push_back(std::move(p));
			}
		}
	}

	void SectorPolygons(FLevelLocals &level, MeshBuilder &recorder, Sector &sector,
	                    const std::vector<int> &subsectors, const int kinds[2], const int portals[2],
	                    std::vector<Polygon> &out)
	{
		const std::vector<RecordedFlat> recorded = RecordSectorFlats(level, recorder, &sector, subsectors);
		for (int sub : subsectors)
			SubsectorPolygons(recorder, level.subsectors[unsigned(sub)], recorded, kinds, portals, out);
	}
} // namespace

namespace
{
	// 1 for a surface of a sector that asks for its lightmap to be baked again as the level's
	// lights change (the hardware scene then asks for its tiles while lm_dynamic is on).
	uint8_t AlwaysUpdateOf(FLevelLocals &level, const SurfaceOwner &owner)
	{
		const Sector *sector = nullptr;
		if (owner.Type >= 1 && owner.Type <= 3 && unsigned(owner.TypeIndex) < level.sides.Size())
			sector = level.sides[unsigned(owner.TypeIndex)].sector;
		else if (owner.Type >= 4 && unsigned(owner.TypeIndex) < level.subsectors.Size())
			sector = level.subsectors[unsigned(owner.TypeIndex)].sector;
		return sector != nullptr && (sector->Flags & SECF_LMDYNAMIC) ? 1 : 0;
	}
} // namespace

DoomLevelMesh::DoomLevelMesh(FLevelLocals &level, const LightmapLumpData *lump)
{
	// A device tracing with ray queries never reads the node copy of the ray structure: it is not
	// written, nor kept up to date every frame.
	DeviceHasRayQuery = RenderDevice != nullptr && RenderDevice->IsRayQueryEnabled();
	MapName = level.MapName;
	SideCount = level.sides.Size();
	SectorCount = level.sectors.Size();
	MirrorsShown = HWWallPiece::MirrorsShown(&level);
	// A map without a LIGHTMAP lump keeps its thing's sample distance as written, however far out
	// of range; the mesh holds it to 4..64 so a distance of 1 cannot ask for texels by the million.
	DefaultSampleDistance = std::clamp<uint16_t>(level.lightmapSampleDistance, 4, 64);
	SunDirection =
	    FVector3(level.lightmapSunDirection[0], level.lightmapSunDirection[1], level.lightmapSunDirection[2]);
	SunColor = FVector3(level.lightmapSunColor[0], level.lightmapSunColor[1], level.lightmapSunColor[2]);

	// Each side from its first seg: the wall processing builds the whole side from any of them.
	SideSeg.assign(level.sides.Size(), -1);
	for (Seg &seg : level.segs)
	{
		if (seg.sidedef == nullptr || seg.linedef == nullptr || seg.frontsector == nullptr) continue;
		const int side = seg.sidedef->Index();
		if (seg.sidedef->Flags & WALLF_POLYOBJ) continue;
		if (side >= 0 && unsigned(side) < SideSeg.size() && SideSeg[size_t(side)] < 0)
			SideSeg[size_t(side)] = seg.Index();
	}
	for (Side &side : level.sides)
	{
		if (side.Flags & WALLF_POLYOBJ) PolyobjectSides.push_back(side.Index());
	}
	SectorSubsectors.assign(level.sectors.Size(), {});
	for (Subsector &sub : level.subsectors)
	{
		if (sub.sector != nullptr && unsigned(sub.sector->Index()) < SectorSubsectors.size())
			SectorSubsectors[size_t(sub.sector->Index())].push_back(sub.Index());
	}

	BuildSectorGroups(level);
	AddLinePortals(level);
	AddSectorPortals(level);
	SectorPortalKinds.assign(level.sectors.Size(), {-1, -1});
	PlaneReflection = PlaneReflectionsOn();
	SideInfo.assign(level.sides.Size(), {});
	// The flats' drawing routine reads the level's sector triangles, which no view has made yet
	// for a new level (the flat vertex store sees the new generation at the scene's next walk).
	HW_SectorGeometry().Update(&level);
	std::vector<Polygon> polygons;
	for (unsigned side = 0; side < level.sides.Size(); side++)
		MakeSidePolygons(level, int(side), polygons);
	for (unsigned sector = 0; sector < level.sectors.Size(); sector++)
		MakeSectorPolygons(level, int(sector), polygons);
	SortAlongSpaceCurve(polygons);

	unsigned vertices = 0, indexes = 0, uniforms = 0;
	for (const Polygon &p : polygons)
	{
		vertices += unsigned(p.Points.size());
		indexes += 3 * unsigned(p.Points.size() - 2);
		uniforms += unsigned(std::max<size_t>(p.States.size(), 1));
	}
	// Twice the room the level needs, so that rebuilt surfaces always find space.
	Reset(
	    MeshLimits{2 * vertices + 12, 2 * unsigned(polygons.size()) + 1, 2 * uniforms + 1, 2 * indexes + 12});
	SideSurfaces.assign(level.sides.Size(), {});
	SubsectorSurfaces.assign(level.subsectors.Size(), {});
	const bool lightmapped = level.lightmapsEnabled != 0;
	PolyobjectSideSection.assign(level.sides.Size(), -1);
	for (const Polygon &p : polygons)
	{
		const int s = AddSurface(level, p);
		if (p.Polyobject) PolyobjectSideSection[size_t(p.Owner.TypeIndex)] = p.LightSection;
		if (lightmapped && p.PortalIndex == 0 && p.Owner.Type != 0 && !p.Polyobject)
			Mesh.Surfaces[unsigned(s)].Tile = GetOrAddTile(p.Owner, Mesh.Surfaces[unsigned(s)],
			                                               p.SampleDistance, AlwaysUpdateOf(level, p.Owner));
	}
	SortDrawIndexes();
	CollectPortalWalls();
	if (lightmapped)
	{
		const std::vector<int> taken = lump != nullptr ? TakeLumpTiles(*lump) : std::vector<int>();
		PackLightmapAtlas();
		if (lump != nullptr) CopyLumpTexels(*lump, taken);
		if (InvalidLumpTiles > 0)
		{
			const char *const detail = DeveloperLevel >= 1
			                               ? ".\n"
			                               : ". Restart this level with 'developer 1' for further details.\n";
			Printf(
			    "Pre-calculated LIGHTMAP surfaces do not match current level surfaces%sPerhaps you forget to "
			    "rebuild lightmaps after modifying the map?\n",
			    detail);
		}
		TileFromLump.assign(Tiles.Size(), false);
		for (size_t t = 0; t < taken.size() && t < TileFromLump.size(); t++)
			TileFromLump[t] = taken[t] >= 0;
		WriteTileSlots(level);
	}
	SideStatus.assign(level.sides.Size(), 0);
	SectorStatus.assign(level.sectors.Size(), 0);
	// What changes the level between now and its first frame tells no receiver: a loaded game or
	// a hub's snapshot puts back the planes, textures and lights it saved after the mesh was made
	// from the map. Everything is looked at again then; what still matches is kept in place.
	for (Side &side : level.sides)
		MarkSide(&side, StatusTexture);
	for (Sector &sector : level.sectors)
		MarkSector(&sector, StatusTexture);
	// The decals placed above found no tile of this mesh in the level's slot lists, which it has
	// only now: the first frame places them again in their walls' baked light.
	if (lightmapped)
	{
		for (int side : DecalSides)
			MarkSide(&level.sides[unsigned(side)], StatusLight);
	}

	// The lights of the level that are there already (a light keeps its entries of one mesh only).
	for (FLightSource *light = level.LightSources; light != nullptr; light = light->Next)
		memset(light->LevelMeshGroups, 0, sizeof(light->LevelMeshGroups));
	SideLightLists.assign(level.sides.Size(), {});
	SectionLightLists.assign(level.sections.allSections.Size(), {});
	for (unsigned side = 0; side < level.sides.Size(); side++)
		RefreshSideLightList(level, int(side), true);
	for (unsigned sector = 0; sector < level.sectors.Size(); sector++)
		RefreshSectorLightLists(level, int(sector), true);
	std::map<int, bool> unused[2];
	FindChangedBakedLights(level, unused[0], unused[1]);
	UploadDynamicLights(level);
	UpdateCollision();
}

uint16_t DoomLevelMesh::ChooseTexelWorldSize(int sampleDistance) const
{
	const double distance = sampleDistance != 0 ? double(sampleDistance) : double(DefaultSampleDistance);
	const double scaled = std::round(distance / std::max(double(*lm_scale), 0.25));
	const uint16_t value = uint16_t(std::max<int64_t>(int64_t(scaled), 1));
	if (value == 0) return 65535;
	uint16_t power = 1;
	while (power <= value / 2)
		power = uint16_t(power * 2);
	return power;
}

int DoomLevelMesh::GetOrAddTile(const SurfaceOwner &owner, const MeshSurface &surface, int sampleDistance,
                                uint8_t alwaysUpdate)
{
	if (surface.Sky) return -1;
	const TileKey key{owner.TypeIndex, owner.ControlSector, owner.Type};
	auto found = TileMap.find(key);
	if (found != TileMap.end())
	{
		AtlasTile &tile = Tiles[unsigned(found->second)];
		if (!StaticTilesPacked)
		{
			tile.Bounds.AddPoint(surface.Bounds.BoxMin);
			tile.Bounds.AddPoint(surface.Bounds.BoxMax);
			tile.AlwaysUpdate = std::max(tile.AlwaysUpdate, alwaysUpdate);
		}
		return found->second;
	}
	if (StaticTilesPacked) return -1;
	const int index = int(Tiles.Push(NewTile(owner, surface, sampleDistance, alwaysUpdate)));
	TileMap.emplace(key, index);
	return index;
}

AtlasTile DoomLevelMesh::NewTile(const SurfaceOwner &owner, const MeshSurface &surface, int sampleDistance,
                                 uint8_t alwaysUpdate) const
{
	AtlasTile tile;
	tile.Binding = {owner.Type, owner.TypeIndex, owner.ControlSector};
	tile.Bounds = surface.Bounds;
	for (int i = 0; i < 4; i++)
		tile.Plane[i] = surface.Plane[i];
	tile.TexelWorldSize = ChooseTexelWorldSize(sampleDistance);
	tile.AlwaysUpdate = alwaysUpdate;
	return tile;
}

void DoomLevelMesh::BuildSectorGroups(FLevelLocals &level)
{
	SectorGroups.assign(level.sectors.Size(), 0);
	int groups = 0;
	std::vector<Sector *> stack;
	for (Sector &start : level.sectors)
	{
		if (SectorGroups[unsigned(start.Index())] != 0) continue;
		const int group = ++groups;
		SectorGroups[unsigned(start.Index())] = group;
		// An explicit stack: a map of thousands of chained sectors would overrun the call stack.
		stack.push_back(&start);
		while (!stack.empty())
		{
			Sector *current = stack.back();
			stack.pop_back();
			for (int32_t i = 0; i < current->linecount; i++)
			{
				const Line *line = current->Lines[i];
				if (line == nullptr || line->frontsector == line->backsector) continue;
				Sector *other = line->frontsector == current ? line->backsector : line->frontsector;
				if (other == nullptr || SectorGroups[unsigned(other->Index())] != 0) continue;
				SectorGroups[unsigned(other->Index())] = group;
				stack.push_back(other);
			}
		}
	}
	DebugPrintf(5, "DoomLevelMesh::BuildSectorGroups created %d groups.\n", groups);
}

int DoomLevelMesh::SectorGroupOf(const Sector *sector) const
{
	if (sector == nullptr) return 0;
	const unsigned index = unsigned(sector->Index());
	return index < SectorGroups.size() ? SectorGroups[index] : 0;
}

int DoomLevelMesh::SectorGroupOfOwner(FLevelLocals &level, const SurfaceOwner &owner) const
{
	const unsigned index = unsigned(owner.TypeIndex);
	if (owner.Type >= 4)
		return index < level.subsectors.Size() ? SectorGroupOf(level.subsectors[index].sector) : 0;
	return index < level.sides.Size() ? SectorGroupOf(level.sides[index].sector) : 0;
}

void DoomLevelMesh::AddLinePortals(FLevelLocals &level)
{
	MeshPortalOfLinePortal.assign(level.linePortals.Size(), 0);
	for (unsigned i = 0; i < level.linePortals.Size(); i++)
	{
		const FLinePortal &portal = level.linePortals[i];
		const Line *origin = portal.mOrigin, *destination = portal.mDestination;
		if (origin == nullptr || destination == nullptr) continue;
		// As things pass it: rotated about the origin line's first vertex onto the destination
		// line's second, heights kept or aligned to the floors or ceilings there.
		const double c = portal.mCosRot, sn = portal.mSinRot;
		const DVector2 o = origin->v1->p, d = destination->v2->p;
		double dz = 0.0;
		const Sector *from = origin->frontsector, *to = destination->frontsector;
		if (from != nullptr && to != nullptr && portal.mAlign == 1)
			dz = to->floorplane.ZatPoint(d) - from->floorplane.ZatPoint(o);
		else if (from != nullptr && to != nullptr && portal.mAlign == 2)
			dz = to->ceilingplane.ZatPoint(d) - from->ceilingplane.ZatPoint(o);
		// Column-major in mesh order (x, height, y).
		MeshPortal mesh = {};
		float *m = mesh.Transformation;
		m[0] = float(c);
		m[2] = float(sn);
		m[5] = 1.0f;
		m[8] = float(-sn);
		m[10] = float(c);
		m[12] = float(d.X - c * o.X + sn * o.Y);
		m[13] = float(dz);
		m[14] = float(d.Y - sn * o.X - c * o.Y);
		m[15] = 1.0f;
		mesh.SourceGroup = SectorGroupOf(origin->frontsector);
		mesh.TargetGroup = SectorGroupOf(to);
		MeshPortalOfLinePortal[i] = int(Portals.Push(mesh));
	}
	DirtyRanges.Portals.Add(0, int(Portals.Size()));
}

void DoomLevelMesh::AddSectorPortals(FLevelLocals &level)
{
	FloorPortals.assign(level.sectors.Size(), 0);
	CeilingPortals.assign(level.sectors.Size(), 0);
	const unsigned lineEntries = Portals.Size();
	for (Sector &sector : level.sectors)
	{
		for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
		{
			const FSectorPortal *portal = GetSectorPortal(&sector, plane);
			if (portal == nullptr || (portal->mDisplacement.X == 0 && portal->mDisplacement.Y == 0)) continue;
			// A translation in mesh order (x, height, y): the plane's place in the other room.
			MeshPortal mesh = {};
			float *m = mesh.Transformation;
			m[0] = m[5] = m[10] = m[15] = 1.0f;
			m[12] = float(portal->mDisplacement.X);
			m[14] = float(portal->mDisplacement.Y);
			mesh.SourceGroup = SectorGroupOf(&sector);
			mesh.TargetGroup = SectorGroupOf(portal->mDestination);
			// The planes of a stack share their entry: the same groups, the same displacement.
			int index = 0;
			for (unsigned i = lineEntries; i < Portals.Size() && index == 0; i++)
			{
				const MeshPortal &other = Portals[i];
				if (other.SourceGroup == mesh.SourceGroup && other.TargetGroup == mesh.TargetGroup &&
				    std::fabs(other.Transformation[12] - m[12]) < 0.001f &&
				    std::fabs(other.Transformation[13] - m[13]) < 0.001f &&
				    std::fabs(other.Transformation[14] - m[14]) < 0.001f)
					index = int(i);
			}
			if (index == 0) index = int(Portals.Push(mesh));
			(plane == SECTOR_FLOOR ? FloorPortals : CeilingPortals)[size_t(sector.Index())] = index;
		}
	}
	DirtyRanges.Portals.Add(0, int(Portals.Size()));
}

std::vector<int> DoomLevelMesh::TakeLumpTiles(const LightmapLumpData &lump)
{
	std::vector<int> taken(Tiles.Size(), -1);
	for (unsigned i = 0; i < lump.Tiles.Size(); i++)
	{
		const LightmapLumpTile &from = lump.Tiles[i];
		// A tile for a surface this level does not have, one larger than a page or one whose
		// texels the lump does not hold is passed over: its surface is baked afresh.
		const auto found =
		    TileMap.find(TileKey{int32_t(from.Index), int32_t(from.ControlSector), int32_t(from.Type)});
		if (found == TileMap.end()) continue;
		// A surface of this level whose tile the lump left empty: the lump was built for other
		// geometry, which the mapper is told below.
		if (from.Width == 0 || from.Height == 0)
		{
			if (InvalidLumpTiles < 100 && DeveloperLevel >= 1)
				Printf("Invalid lightmap tile found (type = %d, index = %d, control sector = %d)\n",
				       int(from.Type), int(from.Index), int(from.ControlSector));
			InvalidLumpTiles++;
			continue;
		}
		if (!from.PixelsInRange || from.Width > AtlasPageSize || from.Height > AtlasPageSize) continue;
		if (taken[size_t(found->second)] >= 0) continue;
		AtlasTile &tile = Tiles[unsigned(found->second)];
		tile.Width = from.Width;
		tile.Height = from.Height;
		tile.Transform.Origin = FVector3(from.Transform[0], from.Transform[1], from.Transform[2]);
		tile.Transform.AxisU = FVector3(from.Transform[3], from.Transform[4], from.Transform[5]);
		tile.Transform.AxisV = FVector3(from.Transform[6], from.Transform[7], from.Transform[8]);
		tile.NeedsUpdate = false;
		taken[size_t(found->second)] = int(i);
		LoadedLumpTiles++;
	}
	return taken;
}

void DoomLevelMesh::CopyLumpTexels(const LightmapLumpData &lump, const std::vector<int> &taken)
{
	const size_t page = size_t(AtlasPageSize);
	AtlasPixels.Resize(unsigned(page * page * size_t(AtlasPageCount) * 4));
	for (uint16_t &texel : AtlasPixels)
		texel = 0;
	constexpr uint16_t HalfOne = 0x3C00;
	for (size_t t = 0; t < taken.size(); t++)
	{
		if (taken[t] < 0) continue;
		const AtlasTile &tile = Tiles[unsigned(t)];
		const LightmapLumpTile &from = lump.Tiles[unsigned(taken[t])];
		if (tile.AtlasPage < 0 || tile.AtlasPage >= AtlasPageCount) continue;
		for (int y = 0; y < tile.Height; y++)
		{
			for (int x = 0; x < tile.Width; x++)
			{
				const size_t at =
				    ((size_t(tile.AtlasPage) * page + size_t(tile.Y + y)) * page + size_t(tile.X + x)) * 4;
				const size_t source =
				    size_t(from.PixelOffset) + (size_t(y) * size_t(tile.Width) + size_t(x)) * 3;
				AtlasPixels[unsigned(at)] = lump.Pixels[unsigned(source)];
				AtlasPixels[unsigned(at + 1)] = lump.Pixels[unsigned(source + 1)];
				AtlasPixels[unsigned(at + 2)] = lump.Pixels[unsigned(source + 2)];
				AtlasPixels[unsigned(at + 3)] = HalfOne;
			}
		}
	}
}

void DoomLevelMesh::WriteTileSlots(FLevelLocals &level) const
{
	for (unsigned s = 0; s < Mesh.Surfaces.Size() && s < Owners.Size(); s++)
		WriteSurfaceTileSlots(level, int(s));
}

void DoomLevelMesh::WriteSurfaceTileSlots(FLevelLocals &level, int s) const
{
	const int tile = Mesh.Surfaces[unsigned(s)].Tile;
	const SurfaceOwner &owner = Owners[unsigned(s)];
	if (tile < 0 || Mesh.Surfaces[unsigned(s)].VertexCount <= 0) return;
	if (owner.ControlSector >= 0)
	{
		WriteFloorTileSlots(level, owner, tile);
		return;
	}
	if (owner.Type >= 1 && owner.Type <= 3)
	{
		if (unsigned(owner.TypeIndex) >= level.sides.Size()) return;
		Side &side = level.sides[unsigned(owner.TypeIndex)];
		if (side.lightmapTiles == nullptr || side.numLightmapTiles < 4) return;
		// Upper in slot 0, middle in slots 1 and 2, lower in slot 3.
		if (owner.Type == 2)
			side.lightmapTiles[0] = tile;
		else if (owner.Type == 3)
			side.lightmapTiles[3] = tile;
		else
			side.lightmapTiles[1] = side.lightmapTiles[2] = tile;
	}
	else if (owner.Type == 4 || owner.Type == 5)
	{
		if (unsigned(owner.TypeIndex) >= level.subsectors.Size()) return;
		Subsector &sub = level.subsectors[unsigned(owner.TypeIndex)];
		int32_t *slots = owner.Type == 5 ? sub.lightmapTilesFloor : sub.lightmapTilesCeiling;
		const int32_t count = owner.Type == 5 ? sub.numLightmapTilesFloor : sub.numLightmapTilesCeiling;
		if (slots != nullptr && count > 0) slots[0] = tile;
	}
}

void DoomLevelMesh::WriteFloorTileSlots(FLevelLocals &level, const SurfaceOwner &owner, int tile) const
{
	if (unsigned(owner.ControlSector) >= level.sectors.Size()) return;
	const Sector *control = &level.sectors[unsigned(owner.ControlSector)];
	auto floorsOf = [](const Sector *sector)
	{ return sector != nullptr && sector->e != nullptr ? &sector->e->ffloors : nullptr; };
	if (owner.Type == 4 || owner.Type == 5)
	{
		// Keyed by the plane record: a floor's bottom (drawn as a ceiling) in the floor-plane
		// list, its top (drawn as a floor) in the ceiling-plane list, at the floor's place + 1.
		if (unsigned(owner.TypeIndex) >= level.subsectors.Size()) return;
		Subsector &sub = level.subsectors[unsigned(owner.TypeIndex)];
		const TDynArray<F3DFloor *> *floors = floorsOf(sub.sector);
		int32_t *slots = owner.Type == 4 ? sub.lightmapTilesFloor : sub.lightmapTilesCeiling;
		const int32_t count = owner.Type == 4 ? sub.numLightmapTilesFloor : sub.numLightmapTilesCeiling;
		if (floors == nullptr || slots == nullptr) return;
		for (unsigned i = 0; i < floors->Size() && int32_t(i) + 1 < count; i++)
			if ((*floors)[i]->model == control) slots[i + 1] = tile;
		return;
	}
	// A 3D floor's side: the line's other side, whose sector holds the floor, at 4 + its place.
	if (unsigned(owner.TypeIndex) >= level.sides.Size()) return;
	const Side &side = level.sides[unsigned(owner.TypeIndex)];
	const Line *line = side.linedef;
	if (line == nullptr) return;
	Side *other = line->sidedef[0] == &side ? line->sidedef[1] : line->sidedef[0];
	if (other == nullptr || other->lightmapTiles == nullptr) return;
	const TDynArray<F3DFloor *> *floors = floorsOf(other->sector);
	if (floors == nullptr) return;
	for (unsigned i = 0; i < floors->Size() && int32_t(i) + 4 < other->numLightmapTiles; i++)
		if ((*floors)[i]->model == control) other->lightmapTiles[i + 4] = tile;
}

std::vector<int> &DoomLevelMesh::Chain(const SurfaceOwner &owner)
{
	return owner.Type >= 4 ? SubsectorSurfaces[size_t(owner.TypeIndex)]
	                       : SideSurfaces[size_t(owner.TypeIndex)];
}

void DoomLevelMesh::GetSurfacesOfTile(int tileIndex, TDynArray<int> &surfaces)
{
	if (tileIndex < 0 || unsigned(tileIndex) >= Tiles.Size()) return;
	const AtlasTileBinding &binding = Tiles[unsigned(tileIndex)].Binding;
	const bool side = binding.Type >= 1 && binding.Type <= 3, flat = binding.Type == 4 || binding.Type == 5;
	if (!side && !flat) return;
	const std::vector<std::vector<int>> &chains = side ? SideSurfaces : SubsectorSurfaces;
	if (binding.TypeIndex < 0 || size_t(binding.TypeIndex) >= chains.size()) return;
	// The owner's chain holds every surface of the binding; each knows its tile.
	for (int s : chains[size_t(binding.TypeIndex)])
	{
		if (Mesh.Surfaces[unsigned(s)].Tile == tileIndex) surfaces.Push(s);
	}
}

void DoomLevelMesh::FreeSurface(int s)
{
	MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
	// Freed triangles keep their place with all indices 0, which the ray structure drops.
	for (int i = 0; i < surface.IndexCount; i++)
		Mesh.Indexes[unsigned(surface.FirstIndex + i)] = 0;
	DirtyRanges.Index.Add(surface.FirstIndex, surface.IndexCount);
	Allocators[AllocIndexes].Free(surface.FirstIndex, surface.IndexCount);
	Allocators[AllocVertices].Free(surface.FirstVertex, surface.VertexCount);
	Allocators[AllocSurfaces].Free(s, 1);
	MeshRange &uniforms = SurfaceUniforms[size_t(s)];
	Allocators[AllocUniforms].Free(uniforms.Start, uniforms.End - uniforms.Start);
	uniforms = MeshRange();
	RemoveDrawRanges(SurfaceDrawRanges[size_t(s)]);
	SurfaceDrawList[size_t(s)] = -1;
	surface = MeshSurface();
	Owners[unsigned(s)] = SurfaceOwner();
	PortalFlatSurfaces.erase(s);
	DirtyRanges.Surface.Add(s, 1);
}

void DoomLevelMesh::MakeSidePolygons(FLevelLocals &level, int side, std::vector<Polygon> &out)
{
	if (side < 0 || unsigned(side) >= level.sides.Size()) return;
	std::vector<HWDecalPiece> decals;
	if (level.sides[unsigned(side)].Flags & WALLF_POLYOBJ)
		PolyobjectSidePolygons(level, Recorder, &level.sides[unsigned(side)], out, decals);
	else if (size_t(side) < SideSeg.size() && SideSeg[size_t(side)] >= 0)
		SidePolygons(level, Recorder, &level.segs[unsigned(SideSeg[size_t(side)])], MeshPortalOfLinePortal,
		             out, decals);
	// Whatever made the side again (its shape, its textures, its light, its decals) placed its
	// decals anew with it: they follow the wall and take its light.
	if (size_t(side) >= SideInfo.size()) return;
	SideMeshInfo &info = SideInfo[size_t(side)];
	info.Decals = std::move(decals);
	if (!info.Decals.empty() && !info.InDecalSides)
	{
		info.InDecalSides = true;
		DecalSides.push_back(side);
	}
}

void DoomLevelMesh::MakeSectorPolygons(FLevelLocals &level, int sector, std::vector<Polygon> &out)
{
	if (sector < 0 || unsigned(sector) >= level.sectors.Size() || size_t(sector) >= SectorSubsectors.size())
		return;
	Sector &sec = level.sectors[unsigned(sector)];
	// What each plane opens onto now; the scene reads it from the sector's entry in PortalPlanes.
	int kinds[2], portals[2] = {0, 0};
	for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
		kinds[plane] = PlanePortalKind(level, sec, plane);
	if (size_t(sector) < FloorPortals.size())
	{
		portals[SECTOR_FLOOR] = FloorPortals[size_t(sector)];
		portals[SECTOR_CEILING] = CeilingPortals[size_t(sector)];
	}
	if (size_t(sector) >= SectorPortalKinds.size()) SectorPortalKinds.resize(level.sectors.Size(), {-1, -1});
	std::array<int8_t, 2> &known = SectorPortalKinds[size_t(sector)];
	const bool listed = known[0] >= 0 || known[1] >= 0;
	known = {int8_t(kinds[SECTOR_FLOOR]), int8_t(kinds[SECTOR_CEILING])};
	if (!listed && (known[0] >= 0 || known[1] >= 0)) PortalPlaneSectors.push_back(&sec);
	SectorPolygons(level, Recorder, sec, SectorSubsectors[size_t(sector)], kinds, portals, out);
}

void DoomLevelMesh::AddDrawRange(std::vector<MeshDrawRange> &ranges, int pipeline, int first, int count,
                                 int list)
{
	if (count <= 0 || list < 0 || list >= DrawListCount) return;
	const int d = Allocators[AllocDrawIndexes].Alloc(count);
	ranges.push_back({pipeline, list, d, count});
	for (int i = 0; i < count; i++)
		Mesh.DrawIndexes[unsigned(d + i)] = Mesh.Indexes[unsigned(first + i)];
	DirtyRanges.DrawIndex.Add(d, count);
	DrawList[list][pipeline].Add(d, count);
}

void DoomLevelMesh::RemoveDrawRanges(std::vector<MeshDrawRange> &ranges)
{
	for (const MeshDrawRange &range : ranges)
	{
		auto found = DrawList[range.List].find(range.PipelineID);
		if (found != DrawList[range.List].end())
		{
			found->second.Remove(range.Start, range.Count);
			if (found->second.Empty()) DrawList[range.List].erase(found);
		}
		Allocators[AllocDrawIndexes].Free(range.Start, range.Count);
	}
	ranges.clear();
}

void DoomLevelMesh::SortDrawIndexes()
{
	// Only while every block stands where it was first given, one after another from 0: the
	// blocks are then moved about within the same positions and the allocator stays true.
	int total = 0;
	std::map<int, std::vector<MeshDrawRange *>> byKey[DrawListCount];
	for (std::vector<MeshDrawRange> &ranges : SurfaceDrawRanges)
	{
		for (MeshDrawRange &range : ranges)
		{
			byKey[range.List][range.PipelineID].push_back(&range);
			total += range.Count;
		}
	}
	if (total != Allocators[AllocDrawIndexes].GetUsed() || total == 0) return;
	std::vector<uint32_t> sorted(static_cast<size_t>(total), 0u);
	int at = 0;
	for (int list = 0; list < DrawListCount; list++)
	{
		DrawList[list].clear();
		for (auto &[pipeline, ranges] : byKey[list])
		{
			const int start = at;
			for (MeshDrawRange *range : ranges)
			{
				for (int i = 0; i < range->Count; i++)
					sorted[size_t(at + i)] = Mesh.DrawIndexes[unsigned(range->Start + i)];
				range->Start = at;
				at += range->Count;
			}
			DrawList[list][pipeline].Add(start, at - start);
		}
	}
	for (int i = 0; i < total; i++)
		Mesh.DrawIndexes[unsigned(i)] = sorted[size_t(i)];
	DirtyRanges.DrawIndex.Add(0, total);
}

void DoomLevelMesh::CollectPortalWalls()
{
	PortalWalls.clear();
	for (int side : PortalWallSides)
	{
		for (const MeshPortalWall &wall : SideInfo[size_t(side)].Walls)
			PortalWalls.push_back(&wall);
	}
	PortalPlanes.clear();
	for (Sector *sector : PortalPlaneSectors)
	{
		const std::array<int8_t, 2> &kinds = SectorPortalKinds[size_t(sector->Index())];
		for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
		{
			if (kinds[size_t(plane)] >= 0)
				PortalPlanes.push_back({sector, plane, uint8_t(kinds[size_t(plane)])});
		}
	}
}

void DoomLevelMesh::MarkSector(Sector *sector, uint8_t status)
{
	if (sector == nullptr || sector->sectornum < 0 || unsigned(sector->sectornum) >= SectorStatus.size())
		return;
	uint8_t &current = SectorStatus[size_t(sector->sectornum)];
	if (current == 0) DirtySectors.push_back(sector->sectornum);
	// Notified twice in a frame: the larger change wins, geometry over light.
	current = std::max(current, status);
}

void DoomLevelMesh::MarkSide(Side *side, uint8_t status)
{
	if (side == nullptr || side->Index() < 0 || unsigned(side->Index()) >= SideStatus.size()) return;
	uint8_t &current = SideStatus[size_t(side->Index())];
	if (current == 0) DirtySides.push_back(side->Index());
	current = std::max(current, status);
}

void DoomLevelMesh::FloorHeightChanged(Sector *sector)
{
	MarkSector(sector, StatusGeometry);
}
void DoomLevelMesh::CeilingHeightChanged(Sector *sector)
{
	MarkSector(sector, StatusGeometry);
}
void DoomLevelMesh::AttachedSectorHeightChanged(Sector *sector)
{
	MarkSector(sector, StatusGeometry);
}
void DoomLevelMesh::CeilingTextureChanged(Sector *sector)
{
	MarkSector(sector, StatusTexture);
}
void DoomLevelMesh::FloorTextureChanged(Sector *sector)
{
	MarkSector(sector, StatusTexture);
}
void DoomLevelMesh::PlaneTexZChanged(Sector *sector)
{
	MarkSector(sector, StatusGeometry);
}
void DoomLevelMesh::SideTextureChanged(Side *side, int)
{
	MarkSide(side, StatusTexture);
}
void DoomLevelMesh::SectorLightChanged(Sector *sector)
{
	MarkSector(sector, StatusLight);
}

void DoomLevelMesh::SideDecalsChanged(Side *side)
{
	// No surface of the side changes; the light path runs the side's wall processing again, which
	// places its decals anew.
	MarkSide(side, StatusLight);
}

void DoomLevelMesh::DrawDecals(HWDrawInfo *di, FRenderState &state)
{
	for (int side : DecalSides)
	{
		const std::vector<HWDecalPiece> &decals = SideInfo[size_t(side)].Decals;
		if (decals.empty()) continue;
		// The side's lights once for all its decals, as its wall takes them.
		const FLevelLocals *level = di != nullptr ? di->Level : nullptr;
		const Side *owner = level != nullptr && unsigned(side) < level->sides.Size()
		                        ? &level->sides[unsigned(side)]
		                        : nullptr;
		const int lights = HW_GatherDecalLights(di, state, owner, decals.data(), decals.size());
		HWDecalPiece::DrawPieces(di, state, decals.data(), decals.size(), lights);
	}
}

void DoomLevelMesh::BeginFrame(FLevelLocals &level)
{
	const double startTime = I_MonotonicSeconds();
	LastFrameStats = FrameStats();
	if (level.sides.Size() != SideStatus.size() || level.sectors.Size() != SectorStatus.size()) return;
	// Last frame's tiles of moving walls go; the walls are rebuilt where they stand now, moved or
	// not, and get new ones.
	for (int s : DynamicTileSurfaces)
		Mesh.Surfaces[unsigned(s)].Tile = -1;
	DynamicTileSurfaces.Clear();
	if (StaticTilesPacked) Tiles.Resize(unsigned(StaticTileCount));
	for (int side : PolyobjectSides)
		MarkSide(&level.sides[unsigned(side)], StatusGeometry);
	// Reflections turned on or off: the reflective planes become mirrors or plain flats. Made
	// again as for a light change, their surfaces no longer pair with the old and are rebuilt.
	if (PlaneReflectionsOn() != PlaneReflection)
	{
		PlaneReflection = !PlaneReflection;
		for (Sector &sector : level.sectors)
		{
			if (sector.reflect[SECTOR_FLOOR] > 0 || sector.reflect[SECTOR_CEILING] > 0)
				MarkSector(&sector, StatusLight);
		}
	}
	// A moved plane changes its sector's flats and the walls of every line around it; a new flat
	// may change those walls too (a sky ceiling hides the upper parts next to another sky). A
	// light change relights the walls the sector's light is on: the sides facing into it.
	for (int sector : DirtySectors)
	{
		const uint8_t status = SectorStatus[size_t(sector)];
		Sector &sec = level.sectors[unsigned(sector)];
		for (int32_t i = 0; i < sec.linecount; i++)
		{
			for (Side *side : sec.Lines[i]->sidedef)
			{
				if (status >= StatusTexture || (side != nullptr && side->sector == &sec))
					MarkSide(side, status);
			}
		}
	}
	// A texture change mostly leaves the shape as it was (a switch, an animated door's frame, a
	// floor's new flat): where the surfaces made anew match the old ones corner for corner, they
	// take the new texture, coordinates and draw states in place, and neither the allocators nor
	// the ray structure see a change. Anything else (a middle texture of another height, a plane
	// turned to sky) is rebuilt like a moved one.
	// Each surface of a chain with the polygon made anew in its place, or nothing when they do not
	// match one for one: the chain is in the order the mesh laid its surfaces out, the polygons in
	// the order they were made, so both are put in the order of what they are and where they
	// start.
	using Pairing = std::vector<std::pair<int, const Polygon *>>;
	auto pairUp = [&](const std::vector<int> &chain, const std::vector<Polygon> &fresh)
	{
		Pairing pairs;
		if (chain.size() != fresh.size()) return pairs;
		using Key = std::tuple<int, int, float, float, float, size_t>;
		auto keyOf = [](const SurfaceOwner &owner, const FVector3 &first, size_t count)
		{ return Key{owner.Type, owner.ControlSector, first.X, first.Y, first.Z, count}; };
		std::vector<std::pair<Key, int>> old;
		std::vector<std::pair<Key, const Polygon *>> made;
		for (int s : chain)
		{
			const MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
			if (surface.VertexCount <= 0) return pairs;
			const MeshVertex &v = Mesh.Vertices[unsigned(surface.FirstVertex)];
			old.push_back(
			    {keyOf(Owners[unsigned(s)], FVector3(v.x, v.y, v.z), size_t(surface.VertexCount)), s});
		}
		for (const Polygon &p : fresh)
		{
			if (p.Points.empty()) return pairs;
			made.push_back({keyOf(p.Owner, p.Points[0], p.Points.size()), &p});
		}
		std::sort(old.begin(), old.end());
		std::stable_sort(made.begin(), made.end(),
		                 [](const auto &x, const auto &y) { return x.first < y.first; });
		for (size_t k = 0; k < old.size(); k++)
		{
			const int s = old[k].second;
			const Polygon &p = *made[k].second;
			const MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
			const SurfaceOwner &owner = Owners[unsigned(s)];
			const MeshRange &uniforms = SurfaceUniforms[size_t(s)];
			if (p.Polyobject || surface.VertexCount != int(p.Points.size()) || surface.Sky != p.Sky ||
			    surface.PortalIndex != p.PortalIndex || owner.Type != p.Owner.Type ||
			    owner.TypeIndex != p.Owner.TypeIndex || owner.ControlSector != p.Owner.ControlSector ||
			    uniforms.End - uniforms.Start != int(std::max<size_t>(p.States.size(), 1)) ||
			    SurfaceDrawList[size_t(s)] != p.DrawList)
				return Pairing();
			for (int j = 0; j < surface.VertexCount; j++)
			{
				const MeshVertex &v = Mesh.Vertices[unsigned(surface.FirstVertex + j)];
				const FVector3 &at = p.Points[size_t(j)];
				if (v.x != at.X || v.y != at.Y || v.z != at.Z) return Pairing();
			}
			pairs.push_back({s, &p});
		}
		return pairs;
	};
	auto retexture = [&](const std::vector<int> &chain, const std::vector<Polygon> &fresh)
	{
		const Pairing pairs = pairUp(chain, fresh);
		if (chain.size() != fresh.size() || pairs.size() != chain.size()) return false;
		for (const auto &[s, made] : pairs)
		{
			MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
			const Polygon &p = *made;
			surface.Texture = p.Texture;
			surface.Alpha = p.Alpha;
			for (int j = 0; j < surface.VertexCount; j++)
			{
				MeshVertex &v = Mesh.Vertices[unsigned(surface.FirstVertex + j)];
				v.u = p.UV[size_t(j)][0];
				v.v = p.UV[size_t(j)][1];
			}
			WriteSurfaceStates(s, p, false);
			DirtyRanges.Surface.Add(s, 1);
			DirtyRanges.Vertex.Add(surface.FirstVertex, surface.VertexCount);
		}
		return true;
	};
	// A light change rewrites the light uniforms of the draw states and nothing else.
	auto relight = [&](const std::vector<int> &chain, const std::vector<Polygon> &fresh)
	{
		const Pairing pairs = pairUp(chain, fresh);
		if (chain.size() != fresh.size() || pairs.size() != chain.size()) return false;
		for (const auto &[s, made] : pairs)
			WriteSurfaceLight(s, *made);
		return true;
	};
	std::vector<Polygon> polygons, fresh;
	// The light lists of what is made again, and of what the baked lights that moved, came or
	// went reach; a side or sector listed with true had a light known before change.
	std::map<int, bool> listSides, listSectors;
	FindChangedBakedLights(level, listSides, listSectors);
	for (int side : DirtySides)
	{
		const uint8_t status = SideStatus[size_t(side)];
		SideStatus[size_t(side)] = 0;
		fresh.clear();
		MakeSidePolygons(level, side, fresh);
		if (status == StatusLight && relight(SideSurfaces[size_t(side)], fresh)) continue;
		listSides.emplace(side, false);
		if (status <= StatusTexture && retexture(SideSurfaces[size_t(side)], fresh))
		{
			LastFrameStats.Retextured++;
			continue;
		}
		for (int s : SideSurfaces[size_t(side)])
			FreeSurface(s);
		SideSurfaces[size_t(side)].clear();
		SideInfo[size_t(side)].Walls.clear();
		polygons.insert(polygons.end(), std::make_move_iterator(fresh.begin()),
		                std::make_move_iterator(fresh.end()));
		LastFrameStats.Sides++;
	}
	std::map<int, std::vector<Polygon>> bySubsector;
	for (int sector : DirtySectors)
	{
		const uint8_t status = SectorStatus[size_t(sector)];
		SectorStatus[size_t(sector)] = 0;
		fresh.clear();
		MakeSectorPolygons(level, sector, fresh);
		bySubsector.clear();
		for (Polygon &p : fresh)
			bySubsector[p.Owner.TypeIndex].push_back(std::move(p));
		bool counted = false;
		for (int sub : SectorSubsectors[size_t(sector)])
		{
			std::vector<Polygon> &made = bySubsector[sub];
			if (status == StatusLight && relight(SubsectorSurfaces[size_t(sub)], made)) continue;
			if (!counted) listSectors.emplace(sector, false), counted = true;
			if (status <= StatusTexture && retexture(SubsectorSurfaces[size_t(sub)], made))
			{
				LastFrameStats.Retextured++;
				continue;
			}
			for (int s : SubsectorSurfaces[size_t(sub)])
				FreeSurface(s);
			SubsectorSurfaces[size_t(sub)].clear();
			polygons.insert(polygons.end(), std::make_move_iterator(made.begin()),
			                std::make_move_iterator(made.end()));
			LastFrameStats.Flats++;
		}
	}
	DirtySides.clear();
	DirtySectors.clear();
	for (const Polygon &p : polygons)
	{
		const int s = AddSurface(level, p);
		if (p.Polyobject) PolyobjectSideSection[size_t(p.Owner.TypeIndex)] = p.LightSection;
		// After packing a rebuilt surface finds its tile again, and takes its lightmap place from
		// it rather than keeping none.
		if (StaticTilesPacked && p.Polyobject)
		{
			MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
			AtlasTile tile = NewTile(p.Owner, surface, p.SampleDistance, 2);
			surface.Tile = int(Tiles.Push(tile));
			DynamicTileSurfaces.Push(s);
		}
		else if (StaticTilesPacked && p.PortalIndex == 0 && p.Owner.Type != 0)
		{
			Mesh.Surfaces[unsigned(s)].Tile = GetOrAddTile(p.Owner, Mesh.Surfaces[unsigned(s)],
			                                               p.SampleDistance, AlwaysUpdateOf(level, p.Owner));
			SetTileLightmapCoords(s);
		}
	}
	if (!DynamicTileSurfaces.IsEmpty())
	{
		PackDynamicTiles();
		for (int s : DynamicTileSurfaces)
			WriteSurfaceTileSlots(level, s);
	}
	for (const auto &[side, relit] : listSides)
		RefreshSideLightList(level, side, !relit);
	for (const auto &[sector, relit] : listSectors)
		RefreshSectorLightLists(level, sector, !relit);
	UploadDynamicLights(level);
	CollectPortalWalls();
	Collision->Update();
	LastBeginFrameMs = (I_MonotonicSeconds() - startTime) * 1000.0;
}

void DoomLevelMesh::Reset(const MeshLimits &limits)
{
	LevelMesh::Reset(limits);
	Owners.Resize(limits.MaxSurfaces);
	for (SurfaceOwner &owner : Owners)
		owner = SurfaceOwner();
	SurfaceUniforms.assign(limits.MaxSurfaces, MeshRange());
	SurfaceDrawRanges.assign(limits.MaxSurfaces, {});
	SurfaceDrawList.assign(limits.MaxSurfaces, -1);
	for (auto &list : DrawList)
		list.clear();
}

namespace
{
	// The state a draw that set nothing has: what a piece whose routine drew nothing is filed with.
	const RecordedDrawState &DefaultDrawState()
	{
		static const RecordedDrawState state = []
		{
			MeshBuilder fresh;
			fresh.SetDepthFunc(DF_LEqual);
			fresh.AlphaFunc(-1.0f);
			return StateOf(fresh.CurrentKey());
		}();
		return state;
	}

	void FillLightUniforms(SurfaceLightUniforms &light, const SurfaceUniforms &uniforms)
	{
		std::copy(std::begin(uniforms.VertexColor), std::end(uniforms.VertexColor), light.VertexColor);
		light.DesaturationFactor = uniforms.DesaturationFactor;
		light.LightLevel = uniforms.LightLevel;
		light.Padding[0] = light.Padding[1] = 0.0f;
	}
} // namespace

void DoomLevelMesh::WriteSurfaceStates(int s, const Polygon &p, bool allocate)
{
	const size_t stateCount = std::max<size_t>(p.States.size(), 1);
	MeshRange &range = SurfaceUniforms[size_t(s)];
	if (allocate)
	{
		range.Start = Allocators[AllocUniforms].Alloc(int(stateCount));
		range.End = range.Start + int(stateCount);
	}
	for (size_t k = 0; k < stateCount && range.Start + int(k) < range.End; k++)
	{
		const RecordedDrawState &state = p.States.empty() ? DefaultDrawState() : p.States[k];
		const unsigned u = unsigned(range.Start + int(k));
		Mesh.Uniforms[u] = state.Uniforms;
		Mesh.Materials[u] = state.Material;
		FillLightUniforms(Mesh.LightUniforms[u], state.Uniforms);
	}
	DirtyRanges.Uniforms.Add(range.Start, range.End - range.Start);
	DirtyRanges.LightUniforms.Add(range.Start, range.End - range.Start);

	// One block of DrawIndexes per run of fans in one state, filed under that state's pipeline.
	MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
	RemoveDrawRanges(SurfaceDrawRanges[size_t(s)]);
	const int list = SurfaceDrawList[size_t(s)] = int8_t(p.DrawList);
	const std::vector<int> fans = p.Fans.empty() ? std::vector<int>{int(p.Points.size())} : p.Fans;
	int at = surface.FirstIndex, runStart = at, runState = -1;
	auto flush = [&]
	{
		if (runState < 0 || at == runStart) return;
		const RecordedDrawState &state = p.States.empty() ? DefaultDrawState() : p.States[size_t(runState)];
		AddDrawRange(SurfaceDrawRanges[size_t(s)], state.Pipeline, runStart, at - runStart, list);
	};
	for (size_t f = 0; f < fans.size(); f++)
	{
		const int state = p.FanState.empty() ? 0 : p.FanState[f];
		if (state != runState)
		{
			flush();
			runStart = at;
			runState = state;
		}
		at += 3 * (fans[f] - 2);
	}
	flush();
	const RecordedDrawState &last = p.States.empty() ? DefaultDrawState() : p.States.back();
	surface.Pipeline = last.Pipeline;
}

void DoomLevelMesh::WriteSurfaceLight(int s, const Polygon &p)
{
	const MeshRange &range = SurfaceUniforms[size_t(s)];
	for (size_t k = 0; k < p.States.size() && range.Start + int(k) < range.End; k++)
		FillLightUniforms(Mesh.LightUniforms[unsigned(range.Start + int(k))], p.States[k].Uniforms);
	DirtyRanges.LightUniforms.Add(range.Start, range.End - range.Start);
}

int DoomLevelMesh::AddSurface(FLevelLocals &level, const Polygon &p)
{
	const int count = int(p.Points.size());
	const std::vector<int> fans = p.Fans.empty() ? std::vector<int>{count} : p.Fans;
	int indexCount = 0;
	for (int n : fans)
		indexCount += 3 * (n - 2);
	const int s = Allocators[AllocSurfaces].Alloc(1);
	const int v = Allocators[AllocVertices].Alloc(count);
	const int i = Allocators[AllocIndexes].Alloc(indexCount);
	MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
	surface = MeshSurface();
	surface.FirstVertex = v;
	surface.VertexCount = count;
	surface.FirstIndex = i;
	surface.IndexCount = indexCount;
	surface.Texture = p.Texture;
	surface.Sky = p.Sky;
	surface.Alpha = p.Alpha;
	surface.PortalIndex = p.PortalIndex;
	surface.SectorGroup = SectorGroupOfOwner(level, p.Owner);
	const FVector3 *points = p.Points.data();
	SurfaceDrawList[size_t(s)] = int8_t(p.DrawList);
	const int stateCount = int(std::max<size_t>(p.States.size(), 1));
	SurfaceUniforms[size_t(s)].Start = Allocators[AllocUniforms].Alloc(stateCount);
	SurfaceUniforms[size_t(s)].End = SurfaceUniforms[size_t(s)].Start + stateCount;
	const int uniformStart = SurfaceUniforms[size_t(s)].Start;
	int fan = 0, left = fans.empty() ? 0 : fans[0];
	for (int k = 0; k < count; k++)
	{
		surface.Bounds.AddPoint(points[k]);
		const std::array<float, 3> light =
		    p.Light.empty() ? std::array<float, 3>{-1.0f, 0.0f, 0.0f} : p.Light[size_t(k)];
		Mesh.Vertices[unsigned(v + k)] =
		    MeshVertex{points[k].X,        points[k].Z,        points[k].Y, light[0],
		               p.UV[size_t(k)][0], p.UV[size_t(k)][1], light[1],    light[2]};
		while (left == 0 && fan + 1 < int(fans.size()))
			left = fans[size_t(++fan)];
		left--;
		Mesh.UniformIndexes[unsigned(v + k)] =
		    uniformStart + (p.FanState.empty() ? 0 : p.FanState[size_t(fan)]);
	}
	if (p.HasPlane)
	{
		std::copy(std::begin(p.Plane), std::end(p.Plane), surface.Plane);
	}
	else
	{
		// The plane through the polygon's first corner, from its area-weighted normal.
		FVector3 normal;
		for (int k = 1; k + 1 < count; k++)
			normal += (points[k] - points[0]).Cross(points[k + 1] - points[0]);
		const float length = normal.Length();
		if (length > 0.0f)
		{
			normal = normal / length;
			// A floor (or a 3D floor's top) faces up and a ceiling down whichever way its fan runs,
			// or the light above a floor would be behind it.
			if ((p.Owner.Type == 5 && normal.Z < 0.0f) || (p.Owner.Type == 4 && normal.Z > 0.0f))
				normal = -normal;
			surface.Plane[0] = normal.X;
			surface.Plane[1] = normal.Y;
			surface.Plane[2] = normal.Z;
			surface.Plane[3] = normal.Dot(points[0]);
		}
	}
	// Fans one after another; a floor's the other way round from a ceiling's.
	int at = i, first = v;
	for (int n : fans)
	{
		for (int t = 0; t < n - 2; t++, at += 3)
		{
			if (p.ReversedFan)
			{
				const int k = first + t + 2;
				Mesh.Indexes[unsigned(at)] = uint32_t(k);
				Mesh.Indexes[unsigned(at + 1)] = uint32_t(k - 1);
				Mesh.Indexes[unsigned(at + 2)] = uint32_t(first);
			}
			else
			{
				Mesh.Indexes[unsigned(at)] = uint32_t(first);
				Mesh.Indexes[unsigned(at + 1)] = uint32_t(first + t + 1);
				Mesh.Indexes[unsigned(at + 2)] = uint32_t(first + t + 2);
			}
			Mesh.SurfaceIndexes[unsigned(at / 3)] = s;
		}
		first += n;
	}
	Mesh.IndexCount = std::max(Mesh.IndexCount, i + indexCount);
	Owners[unsigned(s)] = p.Owner;
	if (p.PortalIndex > 0 && p.Owner.Type >= 4) PortalFlatSurfaces.insert(s);
	DirtyRanges.Surface.Add(s, 1);
	DirtyRanges.Vertex.Add(v, count);
	DirtyRanges.UniformIndexes.Add(v, count);
	DirtyRanges.Index.Add(i, indexCount);
	DirtyRanges.SurfaceIndex.Add(i / 3, indexCount / 3);
	// The draw ranges copy the indexes, so they come after them.
	WriteSurfaceStates(s, p, false);
	Chain(p.Owner).push_back(s);
	if (p.HasPortalWall && p.Owner.Type == 0 && size_t(p.Owner.TypeIndex) < SideInfo.size())
	{
		SideMeshInfo &info = SideInfo[size_t(p.Owner.TypeIndex)];
		info.Walls.push_back(p.PortalWall);
		info.Walls.back().Surface = s;
		if (!info.InPortalWallSides)
		{
			info.InPortalWallSides = true;
			PortalWallSides.push_back(p.Owner.TypeIndex);
		}
	}
	return s;
}

int DoomLevelMesh::CrossPortalFlat(const FVector3 &start, const FVector3 &direction, float limit,
                                   float &at) const
{
	int found = -1;
	for (int s : PortalFlatSurfaces)
	{
		const MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
		const FVector3 normal(surface.Plane[0], surface.Plane[1], surface.Plane[2]);
		// Only from the side the plane faces: a ray that came through it leaves it behind.
		const float facing = normal.Dot(direction);
		if (!(facing < -1e-6f)) continue;
		const float t = (surface.Plane[3] - normal.Dot(start)) / facing;
		if (!(t >= 0.0f) || t >= limit || (found >= 0 && t >= at)) continue;
		const float x = start.X + direction.X * t, y = start.Y + direction.Y * t;
		for (int i = 0; i + 2 < surface.IndexCount; i += 3)
		{
			const MeshVertex *v[3];
			for (int k = 0; k < 3; k++)
				v[k] = &Mesh.Vertices[Mesh.Indexes[unsigned(surface.FirstIndex + i + k)]];
			// Inside when on one side of all three edges, whichever way the fan winds.
			float sides[3];
			for (int k = 0; k < 3; k++)
			{
				const MeshVertex &a = *v[k], &b = *v[(k + 1) % 3];
				sides[k] = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
			}
			const bool inside = (sides[0] >= 0 && sides[1] >= 0 && sides[2] >= 0) ||
			                    (sides[0] <= 0 && sides[1] <= 0 && sides[2] <= 0);
			if (!inside) continue;
			found = s;
			at = t;
			break;
		}
	}
	return found;
}

const MeshSurface *DoomLevelMesh::Trace(const FVector3 &startPoint, const FVector3 &dir, float distance) const
{
	FVector3 start = startPoint, direction = dir;
	float remaining = std::max(distance - 10.0f, 0.0f);
	// Each portal passed shortens what is left by at least 2 units; the count bounds a loop of
	// portals facing each other all the same.
	for (int passes = 0; passes < 64; passes++)
	{
		const TraceHit hit = Collision->Trace(start, start + direction * remaining);
		const MeshSurface *surface = nullptr;
		int index = -1;
		float at = remaining;
		if (hit.Triangle >= 0)
		{
			index = Mesh.SurfaceIndexes[unsigned(hit.Triangle)];
			if (index < 0 || unsigned(index) >= Mesh.Surfaces.Size()) return nullptr;
			surface = &Mesh.Surfaces[unsigned(index)];
			at = hit.Fraction * remaining;
		}
		// Through a displaced plane where the ray crosses it before anything else.
		float crossing = 0.0f;
		const int flat = CrossPortalFlat(start, direction, at + 0.01f, crossing);
		if (flat >= 0)
		{
			surface = &Mesh.Surfaces[unsigned(flat)];
			at = crossing;
		}
		else if (index >= 0 && PortalFlatSurfaces.count(index) != 0)
			return surface; // the plane's far-off surface met from beside it: the ray ends there
		if (surface == nullptr) return nullptr;
		if (surface->PortalIndex <= 0 || unsigned(surface->PortalIndex) >= Portals.Size()) return surface;
		at += 2.0f;
		if (remaining <= at) return surface;
		// The portal's matrix is in mesh order (x, height, y); traces are in world order: the
		// point and direction go to mesh order, through the matrix, and back.
		const MeshPortal &portal = Portals[unsigned(surface->PortalIndex)];
		const FVector3 p = start + direction * at;
		const FVector3 moved = portal.TransformPoint(FVector3(p.X, p.Z, p.Y));
		const FVector3 turned = portal.TransformVector(FVector3(direction.X, direction.Z, direction.Y));
		start = FVector3(moved.X, moved.Z, moved.Y);
		direction = FVector3(turned.X, turned.Z, turned.Y);
		remaining -= at;
	}
	return nullptr;
}

bool DoomLevelMesh::TraceSky(const FVector3 &start, const FVector3 &direction, float distance) const
{
	const MeshSurface *surface = Trace(start, direction, distance);
	return surface != nullptr && surface->Sky;
}

void DoomLevelMesh::ExportObj(FILE *obj, FILE *mtl, const char *mtlName) const
{
	fprintf(obj, "# DoomLevelMesh debug export\n");
	fprintf(obj, "# Vertices: %u, Indexes: %u, Surfaces: %u\n", Mesh.Vertices.Size(),
	        unsigned(Mesh.IndexCount), Mesh.Surfaces.Size());
	fprintf(obj, "mtllib %s\n", mtlName);
	fprintf(mtl, "# DoomLevelMesh debug export\n");
	if (Mesh.IndexCount < 3) return;
	for (const MeshVertex &v : Mesh.Vertices)
		fprintf(obj, "v %f %f %f\n", double(v.x) * 0.1, double(v.y) * 0.1, double(v.z) * 0.1);
	for (const MeshVertex &v : Mesh.Vertices)
		fprintf(obj, "vt %f %f\n", double(v.lu), double(v.lv));

	bool badIndex = false;
	int lastSurface = -2, highestPage = -1;
	for (int i = 0; i + 2 < Mesh.IndexCount; i += 3)
	{
		const int s = Mesh.SurfaceIndexes[unsigned(i / 3)];
		if (s != lastSurface)
		{
			lastSurface = s;
			if (s >= 0 && unsigned(s) < Mesh.Surfaces.Size())
			{
				const MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
				const SurfaceOwner &owner = Owners[unsigned(s)];
				fprintf(obj, "o Surface[%d] %s %d%s\n", s, TypeName(owner.Type), owner.TypeIndex,
				        surface.Sky ? " sky" : "");
				if (surface.Tile >= 0 && unsigned(surface.Tile) < Tiles.Size())
				{
					const int page = Tiles[unsigned(surface.Tile)].AtlasPage;
					highestPage = std::max(highestPage, page);
					fprintf(obj, "usemtl lightmap%d\n", page);
				}
			}
			else
			{
				badIndex = true;
				fprintf(obj, "o Surface[%d] (bad index)\n", s);
				fprintf(obj, "usemtl error\n");
			}
		}
		const uint32_t a = Mesh.Indexes[unsigned(i)] + 1, b = Mesh.Indexes[unsigned(i + 1)] + 1,
		               c = Mesh.Indexes[unsigned(i + 2)] + 1;
		fprintf(obj, "f %u/%u %u/%u %u/%u\n", a, a, b, b, c, c);
	}
	if (badIndex)
	{
		fprintf(mtl, "# Surface indices that are referenced, but do not exists in the 'Surface' array\n");
		fprintf(mtl, "newmtl error\nKa 1 0 0\nKd 1 0 0\nKs 1 0 0\n");
	}
	for (int p = 0; p <= highestPage; p++)
	{
		fprintf(mtl, "newmtl lightmap%d\n", p);
		fprintf(mtl, "Ka 1 1 1\nKd 1 1 1\nKs 0 0 0\n");
		fprintf(mtl, "map_Ka lightmap%d.png\n", p);
		fprintf(mtl, "map_Kd lightmap%d.png\n", p);
	}
}

namespace
{
	// Light flags the mesh reads: a spot light, one whose light is baked into lightmaps.
	constexpr int32_t MeshLightSpot = 0x40, MeshLightNoWalls = 0x100, MeshLightBaked = 0x200;

	int32_t LightFlagsOf(const FLightSource *light)
	{
		return light->LightFlags != nullptr ? *light->LightFlags : 0;
	}
	bool IsBakedLight(const FLightSource *light)
	{
		return light != nullptr && (LightFlagsOf(light) & MeshLightBaked) != 0;
	}
	int PortalGroupOf(const FLightSource &light)
	{
		return light.Sector != nullptr ? light.Sector->PortalGroup : 0;
	}
} // namespace

int DoomLevelMesh::GetLightIndex(FLightSource *light, int portalGroup)
{
	const int capacity = int(Mesh.Lights.Size());
	for (const int32_t *slot : light->LevelMeshGroups)
	{
		if (slot[0] > 0 && slot[1] == portalGroup) return slot[0] <= capacity ? slot[0] - 1 : -1;
	}
	for (int32_t *slot : light->LevelMeshGroups)
	{
		if (slot[0] != 0) continue;
		const int index = Allocators[AllocLights].Alloc(1);
		FillMeshLight(Mesh.Lights[unsigned(index)], *light, portalGroup);
		DirtyRanges.Light.Add(index, 1);
		slot[0] = index + 1;
		slot[1] = portalGroup;
		return index;
	}
	return -1;
}

void DoomLevelMesh::FillMeshLight(MeshLight &entry, const FLightSource &light, int portalGroup) const
{
	const int group = PortalGroupOf(light);
	DVector3 p = light.Pos;
	if (group != portalGroup && light.Level != nullptr)
	{
		const DVector2 d = light.Level->GroupDisplacementTable(group, portalGroup);
		p.X += d.X;
		p.Y += d.Y;
	}
	entry.Position = entry.RelativePosition = FVector3(float(p.X), float(p.Y), float(p.Z));
	entry.Radius = light.Active ? 2.0f * light.CurrentRadius : 0.0f;
	// An owner on its way out counts as none.
	const AActor *owner = light.Owner != nullptr && !light.Owner->IsDestroyed() ? light.Owner : nullptr;
	entry.Intensity = owner != nullptr ? float(owner->Alpha) : 1.0f;
	if ((LightFlagsOf(&light) & MeshLightSpot) && light.SpotInner != nullptr && light.SpotOuter != nullptr &&
	    light.PitchRef != nullptr && owner != nullptr)
	{
		const double pitch = *light.PitchRef;
		entry.SpotInnerCos = float(AngleCos(*light.SpotInner));
		entry.SpotOuterCos = float(AngleCos(*light.SpotOuter));
		// From a lit point towards the light: the spot shines the other way.
		entry.SpotDirection =
		    FVector3(float(-AngleCos(owner->angle) * AngleCos(pitch)),
		             float(-AngleSin(owner->angle) * AngleCos(pitch)), float(AngleSin(pitch)));
	}
	else
	{
		entry.SpotInnerCos = entry.SpotOuterCos = -1.0f;
		entry.SpotDirection = FVector3(0.0f, 0.0f, 0.0f);
	}
	for (int c = 0; c < 3; c++)
		entry.Color[c] = light.Args != nullptr ? float(light.Args[LIGHTARG_RED + c]) / 255.0f : 0.0f;
	entry.SectorGroup = SectorGroupOf(light.Sector);
	entry.SoftShadowRadius = light.SoftShadowRadius != nullptr ? float(*light.SoftShadowRadius) : 0.0f;
}

LightListRange DoomLevelMesh::GetLightList(const FLightNode *head, int portalGroup)
{
	LightListRange list;
	int count = 0;
	for (const FLightNode *node = head; node != nullptr; node = node->targetNext)
		if (IsBakedLight(node->light) && GetLightIndex(node->light, portalGroup) >= 0) count++;
	if (count == 0) return list;
	list.Start = Allocators[AllocLightIndexes].Alloc(count);
	list.Count = count;
	DirtyRanges.LightIndex.Add(list.Start, count);
	int at = list.Start;
	for (const FLightNode *node = head; node != nullptr && at < list.Start + count; node = node->targetNext)
	{
		if (!IsBakedLight(node->light)) continue;
		const int index = GetLightIndex(node->light, portalGroup);
		if (index >= 0) Mesh.LightIndexes[unsigned(at++)] = index;
	}
	return list;
}

std::vector<int> DoomLevelMesh::LightListContent(const LightListRange &list) const
{
	std::vector<int> content;
	for (int i = 0; i < list.Count; i++)
		content.push_back(Mesh.LightIndexes[unsigned(list.Start + i)]);
	return content;
}

void DoomLevelMesh::MarkSurfaceTiles(const std::vector<int> &surfaces, bool lightAppeared)
{
	for (int s : surfaces)
	{
		const int tile = Mesh.Surfaces[unsigned(s)].Tile;
		if (tile < 0 || unsigned(tile) >= Tiles.Size()) continue;
		if (lightAppeared && size_t(tile) < TileFromLump.size() && TileFromLump[size_t(tile)]) continue;
		Tiles[unsigned(tile)].NeedsUpdate = true;
	}
}

void DoomLevelMesh::RefreshSideLightList(FLevelLocals &level, int side, bool lightAppeared)
{
	if (side < 0 || size_t(side) >= SideLightLists.size() || unsigned(side) >= level.sides.Size()) return;
	LightListRange &list = SideLightLists[size_t(side)];
	const std::vector<int> before = LightListContent(list);
	if (list.Count > 0) Allocators[AllocLightIndexes].Free(list.Start, list.Count);
	list = LightListRange();
	const Side &from = level.sides[unsigned(side)];
	if (SideSurfaces[size_t(side)].empty()) return;
	// A polyobject's side takes the lights of where it stands now, not of where the map drew it.
	if (from.Flags & WALLF_POLYOBJ)
	{
		const int section = PolyobjectSideSection[size_t(side)];
		if (section >= 0 && unsigned(section) < level.sections.allSections.Size())
		{
			const FLevelSection &at = level.sections.allSections[unsigned(section)];
			list = GetLightList(at.lighthead, at.sector != nullptr ? at.sector->PortalGroup : 0);
		}
	}
	else
	{
		list = GetLightList(from.lighthead, from.sector != nullptr ? from.sector->PortalGroup : 0);
	}
	for (int s : SideSurfaces[size_t(side)])
	{
		Mesh.Surfaces[unsigned(s)].LightListStart = list.Start;
		Mesh.Surfaces[unsigned(s)].LightListCount = list.Count;
		DirtyRanges.Surface.Add(s, 1);
	}
	if (LightListContent(list) != before) MarkSurfaceTiles(SideSurfaces[size_t(side)], lightAppeared);
}

void DoomLevelMesh::RefreshSectorLightLists(FLevelLocals &level, int sector, bool lightAppeared)
{
	if (sector < 0 || unsigned(sector) >= level.sectors.Size() ||
	    level.sections.firstSectionOfSector == nullptr)
		return;
	int count = 0;
	FLevelSection *first = level.sections.SectionsOfSector(sector, count);
	if (first == nullptr) return;
	const int firstIndex = int(first - &level.sections.allSections[0]);
	std::vector<bool> changed(size_t(count), false);
	const int group = level.sectors[unsigned(sector)].PortalGroup;
	for (int i = 0; i < count; i++)
	{
		if (size_t(firstIndex + i) >= SectionLightLists.size()) break;
		LightListRange &list = SectionLightLists[size_t(firstIndex + i)];
		const std::vector<int> before = LightListContent(list);
		if (list.Count > 0) Allocators[AllocLightIndexes].Free(list.Start, list.Count);
		list = GetLightList(first[i].lighthead, group);
		changed[size_t(i)] = LightListContent(list) != before;
	}
	for (int sub : SectorSubsectors[size_t(sector)])
	{
		const FLevelSection *section = level.subsectors[unsigned(sub)].section;
		if (section == nullptr) continue;
		const int local = int(section - first);
		if (local < 0 || local >= count || size_t(firstIndex + local) >= SectionLightLists.size()) continue;
		const LightListRange &list = SectionLightLists[size_t(firstIndex + local)];
		for (int s : SubsectorSurfaces[size_t(sub)])
		{
			Mesh.Surfaces[unsigned(s)].LightListStart = list.Start;
			Mesh.Surfaces[unsigned(s)].LightListCount = list.Count;
			DirtyRanges.Surface.Add(s, 1);
		}
		if (changed[size_t(local)]) MarkSurfaceTiles(SubsectorSurfaces[size_t(sub)], lightAppeared);
	}
}

void DoomLevelMesh::FindChangedBakedLights(FLevelLocals &level, std::map<int, bool> &sides,
                                           std::map<int, bool> &sectors)
{
	auto mark = [&](const BakedLightLinks &links, bool known)
	{
		for (int side : links.Sides)
			sides[side] = sides[side] || known;
		for (int sector : links.Sectors)
			sectors[sector] = sectors[sector] || known;
	};
	for (auto &[light, links] : BakedLights)
		links.Seen = false;
	for (FLightSource *light = level.LightSources; light != nullptr; light = light->Next)
	{
		if (!IsBakedLight(light)) continue;
		const auto found = BakedLights.find(light);
		const bool known = found != BakedLights.end();
		BakedLightLinks &links = BakedLights[light];
		links.Seen = true;
		// The lists name the light, not how it lights: a light switched, recoloured, grown or
		// moved within its links leaves them as they were, but not the texels it lit.
		MeshLight look{};
		FillMeshLight(look, *light, PortalGroupOf(*light));
		const bool relit = known && memcmp(&look, &links.Look, sizeof(look)) != 0;
		links.Look = look;
		if (relit) MarkReachedTiles(level, links);
		if (known && links.At == light->LinkedAt && links.Radius == light->LinkRadius) continue;
		// What it reached before loses it, what it reaches now gets it.
		mark(links, known);
		links.At = light->LinkedAt;
		links.Radius = light->LinkRadius;
		links.Sides.clear();
		links.Sectors.clear();
		links.Sections.clear();
		for (const FLightNode *node = light->TouchingSides; node != nullptr; node = node->lightNext)
			if (node->target != nullptr)
				links.Sides.push_back(static_cast<const Side *>(node->target)->Index());
		for (const FLightNode *node = light->TouchingSections; node != nullptr; node = node->lightNext)
		{
			const FLevelSection *section = static_cast<const FLevelSection *>(node->target);
			if (section == nullptr || section->sector == nullptr) continue;
			links.Sectors.push_back(section->sector->Index());
			if (!level.sections.allSections.IsEmpty())
				links.Sections.push_back(int(section - &level.sections.allSections[0]));
		}
		mark(links, known);
		if (relit) MarkReachedTiles(level, links);
	}
	for (auto it = BakedLights.begin(); it != BakedLights.end();)
	{
		if (it->second.Seen)
		{
			++it;
			continue;
		}
		mark(it->second, true);
		it = BakedLights.erase(it);
	}
}

void DoomLevelMesh::MarkReachedTiles(FLevelLocals &level, const BakedLightLinks &links)
{
	for (int side : links.Sides)
		if (side >= 0 && size_t(side) < SideSurfaces.size())
			MarkSurfaceTiles(SideSurfaces[size_t(side)], false);
	for (int index : links.Sections)
	{
		if (index < 0 || unsigned(index) >= level.sections.allSections.Size()) continue;
		const FLevelSection &section = level.sections.allSections[unsigned(index)];
		for (uint32_t k = 0; k < section.subsectorCount; k++)
		{
			const int sub = section.subsectors[k] != nullptr ? section.subsectors[k]->Index() : -1;
			if (sub >= 0 && size_t(sub) < SubsectorSurfaces.size())
				MarkSurfaceTiles(SubsectorSurfaces[size_t(sub)], false);
		}
	}
}

void DoomLevelMesh::UploadDynamicLights(FLevelLocals &level)
{
	static FDynLightList frameLights;
	frameLights.Clear();
	for (FLightSource *light = level.LightSources; light != nullptr; light = light->Next)
	{
		if (!IsBakedLight(light))
		{
			// The mesh is walls and flats alone: a light that lights neither would light them
			// there as the BSP walk's draws never do.
			if (LightFlagsOf(light) & MeshLightNoWalls) continue;
			frameLights.AppendLight(PortalGroupOf(*light), light, false);
			LastFrameStats.DynLights++;
			continue;
		}
		for (const int32_t *slot : light->LevelMeshGroups)
		{
			if (slot[0] <= 0 || unsigned(slot[0]) > Mesh.Lights.Size()) continue;
			FillMeshLight(Mesh.Lights[unsigned(slot[0] - 1)], *light, slot[1]);
			DirtyRanges.Light.Add(slot[0] - 1, 1);
		}
	}
	WriteDynLights(frameLights);
}

int DoomLevelMesh::WriteDynLights(const FDynLightData &lights)
{
	// A light's record is four entries; a cut through one would leave the shader half a light.
	constexpr int EntryFloats = 4, LightEntries = FDynLightList::RecordFloats / EntryFloats;
	const int capacity = int(Mesh.DynLights.Size());
	if (capacity < 1) return 0;
	int counts[3];
	for (int i = 0; i < 3; i++)
	{
		const int entries = int(lights.arrays[i].size() / EntryFloats);
		counts[i] = entries - entries % LightEntries;
	}
	int excess = counts[0] + counts[1] + counts[2] + 1 - capacity;
	for (int i = 2; i >= 0 && excess > 0; i--)
	{
		const int cut = std::min(counts[i], (excess + LightEntries - 1) / LightEntries * LightEntries);
		counts[i] -= cut;
		excess -= cut;
	}
	MeshDynLightEntry &header = Mesh.DynLights[0];
	header.Values[0] = 0.0f;
	header.Values[1] = float(counts[0]);
	header.Values[2] = float(counts[0] + counts[1]);
	header.Values[3] = float(counts[0] + counts[1] + counts[2]);
	int at = 1;
	for (int i = 0; i < 3; i++)
	{
		for (int e = 0; e < counts[i]; e++, at++)
			memcpy(Mesh.DynLights[unsigned(at)].Values, &lights.arrays[i][size_t(e * EntryFloats)],
			       sizeof(float) * EntryFloats);
	}
	DirtyRanges.DynLight.Add(0, at);
	return at - 1;
}

DoomLevelMesh *CurrentLevelMesh(FLevelLocals *level)
{
	if (CurrentMesh == nullptr || level == nullptr || level != CurrentMeshLevel) return nullptr;
	// The level object outlives its maps: a mesh of another map, or of a freed one, is stale.
	if (!(CurrentMesh->MapName == level->MapName) || CurrentMesh->SideCount != level->sides.Size() ||
	    CurrentMesh->SectorCount != level->sectors.Size())
		return nullptr;
	return CurrentMesh.get();
}

void CreateLevelMesh(FLevelLocals *level)
{
	DestroyLevelMesh();
	if (level == nullptr) return;
	const LightmapLumpData lump = TakeLoadedLightmapLump(level->MapName.GetText());
	CurrentMesh = std::make_unique<DoomLevelMesh>(*level, &lump);
	CurrentMeshLevel = level;
	level->lightmapMesh = level->lightmapsEnabled ? CurrentMesh.get() : nullptr;
	LevelMeshUpdates.Install(CurrentMesh.get());
	LightmapScripts.Install(&LightmapScriptsOfMesh);
	if (RenderDevice != nullptr) RenderDevice->SetLevelMesh(CurrentMesh.get());
}

DoomLevelMesh *LevelMeshBuiltOnDemand(FLevelLocals *level)
{
	if (DoomLevelMesh *mesh = CurrentLevelMesh(level)) return mesh;
	if (level == nullptr || level->sectors.Size() == 0) return nullptr;
	CreateLevelMesh(level);
	return CurrentLevelMesh(level);
}

void DestroyLevelMesh()
{
	// The receiver goes before the mesh: nothing may notify a freed one.
	if (CurrentMesh != nullptr) ResetLevelMeshUpdater();
	LightmapScripts.Install(nullptr);
	// The device lets go of the mesh before it is freed.
	if (CurrentMesh != nullptr && RenderDevice != nullptr) RenderDevice->SetLevelMesh(nullptr);
	if (CurrentMeshLevel != nullptr) CurrentMeshLevel->lightmapMesh = nullptr;
	CurrentMesh.reset();
	CurrentMeshLevel = nullptr;
}

void LevelMeshBeginFrame(FLevelLocals *level)
{
	DoomLevelMesh *mesh = CurrentLevelMesh(level);
	if (mesh == nullptr) return;
	mesh->BeginFrame(*level);
	// A device that mirrors the mesh clears the marks once it has uploaded them; without one they
	// would pile up, and every frame would rebuild the ray structure over all of them.
	if (RenderDevice == nullptr || !RenderDevice->MirrorsLevelMesh()) mesh->DirtyRanges.ClearAll();
}

namespace
{
	class Stat_levelmesh : public FStat
	{
	public:
		Stat_levelmesh() : FStat("levelmesh") {}
		FString GetText() override
		{
			const DoomLevelMesh *mesh = CurrentLevelMesh(CurrentLevel);
			if (mesh == nullptr) return "No level mesh";
			const DoomLevelMesh::FrameStats &stats = mesh->LastFrameStats;
			char text[128];
			snprintf(text, sizeof(text), "Sides=%d, flats=%d, portals=%d, dynlights=%d", stats.Sides,
			         stats.Flats, stats.Portals, stats.DynLights);
			return text;
		}
	};
	Stat_levelmesh LevelMeshStat;

	class Stat_lightmap : public FStat
	{
	public:
		Stat_lightmap() : FStat("lightmap") {}
		FString GetText() override
		{
			const DoomLevelMesh *mesh = CurrentLevelMesh(CurrentLevel);
			if (mesh == nullptr || !CurrentLevel->lightmapsEnabled) return "No lightmap";
			const MeshTileStats stats = mesh->GetTileStats();
			const uint64_t atlas = uint64_t(mesh->AtlasPageCount) * uint64_t(mesh->AtlasPageSize) *
			                       uint64_t(mesh->AtlasPageSize);
			const MeshRangeAllocator &indexes = mesh->Allocators[LevelMesh::AllocIndexes];
			const int used = indexes.GetUsed(), total = std::max(indexes.GetTotal(), 1);
			char text[512];
			snprintf(text, sizeof(text),
			         "Surfaces: %u (awaiting updates: %u)\nSurface pixel area to update: %u\nSurface pixel "
			         "area: %u\nAtlas pixel "
			         "area:   %u\nAtlas efficiency: %.4f%%\nDynamic BLAS time: %2.3f ms\nLevel mesh process "
			         "time: %2.3f "
			         "ms\nLevel mesh index buffer: %d K used (%d%%)",
			         unsigned(stats.Tiles), unsigned(stats.TilesNeedingUpdate),
			         unsigned(stats.PixelsNeedingUpdate), unsigned(stats.Pixels), unsigned(atlas),
			         atlas > 0 ? double(stats.Pixels) / double(atlas) * 100.0 : 0.0,
			         mesh->Collision != nullptr ? mesh->Collision->GetLastUpdateMs() : 0.0,
			         mesh->LastBeginFrameMs, used / 1000, int(int64_t(used) * 100 / total));
			return text;
		}
	};
	Stat_lightmap LightmapStat;
} // namespace
