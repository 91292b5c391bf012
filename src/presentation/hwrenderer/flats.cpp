// Flat processing and the sector triangles it draws from: a sector's floor and ceiling, seen from
// the front and not sky, drawn as the triangles of all its subsectors with the heights of the
// plane at each corner and the plane's offsets, scale and rotation; the sectors' own planes from
// the static vertices, rewritten when they move, other surfaces streamed.
#include "presentation/hwrenderer/flats.h"

#include <algorithm>
#include <cmath>

#include "framework/platform/framebuffer.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/textureservice.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/levelmesh.h"
#include "framework/textures/upscaling.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linesides.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/portals.h"
#include "simulation/records/sectiontable.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/dither.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/walls.h"
#include "presentation/renderview/sceneportals.h"
#include "presentation/renderview/polygontriangulation.h"

HWSectorGeometry &HW_SectorGeometry()
{
	static HWSectorGeometry geometry;
	return geometry;
}

bool HWSectorGeometry::Update(FLevelLocals *level)
{
	if (level == Built && level->sectors.Size() == BuiltSectors &&
	    level->subsectors.Size() == BuiltSubsectors)
		return false;
	Built = level;
	Rebuilds++;
	BuiltSectors = level->sectors.Size();
	BuiltSubsectors = level->subsectors.Size();
	Ranges.assign(BuiltSectors, Range{});
	Coordinates.clear();
	// Sector by sector, so each sector's triangles are one run.
	std::vector<std::vector<const Subsector *>> bySector(BuiltSectors);
	for (unsigned i = 0; i < level->subsectors.Size(); i++)
	{
		const Subsector &sub = level->subsectors[i];
		const Sector *sector = sub.render_sector != nullptr ? sub.render_sector : sub.sector;
		if (sector == nullptr || (sub.flags & SUBSECTOR_POLYOBJECT) || sub.numlines < 3) continue;
		const int index = sector->Index();
		if (index >= 0 && unsigned(index) < BuiltSectors) bySector[size_t(index)].push_back(&sub);
	}
	FPolygonTriangulator triangulator;
	FPolygonRings ring(1);
	for (size_t s = 0; s < bySector.size(); s++)
	{
		Ranges[s].first = uint32_t(Coordinates.size() / 2);
		for (const Subsector *sub : bySector[s])
		{
			// A subsector that closes a hole may be concave, which a fan would draw outside its
			// outline: it is cut into triangles. A triangle is convex and fanned like the rest.
			if ((sub->flags & SUBSECTOR_DUMMY) && sub->numlines != 3)
			{
				ring[0].clear();
				bool complete = true;
				for (uint32_t i = 0; i < sub->numlines && complete; i++)
				{
					const Vertex *v = sub->firstline[i].v1;
					complete = v != nullptr;
					if (complete) ring[0].push_back(v->p);
				}
				if (!complete) continue;
				// The triangles wind as the outline does, as the fanned ones do.
				const std::vector<DVector2> &points = ring[0];
				double outline = 0;
				for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
					outline += (points[j].X - points[i].X) * (points[j].Y + points[i].Y);
				const std::vector<uint32_t> &corners = triangulator.Triangulate(ring);
				for (size_t t = 0; t + 2 < corners.size(); t += 3)
				{
					const DVector2 &a = points[corners[t]], &b = points[corners[t + 1]],
					               &c = points[corners[t + 2]];
					const double turn = (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
					const bool flip = (turn > 0) != (outline > 0);
					for (const DVector2 *v : {&a, flip ? &c : &b, flip ? &b : &c})
					{
						Coordinates.push_back(float(v->X));
						Coordinates.push_back(float(v->Y));
					}
				}
				continue;
			}
			const Vertex *first = sub->firstline[0].v1;
			for (uint32_t i = 1; i + 1 < sub->numlines; i++)
			{
				const Vertex *b = sub->firstline[i].v1, *c = sub->firstline[i + 1].v1;
				if (first == nullptr || b == nullptr || c == nullptr) continue;
				for (const Vertex *v : {first, b, c})
				{
					Coordinates.push_back(float(v->p.X));
					Coordinates.push_back(float(v->p.Y));
				}
			}
		}
		Ranges[s].count = uint32_t(Coordinates.size() / 2) - Ranges[s].first;
	}
	return true;
}

HWFlatVertexStore &HW_FlatVertices()
{
	static HWFlatVertexStore store;
	return store;
}

namespace
{
	bool SamePlane(const Secplane &a, const Secplane &b)
	{
		return a.normal == b.normal && a.D == b.D && a.negiC == b.negiC;
	}
} // namespace

void HWFlatVertexStore::Prepare(FLevelLocals *level, FRenderState &state, bool geometryRebuilt)
{
	// A render state made since holds no static part, even at the old one's address.
	HW_SectorGeometry().Update(level);
	if (geometryRebuilt || Owner != &state || state.mStaticFlatOwner != this ||
	    BuiltGeneration != HW_SectorGeometry().Generation())
	{
		BuildFlatVertices(state, level);
		return;
	}
}

void HWFlatVertexStore::BuildFlatVertices(FRenderState &state, FLevelLocals *level)
{
	HWSectorGeometry &geometry = HW_SectorGeometry();
	geometry.Update(level);
	BuiltGeneration = geometry.Generation();
	const std::vector<HWSectorGeometry::Range> &ranges = geometry.SectorRanges();
	Owner = &state;
	state.mStaticFlatOwner = this;
	Sectors.assign(level->sectors.Size(), SectorRange{});
	size_t total = 0;
	for (size_t i = 0; i < Sectors.size() && i < ranges.size(); i++)
		total += size_t(ranges[i].count) * 2;
	Uploaded = total <= MaxVertices;
	Vertices.clear();
	if (!Uploaded)
	{
		// Nothing static: an earlier level's part is given up, so the stream has it all.
		state.UploadFlatBuffers(Vertices, {});
		return;
	}
	Vertices.resize(total);
	uint32_t next = 0;
	for (size_t i = 0; i < Sectors.size() && i < ranges.size(); i++)
	{
		Sectors[i].first = next;
		Sectors[i].count = ranges[i].count;
		next += ranges[i].count * 2;
		for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
			WritePlane(state, level->sectors[unsigned(i)], i, plane, false);
	}
	state.UploadFlatBuffers(Vertices, {});
}

void HWFlatVertexStore::WritePlane(FRenderState &state, const Sector &sector, size_t index, int plane,
                                   bool write)
{
	SectorRange &range = Sectors[index];
	const Secplane &surface = plane == SECTOR_FLOOR ? sector.floorplane : sector.ceilingplane;
	range.planes[plane] = surface;
	const uint32_t first = range.first + (plane == SECTOR_FLOOR ? 0 : range.count);
	const float *points =
	    HW_SectorGeometry().Points().data() + size_t(HW_SectorGeometry().SectorRanges()[index].first) * 2;
	for (uint32_t i = 0; i < range.count; i++)
	{
		const double x = points[i * 2], y = points[i * 2 + 1];
		Vertices[first + i] = {
		    float(x), float(surface.ZatPoint(x, y)), float(y), -1.0f, float(x), float(y), 0, 0};
	}
	if (write && range.count != 0) state.WriteVertices(first, Vertices.data() + first, range.count);
}

void HWFlatVertexStore::CheckFlatVertexUpdate(FRenderState &state, const Sector *sector)
{
	const int index = sector->Index();
	if (!Uploaded || index < 0 || size_t(index) >= Sectors.size()) return;
	for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
	{
		const Secplane &now = plane == SECTOR_FLOOR ? sector->floorplane : sector->ceilingplane;
		if (!SamePlane(now, Sectors[size_t(index)].planes[plane]))
			WritePlane(state, *sector, size_t(index), plane, true);
	}
}

int HWFlatVertexStore::StaticStart(int index, int plane, const Secplane &surface) const
{
	if (!Uploaded || index < 0 || size_t(index) >= Sectors.size()) return -1;
	const SectorRange &range = Sectors[size_t(index)];
	if (range.count == 0 || !SamePlane(surface, range.planes[plane])) return -1;
	return int(range.first + (plane == SECTOR_FLOOR ? 0 : range.count));
}

bool HWFlatPiece::TakePlane(const Sector *owner, int index)
{
	HWFlatPiece &flat = *this;
	const SectorPlanePart &part = owner->planes[index];
	flat.xoffs = part.xoffs;
	flat.yoffs = part.yoffs + part.baseyoffs;
	flat.xscale = part.xscale;
	flat.yscale = part.yscale;
	flat.angle = part.angle + part.baseangle;
	flat.surface = index == SECTOR_FLOOR ? owner->floorplane : owner->ceilingplane;
	const int texture = owner->GetTexture(index).GetIndex();
	if (texture <= 0 || texture == TextureService->SkyFlat()) return false;
	// The picture an animation shows now.
	FGameTexture *game = TexMan.GetGameTexture(TexMan.ShownTexture(texture));
	if (game == nullptr || game->TexelWidth == 0 || game->TexelHeight == 0 ||
	    game->UseType == ETextureUse::Null)
		return false;
	flat.texture = game;
	return true;
}

void HWFlatPiece::TakeColors(const Sector *owner, int index)
{
	tintColor = owner->SpecialColors[index] & 0xffffff;
	addColor = owner->AdditiveColors[index] & 0xffffff;
	colorEffect = &owner->planes[index].Colorization;
}

namespace
{
	constexpr uint32_t FloorIgnoredByRenderer = 0x40000000;

	// Fills a piece's surface from plane `index` of `owner` and queues it; false when it has
	// nothing to show.
	// `marked` is the plane whose dither mark the piece takes: the owner's own unless given (a
	// substitute stands for a sector whose own plane the occluder trace met).
	bool SetFromPlane(HWDrawInfo *di, HWFlatPiece &flat, const Sector *owner, int index, double lower = 0,
	                  const Secplane *marked = nullptr)
	{
		if (!flat.TakePlane(owner, index)) return false;
		// A glowing flat GLDEFS made full-bright shines whatever the sector's light.
		if (flat.texture->Flags & GTexf_Fullbright)
		{
			flat.colormap.LightColor = 0xffffff;
			flat.lightlevel = 255;
		}
		HWDitherMarks &marks = HW_DitherMarks();
		if (!marks.Empty())
		{
			if (marked == nullptr) marked = index == SECTOR_FLOOR ? &owner->floorplane : &owner->ceilingplane;
			flat.dither = marks.TakePlane(marked);
		}
		// z = (a x + b y + D) k: lowering z by `lower` takes lower / k from D.
		if (lower != 0 && flat.surface.negiC != 0) flat.surface.D -= lower / flat.surface.negiC;
		di->QueueFlat(flat, false);
		return true;
	}

	// A fog volume's plane: untextured, in the fog colour its light set-up chose, see-through.
	void QueueFogPlane(HWDrawInfo *di, HWFlatPiece &flat, const Sector *owner, int index)
	{
		flat.surface = index == SECTOR_FLOOR ? owner->floorplane : owner->ceilingplane;
		flat.texture = nullptr;
		di->QueueFlat(flat, true);
	}

	// The light and colour of a 3D floor's plane from the light list of the sector it stands in;
	// a fog volume's plane takes the band's fog colour as its colour.
	void SetFromFloorLight(HWFlatPiece &flat, Sector *real, F3DFloor *floor, bool top, bool below)
	{
		const F3DFloorPlane &ref = top ? floor->top : floor->bottom;
		if (floor->flags & FF_FOG)
		{
			flat.colormap.LightColor = floor->model != nullptr ? floor->model->Colormap.FadeColor : 0;
			if (const FLightListEntry *entry = real->FindLightListEntry(*ref.plane, below))
			{
				if (entry->p_lightlevel != nullptr)
					flat.lightlevel = std::clamp(int(*entry->p_lightlevel), 0, 255);
				flat.colormap.LightColor = entry->extra_colormap.FadeColor;
			}
			flat.colormap.LightColor &= 0xffffff;
			flat.colormap.FadeColor = 0;
			flat.colormap.Desaturation = 0;
			flat.colormap.BlendFactor = 0;
			flat.tintColor = 0xffffff;
			flat.addColor = 0;
			flat.colorEffect = nullptr;
		}
		else if (const FLightListEntry *entry = real->FindLightListEntry(*ref.plane, below))
		{
			if (entry->p_lightlevel != nullptr)
				flat.lightlevel = std::clamp(int(*entry->p_lightlevel), 0, 255);
			flat.colormap.LightColor = entry->extra_colormap.LightColor;
			flat.colormap.Desaturation = entry->extra_colormap.Desaturation;
			flat.colormap.BlendFactor = entry->extra_colormap.BlendFactor;
			if (HW_BandFogApplies(*entry))
			{
				flat.colormap.FadeColor = entry->extra_colormap.FadeColor;
				flat.colormap.FogDensity = entry->extra_colormap.FogDensity;
			}
		}
		if (!(floor->flags & FF_FOG) && ref.model != nullptr)
			flat.TakeColors(ref.model, ref.isceiling ? SECTOR_CEILING : SECTOR_FLOOR);
		flat.renderStyle = (floor->flags & FF_ADDITIVETRANS) ? 7 : 6;
		flat.alpha = float(std::clamp(floor->alpha, 0, 255)) / 255.0f;
		flat.controlFloor = floor;
	}

	// A sector plane's light replaced by the light-list band it lies in, as the 3D floors above
	// it shade it.
	void TakeBandLight(HWFlatPiece &flat, Sector *real, const Sector *drawn, const Secplane &plane,
	                   bool below, bool absolute, bool anySource)
	{
		const FLightListEntry *entry = real->FindLightListEntry(plane, below);
		if (entry == nullptr) return;
		const bool own =
		    entry->p_lightlevel == &drawn->lightlevel || entry->p_lightlevel == &real->lightlevel;
		if (entry->p_lightlevel != nullptr && !own &&
		    !(absolute && (anySource || entry->lightsource != nullptr)))
			flat.lightlevel = std::clamp(int(*entry->p_lightlevel), 0, 255);
		flat.colormap.LightColor = entry->extra_colormap.LightColor;
		flat.colormap.Desaturation = entry->extra_colormap.Desaturation;
		flat.colormap.BlendFactor = entry->extra_colormap.BlendFactor;
		if (HW_BandFogApplies(*entry))
		{
			flat.colormap.FadeColor = entry->extra_colormap.FadeColor;
			flat.colormap.FogDensity = entry->extra_colormap.FogDensity;
		}
	}
} // namespace

void HW_PatchPoints(const std::vector<Subsector *> &subsectors, std::vector<float> &out)
{
	for (const Subsector *sub : subsectors)
		for (uint32_t i = 1; i + 1 < sub->numlines; i++)
			for (uint32_t k : {0u, i, i + 1})
			{
				const Vertex *v = sub->firstline[k].v1;
				out.push_back(float(v->p.X));
				out.push_back(float(v->p.Y));
			}
}

namespace
{
	constexpr int16_t PortalAreaMark(int plane)
	{
		return plane == SECTOR_CEILING ? SECTION_CEILINGPORTALAREA : SECTION_FLOORPORTALAREA;
	}

	// The sector of the stacked plane whose area a marked section belongs to: the nearest one
	// across the area's marked sections that is not the section's own and opens onto a stacked
	// sector on that plane; null when none does any more.
	Sector *PortalAreaOwner(FLevelLocals *level, const FLevelSection *start, int plane)
	{
		const int16_t mark = PortalAreaMark(plane);
		std::vector<const FLevelSection *> area{start};
		for (size_t next = 0; next < area.size(); next++)
		{
			const FLevelSection *section = area[next];
			if (section->sector != start->sector)
			{
				const FSectorPortal *portal = PlanePortalInEffect(level, section->sector, plane, false);
				if (portal != nullptr && portal->mType == PORTS_STACKEDSECTORTHING) return section->sector;
			}
			for (uint32_t e = 0; e < section->edgeCount; e++)
			{
				const FSectionEdge *partner = section->edges[e].partner;
				const FLevelSection *beside = partner != nullptr ? partner->section : nullptr;
				if (beside != nullptr && (beside->flags & mark) &&
				    std::find(area.begin(), area.end(), beside) == area.end())
					area.push_back(beside);
			}
		}
		return nullptr;
	}

	// Hands the sections of `real` that map set-up found inside a stacked plane's area, looking
	// just like that plane, to the plane's portal: the portal's view is drawn over them, and the
	// sector's own plane only over the rest, whose subsectors are returned. Null when no section
	// went to a portal and the whole plane is drawn.
	const std::vector<Subsector *> *QueuePortalAreas(HWDrawInfo *di, Sector *real, int plane,
	                                                 const Secplane &surface)
	{
		FSectionTable &table = di->Level->sections;
		if (table.sectionCountOfSector == nullptr || unsigned(real->sectornum) >= di->Level->sectors.Size())
			return nullptr;
		int count = 0;
		FLevelSection *sections = table.SectionsOfSector(real->sectornum, count);
		const int16_t mark = PortalAreaMark(plane);
		if (std::none_of(sections, sections + count,
		                 [mark](const FLevelSection &s) { return (s.flags & mark) != 0; }))
			return nullptr;
		std::vector<Subsector *> &rest = di->PortalAreaParts.emplace_back();
		bool handed = false;
		for (int i = 0; i < count; i++)
		{
			const FLevelSection &section = sections[i];
			bool given = false;
			Sector *owner = (section.flags & mark) ? PortalAreaOwner(di->Level, &section, plane) : nullptr;
			if (owner != nullptr)
			{
				const std::vector<Subsector *> &part = di->PortalAreaParts.emplace_back(
				    section.subsectors, section.subsectors + section.subsectorCount);
				given = HW_QueuePortalAreaPlane(di, owner, real, plane, surface, &part);
			}
			if (!given)
				rest.insert(rest.end(), section.subsectors, section.subsectors + section.subsectorCount);
			handed |= given;
		}
		return handed ? &rest : nullptr;
	}
} // namespace

void HWFlatPiece::FromSector(HWDrawInfo *di, FRenderState &, Sector *drawn)
{
	if (drawn == nullptr) return;
	const DVector3 &eye = di->Viewpoint.Pos;
	const int sky = TextureService->SkyFlat();
	// A substitute stands for the level's own sector, whose subsectors are drawn.
	const int number = drawn->sectornum;
	if (number < 0 || unsigned(number) >= di->Level->sectors.Size()) return;
	Sector *real = &di->Level->sectors[unsigned(number)];
	const bool floors3D = real->e != nullptr && real->e->ffloors.Size() > 0;
	// Every plane of the sector's subsectors that has a lightmap tile offers it: the sector's own
	// floor and ceiling and those of its 3D floors.
	if (di->Level->lightmapsEnabled && di->Level->lightmapMesh != nullptr)
	{
		const int32_t planes = 1 + (floors3D ? int32_t(real->e->ffloors.Size()) : 0);
		for (int32_t i = 0; i < real->renderSubsectorCount; i++)
		{
			const Subsector *sub = real->renderSubsectors[i];
			for (int32_t k = 0; k < std::min(planes, sub->numLightmapTilesFloor); k++)
				di->AddLightmapTile(sub->lightmapTilesFloor[k]);
			for (int32_t k = 0; k < std::min(planes, sub->numLightmapTilesCeiling); k++)
				di->AddLightmapTile(sub->lightmapTilesCeiling[k]);
		}
	}

	for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
	{
		const Secplane &p = plane == SECTOR_FLOOR ? drawn->floorplane : drawn->ceilingplane;
		// The eye must be on the side the plane faces.
		const double z = p.ZatPoint(eye.X, eye.Y);
		if (plane == SECTOR_FLOOR ? z > eye.Z : z < eye.Z) continue;
		// An orthographic view's rays run parallel from a plane that reaches far under and over
		// the eye: looking up they meet floors from below, looking down ceilings from above.
		if (di->OrthoView &&
		    (plane == SECTOR_FLOOR ? di->Viewpoint.SinPitch < 0 : di->Viewpoint.SinPitch > 0))
			continue;
		const int index = drawn->GetTexture(plane).GetIndex();
		// Another part of the level, displaced, shows through a stacked sector's plane, under
		// the plane's own texture as far as the plane's alpha asks for it.
		const bool stack = HW_QueueStackedPlane(di, real, drawn, plane, index == sky);
		if (stack && (index == sky || !(real->planes[plane].alpha > 0))) continue;
		// Beside a stacked plane, the parts of the sector that look just like it show its portal.
		const std::vector<Subsector *> *ownPart =
		    stack || index == sky ? nullptr : QueuePortalAreas(di, real, plane, p);
		if (ownPart != nullptr && ownPart->empty()) continue;
		if (!stack && index == sky) HW_NoteSkyPlane(di, real, plane, &p); // the sky or a sky box
		// A reflective plane shows the level reflected under its texture, drawn see-through.
		const float alpha = stack          ? float(std::min(real->planes[plane].alpha, 1.0))
		                    : index == sky ? 1.0f
		                                   : HW_QueuePlaneMirror(di, real, drawn, plane);
		if (alpha <= 0) continue;
		HWFlatPiece flat;
		flat.stack = stack;
		flat.patch = ownPart;
		if (alpha < 1) flat.alpha = alpha, flat.overMirror = true;
		flat.sector = real;
		flat.plane = plane;
		flat.renderFlags = plane == SECTOR_FLOOR ? HWFlatPiece::RenderFloor : HWFlatPiece::RenderCeiling;
		flat.lightlevel =
		    std::clamp(plane == SECTOR_FLOOR ? drawn->GetFloorLight() : drawn->GetCeilingLight(), 0, 255);
		flat.colormap = drawn->Colormap;
		flat.TakeColors(drawn, plane);
		if (floors3D)
		{
			const bool absolute = (real->planes[plane].Flags & PLANEF_ABSLIGHTING) != 0;
			if (plane == SECTOR_FLOOR)
				TakeBandLight(flat, real, drawn, drawn->floorplane, false, absolute, false);
			else
				TakeBandLight(flat, real, drawn, real->ceilingplane, true, absolute, true);
		}
		// A door one unit above its neighbours that maps leave see-through: its floor is drawn
		// one unit lower, level with theirs.
		const bool doorHack = plane == SECTOR_FLOOR && drawn == real && real->transparentDoor;
		SetFromPlane(di, flat, drawn, plane, doorHack ? 1.0 : 0.0,
		             plane == SECTOR_FLOOR ? &real->floorplane : &real->ceilingplane);
	}

	if (!floors3D) return;
	// The 3D floors' planes: upwards from the floor the ceilings of the floors above the eye are
	// seen from below, downwards the tops of those beneath it from above. A running height
	// keeps a plane hidden behind a nearer solid one from being drawn.
	double fz = real->floorplane.ZatPoint(real->centerspot),
	       cz = real->ceilingplane.ZatPoint(real->centerspot);
	TDynArray<F3DFloor *> &list = real->e->ffloors;
	auto drawable = [](const F3DFloor *f)
	{
		return (f->flags & (FF_EXISTS | FF_RENDERPLANES | FloorIgnoredByRenderer)) ==
		       (FF_EXISTS | FF_RENDERPLANES);
	};
	auto queue = [&](F3DFloor *floor, bool top, bool ceiling)
	{
		const bool fog = (floor->flags & FF_FOG) != 0;
		// A fog volume is not there in a full-bright view.
		if (fog && (di->FullbrightFlags & 1)) return;
		const F3DFloorPlane &ref = top ? floor->top : floor->bottom;
		if (ref.plane == nullptr || ref.model == nullptr) return;
		HWFlatPiece flat;
		flat.sector = real;
		flat.plane = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
		flat.renderFlags = HWFlatPiece::Render3DFloor;
		flat.lightlevel = std::clamp(real->GetLightLevel(), 0, 255);
		flat.colormap = drawn->Colormap;
		SetFromFloorLight(flat, real, floor, top, ceiling ? !fog : fog);
		if ((floor->flags & FF_FIX) && !ceiling && !top)
		{
			flat.lightlevel = std::clamp(int(floor->model->lightlevel), 0, 255);
			flat.colormap = floor->model->Colormap;
		}
		const int index = ref.isceiling ? SECTOR_CEILING : SECTOR_FLOOR;
		if (fog)
			QueueFogPlane(di, flat, ref.model, index);
		else
			SetFromPlane(di, flat, ref.model, index);
	};
	for (unsigned i = 0; i < list.Size(); i++)
	{
		F3DFloor *floor = list[i];
		if (!drawable(floor)) continue;
		if (floor->flags & (FF_BOTHPLANES | FF_INVERTPLANES))
		{
			const double t = floor->top.plane->ZatPoint(real->centerspot);
			if (cz > t)
			{
				if (!(eye.Z > floor->top.plane->ZatPoint(eye.X, eye.Y))) queue(floor, true, true);
				cz = t;
			}
		}
		if (!(floor->flags & FF_INVERTPLANES))
		{
			const double b = floor->bottom.plane->ZatPoint(real->centerspot);
			if (cz > b)
			{
				if (!(eye.Z > floor->bottom.plane->ZatPoint(eye.X, eye.Y))) queue(floor, false, true);
				cz = floor->alpha <= 254 ? b + 1 / 65536.0 : b;
			}
		}
	}
	for (unsigned i = list.Size(); i-- > 0;)
	{
		F3DFloor *floor = list[i];
		if (!drawable(floor)) continue;
		if (floor->flags & (FF_BOTHPLANES | FF_INVERTPLANES))
		{
			const double u = floor->bottom.plane->ZatPoint(real->centerspot);
			if (fz < u || (floor->flags & FF_FIX))
			{
				if (!(eye.Z < floor->bottom.plane->ZatPoint(eye.X, eye.Y))) queue(floor, false, false);
				fz = u;
			}
		}
		if (!(floor->flags & FF_INVERTPLANES))
		{
			const double t = floor->top.plane->ZatPoint(real->centerspot);
			if (fz < t)
			{
				if (!(eye.Z < floor->top.plane->ZatPoint(eye.X, eye.Y))) queue(floor, true, false);
				fz = floor->alpha > 254 ? t : t - 1 / 65536.0;
			}
		}
	}
}

namespace
{
	// A render hack's plane of `real`: over some of its subsectors or as triangles of its own,
	// lit as the view draws the sector.
	void QueueHackPlane(HWDrawInfo *di, Sector *real, int plane, const std::vector<Subsector *> *subs,
	                    const std::vector<FlatVertex> *triangles)
	{
		Sector *drawn = di->DrawnSector(real, false);
		HWFlatPiece flat;
		flat.sector = real;
		flat.plane = plane;
		flat.renderFlags = plane == SECTOR_FLOOR ? HWFlatPiece::RenderFloor : HWFlatPiece::RenderCeiling;
		flat.lightlevel =
		    std::clamp(plane == SECTOR_FLOOR ? drawn->GetFloorLight() : drawn->GetCeilingLight(), 0, 255);
		flat.colormap = drawn->Colormap;
		flat.TakeColors(drawn, plane);
		flat.patch = subs;
		flat.gapTriangles = triangles;
		SetFromPlane(di, flat, drawn, plane, 0,
		             plane == SECTOR_FLOOR ? &real->floorplane : &real->ceilingplane);
	}
} // namespace

void HWFlatPiece::QueuePatch(HWDrawInfo *di, Sector *real, int plane, const std::vector<Subsector *> *subs)
{
	QueueHackPlane(di, real, plane, subs, nullptr);
}

void HWFlatPiece::QueueGapPolygons(HWDrawInfo *di, Sector *real, int plane,
                                   const std::vector<FlatVertex> *triangles)
{
	QueueHackPlane(di, real, plane, nullptr, triangles);
}

void HWFlatPiece::Draw(HWDrawInfo *di, FRenderState &state) const
{
	HW_SetSurfaceColors(state, tintColor, addColor, colorEffect);
	struct ColorsReset
	{
		FRenderState &state;
		~ColorsReset() { HW_ResetSurfaceColors(state); }
	} colorsReset{state};
	if (gapTriangles != nullptr)
	{
		FMaterial *material = texture != nullptr && RenderDevice != nullptr
		                          ? RenderDevice->GetMaterial(texture, UpscaleFlagFor(texture, UF_Texture))
		                          : nullptr;
		if (material == nullptr || gapTriangles->empty()) return;
		const bool bright = (di->FullbrightFlags & 1) != 0;
		state.SetMaterial(material, 0, 0);
		state.SetTextureMode(0);
		R_ApplySurfaceColor(state, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(), bright,
		                    alpha, colormap.LightColor, colormap.Desaturation, colormap.BlendFactor, false);
		R_ApplySurfaceFog(state, di->Level, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(),
		                  bright, &colormap, renderStyle == 7, HW_InSkyboxView());
		auto [v, first] = state.AllocVertices(unsigned(gapTriangles->size()));
		std::copy(gapTriangles->begin(), gapTriangles->end(), v);
		state.Draw(DT_Triangles, int(first), int(gapTriangles->size()));
		rsFlatPrimitives++;
		rsFlatVertices += int32_t(gapTriangles->size());
		return;
	}
	HWSectorGeometry &geometry = HW_SectorGeometry();
	const int index = sector->Index();
	if (index < 0 || size_t(index) >= geometry.SectorRanges().size()) return;
	HWSectorGeometry::Range range = geometry.SectorRanges()[size_t(index)];
	// A patch's subsectors as fans of their segs' first ends, in the view's stream.
	std::vector<float> patchPoints;
	if (customPoints != nullptr)
		range = {0, uint32_t(customPoints->size() / 2)};
	else if (patch != nullptr)
	{
		HW_PatchPoints(*patch, patchPoints);
		range = {0, uint32_t(patchPoints.size() / 2)};
	}
	if (range.count == 0) return;
	const bool bright = (di->FullbrightFlags & 1) != 0;
	if (texture == nullptr)
	{
		// A fog volume's plane: its colour only.
		if (bright) return;
		const float threshold = state.mSurfaceUniforms.AlphaThreshold;
		state.AlphaFunc(-0.001f);
		R_ApplySurfaceColor(state, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(), false,
		                    alpha, colormap.LightColor, 0, 0, false);
		R_ApplySurfaceFog(state, di->Level, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(),
		                  false, &colormap, renderStyle == 7, HW_InSkyboxView());
		state.EnableTexture(false);
		auto [v, first] = state.AllocVertices(range.count);
		const float *points = customPoints != nullptr ? customPoints->data()
		                      : patch != nullptr      ? patchPoints.data()
		                                              : geometry.Points().data() + size_t(range.first) * 2;
		for (uint32_t i = 0; i < range.count; i++)
		{
			const double x = points[i * 2], y = points[i * 2 + 1];
			v[i] = {float(x), float(surface.ZatPoint(x, y)), float(y), -1.0f, 0, 0, 0, 0};
		}
		state.Draw(DT_Triangles, int(first), int(range.count));
		state.EnableTexture(true);
		state.AlphaFunc(threshold);
		rsFlatPrimitives++;
		rsFlatVertices += int32_t(range.count);
		return;
	}
	FMaterial *material = RenderDevice != nullptr
	                          ? RenderDevice->GetMaterial(texture, UpscaleFlagFor(texture, UF_Texture))
	                          : nullptr;
	if (material == nullptr) return;
	HWDitherEffect effect(state, dither);
	const bool opaque = alpha >= 1 && renderStyle != 7;
	if (opaque && sector->special == SectorQuadSpecial)
	{
		DrawSectorQuad(di, state, material);
		return;
	}
	state.SetMaterial(material, 0, 0);
	state.SetTextureMode(0);
	R_ApplySurfaceColor(state, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(), bright, alpha,
	                    colormap.LightColor, colormap.Desaturation, colormap.BlendFactor, false);
	R_ApplySurfaceFog(state, di->Level, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(),
	                  bright, &colormap, renderStyle == 7, HW_InSkyboxView());

	const double w = texture->DisplayWidth > 0 ? texture->DisplayWidth : texture->TexelWidth;
	const double h = texture->DisplayHeight > 0 ? texture->DisplayHeight : texture->TexelHeight;
	const double xs = xscale != 0 ? xscale : 1.0, ys = yscale != 0 ? yscale : 1.0;
	// A picture the program renders into is stored upside down: its rows run the other way.
	const double rows = HW_IsCanvasTexture(texture) ? -1.0 : 1.0;
	const double turn = angle * M_PI / 180;
	const double ca = std::cos(turn), sa = std::sin(turn);

	// On a lightmapped level each subsector's part of the plane has a tile of its own: the
	// triangles are streamed with their subsectors' lightmap places.
	const LevelMesh *lightmaps =
	    !bright && di->Level != nullptr && di->Level->lightmapsEnabled && customPoints == nullptr
	        ? di->Level->lightmapMesh
	        : nullptr;
	const int start = customPoints == nullptr && patch == nullptr && lightmaps == nullptr
	                      ? HW_FlatVertices().StaticStart(index, plane, surface)
	                      : -1;
	if (start >= 0)
	{
		// The static vertices carry the map position: the texture matrix places the texture as
		// the streamed vertices below do.
		float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		matrix[0] = float(ca * xs / w);
		matrix[4] = float(sa * xs / w);
		matrix[12] = float(xoffs / w);
		matrix[1] = float(rows * sa * ys / h);
		matrix[5] = float(rows * -ca * ys / h);
		matrix[13] = float(rows * yoffs / h);
		state.SetTextureMatrix(matrix);
		state.SetLightIndex(HW_GatherFlatLights(di, state, *this));
		state.Draw(DT_Triangles, start, int(range.count));
		state.SetLightIndex(-1);
		const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		state.SetTextureMatrix(identity);
		rsFlatPrimitives++;
		rsFlatVertices += int32_t(range.count);
		return;
	}
	auto [v, first] = state.AllocVertices(range.count);
	const float *points = customPoints != nullptr ? customPoints->data()
	                      : patch != nullptr      ? patchPoints.data()
	                                              : geometry.Points().data() + size_t(range.first) * 2;
	for (uint32_t i = 0; i < range.count; i++)
	{
		const double x = points[i * 2], y = points[i * 2 + 1];
		// Flats run east and south from the origin: the map's y grows north.
		const double rx = x * ca + y * sa, ry = -x * sa + y * ca;
		const double u = (rx * xs + xoffs) / w;
		const double t = rows * (-ry * ys + yoffs) / h;
		v[i] = {float(x), float(surface.ZatPoint(x, y)), float(y), -1.0f, float(u), float(t), 0, 0};
	}
	if (lightmaps != nullptr)
	{
		for (uint32_t i = 0; i + 2 < range.count; i += 3)
		{
			// The vertex holds the height second, the map's y third.
			const float cx = (v[i].x + v[i + 1].x + v[i + 2].x) / 3,
			            cy = (v[i].z + v[i + 1].z + v[i + 2].z) / 3;
			const Subsector *sub = di->Level->FindRenderSubsectorAt(ToFixed(cx), ToFixed(cy));
			if (sub == nullptr) continue;
			const int tile = LightmapTileIn(sub);
			if (tile < 0 || unsigned(tile) >= lightmaps->Tiles.Size()) continue;
			HW_SetLightmapCoords(lightmaps->Tiles[unsigned(tile)], lightmaps->AtlasPageSize, &v[i], 3);
		}
	}
	state.SetLightIndex(HW_GatherFlatLights(di, state, *this, lightmaps));
	state.Draw(DT_Triangles, int(first), int(range.count));
	state.SetLightIndex(-1);
	rsFlatPrimitives++;
	rsFlatVertices += int32_t(range.count);
}

int HWFlatPiece::LightmapTileIn(const Subsector *sub) const
{
	if (sub == nullptr) return -1;
	// The slots are kept by plane record: a 3D floor's top (seen as a floor) with the ceilings,
	// its bottom with the floors, at the floor's place + 1.
	const bool floorSlots = controlFloor == nullptr ? plane == SECTOR_FLOOR : plane == SECTOR_CEILING;
	const int32_t *slots = floorSlots ? sub->lightmapTilesFloor : sub->lightmapTilesCeiling;
	const int32_t count = floorSlots ? sub->numLightmapTilesFloor : sub->numLightmapTilesCeiling;
	int32_t slot = 0;
	if (controlFloor != nullptr)
	{
		slot = -1;
		const TDynArray<F3DFloor *> *floors =
		    sub->sector != nullptr && sub->sector->e != nullptr ? &sub->sector->e->ffloors : nullptr;
		for (unsigned k = 0; floors != nullptr && k < floors->Size(); k++)
		{
			if ((*floors)[k]->model != controlFloor->model) continue;
			slot = int32_t(k) + 1;
			break;
		}
	}
	return slots != nullptr && slot >= 0 && slot < count ? slots[slot] : -1;
}

bool HWFlatPiece::BuildSectorQuad(FlatVertex *out) const
{
	// The box of the sector's lines, in single precision as the vertices are stored.
	float box[4] = {0, 0, 0, 0}; // min x, min y, max x, max y
	bool any = false;
	for (int i = 0; i < sector->linecount; i++)
	{
		const Line *line = sector->Lines[i];
		if (line == nullptr) continue;
		for (const Vertex *v : {line->v1, line->v2})
		{
			if (v == nullptr) continue;
			const float x = float(v->p.X), y = float(v->p.Y);
			if (!any) box[0] = box[2] = x, box[1] = box[3] = y, any = true;
			box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
			box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
		}
	}
	if (!any) return false;
	// The texture is stretched once over the box and turned by the plane's angle in quarter
	// turns only.
	const int q = ((int(std::nearbyint(float(angle) * 0.011111111f)) % 4) + 4) % 4;
	static constexpr float CornerU[4] = {0, 0, 1, 1}, CornerV[4] = {1, 0, 0, 1};
	// Corners 0 (min x, min y), 1 (min x, max y), 2 (max x, max y), 3 (max x, min y), written in
	// strip order 0, 1, 3, 2.
	const float cornerX[4] = {box[0], box[0], box[2], box[2]}, cornerY[4] = {box[1], box[3], box[3], box[1]};
	const int order[4] = {0, 1, 3, 2};
	for (int k = 0; k < 4; k++)
	{
		const int i = order[k], t = ((i - q) % 4 + 4) % 4;
		const float x = cornerX[i], y = cornerY[i];
		out[k] = {x, float(surface.ZatPoint(double(x), double(y))), y, -1.0f, CornerU[t], CornerV[t], 0, 0};
	}
	return true;
}

void HWFlatPiece::DrawSectorQuad(HWDrawInfo *di, FRenderState &state, FMaterial *material) const
{
	FlatVertex quad[4];
	if (!BuildSectorQuad(quad)) return;
	const bool bright = (di->FullbrightFlags & 1) != 0;
	// Clamped both ways, without the plane's texture transform.
	state.SetMaterial(material, 3, 0);
	state.SetTextureMode(0);
	R_ApplySurfaceColor(state, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(), bright, alpha,
	                    colormap.LightColor, colormap.Desaturation, colormap.BlendFactor, false);
	R_ApplySurfaceFog(state, di->Level, di->LightMode, std::clamp(lightlevel, 0, 255), di->FlashLight(),
	                  bright, &colormap, false, HW_InSkyboxView());
	auto [v, first] = state.AllocVertices(4);
	std::copy(quad, quad + 4, v);
	state.SetLightIndex(HW_GatherFlatLights(di, state, *this));
	state.Draw(DT_TriangleStrip, int(first), 4);
	state.SetLightIndex(-1);
	rsFlatPrimitives++;
	rsFlatVertices += 4;
}
