// The natives of script status bars (StatusBarCore), HUD fonts (HUDFont.Create), fonts (Font) and
// the texture manager (TexMan). Drawing is allowed only while a frame's 2D drawing is open; the
// work itself is done by the status bar, font and texture subsystems through their service
// interfaces.
#include "statusbarnatives.h"

#include <cmath>

#include "filesystem.h"
#include "services/drawer2dservice.h"
#include "services/fontservice.h"
#include "services/statusbarservice.h"
#include "services/textureservice.h"
#include "stringtable.h"
#include "vmerrors.h"
#include "vmnatives.h"

// Gives scripts their drawing, font and texture calls by pairing a plain-parameter function with a
// VM wrapper for nearly every native. The wrapper unpacks the argument slots in order, calls the
// plain function and stores as many results as the caller asked for; the direct-call form enters
// the plain function without it. Checks that both routes need therefore sit in the plain
// functions, such as CheckDrawing at the start of the drawing calls. Textures travel as integer
// ids, and the texture queries answer an unknown id with a fixed fallback instead of an exception.
IMPLEMENT_CLASS(DHUDFont, false, false)

namespace
{
	// Widths beyond this would make the formatter ask for gigabytes.
	constexpr int MaxNumberWidth = 65536;

	// Leaves by exception when no drawing is open, so the callers need no result to test and
	// nothing after the call runs.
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
		// As unsigned, -1 becomes 4294967295, so a single comparison refuses negative ids and
		// those past the end. On false, info must not be read.
		if (unsigned(texid) >= unsigned(TextureService->Count()))
		{
			return false;
		}
		return TextureService->GetInfo(texid, &info);
	}

	// A "$" text names a string-table entry when the script asks for localisation.
	FString Localized(const FString &text, bool localize)
	{
		if (localize && text.GetText()[0] == '$')
		{
			// Skips the "$", so "$AMMO" looks up the entry "AMMO".
			return GStringTable.GetString(text.GetText() + 1);
		}
		return text;
	}

	// Stores all components in a single result slot, as a script vector is one value; ReturnFloats
	// uses one slot per number instead. Both return how many slots were written.
	int ReturnVector(VMReturn *ret, int numret, const double *v, int count)
	{
		if (numret < 1)
		{
			return 0;
		}
		ret[0].SetVector(v, count);
		return 1;
	}

	int ReturnFloats(VMReturn *ret, int numret, const double *v, int count)
	{
		// A caller may take fewer results than there are: with numret 2 and count 4 only v[0] and
		// v[1] are stored, and writing further would run past the caller's slots.
		const int n = numret < count ? numret : count;
		for (int i = 0; i < n; i++)
		{
			ret[i].SetFloat(v[i]);
		}
		return n;
	}
} // namespace

FString FormatNumber(int number, int minsize, int maxdigits, int flags, const FString &prefix)
{
	// Flag 1 blanks a zero altogether, prefix included. It is tested before the width, so a zero
	// with an oversized minsize gives an empty text and no exception.
	if (number == 0 && (flags & 1))
	{
		return FString();
	}
	if (minsize > MaxNumberWidth)
	{
		ThrowAbortException(X_FORMAT_ERROR, "Field width %d too large for FormatNumber.", minsize);
	}
	// Other values of maxdigits leave the number unclamped. Nine is the most that works here, as
	// the limit for ten digits, 10000000000, does not fit a 32-bit int.
	if (maxdigits >= 1 && maxdigits <= 9)
	{
		int limit = 1;
		for (int i = 0; i < maxdigits; i++)
			limit *= 10;
		const int high = limit - 1;
		// The minus sign takes up one of the digits: maxdigits 3 gives limit 1000, high 999 and
		// low -99, so 1234 becomes 999 and -500 becomes -99. One digit would leave no room below
		// zero by that formula, so its lower bound is set to -1.
		const int low = maxdigits == 1 ? -1 : -(limit / 10 - 1);
		number = number > high ? high : number < low ? low : number;
	}
	FString out;
	// Every number fills one column anyway. Negative widths must end here too, since printf takes
	// a negative "*" width as a request to align left.
	if (minsize <= 1)
	{
		out.Format("%s%d", prefix.GetText(), number);
	}
	else if (flags & 2)
	{
		// Flag 2 pads with zeros. The width covers the number and its sign but not the prefix:
		// number 7, minsize 4 and prefix "x" give "x0007", and -42 gives "x-042".
		out.Format("%s%0*d", prefix.GetText(), minsize, number);
	}
	else
	{
		// Pads with spaces between prefix and number: 7 with minsize 4 and prefix "x" gives "x
		// 7".
		out.Format("%s%*d", prefix.GetText(), minsize, number);
	}
	return out;
}

