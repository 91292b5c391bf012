// FDrawer2DService: what the earlier libraries (the console's print path, script natives) need
// of the screen and its 2D drawer. The 2D drawing subsystem installs its implementation at
// start-up; until then FNullDrawer2DService answers as a headless program with no screen.
#pragma once

#include <cstdint>

#include "common/utility/services/serviceslot.h"

class FFont;
struct VMValue;

// The trailing tag list of a script draw native: the slots and their types (0 int, 1 float).
struct FScriptDrawTags
{
	const VMValue *Args = nullptr;
	int Count = 0;
	const uint8_t *Types = nullptr;
};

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

	// ---- the screen's script interface (the _Screen natives); colours are 0xAARRGGBB ----
	// The screen's size; 0 × 0 without a screen.
	virtual int ScreenWidth() = 0;
	virtual int ScreenHeight() = 0;
	virtual void SetClipRect(int x, int y, int w, int h) = 0;
	virtual void GetClipRect(int *x, int *y, int *w, int *h) = 0;
	virtual void ClearClipRect() = 0;
	// Stores the new offset and hands back the old one.
	virtual void SetOffset(double x, double y, double *oldx, double *oldy) = 0;
	virtual void SetScreenFade(float fade) = 0;
	virtual void ClearTransform() = 0;
	virtual void ClearScreen() = 0;
	virtual void DrawLine(double x0, double y0, double x1, double y1, uint32_t color, int alpha) = 0;
	virtual void DrawThickLine(double x0, double y0, double x1, double y1, double thickness, uint32_t color,
	                           int alpha) = 0;
	virtual void EnableStencil(bool on) = 0;
	virtual void SetStencil(int offset, int op, int flags) = 0;
	virtual void ClearStencil() = 0;
	virtual void Clear(int left, int top, int right, int bottom, uint32_t color, int palcolor) = 0;
	virtual void Dim(uint32_t color, double amount, int x, int y, int w, int h, int style) = 0;
	virtual void DrawLineFrame(uint32_t color, int x, int y, int w, int h, int thickness) = 0;
	// The virtual-to-real conversion and the full-screen rectangle on the screen's size.
	virtual void VirtualToRealCoords(double &x, double &y, double &w, double &h, double vw, double vh,
	                                 bool vbottom, bool handleaspect) = 0;
	virtual void GetFullscreenRect(double vw, double vh, int mode, double *rect) = 0;
	// The tagged draws; the tag list's errors abort the script.
	virtual void DrawTexture(int texture, bool animate, double x, double y, const FScriptDrawTags &tags) = 0;
	virtual void DrawText(FFont *font, int color, double x, double y, const char *text,
	                      const FScriptDrawTags &tags) = 0;
	virtual void DrawChar(FFont *font, int color, double x, double y, int character,
	                      const FScriptDrawTags &tags) = 0;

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
	void SetClipRect(int, int, int, int) override {}
	// No screen has no clip rectangle: the cleared state.
	void GetClipRect(int *x, int *y, int *w, int *h) override
	{
		*x = *y = 0;
		*w = *h = -1;
	}
	void ClearClipRect() override {}
	void SetOffset(double, double, double *oldx, double *oldy) override { *oldx = *oldy = 0; }
	void SetScreenFade(float) override {}
	void ClearTransform() override {}
	void ClearScreen() override {}
	void DrawLine(double, double, double, double, uint32_t, int) override {}
	void DrawThickLine(double, double, double, double, double, uint32_t, int) override {}
	void EnableStencil(bool) override {}
	void SetStencil(int, int, int) override {}
	void ClearStencil() override {}
	void Clear(int, int, int, int, uint32_t, int) override {}
	void Dim(uint32_t, double, int, int, int, int, int) override {}
	void DrawLineFrame(uint32_t, int, int, int, int, int) override {}
	// Without a screen the coordinates stay as given and the rectangle is empty.
	void VirtualToRealCoords(double &, double &, double &, double &, double, double, bool, bool) override {}
	void GetFullscreenRect(double, double, int, double *rect) override
	{
		rect[0] = rect[1] = rect[2] = rect[3] = 0;
	}
	void DrawTexture(int, bool, double, double, const FScriptDrawTags &) override {}
	void DrawText(FFont *, int, double, double, const char *, const FScriptDrawTags &) override {}
	void DrawChar(FFont *, int, double, double, int, const FScriptDrawTags &) override {}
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
