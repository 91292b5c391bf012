// The sprites of a slice drawn back to front: each clipped column by column by the wall slices
// in front of it, then its style chosen and its columns cut into the texture's posts.
#include "presentation/swrenderer/spritedraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/textures/palette.h"
#include "framework/textures/renderstyles.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/renderview/sceneportals.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/maskedwall.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/screenplanes.h"
#include "presentation/swrenderer/spriteprojection.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/walldraw.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/voxeldraw.h"
#include "presentation/swrenderer/wallslices.h"

namespace swrenderer
{
	namespace
	{
		// Legacy style numbers the set-up tells apart.
		constexpr int StyleShaded = 8, StyleTranslucentStencil = 9, StyleAddShaded = 13;
		// The same values as SpriteBlend_Fuzz and SpriteBlend_Shadow; SetSpriteBlend draws nothing
		// for them, so SetSpriteStyle must deal with both before calling it.
		constexpr uint8_t OpFuzz = 4, OpShadow = 8;

		// The soul style's translucency, as the player set it.
		double SoulTranslucency()
		{
			const FBaseCVar *souls = FindConsoleVariable("transsouls");
			return souls != nullptr ? souls->GetValueAs(CVAR_Float).Float : 0.75;
		}

		// Whether the sprite stands on the front side of the slice's line (the side its seg faces).
		bool OnFrontSide(const WallSlice *slice, const VisibleSprite *sprite)
		{
			// A slice without a complete seg has no side to test, so it counts as not facing the
			// sprite and may still hide it.
			if (slice->seg == nullptr || slice->seg->v1 == nullptr || slice->seg->v2 == nullptr) return false;
			const DVector2 a = slice->seg->v1->p, b = slice->seg->v2->p;
			// For a line from (0,0) to (10,0), a sprite at (5,-3) gives 10 * -3 = -30 and stands
			// in front; at (5,3) it gives 30 and stands behind. A sprite exactly on the line
			// counts as in front.
			const double cross =
			    (b.X - a.X) * (sprite->Position.Y - a.Y) - (b.Y - a.Y) * (sprite->Position.X - a.X);
			return cross <= 0;
		}

		// Whether the slice hides (part of) the sprite: it is nearer, or the sprite stands behind
		// its line.
		bool SliceIsInFront(const WallSlice *slice, const VisibleSprite *sprite)
		{
			const bool farther1 = slice->coords.depth1 > sprite->Depth,
			           farther2 = slice->coords.depth2 > sprite->Depth;
			// With both ends of the slice farther than a billboard no side test is needed. A wall
			// sprite has a depth that varies along its length, so it is judged by its side of the
			// line alone.
			if (!sprite->KindIsWallSprite() && farther1 && farther2) return false;
			// When the depths straddle the sprite, the side of the line decides. A slice with
			// neither end farther hides a billboard without this test.
			if ((sprite->KindIsWallSprite() || farther1 || farther2) && OnFrontSide(slice, sprite))
				return false;
			return true;
		}
	} // namespace

	// A portal or mirror line shows another view over its columns: what stands behind the line
	// in this view is hidden there, however near the line's window lets it show.
	static void CollectPortalSlices(SceneThreadContext *thread)
	{
		std::vector<const WallSlice *> &out = thread->SpriteList->PortalSlices;
		// The list holds pointers into the thread's wall slices, so it is rebuilt before each
		// sprite pass rather than kept.
		out.clear();
		const WallSliceList &slices = *thread->DrawSegs;
		for (int i = 0; i < slices.SliceCount(); i++)
		{
			const WallSlice *slice = slices.Slice(i);
			const Line *line = slice->seg != nullptr ? slice->seg->linedef : nullptr;
			// Passes over slices that show the back of their line, since the portal or mirror
			// belongs to the first side.
			if (line == nullptr || slice->seg->sidedef != line->sidedef[0]) continue;
			if (line->isVisualPortal() || line->special == MirrorLineSpecial) out.push_back(slice);
		}
	}