// ---- StatusBarCore: direct-call forms ----

// The images by name look their texture up as TexMan.CheckForTexture does.
static int TexMan_CheckForTexture(const FString &name, int usetype, int flags);

static void SBar_DrawTexture(DObject *self, int texid, double x, double y, int flags, double alpha, double w,
                             double h, double scaleX, double scaleY, int style, int color, int translation,
                             double clipwidth)
{
	CheckDrawing();
	// The service takes its parameters in another order than the script does, with the integers
	// ahead of the coordinates. Many neighbours share a type, so a swapped pair would still
	// compile.
	StatusBarService->DrawGraphic(self, texid, flags, style, color, translation, x, y, alpha, w, h, scaleX,
	                              scaleY, clipwidth);
}

static void SBar_DrawImage(DObject *self, const FString &name, double x, double y, int flags, double alpha,
                           double w, double h, double scaleX, double scaleY, int style, int color,
                           int translation, double clipwidth)
{
	// Outside a draw function the call is refused before the name is looked up.
	CheckDrawing();
	// Whatever id the lookup gives is passed on untested. The drawing check runs a second time
	// inside, because SBar_DrawTexture is also an entry point of its own.
	SBar_DrawTexture(self, TexMan_CheckForTexture(name, 0, 1), x, y, flags, alpha, w, h, scaleX, scaleY,
	                 style, color, translation, clipwidth);
}

static void SBar_DrawTextureRotated(DObject *self, int texid, double x, double y, int flags, double angle,
                                    double alpha, double scaleX, double scaleY, int style, int color,
                                    int translation)
{
	CheckDrawing();
	// Here style follows translation, unlike in DrawGraphic, where it comes before color.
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
	// The order of the checks decides which error a script sees: a null HUD font is reported even
	// outside a draw function, whereas a HUD font that wraps no font is reported only once drawing
	// is known to be open.
	if (font == nullptr)
	{
		ThrowNullParamError("\"font\"");
	}
	CheckDrawing();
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
	// Makes no drawing check, so scripts may call it outside a draw function; the same holds for
	// the coordinate, scale and size calls below.
	StatusBarService->SetClipRect(self, x, y, w, h, flags);
}

static void SBar_TransformRect(DObject *self, double *rect, int flags)
{
	// rect holds x, y, width and height in that order, and serves as both input and output: the
	// wrapper returns its contents after the call.
	StatusBarService->TransformRect(self, rect[0], rect[1], rect[2], rect[3], flags);
}

static void SBar_StatusbarToRealCoords(DObject *self, double *rect)
{
	StatusBarService->StatusbarToRealCoords(self, rect[0], rect[1], rect[2], rect[3]);
}

static void SBar_GetHUDScale(DObject *self, double *scale)
{
	// Presets a scale of 1 by 1, so the result is defined even if the service leaves it alone; the
	// wrapper passes an uninitialised array.
	scale[0] = scale[1] = 1;
	StatusBarService->GetHUDScale(self, scale);
}

static void SBar_SetSize(DObject *self, int reltop, int hres, int vres, int hhres, int hvres)
{
	StatusBarService->SetSize(self, reltop, hres, vres, hhres, hvres);
}

