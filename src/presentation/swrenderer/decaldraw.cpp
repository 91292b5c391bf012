// Wall decals: a decal's height comes from the wall part it was stuck to, its ends from its place
// on the line and the picture's offsets; it is drawn with the sprite column loop between the rows
// of the part, so a decal on a two-sided line never spills into the opening.
#include "presentation/swrenderer/decaldraw.h"

#include <algorithm>
#include <cmath>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/gametexture.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/spritecolumns.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/spriteprojection.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/walldraw.h"
#include "presentation/swrenderer/wallslices.h"
#include "simulation/world/walldecals.h"

namespace swrenderer
{
	namespace
	{
		constexpr uint32_t DecalFlipX = 0x1, DecalFlipY = 0x2, DecalFullBright = 0x10, DecalHidden = 0x8000;
		constexpr int StyleAdd = 7;

		// The height the decal's offset is relative to, by the part it was stuck to.
		double DecalReferenceHeight(const DBaseDecal *decal, const Seg *seg, const Sector *front,
		                            const Sector *back)
		{
			const uint32_t flags = seg->linedef != nullptr ? seg->linedef->flags : 0;
			switch (decal->RenderFlags & DECAL_RelativeMask)
			{
			case DECAL_RelativeUpper:
				return (flags & ML_DONTPEGTOP) ? front->GetPlaneTexZ(SECTOR_CEILING)
				                               : back->GetPlaneTexZ(SECTOR_CEILING);
			case DECAL_RelativeLower:
				return (flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(SECTOR_CEILING)
				                                  : back->GetPlaneTexZ(SECTOR_FLOOR);
			case DECAL_RelativeMiddle:
				return (flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(SECTOR_FLOOR)
				                                  : front->GetPlaneTexZ(SECTOR_CEILING);
			default:
				return 0;
			}
		}
	} // namespace

	void DrawSideDecals(SceneThreadContext *thread, const WallSlice *slice, const Seg *seg, Sector *front,
	                    const int16_t *top, const int16_t *bottom, bool maskedPass)
	{
		if (seg == nullptr || seg->sidedef == nullptr) return;
		for (DBaseDecal *decal = seg->sidedef->DecalListHead; decal != nullptr; decal = decal->WallNext)
			DrawWallDecal(thread, decal, slice, seg, front, top, bottom, maskedPass);
	}

	void DrawWallDecal(SceneThreadContext *thread, DBaseDecal *decal, const WallSlice *slice, const Seg *seg,
	                   Sector *front, const int16_t *top, const int16_t *bottom, bool maskedPass)
	{
		if ((decal->RenderFlags & DecalHidden) || !thread->Scene->ViewActive || decal->PicNum.GetIndex() < 1)
			return;
		if (seg->v1 == nullptr || seg->v2 == nullptr || seg->sidedef == nullptr || front == nullptr) return;
		const uint32_t clip = decal->RenderFlags & DECAL_ClipMask;
		if (clip == DECAL_ClipMiddle && !maskedPass) return;
		if (maskedPass && (clip & DECAL_ClipUpper)) return;

		Sector *wallFront = clip == DECAL_ClipMiddle && decal->Sector != nullptr ? decal->Sector : front;
		const Sector *back = seg->backsector != nullptr ? seg->backsector : wallFront;
		const double h = decal->WallZ + DecalReferenceHeight(decal, seg, wallFront, back);

		FSoftwareTexture *texture = GetSoftwareTextureById(decal->PicNum.GetIndex(), true, false, false);
		FGameTexture *game = texture != nullptr ? texture->GetGameTexture() : nullptr;
		if (game == nullptr || !texture->IsDrawable()) return;

		// The picture runs along the seg from its viewer's left to right, whichever side it is.
		const SceneViewport &viewport = *thread->Viewport;
		const DVector2 view(viewport.Viewpoint.Pos.X, viewport.Viewpoint.Pos.Y);
		DVector2 pos;
		decal->GetWallPosition(seg->sidedef, pos.X, pos.Y);
		DVector2 dir = seg->v2->p - seg->v1->p;
		const double length = dir.Length();
		const double xs = decal->ScaleX / texture->scale[0], ys = decal->ScaleY / texture->scale[1];
		const double width = game->TexelWidth, left = game->LeftOffset[0];
		DVector2 p1 = pos - view, p2 = pos - view;
		if (length > 0)
		{
			dir = dir * (1 / length);
			p1 = p1 - dir * (left * xs);
			p2 = p2 + dir * ((width - left) * xs);
		}
		// A mirror shows the mark where it shows the wall, read the other way round.
		WallScreenCoords coords;
		if (coords.Project(viewport, ViewWindowWidth, thread->Portals->Mirrored(), p1, p2, nullptr)) return;
		if (coords.x2 <= slice->x1 || coords.x1 >= slice->x2) return;

		// The rows of each pass: the part the decal belongs to, never the opening between them.
		const SceneBspPass &pass = *thread->BspPass;
		const int16_t *tops[2] = {top, nullptr}, *bottoms[2] = {bottom, nullptr};
		int part = SIDE_MID;
		if (!maskedPass)
		{
			if (clip == DECAL_ClipUpper)
			{
				part = SIDE_TOP;
				bottoms[0] = pass.OpenTop;
			}
			else if (clip == DECAL_ClipLower)
			{
				part = SIDE_BOTTOM;
				tops[0] = pass.OpenBottom;
			}
			else if (seg->backsector != nullptr)
			{
				bottoms[0] = pass.OpenTop;
				tops[1] = pass.OpenBottom;
				bottoms[1] = bottom;
			}
		}

		WallLightRamp ramp;
		ramp.SetColormap(wallFront, seg, part);
		ramp.SetLightLeft(thread, coords);
		FLightColormap *colormap = ramp.colormap;
		if (decal->RenderStyle == LegacyRenderStyle(StyleAdd) && colormap != nullptr &&
		    (colormap->Fade & 0xFFFFFF) != 0)
			colormap = FindLightColormap(colormap->Color, 0, colormap->Desaturate);
		const bool fullBright = (decal->RenderFlags & DecalFullBright) != 0;
		SpriteLight light;
		SetSpriteLight(light, thread, ramp.lightLevel, ramp.foggy, colormap, fullBright, 1.0 / 128, false,
		               false, false, false);
		const double topHeight = game->TopOffset[0] * ys + h;
		for (int i = 0; i < 2 && tops[i] != nullptr; i++)
		{
			ColumnParams p;
			if (!SetSpriteStyle(p, thread->Viewport.get(), decal->RenderStyle,
			                    int32_t(float(decal->Alpha) * 65536.0f), int32_t(decal->Translation.index()),
			                    decal->AlphaColor, light))
				return;
			DrawSpriteColumns(p, thread, (decal->RenderFlags & DecalFlipX) != 0,
			                  (decal->RenderFlags & DecalFlipY) != 0, coords, slice->x1, topHeight, ys,
			                  slice->x2, fullBright ? nullptr : &ramp, texture, bottoms[i], tops[i],
			                  decal->RenderStyle.Flags);
		}
	}
} // namespace swrenderer