	// Whether the sprite's position lies behind the line of each such slice it covers in column x.
	bool ColumnBehindPortal(const SceneThreadContext *thread, int x, const VisibleSprite *sprite)
	{
		const ScenePortalState &portals = *thread->Portals;
		if (portals.InSkybox) return false;
		for (const WallSlice *slice : thread->SpriteList->PortalSlices)
		{
			// Slices of another portal view do not count, nor do those that leave column x
			// uncovered.
			if (slice->portalNumber != portals.CurrentPortalNumber || x < slice->x1 || x >= slice->x2)
				continue;
			const Line *line = slice->seg->linedef;
			const DVector2 a = line->v1->p, d = line->delta;
			// Uses the same orientation as OnFrontSide, with positive meaning behind. The small
			// margin keeps a sprite that stands on the line visible. One such slice is enough to
			// hide the column.
			if ((sprite->Position.Y - a.Y) * d.X + (a.X - sprite->Position.X) * d.Y > 1.0 / 65536)
				return true;
		}
		return false;
	}

	// Fills the record in a fixed order: light, style replacement, alpha, translation, then the
	// routine. The later steps read what the earlier ones settled. False means the sprite draws
	// nothing and the record must not be used.
	bool SetSpriteStyle(ColumnParams &p, SceneViewport *viewport, FBlendStyle style, int32_t alpha,
	                    int32_t translation, uint32_t color, const SpriteLight &light)
	{
		p.viewport = viewport;
		// SetSpriteBlend can set this flag but does not clear it, so it starts from false here.
		p.indexedSource = false;
		if (light.colormap != nullptr)
		{
			p.colormap = light.colormap;
			p.light = 0;
			p.shade = light.shade << 16;
		}
		// The fuzz-or-blend styles become fuzz, a shadow or the blend, as the player chose.
		CheckFuzz(style);
		if (style.BlendOp == OpShadow)
		{
			// A shadow becomes a black stencil at a third of full alpha (65536 / 3 = 21845). The
			// replacement comes before the flag tests below, because they must read the new
			// style's flags.
			style = LegacyRenderStyle(StyleTranslucentStencil);
			color = 0;
			alpha = 21845;
		}
		// The soul setting wins over forced full alpha, and both override the sprite's own value.
		if (style.Flags & SpriteStyle_SoulAlpha)
			alpha = int32_t(SoulTranslucency() * 65536);
		else if (style.Flags & SpriteStyle_ForceAlpha)
			alpha = 65536;
		else
			alpha = std::clamp(alpha, 0, 65536);

		p.translation = nullptr;
		if (translation != 0)
		{
			// A missing or inactive table leaves the translation null, and the blend below then
			// uses its plain routines. A 32-bit target reads the table's colours, an 8-bit one its
			// index bytes.
			if (FColorRemap *remap = Translations.TranslationToTable(translation);
			    remap != nullptr && !remap->Inactive)
				p.translation = viewport->Target != nullptr && viewport->Target->IsBgra()
				                    ? reinterpret_cast<const uint8_t *>(remap->Palette)
				                    : remap->Remap;
		}
		// Fuzz takes neither blend levels nor a fill colour, so the set-up can end here.
		if (style.BlendOp == OpFuzz)
		{
			p.routine = &SWPixelFormatDrawers::ColumnFuzz;
			return true;
		}
		const bool shaded = style == LegacyRenderStyle(StyleShaded);
		if (shaded || style == LegacyRenderStyle(StyleAddShaded))
		{
			// Below 4096 the table index alpha >> 12 would be 0, so nothing is drawn. The fill
			// index also needs a colormap to pass through.
			if (light.colormap == nullptr || alpha < 4096) return false;
			p.routine =
			    shaded ? &SWPixelFormatDrawers::ColumnStencil : &SWPixelFormatDrawers::ColumnStencilAddSat;
			p.indexedSource = true;
			const FLightColormap *table =
			    ViewerLight.FixedColormap != nullptr ? ViewerLight.FixedColormap : light.colormap;
			// The top byte of `color` is a palette index, lit here through the first row of the
			// light table; the lower 24 bits are the same fill as RGB.
			p.fillIndex = table->Maps != nullptr ? table->Maps[color >> 24] : int32_t(color >> 24);
			p.fillColor = color & 0xFFFFFF;
			// A fixed light level applies where the record has no shade of its own.
			if (ViewerLight.FixedColormap == nullptr && ViewerLight.FixedLightLevel >= 0 && p.shade == 0)
				p.shade = (ViewerLight.FixedLightLevel >> 8) << 16;
			// The colormap slot now holds a translucency table instead of a light table: alpha
			// 32768 picks 8, and 65536 gives 16, clamped to 15. The light was already taken into
			// the fill index above.
			p.colormap = &ShadedAlphaColormaps[std::clamp(alpha >> 12, 0, 15)];
			p.light = 0;
			return true;
		}
		const int32_t s = StyleAlphaLevel(style.SrcAlpha, alpha), d = StyleAlphaLevel(style.DestAlpha, alpha);
		if (style.Flags & SpriteStyle_ColorIsFixed)
		{
			uint32_t rgb = color & 0xFFFFFF;
			// Six bits per channel form the index: 0xFF8000 becomes red 63, green 32, blue 0.
			p.fillIndex =
			    Rgb18ToPalette[((rgb >> 18) & 63) << 12 | ((rgb >> 10) & 63) << 6 | ((rgb >> 2) & 63)];
			p.fillColor = rgb;
			// Inverts after fillIndex and fillColor are stored, so the inversion reaches just the
			// two premixed forms below.
			if (style.Flags & SpriteStyle_InvertSource) rgb ^= 0xFFFFFF;
			// A full level gives 65536 >> 8 = 256, one more than the alpha byte can hold, hence
			// the limit of 255.
			p.fillColorAlpha = uint32_t(std::min(s >> 8, 255)) << 24 | rgb;
			const uint32_t a = uint32_t(s >> 10), r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
			// Red, blue and green sit in 10-bit fields. At full level a channel reaches 64 * 255 /
			// 16 = 1020, which still fits. The mask clears bits 10 and 20, the lowest bits of the
			// blue and red fields.
			p.fillPacked = ((a * r / 16) << 20 | (a * b / 16) << 10 | (a * g / 16)) & 0x3FEFFBFF;
			// A fill is its own colour: the sector's light colour and fog must not tint it.
			p.colormap = &IdentityColormap;
		}
		return SetSpriteBlend(p, style.BlendOp, s, d, style.Flags, p.translation != nullptr);
	}

