// The natives of script status bars (StatusBarCore), HUD fonts (HUDFont.Create), fonts (Font) and
// the texture manager (TexMan). Drawing is allowed only while a frame's 2D drawing is open; the
// work itself is done by the status bar, font and texture subsystems through their service
// interfaces.
#include "framework/statusbar/statusbarnatives.h"

#include <cmath>

#include "framework/console/enginehooks.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// Exposes status bar, font and texture work to scripts as small static handlers that convert
// arguments, check preconditions and pass the call to a service, with the registration tables at
// the end tying each handler to its script name. The handlers keep no state between calls. Drawing
// handlers go through CheckDrawing first, while the clip, transform, scale and size calls do not.
// Drawing by image name resolves the name to a texture id and then runs the by-id handler. Texture
// queries that start from an id pass through TextureInfo, so an id outside the manager's range
// gives -1, false or an empty name instead of reaching the service.
IMPLEMENT_CLASS(DHUDFont, false, false)
DEFINE_NATIVE_FIELD(DHUDFont, mFont);

namespace
{
	// Widths beyond this would make the formatter ask for gigabytes.
	constexpr int MaxNumberWidth = 65536;

	// Called at the top of the drawing handlers, before any lookup or service call. The exception
	// leaves the handler, so nothing after the check runs when no 2D drawing is open.
	void CheckDrawing()
	{
		if (!Drawer2DService->IsDrawingOpen())
		{
			ThrowAbortException(X_OTHER, "Attempt to draw to screen outside a draw function");
		}
	}

	// Negative ids never are; others when the manager has a texture in that slot.
	bool TextureInfo(int texid, FNativeTextureInfo &info)
	{
		// The unsigned casts fold two tests into one: -1 becomes 4294967295, which is past any
		// count, so negative ids and ids beyond the last slot are refused together.
		if (unsigned(texid) >= unsigned(TextureService->Count()))
		{
			return false;
		}
		// Can still be false for an id in range, so callers must test the result before they read
		// info.
		return TextureService->GetInfo(texid, &info);
	}

	// A "$" text names a string-table entry when the script asks for localisation.
	FString Localized(const FString &text, bool localize)
	{
		if (localize && text.GetText()[0] == '$')
		{
			// The + 1 skips the dollar sign: "$OK" is looked up as "OK". Without the localize
			// argument the same text comes back with its dollar sign.
			return GStringTable.GetString(text.GetText() + 1);
		}
		return text;
	}
} // namespace

// Works in a fixed order: blank zero, width check, clamp, then padding. Bit 1 of flags asks for an
// empty result on zero and bit 2 for zero padding instead of spaces. The prefix is put in front of
// the padded number and does not count towards minsize.
FString FormatNumber(int number, int minsize, int maxdigits, int flags, const FString &prefix)
{
	// Tested before the width, so a blanked zero returns empty even when minsize is over the
	// limit. The prefix is dropped as well.
	if (number == 0 && (flags & 1))
	{
		return FString();
	}
	if (minsize > MaxNumberWidth)
	{
		ThrowAbortException(X_FORMAT_ERROR, "Field width %d too large for FormatNumber.", minsize);
	}
	// Other values of maxdigits mean no clamping. Nine is the largest that works here, because ten
	// would need a limit of 10000000000, which does not fit an int.
	if (maxdigits >= 1 && maxdigits <= 9)
	{
		int limit = 1;
		for (int i = 0; i < maxdigits; i++)
			limit *= 10;
		const int high = limit - 1;
		// The minus sign takes one of the digits: with maxdigits 3 the limit is 1000, so the range
		// is -99 to 999 and -250 becomes -99. With maxdigits 1 that formula would give 0, so -1 is
		// used as the lower end instead.
		const int low = maxdigits == 1 ? -1 : -(limit / 10 - 1);
		number = number > high ? high : number < low ? low : number;
	}
	FString out;
	// A width of 1 or less, negative ones included, means no padding. This also keeps a negative
	// width from reaching the star in the format, where printf rules would read it as left
	// alignment.
	if (minsize <= 1)
	{
		out.Format("%s%d", prefix.GetText(), number);
	}
	else if (flags & 2)
	{
		// Zeros go between the sign and the digits: minsize 5 turns -42 into -0042, and a prefix
		// of "x" makes it x-0042.
		out.Format("%s%0*d", prefix.GetText(), minsize, number);
	}
	else
	{
		out.Format("%s%*d", prefix.GetText(), minsize, number);
	}
	return out;
}

