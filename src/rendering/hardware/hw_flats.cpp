// Flat processing and the sector triangles it draws from: a sector's floor and ceiling, seen from
// the front and not sky, drawn as the triangles of all its subsectors with the heights of the
// plane at each corner (so moving and sloped planes need no rebuild) and the plane's offsets,
// scale and rotation.
#include "rendering/hardware/hw_flats.h"

#include <algorithm>
#include <cmath>

#include "common/platform/framebuffer.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturemanager.h"
#include "common/utility/services/textureservice.h"
#include "common/platform/renderstats.h"
#include "records/levellocals.h"
#include "records/mapgeometry.h"
#include "rendering/hardware/hw_drawinfo.h"
#include "rendering/hardware/hw_lighting.h"

// One geometry serves every view, nested sky box views included, so a level's triangles are built
// once and not once per view.
HWSectorGeometry &HW_SectorGeometry()
{
	static HWSectorGeometry geometry;
	return geometry;
}

void HWSectorGeometry::Update(FLevelLocals *level)
{
	// BuildScene calls this before each walk, and the usual call ends here. Only the level's
	// address and its two counts decide whether the triangles are made again; plane heights don't
	// matter, since Draw works them out.
	if (level == Built && level->sectors.Size() == BuiltSectors &&
	    level->subsectors.Size() == BuiltSubsectors)
		return;
	Built = level;
	BuiltSectors = level->sectors.Size();
	BuiltSubsectors = level->subsectors.Size();
	Ranges.assign(BuiltSectors, Range{});
	Coordinates.clear();
	// Sector by sector, so each sector's triangles are one run.
	std::vector<std::vector<const Subsector *>> bySector(BuiltSectors);
	for (unsigned i = 0; i < level->subsectors.Size(); i++)
	{
		const Subsector &sub = level->subsectors[i];
		// The triangles go to the sector whose planes are drawn there, which is render_sector
		// where it is set.
		const Sector *sector = sub.render_sector != nullptr ? sub.render_sector : sub.sector;
		if (sector == nullptr || (sub.flags & SUBSECTOR_POLYOBJECT) || sub.numlines < 3) continue;
		const int index = sector->Index();
		if (index >= 0 && unsigned(index) < BuiltSectors) bySector[size_t(index)].push_back(&sub);
	}
	for (size_t s = 0; s < bySector.size(); s++)
	{
		// Ranges count points, not floats: with 12 floats stored, the next sector starts at point
		// 6.
		Ranges[s].first = uint32_t(Coordinates.size() / 2);
		for (const Subsector *sub : bySector[s])
		{
			const Vertex *first = sub->firstline[0].v1;
			// A fan from the first corner: five lines give the triangles 0-1-2, 0-2-3 and 0-3-4,
			// nine points in all. This covers the subsector because BSP leaves are convex.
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
}

void HWFlatPiece::FromSector(HWDrawInfo *di, FRenderState &, Sector *sector)
{
	const DVector3 &eye = di->Viewpoint.Pos;
	const int sky = TextureService->SkyFlat();
	for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
	{
		const Secplane &p = plane == SECTOR_FLOOR ? sector->floorplane : sector->ceilingplane;
		// The eye must be on the side the plane faces.
		const double side = p.normal.X * eye.X + p.normal.Y * eye.Y + p.normal.Z * eye.Z + p.D;
		// For a floor at height 64 (normal 0, 0, 1 and D -64) an eye at 100 gives 36 and goes on;
		// one at 40 gives -24 and is skipped. This comes before the sky check, so a sky plane
		// facing away doesn't set SkySeen.
		if (side <= 0) continue;
		const int index = sector->GetTexture(plane).GetIndex();
		if (index == sky) di->SkySeen = true; // the sky behind the scene shows there
		if (index <= 0 || index == sky) continue;
		FGameTexture *texture = TexMan.GetGameTexture(index);
		// Draw divides by the display size or, failing that, the texel size, so a texture without
		// texels is kept out here.
		if (texture == nullptr || texture->TexelWidth == 0 || texture->TexelHeight == 0) continue;
		HWFlatPiece flat;
		flat.sector = sector;
		flat.texture = texture;
		flat.plane = plane;
		const SectorPlanePart &part = sector->planes[plane];
		// Absolute lighting replaces the sector's level; otherwise the plane's light is an offset,
		// so 160 with -32 gives 128. The sum may leave 0..255, and Draw clamps it.
		flat.lightlevel =
		    (part.Flags & PLANEF_ABSLIGHTING) ? part.Light : sector->GetLightLevel() + part.Light;
		di->QueueFlat(flat, PlainFlats);
	}
}

void HWFlatPiece::Draw(HWDrawInfo *di, FRenderState &state) const
{
	HWSectorGeometry &geometry = HW_SectorGeometry();
	const int index = sector->Index();
	if (index < 0 || size_t(index) >= geometry.SectorRanges().size()) return;
	const HWSectorGeometry::Range range = geometry.SectorRanges()[size_t(index)];
	// A sector whose subsectors were all left out has a count of 0 and asks for no vertices.
	if (range.count == 0) return;
	FMaterial *material = RenderDevice != nullptr ? RenderDevice->GetMaterial(texture, 0) : nullptr;
	if (material == nullptr) return;
	state.SetMaterial(material, 0, 0);
	state.SetTextureMode(0);
	const SectorColormap &cm = sector->Colormap;
	R_ApplySurfaceColor(state, di->LightMode, std::clamp(lightlevel, 0, 255), 0, false, 1.0f, cm.LightColor,
	                    cm.Desaturation, cm.BlendFactor, false);

	const Secplane &p = plane == SECTOR_FLOOR ? sector->floorplane : sector->ceilingplane;
	const SectorPlanePart &part = sector->planes[plane];
	const double w = texture->DisplayWidth > 0 ? texture->DisplayWidth : texture->TexelWidth;
	const double h = texture->DisplayHeight > 0 ? texture->DisplayHeight : texture->TexelHeight;
	// A scale of 0 would smear a single texel row or column over the whole plane, so it counts as
	// 1.
	const double xs = part.xscale != 0 ? part.xscale : 1.0, ys = part.yscale != 0 ? part.yscale : 1.0;
	const double angle = (part.angle + part.baseangle) * M_PI / 180;
	const double ca = std::cos(angle), sa = std::sin(angle);
	const double yoffs = part.yoffs + part.baseyoffs;

	auto [v, first] = state.AllocVertices(range.count);
	const float *points = geometry.Points().data() + size_t(range.first) * 2;
	for (uint32_t i = 0; i < range.count; i++)
	{
		const double x = points[i * 2], y = points[i * 2 + 1];
		// Flats run east and south from the origin: the map's y grows north.
		const double rx = x * ca + y * sa, ry = -x * sa + y * ca;
		// Unrotated, at scale 1 and without offsets, a 64 by 64 texture at x 96, y 96 gets u 1.5
		// and t -1.5.
		const double u = (rx * xs + part.xoffs) / w;
		const double t = (-ry * ys + yoffs) / h;
		// The height goes second and the map's y third, as in the view's CameraPos.
		v[i] = {float(x), float(p.ZatPoint(x, y)), float(y), -1.0f, float(u), float(t), 0, 0};
	}
	state.Draw(DT_Triangles, int(first), int(range.count));
	rsFlatPrimitives++;
	rsFlatVertices += int32_t(range.count);
}