	// Walks the columns of a flat picture standing between two depths, with perspective, and hands
	// the strips to DrawSpriteTexColumn. Billboards and wall sprites share it. `top` and `bottom`
	// are indexed by screen column, not from the sprite's left edge.
	void DrawSpriteColumns(ColumnParams &p, SceneThreadContext *thread, bool flipX, bool flipY,
	                       const WallScreenCoords &line, int x1, double topHeight, double scale, int x2,
	                       const WallLightRamp *ramp, FSoftwareTexture *texture, const int16_t *bottom,
	                       const int16_t *top, int styleFlags)
	{
		const SceneViewport &viewport = *thread->Viewport;
		const int first = std::max<int>(x1, line.x1), end = std::min<int>(x2, line.x2);
		if (end <= first || texture == nullptr || !(scale > 0)) return;
		// At least 1, because the steps below divide by it.
		const int n = std::max(line.x2 - line.x1, 1);
		double t1 = line.texFrac1, t2 = line.texFrac2;
		if (flipX)
		{
			t1 = 1 - t1;
			t2 = 1 - t2;
		}
		const double d1 = line.depth1, d2 = line.depth2;
		// Texture position over depth and one over depth are linear across the screen, while the
		// position itself is not. With depths 100 and 200 and the texture running 0 to 1, the
		// middle column has q = 0.0025 and w = 0.0075, so u is 1/3, not 1/2.
		const double qStep = (t2 / d2 - t1 / d1) / n, wStep = (1 / d2 - 1 / d1) / n;
		// Starts at the first drawn column, so columns cut off on the left do not shift the
		// texture.
		double q = t1 / d1 + qStep * (first - line.x1), w = 1 / d1 + wStep * (first - line.x1);
		const double iscale = flipY ? -1 / scale : 1 / scale;
		double c = topHeight - viewport.Viewpoint.Pos.Z;
		// A flipped picture is walked from its lower edge with a negative row step, so its origin
		// moves down by its full height.
		if (flipY) c -= texture->GetPhysicalHeight() * scale;
		const double k = viewport.DepthToRowScale;
		const bool mipmapped = viewport.Target != nullptr && viewport.Target->IsBgra() && !p.indexedSource;
		SWPixelFormatDrawers &drawers = thread->ActiveDrawers();
		// A shaded style's light is its fill table, so it keeps the record's.
		const bool columnLight = ramp != nullptr && ViewerLight.FixedColormap == nullptr &&
		                         ViewerLight.FixedLightLevel < 0 && !p.indexedSource;
		if (columnLight)
		{
			// Fog ignores the extra light; otherwise one step of it counts as 16 light levels.
			const int level = ramp->lightLevel + (ramp->foggy ? 0 : viewport.Viewpoint.ExtraLightLevel * 16);
			p.shade = thread->Light->LightLevelToShade(level, ramp->foggy);
		}
		for (int x = first; x < end; x++, q += qStep, w += wStep)
		{
			// Without a positive inverse depth the column has no usable projection. The loop
			// header still advances q and w for the next one.
			if (!(w > 0)) continue;
			if (columnLight) p.light = ramp->left + float(x - ramp->x1) * ramp->step;
			const double u = q / w;
			const double frac = u - std::floor(u);
			// For a top 40 above the eye at depth 100 and k = 160, the top lies 0.01 * 40 * 160 =
			// 64 rows above the centre. At scale 1, r is then 1 / 1.6 = 0.625 texels per row.
			const double v = viewport.ScreenCenterY - w * c * k;
			const double r = iscale / (w * k);
			DrawSpriteTexColumn(p, drawers, RenderRunId, x, top[x], bottom[x],
			                    TruncateLow32(frac * 4294967296.0), v, r, 4294967296.0 * qStep / w,
			                    4294967296.0 * r, flipY, texture, mipmapped, styleFlags);
		}
	}