// ---- StatusBarCore ----

// The images by name look their texture up as TexMan.CheckForTexture does.
static int TexMan_CheckForTexture(const FString &name, int usetype, int flags);

// Takes the arguments in script order; the service wants them in another one, with flags, style,
// color and translation ahead of the coordinates. Keep the two lists matched by meaning when
// either changes, since many neighbours share a type and a swap would still compile.
static void SBar_DrawTexture(DObject *self, int texid, double x, double y, int flags, double alpha, double w,
                             double h, double scaleX, double scaleY, int style, int color, int translation,
                             double clipwidth)
{
	CheckDrawing();
	StatusBarService->DrawGraphic(self, texid, flags, style, color, translation, x, y, alpha, w, h, scaleX,
	                              scaleY, clipwidth);
}

static void SBar_DrawImage(DObject *self, const FString &name, double x, double y, int flags, double alpha,
                           double w, double h, double scaleX, double scaleY, int style, int color,
                           int translation, double clipwidth)
{
	// Outside a draw function the call is refused before the name is looked up.
	CheckDrawing();
	// The lookup result is passed on unchecked, so a name without a texture reaches the service as
	// whatever id the lookup gave. SBar_DrawTexture repeats the drawing check, which does no harm
	// here.
	SBar_DrawTexture(self, TexMan_CheckForTexture(name, 0, 1), x, y, flags, alpha, w, h, scaleX, scaleY,
	                 style, color, translation, clipwidth);
}

static void SBar_DrawTextureRotated(DObject *self, int texid, double x, double y, int flags, double angle,
                                    double alpha, double scaleX, double scaleY, int style, int color,
                                    int translation)
{
	CheckDrawing();
	// Here color and translation come before style, unlike in DrawGraphic above.
	StatusBarService->DrawRotated(self, texid, flags, color, translation, style, x, y, angle, alpha, scaleX,
	                              scaleY);
}

static void SBar_DrawImageRotated(DObject *self, const FString &name, double x, double y, int flags,
                                  double angle, double alpha, double scaleX, double scaleY, int style,
                                  int color, int translation)
{
	CheckDrawing();
	SBar_DrawTextureRotated(self, TexMan_CheckForTexture(name, 0, 1), x, y, flags, angle, alpha, scaleX,
	                        scaleY, style, color, translation);
}

static void SBar_DrawString(DObject *self, DHUDFont *font, const FString &text, double x, double y, int flags,
                            int colorrange, double alpha, int wrapwidth, int linespacing, double scaleX,
                            double scaleY, int translation, int style)
{
	// The checks run from the argument to the frame to the font's content: a null HUD font is
	// reported even outside a draw function, and mFont is read only after font is known to exist.
	if (font == nullptr)
	{
		ThrowNullParamError("\"font\"");
	}
	CheckDrawing();
	// HUDFont.Create accepts a null font, so an object can arrive here with no font inside; it
	// ends as a nil read in the script.
	if (font->mFont == nullptr)
	{
		ThrowAbortException(X_READ_NIL, nullptr);
	}
	StatusBarService->DrawString(self, font, text, flags, colorrange, wrapwidth, x, y, alpha, scaleX, scaleY,
	                             linespacing, translation, style);
}

static void SBar_Fill(DObject *self, int color, double x, double y, double w, double h, int flags)
{
	CheckDrawing();
	StatusBarService->Fill(self, color, x, y, w, h, flags);
}

static void SBar_SetClipRect(DObject *self, double x, double y, double w, double h, int flags)
{
	// Needs no open drawing, as it passes on a rectangle and draws nothing itself.
	StatusBarService->SetClipRect(self, x, y, w, h, flags);
}

