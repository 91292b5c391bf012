// Voxels: the model's cells stand in columns of slabs; each column is projected by its corners,
// each slab face turned towards the view by its top and bottom heights, and the screen columns
// a slab covers become one-colour rectangles for the voxel drawer, merged where neighbouring
// columns agree. Columns are visited farthest first, so nearer ones cover them.
#include "presentation/swrenderer/voxeldraw.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <mutex>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "framework/utility/memarena.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/spriteprojection.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/visiblesprite.h"

namespace swrenderer
{
	namespace
	{
		constexpr int StyleAdd = 7;
		// Scales under 768 / 65536 of a unit a cell draw nothing.
		constexpr double MinVoxelScale = 768.0 / 65536.0;
		constexpr int RunBlock = 100, ColumnBatch = 64;
		constexpr double DegreesToRadians = 3.14159265358979323846 / 180;

		// The 32-bit colours of a level's slabs, one per colour byte at the same index, made once
		// per level and shared by the render threads.
		std::mutex TrueColorMutex;

		const uint32_t *TrueColorSlabsOf(const FVoxelMipLevel &level)
		{
			std::lock_guard<std::mutex> lock(TrueColorMutex);
			// The cache belongs with the level, so it goes when the voxel does.
			auto &colors = const_cast<TDynArray<uint32_t> &>(level.TrueColorSlabs);
			if (colors.Size() != level.SlabData.Size())
			{
				colors.Resize(level.SlabData.Size());
				for (unsigned i = 0; i < level.SlabData.Size(); i++)
					colors[i] = GamePalette.BaseColors[level.SlabData[i]] | 0xFF000000u;
			}
			return colors.Size() > 0 ? &colors[0] : nullptr;
		}

		struct FVoxelView
		{
			double viewX, viewY, viewZ;
			double sinYaw, cosYaw, tanCos, tanSin;
			double centerX, centerY, rowScale;
			int width;
			bool mirrored;

			// Scaled depth and screen column of a world point on the ground plane.
			double Depth(double x, double y) const { return (x - viewX) * tanCos + (y - viewY) * tanSin; }
			double Column(double x, double y, double depth) const
			{
				const double side = (x - viewX) * sinYaw - (y - viewY) * cosYaw;
				const double c = centerX + side * centerX / depth;
				return mirrored ? width - c : c;
			}
			double Row(double z, double depth) const { return centerY - (z - viewZ) * rowScale / depth; }
		};

		class FRunEmitter
		{
		public:
			FRunEmitter(SceneThreadContext *thread, ColumnParams &params)
			    : Params(params), Drawers(thread->ActiveDrawers())
			{
			}
			~FRunEmitter() { Flush(); }
			void Add(const VoxelRun &run)
			{
				if (Count > 0)
				{
					VoxelRun &last = Runs[Count - 1];
					if (last.x + last.width == run.x && last.y == run.y && last.height == run.height &&
					    last.texturePos == run.texturePos && last.textureStep == run.textureStep &&
					    last.voxels == run.voxels && last.width < 0xFFFF)
					{
						last.width++;
						return;
					}
				}
				if (Count == RunBlock) Flush();
				Runs[Count++] = run;
			}
			void Flush()
			{
				if (Count > 0) Drawers.VoxelRuns(Params, Runs, Count);
				Count = 0;
			}

		private:
			ColumnParams &Params;
			SWPixelFormatDrawers &Drawers;
			VoxelRun Runs[RunBlock];
			int Count = 0;
		};
	} // namespace

	int SelectVoxelMipLevel(const FVoxel *voxel, double depth, double scale, double projectionScale)
	{
		if (voxel == nullptr || voxel->NumMips <= 0) return -1;
		// A level whose cells cover more than a pixel: halve the cells per pixel until they do.
		double cellsPerPixel = scale > 0 ? depth / scale : 0;
		int level = 0;
		const int levels = std::min(voxel->NumMips, FVoxel::MaxMipLevels);
		while (level + 1 < levels && !(cellsPerPixel < projectionScale))
		{
			cellsPerPixel *= 0.5;
			level++;
		}
		return level;
	}

