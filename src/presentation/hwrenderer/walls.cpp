// Wall processing: a seg's line cut into its upper, middle and lower parts between the front and
// back sectors' planes, each with the texture's pegging, offsets and scale, lit by the side's
// light with the fake contrast of its direction, queued on the view and drawn as a quad.
#include "presentation/hwrenderer/walls.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturecoordinfo.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/textureservice.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/renderstate.h"
#include "framework/rendering/levelmesh.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/textures/upscaling.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/dither.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/renderview/sceneportals.h"
#include "simulation/world/portals.h"

EXTERN_CVAR(Int, gl_fogmode);
EXTERN_CVAR(Bool, gl_mirrors);
EXTERN_CVAR(Bool, gl_seamless);
EXTERN_CVAR(Bool, gl_mirror_envmap);
EXTERN_CVAR(Float, gl_mask_sprite_threshold);

// The skew mode a side part without its own takes: see PartSkew.
CVAR(Int, topskew, 0, 0, nullptr);
CVAR(Int, midskew, 0, 0, nullptr);
CVAR(Int, bottomskew, 0, 0, nullptr);

namespace
{
	FGameTexture *PartTexture(const Side *side, int part)
	{
		const int index = side->GetTexture(part).GetIndex();
		if (index <= 0) return nullptr;
		// The picture an animation shows now.
		FGameTexture *texture = TexMan.GetGameTexture(TexMan.ShownTexture(index));
		return texture != nullptr && texture->TexelWidth > 0 && texture->TexelHeight > 0 ? texture : nullptr;
	}

	// The flat of a sector's plane, none for the sky.
	FGameTexture *PlaneTexture(const Sector *sector, int plane)
	{
		const int index = sector->GetTexture(plane).GetIndex();
		if (index <= 0 || index == TextureService->SkyFlat()) return nullptr;
		FGameTexture *texture = TexMan.GetGameTexture(TexMan.ShownTexture(index));
		return texture != nullptr && texture->TexelWidth > 0 && texture->TexelHeight > 0 ? texture : nullptr;
	}

	// A sector special that has its walls' textures clamped across where they fit.
	constexpr int ClampedTextureSector = 90;
	// A back sector of this special, or of the no-sky-walls flag, or a line of this flag, makes
	// no sky strip along the line.
	constexpr int NoSkyDrawSector = 89;
	constexpr uint32_t LineNoSkyWalls = 0x1000;
	// How far above a sky ceiling (below a sky floor) a strip of sky reaches.
	constexpr double SkyStripReach = 32768;

	// How far a part's texture rises at the line's right end over its left: the slope of one of
	// the planes it follows, by the part's skew mode (the CVar's for a part without one): 1 the
	// front floor, 2 the front ceiling, 3 the back floor, 4 the back ceiling. A one-sided line
	// (no back heights) follows only its own planes.
	double PartSkew(const Side *side, int part, const double *ff, const double *fc, const double *bf,
	                const double *bc)
	{
		int mode = side->textures[part].skew;
		if (mode == 0) mode = part == SIDE_TOP ? *topskew : part == SIDE_MID ? *midskew : *bottomskew;
		switch (mode)
		{
		case 1:
			return ff[1] - ff[0];
		case 2:
			return fc[1] - fc[0];
		case 3:
			return bf != nullptr ? bf[1] - bf[0] : 0;
		case 4:
			return bc != nullptr ? bc[1] - bc[0] : 0;
		default:
			return 0;
		}
	}

	// A side part's light from its sector: the level, with the side's absolute or added light, in
	// 0..255, and the fake contrast of the line's direction kept apart as the relative light. In
	// fog (a fade colour, or the level's fade table) there is no contrast, and the side's added
	// light only with its light-in-fog flag; a sector lit above 252 takes no contrast either.
	void PartLight(const Side *side, const Sector *front, int part, HWWallPiece &piece)
	{
		const bool foggy = (front->Colormap.FadeColor & 0xffffff) != 0 ||
		                   (front->Level != nullptr && (front->Level->flags & LEVEL_HASFADETABLE));
		int contrast = 0;
		const int base = std::clamp(int(front->GetLightLevel()), 0, 255);
		piece.lightlevel = std::clamp(side->GetLightLevel(foggy, base, part, false, &contrast), 0, 255);
		if (front->GetLightLevel() > 252)
			piece.rellight = 0;
		else if (piece.lightlevel - contrast > 256)
			piece.rellight = contrast - piece.lightlevel + 256;
		else
			piece.rellight = contrast;
	}

	// A two-sided line's middle texture; a level of old masked-middle rules draws the sky's front
	// layer of it instead, which keeps colour 0 see-through.
	FGameTexture *MiddleTexture(FLevelLocals *level, const Side *side)
	{
		FGameTexture *texture = PartTexture(side, SIDE_MID);
		if (texture == nullptr || !(level->compatflags & COMPATF_MASKEDMIDTEX)) return texture;
		const int id = side->GetTexture(SIDE_MID).GetIndex();
		const int front = TexMan.GetSkyFrontLayer(id);
		if (front == id || front <= 0) return texture;
		FGameTexture *layer = TexMan.GetGameTexture(front);
		return layer != nullptr && layer->TexelWidth > 0 && layer->TexelHeight > 0 ? layer : texture;
	}

	// How a part's texture lies on its wall. Its offsets are counted in texels of the scaled
	// texture, unless the texture or the level pans in map units.
	FTextureCoordInfo PartCoords(const FGameTexture *texture, const SideTexturePart &tp,
	                             const FLevelLocals *level)
	{
		FTextureCoordInfo coords;
		coords.GetFromTexture(texture, float(tp.xScale != 0 ? tp.xScale : 1.0),
		                      float(tp.yScale != 0 ? tp.yScale : 1.0),
		                      level != nullptr && (level->flags3 & LEVEL3_FORCEWORLDPANNING));
		return coords;
	}

	// A middle texture's horizontal offset brought into one texture width, so that how the texture
	// meets the line's ends can be told from it.
	double WrapMiddleOffset(double x, const FTextureCoordInfo &coords)
	{
		const double w = coords.AdjustedWidth();
		if (w <= 0) return x;
		const double q = x / w;
		return x >= 0 ? (q - std::round(q)) * w : (std::round(-q) + 1 + q) * w;
	}