// The rectangle comes back as four results.
static void SBar_TransformRect(DObject *self, double x, double y, double w, double h, int flags,
                               TNativeResult<double> rx, TNativeResult<double> ry, TNativeResult<double> rw,
                               TNativeResult<double> rh)
{
	*rx = x;
	*ry = y;
	*rw = w;
	*rh = h;
	// The results are filled with the input first because the service is handed the result slots
	// themselves and works from what they hold.
	StatusBarService->TransformRect(self, *rx, *ry, *rw, *rh, flags);
}

static void SBar_StatusbarToRealCoords(DObject *self, double x, double y, double w, double h,
                                       TNativeResult<double> rx, TNativeResult<double> ry,
                                       TNativeResult<double> rw, TNativeResult<double> rh)
{
	*rx = x;
	*ry = y;
	*rw = w;
	*rh = h;
	// Uses the same fill-then-convert pattern as SBar_TransformRect, but without a flags word.
	StatusBarService->StatusbarToRealCoords(self, *rx, *ry, *rw, *rh);
}

static void SBar_GetHUDScale(DObject *self, TNativeResult<DVector2> scale)
{
	// Starts at a scale of 1 on both axes, so the result is defined even if the service writes
	// nothing.
	double s[2] = {1, 1};
	StatusBarService->GetHUDScale(self, s);
	*scale = DVector2(s[0], s[1]);
}

static void SBar_SetSize(DObject *self, int reltop, int hres, int vres, int hhres, int hvres)
{
	StatusBarService->SetSize(self, reltop, hres, vres, hhres, hvres);
}

static void SBar_BeginStatusBar(DObject *self, bool forcescaled, int hres, int vres, int reltop)
{
	// The script passes forcescaled first and reltop last, while the service takes the sizes, then
	// reltop, then forcescaled.
	StatusBarService->BeginStatusBar(self, hres, vres, reltop, forcescaled);
}

static void SBar_BeginHUD(DObject *self, double alpha, bool forcescaled, int hres, int vres)
{
	// Alpha moves from the first script argument to the last service argument.
	StatusBarService->BeginHUD(self, hres, vres, forcescaled, alpha);
}

static void SBar_FormatNumber(int number, int minsize, int maxdigits, int flags, const FString &prefix,
                              TNativeResult<FString> result)
{
	*result = FormatNumber(number, minsize, maxdigits, flags, prefix);
}

// ---- HUDFont ----

// A null font is stored as it is: drawing with it is what fails.
static DHUDFont *HUDFont_Create(FFont *font, int spacing, int monospacing, int shadowx, int shadowy)
{
	// DHUDFont declares its fields without initial values, so each of the five has to be set here
	// before the object goes back to the script.
	auto hudfont = new DHUDFont;
	hudfont->mFont = font;
	hudfont->mSpacing = spacing;
	hudfont->mMonospacing = monospacing;
	hudfont->mShadowX = shadowx;
	hudfont->mShadowY = shadowy;
	return hudfont;
}

// ---- Font ----

static FFont *Font_GetFont(int name)
{
	// The script passes a name index. GetFont wants the text, so the index is turned back into its
	// characters, while FindFont below takes the index as it is.
	return FontService->GetFont(FName(ENamedName(name)).GetChars());
}

static FFont *Font_FindFont(int name)
{
	return FontService->FindFont(ENamedName(name));
}

static int Font_FindFontColor(int name)
{
	return FontService->FindFontColor(ENamedName(name));
}

static int Font_GetCharWidth(FFont *font, int code)
{
	return FontService->CharWidth(font, code);
}

static int Font_GetHeight(FFont *font)
{
	return FontService->Height(font);
}

static int Font_GetDisplacement(FFont *font)
{
	return FontService->Displacement(font);
}

static int Font_GetDefaultKerning(FFont *font)
{
	return FontService->DefaultKerning(font);
}

static double Font_GetBottomAlignOffset(FFont *font, int code)
{
	return FontService->BottomAlignOffset(font, code);
}

static int Font_StringWidth(FFont *font, const FString &text, bool localize)
{
	// Localisation comes before measuring: the width wanted is that of the looked-up text, not of
	// its "$" key. The local copy also keeps the characters alive during the service call.
	const FString s = Localized(text, localize);
	return FontService->StringWidth(font, s.GetText(), 0);
}

static int Font_GetMaxAscender(FFont *font, const FString &text, bool localize)
{
	const FString s = Localized(text, localize);
	return FontService->MaxAscender(font, s.GetText());
}