static void SBar_BeginStatusBar(DObject *self, bool forcescaled, int hres, int vres, int reltop)
{
	// forcescaled comes first in the script's order but last in the service's.
	StatusBarService->BeginStatusBar(self, hres, vres, reltop, forcescaled);
}

static void SBar_BeginHUD(DObject *self, double alpha, bool forcescaled, int hres, int vres)
{
	StatusBarService->BeginHUD(self, hres, vres, forcescaled, alpha);
}

// Direct-call form of FormatNumber, which delivers its text through a pointer. The wrapper further
// down calls FormatNumber itself and returns the text as a script result.
static void SBar_FormatNumber(int number, int minsize, int maxdigits, int flags, const FString &prefix,
                              FString *result)
{
	*result = FormatNumber(number, minsize, maxdigits, flags, prefix);
}

// ---- StatusBarCore: VM wrappers ----

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, DrawTexture, SBar_DrawTexture)
{
	// The unpacking lines below must follow the script declaration slot for slot. Each one moves
	// on to the next slot, so dropping or swapping a line shifts what the later ones read, and an
	// INT line reads another member of the slot than a FLOAT line.
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_INT(texid);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_INT(flags);
	NATIVE_PARAM_FLOAT(alpha);
	NATIVE_PARAM_FLOAT(w);
	NATIVE_PARAM_FLOAT(h);
	NATIVE_PARAM_FLOAT(scaleX);
	NATIVE_PARAM_FLOAT(scaleY);
	NATIVE_PARAM_INT(style);
	NATIVE_PARAM_INT(color);
	NATIVE_PARAM_INT(translation);
	NATIVE_PARAM_FLOAT(clipwidth);
	SBar_DrawTexture(self, texid, x, y, flags, alpha, w, h, scaleX, scaleY, style, color, translation,
	                 clipwidth);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, DrawImage, SBar_DrawImage)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	// Binds a reference to the caller's string without copying it.
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_INT(flags);
	NATIVE_PARAM_FLOAT(alpha);
	NATIVE_PARAM_FLOAT(w);
	NATIVE_PARAM_FLOAT(h);
	NATIVE_PARAM_FLOAT(scaleX);
	NATIVE_PARAM_FLOAT(scaleY);
	NATIVE_PARAM_INT(style);
	NATIVE_PARAM_INT(color);
	NATIVE_PARAM_INT(translation);
	NATIVE_PARAM_FLOAT(clipwidth);
	SBar_DrawImage(self, name, x, y, flags, alpha, w, h, scaleX, scaleY, style, color, translation,
	               clipwidth);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, DrawTextureRotated, SBar_DrawTextureRotated)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_INT(texid);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_INT(flags);
	// The angle stands before alpha in the rotated calls, and there are no w, h or clipwidth
	// slots.
	NATIVE_PARAM_FLOAT(angle);
	NATIVE_PARAM_FLOAT(alpha);
	NATIVE_PARAM_FLOAT(scaleX);
	NATIVE_PARAM_FLOAT(scaleY);
	NATIVE_PARAM_INT(style);
	NATIVE_PARAM_INT(color);
	NATIVE_PARAM_INT(translation);
	SBar_DrawTextureRotated(self, texid, x, y, flags, angle, alpha, scaleX, scaleY, style, color,
	                        translation);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, DrawImageRotated, SBar_DrawImageRotated)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_INT(flags);
	NATIVE_PARAM_FLOAT(angle);
	NATIVE_PARAM_FLOAT(alpha);
	NATIVE_PARAM_FLOAT(scaleX);
	NATIVE_PARAM_FLOAT(scaleY);
	NATIVE_PARAM_INT(style);
	NATIVE_PARAM_INT(color);
	NATIVE_PARAM_INT(translation);
	SBar_DrawImageRotated(self, name, x, y, flags, angle, alpha, scaleX, scaleY, style, color, translation);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, DrawString, SBar_DrawString)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	// Null is let through on purpose of the check in SBar_DrawString, which raises the error for
	// the wrapper and the direct call alike.
	NATIVE_PARAM_POINTER(font, DHUDFont);
	NATIVE_PARAM_STRING(text);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_INT(flags);
	NATIVE_PARAM_INT(colorrange);
	NATIVE_PARAM_FLOAT(alpha);
	NATIVE_PARAM_INT(wrapwidth);
	NATIVE_PARAM_INT(linespacing);
	NATIVE_PARAM_FLOAT(scaleX);
	NATIVE_PARAM_FLOAT(scaleY);
	NATIVE_PARAM_INT(translation);
	NATIVE_PARAM_INT(style);
	SBar_DrawString(self, font, text, x, y, flags, colorrange, alpha, wrapwidth, linespacing, scaleX, scaleY,
	                translation, style);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, Fill, SBar_Fill)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_INT(color);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_FLOAT(w);
	NATIVE_PARAM_FLOAT(h);
	NATIVE_PARAM_INT(flags);
	SBar_Fill(self, color, x, y, w, h, flags);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, SetClipRect, SBar_SetClipRect)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_FLOAT(w);
	NATIVE_PARAM_FLOAT(h);
	NATIVE_PARAM_INT(flags);
	SBar_SetClipRect(self, x, y, w, h, flags);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, TransformRect, SBar_TransformRect)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_FLOAT(w);
	NATIVE_PARAM_FLOAT(h);
	NATIVE_PARAM_INT(flags);
	// The four slots are gathered into one array that the call changes in place, then returned as
	// four separate numbers.
	double rect[4] = {x, y, w, h};
	SBar_TransformRect(self, rect, flags);
	return ReturnFloats(ret, numret, rect, 4);
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, StatusbarToRealCoords, SBar_StatusbarToRealCoords)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_FLOAT(x);
	NATIVE_PARAM_FLOAT(y);
	NATIVE_PARAM_FLOAT(w);
	NATIVE_PARAM_FLOAT(h);
	double rect[4] = {x, y, w, h};
	SBar_StatusbarToRealCoords(self, rect);
	return ReturnFloats(ret, numret, rect, 4);
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, GetHUDScale, SBar_GetHUDScale)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	double scale[2];
	SBar_GetHUDScale(self, scale);
	// Both factors go back as one two-component vector, not as two results.
	return ReturnVector(ret, numret, scale, 2);
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, SetSize, SBar_SetSize)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_INT(reltop);
	NATIVE_PARAM_INT(hres);
	NATIVE_PARAM_INT(vres);
	NATIVE_PARAM_INT(hhres);
	NATIVE_PARAM_INT(hvres);
	SBar_SetSize(self, reltop, hres, vres, hhres, hvres);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, BeginStatusBar, SBar_BeginStatusBar)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	// Any nonzero slot counts as true.
	NATIVE_PARAM_BOOL(forcescaled);
	NATIVE_PARAM_INT(hres);
	NATIVE_PARAM_INT(vres);
	NATIVE_PARAM_INT(reltop);
	SBar_BeginStatusBar(self, forcescaled, hres, vres, reltop);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, BeginHUD, SBar_BeginHUD)
{
	NATIVE_PARAM_SELF_PROLOGUE(DObject);
	NATIVE_PARAM_FLOAT(alpha);
	NATIVE_PARAM_BOOL(forcescaled);
	NATIVE_PARAM_INT(hres);
	NATIVE_PARAM_INT(vres);
	SBar_BeginHUD(self, alpha, forcescaled, hres, vres);
	return 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DStatusBarCore, FormatNumber, SBar_FormatNumber)
{
	// A static native has no self, so slot 0 is already the number.
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(number);
	NATIVE_PARAM_INT(minsize);
	NATIVE_PARAM_INT(maxdigits);
	NATIVE_PARAM_INT(flags);
	NATIVE_PARAM_STRING(prefix);
	// The text is formatted even when the caller wants no result, so an oversized width raises its
	// exception either way.
	NATIVE_RETURN_STRING(FormatNumber(number, minsize, maxdigits, flags, prefix));
}