	// The piece cut to each band of rows its picture has something in; `file` takes each part.
	template <typename File>
	void QueueSpans(const HWWallPiece &piece, const std::vector<FloatRect> &spans, File file)
	{
		const float vTopMax = std::max(piece.vtop[0], piece.vtop[1]);
		const float vBottomMin = std::min(piece.vbottom[0], piece.vbottom[1]);
		const float dv = piece.vbottom[0] - piece.vtop[0];
		const float k = dv != 0 ? (piece.zbottom[0] - piece.ztop[0]) / dv : 0;
		for (const FloatRect &span : spans)
		{
			const float start = span.Top, end = span.Top + span.Height;
			if (start >= vBottomMin) break;
			if (end <= vTopMax) continue;
			HWWallPiece part = piece;
			if (start > vTopMax)
			{
				part.vtop[0] = part.vtop[1] = start;
				part.ztop[0] = part.ztop[1] = piece.ztop[0] + (start - piece.vtop[0]) * k;
			}
			if (end <= vBottomMin)
			{
				part.vbottom[0] = part.vbottom[1] = end;
				part.zbottom[0] = part.zbottom[1] = piece.ztop[0] + (end - piece.vtop[0]) * k;
			}
			file(part);
		}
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

namespace
{
	constexpr uint32_t FloorSidesOnlyInside = 0x8000;
	constexpr uint32_t FloorIgnoredByRenderer = 0x40000000;

	using Ends = double[2];

	bool BothAbove(const double *a, const double *b)
	{
		return a[0] > b[0] && a[1] > b[1];
	}
	bool BothAtOrAbove(const double *a, const double *b)
	{
		return a[0] >= b[0] && a[1] >= b[1];
	}

	// Files wall pieces, cutting each at the light bands of the sector it stands in: under a 3D
	// floor a wall takes the floor's light.
	class WallQueue
	{
	public:
		WallQueue(HWWallTarget &target, Sector *real, Sector *back = nullptr)
		    : Target(target), Real(real), Back(back)
		{
		}

		// Files the piece, which it may cut: the caller's copy is used up.
		void Queue(HWWallPiece &piece, HWListKind list)
		{
			CutAtCrossing(piece);
			if (list == Translucent && CutAtSeeThroughPlane(piece)) return;
			QueueBanded(piece, list);
		}

		// A see-through piece crossing a see-through 3D-floor plane of the sectors it stands
		// between is cut at the plane, so that each part is sorted to its own side of it; true
		// when it was cut and both parts filed.
		bool CutAtSeeThroughPlane(HWWallPiece &piece)
		{
			for (Sector *s : {Real, Back})
			{
				if (s == nullptr || s->e == nullptr) continue;
				for (F3DFloor *floor : s->e->ffloors)
				{
					if ((floor->flags & (FF_EXISTS | FF_RENDERPLANES)) != (FF_EXISTS | FF_RENDERPLANES))
						continue;
					if (!(floor->flags & FF_ADDITIVETRANS) && floor->alpha >= 255) continue;
					for (const bool top : {true, false})
					{
						const double a =
						    top ? floor->TopAt(piece.x1, piece.y1) : floor->BottomAt(piece.x1, piece.y1);
						const double b =
						    top ? floor->TopAt(piece.x2, piece.y2) : floor->BottomAt(piece.x2, piece.y2);
						if (!(a < piece.ztop[0] && a > piece.zbottom[0] && b < piece.ztop[1] &&
						      b > piece.zbottom[1]))
							continue;
						HWWallPiece upper = piece;
						const double at[2] = {a, b};
						for (int e = 0; e < 2; e++)
						{
							const double h = double(piece.zbottom[e]) - piece.ztop[e];
							const float v = float(piece.vtop[e] + (at[e] - piece.ztop[e]) *
							                                          (piece.vbottom[e] - piece.vtop[e]) / h);
							upper.zbottom[e] = float(at[e]);
							upper.vbottom[e] = v;
							piece.ztop[e] = float(at[e]);
							piece.vtop[e] = v;
						}
						// Each part lies strictly inside the other's range, so the cuts end.
						Queue(upper, Translucent);
						Queue(piece, Translucent);
						return true;
					}
				}
			}
			return false;
		}

		void QueueWhole(HWWallPiece &piece, HWListKind list)
		{
			CutAtCrossing(piece);
			Target.drawInfo->QueueWall(piece, list);
		}
		bool FullBright() const { return (Target.drawInfo->FullbrightFlags & 1) != 0; }
		// The decals of the piece's side that lie on it, filed for the view.
		void CollectDecals(const HWWallPiece &piece) const
		{
			HWDecalPiece::CollectDecals(Target.drawInfo, piece, Real, Back);
		}
		Sector *RealSector() const { return Real; }

		void QueueBanded(HWWallPiece &piece, HWListKind list)
		{
			// Only 3D floors cast bands; a sector without them keeps the light it is drawn with.
			if (Real == nullptr || Real->e == nullptr || Real->e->ffloors.Size() == 0 ||
			    Real->e->lightlist.Size() == 0)
			{
				Target.drawInfo->QueueWall(piece, list);
				return;
			}
			const TDynArray<FLightListEntry> &bands = Real->e->lightlist;
			if (piece.x1 == piece.x2 && piece.y1 == piece.y2) return;
			for (unsigned i = 0; i + 1 < bands.Size(); i++)
			{
				const double I = bands[i + 1].plane.ZatPoint(piece.x1, piece.y1);
				const double J = bands[i + 1].plane.ZatPoint(piece.x2, piece.y2);
				const double T0 = piece.ztop[0], T1 = piece.ztop[1], B0 = piece.zbottom[0],
				             B1 = piece.zbottom[1];
				if (I >= T0 && J >= T1) continue; // the band lies above the piece
				// A band plane crossing the piece's top or bottom edge: this band and those under
				// it each draw the piece whole, cut to their planes.
				if ((I > T0 && J < T1) || (I < T0 && J > T1) || (I < B0 && J > B1) || (I > B0 && J < B1))
				{
					QueueSplit(piece, bands, i, list);
					return;
				}
				if (I <= B0 && J <= B1)
				{
					WithBand(piece, bands[i], list);
					return;
				}
				if (!(I == T0 && J == T1))
				{
					HWWallPiece upper = piece;
					const double at[2] = {I, J};
					const double t[2] = {T0, T1}, b[2] = {B0, B1};
					for (int e = 0; e < 2; e++)
					{
						const double h = b[e] - t[e];
						const float v = h != 0
						                    ? float(piece.vtop[e] +
						                            (at[e] - t[e]) * (piece.vbottom[e] - piece.vtop[e]) / h)
						                    : piece.vtop[e];
						upper.zbottom[e] = float(at[e]);
						upper.vbottom[e] = v;
						piece.ztop[e] = float(at[e]);
						piece.vtop[e] = v;
					}
					WithBand(upper, bands[i], list);
					rsWallSplits++;
				}
				if (piece.ztop[0] <= piece.zbottom[0] && piece.ztop[1] <= piece.zbottom[1]) return;
			}
			WithBand(piece, bands.Last(), list);
		}

		// A sloped piece whose top passes below its bottom at one end ends where the two meet; drawn
		// whole, its quad would fold over itself.
		static void CutAtCrossing(HWWallPiece &p)
		{
			const double d0 = double(p.ztop[0]) - p.zbottom[0], d1 = double(p.ztop[1]) - p.zbottom[1];
			if (!((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0))) return;
			const double f = d0 / (d0 - d1);
			auto at = [f](float a, float b) { return float(a + (double(b) - a) * f); };
			const float x = at(p.x1, p.x2), y = at(p.y1, p.y2), u = at(p.u1, p.u2);
			const float z = at(p.ztop[0], p.ztop[1]);
			const float vt = at(p.vtop[0], p.vtop[1]), vb = at(p.vbottom[0], p.vbottom[1]);
			const int end = d0 < 0 ? 0 : 1;
			const float frac = float(p.fracLeft + (double(p.fracRight) - p.fracLeft) * f);
			(end == 0 ? p.fracLeft : p.fracRight) = frac;
			(end == 0 ? p.x1 : p.x2) = x;
			(end == 0 ? p.y1 : p.y2) = y;
			(end == 0 ? p.u1 : p.u2) = u;
			p.ztop[end] = p.zbottom[end] = z;
			p.vtop[end] = vt;
			p.vbottom[end] = vb;
		}

	private:
		// The bands from `first` down, each a copy of the piece that reaches into it; the piece
		// lies under band `first`'s own plane, so that band's top is left open.
		void QueueSplit(const HWWallPiece &piece, const TDynArray<FLightListEntry> &bands, unsigned first,
		                HWListKind list)
		{
			const auto below = [&piece](const Secplane &plane, bool top)
			{
				// Whether the plane lies at or above the piece's top (top) or at or below its
				// bottom, at both ends.
				const double a = plane.ZatPoint(piece.x1, piece.y1), b = plane.ZatPoint(piece.x2, piece.y2);
				return top ? a >= piece.ztop[0] && b >= piece.ztop[1]
				           : a <= piece.zbottom[0] && b <= piece.zbottom[1];
			};
			for (unsigned j = first; j < bands.Size(); j++)
			{
				if (j > first && below(bands[j].plane, false)) break;
				const bool last = j + 1 == bands.Size();
				if (!last && below(bands[j + 1].plane, true)) continue;
				HWWallPiece copy = piece;
				copy.banded = true;
				if (j > first) rsWallSplits++;
				if (j == first)
					std::copy(std::begin(OpenBandTop), std::end(OpenBandTop), copy.bandTop);
				else
					HW_PackPlane(bands[j].plane, copy.bandTop);
				if (last)
					std::copy(std::begin(OpenBandBottom), std::end(OpenBandBottom), copy.bandBottom);
				else
					HW_PackPlane(bands[j + 1].plane, copy.bandBottom);
				WithBand(copy, bands[j], list);
			}
		}

		void WithBand(HWWallPiece piece, const FLightListEntry &band, HWListKind list)
		{
			HW_TakeBandLight(band, Real, piece.lightlevel, piece.colormap);
			Target.drawInfo->QueueWall(piece, list);
		}

		HWWallTarget &Target;
		Sector *Real, *Back;
	};

	bool SidesShown(const F3DFloor *f)
	{
		return (f->flags & FF_EXISTS) && (f->flags & FF_RENDERSIDES) && !(f->flags & FloorIgnoredByRenderer);
	}

	// The sides of the 3D floors standing behind a two-sided line, and those of the front
	// sector's own 3D floors that show from inside, between the openings' planes.
	struct FloorSides
	{
		const HWWallPiece &base;
		WallQueue &queue;
		const Side *side;
		Sector *front, *back;
		double length;
		int light;

		void Block(F3DFloor *floor, const double *top, const double *bottom)
		{
			if (top[0] <= bottom[0] && top[1] <= bottom[1]) return;
			if (floor->flags & FF_FOG)
			{
				FogBlock(floor, top, bottom);
				return;
			}
			const Side *master = floor->master != nullptr ? floor->master->sidedef[0] : nullptr;
			const bool ownTexture = (floor->flags & (FF_UPPERTEXTURE | FF_LOWERTEXTURE)) != 0;
			int index = 0;
			if (floor->flags & FF_UPPERTEXTURE)
				index = side->GetTexture(SIDE_TOP).GetIndex();
			else if (floor->flags & FF_LOWERTEXTURE)
				index = side->GetTexture(SIDE_BOTTOM).GetIndex();
			else if (master != nullptr)
				index = master->GetTexture(SIDE_MID).GetIndex();
			if (index <= 0) return;
			FGameTexture *texture = TexMan.GetGameTexture(TexMan.ShownTexture(index));
			if (texture == nullptr || texture->TexelWidth <= 0 || texture->TexelHeight <= 0 ||
			    texture->UseType == ETextureUse::Null)
				return;
			const SideTexturePart &mid = side->textures[SIDE_MID];
			const double w = DisplayWidth(texture) / (mid.xScale != 0 ? mid.xScale : 1.0);
			const double h = DisplayHeight(texture) / (mid.yScale != 0 ? mid.yScale : 1.0);
			const FTextureCoordInfo coords = PartCoords(texture, mid, front->Level);
			double xoffs = coords.TextureOffset(float(mid.xOffset)),
			       texTop = coords.RowOffset(float(mid.yOffset));
			if (floor->top.model != nullptr)
				texTop +=
				    floor->top.model->GetPlaneTexZ(floor->top.isceiling ? SECTOR_CEILING : SECTOR_FLOOR);
			if (!ownTexture && master != nullptr)
			{
				xoffs += coords.TextureOffset(float(master->textures[SIDE_MID].xOffset));
				texTop += coords.RowOffset(float(master->textures[SIDE_MID].yOffset));
			}
			HWWallPiece piece = base;
			piece.texture = texture;
			piece.part = HWWallPiece::PartMiddle;
			piece.floorSide = floor;
			piece.u1 = float(xoffs / w);
			piece.u2 = float((length + xoffs) / w);
			for (int i = 0; i < 2; i++)
			{
				piece.ztop[i] = float(top[i]);
				piece.zbottom[i] = float(bottom[i]);
				piece.vtop[i] = float((texTop - top[i]) / h);
				piece.vbottom[i] = float((texTop - bottom[i]) / h);
			}
			piece.lightlevel = light;
			HWListKind list = PlainWalls;
			if (floor->flags & (FF_TRANSLUCENT | FF_FOG | FF_ADDITIVETRANS))
			{
				piece.renderStyle = (floor->flags & FF_ADDITIVETRANS) ? 7 : 6;
				piece.alpha = float(std::clamp(floor->alpha, 0, 255)) / 255.0f;
				list = Translucent;
			}
			else if (HW_TextureIsTranslucent(texture))
			{
				// A picture with partly see-through texels is blended, not cut at the alpha test.
				piece.renderStyle = 6;
				list = Translucent;
			}
			queue.CollectDecals(piece);
			queue.Queue(piece, list);
		}

		// A fog volume's side: untextured, in the fog colour of the light band its top casts,
		// see-through by the floor's alpha; nothing in a full-bright view.
		void FogBlock(F3DFloor *floor, const double *top, const double *bottom)
		{
			if (queue.FullBright()) return;
			HWWallPiece piece = base;
			piece.texture = nullptr;
			piece.part = HWWallPiece::PartMiddle;
			piece.floorSide = floor;
			piece.lightlevel = light;
			piece.colormap.LightColor = floor->model != nullptr ? floor->model->Colormap.FadeColor : 0;
			Sector *target = queue.RealSector();
			if (target != nullptr && floor->top.plane != nullptr)
				if (const FLightListEntry *entry = target->FindLightListEntry(*floor->top.plane, false))
				{
					if (entry->p_lightlevel != nullptr)
						piece.lightlevel = std::clamp(int(*entry->p_lightlevel), 0, 255);
					piece.colormap.LightColor = entry->extra_colormap.FadeColor;
				}
			piece.colormap.LightColor &= 0xffffff;
			piece.colormap.FadeColor = 0;
			piece.colormap.Desaturation = 0;
			piece.colormap.BlendFactor = 0;
			for (int i = 0; i < 2; i++)
			{
				piece.ztop[i] = float(top[i]);
				piece.zbottom[i] = float(bottom[i]);
			}
			piece.renderStyle = (floor->flags & FF_ADDITIVETRANS) ? 7 : 6;
			piece.alpha = float(std::clamp(floor->alpha, 0, 255)) / 255.0f;
			// Its colour is the fog's, not a band's light colour: filed whole.
			queue.QueueWhole(piece, Translucent);
		}

		void Inner(const double *rangeTop, const double *rangeBottom)
		{
			if (front->e == nullptr) return;
			double rtop[2] = {rangeTop[0], rangeTop[1]};
			for (F3DFloor *floor : front->e->ffloors)
			{
				if (!SidesShown(floor) || !(floor->flags & (FF_ALLSIDES | FloorSidesOnlyInside))) continue;
				const double fb[2] = {floor->BottomAt(base.x1, base.y1), floor->BottomAt(base.x2, base.y2)};
				const double ft[2] = {floor->TopAt(base.x1, base.y1), floor->TopAt(base.x2, base.y2)};
				if (BothAbove(fb, rtop)) continue;
				const double top[2] = {std::min(ft[0], rtop[0]), std::min(ft[1], rtop[1])};
				if (BothAbove(rangeBottom, fb))
				{
					if (BothAbove(top, rangeBottom)) Block(floor, top, rangeBottom);
					return;
				}
				if (!BothAbove(fb, top)) Block(floor, top, fb);
				if (BothAtOrAbove(rangeBottom, fb)) return;
				rtop[0] = fb[0], rtop[1] = fb[1];
			}
		}

		void Clipped(F3DFloor *floor, const double *rangeTop, const double *bottom)
		{
			double top[2] = {rangeTop[0], rangeTop[1]};
			const uint32_t kind = floor->flags & (FF_SWIMMABLE | FF_TRANSLUCENT);
			if (front->e != nullptr)
				for (F3DFloor *other : front->e->ffloors)
				{
					if (!(other->flags & FF_EXISTS) ||
					    (other->flags & (FF_SWIMMABLE | FF_TRANSLUCENT)) != kind)
						continue;
					const double ft[2] = {other->TopAt(base.x1, base.y1), other->TopAt(base.x2, base.y2)};
					const double fb[2] = {other->BottomAt(base.x1, base.y1),
					                      other->BottomAt(base.x2, base.y2)};
					if (ft[0] < bottom[0] && ft[1] < bottom[1]) break;
					if (BothAbove(fb, top)) continue;
					// Where a like volume stands on the front, the two meet and no side shows.
					if (top[0] <= ft[0] && top[1] <= ft[1])
					{
						if (BothAtOrAbove(bottom, fb)) return;
					}
					else
					{
						Block(floor, top, ft);
						if (BothAtOrAbove(bottom, fb)) return;
					}
					top[0] = fb[0], top[1] = fb[1];
				}
			Block(floor, top, bottom);
		}

		void Add(const double *fc, const double *ff, const double *bc, const double *bf)
		{
			double top[2] = {bc[0], bc[1]};
			if (fc[0] < bc[0] && fc[1] < bc[1]) top[0] = fc[0], top[1] = fc[1];
			double limit[2] = {bf[0], bf[1]};
			if (BothAbove(ff, bf)) limit[0] = ff[0], limit[1] = ff[1];
			bool taking = false;
			if (back->e != nullptr)
				for (F3DFloor *floor : back->e->ffloors)
				{
					if (!SidesShown(floor) || (floor->flags & FloorSidesOnlyInside)) continue;
					const double fb[2] = {floor->BottomAt(base.x1, base.y1),
					                      floor->BottomAt(base.x2, base.y2)};
					const double ft[2] = {floor->TopAt(base.x1, base.y1), floor->TopAt(base.x2, base.y2)};
					if (!taking)
					{
						if (BothAbove(fb, top)) continue;
						taking = true;
					}
					if (!BothAbove(ft, top))
					{
						if (BothAbove(top, ft)) Inner(top, ft);
						top[0] = ft[0], top[1] = ft[1];
					}
					if (floor->flags & (FF_SWIMMABLE | FF_TRANSLUCENT))
						Clipped(floor, top, fb);
					else
						Block(floor, top, fb);
					top[0] = fb[0], top[1] = fb[1];
					if (BothAtOrAbove(limit, fb)) return;
				}
			if (front->e != nullptr && front->e->ffloors.Size() > 0 &&
			    (limit[0] < top[0] || limit[1] < top[1]))
				Inner(top, limit);
		}
	};
} // namespace

bool HWWallPiece::DrawnSolid(const Line *line, bool isFront)
{
	return !(line->flags & (ML_TWOSIDED | ML_3DMIDTEX)) && !(isFront && line->isVisualPortal());
}

bool HWWallPiece::MirrorsShown(const FLevelLocals *level)
{
	// A program without the setting (the level mesh's own tools) shows mirrors, its default.
	return (gl_mirrors == nullptr || *gl_mirrors) &&
	       (level == nullptr || !(level->ForcedMapFixFlags & MAPFIX_NOMIRRORS));
}

void HWWallPiece::BuildFromSeg(HWWallTarget &target, FRenderState &, Seg *seg, Sector *front, Sector *back)
{
	Side *side = seg->sidedef;
	Line *line = seg->linedef;
	if (side == nullptr || line == nullptr || front == nullptr || target.level == nullptr) return;
	// Texture heights come from the level's own sectors, the planes from those the view draws.
	FLevelLocals *level = target.level;
	auto realOf = [level](Sector *s) -> Sector *
	{
		return s != nullptr && s->sectornum >= 0 && unsigned(s->sectornum) < level->sectors.Size()
		           ? &level->sectors[unsigned(s->sectornum)]
		           : s;
	};
	// The whole side at once, from its own start: the line's ends in the side's direction.
	const bool isFront = line->sidedef[0] == side;
	if (back != nullptr && DrawnSolid(line, isFront)) back = nullptr;
	// A one-sided line given the room its portal opens into (the worker's walk does): the
	// opening shows the portal where both rooms are open and the side's own upper and lower
	// parts above and below. A portal that moves the view up or down to a plane has rooms whose
	// heights do not compare: it stays the whole wall.
	bool exitRoom = back != nullptr && seg->backsector == nullptr && !(side->Flags & WALLF_POLYOBJ);
	if (exitRoom)
	{
		const FLinePortal *portal = GetLinePortal(line);
		if (portal == nullptr || portal->mDestination == nullptr || portal->mAlign == 1 ||
		    portal->mAlign == 2)
			back = nullptr, exitRoom = false;
	}
	Sector *realFront = realOf(front), *realBack = realOf(back);
	const Vertex *va = isFront ? line->v1 : line->v2;
	const Vertex *vb = isFront ? line->v2 : line->v1;
	const double length = (vb->p - va->p).Length();

	HWWallPiece wall;
	wall.seg = seg;
	wall.frontsector = front;
	wall.backsector = back;
	wall.subsector = seg->subsector;
	wall.colormap = front->Colormap;
	if (front->GetWallGlow(wall.topGlow, wall.bottomGlow))
	{
		const Secplane *planes[2] = {&front->ceilingplane, &front->floorplane};
		float *packed[2] = {wall.topGlowPlane, wall.bottomGlowPlane};
		for (int i = 0; i < 2; i++)
			HW_PackPlane(*planes[i], packed[i]);
	}
	else
		wall.topGlow[3] = wall.bottomGlow[3] = 0;
	wall.x1 = float(va->p.X), wall.y1 = float(va->p.Y);
	wall.x2 = float(vb->p.X), wall.y2 = float(vb->p.Y);
	wall.v1 = va, wall.v2 = vb;
	// The ends' height lists, which the seamless fans split the edges at, follow the planes.
	if (*gl_seamless && !(side->Flags & WALLF_POLYOBJ))
		for (Vertex *v : {line->v1, line->v2})
			if (v->heightsDirty) v->RecalcVertexHeights();
	WallQueue queue(target, realFront, realBack);

	const double ff[2] = {front->floorplane.ZatPoint(va), front->floorplane.ZatPoint(vb)};
	const double fc[2] = {front->ceilingplane.ZatPoint(va), front->ceilingplane.ZatPoint(vb)};
	const int sky = TextureService->SkyFlat();
	const bool frontSkyCeiling = front->GetTexture(SECTOR_CEILING).GetIndex() == sky;

	// The texture laid on a copy of the wall between the heights: `texTop` is where its top row
	// stands at the left end; a skew raises it by that much at the right end.
	auto placePart = [&](HWWallPiece &piece, int part, FGameTexture *texture, const double *top,
	                     const double *bottom, double texTop, double skew, double xOffset, uint16_t flags = 0)
	{
		const SideTexturePart &tp = side->textures[part];
		const double w = DisplayWidth(texture) / (tp.xScale != 0 ? tp.xScale : 1.0);
		const double h = (HW_IsCanvasTexture(texture) ? -1 : 1) * DisplayHeight(texture) /
		                 (tp.yScale != 0 ? tp.yScale : 1.0);
		const FTextureCoordInfo coords = PartCoords(texture, tp, level);
		const double u = coords.TextureOffset(float(xOffset));
		piece = wall;
		piece.texture = texture;
		piece.part = uint8_t(part);
		piece.flags = flags;
		piece.u1 = float(u / w);
		piece.u2 = float((length + u) / w);
		for (int i = 0; i < 2; i++)
		{
			const double rowTop = texTop + (i == 1 ? skew : 0) + coords.RowOffset(float(tp.yOffset));
			piece.ztop[i] = float(top[i]);
			piece.zbottom[i] = float(bottom[i]);
			piece.vtop[i] = float((rowTop - top[i]) / h);
			piece.vbottom[i] = float((rowTop - bottom[i]) / h);
		}
		// Upside down the rows run from 0 up to -1: one texture on they are the same rows.
		if (h < 0) piece.flags |= Flipped;
		const bool inverted = (piece.flags & ClampY) != 0 &&
		                      (piece.vtop[0] > piece.vbottom[0] || piece.vtop[1] > piece.vbottom[1]);
		if (h < 0 || inverted)
			for (int i = 0; i < 2; i++)
				piece.vtop[i] += 1, piece.vbottom[i] += 1;
		PartLight(side, front, part, piece);
	};
	auto queuePiece = [&](HWWallPiece &piece, HWListKind list)
	{
		queue.CollectDecals(piece);
		queue.Queue(piece, list);
	};
	auto queuePart = [&](int part, FGameTexture *texture, const double *top, const double *bottom,
	                     double texTop, double skew)
	{
		if (texture == nullptr) return;
		if (top[0] <= bottom[0] && top[1] <= bottom[1]) return;
		HWWallPiece piece;
		placePart(piece, part, texture, top, bottom, texTop, skew, side->textures[part].xOffset);
		const double scaleY = side->textures[part].yScale;
		if (!(piece.flags & Flipped)) piece.RebaseTexCoords(scaleY != 0 ? scaleY : 1.0);
		queuePiece(piece, PlainWalls);
	};

	// A horizon line: its sector's ceiling and floor run on to the horizon behind it, the ceiling
	// down to the eye's height and the floor up to it.
	if (line->special == HorizonLineSpecial && isFront)
	{
		const double eye = target.drawInfo->Viewpoint.Pos.Z;
		HWWallPiece piece = wall;
		piece.texture = nullptr;
		double top[2] = {fc[0], fc[1]};
		if (eye < realFront->GetPlaneTexZ(SECTOR_CEILING))
		{
			for (int i = 0; i < 2; i++)
			{
				piece.ztop[i] = float(top[i]);
				piece.zbottom[i] = float(ff[i] < eye ? eye : ff[i]);
				top[i] = piece.zbottom[i];
			}
			if (front->GetTexture(SECTOR_CEILING).GetIndex() == sky)
				HW_NoteSkyPlane(target.drawInfo, realFront, SECTOR_CEILING, nullptr, &piece);
			else
				HW_QueueHorizonPiece(target.drawInfo, piece, realFront, front, SECTOR_CEILING);
		}
		if (eye > realFront->GetPlaneTexZ(SECTOR_FLOOR))
		{
			for (int i = 0; i < 2; i++)
			{
				piece.ztop[i] = float(top[i]);
				piece.zbottom[i] = float(ff[i]);
			}
			if (front->GetTexture(SECTOR_FLOOR).GetIndex() == sky)
				HW_NoteSkyPlane(target.drawInfo, realFront, SECTOR_FLOOR, nullptr, &piece);
			else
				HW_QueueHorizonPiece(target.drawInfo, piece, realFront, front, SECTOR_FLOOR);
		}
		return;
	}
	// A mirror, or a line portal seen from the front: the opening shows a view of its own, drawn
	// through the stencil once the opaque parts are down.
	// A portal leading nowhere is a plain wall; a mirror is one with mirrors turned off, by the
	// player or by the map's own fixes.
	const FLinePortal *visible = isFront && line->isVisualPortal() ? GetLinePortal(line) : nullptr;
	const bool linePortal = visible != nullptr && visible->mDestination != nullptr;
	const bool mirrorsShown = MirrorsShown(level);
	// Either side of a line drawn solid mirrors (one with a room behind it has two such sides).
	const bool mirror = back == nullptr && line->special == MirrorLineSpecial && !linePortal && mirrorsShown;
	if (mirror || linePortal)
	{
		HWWallPiece piece = wall;
		piece.texture = nullptr;
		// Where the side has no texture to make up the step into the room beyond, the portal
		// shows what the view beyond holds there (the step the exit line's far side makes).
		const bool cutTop = back != nullptr && (!exitRoom || PartTexture(side, SIDE_TOP) != nullptr);
		const bool cutBottom = back != nullptr && (!exitRoom || PartTexture(side, SIDE_BOTTOM) != nullptr);
		for (int i = 0; i < 2; i++)
		{
			piece.ztop[i] = float(cutTop ? std::min(fc[i], back->ceilingplane.ZatPoint(i ? vb : va)) : fc[i]);
			piece.zbottom[i] =
			    float(cutBottom ? std::max(ff[i], back->floorplane.ZatPoint(i ? vb : va)) : ff[i]);
		}
		if (piece.ztop[0] > piece.zbottom[0] || piece.ztop[1] > piece.zbottom[1])
		{
			HW_QueuePortalPiece(target.drawInfo, piece, line, mirror);
			// The glass: a sheen drawn over what the mirror shows.
			if (mirror && *gl_mirror_envmap)
			{
				HWWallPiece sheen = piece;
				sheen.mirrorSheen = true;
				sheen.texture = PartTexture(side, SIDE_MID);
				PartLight(side, front, SIDE_MID, sheen);
				sheen.renderStyle = 7;
				target.drawInfo->QueueMirrorWall(sheen);
			}
		}
		if (back == nullptr) return;
	}
	if (back == nullptr)
	{
		// A wall the map gave a sky box shows it (or the sky) from floor to ceiling, in place of
		// its texture.
		if (target.drawInfo != nullptr && line->portaltransferred >= 0)
		{
			HWWallPiece piece = wall;
			piece.texture = nullptr;
			for (int i = 0; i < 2; i++)
				piece.ztop[i] = float(fc[i]), piece.zbottom[i] = float(ff[i]);
			if (HW_NoteSkyWall(target.drawInfo, realFront, line->portaltransferred, piece)) return;
		}
		FGameTexture *texture = PartTexture(side, SIDE_MID);
		const double texTop = (line->flags & ML_DONTPEGBOTTOM) ? realFront->GetPlaneTexZ(SECTOR_FLOOR) +
		                                                             (texture ? DisplayHeight(texture) : 0)
		                                                       : realFront->GetPlaneTexZ(SECTOR_CEILING);
		queuePart(SIDE_MID, texture, fc, ff, texTop, PartSkew(side, SIDE_MID, ff, fc, nullptr, nullptr));
		return;
	}

	const double bf[2] = {back->floorplane.ZatPoint(va), back->floorplane.ZatPoint(vb)};
	const double bc[2] = {back->ceilingplane.ZatPoint(va), back->ceilingplane.ZatPoint(vb)};
	// Seen from a fogged sector into one of other fog, the opening gets its fog curtain, also on a
	// line whose middle is invisible.
	const bool fogBoundary =
	    !(target.drawInfo->FullbrightFlags & 1) && R_HasFogBoundary(level, front, back, target.lightMode);
	if (fogBoundary)
	{
		HWWallPiece edge = wall;
		edge.fogEdge = true;
		for (int i = 0; i < 2; i++)
		{
			edge.ztop[i] = float(std::min(fc[i], bc[i]));
			edge.zbottom[i] = float(std::max(ff[i], bf[i]));
		}
		PartLight(side, front, SIDE_MID, edge);
		edge.renderStyle = 6;
		if (edge.ztop[0] > edge.zbottom[0] || edge.ztop[1] > edge.zbottom[1]) queue.Queue(edge, Translucent);
	}
	// The middle of a two-sided line: in the opening, from the pegged edge down one texture
	// height unless it wraps; seen through, so it goes with the masked or translucent walls.
	if (FGameTexture *texture = exitRoom ? nullptr : MiddleTexture(level, side))
	{
		const SideTexturePart &mid = side->textures[SIDE_MID];
		const double scale = mid.yScale != 0 ? mid.yScale : 1.0;
		const double h = std::fabs(DisplayHeight(texture) / scale);
		const double skew = PartSkew(side, SIDE_MID, ff, fc, bf, bc);
		const double texTop =
		    (line->flags & ML_DONTPEGBOTTOM)
		        ? std::max(realFront->GetPlaneTexZ(SECTOR_FLOOR), realBack->GetPlaneTexZ(SECTOR_FLOOR)) + h
		        : std::min(realFront->GetPlaneTexZ(SECTOR_CEILING), realBack->GetPlaneTexZ(SECTOR_CEILING));
		const bool lineWrap = (line->flags & ML_WRAP_MIDTEX) != 0;
		const bool wrap = lineWrap || (side->Flags & WALLF_WRAP_MIDTEX);
		FTextureCoordInfo coords = PartCoords(texture, mid, level);
		const double shown = texTop + coords.RowOffset(float(mid.yOffset));
		// A skewed or fog-curtained middle is not cut to its texture's rows.
		const bool clipToTexture = !(skew != 0 || fogBoundary || wrap);
		double top[2], bottom[2];
		if (realFront == realBack && front->heightsec == nullptr && !wrap && !fogBoundary)
		{
			// Within one sector the middle is just its texture, wherever the planes are.
			top[0] = shown, top[1] = shown + skew;
			bottom[0] = shown - h, bottom[1] = shown - h + skew;
		}
		else
		{
			// Where the side has no upper (lower) part, the middle may reach past the nearer plane
			// up to the ceiling (down to the floor) of the other room.
			const bool noUpper = PartTexture(side, SIDE_TOP) == nullptr;
			const bool noLower = PartTexture(side, SIDE_BOTTOM) == nullptr;
			const bool skyCeilings = frontSkyCeiling && back->GetTexture(SECTOR_CEILING).GetIndex() == sky;
			const bool frontAbove = (fc[0] >= bc[0] && fc[1] >= bc[1]) ||
			                        (frontSkyCeiling && back->GetTexture(SECTOR_CEILING).GetIndex() != sky);
			for (int i = 0; i < 2; i++)
			{
				if (noUpper)
					top[i] = !skyCeilings || wrap ? std::max(fc[i], bc[i]) : shown;
				else
					top[i] = frontAbove ? std::min(fc[i], bc[i]) : bc[i];
				bottom[i] = noLower ? std::min(ff[i], bf[i]) : bf[i];
				if (clipToTexture)
				{
					top[i] = std::min(top[i], shown);
					bottom[i] = std::max(bottom[i], shown - h);
				}
			}
		}
		const float alpha = float(std::clamp(line->alpha, 0.0, 1.0));
		const bool additive = (line->flags & ML_ADDTRANS) != 0;
		if (alpha > 0 && (top[0] > bottom[0] || top[1] > bottom[1]))
		{
			const double xOffset = WrapMiddleOffset(mid.xOffset, coords);
			uint16_t flags = wrap ? 0 : ClampY;
			const int t = int(coords.TextureOffset(float(xOffset)));
			const int texels = int(uint16_t(side->TexelLength));
			if ((t == 0 && coords.RenderWidth >= t + texels) || (t > 0 && t + texels == coords.RenderWidth))
				flags |= ClampX;
			if (seg->frontsector == seg->backsector) flags |= SameSector;
			HWWallPiece piece;
			placePart(piece, SIDE_MID, texture, top, bottom, texTop, skew, xOffset, flags);
			piece.noFog = fogBoundary;
			piece.alpha = alpha;
			// A picture with partly see-through texels is blended like a translucent line, not cut
			// at the alpha test.
			const bool seeThrough = alpha < 1 || additive || HW_TextureIsTranslucent(texture);
			piece.renderStyle = additive ? 7 : seeThrough ? 6 : 1;
			// On a line portal the middle stands in the portal's own plane: drawn a little nearer,
			// it keeps its pixels when the portal's outline is marked and drawn over behind it.
			const HWListKind list = seeThrough ? Translucent : linePortal ? MaskedWallsBiased : MaskedWalls;
			// A picture with rows of nothing between its parts is drawn part by part, each cut
			// to its rows, so that the empty rows cost nothing and sort with nothing.
			const std::vector<FloatRect> *spans = nullptr;
			if (texture->GetVisibleBands(&spans) <= 0) spans = nullptr;
			if (spans != nullptr && !fogBoundary && !lineWrap && !(piece.flags & Flipped) && skew == 0)
				QueueSpans(piece, *spans, [&](HWWallPiece &part) { queuePiece(part, list); });
			else
				queuePiece(piece, list);
		}
	}
	if (back == front) return;
	// The sides of the 3D floors in the opening, lit as the middle part.
	const bool frontFloors = front->e != nullptr && front->e->ffloors.Size() > 0;
	const bool backFloors = back->e != nullptr && back->e->ffloors.Size() > 0;
	if ((frontFloors || backFloors) && !exitRoom)
	{
		HWWallPiece lit = wall;
		PartLight(side, front, SIDE_MID, lit);
		FloorSides sides{lit, queue, side, front, back, length, lit.lightlevel};
		sides.Add(fc, ff, bc, bf);
	}
	const bool fullHeight = (line->flags & ML_DRAWFULLHEIGHT) != 0;
	const bool bothSkyFloors =
	    front->GetTexture(SECTOR_FLOOR).GetIndex() == sky && back->GetTexture(SECTOR_FLOOR).GetIndex() == sky;
	const bool backSkyCeiling = back->GetTexture(SECTOR_CEILING).GetIndex() == sky;
	// Between two sky ceilings the sky shows, not the upper part.
	if (!(frontSkyCeiling && backSkyCeiling))
	{
		FGameTexture *texture = PartTexture(side, SIDE_TOP);
		const bool sloped = front->ceilingplane.isSlope() || back->ceilingplane.isSlope();
		// Between sloped ceilings no flat beyond fills a gap without its texture: the front
		// ceiling's flat covers it.
		FGameTexture *shown = texture;
		if (texture == nullptr && !exitRoom && !(side->Flags & WALLF_POLYOBJ) && sloped && !frontSkyCeiling &&
		    !backSkyCeiling)
			shown = PlaneTexture(front, SECTOR_CEILING);
		const double texTop = (line->flags & ML_DONTPEGTOP) ? realFront->GetPlaneTexZ(SECTOR_CEILING)
		                                                    : realBack->GetPlaneTexZ(SECTOR_CEILING) +
		                                                          (shown ? DisplayHeight(shown) : 0);
		// A back ceiling under the front floor: the upper part ends at the floor, unless the line
		// asks to be drawn its full height.
		double bottom[2] = {bc[0], bc[1]};
		if (!bothSkyFloors && ff[0] > bc[0] && ff[1] > bc[1] && !fullHeight)
			bottom[0] = ff[0], bottom[1] = ff[1];
		queuePart(SIDE_TOP, shown, fc, bottom, texTop,
		          texture != nullptr ? PartSkew(side, SIDE_TOP, ff, fc, bf, bc) : 0);
		// A gap without its texture shows the flat beyond, as the column renderer drew it; so
		// does a sloped one beside a sky ceiling, which the front ceiling's flat does not cover.
		if (texture == nullptr && !exitRoom && (fc[0] > bottom[0] || fc[1] > bottom[1]) &&
		    !(side->Flags & WALLF_POLYOBJ) && (!sloped || frontSkyCeiling || backSkyCeiling))
			HW_AddUpperMissing(target.drawInfo, seg, bottom[0]);
	}
	{
		FGameTexture *texture = PartTexture(side, SIDE_BOTTOM);
		const bool frontSkyFloor = front->GetTexture(SECTOR_FLOOR).GetIndex() == sky;
		// As above the upper part: between sloped floors the front floor's flat.
		FGameTexture *shown = texture;
		if (texture == nullptr && !exitRoom && !(side->Flags & WALLF_POLYOBJ) &&
		    (front->floorplane.isSlope() || back->floorplane.isSlope()) && !frontSkyFloor &&
		    back->GetTexture(SECTOR_FLOOR).GetIndex() != sky)
			shown = PlaneTexture(front, SECTOR_FLOOR);
		const double texTop = (line->flags & ML_DONTPEGBOTTOM) ? realFront->GetPlaneTexZ(SECTOR_CEILING)
		                                                       : realBack->GetPlaneTexZ(SECTOR_FLOOR);
		double top[2] = {bf[0], bf[1]};
		if (bf[0] > fc[0] && bf[1] > fc[1] && !fullHeight) top[0] = fc[0], top[1] = fc[1];
		queuePart(SIDE_BOTTOM, shown, top, ff, texTop,
		          texture != nullptr ? PartSkew(side, SIDE_BOTTOM, ff, fc, bf, bc) : 0);
		if (texture == nullptr && !exitRoom && (ff[0] < top[0] || ff[1] < top[1]) &&
		    !(side->Flags & WALLF_POLYOBJ) && back->GetTexture(SECTOR_FLOOR).GetIndex() != sky &&
		    (frontSkyFloor || (!front->floorplane.isSlope() && !back->floorplane.isSlope())))
			HW_AddLowerMissing(target.drawInfo, seg, top[0]);
	}

	// The sky beyond the line: a strip from a sky ceiling up (a sky floor down) to the sky's
	// reach, or from a closed back sector's plane between two skies (a shut door under the sky),
	// so that nothing drawn past the line covers where the sky shows.
	if (target.drawInfo == nullptr || exitRoom || (line->flags & LineNoSkyWalls) ||
	    back->special == NoSkyDrawSector || (back->MoreFlags & SECMF_NOSKYWALLS))
		return;
	const auto skyStrip = [&](int plane, const double *top, const double *bottom, uint16_t flags)
	{
		HWWallPiece piece = wall;
		piece.texture = nullptr;
		piece.flags = flags;
		for (int i = 0; i < 2; i++)
			piece.ztop[i] = float(top[i]), piece.zbottom[i] = float(bottom[i]);
		HW_NoteSkyPlane(target.drawInfo, realFront, plane, nullptr, &piece);
	};
	const double up[2] = {SkyStripReach, SkyStripReach}, down[2] = {-SkyStripReach, -SkyStripReach};
	const bool backClosed = bc[0] <= bf[0] && bc[1] <= bf[1];
	if (frontSkyCeiling)
	{
		if (!backSkyCeiling)
			skyStrip(SECTOR_CEILING, up, fc, 0);
		else if (backClosed)
		{
			// A door shut one unit over the floor in front, with a middle texture lifted over it:
			// the sky comes down to the lifted texture's top.
			const SideTexturePart &mid = side->textures[SIDE_MID];
			if (!front->floorplane.isSlope() && !back->floorplane.isSlope() &&
			    realBack->GetPlaneTexZ(SECTOR_FLOOR) == realFront->GetPlaneTexZ(SECTOR_FLOOR) + 1 &&
			    PartTexture(side, SIDE_BOTTOM) != nullptr && PartTexture(side, SIDE_MID) != nullptr &&
			    !(line->flags & ML_DONTPEGTOP) && mid.yOffset > 0)
			{
				const double lifted[2] = {bc[1] + mid.yOffset, bc[1] + mid.yOffset};
				skyStrip(SECTOR_CEILING, up, lifted, 0);
			}
			else
				skyStrip(SECTOR_CEILING, up, bc, SkyCut);
		}
	}
	if (front->GetTexture(SECTOR_FLOOR).GetIndex() == sky)
	{
		if (back->GetTexture(SECTOR_FLOOR).GetIndex() != sky)
		{
			// Without a lower texture the strip shows only to an eye over the back floor.
			const DVector3 &eye = target.drawInfo->Viewpoint.Pos;
			if (PartTexture(side, SIDE_BOTTOM) != nullptr || eye.Z >= back->floorplane.ZatPoint(eye.X, eye.Y))
				skyStrip(SECTOR_FLOOR, ff, down, 0);
		}
		else if (backClosed)
			skyStrip(SECTOR_FLOOR, bf, down, SkyCut);
	}
}

void HWWallPiece::RebaseTexCoords(double scaleY)
{
	// Upside down the lower rows are the upper ones.
	float *upper = scaleY > 0 ? vtop : vbottom;
	float *lower = scaleY > 0 ? vbottom : vtop;
	const float e = std::round(std::min(upper[0], upper[1]));
	for (int i = 0; i < 2; i++)
		vtop[i] -= e, vbottom[i] -= e;
	if ((upper[0] == 0 && upper[1] == 0 && lower[0] <= 1 && lower[1] <= 1) ||
	    (upper[0] >= 0 && upper[1] >= 0 && lower[0] == 1 && lower[1] == 1))
		flags |= ClampY;
	// A sector that clamps its walls' textures across as well.
	if (seg != nullptr && seg->frontsector != nullptr && seg->frontsector->special == ClampedTextureSector)
	{
		const float eu = std::round(u1);
		u1 -= eu, u2 -= eu;
		if ((u1 == 0 && u2 <= 1) || (u1 >= 0 && u2 == 1)) flags |= ClampX;
	}
}

void HWWallPiece::BuildLowerFill(HWWallTarget &target, FRenderState &, Seg *seg, Sector *front, Sector *back)
{
	if (seg == nullptr || front == nullptr || back == nullptr || target.drawInfo == nullptr) return;
	const int sky = TextureService->SkyFlat();
	const int flat = front->GetTexture(SECTOR_FLOOR).GetIndex();
	const double frontZ = front->GetPlaneTexZ(SECTOR_FLOOR), backZ = back->GetPlaneTexZ(SECTOR_FLOOR);
	if (flat == sky || !(backZ > frontZ) || flat <= 0) return;
	FGameTexture *texture = TexMan.GetGameTexture(TexMan.ShownTexture(flat));
	if (texture == nullptr || texture->TexelWidth <= 0 || texture->TexelHeight <= 0) return;
	HWWallPiece piece;
	piece.seg = seg;
	piece.frontsector = front;
	piece.backsector = back;
	piece.subsector = seg->subsector;
	piece.texture = texture;
	piece.part = PartLower;
	piece.lightlevel = std::clamp(int(front->GetLightLevel()), 0, 255);
	piece.colormap = front->Colormap;
	if (!front->GetWallGlow(piece.topGlow, piece.bottomGlow)) piece.topGlow[3] = piece.bottomGlow[3] = 0;
	piece.x1 = float(seg->v1->p.X), piece.y1 = float(seg->v1->p.Y);
	piece.x2 = float(seg->v2->p.X), piece.y2 = float(seg->v2->p.Y);
	// Unscaled and without world panning: the flat's 64 units a texture.
	const double w = DisplayWidth(texture), h = DisplayHeight(texture);
	piece.u1 = 0;
	piece.u2 = float((seg->v2->p - seg->v1->p).Length() / w);
	for (int i = 0; i < 2; i++)
	{
		piece.ztop[i] = float(backZ);
		piece.zbottom[i] = float(frontZ);
		piece.vtop[i] = 0;
		piece.vbottom[i] = float((backZ - frontZ) / h);
	}
	piece.RebaseTexCoords(1);
	target.drawInfo->QueueWall(piece, PlainWalls);
}

void HWWallPiece::DrawFogEdge(HWDrawInfo *di, FRenderState &state) const
{
	if (*gl_fogmode == 0 || (di->FullbrightFlags & 1)) return;
	R_ApplySurfaceFog(state, di->Level, di->LightMode, lightlevel, rellight + di->Viewpoint.ExtraLightLevel,
	                  false, &colormap, false, false);
	state.mSpecialEffect = 0;
	const float threshold = state.mSurfaceUniforms.AlphaThreshold;
	state.AlphaFunc(-0.001f);
	// Drawn over the coplanar middle texture it fogs.
	state.SetDepthBias(-1, -128);
	state.Draw(DT_TriangleFan, AllocOutline(state), 4);
	state.SetDepthBias(0, 0);
	state.mSpecialEffect = -1;
	state.AlphaFunc(threshold);
	rsWallVertices += 4;
}

void HWWallPiece::DrawUntextured(HWDrawInfo *di, FRenderState &state) const
{
	// Only a fog volume's side has no texture to draw; a full-bright view shows none.
	if (floorSide == nullptr || (di->FullbrightFlags & 1)) return;
	const float threshold = state.mSurfaceUniforms.AlphaThreshold;
	state.AlphaFunc(-0.001f);
	R_ApplySurfaceColor(state, di->LightMode, lightlevel, 0, false, std::fabs(alpha), colormap.LightColor, 0,
	                    0, false);
	R_ApplySurfaceFog(state, di->Level, di->LightMode, lightlevel, 0, false, &colormap, renderStyle == 7,
	                  false);
	state.EnableTexture(false);
	state.Draw(DT_TriangleFan, AllocOutline(state), 4);
	state.EnableTexture(true);
	state.AlphaFunc(threshold);
	rsWallVertices += 4;
}

void HWWallPiece::Draw(HWDrawInfo *di, FRenderState &state) const
{
	if (!banded)
	{
		DrawSurface(di, state);
		return;
	}
	state.LoadBandPlanes(bandTop, bandBottom);
	DrawSurface(di, state);
	state.DisableSplitPlanes();
}

int HWWallPiece::AllocOutline(FRenderState &state) const
{
	auto [v, first] = state.AllocVertices(4);
	v[0] = {x1, zbottom[0], y1, -1.0f, 0, 0, 0, 0};
	v[1] = {x1, ztop[0], y1, -1.0f, 0, 0, 0, 0};
	v[2] = {x2, ztop[1], y2, -1.0f, 0, 0, 0, 0};
	v[3] = {x2, zbottom[1], y2, -1.0f, 0, 0, 0, 0};
	return int(first);
}

void HWWallPiece::PrepareVertices(FRenderState &state)
{
	vertexIndex = AllocOutline(state);
	vertexCount = 4;
}

bool HWWallPiece::Seamless() const
{
	return *gl_seamless && seg != nullptr && seg->sidedef != nullptr &&
	       !(seg->sidedef->Flags & WALLF_POLYOBJ) && !(flags & SameSector) && v1 != nullptr && v2 != nullptr;
}

namespace
{
	// The heights of a vertex's list strictly between `bottom` and `top`, from the list's
	// `first` entry on.
	int HeightsBetween(const Vertex *v, float bottom, float top, int first)
	{
		int n = 0;
		for (int i = first; i < v->heightCount; i++)
			n += v->heightList[i] > bottom && v->heightList[i] < top;
		return n;
	}
} // namespace

int HWWallPiece::CountVertices(bool seamless) const
{
	if (!seamless) return 4;
	int n = 4;
	if (fracLeft == 0) n += HeightsBetween(v1, zbottom[0], ztop[0], 0);
	// The lowest height at the right end is never a split: the floor the piece stands on.
	if (fracRight == 1) n += HeightsBetween(v2, zbottom[1], ztop[1], 1);
	const int splits = std::max(0, int(seg->sidedef->sideSegCount) - 1);
	return n + 2 * splits;
}

int HWWallPiece::EmitVertices(FlatVertex *out, bool seamless) const
{
	int n = 0;
	auto put = [&](float x, float z, float y, float u, float v) { out[n++] = {x, z, y, -1.0f, u, v, 0, 0}; };
	// On an edge from (u, v) at height za to (u, v) at zb, the point at height h.
	auto along = [](float a, float b, float za, float zb, float h)
	{ return za == zb ? a : a + (b - a) * (h - za) / (zb - za); };
	// Where the end of a seg of the side lies along the piece: t in 0..1, or false outside it.
	const Side *side = seg != nullptr ? seg->sidedef : nullptr;
	const double dx = double(v2->p.X) - v1->p.X, dy = double(v2->p.Y) - v1->p.Y;
	const double length2 = dx * dx + dy * dy;
	auto splitAt = [&](const Seg *s, float &t)
	{
		if (length2 <= 0 || s->v2 == nullptr) return false;
		const double f = ((s->v2->p.X - v1->p.X) * dx + (s->v2->p.Y - v1->p.Y) * dy) / length2;
		if (!(f > fracLeft && f < fracRight)) return false;
		t = float((f - fracLeft) / (double(fracRight) - fracLeft));
		return true;
	};
	put(x1, zbottom[0], y1, u1, vbottom[0]);
	if (seamless && fracLeft == 0)
		for (int i = 0; i < v1->heightCount; i++)
		{
			const float h = v1->heightList[i];
			if (h > zbottom[0] && h < ztop[0])
				put(x1, h, y1, u1, along(vbottom[0], vtop[0], zbottom[0], ztop[0], h));
		}
	put(x1, ztop[0], y1, u1, vtop[0]);
	if (seamless)
		for (int i = 0; i + 1 < side->sideSegCount; i++)
		{
			float t = 0;
			if (!splitAt(side->sideSegs[i], t)) continue;
			put(x1 + (x2 - x1) * t, ztop[0] + (ztop[1] - ztop[0]) * t, y1 + (y2 - y1) * t, u1 + (u2 - u1) * t,
			    vtop[0] + (vtop[1] - vtop[0]) * t);
		}
	put(x2, ztop[1], y2, u2, vtop[1]);
	if (seamless && fracRight == 1)
		for (int i = v2->heightCount - 1; i >= 1; i--)
		{
			const float h = v2->heightList[i];
			if (h > zbottom[1] && h < ztop[1])
				put(x2, h, y2, u2, along(vbottom[1], vtop[1], zbottom[1], ztop[1], h));
		}
	put(x2, zbottom[1], y2, u2, vbottom[1]);
	if (seamless && side->sideSegCount > 1)
		for (int i = side->sideSegCount - 2; i >= 0; i--)
		{
			float t = 0;
			if (!splitAt(side->sideSegs[i], t)) continue;
			put(x1 + (x2 - x1) * t, zbottom[0] + (zbottom[1] - zbottom[0]) * t, y1 + (y2 - y1) * t,
			    u1 + (u2 - u1) * t, vbottom[0] + (vbottom[1] - vbottom[0]) * t);
		}
	return n;
}

void HWWallPiece::IssueDraw(FRenderState &state) const
{
	if (vertexCount > 0) state.Draw(DT_TriangleFan, vertexIndex, vertexCount);
}

const AtlasTile *HWWallPiece::LightmapTile(const HWDrawInfo *di) const
{
	if (di == nullptr || di->Level == nullptr || !di->Level->lightmapsEnabled || seg == nullptr ||
	    seg->sidedef == nullptr)
		return nullptr;
	const LevelMesh *mesh = di->Level->lightmapMesh;
	const Side *side = seg->sidedef;
	if (mesh == nullptr) return nullptr;
	int tile = -1;
	if (floorSide != nullptr)
	{
		// A 3D floor's side is kept with the line's other side, whose sector holds the floor: at
		// 4 + the floor's place in that sector's list.
		const Line *line = seg->linedef;
		const Side *other = line == nullptr            ? nullptr
		                    : line->sidedef[0] == side ? line->sidedef[1]
		                                               : line->sidedef[0];
		if (other == nullptr || other->lightmapTiles == nullptr || other->sector == nullptr ||
		    other->sector->e == nullptr)
			return nullptr;
		const TDynArray<F3DFloor *> &floors = other->sector->e->ffloors;
		for (unsigned i = 0; i < floors.Size() && int32_t(i) + 4 < other->numLightmapTiles; i++)
		{
			if (floors[i]->model != floorSide->model) continue;
			tile = other->lightmapTiles[i + 4];
			break;
		}
	}
	else
	{
		if (side->lightmapTiles == nullptr || side->numLightmapTiles < 4) return nullptr;
		tile = side->lightmapTiles[part == PartUpper ? 0 : part == PartLower ? 3 : 1];
	}
	return tile >= 0 && unsigned(tile) < mesh->Tiles.Size() ? &mesh->Tiles[unsigned(tile)] : nullptr;
}

bool HW_IsCanvasTexture(const FGameTexture *texture)
{
	return texture != nullptr && texture->GetTexture() != nullptr &&
	       texture->GetTexture()->CanvasAspectRatio() != nullptr;
}

void HW_SetLightmapCoords(const AtlasTile &tile, int pageSize, FlatVertex *vertices, int count)
{
	const AtlasTileTransform &t = tile.Transform;
	for (int i = 0; i < count; i++)
	{
		FlatVertex &v = vertices[i];
		// The vertex holds the height second.
		const FVector3 p = FVector3(v.x, v.z, v.y) - t.Origin;
		const float u = std::clamp(t.AxisU.Dot(p), 0.0f, float(tile.Width));
		const float lv = std::clamp(t.AxisV.Dot(p), 0.0f, float(tile.Height));
		v.w = float(tile.AtlasPage);
		v.lu = (u + float(tile.X)) / float(pageSize);
		v.lv = (lv + float(tile.Y)) / float(pageSize);
	}
}

void HWWallPiece::DrawMirrorSheen(HWDrawInfo *di, FRenderState &state) const
{
	// Looked up each time: a mirror is rare, and the texture manager may be made anew.
	const int id = TexMan.CheckForTexture("glstuff/mirror.png", ETextureUse::Any,
	                                      TEXMAN_TryAnyType | TEXMAN_ForcePathLookup);
	FGameTexture *sheen = id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	FMaterial *material =
	    sheen != nullptr && RenderDevice != nullptr ? RenderDevice->GetMaterial(sheen, 0) : nullptr;
	if (material == nullptr) return;
	state.SetDepthFunc(DF_LEqual);
	// Mapped by the eye's direction, so that the sheen stays with the glass as the eye moves.
	state.mSpecialEffect = 1;
	R_ApplySurfaceColor(state, di->LightMode, lightlevel, rellight, (di->FullbrightFlags & 1) != 0, 1.0f,
	                    colormap.LightColor, colormap.Desaturation, colormap.BlendFactor, false);
	R_ApplySurfaceFog(state, di->Level, di->LightMode, lightlevel, rellight, (di->FullbrightFlags & 1) != 0,
	                  &colormap, true, false);
	state.AlphaFunc(0.0f);
	state.SetRenderStyle(LegacyRenderStyleTable[7]);
	state.SetMaterial(material, 0, 0);
	// The front of the wall lies to the right of its way along it; the scene's vectors hold the
	// height second.
	float *normal = state.mSurfaceUniforms.VertexNormal;
	normal[0] = direction[1], normal[1] = 0, normal[2] = -direction[0], normal[3] = 0;
	// Its outline is made here, not when it is filed: the level mesh's recorder forgets the
	// vertices of one piece before it draws the next.
	state.Draw(DT_TriangleFan, AllocOutline(state), 4);
	std::fill(normal, normal + 4, 0.0f);
	state.mSpecialEffect = -1;
	state.AlphaFunc(*gl_mask_sprite_threshold - 0.001f);
	state.SetDepthFunc(DF_Less);
	state.SetRenderStyle(LegacyRenderStyleTable[6]);
	rsWallVertices += 4;
}

void HWWallPiece::SetSurfaceColors(FRenderState &state) const
{
	const Side *side = seg != nullptr ? seg->sidedef : nullptr;
	if (side == nullptr || frontsector == nullptr || !(side->Flags & WALLF_EXTCOLOR)) return;
	const int which = part == PartUpper ? SIDE_TOP : part == PartLower ? SIDE_BOTTOM : SIDE_MID;
	const SideTexturePart &own = side->textures[which];
	enum : uint16_t
	{
		NoGradient = 0x1,
		FlipGradient = 0x2,
		ClampGradient = 0x4,
		OwnColors = 0x8,
		OwnAdditiveColor = 0x10,
	};
	uint32_t top = (own.flags & OwnColors) ? own.upperColor : frontsector->SpecialColors[2];
	uint32_t bottom = (own.flags & OwnColors) ? own.lowerColor : frontsector->SpecialColors[3];
	if (own.flags & FlipGradient) std::swap(top, bottom);
	if (own.flags & NoGradient) bottom = top;
	top &= 0xffffff, bottom &= 0xffffff;
	const uint32_t add = (own.flags & OwnAdditiveColor) ? own.additiveColor : frontsector->AdditiveColors[2];
	HW_SetSurfaceColors(state, top, add & 0xffffff, &own.Colorization);
	if (top == bottom) return;
	// The gradient runs over the front sector's opening, or clamped over the part of it this
	// piece fills beside the back sector.
	const Secplane *upper = &frontsector->ceilingplane, *lower = &frontsector->floorplane;
	if ((own.flags & ClampGradient) && backsector != nullptr)
	{
		if (which == SIDE_TOP)
			lower = &backsector->ceilingplane;
		else if (which == SIDE_BOTTOM)
			upper = &backsector->floorplane;
		else
			upper = &backsector->ceilingplane, lower = &backsector->floorplane;
	}
	float packedTop[4], packedBottom[4];
	HW_PackPlane(*upper, packedTop);
	HW_PackPlane(*lower, packedBottom);
	HW_SetSurfaceGradient(state, bottom, packedTop, packedBottom);
}

void HWWallPiece::DrawSurface(HWDrawInfo *di, FRenderState &state) const
{
	if (fogEdge)
	{
		DrawFogEdge(di, state);
		return;
	}
	if (mirrorSheen)
	{
		DrawMirrorSheen(di, state);
		return;
	}
	const bool bright = (di->FullbrightFlags & 1) != 0;
	if (texture == nullptr)
	{
		DrawUntextured(di, state);
		return;
	}
	FMaterial *material = RenderDevice != nullptr
	                          ? RenderDevice->GetMaterial(texture, UpscaleFlagFor(texture, UF_Texture))
	                          : nullptr;
	// A side the walk's candidates marked after this piece was filed takes its mark here.
	const bool dithered = dither || (seg != nullptr && HW_DitherMarks().TakeSide(seg->sidedef));
	if (material == nullptr) return;
	HWDitherEffect effect(state, dithered);
	SetSurfaceColors(state);
	state.SetMaterial(material, flags & (ClampX | ClampY), 0);
	state.SetTextureMode(0);
	// A weapon's flash lights the walls around the player as it lights the things.
	const int lit = rellight + di->FlashLight();
	R_ApplySurfaceColor(state, di->LightMode, lightlevel, lit, bright, alpha, colormap.LightColor,
	                    colormap.Desaturation, colormap.BlendFactor, false);
	// Fogged by its curtain, a middle on a fog boundary is drawn as if without fog.
	if (noFog)
		R_ApplySurfaceFog(state, di->Level, di->LightMode, 255, 0, false, nullptr, false, false);
	else
		R_ApplySurfaceFog(state, di->Level, di->LightMode, lightlevel, lit, bright, &colormap,
		                  renderStyle == 7, false);
	const bool seamless = Seamless();
	auto [v, first] = state.AllocVertices(unsigned(CountVertices(seamless)));
	const int count = EmitVertices(v, seamless);
	if (!bright)
	{
		if (const AtlasTile *tile = LightmapTile(di))
			HW_SetLightmapCoords(*tile, di->Level->lightmapMesh->AtlasPageSize, v, count);
	}
	const bool glows = topGlow[3] > 0 || bottomGlow[3] > 0;
	if (glows)
	{
		std::copy(topGlow, topGlow + 4, state.mSurfaceUniforms.GlowTopColor);
		std::copy(bottomGlow, bottomGlow + 4, state.mSurfaceUniforms.GlowBottomColor);
		std::copy(topGlowPlane, topGlowPlane + 4, state.mSurfaceUniforms.GlowTopPlane);
		std::copy(bottomGlowPlane, bottomGlowPlane + 4, state.mSurfaceUniforms.GlowBottomPlane);
	}
	state.SetLightIndex(HW_GatherWallLights(di, state, *this));
	state.Draw(DT_TriangleFan, int(first), count);
	state.SetLightIndex(-1);
	if (glows) state.mSurfaceUniforms.GlowTopColor[3] = state.mSurfaceUniforms.GlowBottomColor[3] = 0;
	HW_ResetSurfaceColors(state);
	rsWallVertices += count;
	// The vertices past a quad's four close the T-junctions with the neighbouring walls.
	if (count > 4) rsWallTSplits += count - 4;
}
