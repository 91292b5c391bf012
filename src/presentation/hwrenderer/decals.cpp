// Wall decals in the hardware scene: each decal of a processed wall part placed along its side
// from its left distance, at its height over the part's reference plane, cut to the part, and
// drawn as a strip over the wall.
#include "presentation/hwrenderer/decals.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/renderstate.h"
#include "framework/rendering/levelmesh.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/renderview/spritelight.h"
#include "simulation/world/walldecals.h"

EXTERN_CVAR(Float, gl_mask_sprite_threshold);

namespace
{
	constexpr uint32_t DecalFlipX = 0x1, DecalFlipY = 0x2, DecalFullBright = 0x10, DecalHidden = 0x8000;

	// The decal's own sector: a 3D floor's model when it was stuck to that floor's side.
	const Sector *FloorModelOf(const DBaseDecal *decal)
	{
		return (decal->RenderFlags & DECAL_ClipMask) == DECAL_ClipMiddle ? decal->Sector : nullptr;
	}

	// The plane height a decal's height is measured from, by the part it was stuck to; false for
	// a decal that belongs to no part of this kind.
	bool ReferenceHeight(const DBaseDecal *decal, const HWWallPiece &wall, const Sector *front,
	                     const Sector *back, double &height)
	{
		const uint32_t flags = wall.seg->linedef != nullptr ? wall.seg->linedef->flags : 0;
		switch (decal->RenderFlags & DECAL_RelativeMask)
		{
		case DECAL_RelativeUpper:
			if (wall.part != HWWallPiece::PartUpper) return false;
			height = (flags & ML_DONTPEGTOP) ? front->GetPlaneTexZ(SECTOR_CEILING)
			                                 : back->GetPlaneTexZ(SECTOR_CEILING);
			return true;
		case DECAL_RelativeLower:
			if (wall.part != HWWallPiece::PartLower) return false;
			height = (flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(SECTOR_CEILING)
			                                    : back->GetPlaneTexZ(SECTOR_FLOOR);
			return true;
		case DECAL_RelativeMiddle:
		{
			if (wall.part != HWWallPiece::PartMiddle) return false;
			const Sector *model = FloorModelOf(decal);
			const Sector *reference = model != nullptr ? model : front;
			height = (flags & ML_DONTPEGBOTTOM) ? reference->GetPlaneTexZ(SECTOR_FLOOR)
			                                    : reference->GetPlaneTexZ(SECTOR_CEILING);
			return true;
		}
		default:
			return false;
		}
	}
} // namespace

void HWDecalPiece::CollectDecals(HWDrawInfo *di, const HWWallPiece &wall, const Sector *realFront,
                                 const Sector *realBack)
{
	const Side *side = wall.seg != nullptr ? wall.seg->sidedef : nullptr;
	if (side == nullptr || side->DecalListHead == nullptr) return;
	// A 3D floor's side with holes in its picture shows no decals; a solid one shows those stuck
	// to it (and the side's other parts those stuck to them).
	const F3DFloor *floor = wall.floorSide;
	if (floor != nullptr && (wall.texture == nullptr || wall.texture->GetTexture() == nullptr ||
	                         wall.texture->GetTexture()->Masked))
		return;
	const double dx = double(wall.x2) - wall.x1, dy = double(wall.y2) - wall.y1;
	const double length = std::sqrt(dx * dx + dy * dy);
	if (length <= 0) return;
	const double ux = dx / length, uy = dy / length;
	const Sector *back = realBack != nullptr ? realBack : realFront;
	for (DBaseDecal *decal = side->DecalListHead; decal != nullptr; decal = decal->WallNext)
	{
		if ((decal->RenderFlags & DecalHidden) || decal->PicNum.GetIndex() <= 0) continue;
		if (FloorModelOf(decal) != (floor != nullptr ? floor->model : nullptr)) continue;
		double base = 0;
		if (!ReferenceHeight(decal, wall, realFront, back, base)) continue;
		FGameTexture *texture = TexMan.GetGameTexture(decal->PicNum.GetIndex());
		if (texture == nullptr || texture->TexelWidth == 0 || texture->TexelHeight == 0) continue;
		const double displayW = texture->DisplayWidth > 0 ? texture->DisplayWidth : texture->TexelWidth;
		const double displayH = texture->DisplayHeight > 0 ? texture->DisplayHeight : texture->TexelHeight;
		// Map units per texel across and up.
		const double xs = decal->ScaleX * displayW / texture->TexelWidth;
		const double ys = decal->ScaleY * displayH / texture->TexelHeight;
		const double width = texture->TexelWidth * xs, height = texture->TexelHeight * ys;
		const bool flipX = (decal->RenderFlags & DecalFlipX) != 0,
		           flipY = (decal->RenderFlags & DecalFlipY) != 0;
		double leftOffset = texture->LeftOffset[0] * xs;
		if (flipX) leftOffset = width - leftOffset;
		double topOffset = texture->TopOffset[0] * ys;
		if (flipY) topOffset = height - topOffset;

		// Along the wall: from its start, the decal's left and right edges and the part of it
		// the wall holds.
		double x = 0, y = 0;
		decal->GetWallPosition(side, x, y);
		const double at = (x - wall.x1) * ux + (y - wall.y1) * uy;
		const double left = at - leftOffset, right = left + width;
		const double from = std::max(left, 0.0), to = std::min(right, length);
		if (to <= from) continue;
		const double uLeft = (from - left) / width, uRight = (to - left) / width;

		const double top = decal->WallZ + base + topOffset, bottom = top - height;
		// The part's top and bottom lines at the span's ends.
		const double fl = from / length, fr = to / length;
		const double wallTop[2] = {wall.ztop[0] + (wall.ztop[1] - wall.ztop[0]) * fl,
		                           wall.ztop[0] + (wall.ztop[1] - wall.ztop[0]) * fr};
		const double wallBottom[2] = {wall.zbottom[0] + (wall.zbottom[1] - wall.zbottom[0]) * fl,
		                              wall.zbottom[0] + (wall.zbottom[1] - wall.zbottom[0]) * fr};
		if (bottom >= wallTop[0] && bottom >= wallTop[1]) continue;
		if (top <= wallBottom[0] && top <= wallBottom[1]) continue;
		HWDecalPiece piece;
		piece.texture = texture;
		piece.decal = decal;
		const double ends[2] = {from, to}, us[2] = {uLeft, uRight};
		for (int e = 0; e < 2; e++)
		{
			double zTop = top, zBottom = bottom, vTop = 0, vBottom = 1;
			if (zTop > wallTop[e])
			{
				vTop = (top - wallTop[e]) / height;
				zTop = wallTop[e];
			}
			if (zBottom < wallBottom[e])
			{
				vBottom = (top - wallBottom[e]) / height;
				zBottom = wallBottom[e];
			}
			const double u = flipX ? 1 - us[e] : us[e];
			const double px = wall.x1 + ux * ends[e], py = wall.y1 + uy * ends[e];
			float *lb = piece.vertices[e * 2], *lt = piece.vertices[e * 2 + 1];
			lb[0] = lt[0] = float(px);
			lb[1] = lt[1] = float(py);
			lb[2] = float(zBottom);
			lt[2] = float(zTop);
			lb[3] = lt[3] = float(u);
			lb[4] = float(flipY ? 1 - vBottom : vBottom);
			lt[4] = float(flipY ? 1 - vTop : vTop);
		}
		const bool fullbright = (decal->RenderFlags & DecalFullBright) != 0;
		piece.lightlevel = fullbright ? 255 : wall.lightlevel;
		piece.rellight = fullbright ? 0 : wall.rellight;
		piece.alpha = float(decal->Alpha);
		piece.colormap = wall.colormap;
		if (!fullbright)
		{
			if (const AtlasTile *tile = wall.LightmapTile(di))
				piece.lightmapTile = int(tile - &di->Level->lightmapMesh->Tiles[0]);
		}
		// Lit as the things of its sector are: in its sprite colour, grey where the level asks for
		// uncoloured sprite light. A decal placed on a 3D floor's side takes its own sector's.
		const Sector *reference = FloorModelOf(decal) != nullptr ? FloorModelOf(decal) : realFront;
		const uint32_t spriteColor = reference != nullptr ? reference->SpecialColors[4] : 0xffffffffu;
		const auto queue = [&](HWDecalPiece &lit)
		{
			lit.colormap.LightColor = SpriteLightColorOf(lit.colormap, spriteColor, di->Level);
			di->QueueDecal(lit, wall.mirrorSheen);
		};
		if (fullbright || !QueueByLightBands(piece, realFront, queue)) queue(piece);
	}
}

bool HWDecalPiece::QueueByLightBands(HWDecalPiece &piece, const Sector *real,
                                     const std::function<void(HWDecalPiece &)> &queue)
{
	if (real == nullptr || real->e == nullptr || real->e->ffloors.Size() == 0 ||
	    real->e->lightlist.Size() == 0)
		return false;
	const TDynArray<FLightListEntry> &bands = real->e->lightlist;
	// The bands are told apart at the decal's middle, between its lowest and highest corner.
	const float mx = (piece.vertices[0][0] + piece.vertices[2][0]) / 2,
	            my = (piece.vertices[0][1] + piece.vertices[2][1]) / 2;
	const float top = std::max(piece.vertices[1][2], piece.vertices[3][2]),
	            bottom = std::min(piece.vertices[0][2], piece.vertices[2][2]);
	const auto reaches = [&](unsigned i)
	{
		return (i == 0 || bands[i].plane.ZatPoint(mx, my) > bottom) &&
		       (i + 1 == bands.Size() || bands[i + 1].plane.ZatPoint(mx, my) < top);
	};
	unsigned reached = 0;
	for (unsigned i = 0; i < bands.Size(); i++)
		reached += reaches(i);
	for (unsigned i = 0; i < bands.Size(); i++)
	{
		if (!reaches(i)) continue;
		HWDecalPiece lit = piece;
		HW_TakeBandLight(bands[i], real, lit.lightlevel, lit.colormap);
		// In one band only, the decal needs no cut.
		if (reached > 1)
		{
			lit.banded = true;
			if (i == 0)
				std::copy(std::begin(OpenBandTop), std::end(OpenBandTop), lit.bandTop);
			else
				HW_PackPlane(bands[i].plane, lit.bandTop);
			if (i + 1 == bands.Size())
				std::copy(std::begin(OpenBandBottom), std::end(OpenBandBottom), lit.bandBottom);
			else
				HW_PackPlane(bands[i + 1].plane, lit.bandBottom);
		}
		queue(lit);
	}
	return reached > 0;
}

void HWDecalPiece::Draw(HWDrawInfo *di, FRenderState &state, int lightIndex) const
{
	FMaterial *material = RenderDevice != nullptr ? RenderDevice->GetMaterial(texture, 0) : nullptr;
	if (material == nullptr) return;
	const FBlendStyle style = decal->RenderStyle;
	// Fill-colour styles draw the picture's shape in the decal's colour.
	state.SetTextureMode((style.Flags & 0x04) ? 4 : (style.Flags & 0x08) ? 1 : (style.Flags & 0x10) ? 3 : 0);
	state.SetMaterial(material, 3, int(decal->Translation.index()));
	state.SetRenderStyle(style);
	state.AlphaFunc(style.SrcAlpha == 1 ? *gl_mask_sprite_threshold - 0.001f : 0.0f);
	const bool bright = (di->FullbrightFlags & 1) != 0;
	// A weapon's flash lights the decal with the wall it lies on, in the view that draws it (the
	// level mesh keeps its decals from one view to the next).
	const bool ownLight = (decal->RenderFlags & DecalFullBright) != 0;
	const int lit = ownLight ? rellight : rellight + di->FlashLight();
	R_ApplySurfaceColor(state, di->LightMode, lightlevel, lit, bright, alpha, colormap.LightColor,
	                    colormap.Desaturation, colormap.BlendFactor, false);
	if (style.Flags & (0x04 | 0x08))
	{
		const uint32_t c = decal->AlphaColor;
		float *v = state.mSurfaceUniforms.VertexColor;
		v[0] *= float((c >> 16) & 0xff) / 255;
		v[1] *= float((c >> 8) & 0xff) / 255;
		v[2] *= float(c & 0xff) / 255;
	}
	R_ApplySurfaceFog(state, di->Level, di->LightMode, lightlevel, lit, bright, &colormap,
	                  style.BlendOp == 1 && style.DestAlpha == 1, false);
	auto [v, first] = state.AllocVertices(4);
	for (int i = 0; i < 4; i++)
		v[i] = {vertices[i][0], vertices[i][2], vertices[i][1], -1.0f, vertices[i][3], vertices[i][4], 0, 0};
	// In its wall's baked light, which the tile still holds (the mesh's tiles live with the level).
	const LevelMesh *mesh = di->Level != nullptr ? di->Level->lightmapMesh : nullptr;
	if (!bright && mesh != nullptr && lightmapTile >= 0 && unsigned(lightmapTile) < mesh->Tiles.Size())
		HW_SetLightmapCoords(mesh->Tiles[unsigned(lightmapTile)], mesh->AtlasPageSize, v, 4);
	// A full-bright decal takes no light of the scene.
	state.SetLightIndex(bright || (decal->RenderFlags & DecalFullBright) ? -1 : lightIndex);
	if (banded) state.LoadBandPlanes(bandTop, bandBottom);
	state.Draw(DT_TriangleStrip, int(first), 4);
	if (banded) state.DisableSplitPlanes();
	state.SetLightIndex(-1);
	rsDecals++;
	state.SetTextureMode(0);
}

void HWDrawInfo::QueueDecal(const HWDecalPiece &decal, bool mirror)
{
	(mirror ? MirrorDecals : Decals).push_back(decal);
}

void HWDecalPiece::DrawPieces(HWDrawInfo *di, FRenderState &state, const HWDecalPiece *pieces, size_t count,
                              int lightIndex)
{
	if (count == 0) return;
	state.SetDepthMask(false);
	state.SetDepthBias(-1, -128);
	for (size_t i = 0; i < count; i++)
		pieces[i].Draw(di, state, lightIndex);
	state.SetDepthBias(0, 0);
	state.SetTextureMode(0);
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	state.SetDepthMask(true);
}

void HWDecalPiece::DrawInWallLights(HWDrawInfo *di, FRenderState &state, const HWDecalPiece *pieces,
                                    size_t count)
{
	// Each run of one side's decals in the dynamic lights that side's wall takes, gathered once.
	for (size_t first = 0; first < count;)
	{
		const Side *side = pieces[first].decal->Side;
		size_t end = first + 1;
		while (end < count && pieces[end].decal->Side == side)
			end++;
		const int lights = HW_GatherDecalLights(di, state, side, pieces + first, end - first);
		DrawPieces(di, state, pieces + first, end - first, lights);
		first = end;
	}
}

void HWDrawInfo::DrawDecalList(FRenderState &state)
{
	HWDecalPiece::DrawInWallLights(this, state, Decals.data(), Decals.size());
}