// ---- HUDFont ----

// A null font is stored as it is: drawing with it is what fails.
static DHUDFont *HUDFont_Create(FFont *font, int spacing, int monospacing, int shadowx, int shadowy)
{
	auto hudfont = new DHUDFont;
	hudfont->mFont = font;
	hudfont->mSpacing = spacing;
	hudfont->mMonospacing = monospacing;
	hudfont->mShadowX = shadowx;
	hudfont->mShadowY = shadowy;
	// No reference is kept here; the new object belongs to whoever receives it.
	return hudfont;
}

DEFINE_NATIVE_FUNCTION_DIRECT(DHUDFont, Create, HUDFont_Create)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_POINTER(font, FFont);
	NATIVE_PARAM_INT(spacing);
	NATIVE_PARAM_INT(monospacing);
	NATIVE_PARAM_INT(shadowx);
	NATIVE_PARAM_INT(shadowy);
	NATIVE_RETURN_OBJECT(HUDFont_Create(font, spacing, monospacing, shadowx, shadowy));
}

// ---- Font ----

static FFont *Font_GetFont(int name)
{
	// Script names arrive as integer name indices. This lookup needs the text behind the index,
	// while FindFont and FindFontColor pass on the name itself.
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
	// The local copy must outlive the service call, which reads the text through a bare pointer.
	// The other two text queries do the same.
	const FString s = Localized(text, localize);
	return FontService->StringWidth(font, s.GetText(), 0);
}

