// libFuzzer harness for the software renderer's voxels: the input is a voxel level (its sizes,
// pivot, per-x and per-(x, y) slab offsets that need not make sense, and the slab bytes) and a
// view of it (distance, side, height, yaw, scale, mirrored), drawn into a small canvas in both
// pixel formats with the bounds pass first. Whatever the offsets say, the slab walk must stay
// inside the level's bytes and the runs inside the canvas (the sanitizers watch both).
#include <cstddef>
#include <cstdint>
#include <climits>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/voxeldraw.h"
#include "presentation/renderview/viewsetup.h"

namespace
{
	constexpr int W = 64, H = 48;

	struct FReader
	{
		const uint8_t *Data;
		size_t Size, At = 0;
		uint8_t Byte() { return At < Size ? Data[At++] : 0; }
		uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }
	};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 12) return 0;
	static std::vector<uint8_t> identity(32 * 256);
	static FLightColormap light;
	static bool started = false;
	if (!started)
	{
		RegisterDeclaredCVars();
		for (int i = 0; i < 32 * 256; i++)
			identity[size_t(i)] = uint8_t(i);
		light.Maps = identity.data();
		light.Color = 0xFFFFFF;
		light.Fade = 0;
		started = true;
	}
	FReader in{data, size};
	FVoxel voxel;
	voxel.NumMips = 1 + in.Byte() % FVoxel::MaxMipLevels;
	for (int m = 0; m < voxel.NumMips; m++)
	{
		FVoxelMipLevel &level = voxel.Mips[m];
		level.SizeX = 1 + in.Byte() % 8;
		level.SizeY = 1 + in.Byte() % 8;
		level.SizeZ = 1 + in.Byte() % 16;
		level.PivotX = in.Byte() / 16.0;
		level.PivotY = in.Byte() / 16.0;
		level.PivotZ = in.Byte() / 8.0;
		for (int x = 0; x < level.SizeX; x++)
			level.OffsetX.Push(in.Word());
		for (int i = 0; i < level.SizeX * (level.SizeY + 1); i++)
			level.OffsetXY.Push(in.Word());
		const int bytes = in.Byte() + 1;
		for (int i = 0; i < bytes; i++)
			level.SlabData.Push(in.Byte());
	}
	const double ahead = (int8_t(in.Byte())) * 4.0, side = int8_t(in.Byte()) * 2.0,
	             z = int8_t(in.Byte()) * 2.0;
	const double yaw = in.Byte() * (360.0 / 256), scale = (in.Byte() + 1) / 32.0;
	const bool mirrored = (in.Byte() & 1) != 0;
	const int lowest = in.Byte() % 20, highest = (in.Byte() & 0x80) ? INT_MAX : in.Byte() % 20;

	for (bool bgra : {false, true})
	{
		DCanvas canvas(W, H, bgra);
		swrenderer::SceneThreadContext thread(nullptr, true);
		SceneViewport &v = *thread.Viewport;
		R_SetViewWindow(v.Viewpoint, v.ViewWindow, 12, W, H, H, true);
		ViewWindowLeft = ViewWindowTop = 0;
		ViewWindowWidth = W;
		ViewWindowHeight = H;
		v.RenderingToTexture = true;
		v.Target = &canvas;
		v.Viewpoint.Pos = DVector3(0, 0, 41);
		v.Viewpoint.Yaw = 0;
		R_UpdateAngleTerms(v.Viewpoint, v.ViewWindow);
		v.ConfigureForView(nullptr, *thread.Light, W, H, v.ViewWindow.AspectRatio);
		v.ApplyPitch();
		thread.X1 = 0;
		thread.X2 = W;

		swrenderer::RenderVoxel sprite;
		sprite.Voxel = &voxel;
		sprite.VoxelXScale = scale;
		sprite.YScale = float(scale);
		sprite.VoxelAngle = yaw;
		sprite.Mirrored = mirrored;
		sprite.Position = FVector3(float(ahead), float(-side), float(z));
		sprite.Style = LegacyRenderStyle(1);
		sprite.Light.colormap = &light;
		sprite.X1 = 0;
		sprite.X2 = W;
		swrenderer::ColumnParams p;
		if (!swrenderer::SetSpriteStyle(p, &v, sprite.Style, 65536, 0, 0, sprite.Light)) continue;
		swrenderer::DrawVoxel(&thread, p, &sprite, nullptr, nullptr, 0, 0, true);
		if (sprite.X1 < 0 || sprite.X2 > W) abort();
		if (sprite.X1 >= sprite.X2) continue;
		swrenderer::DrawVoxel(&thread, p, &sprite, nullptr, nullptr, lowest, highest, false);
	}
	return 0;
}