	void RenderVoxel::ProjectThing(SceneThreadContext *thread, AActor *thing, const DVector3 &position,
	                               const FVoxelBinding *binding, const DVector2 &scale, uint32_t renderFlags,
	                               int lightLevel, bool foggy, FLightColormap *baseColormap)
	{
		if (thing == nullptr || binding == nullptr || binding->Voxel == nullptr ||
		    binding->Voxel->NumMips <= 0)
			return;
		const FVoxel *voxel = binding->Voxel;
		SceneViewport &viewport = *thread->Viewport;
		const FRenderViewpoint &vp = viewport.Viewpoint;
		const DVector2 p(position.X + binding->xoffset - vp.Pos.X, position.Y + binding->yoffset - vp.Pos.Y);
		const double d = p.X * vp.TanCosYaw + p.Y * vp.TanSinYaw;
		const double side = p.X * vp.SinYaw - p.Y * vp.CosYaw;
		// Far off to the side; a voxel may stand partly behind the view plane.
		if (std::fabs(side) / 128 > std::fabs(d) || !std::isfinite(d)) return;

		const FVoxelMipLevel &top = voxel->Mips[0];
		const double A = scale.Y * binding->Scale;
		const double z = binding->zoffset + position.Z - thing->Floorclip;
		const float bottomZ = float(z + (top.PivotZ - top.SizeZ) * A);
		const float topZ = float(z + top.PivotZ * A);
		if (!(bottomZ < topZ)) return;
		// Deep water: as a billboard, a voxel wholly beyond its control planes does not show.
		Sector *own = thing->CurSector;
		Sector *control =
		    own != nullptr && own->heightsec != nullptr && !(own->MoreFlags & SECMF_IGNOREHEIGHTSEC)
		        ? own->heightsec
		        : nullptr;
		const int controlSide = thread->BspPass->ControlSide;
		if (control != nullptr)
		{
			const double x = position.X + binding->xoffset, y = position.Y + binding->yoffset;
			const double f = control->floorplane.ZatPoint(x, y), c = control->ceilingplane.ZatPoint(x, y);
			if (controlSide == 2 ? topZ < c
			    : controlSide == 1
			        ? bottomZ >= f
			        : topZ < f || (!(control->MoreFlags & SECMF_FAKEFLOORONLY) && bottomZ >= c))
				return;
		}

		auto *sprite = new (thread->FrameMemory.AllocBytes(sizeof(RenderVoxel))) RenderVoxel();
		sprite->ControlSector = control;
		sprite->ControlSide = controlSide;
		sprite->Style = thing->RenderStyle;
		sprite->YScale = float(A);
		sprite->VoxelXScale = binding->Scale * scale.X;
		sprite->X1 = int16_t(std::max(thread->Portals->WindowX1, 0));
		sprite->X2 = int16_t(std::min(thread->Portals->WindowX2, ViewWindowWidth));
		sprite->InvDepth = float(1.0 / d);
		sprite->FloorClip = thing->Floorclip;
		double angle = binding->AngleOffset + thing->angle;
		const int spin = (thing->flags & AF1_DROPPED) ? binding->DroppedSpin : binding->PlacedSpin;
		if (spin != 0 && RenderDevice != nullptr)
			angle -= spin * double(RenderDevice->frameStartMs % 3600000) * 0.001;
		sprite->VoxelAngle = angle;
		sprite->Mirrored = thread->Portals->Mirrored();
		sprite->ThingSector = thing->CurSector;
		sprite->Position =
		    FVector3(float(position.X + binding->xoffset), float(position.Y + binding->yoffset), float(z));
		sprite->BottomZ = bottomZ;
		sprite->TopZ = topZ;
		uint32_t flags = renderFlags;
		if (thing->flags5 & AF5_BRIGHT) flags |= ARF1_FULLBRIGHT;
		sprite->RenderFlags = uint16_t(flags);
		sprite->Depth = float(d);
		sprite->DeltaX = float(p.X);
		sprite->DeltaY = float(p.Y);
		sprite->Alpha = float(thing->Alpha);
		sprite->TranslationId = int32_t(thing->Translation.index());
		sprite->FillColor = thing->fillcolor;
		sprite->Foggy = foggy;
		sprite->Voxel = voxel;

		SetThingLight(sprite->Light, thread, sprite->Style, lightLevel, foggy, baseColormap, flags, d);

		ColumnParams params;
		if (!SetSpriteStyle(params, thread->Viewport.get(), sprite->Style, int32_t(sprite->Alpha * 65536.0f),
		                    sprite->TranslationId, sprite->FillColor, sprite->Light))
			return;
		DrawVoxel(thread, params, sprite, nullptr, nullptr, 0, 0, true);
		sprite->X1 = int16_t(std::max<int>(sprite->X1, thread->Portals->WindowX1));
		sprite->X2 = int16_t(std::min<int>(sprite->X2, thread->Portals->WindowX2));
		if (sprite->X1 >= sprite->X2) return;
		thread->SpriteList->Add(sprite);
	}