static int Font_GetMaxAscender(FFont *font, const FString &text, bool localize)
{
	const FString s = Localized(text, localize);
	return FontService->MaxAscender(font, s.GetText());
}

static int Font_CanPrint(FFont *font, const FString &text, bool localize)
{
	const FString s = Localized(text, localize);
	return FontService->CanPrint(font, s.GetText());
}

static void Font_GetCursor(FFont *font, FString *result)
{
	// Code 0 stands for no cursor and yields an empty text; any other code yields a text of one
	// character.
	const int c = FontService->Cursor(font);
	*result = c != 0 ? FString(char(c)) : FString();
}

// The callers below treat an id of 0 or less as no glyph. None of them asks for the width, so that
// pointer stays null.
static int Glyph(FFont *font, int code, int colorrange, int *width = nullptr)
{
	return FontService->Glyph(font, code, colorrange, width);
}

static int Font_GetGlyphHeight(FFont *font, int code)
{
	FNativeTextureInfo info;
	const int texid = Glyph(font, code, 11);
	// info is read only after GetInfo has succeeded. The height is cut, not rounded: 7.9 gives 7,
	// where TexMan_GetSize would give 8.
	return texid > 0 && TextureService->GetInfo(texid, &info) ? int(info.DisplayHeight) : 0;
}

static double Font_GetDisplayTopOffset(FFont *font, int code)
{
	FNativeTextureInfo info;
	const int texid = Glyph(font, code, -1);
	if (texid > 0 && TextureService->GetInfo(texid, &info))
	{
		// Undoes the texture's scale: an offset of 6 at scale 2 gives 3. The division is done in
		// float and only then widened, so the result has float precision.
		return double(float(info.TopOffset) / float(info.ScaleY));
	}
	return 0;
}