	void DrawBillboardColumns(SceneThreadContext *thread, RenderSprite *sprite, const int16_t *bottomClip,
	                          const int16_t *topClip)
	{
		ColumnParams p;
		if (!SetSpriteStyle(p, thread->Viewport.get(), sprite->Style, int32_t(sprite->Alpha * 65536.0f),
		                    sprite->TranslationId, sprite->FillColor, sprite->Light))
			return;
		p.dynamicLight = sprite->DynLightColor;
		// No light ramp is passed, so the light that SetSpriteStyle put in the record holds for
		// all columns. The floor clip lowers the picture by moving its top down.
		DrawSpriteColumns(p, thread, (sprite->RenderFlags & 0x1) != 0, (sprite->RenderFlags & 0x2) != 0,
		                  sprite->EdgeCoords, sprite->X1, sprite->TopZ - sprite->FloorClip, sprite->XScale,
		                  sprite->X2, nullptr, sprite->Texture, bottomClip, topClip, sprite->Style.Flags);
	}

	void DrawWallSpriteColumns(SceneThreadContext *thread, RenderWallSprite *sprite,
	                           const int16_t *bottomClip, const int16_t *topClip)
	{
		ColumnParams p;
		if (!SetSpriteStyle(p, thread->Viewport.get(), sprite->Style, int32_t(sprite->Alpha * 65536.0f),
		                    sprite->TranslationId, sprite->FillColor, sprite->Light))
			return;
		// The vertical scale comes from YScale here, because a wall sprite's width already lies in
		// its edge coordinates.
		DrawSpriteColumns(p, thread, (sprite->RenderFlags & 0x1) != 0, (sprite->RenderFlags & 0x2) != 0,
		                  sprite->EdgeCoords, sprite->X1, sprite->TopZ, sprite->YScale, sprite->X2, nullptr,
		                  sprite->Texture, bottomClip, topClip, sprite->Style.Flags);
	}

