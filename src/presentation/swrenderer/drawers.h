// The drawer interface of the software renderer: the parameter records the wall, plane and
// sprite code fill, and SWPixelFormatDrawers, the forty slots that turn one record into pixels.
// SWPalDrawers writes 8-bit palette indices, SWTruecolorDrawers 32-bit BGRA pixels; every render
// thread owns one of each and calls the set matching its target's format.
#pragma once

#include <cstdint>

#include "framework/textures/colorutils.h"
#include "framework/utility/vectors.h"

struct FLightColormap;
struct FLightNode;
struct SceneViewport;
class DCanvas;

namespace swrenderer
{
	class SceneThreadContext;
	class SWPixelFormatDrawers;

	// Widest view the per-pixel arrays of the drawers and the scene are sized for.
	constexpr int MaxViewWidth = 12000;

	struct ColumnParams;
	struct SpanParams;
	struct WallParams;

	using ColumnRoutine = void (SWPixelFormatDrawers::*)(const ColumnParams &);
	using SpanRoutine = void (SWPixelFormatDrawers::*)(const SpanParams &);
	using WallRoutine = void (SWPixelFormatDrawers::*)(const WallParams &);

	// The head every record starts with: which light table (8 bits) or shade (32 bits) applies.
	struct DrawParams
	{
		FLightColormap *colormap = nullptr; // null: `translation` is the light table (a fixed colormap)
		float light = 0;                    // distance term in light-table rows; 24 and above count as 24
		int32_t shade = 0;                  // 16.16 light-table row before the distance term
		const uint8_t *translation = nullptr;

		// The 256-byte light table of the record for an 8-bit target; on a true-colour target the
		// colormap's first table (those drawers shade through ShadeParams).
		const uint8_t *LightTable(const SceneViewport *viewport) const;
	};

	struct ColumnParams : DrawParams
	{
		uint8_t *dest = nullptr;
		int32_t destY = 0;
		int32_t count = 0; // pixels downwards; 0 or less writes nothing
		int32_t textureStep = 0;
		int32_t texturePos = 0;    // 8-bit: texel row texturePos >> 16
		int32_t filterWeight = 0;  // 32-bit: weight 0..15 of source2
		int32_t textureHeight = 0; // 32-bit: texels in the column
		const void *source = nullptr;
		const void *source2 = nullptr; // 32-bit: neighbouring column for filtered sampling
		bool indexedSource = false;    // the source holds palette indices even on a 32-bit target
		const uint32_t *sourceBlend = nullptr;
		const uint32_t *destBlend = nullptr;
		int32_t sourceAlpha = 65536; // 16.16
		int32_t destAlpha = 0;       // 16.16
		int32_t x = 0;
		int32_t top = 0;
		int32_t bottom = 0; // inclusive
		int32_t fillIndex = 0;
		uint32_t fillColor = 0;          // 0x00RRGGBB
		uint32_t fillPacked = 0;         // packed form, already scaled by the source alpha
		uint32_t fillColorAlpha = 0;     // 0xAARRGGBB
		uint32_t dynamicLight = 0;       // 0x00RRGGBB added by ColumnCopy; 0 = none
		ColumnRoutine routine = nullptr; // ColumnCopy from the constructor
		SceneViewport *viewport = nullptr;

		ColumnParams();
		// dest, destY and viewport for view-window pixel (x, y).
		void SetDest(SceneViewport *v, int x, int y);
		// Calls the chosen slot on a drawer set.
		void DrawWith(SWPixelFormatDrawers &drawers) const;
	};

	struct SkyParams : DrawParams
	{
		uint8_t *dest = nullptr;
		int32_t destY = 0;
		int32_t count = 0;
		const void *frontSource = nullptr;
		const void *backSource = nullptr;
		uint32_t frontHeight = 0;
		uint32_t backHeight = 1;
		int32_t texturePos = 0; // 1 << 24 is one texture height
		int32_t textureStep = 0;
		uint32_t topColor = 0;    // 0xAARRGGBB
		uint32_t bottomColor = 0; // 0xAARRGGBB
		bool fadeSky = false;
		SceneViewport *viewport = nullptr;

		void SetDest(SceneViewport *v, int x, int y);
	};