static bool Font_CanPrint(FFont *font, const FString &text, bool localize)
{
	const FString s = Localized(text, localize);
	return FontService->CanPrint(font, s.GetText());
}

static void Font_GetCursor(FFont *font, TNativeResult<FString> result)
{
	// Code 0 means no cursor character and gives an empty string; any other code becomes a string
	// of one character.
	const int c = FontService->Cursor(font);
	*result = c != 0 ? FString(char(c)) : FString();
}

// Shared by the handlers that need a glyph's texture id. The width pointer may be left out by
// callers that want only the id; they treat an id of 0 or less as no glyph.
static int Glyph(FFont *font, int code, int colorrange, int *width = nullptr)
{
	return FontService->Glyph(font, code, colorrange, width);
}

static int Font_GetGlyphHeight(FFont *font, int code)
{
	FNativeTextureInfo info;
	const int texid = Glyph(font, code, 11);
	// The cast cuts off the fraction, so a display height of 7.9 gives 7, whereas TexMan_GetSize
	// rounds to the nearest whole number.
	return texid > 0 && TextureService->GetInfo(texid, &info) ? int(info.DisplayHeight) : 0;
}

static double Font_GetDisplayTopOffset(FFont *font, int code)
{
	FNativeTextureInfo info;
	const int texid = Glyph(font, code, -1);
	if (texid > 0 && TextureService->GetInfo(texid, &info))
	{
		// The stored offset is in texels, so it is divided by the texture's scale: an offset of 6
		// at scale 2 gives 3. The division is done in single precision and only then widened.
		return double(float(info.TopOffset) / float(info.ScaleY));
	}
	return 0;
}

// Both results: the glyph's texture id (0 without one) and the code's character width.
static int Font_GetChar(FFont *font, int code, TNativeResult<int> width)
{
	// The width is asked for separately below, so a code without a glyph still returns a character
	// width along with id 0.
	const int texid = Glyph(font, code, -1);
	*width = Font_GetCharWidth(font, code);
	return texid > 0 ? texid : 0;
}

// ---- TexMan ----

static int TexMan_CheckForTexture(const FString &name, int usetype, int flags)
{
	return TextureService->CheckForTexture(name.GetText(), usetype, flags);
}

static void TexMan_GetSize(int texid, TNativeResult<int> width, TNativeResult<int> height)
{
	FNativeTextureInfo info;
	// Adding 0.5 before the cast rounds positive sizes to the nearest whole number: 15.5 gives 16
	// and 15.4 gives 15. A refused id sets both results to -1.
	if (TextureInfo(texid, info))
	{
		*width = int(info.DisplayWidth + 0.5);
		*height = int(info.DisplayHeight + 0.5);
	}
	else
	{
		*width = *height = -1;
	}
}

static void TexMan_GetScaledSize(int texid, TNativeResult<DVector2> size)
{
	FNativeTextureInfo info;
	// Gives the display size with its fraction, for callers that cannot use the rounded values of
	// TexMan_GetSize.
	if (TextureInfo(texid, info))
	{
		*size = DVector2(info.DisplayWidth, info.DisplayHeight);
	}
	else
	{
		*size = DVector2(-1, -1);
	}
}

static void TexMan_GetScaledOffset(int texid, TNativeResult<DVector2> offset)
{
	FNativeTextureInfo info;
	// Offsets are divided by the scale of their own axis: a left offset of 8 at ScaleX 2 gives 4.
	if (TextureInfo(texid, info))
	{
		*offset = DVector2(double(float(info.LeftOffset) / float(info.ScaleX)),
		                   double(float(info.TopOffset) / float(info.ScaleY)));
	}
	else
	{
		*offset = DVector2(-1, -1);
	}
}

// The small bias keeps a height that lands just below a half from rounding down.
static int TexMan_CheckRealHeight(int texid)
{
	FNativeTextureInfo info;
	if (!TextureInfo(texid, info))
	{
		return -1;
	}
	// By default nearbyint rounds an exact half to the even neighbour. A RealHeight of 21 at
	// ScaleY 2 is 10.5, which would become 10; with the bias it is just above the half and becomes
	// 11.
	return int(std::nearbyint(double(float(info.RealHeight) / float(info.ScaleY)) + 1.5e-8));
}