	namespace
	{
		// Replaces the sprite's light with that of the 3D floor above the slab. It writes into the
		// sprite itself, so the caller must save the old light first and put it back.
		void ApplyLightListLight(SceneThreadContext *thread, VisibleSprite *sprite, const SlabClip &slab)
		{
			const Sector *sector = sprite->ThingSector;
			// A fixed light overrides sector light, and without a light list the sprite's own
			// light is already right.
			if (ViewerLight.FixedColormap != nullptr || ViewerLight.FixedLightLevel >= 0 ||
			    sector->e == nullptr || sector->e->lightlist.Size() == 0)
				return;
			const SceneViewport &viewport = *thread->Viewport;
			const double px = sprite->Position.X, py = sprite->Position.Y;
			// The light over the slab's top, or over the whole sector's height for an uncut sprite.
			const double h = slab.clipTop ? slab.topZ
			                              : sector->ceilingplane.ZatPoint(viewport.Viewpoint.Pos.X,
			                                                              viewport.Viewpoint.Pos.Y);
			const TDynArray<FLightListEntry> &list = sector->e->lightlist;
			const FLightListEntry *entry = nullptr;
			// Searches from the end of the list and takes the first plane found at or above h at
			// the sprite's position.
			for (unsigned i = list.Size(); i-- > 0;)
				if (list[i].plane.ZatPoint(px, py) >= h)
				{
					entry = &list[i];
					break;
				}
			// An entry without a caster comes from no 3D floor, so the sprite keeps its own light.
			if (entry == nullptr || entry->caster == nullptr) return;
			const F3DFloor *caster = entry->caster;
			// A caster with this flag stops lighting at its own bottom. If that bottom is at or
			// above h, the slab lies below its reach.
			if ((caster->flags & FF_RESET) && caster->bottom.plane != nullptr &&
			    caster->BottomAt(px, py) >= h)
				return;
			const Sector *lightSector = entry->lightsource != nullptr && entry->lightsource->model != nullptr
			                                ? entry->lightsource->model
			                                : sector;
			const int level = entry->p_lightlevel != nullptr ? *entry->p_lightlevel : lightSector->lightlevel;
			const SectorColormap &colors =
			    (caster->flags & FF_FADEWALLS) ? lightSector->Colormap : entry->extra_colormap;
			FLightColormap *colormap = SpriteColormapOf(colors, sector->SpecialColors[4], sector->Level);
			SetThingLight(sprite->Light, thread, sprite->Style, level, sprite->Foggy, colormap,
			              sprite->RenderFlags, sprite->Depth);
		}
	} // namespace