// Both results: the glyph's texture id (0 without one) and the code's character width.
static int Font_GetChar(FFont *font, int code, int *width)
{
	const int texid = Glyph(font, code, -1);
	*width = Font_GetCharWidth(font, code);
	// A negative id is folded into 0, so scripts have one value to test. The width comes from a
	// separate query and is set even for a code without a glyph.
	return texid > 0 ? texid : 0;
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetFont, Font_GetFont)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(name);
	NATIVE_RETURN_POINTER(Font_GetFont(name));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, FindFont, Font_FindFont)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(name);
	NATIVE_RETURN_POINTER(Font_FindFont(name));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, FindFontColor, Font_FindFontColor)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(name);
	NATIVE_RETURN_INT(Font_FindFontColor(name));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetCharWidth, Font_GetCharWidth)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	// Self was checked for null just above, so the Font functions themselves make no such test.
	NATIVE_PARAM_INT(code);
	NATIVE_RETURN_INT(Font_GetCharWidth(self, code));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetHeight, Font_GetHeight)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_RETURN_INT(Font_GetHeight(self));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetDisplacement, Font_GetDisplacement)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_RETURN_INT(Font_GetDisplacement(self));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetDefaultKerning, Font_GetDefaultKerning)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_RETURN_INT(Font_GetDefaultKerning(self));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetBottomAlignOffset, Font_GetBottomAlignOffset)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_PARAM_INT(code);
	NATIVE_RETURN_FLOAT(Font_GetBottomAlignOffset(self, code));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, StringWidth, Font_StringWidth)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_PARAM_STRING(text);
	NATIVE_PARAM_BOOL(localize);
	NATIVE_RETURN_INT(Font_StringWidth(self, text, localize));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetMaxAscender, Font_GetMaxAscender)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_PARAM_STRING(text);
	NATIVE_PARAM_BOOL(localize);
	NATIVE_RETURN_INT(Font_GetMaxAscender(self, text, localize));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, CanPrint, Font_CanPrint)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_PARAM_STRING(text);
	NATIVE_PARAM_BOOL(localize);
	NATIVE_RETURN_BOOL(Font_CanPrint(self, text, localize));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetCursor, Font_GetCursor)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	FString cursor;
	// The direct form writes through a pointer, hence the local that is then returned as the
	// script's string.
	Font_GetCursor(self, &cursor);
	NATIVE_RETURN_STRING(cursor);
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetGlyphHeight, Font_GetGlyphHeight)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_PARAM_INT(code);
	NATIVE_RETURN_INT(Font_GetGlyphHeight(self, code));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetDisplayTopOffset, Font_GetDisplayTopOffset)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_PARAM_INT(code);
	NATIVE_RETURN_FLOAT(Font_GetDisplayTopOffset(self, code));
}

DEFINE_NATIVE_FUNCTION_DIRECT(FFont, GetChar, Font_GetChar)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FFont);
	NATIVE_PARAM_INT(code);
	int width = 0;
	const int texid = Font_GetChar(self, code, &width);
	// Each result is stored only if its slot exists; a caller that takes just the texture id
	// passes numret 1, and ret[1] must then stay untouched.
	if (numret > 0) ret[0].SetInt(texid);
	if (numret > 1) ret[1].SetInt(width);
	return numret < 2 ? numret : 2;
}

// ---- TexMan ----

static int TexMan_CheckForTexture(const FString &name, int usetype, int flags)
{
	// Shared by the script native and by the status bar's image calls, which is why it is declared
	// ahead of them.
	return TextureService->CheckForTexture(name.GetText(), usetype, flags);
}