// The game decides, from the player's localisation setting and the game's menu rules; without a
// game there is nothing to decide by, so the text stands in.
static bool TexMan_OkForLocalization(int texid, const FString &name)
{
	return EngineHooks.OkForLocalization != nullptr && EngineHooks.OkForLocalization(texid, name.GetText());
}

static bool TexMan_UseGamePalette(int texid)
{
	FNativeTextureInfo info;
	// The order matters: info is filled only when TextureInfo succeeds, and a texture without an
	// image source answers false whatever its palette flag says.
	return TextureInfo(texid, info) && info.HasImageSource && info.UseGamePalette;
}

// A texture without a name of its own is called after the lump it came from, but only when that
// lump's texture is this very one.
static FString TexMan_GetName(int texid)
{
	FString name;
	FNativeTextureInfo info;
	if (TextureInfo(texid, info))
	{
		if (!info.Name.IsEmpty())
		{
			name = info.Name;
		}
		else if (info.SourceLump >= 0 && TextureService->FindForLump(info.SourceLump) == texid)
		{
			// The lump name may be null, in which case the result stays empty, as it does for an
			// id that TextureInfo refuses.
			if (const char *full = fileSystem.GetLumpFullName(info.SourceLump, true)) name = full;
		}
	}
	return name;
}

static DObject *TexMan_GetCanvas(const FString &name)
{
	return TextureService->GetCanvas(name.GetText());
}

static void TexMan_SetCameraToTexture(AActor *viewpoint, const FString &texture, double fov)
{
	TextureService->SetCameraToTexture(viewpoint, texture.GetText(), fov);
}

// Looked up as a wall texture, overrides accepted; anything but a canvas texture stays as it is.
static void TexMan_SetCameraTextureAspectRatio(const FString &texture, double aspect, bool usetextureratio)
{
	const int texnum = TextureService->CheckForTexture(texture.GetText(), 1, 2);
	TextureService->SetCanvasAspectRatio(texnum, aspect, usetextureratio);
}

// ---- registration ----