	// Dynamic lights as the drawers see them: a colour and four floats whose meaning depends on the
	// surface kind.
	struct ColumnLight
	{
		uint32_t color = 0;        // 0x00RRGGBB
		float distanceSquared = 0; // squared horizontal distance to the column
		float normalTerm = 0;      // distance along the wall normal (0 = no normal term)
		float height = 0;          // light height relative to the eye
		float falloff = 0;         // 128 / radius
	};

	struct SpanLight
	{
		uint32_t color = 0;
		float x = 0;               // view-space x
		float distanceSquared = 0; // in the other two axes
		float normalTerm = 0;
		float falloff = 0;
	};

	struct SlopeLight
	{
		uint32_t color = 0;
		float x = 0;
		float y = 0; // height relative to the eye
		float depth = 0;
		float falloff = 0; // negative: distance term only
	};

	// One row y from x1 to x2 inclusive.
	struct SpanParams : DrawParams
	{
		float normal[3] = {};
		float viewPos[3] = {};
		float viewPosStep[3] = {};
		const void *lights = nullptr; // SpanLight (flat) or SlopeLight (sloped) entries
		int32_t lightCount = 0;
		SpanRoutine routine = nullptr;
		int32_t y = 0;
		int32_t x1 = 0, x2 = 0;
		int32_t textureWidth = 0, textureHeight = 0;
		int32_t textureWidthBits = 0, textureHeightBits = 0;
		const void *source = nullptr; // column by column: texel (u, v) at u * height + v
		bool mipmapped = false;
		uint32_t xPos = 0, yPos = 0; // 2^32 is one whole width or height
		int32_t xStep = 0, yStep = 0;
		const uint32_t *sourceBlend = nullptr;
		const uint32_t *destBlend = nullptr;
		int32_t sourceAlpha = 65536;
		int32_t destAlpha = 0;
		int32_t fillIndex = 0;
		double lod = 0;
		SceneViewport *viewport = nullptr;

		SpanParams();
		void DrawWith(SWPixelFormatDrawers &drawers) const;
	};

	// One run of wall columns [x1, x2).
	struct WallParams : DrawParams
	{
		int32_t x1 = 0, x2 = 0;
		const int16_t *topRows = nullptr;    // first row drawn, per screen column
		const int16_t *bottomRows = nullptr; // row after the last, per screen column
		float wallStartX = 0, wallStartDepth = 0, wallEndX = 0, wallEndDepth = 0;
		float screenStartDepth = 0, screenEndDepth = 0;
		int16_t screenStartColumn = 0, screenEndColumn = 0;
		float uOrigin = 0, uPerColumn = 0, uPerRow = 0;
		float vOrigin = 0, vPerColumn = 0, vPerRow = 0;
		float wOrigin = 0, wPerColumn = 0, wPerRow = 0;
		float mapCenterX = 0;
		FLightNode *lights = nullptr; // the side's dynamic lights
		float columnLight = 0;
		float columnLightStep = 0;
		int32_t textureWidth = 0, textureHeight = 0;
		int32_t fracBits = 0;
		bool mipmapped = false;
		const void *pixels = nullptr;
		uint8_t flags = 0; // bit 0: the view is mirrored
		bool fixedLight = false;
		float centerX = 0, centerY = 0, focalY = 0;
		float viewX = 0, viewY = 0, viewZ = 0;
		float viewRotation[4] = {}; // view x = r0 dx - r1 dy, depth = r2 dx + r3 dy
		WallRoutine routine = nullptr;
		const uint32_t *sourceBlend = nullptr;
		const uint32_t *destBlend = nullptr;
		int32_t sourceAlpha = 65536;
		int32_t destAlpha = 0;
		SceneViewport *viewport = nullptr;

		WallParams();
		void DrawWith(SWPixelFormatDrawers &drawers) const;
	};

	// The working state of one wall column piece, kept in the drawer object.
	struct WallColumnState
	{
		float normalX = 0, normalY = 0, normalZero = 0;
		float viewX = 0, viewDepth = 0;
		float rowHeight = 0;
		float rowHeightStep = 0;
		ColumnLight lights[16];
		int32_t lightCount = 0;
		const WallParams *wall = nullptr;
		uint8_t *dest = nullptr;
		int32_t destY = 0;
		int32_t count = 0;
		uint32_t textureStep = 0, texturePos = 0; // fracBits fraction bits
		int32_t textureHeight = 0;
		const void *source = nullptr;
		const void *source2 = nullptr;
		int32_t fracBits = 0;
		float light = 0;
		int32_t shade = 0;
	};

