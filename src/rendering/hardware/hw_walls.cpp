// Wall processing: a seg's line cut into its upper, middle and lower parts between the front and
// back sectors' planes, each with the texture's pegging, offsets and scale, lit by the side's
// light with the fake contrast of its direction, queued on the view and drawn as a quad.
#include "rendering/hardware/hw_walls.h"

#include <algorithm>

#include "common/platform/framebuffer.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturemanager.h"
#include "common/utility/services/textureservice.h"
#include "common/platform/renderstats.h"
#include "records/levellocals.h"
#include "records/mapgeometry.h"
#include "rendering/hardware/hw_drawinfo.h"
#include "rendering/hardware/hw_lighting.h"

namespace
{
	// Null for a missing part as well as for a texture without texels. A texture returned from
	// here has a positive texel size, so the fallbacks in DisplayWidth and DisplayHeight never
	// give queuePart a zero to divide by.
	FGameTexture *PartTexture(const Side *side, int part)
	{
		const int index = side->GetTexture(part).GetIndex();
		if (index <= 0) return nullptr;
		FGameTexture *texture = TexMan.GetGameTexture(index);
		return texture != nullptr && texture->TexelWidth > 0 && texture->TexelHeight > 0 ? texture : nullptr;
	}

	double DisplayWidth(const FGameTexture *t)
	{
		return t->DisplayWidth > 0 ? t->DisplayWidth : t->TexelWidth;
	}
	double DisplayHeight(const FGameTexture *t)
	{
		return t->DisplayHeight > 0 ? t->DisplayHeight : t->TexelHeight;
	}
} // namespace

