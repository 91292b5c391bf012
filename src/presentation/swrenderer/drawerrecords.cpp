// The parts of the drawer records every drawer shares: defaults, destination, the light table
// and 32-bit shade of a record, the 8-bit colour tables, and the blend selections of spans and
// walls.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/textures/palette.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/viewport.h"

namespace swrenderer
{
	uint32_t GamePaletteColors[256];
	uint8_t Rgb18ToPalette[262144];

	// Call again whenever GamePalette changes: the colours and the cube are copies that do not
	// follow it.
	void InitDrawerColorTables()
	{
		for (int i = 0; i < 256; i++)
			GamePaletteColors[i] = GamePalette.BaseColors[i] | 0xFF000000u;
		// The blend rows and the 15-bit cube are the palette's inverse tables: made afresh here
		// so they follow the palette the drawers are set up for.
		BuildInverseTables(GamePalette.BaseColors);
		// The cube has 64 levels per channel, 64 * 64 * 64 = 262144 entries; without a loaded
		// palette it is computed from the base colours.
		if (GamePalette.Loaded)
			memcpy(Rgb18ToPalette, GamePalette.ColorCube64(), sizeof(Rgb18ToPalette));
		else
			FillColorCube(GamePalette.BaseColors, 6, Rgb18ToPalette);
	}

	// Without a colormap the translation table is returned instead, and a 32-bit target gets Maps
	// with no row offset. On an 8-bit target, shade 0x140000 with light 4 leaves 16, so the result
	// is row 16, at byte 4096.
	const uint8_t *DrawParams::LightTable(const SceneViewport *viewport) const
	{
		if (colormap == nullptr) return translation;
		if (viewport != nullptr && viewport->Target != nullptr && viewport->Target->IsBgra())
			return colormap->Maps;
		const int32_t distance = light < 24.0f ? int32_t(light * 65536.0f) : 0x180000;
		const int row = std::clamp((shade - distance) >> 16, 0, 31);
		return colormap->Maps + row * 256;
	}

	// The 32-bit counterpart of the row choice in LightTable, giving 256 at full brightness and 8
	// at the darkest. Shade 0x140000 with light 4 gives l = 0.5 and so 128.
	uint32_t ShadeBrightness(float light, int32_t shade)
	{
		double l = (shade / 65536.0 - std::min(double(light), 24.0)) / 32.0;
		// NaN light (a degenerate record) counts as full light rather than reaching the conversion.
		if (!(l > 0.0)) l = 0.0;
		// This is 31/32, the darkest table row, and keeps the result from reaching 0.
		l = std::min(l, 0.96875);
		const int32_t level = int32_t(l * 65536.0);
		return 256 - uint32_t(level >> 8);
	}

	ShadeParams ShadeParams::FromColormap(const DrawParams &params)
	{
		ShadeParams s;
		if (params.colormap == nullptr) return s;
		const uint32_t color = params.colormap->Color, fade = params.colormap->Fade;
		s.lightBlue = uint16_t((color & 255) * 256 / 255);
		s.lightGreen = uint16_t(((color >> 8) & 255) * 256 / 255);
		s.lightRed = uint16_t(((color >> 16) & 255) * 256 / 255);
		s.lightAlpha = uint16_t((color >> 24) * 256 / 255);
		s.fadeBlue = uint16_t(fade & 255);
		s.fadeGreen = uint16_t((fade >> 8) & 255);
		s.fadeRed = uint16_t((fade >> 16) & 255);
		s.fadeAlpha = uint16_t(fade >> 24);
		const int d = params.colormap->Desaturate;
		// The range ends at 254, since 255 * 255 >> 8 is 254, and the -1 of the shaded-alpha
		// records becomes 0.
		s.desaturate = uint16_t(std::min(std::abs(d), 255) * 255 >> 8);
		// All 32 bits of colour and fade are compared, so a record with 0xFF in a top byte takes
		// the full path in ShadeColor.
		s.simpleShade = color == 0x00FFFFFF && fade == 0 && d == 0;
		return s;
	}

	// The brightness b must lie in 0..256, or 256 - b would wrap. The full path desaturates, mixes
	// in the fade and multiplies by the light last: channel 200, no desaturation, fade 100, b 128
	// and light 128 give 150 and then 75.
	uint32_t ShadeColor(uint32_t color, const ShadeParams &shade, uint32_t b)
	{
		uint32_t r = (color >> 16) & 255, g = (color >> 8) & 255, bl = color & 255;
		if (shade.simpleShade)
			return 0xFF000000u | ((r * b) >> 8) << 16 | ((g * b) >> 8) << 8 | ((bl * b) >> 8);
		const uint32_t grey = (r * 77 + g * 143 + bl * 37) >> 8;
		const uint32_t d = shade.desaturate, dark = 256 - b;
		auto channel = [&](uint32_t c, uint32_t lightc, uint32_t fadec)
		{
			const uint32_t m = (c * (256 - d) + grey * d) >> 8;
			return (lightc * ((fadec * dark + m * b) >> 8)) >> 8;
		};
		r = channel(r, shade.lightRed, shade.fadeRed);
		g = channel(g, shade.lightGreen, shade.fadeGreen);
		bl = channel(bl, shade.lightBlue, shade.fadeBlue);
		return 0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(bl, 255u);
	}

