// The status-bar, HUD-font, font and texture natives (statusbarnatives.cpp) and the hook table
// through which they reach the subsystems built later: the status bar core, fonts and 2D drawing,
// and the texture manager. Those fill the hooks at start-up; until then every hook is null, the
// drawing natives draw nothing and the queries give the values of an empty texture manager.
#pragma once

#include <cstdint>

#include "dobject.h"
#include "fstring.h"
#include "name.h"

class FFont;

// A text style of script HUDs: a font with its spacing and shadow.
class DHUDFont : public DObject
{
	DECLARE_CLASS(DHUDFont, DObject)

public:
	FFont *mFont;
	int32_t mSpacing;
	int32_t mMonospacing;
	int32_t mShadowX;
	int32_t mShadowY;
};

// What the natives read of one texture of the texture manager.
struct FNativeTextureInfo
{
	FString Name;
	double DisplayWidth = 0;
	double DisplayHeight = 0;
	int16_t LeftOffset = 0;
	int16_t TopOffset = 0;
	double ScaleX = 1;
	double ScaleY = 1;
	int32_t SourceLump = -1;
	int32_t RealHeight = 0;          // the base texture's real height
	bool HasImageSource = false;
	bool UseGamePalette = false;     // the image source's flag
};

struct FStatusBarNativeHooks
{
	// ---- 2D drawing: the flag of the screen's 2D drawer that a frame's 2D drawing is open ----
	bool (*Is2DDrawingOpen)();

	// ---- status bar core: `statusbar` is the script's status bar object. The drawing hooks are
	// called only while 2D drawing is open; DrawString only with a HUD font that holds a font. ----
	void (*DrawGraphic)(DObject *statusbar, int texid, int flags, int style, int color, int translation, double x,
		double y, double alpha, double boxwidth, double boxheight, double scalex, double scaley, double clipwidth);
	void (*DrawRotated)(DObject *statusbar, int texid, int flags, int color, int translation, int style, double x,
		double y, double angle, double alpha, double scalex, double scaley);
	void (*DrawString)(DObject *statusbar, DHUDFont *font, const FString &text, int flags, int colorrange,
		int wrapwidth, double x, double y, double alpha, double scalex, double scaley, int linespacing,
		int translation, int style);
	void (*Fill)(DObject *statusbar, int color, double x, double y, double w, double h, int flags);
	void (*SetClipRect)(DObject *statusbar, double x, double y, double w, double h, int flags);
	void (*TransformRect)(DObject *statusbar, double &x, double &y, double &w, double &h, int flags);
	void (*StatusbarToRealCoords)(DObject *statusbar, double &x, double &y, double &w, double &h);
	// The status bar's overridable HUD-scale query; two doubles into `scale`.
	void (*GetHUDScale)(DObject *statusbar, double *scale);
	void (*SetSize)(DObject *statusbar, int reltop, int hres, int vres, int hhres, int hvres);
	void (*BeginStatusBar)(DObject *statusbar, int hres, int vres, int reltop, bool forcescaled);
	void (*BeginHUD)(DObject *statusbar, int hres, int vres, bool forcescaled, double alpha);

	// ---- fonts ----
	FFont *(*GetFont)(const char *name);  // finds or loads
	FFont *(*FindFont)(FName name);       // loaded fonts only
	int (*FindFontColor)(FName name);     // 11 for an unknown name
	int (*GetCharWidth)(FFont *font, int code);
	int (*GetHeight)(FFont *font);
	int (*GetDisplacement)(FFont *font);
	int (*GetDefaultKerning)(FFont *font);
	double (*GetBottomAlignOffset)(FFont *font, int code);
	int (*StringWidth)(FFont *font, const char *text, int spacing);
	int (*GetMaxAscender)(FFont *font, const char *text);
	bool (*CanPrint)(FFont *font, const char *text);
	int (*GetCursor)(FFont *font); // the cursor character
	// The glyph texture of a code in a colour range (-1 none): its texture id, 0 when the font
	// has no glyph. `width` (may be null) receives the glyph's width.
	int (*GetGlyph)(FFont *font, int code, int colorrange, int *width);

	// ---- textures ----
	int (*CheckForTexture)(const char *name, int usetype, int flags);
	int (*TextureCount)();
	// False for an empty slot.
	bool (*GetTextureInfo)(int texid, FNativeTextureInfo *info);
	// The id of the texture made from the lump, -1 when none.
	int (*FindTextureForLump)(int lump);
	DObject *(*GetTextureCanvas)(const char *name);
	bool (*OkForLocalization)(int texid, const char *name);
};

// Zero-initialised, so usable from any static initialiser.
extern FStatusBarNativeHooks StatusBarNativeHooks;

// The status bar's number formatting: prefix, then the number clamped to `maxdigits` digits and
// padded to `minsize`.
FString FormatNumber(int number, int minsize, int maxdigits, int flags, const FString &prefix);