// Cuts the seg's whole line into parts and hands each to the view's QueueWall; Draw later works
// from the queued copy alone. Nothing here remembers a side, so calling this for two segs of one
// side queues its quads twice.
void HWWallPiece::BuildFromSeg(HWWallTarget &target, FRenderState &, Seg *seg, Sector *front, Sector *back)
{
	Side *side = seg->sidedef;
	Line *line = seg->linedef;
	// Segs that lie on no line have no side to texture; the guard must precede the uses of line
	// and front below.
	if (side == nullptr || line == nullptr || front == nullptr) return;
	// The whole side at once, from its own start: the line's ends in the side's direction.
	const bool isFront = line->sidedef[0] == side;
	// Index 0 of the height arrays is va and index 1 is vb, so u grows from va whichever side is
	// seen.
	const Vertex *va = isFront ? line->v1 : line->v2;
	const Vertex *vb = isFront ? line->v2 : line->v1;
	const double length = (vb->p - va->p).Length();

	HWWallPiece wall;
	wall.seg = seg;
	wall.frontsector = front;
	wall.subsector = seg->subsector;
	wall.x1 = float(va->p.X), wall.y1 = float(va->p.Y);
	wall.x2 = float(vb->p.X), wall.y2 = float(vb->p.Y);

	const double ff[2] = {front->floorplane.ZatPoint(va), front->floorplane.ZatPoint(vb)};
	const double fc[2] = {front->ceilingplane.ZatPoint(va), front->ceilingplane.ZatPoint(vb)};
	const int sky = TextureService->SkyFlat();
	const bool frontSkyCeiling = front->GetTexture(SECTOR_CEILING).GetIndex() == sky;

	// Heights come per end because planes may slope, while texTop is one height for both ends: v
	// is worked out from it at each end, which keeps the texture's rows level under a slanted
	// edge.
	auto queuePart = [&](int part, FGameTexture *texture, const double *top, const double *bottom,
	                     double texTop, HWListKind list = PlainWalls, float alpha = 1.0f)
	{
		if (texture == nullptr) return;
		// A part is dropped only when closed at both ends; one with tops 64 and 0 over bottoms 0
		// and 0 stays as a triangle.
		if (top[0] <= bottom[0] && top[1] <= bottom[1]) return;
		const SideTexturePart &tp = side->textures[part];
		// A scale of 2 halves the size: a 64 wide texture covers 32 units, so a 128 unit line
		// without offset runs u from 0 to 4. Zero counts as 1.
		const double w = DisplayWidth(texture) / (tp.xScale != 0 ? tp.xScale : 1.0);
		const double h = DisplayHeight(texture) / (tp.yScale != 0 ? tp.yScale : 1.0);
		HWWallPiece piece = wall;
		piece.texture = texture;
		piece.part = uint8_t(part);
		piece.u1 = float(tp.xOffset / w);
		piece.u2 = float((length + tp.xOffset) / w);
		for (int i = 0; i < 2; i++)
		{
			piece.ztop[i] = float(top[i]);
			piece.zbottom[i] = float(bottom[i]);
			piece.vtop[i] = float((texTop - top[i] + tp.yOffset) / h);
			piece.vbottom[i] = float((texTop - bottom[i] + tp.yOffset) / h);
		}
		piece.lightlevel = side->GetLightLevel(false, front->GetLightLevel(), part);
		piece.alpha = alpha;
		target.drawInfo->QueueWall(piece, list);
	};

	if (back == nullptr)
	{
		FGameTexture *texture = PartTexture(side, SIDE_MID);
		// Pegged to the bottom, the last row rests on the floor. The texture may still be null
		// here, since queuePart tests it only afterwards.
		const double texTop = (line->flags & ML_DONTPEGBOTTOM)
		                          ? front->GetPlaneTexZ(SECTOR_FLOOR) + (texture ? DisplayHeight(texture) : 0)
		                          : front->GetPlaneTexZ(SECTOR_CEILING);
		queuePart(SIDE_MID, texture, fc, ff, texTop);
		return;
	}

	const double bf[2] = {back->floorplane.ZatPoint(va), back->floorplane.ZatPoint(vb)};
	const double bc[2] = {back->ceilingplane.ZatPoint(va), back->ceilingplane.ZatPoint(vb)};
	// The middle of a two-sided line: in the opening, from the pegged edge down one texture
	// height unless it wraps; seen through, so it goes with the masked or translucent walls.
	if (FGameTexture *texture = PartTexture(side, SIDE_MID))
	{
		const double scale = side->textures[SIDE_MID].yScale != 0 ? side->textures[SIDE_MID].yScale : 1.0;
		const double h = DisplayHeight(texture) / scale;
		const double texTop =
		    (line->flags & ML_DONTPEGBOTTOM)
		        ? std::max(front->GetPlaneTexZ(SECTOR_FLOOR), back->GetPlaneTexZ(SECTOR_FLOOR)) + h
		        : std::min(front->GetPlaneTexZ(SECTOR_CEILING), back->GetPlaneTexZ(SECTOR_CEILING));
		const bool wrap = (line->flags & ML_WRAP_MIDTEX) || (side->Flags & WALLF_WRAP_MIDTEX);
		// Without wrapping the offset moves the quad itself. With an opening from 0 to 128, h 64
		// and offset -16, texTop is 128 and the quad spans 112 to 48, where v comes out as 0 and
		// 1.
		const double shown = texTop + side->textures[SIDE_MID].yOffset;
		double top[2], bottom[2];
		for (int i = 0; i < 2; i++)
		{
			top[i] = std::min(fc[i], bc[i]);
			bottom[i] = std::max(ff[i], bf[i]);
			if (!wrap)
			{
				top[i] = std::min(top[i], shown);
				bottom[i] = std::max(bottom[i], shown - h);
			}
		}
		const float alpha = float(std::clamp(line->alpha, 0.0, 1.0));
		if (alpha > 0)
			queuePart(SIDE_MID, texture, top, bottom, texTop, alpha < 1 ? Translucent : MaskedWalls, alpha);
	}
	// One sector on both sides leaves no step above or below, but its middle texture still counts,
	// so this return stays after that part.
	if (back == front) return;
	const bool backSkyCeiling = back->GetTexture(SECTOR_CEILING).GetIndex() == sky;
	// Between two sky ceilings the sky shows, not the upper part.
	if (!(frontSkyCeiling && backSkyCeiling))
	{
		FGameTexture *texture = PartTexture(side, SIDE_TOP);
		// By default the last row sits on the back ceiling: with ceilings at 128 and 96 and a
		// height of 64, texTop is 160 and v runs from 0.5 to 1.
		const double texTop = (line->flags & ML_DONTPEGTOP) ? front->GetPlaneTexZ(SECTOR_CEILING)
		                                                    : back->GetPlaneTexZ(SECTOR_CEILING) +
		                                                          (texture ? DisplayHeight(texture) : 0);
		// Stopping at the front floor keeps the part inside the front sector when the back ceiling
		// is lower still. A back ceiling above the front one gives bottom above top, which
		// queuePart drops.
		const double bottom[2] = {std::max(bc[0], ff[0]), std::max(bc[1], ff[1])};
		queuePart(SIDE_TOP, texture, fc, bottom, texTop);
	}
	{
		FGameTexture *texture = PartTexture(side, SIDE_BOTTOM);
		// Pegged to the bottom, the rows are counted from the front ceiling, as if the wall ran
		// down unbroken: ceiling 128, back floor 32 and height 128 start the part at v 0.75.
		const double texTop = (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(SECTOR_CEILING)
		                                                       : back->GetPlaneTexZ(SECTOR_FLOOR);
		const double top[2] = {std::min(bf[0], fc[0]), std::min(bf[1], fc[1])};
		queuePart(SIDE_BOTTOM, texture, top, ff, texTop);
	}
}

// Without a device or a material nothing is drawn and the vertex count stays as it was.
void HWWallPiece::Draw(HWDrawInfo *di, FRenderState &state) const
{
	FMaterial *material = RenderDevice != nullptr ? RenderDevice->GetMaterial(texture, 0) : nullptr;
	if (material == nullptr) return;
	state.SetMaterial(material, 0, 0);
	state.SetTextureMode(0);
	const SectorColormap &cm = frontsector->Colormap;
	R_ApplySurfaceColor(state, di->LightMode, lightlevel, rellight, false, alpha, cm.LightColor,
	                    cm.Desaturation, cm.BlendFactor, false);
	// Positions go in as x, height, y. The four vertices are filled before Draw, which finds them
	// by first.
	auto [v, first] = state.AllocVertices(4);
	// A fan: bottom and top at the first end, then top and bottom at the second.
	v[0] = {x1, zbottom[0], y1, -1.0f, u1, vbottom[0], 0, 0};
	v[1] = {x1, ztop[0], y1, -1.0f, u1, vtop[0], 0, 0};
	v[2] = {x2, ztop[1], y2, -1.0f, u2, vtop[1], 0, 0};
	v[3] = {x2, zbottom[1], y2, -1.0f, u2, vbottom[1], 0, 0};
	state.Draw(DT_TriangleFan, int(first), 4);
	rsWallVertices += 4;
}