DEFINE_NATIVE_METHOD(DStatusBarCore, DrawTexture, SBar_DrawTexture);
DEFINE_NATIVE_METHOD(DStatusBarCore, DrawImage, SBar_DrawImage);
DEFINE_NATIVE_METHOD(DStatusBarCore, DrawTextureRotated, SBar_DrawTextureRotated);
DEFINE_NATIVE_METHOD(DStatusBarCore, DrawImageRotated, SBar_DrawImageRotated);
DEFINE_NATIVE_METHOD(DStatusBarCore, DrawString, SBar_DrawString);
DEFINE_NATIVE_METHOD(DStatusBarCore, Fill, SBar_Fill);
DEFINE_NATIVE_METHOD(DStatusBarCore, SetClipRect, SBar_SetClipRect);
DEFINE_NATIVE_METHOD(DStatusBarCore, TransformRect, SBar_TransformRect);
DEFINE_NATIVE_METHOD(DStatusBarCore, StatusbarToRealCoords, SBar_StatusbarToRealCoords);
DEFINE_NATIVE_METHOD(DStatusBarCore, GetHUDScale, SBar_GetHUDScale);
DEFINE_NATIVE_METHOD(DStatusBarCore, SetSize, SBar_SetSize);
DEFINE_NATIVE_METHOD(DStatusBarCore, BeginStatusBar, SBar_BeginStatusBar);
DEFINE_NATIVE_METHOD(DStatusBarCore, BeginHUD, SBar_BeginHUD);
// Registered as static because the handler has no self parameter. The METHOD entries are those
// whose handler takes the object as its first argument.
DEFINE_NATIVE_STATIC(DStatusBarCore, FormatNumber, SBar_FormatNumber);
DEFINE_NATIVE_STATIC(DHUDFont, Create, HUDFont_Create);
DEFINE_NATIVE_STATIC(FFont, GetFont, Font_GetFont);
DEFINE_NATIVE_STATIC(FFont, FindFont, Font_FindFont);
DEFINE_NATIVE_STATIC(FFont, FindFontColor, Font_FindFontColor);
DEFINE_NATIVE_METHOD(FFont, GetCharWidth, Font_GetCharWidth);
DEFINE_NATIVE_METHOD(FFont, GetHeight, Font_GetHeight);
DEFINE_NATIVE_METHOD(FFont, GetDisplacement, Font_GetDisplacement);
DEFINE_NATIVE_METHOD(FFont, GetDefaultKerning, Font_GetDefaultKerning);
DEFINE_NATIVE_METHOD(FFont, GetBottomAlignOffset, Font_GetBottomAlignOffset);
DEFINE_NATIVE_METHOD(FFont, StringWidth, Font_StringWidth);
DEFINE_NATIVE_METHOD(FFont, GetMaxAscender, Font_GetMaxAscender);
DEFINE_NATIVE_METHOD(FFont, CanPrint, Font_CanPrint);
DEFINE_NATIVE_METHOD(FFont, GetCursor, Font_GetCursor);
DEFINE_NATIVE_METHOD(FFont, GetGlyphHeight, Font_GetGlyphHeight);
DEFINE_NATIVE_METHOD(FFont, GetDisplayTopOffset, Font_GetDisplayTopOffset);
DEFINE_NATIVE_METHOD(FFont, GetChar, Font_GetChar);
DEFINE_NATIVE_STATIC(_TexMan, CheckForTexture, TexMan_CheckForTexture);
DEFINE_NATIVE_STATIC_VM_ONLY(_TexMan, GetName, TexMan_GetName);
DEFINE_NATIVE_STATIC_VM_ONLY(_TexMan, GetCanvas, TexMan_GetCanvas);
DEFINE_NATIVE_STATIC(_TexMan, SetCameraToTexture, TexMan_SetCameraToTexture);
DEFINE_NATIVE_STATIC(_TexMan, SetCameraTextureAspectRatio, TexMan_SetCameraTextureAspectRatio);
DEFINE_NATIVE_STATIC(_TexMan, GetSize, TexMan_GetSize);
DEFINE_NATIVE_STATIC(_TexMan, GetScaledSize, TexMan_GetScaledSize);
DEFINE_NATIVE_STATIC(_TexMan, GetScaledOffset, TexMan_GetScaledOffset);
DEFINE_NATIVE_STATIC(_TexMan, CheckRealHeight, TexMan_CheckRealHeight);
DEFINE_NATIVE_STATIC(_TexMan, OkForLocalization, TexMan_OkForLocalization);
DEFINE_NATIVE_STATIC(_TexMan, UseGamePalette, TexMan_UseGamePalette);

// The global fonts and clean scale factors, read by scripts under their own names.
DEFINE_NATIVE_GLOBAL(SmallFont);
DEFINE_NATIVE_GLOBAL(SmallFont2);
DEFINE_NATIVE_GLOBAL(BigFont);
DEFINE_NATIVE_GLOBAL(ConFont);
DEFINE_NATIVE_GLOBAL(IntermissionFont);
DEFINE_NATIVE_GLOBAL(NewConsoleFont);
DEFINE_NATIVE_GLOBAL(NewSmallFont);
DEFINE_NATIVE_GLOBAL(AlternativeSmallFont);
DEFINE_NATIVE_GLOBAL(AlternativeBigFont);
DEFINE_NATIVE_GLOBAL(OriginalSmallFont);
DEFINE_NATIVE_GLOBAL(OriginalBigFont);
DEFINE_NATIVE_GLOBAL(ActiveConsoleFont);
DEFINE_NATIVE_GLOBAL(BigUpperFont);
DEFINE_NATIVE_GLOBAL(generic_ui);
DEFINE_NATIVE_GLOBAL(CleanXfac);
DEFINE_NATIVE_GLOBAL(CleanYfac);
DEFINE_NATIVE_GLOBAL(CleanWidth);
DEFINE_NATIVE_GLOBAL(CleanHeight);
DEFINE_NATIVE_GLOBAL(CleanXfac_1);
DEFINE_NATIVE_GLOBAL(CleanYfac_1);
DEFINE_NATIVE_GLOBAL(CleanWidth_1);
DEFINE_NATIVE_GLOBAL(CleanHeight_1);