	// A rectangle of one voxel colour per row; x and y are canvas coordinates.
	struct VoxelRun
	{
		int32_t x = 0;
		int32_t y = 0;
		uint16_t width = 0;
		uint16_t height = 0;
		int32_t texturePos = 0; // 16.16 index into voxels
		int32_t textureStep = 0;
		const uint8_t *voxels = nullptr;
		int32_t voxelCount = 0;
	};

	// The 32-bit light of a record.
	struct ShadeParams
	{
		uint16_t lightAlpha = 256, lightRed = 256, lightGreen = 256, lightBlue = 256; // 0..256
		uint16_t fadeAlpha = 256, fadeRed = 0, fadeGreen = 0, fadeBlue = 0;           // 0..255
		uint16_t desaturate = 0;                                                      // 0..254
		bool simpleShade = true;

		static ShadeParams FromColormap(const DrawParams &params);
	};

	// The 32-bit light multiplier of a light and shade: 256 full light down to 8.
	uint32_t ShadeBrightness(float light, int32_t shade);

	// One 0xAARRGGBB colour shaded with brightness b (8..256); alpha 0xFF.
	uint32_t ShadeColor(uint32_t color, const ShadeParams &shade, uint32_t brightness);

	// The forty slots. Every drawing slot draws one record synchronously on the calling thread and
	// touches nothing outside the column, span, run or rectangles the record names.
	class SWPixelFormatDrawers
	{
	public:
		// `viewport` is the thread's own viewport (read by the particle columns, which take no record).
		SWPixelFormatDrawers(SceneThreadContext *thread, SceneViewport *viewport)
		    : Thread(thread), Viewport(viewport)
		{
		}
		virtual ~SWPixelFormatDrawers() = default;

		virtual void WallCopy(const WallParams &) = 0;
		virtual void WallMask(const WallParams &) = 0;
		virtual void WallBlend(const WallParams &) = 0;
		virtual void WallAddSat(const WallParams &) = 0;
		virtual void WallSubSat(const WallParams &) = 0;
		virtual void WallRevSubSat(const WallParams &) = 0;
		virtual void SkyOneLayer(const SkyParams &) = 0;
		virtual void SkyTwoLayers(const SkyParams &) = 0;
		virtual void ColumnCopy(const ColumnParams &) = 0;
		virtual void ColumnFill(const ColumnParams &) = 0;
		virtual void ColumnFillBlend(const ColumnParams &) = 0;
		virtual void ColumnFillAddSat(const ColumnParams &) = 0;
		virtual void ColumnFillSubSat(const ColumnParams &) = 0;
		virtual void ColumnFillRevSubSat(const ColumnParams &) = 0;
		virtual void ColumnFuzz(const ColumnParams &) = 0;
		virtual void ColumnBlend(const ColumnParams &) = 0;
		virtual void ColumnCopyRemap(const ColumnParams &) = 0;
		virtual void ColumnBlendRemap(const ColumnParams &) = 0;
		virtual void ColumnStencil(const ColumnParams &) = 0;
		virtual void ColumnStencilAddSat(const ColumnParams &) = 0;
		virtual void ColumnAddSat(const ColumnParams &) = 0;
		virtual void ColumnAddSatRemap(const ColumnParams &) = 0;
		virtual void ColumnSubSat(const ColumnParams &) = 0;
		virtual void ColumnSubSatRemap(const ColumnParams &) = 0;
		virtual void ColumnRevSubSat(const ColumnParams &) = 0;
		virtual void ColumnRevSubSatRemap(const ColumnParams &) = 0;
		virtual void VoxelRuns(const ColumnParams &, const VoxelRun *runs, int count) = 0;
		virtual void SpanCopy(const SpanParams &) = 0;
		virtual void SpanMask(const SpanParams &) = 0;
		virtual void SpanBlend(const SpanParams &) = 0;
		virtual void SpanMaskBlend(const SpanParams &) = 0;
		virtual void SpanAddSat(const SpanParams &) = 0;
		virtual void SpanMaskAddSat(const SpanParams &) = 0;
		virtual void SpanFill(const SpanParams &) = 0;
		// A perspective-correct row of a sloped plane: a, u, v are the plane's gradients (depth and
		// texture coordinates times depth for a screen offset from the centre).
		virtual void SlopeSpan(const SpanParams &, const FVector3 &a, const FVector3 &u, const FVector3 &v,
		                       bool planeShade, float planeLightScale, int32_t planeLight, int32_t xOffset,
		                       int32_t yOffset, FLightColormap *baseColormap) = 0;
		virtual void PlaneRowFill(const SpanParams &) = 0;
		virtual void RowFogShade(const SpanParams &) = 0;
		// One column of a particle at view-window (x, y): colour 0x00RRGGBB, alpha 0..256, the
		// horizontal shape position 16.16 in 0..64.
		virtual void ParticleColumn(int32_t x, int32_t y, int32_t count, uint32_t color, uint32_t alpha,
		                            int32_t shapePos) = 0;

