// The services this library gives the earlier ones: the font system (look-up, measures, line
// breaking, colour escapes) and the screen's 2D drawer.
#include "framework/drawing2d/services2d.h"

#include "framework/drawing2d/canvas.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/breaklines.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/output.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"

namespace
{

	// A null font answers as no font at all, as the null service does.
	class FFontSystem : public FNullFontService
	{
	public:
		FFont *GetFont(const char *name) override { return V_GetFont(name); }
		FFont *FindFont(FName name) override { return FFont::FindFont(name); }
		// NAME_None stands for a missing font, so callers can ask without testing first.
		FName FontName(FFont *font) override { return font != nullptr ? font->GetName() : FName(NAME_None); }
		int FindFontColor(FName name) override { return V_FindFontColor(name); }
		int CharWidth(FFont *font, int code) override
		{
			return font != nullptr ? font->GetCharWidth(code) : 0;
		}
		int Height(FFont *font) override { return font != nullptr ? font->GetHeight() : 0; }
		int Displacement(FFont *font) override { return font != nullptr ? font->GetDisplacement() : 0; }
		int DefaultKerning(FFont *font) override { return font != nullptr ? font->GetDefaultKerning() : 0; }
		double BottomAlignOffset(FFont *font, int code) override
		{
			return font != nullptr ? font->GetBottomAlignOffset(code) : 0;
		}
		// A null text measures 0, just as a null font does, and neither reaches the font's own
		// code.
		int StringWidth(FFont *font, const char *text, int spacing) override
		{
			return font != nullptr && text != nullptr ? font->StringWidth(text, spacing) : 0;
		}
		int MaxAscender(FFont *font, const char *text) override
		{
			return font != nullptr && text != nullptr ? font->GetMaxAscender(text) : 0;
		}
		bool CanPrint(FFont *font, const char *text) override
		{
			return font != nullptr && font->CanPrint(text);
		}
		// The cast keeps character codes above 127 positive: a signed char of -2 comes back as
		// 254.
		int Cursor(FFont *font) override { return font != nullptr ? uint8_t(font->GetCursor()) : 0; }
		// Hands out the texture's number instead of the texture itself, with 0 for a character
		// that has no picture. GetChar receives the width pointer; for a null font the base class
		// deals with it.
		int Glyph(FFont *font, int code, int colorrange, int *width) override
		{
			if (font == nullptr) return FNullFontService::Glyph(font, code, colorrange, width);
			FGameTexture *tex = font->GetChar(code, colorrange, width);
			return tex != nullptr ? tex->Id : 0;
		}
		TDynArray<FBrokenLines> BreakLines(FFont *font, int width, const char *text, bool keepColors) override
		{
			if (font == nullptr) return FNullFontService::BreakLines(font, width, text, keepColors);
			return V_BreakTextLines(font, width, text, keepColors);
		}
		// The pointer is taken by reference so that the parser can move the caller's position in
		// the text. The two print colours are read on each call, so a change to PrintColors counts
		// from the next escape on.
		int ParseColorEscape(const uint8_t *&text) override
		{
			const int c = V_ParseFontColorEscape(text, PrintColors[2], PrintColors[5]);
			return c;
		}
		uint32_t ColorRangeRGB(int range) override { return V_GetFontColorRGB(range); }
		void UpdateGenericUI(bool generic) override { V_UpdateGenericUI(generic); }
	};

	// Hands the options to `draw` as one tag list: a field at its default passes its tag with the
	// value the draw takes without it (the unset size of the "F" forms, alpha 1, no overlay, masked).
	double SizeTag(double v)
	{
		return v > 0 ? v : DrawParamUnset;
	}

	// The draw receives the tags as separate typed arguments, and the casts fix how each one is
	// passed: tags, colours and flags as int, sizes as double. Each tag must be followed directly
	// by its value, and TAG_DONE must stay last.
	template <class Draw> void WithTextTags(const F2DDrawOptions &o, Draw &&draw)
	{
		draw(int(DTAG_Alpha), o.Alpha, int(DTAG_ColorOverlay), int(o.ColorOverlay), int(DTAG_Masked),
		     int(o.Masked), int(DTAG_VirtualWidthF), SizeTag(o.VirtualWidth), int(DTAG_VirtualHeightF),
		     SizeTag(o.VirtualHeight), int(DTAG_KeepRatio), int(o.KeepRatio), int(TAG_DONE));
	}

