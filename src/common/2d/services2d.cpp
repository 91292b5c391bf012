// The services this library gives the earlier ones: the font system (look-up, measures, line
// breaking, colour escapes) and the screen's 2D drawer.
#include "common/2d/services2d.h"

#include "common/2d/drawlist2d.h"
#include "common/2d/fonts/breaklines.h"
#include "common/2d/fonts/fontmanager.h"
#include "common/2d/fonts/textcolors.h"
#include "common/2d/screengeometry.h"
#include "common/console/output.h"
#include "common/platform/framebuffer.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturemanager.h"
#include "common/utility/services/drawer2dservice.h"
#include "common/utility/services/fontservice.h"

namespace
{

	// A null font answers as no font at all, as the null service does.
	class FFontSystem : public FNullFontService
	{
	public:
		FFont *GetFont(const char *name) override { return V_GetFont(name); }
		FFont *FindFont(FName name) override { return FFont::FindFont(name); }
		// A null font gives NAME_None, so the result of a failed look-up can be passed straight
		// in.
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
		int StringWidth(FFont *font, const char *text, int spacing) override
		{
			// Both pointers are tested because either may be null here; a missing font or text
			// measures 0, which a caller can add to a layout without a test of its own.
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
		// The cast to uint8_t keeps the cursor's character code within 0 to 255. A negative char
		// of -117, for example, comes out as 139.
		int Cursor(FFont *font) override { return font != nullptr ? uint8_t(font->GetCursor()) : 0; }
		int Glyph(FFont *font, int code, int colorrange, int *width) override
		{
			// The base class answers for a null font, so that case, with its handling of width,
			// stays defined in one place.
			if (font == nullptr) return FNullFontService::Glyph(font, code, colorrange, width);
			FGameTexture *tex = font->GetChar(code, colorrange, width);
			// Glyphs leave this interface as texture numbers, not pointers, and 0 stands for a
			// character without a texture.
			return tex != nullptr ? tex->Id : 0;
		}
		TDynArray<FBrokenLines> BreakLines(FFont *font, int width, const char *text, bool keepColors) override
		{
			if (font == nullptr) return FNullFontService::BreakLines(font, width, text, keepColors);
			return V_BreakTextLines(font, width, text, keepColors);
		}
		int ParseColorEscape(const uint8_t *&text) override
		{
			// The text pointer is taken by reference and handed on as such, so any advance the
			// parser makes reaches the caller's own position.
			const int c = V_ParseFontColorEscape(text, PrintColors[2], PrintColors[5]);
			return c;
		}
		uint32_t ColorRangeRGB(int range) override { return V_GetFontColorRGB(range); }
		void UpdateGenericUI(bool generic) override { V_UpdateGenericUI(generic); }
	};

	class FDrawer2DSystem : public FDrawer2DService
	{
	public:
		bool ScreenExists() override { return screen != nullptr; }
		// Screen2D is dereferenced here without a test, as in the methods below, so the drawer
		// must exist before any of them is called.
		bool IsDrawingOpen() override { return Screen2D->InDrawPass; }
		int GetConsoleScale(int requested) override { return ::V_GetConsoleScale(*Screen2D, requested); }
		void AddFlatFill(int left, int top, int right, int bottom, int texture, int originMode,
		                 uint32_t color, int localOrigin) override
		{
			// The caller names the texture by number. A number that yields no texture drops the
			// fill, so the drawer is not handed a null texture.
			FGameTexture *tex = TexMan.GetGameTexture(texture);
			if (tex == nullptr) return;
			// The last argument is the fill's legacy render style.
			Screen2D->AddFlatFill(left, top, right, bottom, tex, originMode, 1.0, color, localOrigin);
		}
		void AddColorOnlyQuad(int x, int y, int width, int height, uint32_t color, const void *style) override
		{
			// The interface carries the style as an untyped pointer and this cast checks nothing,
			// so callers must pass the address of an FBlendStyle.
			Screen2D->AddColorOnlyQuad(x, y, width, height, color, static_cast<const FBlendStyle *>(style));
		}
	};

	// These objects have static storage because the service slots are given their addresses;
	// neither may become a local of the install function.
	FFontSystem FontSystem;
	FDrawer2DSystem Drawer2DSystem;

} // namespace

// The two installs don't depend on each other, so their order is free.
void V_Install2DServices()
{
	FontService.Install(&FontSystem);
	Drawer2DService.Install(&Drawer2DSystem);
}