		// Takes the frame's fuzz position; the thread calls it before each view it draws, so the
		// classic pattern advances per thread and no thread writes another's position.
		void StartFuzzFrame();

		SceneThreadContext *Thread;
		SceneViewport *Viewport;
		int32_t FuzzPos = 0;
	};

	class SWPalDrawers : public SWPixelFormatDrawers
	{
	public:
		using SWPixelFormatDrawers::SWPixelFormatDrawers;
		void WallCopy(const WallParams &) override;
		void WallMask(const WallParams &) override;
		void WallBlend(const WallParams &) override;
		void WallAddSat(const WallParams &) override;
		void WallSubSat(const WallParams &) override;
		void WallRevSubSat(const WallParams &) override;
		void SkyOneLayer(const SkyParams &) override;
		void SkyTwoLayers(const SkyParams &) override;
		void ColumnCopy(const ColumnParams &) override;
		void ColumnFill(const ColumnParams &) override;
		void ColumnFillBlend(const ColumnParams &) override;
		void ColumnFillAddSat(const ColumnParams &) override;
		void ColumnFillSubSat(const ColumnParams &) override;
		void ColumnFillRevSubSat(const ColumnParams &) override;
		void ColumnFuzz(const ColumnParams &) override;
		void ColumnBlend(const ColumnParams &) override;
		void ColumnCopyRemap(const ColumnParams &) override;
		void ColumnBlendRemap(const ColumnParams &) override;
		void ColumnStencil(const ColumnParams &) override;
		void ColumnStencilAddSat(const ColumnParams &) override;
		void ColumnAddSat(const ColumnParams &) override;
		void ColumnAddSatRemap(const ColumnParams &) override;
		void ColumnSubSat(const ColumnParams &) override;
		void ColumnSubSatRemap(const ColumnParams &) override;
		void ColumnRevSubSat(const ColumnParams &) override;
		void ColumnRevSubSatRemap(const ColumnParams &) override;
		void VoxelRuns(const ColumnParams &, const VoxelRun *runs, int count) override;
		void SpanCopy(const SpanParams &) override;
		void SpanMask(const SpanParams &) override;
		void SpanBlend(const SpanParams &) override;
		void SpanMaskBlend(const SpanParams &) override;
		void SpanAddSat(const SpanParams &) override;
		void SpanMaskAddSat(const SpanParams &) override;
		void SpanFill(const SpanParams &) override;
		void SlopeSpan(const SpanParams &, const FVector3 &a, const FVector3 &u, const FVector3 &v,
		               bool planeShade, float planeLightScale, int32_t planeLight, int32_t xOffset,
		               int32_t yOffset, FLightColormap *baseColormap) override;
		void PlaneRowFill(const SpanParams &) override;
		void RowFogShade(const SpanParams &) override;
		void ParticleColumn(int32_t x, int32_t y, int32_t count, uint32_t color, uint32_t alpha,
		                    int32_t shapePos) override;

		const uint8_t *PixelColormaps[MaxViewWidth] = {};
		WallColumnState Wall;
	};