	// Draws one sprite within one slab: it picks the light, narrows a top and bottom row per
	// column by heights, walls and portals, then passes the rows to the drawer for its kind.
	// Sprites must come farthest first, and the thread's groups and portal slices must be built
	// beforehand.
	void DrawVisibleSprite(SceneThreadContext *thread, VisibleSprite *sprite, const SlabClip &slab)
	{
		if (sprite->KindIsParticle())
		{
			// A particle is drawn whole in the slab its centre lies in.
			const double z = sprite->Position.Z;
			// The bottom is inclusive and the top exclusive, so a particle exactly on a border
			// between two slabs is drawn in one of them, not both.
			if ((slab.clipBottom && z < slab.bottomZ) || (slab.clipTop && z >= slab.topZ)) return;
			static_cast<RenderParticle *>(sprite)->DrawColumns(thread, slab);
			return;
		}
		if (sprite->X1 >= sprite->X2 || sprite->ThingSector == nullptr) return;
		// Under a 3D floor's light the sprite takes that light for this slab; its own comes back
		// when it is drawn.
		struct FLightRestore
		{
			VisibleSprite *sprite;
			SpriteLight saved;
			// A destructor covers the early returns below as well. Without it, the next slab would
			// start from the light of this one.
			~FLightRestore() { sprite->Light = saved; }
		} restore{sprite, sprite->Light};
		ApplyLightListLight(thread, sprite, slab);
		const int viewheight = ViewWindowHeight;
		// Only this thread's columns: the slices of the others are not known here.
		const int x1 = std::max<int>(sprite->X1, thread->X1), x2 = std::min<int>(sprite->X2, thread->X2);
		if (x1 >= x2) return;
		// The rows a control sector's planes or the thing's floor clip leave it; for a voxel the
		// heights it may show between, which become the cells it draws.
		int bottomRow = viewheight, topRow = 0;
		double lowestHeight = -HUGE_VAL, highestHeight = HUGE_VAL;
		if (sprite->KindIsVoxel() && sprite->FloorClip != 0) lowestHeight = sprite->BottomZ;
		{
			const SceneViewport &viewport = *thread->Viewport;
			// Screen rows per unit of height at the sprite's depth.
			const double s = double(sprite->InvDepth) * viewport.DepthToRowScale;
			// Higher places give smaller rows: with the eye at 41, height 0, s = 1.6 and the
			// centre at 100, the row is 165.6, rounded to 166.
			auto row = [&](double h) {
				return SaturateInt32(
				    std::nearbyint((viewport.Viewpoint.Pos.Z - h) * s + viewport.ScreenCenterY));
			};
			const bool voxel = sprite->KindIsVoxel();
			// The slab between two 3D-floor heights the masked pass draws now.
			const double vz = viewport.Viewpoint.Pos.Z;
			const double px = sprite->Position.X, py = sprite->Position.Y;
			if (slab.clipBottom)
			{
				// Cut at the top of the 3D floor the sprite stands on, seen from above: the
				// picture goes on over that floor's top, down to its bottom.
				double b = slab.bottomZ;
				if (const F3DFloor *under = sprite->Below3DFloor)
				{
					const double top = under->top.plane->ZatPoint(px, py);
					if (vz > top && top == slab.bottomZ) b = under->bottom.plane->ZatPoint(px, py);
				}
				const int r = row(b);
				// A voxel leaves the rows alone and is cut through the height limits, which become
				// cell numbers further down.
				if (!voxel && r < bottomRow) bottomRow = std::max(0, r);
				lowestHeight = std::max(lowestHeight, slab.bottomZ);
			}
			if (slab.clipTop)
			{
				double t = slab.topZ;
				if (const F3DFloor *over = sprite->Above3DFloor)
				{
					// The mirrored case: seen from below, a sprite under an overhead 3D floor goes
					// on past that floor's bottom up to its top.
					const double bottom = over->bottom.plane->ZatPoint(px, py);
					if (bottom == slab.topZ && bottom > vz) t = over->top.plane->ZatPoint(px, py);
				}
				const int r = row(t);
				if (!voxel && r > topRow) topRow = std::min(r, viewheight);
				highestHeight = std::min(highestHeight, slab.topZ);
			}
			if (const Sector *control = sprite->ControlSector)
			{
				// Side 1 keeps what lies below the control floor, side 2 what lies above the
				// control ceiling, and side 0 what lies between them.
				if (sprite->ControlSide != 2)
				{
					const double f = control->floorplane.ZatPoint(px, py);
					const int r = row(f);
					if (sprite->ControlSide == 1)
					{
						if (!voxel && r > topRow) topRow = std::min(r, viewheight);
						highestHeight = std::min(highestHeight, f);
					}
					if (sprite->ControlSide == 0)
					{
						if (!voxel && r < bottomRow) bottomRow = std::max(0, r);
						lowestHeight = std::max(lowestHeight, f);
					}
				}
				if (sprite->ControlSide != 1 && !(control->MoreFlags & SECMF_FAKEFLOORONLY))
				{
					const double c = control->ceilingplane.ZatPoint(px, py);
					const int r = row(c);
					if (sprite->ControlSide == 2)
					{
						if (!voxel && r < bottomRow) bottomRow = std::max(0, r);
						lowestHeight = std::max(lowestHeight, c);
					}
					if (sprite->ControlSide == 0)
					{
						if (!voxel && r > topRow) topRow = std::min(r, viewheight);
						highestHeight = std::min(highestHeight, c);
					}
				}
			}
			else if (!voxel && sprite->FloorClip != 0 && sprite->Texture != nullptr)
			{
				// Finds the row where the floor clip cuts the picture. With a height of 56, clip
				// 10, TextureMid 20, YScale 2 and the centre at 100, it is 100 + 26 * 2 = 152.
				const int r = SaturateInt32(
				    std::nearbyint(viewport.ScreenCenterY + (sprite->Texture->GetPhysicalHeight() -
				                                             (sprite->FloorClip + sprite->TextureMid)) *
				                                                sprite->YScale));
				if (r < viewheight) bottomRow = std::max(0, r);
			}
			bottomRow = std::min(bottomRow, viewheight);
			if (topRow >= bottomRow) return;
		}
		int16_t *bottom = thread->SpriteList->SpriteClipBottom, *top = thread->SpriteList->SpriteClipTop;
		// Fills the sprite's full width, because the column loops start from its own X1 and X2.
		// Columns of other threads get bottom 0 and so stay empty.
		for (int x = sprite->X1; x < sprite->X2; x++)
		{
			const bool mine = x >= x1 && x < x2;
			bottom[x] = int16_t(mine ? bottomRow : 0);
			top[x] = int16_t(topRow);
		}

		WallSliceList &slices = *thread->DrawSegs;
		// The masked content behind the sprite goes down first, so the sprite covers it.
		MaskedSliceRenderer behind(thread);
		for (int i = 0; i < slices.TranslucentCount(); i++)
		{
			WallSlice *slice = slices.TranslucentSlice(i);
			const int a = std::max<int>(slice->x1, x1), b = std::min<int>(slice->x2, x2);
			// Leaves out slices of other portal views and those in front of the sprite, which must
			// not go down before it.
			if (a >= b || slice->portalNumber != sprite->PortalId || SliceIsInFront(slice, sprite)) continue;
			behind.Render(slice, a, b, slab);
		}
		for (const WallSliceGroup &group : slices.Groups)
		{
			const int a = std::max<int>(group.x1, x1), b = std::min<int>(group.x2, x2);
			// A sprite nearer than the group's nearest point cannot be hidden by it.
			if (a >= b || sprite->Depth < group.nearDepth) continue;
			// Behind the whole group, its merged rows stand for all its slices, without a test per
			// slice. They are counted from the group's first column, unlike the slices' own rows.
			if (sprite->Depth > group.farDepth)
			{
				for (int x = a; x < b; x++)
				{
					// Bottoms take the minimum and tops the maximum, so clipping just narrows a
					// column and the order of groups does not matter.
					bottom[x] = std::min(bottom[x], group.bottomRows[x - group.x1]);
					top[x] = std::max(top[x], group.topRows[x - group.x1]);
				}
				continue;
			}
			// The sprite's depth lies within the group's range, so the slices are judged one by
			// one.
			for (int i = group.begin; i < group.end; i++)
			{
				const WallSlice *slice = slices.Slice(i);
				if (slice->silhouette == SilhouetteNone && (slice->flags & SliceMaskedContent) == 0) continue;
				const int sa = std::max<int>(slice->x1, a), sb = std::min<int>(slice->x2, b);
				if (sa >= sb || !SliceIsInFront(slice, sprite)) continue;
				if ((slice->silhouette & SilhouetteBottom) && slice->clip.BottomRows != nullptr)
					for (int x = sa; x < sb; x++)
						bottom[x] = std::min(bottom[x], slice->clip.BottomRows[x]);
				if ((slice->silhouette & SilhouetteTop) && slice->clip.TopRows != nullptr)
					for (int x = sa; x < sb; x++)
						top[x] = std::max(top[x], slice->clip.TopRows[x]);
			}
		}
		// Equal top and bottom rows leave the column empty, so the drawer skips it.
		if (!sprite->KindIsVoxel())
			for (int x = x1; x < x2; x++)
				if (ColumnBehindPortal(thread, x, sprite)) bottom[x] = top[x];
		if (sprite->KindIsVoxel())
		{
			auto *voxel = static_cast<RenderVoxel *>(sprite);
			// The cells between the heights it may show, counted from its top.
			const double ys = voxel->YScale > 0 ? voxel->YScale : 1;
			// With the top at 64, a limit of 48 and cells 1 high, the first 16 cells are skipped.
			const int lowestCell = voxel->TopZ > highestHeight
			                           ? SaturateInt32(std::nearbyint((voxel->TopZ - highestHeight) / ys))
			                           : 0;
			// A limit below the voxel's bottom cuts nothing, so the cell count is left unbounded.
			// This also covers the initial minus infinity, which must not reach the division.
			const int highestCell = lowestHeight >= voxel->BottomZ
			                            ? SaturateInt32(std::nearbyint((voxel->TopZ - lowestHeight) / ys))
			                            : INT_MAX;
			ColumnParams p;
			if (SetSpriteStyle(p, thread->Viewport.get(), voxel->Style, int32_t(voxel->Alpha * 65536.0f),
			                   voxel->TranslationId, voxel->FillColor, voxel->Light))
				DrawVoxel(thread, p, voxel, top, bottom, lowestCell, highestCell, false);
		}
		else if (sprite->KindIsWallSprite())
			DrawWallSpriteColumns(thread, static_cast<RenderWallSprite *>(sprite), bottom, top);
		else if (!sprite->KindIsVoxel() && !sprite->KindIsParticle())
			DrawBillboardColumns(thread, static_cast<RenderSprite *>(sprite), bottom, top);
	}