static void TexMan_GetSize(int texid, int *width, int *height)
{
	FNativeTextureInfo info;
	// Adding 0.5 before the cut rounds to the nearest pixel: 63.5 becomes 64 and 63.4 becomes 63.
	// An unknown id gives -1 for both sides.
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

static void TexMan_GetScaledSize(int texid, double *size)
{
	FNativeTextureInfo info;
	if (TextureInfo(texid, info))
	{
		// The same display size as in TexMan_GetSize but unrounded, so 63.5 stays 63.5.
		size[0] = info.DisplayWidth;
		size[1] = info.DisplayHeight;
	}
	else
	{
		size[0] = size[1] = -1;
	}
}

static void TexMan_GetScaledOffset(int texid, double *offset)
{
	FNativeTextureInfo info;
	if (TextureInfo(texid, info))
	{
		// Offsets are stored unscaled, so each is divided by the scale of its own axis: 8 at scale
		// 2 gives 4.
		offset[0] = double(float(info.LeftOffset) / float(info.ScaleX));
		offset[1] = double(float(info.TopOffset) / float(info.ScaleY));
	}
	else
	{
		offset[0] = offset[1] = -1;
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
	// Without the bias, an exact half would go to the even neighbour in the default rounding mode:
	// a height of 5 at scale 2 is 2.5 and would give 2, but 2.500000015 gives 3.
	return int(std::nearbyint(double(float(info.RealHeight) / float(info.ScaleY)) + 1.5e-8));
}

static int TexMan_OkForLocalization(int texid, const FString &name)
{
	return TextureService->OkForLocalization(texid, name.GetText());
}

static int TexMan_UseGamePalette(int texid)
{
	FNativeTextureInfo info;
	// The order matters, as info is filled only when TextureInfo succeeds. An unknown id and a
	// texture without an image source both give 0.
	return TextureInfo(texid, info) && info.HasImageSource && info.UseGamePalette;
}

DEFINE_NATIVE_FUNCTION_DIRECT(_TexMan, CheckForTexture, TexMan_CheckForTexture)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(name);
	NATIVE_PARAM_INT(usetype);
	NATIVE_PARAM_INT(flags);
	NATIVE_RETURN_INT(TexMan_CheckForTexture(name, usetype, flags));
}

// A texture without a name of its own is called after the lump it came from, but only when that
// lump's texture is this very one.
DEFINE_NATIVE_FUNCTION(_TexMan, GetName)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(texid);
	FString name;
	FNativeTextureInfo info;
	// The name stays empty for an unknown id, and also for an unnamed texture when its lump leads
	// to a different texture id. This native has no direct-call form, so its record keeps a null
	// direct address.
	if (TextureInfo(texid, info))
	{
		if (!info.Name.IsEmpty())
		{
			name = info.Name;
		}
		else if (info.SourceLump >= 0 && TextureService->FindForLump(info.SourceLump) == texid)
		{
			// The lookup may give null, which must not be assigned; the name then stays empty.
			if (const char *full = fileSystem.GetLumpFullName(info.SourceLump, true)) name = full;
		}
	}
	NATIVE_RETURN_STRING(name);
}

DEFINE_NATIVE_FUNCTION(_TexMan, GetCanvas)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_STRING(name);
	NATIVE_RETURN_OBJECT(TextureService->GetCanvas(name.GetText()));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_TexMan, GetSize, TexMan_GetSize)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(texid);
	// Left uninitialised because TexMan_GetSize sets both on either of its paths.
	int w, h;
	TexMan_GetSize(texid, &w, &h);
	if (numret > 0) ret[0].SetInt(w);
	if (numret > 1) ret[1].SetInt(h);
	return numret < 2 ? numret : 2;
}

DEFINE_NATIVE_FUNCTION_DIRECT(_TexMan, GetScaledSize, TexMan_GetScaledSize)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(texid);
	double size[2];
	TexMan_GetScaledSize(texid, size);
	// Width and height form one vector result here, unlike GetSize, which returns two integers.
	return ReturnVector(ret, numret, size, 2);
}

DEFINE_NATIVE_FUNCTION_DIRECT(_TexMan, GetScaledOffset, TexMan_GetScaledOffset)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(texid);
	double offset[2];
	TexMan_GetScaledOffset(texid, offset);
	return ReturnVector(ret, numret, offset, 2);
}

DEFINE_NATIVE_FUNCTION_DIRECT(_TexMan, CheckRealHeight, TexMan_CheckRealHeight)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(texid);
	NATIVE_RETURN_INT(TexMan_CheckRealHeight(texid));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_TexMan, OkForLocalization, TexMan_OkForLocalization)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(texid);
	NATIVE_PARAM_STRING(name);
	// Turns the service's integer answer into 0 or 1 for the script.
	NATIVE_RETURN_BOOL(TexMan_OkForLocalization(texid, name));
}

DEFINE_NATIVE_FUNCTION_DIRECT(_TexMan, UseGamePalette, TexMan_UseGamePalette)
{
	NATIVE_PARAM_PROLOGUE;
	NATIVE_PARAM_INT(texid);
	NATIVE_RETURN_BOOL(TexMan_UseGamePalette(texid));
}