	class SWTruecolorDrawers : public SWPixelFormatDrawers
	{
	public:
		using SWPixelFormatDrawers::SWPixelFormatDrawers;
		void WallCopy(const WallParams &) override;
		void WallMask(const WallParams &) override;
		void WallBlend(const WallParams &) override;
		void WallAddSat(const WallParams &) override;
		void WallSubSat(const WallParams &) override;
		void WallRevSubSat(const WallParams &) override;
		void SkyOneLayer(const SkyParams &) override;
		void SkyTwoLayers(const SkyParams &) override;
		void ColumnCopy(const ColumnParams &) override;
		void ColumnFill(const ColumnParams &) override;
		void ColumnFillBlend(const ColumnParams &) override;
		void ColumnFillAddSat(const ColumnParams &) override;
		void ColumnFillSubSat(const ColumnParams &) override;
		void ColumnFillRevSubSat(const ColumnParams &) override;
		void ColumnFuzz(const ColumnParams &) override;
		void ColumnBlend(const ColumnParams &) override;
		void ColumnCopyRemap(const ColumnParams &) override;
		void ColumnBlendRemap(const ColumnParams &) override;
		void ColumnStencil(const ColumnParams &) override;
		void ColumnStencilAddSat(const ColumnParams &) override;
		void ColumnAddSat(const ColumnParams &) override;
		void ColumnAddSatRemap(const ColumnParams &) override;
		void ColumnSubSat(const ColumnParams &) override;
		void ColumnSubSatRemap(const ColumnParams &) override;
		void ColumnRevSubSat(const ColumnParams &) override;
		void ColumnRevSubSatRemap(const ColumnParams &) override;
		void VoxelRuns(const ColumnParams &, const VoxelRun *runs, int count) override;
		void SpanCopy(const SpanParams &) override;
		void SpanMask(const SpanParams &) override;
		void SpanBlend(const SpanParams &) override;
		void SpanMaskBlend(const SpanParams &) override;
		void SpanAddSat(const SpanParams &) override;
		void SpanMaskAddSat(const SpanParams &) override;
		void SpanFill(const SpanParams &) override;
		void SlopeSpan(const SpanParams &, const FVector3 &a, const FVector3 &u, const FVector3 &v,
		               bool planeShade, float planeLightScale, int32_t planeLight, int32_t xOffset,
		               int32_t yOffset, FLightColormap *baseColormap) override;
		void PlaneRowFill(const SpanParams &) override;
		void RowFogShade(const SpanParams &) override;
		void ParticleColumn(int32_t x, int32_t y, int32_t count, uint32_t color, uint32_t alpha,
		                    int32_t shapePos) override;

		WallColumnState Wall;
	};

	inline void ColumnParams::DrawWith(SWPixelFormatDrawers &drawers) const
	{
		(drawers.*routine)(*this);
	}
	inline void SpanParams::DrawWith(SWPixelFormatDrawers &drawers) const
	{
		(drawers.*routine)(*this);
	}
	inline void WallParams::DrawWith(SWPixelFormatDrawers &drawers) const
	{
		(drawers.*routine)(*this);
	}

	// The colour tables the 8-bit blends go through, refreshed from the game palette by
	// InitDrawerColorTables; read-only while anything draws. The blend rows and the 15-bit cube
	// are the palette's own inverse tables, not copies of them.
	extern uint32_t GamePaletteColors[256]; // 0xAARRGGBB
	extern uint8_t Rgb18ToPalette[262144];  // r6 * 4096 + g6 * 64 + b6
	// r5 * 1024 + g5 * 32 + b5
	inline uint8_t (&Rgb15ToPalette)[32 * 32 * 32] = ColorCube32;
	// Packed colour i scaled by a / 64.
	inline uint32_t (&AlphaColors)[65][256] = BlendColorTable;
	// Row k + 1 masked with 0x3FEFFBFF.
	inline uint32_t *const *const AlphaColorsTrimmed = BlendColorRows + 1;
	// (255 - c) scaled, masked.
	inline uint32_t (&InverseAlphaColors)[65][256] = InverseBlendColorTable;
	void InitDrawerColorTables();

	// --- Set-up and dispatch: the style choices between the renderers and the drawers -------------

	// Span blend selection: routine, blend rows and alphas for a span.
	void SetSpanStyle(SpanParams &params, bool masked, bool additive, int32_t alpha);
	// Wall blend selection; `lit` is true when the wall has dynamic lights.
	void ChooseWallDrawer(WallParams &params, bool masked, bool additive, int32_t alpha, bool lit);
	// The drawer set matching the viewport's target format.
	SWPixelFormatDrawers &ActiveDrawers(SWPalDrawers &pal, SWTruecolorDrawers &truecolor,
	                                    const SceneViewport *viewport);
	// The sky's slot: two layers when a back column is set.
	void DrawSky(SWPixelFormatDrawers &drawers, const SkyParams &params);
} // namespace swrenderer