	void RenderSceneSprites(SceneThreadContext *thread, FLevelLocals *level)
	{
		SceneSpriteList &list = *thread->SpriteList;
		// Sorting, grouping and collecting portal slices come before any drawing, since
		// DrawVisibleSprite reads all three results.
		list.Sort(level != nullptr && (level->compatflags & COMPATF_SPRITESORT) != 0);
		thread->DrawSegs->BuildGroups();
		CollectPortalSlices(thread);
		// The list runs from near to far, so it is walked from its end.
		for (size_t i = list.Sorted.size(); i-- > 0;)
			DrawVisibleSprite(thread, list.Sorted[i]);
	}

	// Draws sprites and masked walls together, cut into slabs at the 3D-floor heights so that the
	// floors' planes can go between them in depth order. With heights 0, 64, 128 and the eye at 41
	// the order is: above 128, plane 128, 64 to 128, plane 64, below 0, plane 0, 0 to 64.
	void RenderMaskedPass(SceneThreadContext *thread, FLevelLocals *level, bool slabs)
	{
		SceneCycleTimer timer(MaskedCycles, thread->MainThread);
		SceneSpriteList &list = *thread->SpriteList;
		list.Sort(level != nullptr && (level->compatflags & COMPATF_SPRITESORT) != 0);
		thread->DrawSegs->BuildGroups();
		CollectPortalSlices(thread);
		auto drawSlice = [&](bool renew, const SlabClip &slab)
		{
			// All sprites go down before the masked slices. Masked content behind a sprite has by
			// then been drawn by DrawVisibleSprite itself.
			for (size_t i = list.Sorted.size(); i-- > 0;)
				DrawVisibleSprite(thread, list.Sorted[i], slab);
			DrawMaskedSlices(thread, slab, renew);
		};
		const std::vector<double> heights = slabs ? thread->FloorClip->Heights : std::vector<double>();
		// With no height to cut at, one default slab without limits covers everything.
		if (heights.empty())
		{
			drawSlice(false, SlabClip{});
			return;
		}
		const double vz = thread->Viewport->Viewpoint.Pos.Z;
		const int n = int(heights.size());
		// Far above and far below first, the slab holding the eye last.
		for (int i = n - 1; i >= 0 && heights[size_t(i)] >= vz; i--)
		{
			SlabClip slab;
			slab.clipBottom = true;
			slab.bottomZ = heights[size_t(i)];
			// The topmost slab has no upper limit.
			slab.clipTop = i + 1 < n;
			slab.topZ = slab.clipTop ? heights[size_t(i + 1)] : 0;
			drawSlice(true, slab);
			// Seen from below, this plane is nearer than what stands above it, so it is drawn
			// after that slab.
			thread->Planes->RenderHeight(heights[size_t(i)]);
		}
		// Everything below the lowest height. If the eye is down there too, the loop after it has
		// nothing to do and this slab is the last.
		SlabClip lowest;
		lowest.clipTop = true;
		lowest.topZ = heights[0];
		lowest.upward = true;
		drawSlice(true, lowest);
		for (int i = 0; i < n && heights[size_t(i)] < vz; i++)
		{
			// Seen from above, the plane lies behind what stands on it, so here it comes before
			// its slab. The last turn draws the slab that holds the eye.
			thread->Planes->RenderHeight(heights[size_t(i)]);
			SlabClip slab;
			slab.clipBottom = true;
			slab.bottomZ = heights[size_t(i)];
			slab.clipTop = i + 1 < n;
			slab.topZ = slab.clipTop ? heights[size_t(i + 1)] : 0;
			slab.upward = true;
			drawSlice(true, slab);
		}
	}
} // namespace swrenderer