	// A text draw refuses the destination size, which only a texture takes.
	template <class Draw> void WithTextureTags(const F2DDrawOptions &o, Draw &&draw)
	{
		// The destination tags go in front because the inner list already ends with TAG_DONE, and
		// anything placed after that mark would not belong to the list.
		WithTextTags(o,
		             [&](auto... tags) {
			             draw(int(DTAG_DestWidthF), SizeTag(o.DestWidth), int(DTAG_DestHeightF),
			                  SizeTag(o.DestHeight), tags...);
		             });
	}

	class FDrawer2DSystem : public FDrawer2DService
	{
	public:
		// Asks about the render device, while the other methods here work on Screen2D.
		bool ScreenExists() override { return RenderDevice != nullptr; }
		// This and the methods below use Screen2D without a test, so the drawer must exist before
		// they are called.
		bool IsDrawingOpen() override { return Screen2D->InDrawPass; }
		int GetConsoleScale(int requested) override { return ::V_GetConsoleScale(*Screen2D, requested); }
		void AddFlatFill(int left, int top, int right, int bottom, int texture, int originMode,
		                 uint32_t color, int localOrigin) override
		{
			// A number without a texture draws nothing.
			FGameTexture *tex = TexMan.GetGameTexture(texture);
			if (tex == nullptr) return;
			// The last argument is the fill's legacy render style.
			Screen2D->AddFlatFill(left, top, right, bottom, tex, originMode, 1.0, color, localOrigin);
		}
		// The style comes untyped through the service interface; the caller must pass the address
		// of an FBlendStyle.
		void AddColorOnlyQuad(int x, int y, int width, int height, uint32_t color, const void *style) override
		{
			Screen2D->AddColorOnlyQuad(x, y, width, height, color, static_cast<const FBlendStyle *>(style));
		}

		int ScreenWidth() override { return Screen2D->GetWidth(); }
		int ScreenHeight() override { return Screen2D->GetHeight(); }
		// Writes the list's fields directly, so ScreenWidth, ScreenHeight and scales worked out
		// afterwards start from the new size.
		void SetScreenSize(int width, int height) override
		{
			Screen2D->Locked = false;
			Screen2D->Width = width;
			Screen2D->Height = height;
		}
		void DrawTextureByID(int texture, double x, double y, const F2DDrawOptions &options) override
		{
			FGameTexture *tex = ResolveDrawTexture(texture, false);
			// The first tag is split from the pack because the global draw function takes it as a
			// named parameter ahead of its variable arguments. The leading colons choose that
			// global function, not a method of this class. The text and character draws below do
			// the same.
			WithTextureTags(options, [&](int first, auto... tags)
			                { ::DrawTexture(Screen2D, tex, x, y, first, tags...); });
		}
		void DrawTextNative(FFont *font, int color, double x, double y, const char *text,
		                    const F2DDrawOptions &options) override
		{
			WithTextTags(options, [&](int first, auto... tags)
			             { ::DrawText(Screen2D, font, color, x, y, text, first, tags...); });
		}
		void DrawText32Native(FFont *font, int color, double x, double y, const uint32_t *text,
		                      const F2DDrawOptions &options) override
		{
			WithTextTags(options, [&](int first, auto... tags)
			             { ::DrawText32(Screen2D, font, color, x, y, text, first, tags...); });
		}
		// Takes the texture tags, so a single character accepts a destination size, which the two
		// text draws above do not pass on.
		void DrawCharNative(FFont *font, int color, double x, double y, int character,
		                    const F2DDrawOptions &options) override
		{
			WithTextureTags(options, [&](int first, auto... tags)
			                { ::DrawChar(Screen2D, font, color, x, y, character, first, tags...); });
		}
	};

	// The services are handed the addresses of these two objects, so they have static storage and
	// last as long as the program.
	FFontSystem FontSystem;
	FDrawer2DSystem Drawer2DSystem;

} // namespace

// Has to run before other code expects real fonts or drawing from the two services.
void V_Install2DServices()
{
	FontService.Install(&FontSystem);
	Drawer2DService.Install(&Drawer2DSystem);
	V_InstallCanvasHooks();
	// The lambda captures nothing and decodes the translation number on each call, so no decoded
	// state has to be kept up to date.
	LuminosityTranslationHook = [](int translation, uint8_t *pixels, int count)
	{ ApplyLuminosityTranslationToPixels(DecodeLuminosityTranslation(translation), pixels, count); };
}