	ColumnParams::ColumnParams() : routine(&SWPixelFormatDrawers::ColumnCopy) {}

	void ColumnParams::SetDest(SceneViewport *v, int px, int py)
	{
		dest = v->DestAddress(px, py);
		destY = py;
		viewport = v;
	}

	void SkyParams::SetDest(SceneViewport *v, int px, int py)
	{
		dest = v->DestAddress(px, py);
		destY = py;
		viewport = v;
	}

	SpanParams::SpanParams() : routine(&SWPixelFormatDrawers::SpanCopy) {}

	WallParams::WallParams() : routine(&SWPixelFormatDrawers::WallCopy) {}

	namespace
	{
		// The source row of an additive blend; alphas below 1024 take the all-zero row.
		const uint32_t *AdditiveSourceRow(int32_t alpha)
		{
			// Full alpha 65536 gives 63 and is held at row 62; 32768 gives row 31.
			const int k = (alpha >> 10) - 1;
			return k < 0 ? AlphaColors[0] : AlphaColorsTrimmed[std::min(k, 62)];
		}
	} // namespace

	void SetSpanStyle(SpanParams &p, bool masked, bool additive, int32_t alpha)
	{
		alpha = std::clamp(alpha, 0, 65536);
		if (additive)
		{
			p.routine = masked ? &SWPixelFormatDrawers::SpanMaskAddSat : &SWPixelFormatDrawers::SpanAddSat;
			p.sourceBlend = AdditiveSourceRow(alpha);
			p.destBlend = AlphaColors[64];
			p.sourceAlpha = alpha;
			p.destAlpha = 65536;
		}
		else if (alpha > 65535)
		{
			p.routine = masked ? &SWPixelFormatDrawers::SpanMask : &SWPixelFormatDrawers::SpanCopy;
		}
		else
		{
			p.routine = masked ? &SWPixelFormatDrawers::SpanMaskBlend : &SWPixelFormatDrawers::SpanBlend;
			p.sourceBlend = AlphaColors[alpha >> 10];
			// Rounding this way keeps the two row numbers from adding up to more than 64: alpha
			// 32768 takes rows 32 and 32, alpha 1025 takes rows 1 and 62. The max() puts alpha 0
			// at row 63.
			p.destBlend = AlphaColors[63 - ((std::max(alpha, 1) - 1) >> 10)];
			p.sourceAlpha = alpha;
			p.destAlpha = 65536 - alpha;
		}
	}

	// Masking changes the routine in the opaque case alone. Additive is tested before lit, so lit
	// matters just for translucent walls, which then use the saturating routine with trimmed rows.
	void ChooseWallDrawer(WallParams &p, bool masked, bool additive, int32_t alpha, bool lit)
	{
		alpha = std::clamp(alpha, 0, 65536);
		if (alpha >= 65536 && !additive)
		{
			p.routine = masked ? &SWPixelFormatDrawers::WallMask : &SWPixelFormatDrawers::WallCopy;
		}
		else if (additive)
		{
			p.routine = &SWPixelFormatDrawers::WallAddSat;
			p.sourceBlend = AdditiveSourceRow(alpha);
			p.destBlend = AlphaColors[64];
			p.sourceAlpha = alpha;
			p.destAlpha = 65536;
		}
		else if (lit)
		{
			p.routine = &SWPixelFormatDrawers::WallAddSat;
			p.sourceBlend = AdditiveSourceRow(alpha);
			// Alpha 65535 would give 62 - 63 = -1, hence the clamp; alpha 32768 gives row 31 for
			// both source and destination.
			p.destBlend = AlphaColorsTrimmed[std::clamp(62 - ((std::max(alpha, 1) - 1) >> 10), 0, 62)];
			p.sourceAlpha = alpha;
			p.destAlpha = 65536 - alpha;
		}
		else
		{
			p.routine = &SWPixelFormatDrawers::WallBlend;
			p.sourceBlend = AlphaColors[alpha >> 10];
			p.destBlend = AlphaColors[63 - ((std::max(alpha, 1) - 1) >> 10)];
			p.sourceAlpha = alpha;
			p.destAlpha = 65536 - alpha;
		}
	}

	// This is the same test as in LightTable, so the drawers and the table they are handed agree
	// on the format. A null viewport or target counts as 8-bit.
	SWPixelFormatDrawers &ActiveDrawers(SWPalDrawers &pal, SWTruecolorDrawers &truecolor,
	                                    const SceneViewport *viewport)
	{
		if (viewport != nullptr && viewport->Target != nullptr && viewport->Target->IsBgra())
			return truecolor;
		return pal;
	}

	void DrawSky(SWPixelFormatDrawers &drawers, const SkyParams &params)
	{
		if (params.backSource != nullptr)
			drawers.SkyTwoLayers(params);
		else
			drawers.SkyOneLayer(params);
	}
} // namespace swrenderer