	void DrawVoxel(SceneThreadContext *thread, ColumnParams &params, RenderVoxel *sprite, const int16_t *top,
	               const int16_t *bottom, int lowestCell, int highestCell, bool boundsOnly)
	{
		const FVoxel *voxel = sprite->Voxel;
		const double xscale = sprite->VoxelXScale, yscale = sprite->YScale;
		if (voxel == nullptr || !(xscale >= MinVoxelScale) || !(yscale >= MinVoxelScale))
		{
			if (boundsOnly) sprite->X1 = sprite->X2 = 0;
			return;
		}
		const SceneViewport &viewport = *thread->Viewport;
		const FRenderViewpoint &vp = viewport.Viewpoint;
		const int viewwidth = ViewWindowWidth, viewheight = ViewWindowHeight;
		const FVoxelView view{vp.Pos.X,
		                      vp.Pos.Y,
		                      vp.Pos.Z,
		                      vp.SinYaw,
		                      vp.CosYaw,
		                      vp.TanCosYaw,
		                      vp.TanSinYaw,
		                      viewport.ScreenCenterX,
		                      viewport.ScreenCenterY,
		                      viewport.DepthToRowScale,
		                      viewwidth,
		                      sprite->Mirrored};

		const double px = sprite->Position.X, py = sprite->Position.Y, pz = sprite->Position.Z;
		const double realDepth = (px - vp.Pos.X) * vp.CosYaw + (py - vp.Pos.Y) * vp.SinYaw;
		const int levelIndex =
		    SelectVoxelMipLevel(voxel, std::fabs(realDepth), std::min(xscale, yscale), viewport.ProjScaleX);
		if (levelIndex < 0) return;
		const FVoxelMipLevel &level = voxel->Mips[levelIndex];
		const int sx = level.SizeX, sy = level.SizeY;
		if (sx <= 0 || sy <= 0 || level.SlabData.Size() == 0 || level.OffsetX.Size() < unsigned(sx) ||
		    level.OffsetXY.Size() < unsigned(sx) * unsigned(sy + 1))
		{
			if (boundsOnly) sprite->X1 = sprite->X2 = 0;
			return;
		}
		// A coarser level has cells as many times larger as the model is smaller.
		const double cellScale = xscale * double(voxel->Mips[0].SizeX) / sx;
		const double cellHeight = yscale * double(voxel->Mips[0].SizeZ) / std::max(level.SizeZ, 1);
		const double c = std::cos(sprite->VoxelAngle * DegreesToRadians),
		             s = std::sin(sprite->VoxelAngle * DegreesToRadians);
		// Cell corner (i, j) in the world: across the model's x along its yaw, its y to the right.
		auto worldX = [&](double i, double j)
		{ return px + ((i - level.PivotX) * c + (j - level.PivotY) * s) * cellScale; };
		auto worldY = [&](double i, double j)
		{ return py + ((i - level.PivotX) * s - (j - level.PivotY) * c) * cellScale; };
		// The view in the model's cells.
		const double dx = (vp.Pos.X - px) / cellScale, dy = (vp.Pos.Y - py) / cellScale;
		const double viewI = level.PivotX + dx * c + dy * s, viewJ = level.PivotY + dx * s - dy * c;
		const double eyeCell = level.PivotZ - (vp.Pos.Z - pz) / cellHeight; // the eye's height in cells

		// The game palette's copy when the file has colours of its own.
		const TDynArray<uint8_t> &shown =
		    level.SlabDataMapped.Size() == level.SlabData.Size() ? level.SlabDataMapped : level.SlabData;
		const uint8_t *slabs = &shown[0];
		const size_t slabBytes = shown.Size();
		const uint32_t *trueColor = !boundsOnly && viewport.Target != nullptr && viewport.Target->IsBgra()
		                                ? TrueColorSlabsOf(level)
		                                : nullptr;
		const int clipX1 = std::max<int>(sprite->X1, 0), clipX2 = std::min<int>(sprite->X2, viewwidth);
		int minX = INT_MAX, maxX = INT_MIN;
		// Handed runs only when drawing; what it still holds is drawn when it goes.
		FRunEmitter emitter(thread, params);

		auto drawColumn = [&](int i, int j)
		{
			const uint32_t base = level.OffsetX[unsigned(i)];
			const uint16_t *xy = &level.OffsetXY[unsigned(i) * unsigned(sy + 1)];
			size_t at = size_t(base) + xy[j];
			const size_t end = std::min(size_t(base) + xy[j + 1], slabBytes);
			if (at >= end) return;
			// The column's four corners: its screen span and its nearest and farthest depth.
			double x0 = 1e300, x1 = -1e300, nearD = 1e300, farD = 0;
			for (int corner = 0; corner < 4; corner++)
			{
				const double ci = i + (corner & 1), cj = j + (corner >> 1);
				const double wx = worldX(ci, cj), wy = worldY(ci, cj);
				const double d = view.Depth(wx, wy);
				if (!(d > 1.0 / 128)) return; // at or behind the view plane
				const double col = view.Column(wx, wy, d);
				x0 = std::min(x0, col);
				x1 = std::max(x1, col);
				nearD = std::min(nearD, d);
				farD = std::max(farD, d);
			}
			const int lx = std::max(SaturateInt32(std::nearbyint(x0)), clipX1);
			const int rx = std::min(SaturateInt32(std::nearbyint(x1)), clipX2);
			if (lx >= rx) return;
			if (boundsOnly)
			{
				minX = std::min(minX, lx);
				maxX = std::max(maxX, rx);
				return;
			}
			// The faces the view sees: the side of x and of y it stands on, and the top or bottom.
			const int sideFaces = (viewI >= i + 0.5 ? 0x2 : 0x1) | (viewJ >= j + 0.5 ? 0x8 : 0x4);
			while (at + 3 <= end)
			{
				const int first = slabs[at], length = slabs[at + 1], faces = slabs[at + 2];
				const size_t colours = at + 3;
				at = colours + size_t(length);
				if (length == 0 || at > end) break;
				int visible = sideFaces;
				if (first + length <= eyeCell)
					visible |= 0x20; // wholly above the eye: its bottom shows
				else if (first >= eyeCell)
					visible |= 0x10; // wholly below: its top shows
				if ((faces & visible) == 0) continue;
				const int c0 = std::max(first, lowestCell), c1 = std::min(first + length, highestCell);
				if (c0 >= c1) continue;
				const double topZ = pz + (level.PivotZ - c0) * cellHeight,
				             bottomZ = pz + (level.PivotZ - c1) * cellHeight;
				// Each end at the depth that gives it the larger extent from the eye.
				const double tRow = view.Row(topZ, topZ > vp.Pos.Z ? nearD : farD);
				const double bRow = view.Row(bottomZ, bottomZ < vp.Pos.Z ? nearD : farD);
				const int t = SaturateInt32(std::nearbyint(tRow)), b = SaturateInt32(std::nearbyint(bRow));
				if (t >= b) continue;
				const int32_t step =
				    int32_t(std::min<int64_t>(int64_t(c1 - c0) * 65536 / (b - t), INT32_MAX));
				const int32_t start = (c0 - first) * 65536;
				for (int batch = lx; batch < rx; batch += ColumnBatch)
					for (int x = batch; x < std::min(rx, batch + ColumnBatch); x++)
					{
						const int y0 = std::max<int>(t, top != nullptr ? top[x] : 0);
						const int y1 = std::min<int>(b, bottom != nullptr ? bottom[x] : viewheight);
						if (y0 >= y1) continue;
						VoxelRun run;
						run.x = x + ViewWindowLeft;
						run.y = y0 + ViewWindowTop;
						run.width = 1;
						run.height = uint16_t(std::min(y1 - y0, 0xFFFF));
						run.texturePos =
						    int32_t(std::min<int64_t>(start + int64_t(step) * (y0 - t), INT32_MAX));
						run.textureStep = step;
						run.voxels = trueColor != nullptr
						                 ? reinterpret_cast<const uint8_t *>(trueColor + colours)
						                 : slabs + colours;
						run.voxelCount = length;
						emitter.Add(run);
					}
			}
		};

		// Farthest columns first: from each edge of the grid towards the cell the view stands over,
		// that one last, so nearer columns cover farther ones.
		const int ci = std::clamp(int(std::floor(viewI)), -1, sx),
		          cj = std::clamp(int(std::floor(viewJ)), -1, sy);
		auto walkY = [&](int i)
		{
			for (int j = 0; j < std::min(cj, sy); j++)
				drawColumn(i, j);
			for (int j = sy - 1; j > std::max(cj, -1); j--)
				drawColumn(i, j);
			if (cj >= 0 && cj < sy) drawColumn(i, cj);
		};
		for (int i = 0; i < std::min(ci, sx); i++)
			walkY(i);
		for (int i = sx - 1; i > std::max(ci, -1); i--)
			walkY(i);
		if (ci >= 0 && ci < sx) walkY(ci);

		emitter.Flush();
		if (boundsOnly)
		{
			sprite->X1 = int16_t(minX <= maxX ? minX : 0);
			sprite->X2 = int16_t(minX <= maxX ? maxX : 0);
		}
	}
} // namespace swrenderer
