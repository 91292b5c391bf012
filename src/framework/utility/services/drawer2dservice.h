// FDrawer2DService: what the earlier libraries (the console's print path and its drawing, the
// status bar natives' check of the 2D pass, ACS's screen size) need of the screen and its 2D
// drawer; scripts draw through the 2D drawer's own natives. The 2D drawing subsystem installs its
// implementation at start-up; until then FNullDrawer2DService answers as a headless program with no screen.
#pragma once

#include <cstdint>

#include "framework/utility/services/serviceslot.h"

class FFont;

// The options of the engine's own texture and text draws (the console's), each the draw tag of
// the same name; a field left at its default passes no tag.
struct F2DDrawOptions
{
	// The size the texture is stretched to; 0 keeps its own.
	double DestWidth = 0, DestHeight = 0;
	double Alpha = 1.0;
	// 0xAARRGGBB over the picture, the top byte its amount; 0 none.
	uint32_t ColorOverlay = 0;
	// False draws the texture opaque, its transparent texels included.
	bool Masked = true;
	// A virtual screen of this size (0: the real one), its aspect kept when asked.
	int VirtualWidth = 0, VirtualHeight = 0;
	bool KeepRatio = false;
};

class FDrawer2DService
{
public:
	virtual ~FDrawer2DService() = default;

	// There is a screen to draw notify lines and the console on.
	virtual bool ScreenExists() = 0;
	// A frame's 2D drawing is open (the screen's 2D drawer's flag); drawing calls are made only
	// while it is.
	virtual bool IsDrawingOpen() = 0;

	// The console text scale for a requested "con_scale" value (0: automatic), from the
	// screen's size; callers clamp it to at least 1 (V_GetConsoleScale).
	virtual int GetConsoleScale(int requested) = 0;
	// The draw list's filled rectangles. Colours are 0xAARRGGBB. AddFlatFill repeats the
	// texture over the area from (left, top) to (right, bottom); AddColorOnlyQuad fills
	// width × height at (x, y), with the translucent style when `style` is null.
	virtual void AddFlatFill(int left, int top, int right, int bottom, int texture, int originMode,
	                         uint32_t color, int localOrigin) = 0;
	virtual void AddColorOnlyQuad(int x, int y, int width, int height, uint32_t color, const void *style) = 0;

	// The screen's size; 0 × 0 without a screen.
	virtual int ScreenWidth() = 0;
	virtual int ScreenHeight() = 0;
	// The screen changed size: the screen's drawer takes the new size (and is unlocked) at once,
	// so that what re-fits itself to the screen before the next frame measures the new one.
	virtual void SetScreenSize(int width, int height) = 0;

	// ---- the engine's own draws in their native form (no script, no localised "$" texts) ----
	// A texture by id; an id outside the texture list, or a Null texture, draws nothing.
	virtual void DrawTextureByID(int texture, double x, double y, const F2DDrawOptions &options) = 0;
	// Text in a font and colour range, with its colour escapes; DrawText32Native takes code points
	// (an escape there returns to the untranslated colour) ended by 0.
	virtual void DrawTextNative(FFont *font, int color, double x, double y, const char *text,
	                            const F2DDrawOptions &options) = 0;
	virtual void DrawText32Native(FFont *font, int color, double x, double y, const uint32_t *text,
	                              const F2DDrawOptions &options) = 0;
	// One glyph, whatever its code (escapes and line feeds included).
	virtual void DrawCharNative(FFont *font, int color, double x, double y, int character,
	                            const F2DDrawOptions &options) = 0;
};

class FNullDrawer2DService : public FDrawer2DService
{
public:
	bool ScreenExists() override { return false; }
	bool IsDrawingOpen() override { return false; }
	// The console's fallback screen of 640 × 200 scales by 1 whatever was asked.
	int GetConsoleScale(int) override { return 1; }
	void AddFlatFill(int, int, int, int, int, int, uint32_t, int) override {}
	void AddColorOnlyQuad(int, int, int, int, uint32_t, const void *) override {}
	int ScreenWidth() override { return 0; }
	int ScreenHeight() override { return 0; }
	void SetScreenSize(int, int) override {}
	void DrawTextureByID(int, double, double, const F2DDrawOptions &) override {}
	void DrawTextNative(FFont *, int, double, double, const char *, const F2DDrawOptions &) override {}
	void DrawText32Native(FFont *, int, double, double, const uint32_t *, const F2DDrawOptions &) override {}
	void DrawCharNative(FFont *, int, double, double, int, const F2DDrawOptions &) override {}
};

// The clean scale factors and sizes, set by the video-mode set-up (at least 1 before it) and read by
// scripts under the same names.
extern int CleanXfac, CleanYfac, CleanWidth, CleanHeight;
extern int CleanXfac_1, CleanYfac_1, CleanWidth_1, CleanHeight_1;

inline constinit FNullDrawer2DService NullDrawer2DService;
inline constinit TServiceSlot<FDrawer2DService> Drawer2DService{NullDrawer2DService};

// The integer text scale of the console and the statistics pages, at least 1.
inline int V_GetConsoleScale(FDrawer2DService &drawer, int requested)
{
	const int scale = drawer.GetConsoleScale(requested);
	return scale > 0 ? scale : 1;
}
