// Tests of the status-bar, HUD-font, font and texture natives, called through VMCall over fake
// services: the draw guard, number formatting, texture queries at their edges, HUD font creation and
// the font queries' localisation and glyph fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/statusbar/statusbarnatives.h"
#include "framework/utility/stringtable.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "vmtest_abort.h"

// Drives each native through VMCall with a hand-built argument array and checks what comes back in
// the return slots, what the fakes recorded, or the abort text. The macro pastes a class and a
// function name into the VMFunction pointer that the tests pass to VMCall. The fixture installs
// the drawer, status-bar and texture fakes before a test and takes them out afterwards. The fakes
// and the flags they read live at namespace scope, so SetUp has to put them back to their starting
// values for tests to stay independent of order.
#define SBAR_NATIVE(cls, name) extern VMFunction *cls##_##name##_VMPtr;
SBAR_NATIVE(DStatusBarCore, DrawTexture)
SBAR_NATIVE(DStatusBarCore, DrawImage)
SBAR_NATIVE(DStatusBarCore, DrawString)
SBAR_NATIVE(DStatusBarCore, Fill)
SBAR_NATIVE(DStatusBarCore, TransformRect)
SBAR_NATIVE(DStatusBarCore, FormatNumber)
SBAR_NATIVE(DHUDFont, Create)
SBAR_NATIVE(FFont, StringWidth)
SBAR_NATIVE(FFont, GetChar)
SBAR_NATIVE(FFont, GetCursor)
SBAR_NATIVE(FFont, FindFontColor)
SBAR_NATIVE(_TexMan, GetSize)
SBAR_NATIVE(_TexMan, GetScaledOffset)
SBAR_NATIVE(_TexMan, CheckRealHeight)
SBAR_NATIVE(_TexMan, GetName)
SBAR_NATIVE(_TexMan, UseGamePalette)
#undef SBAR_NATIVE

namespace
{
	// Answer of FakeDrawer to the draw guard. SetUp closes it, so a test that expects drawing to
	// succeed has to open it first.
	bool DrawingOpen;
	// Texture ids in the order they reached DrawGraphic. An empty list shows that a refused call
	// stopped before the service.
	std::vector<int> Drawn;
	std::string Measured;

	// Slots 1 and 2 exist. Slot 0 is refused although it lies below the count of 3, so a failing
	// GetInfo can be told apart from an index out of range.
	bool FakeTextureInfo(int texid, FNativeTextureInfo *info)
	{
		switch (texid)
		{
		case 1:
			info->Name = "WALL";
			// The two sizes sit on either side of a half: GetSize is expected to give 64 for 63.5
			// and 10 for 10.2.
			info->DisplayWidth = 63.5;
			info->DisplayHeight = 10.2;
			// With the scales below, the offsets are expected as 5 / 2 = 2.5 and -3 / 0.5 = -6.
			info->LeftOffset = 5;
			info->TopOffset = -3;
			info->ScaleX = 2;
			info->ScaleY = 0.5;
			// Divided by the vertical scale this gives 33 / 0.5 = 66, the height CheckRealHeight
			// is expected to return.
			info->RealHeight = 33;
			info->HasImageSource = true;
			info->UseGamePalette = true;
			return true;
		case 2:
			info->SourceLump = 0; // made from lump 0, no name of its own
			return true;
		default:
			return false;
		}
	}

	struct FFakeDrawer : FNullDrawer2DService
	{
		bool IsDrawingOpen() override { return DrawingOpen; }
	} FakeDrawer;

	// Records what is drawn; doubles every rectangle it transforms when asked to.
	struct FFakeStatusBar : FNullStatusBarService
	{
		// Keeps the texture id and drops position, size and colour, so the tests here check
		// whether and what was drawn, not where.
		void DrawGraphic(DObject *, int texid, int, int, int, int, double, double, double, double, double,
		                 double, double, double) override
		{
			Drawn.push_back(texid);
		}
		void TransformRect(DObject *, double &x, double &y, double &w, double &h, int) override
		{
			// When off, the rectangle goes back as it came, which is the starting state SetUp
			// restores.
			if (!DoubleRects) return;
			x *= 2;
			y *= 2;
			w *= 2;
			h *= 2;
		}
		bool DoubleRects = false;
	} FakeStatusBar;

	// Three slots, described by FakeTextureInfo.
	struct FFakeTextures : FNullTextureService
	{
		// The count is handed out by address, so Count3 has to stay alive while the service is
		// installed; FakeTextures is a namespace-scope object for its part.
		const int32_t *CountAddress() override { return &Count3; }
		bool GetInfo(int texid, FNativeTextureInfo *info) override { return FakeTextureInfo(texid, info); }
		// Gives the same answer for whatever lump is asked. The starting -1 is changed to 1 where
		// slot 2 must find a texture other than itself behind its lump.
		int FindForLump(int) override { return LumpTexture; }
		int32_t Count3 = 3;
		int LumpTexture = -1;
	} FakeTextures;

	class StatusBarNatives : public ::testing::Test
	{
	protected:
		// The registry has to be up before SetUp runs, since SetUp creates an object through
		// RUNTIME_CLASS.
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			DrawingOpen = false;
			Drawn.clear();
			FakeStatusBar.DoubleRects = false;
			FakeTextures.LumpTexture = -1;
			Drawer2DService.Install(&FakeDrawer);
			StatusBarService.Install(&FakeStatusBar);
			TextureService.Install(&FakeTextures);
			Bar = RUNTIME_CLASS(DHUDFont)->CreateNew(); // any object serves as the status bar
		}
		void TearDown() override
		{
			// Null takes the fakes out again. The font service is cleared here too because
			// FontQueries installs a local object, whose address must not be left for the next
			// test.
			Drawer2DService.Install(nullptr);
			StatusBarService.Install(nullptr);
			TextureService.Install(nullptr);
			FontService.Install(nullptr);
			Bar->Destroy();
		}

		// Passes no return slots and hands back the abort text, which is empty when the call went
		// through. The leading :: in the body reaches the global helper that this member's name
		// hides.
		static std::string AbortOf(VMFunction *func, TDynArray<VMValue> &params)
		{
			return ::AbortOf([&] { VMCall(func, params.Data(), int(params.Size()), nullptr, 0); });
		}

		// Passes five arguments with no status bar in front of them. The prefix goes in by
		// address, so the local string p has to live until the call is over.
		static std::string Format(int number, int minsize, int maxdigits, int flags, const char *prefix)
		{
			FString p = prefix, result;
			VMValue args[] = {number, minsize, maxdigits, flags, &p};
			VMReturn ret(&result);
			VMCall(DStatusBarCore_FormatNumber_VMPtr, args, 5, &ret, 1);
			return result.GetText();
		}

		DObject *Bar = nullptr;
	};

	constexpr const char *OutsideDraw =
	    "VM execution aborted: Attempt to draw to screen outside a draw function";
} // namespace

TEST_F(StatusBarNatives, DrawingOnlyInsideADrawFunction)
{
	TDynArray<VMValue> texture;
	for (VMValue v : {VMValue(static_cast<void *>(Bar)), VMValue(1), VMValue(0.0), VMValue(0.0), VMValue(0),
	                  VMValue(1.0), VMValue(-1.0), VMValue(-1.0), VMValue(1.0), VMValue(1.0), VMValue(0),
	                  VMValue(0), VMValue(0), VMValue(-1.0)})
	{
		texture.Push(v);
	}
	EXPECT_EQ(AbortOf(DStatusBarCore_DrawTexture_VMPtr, texture), OutsideDraw);
	// A name without a texture draws nothing, but is refused outside drawing all the same.
	FString none = "NOSUCHTX";
	// DrawImage is called with the same argument layout as DrawTexture; slot 1 alone differs,
	// holding a string's address in place of the id.
	TDynArray<VMValue> image = texture;
	image[1] = VMValue(&none);
	EXPECT_EQ(AbortOf(DStatusBarCore_DrawImage_VMPtr, image), OutsideDraw);
	TDynArray<VMValue> fill;
	for (VMValue v : {VMValue(static_cast<void *>(Bar)), VMValue(0xFF0000), VMValue(0.0), VMValue(0.0),
	                  VMValue(10.0), VMValue(10.0), VMValue(0)})
	{
		fill.Push(v);
	}
	EXPECT_EQ(AbortOf(DStatusBarCore_Fill_VMPtr, fill), OutsideDraw);
	// All three refusals must have come before anything reached the status-bar service.
	EXPECT_TRUE(Drawn.empty());

	DrawingOpen = true;
	EXPECT_EQ(AbortOf(DStatusBarCore_DrawTexture_VMPtr, texture), "");
	EXPECT_EQ(AbortOf(DStatusBarCore_DrawImage_VMPtr, image), "");
	// The same two argument lists now pass. DrawTexture delivers its id 1, and the unknown name
	// arrives as -1 instead of raising an error.
	EXPECT_EQ(Drawn, (std::vector<int>{1, -1}));
}

TEST_F(StatusBarNatives, DrawStringChecksItsFontFirst)
{
	FString text = "HELLO";
	// Rebuilds the argument list for a given font. It stores the address of text, so the lists
	// must not be used after text has gone.
	auto args = [&](void *font)
	{
		TDynArray<VMValue> a;
		for (VMValue v : {VMValue(static_cast<void *>(Bar)), VMValue(font), VMValue(&text), VMValue(0.0),
		                  VMValue(0.0), VMValue(0), VMValue(11), VMValue(1.0), VMValue(0), VMValue(0),
		                  VMValue(1.0), VMValue(1.0), VMValue(0), VMValue(0)})
		{
			a.Push(v);
		}
		return a;
	};
	TDynArray<VMValue> nofont = args(nullptr);
	// Drawing is still closed here, yet the message names the font: the null check on the argument
	// comes before the draw guard.
	EXPECT_NE(AbortOf(DStatusBarCore_DrawString_VMPtr, nofont).find("\"font\""), std::string::npos);

	// HUDFont.Create stores a null font as it is; drawing with it reads address zero.
	void *hudfont = nullptr;
	VMReturn ret(&hudfont);
	VMValue create[] = {VMValue(nullptr), 2, 0, 1, 2};
	VMCall(DHUDFont_Create_VMPtr, create, 5, &ret, 1);
	// An assertion that ends the test, since the lines below read through the pointer.
	ASSERT_NE(hudfont, nullptr);
	auto hf = static_cast<DHUDFont *>(hudfont);
	EXPECT_EQ(hf->GetClass(), RUNTIME_CLASS(DHUDFont));
	EXPECT_EQ(hf->mSpacing, 2);
	EXPECT_EQ(hf->mShadowX, 1);
	EXPECT_EQ(hf->mShadowY, 2);

	TDynArray<VMValue> nullinside = args(hudfont);
	// The HUD font itself is not null, so the argument check passes and the draw guard is the next
	// to refuse. The null font inside is met once drawing is open.
	EXPECT_EQ(AbortOf(DStatusBarCore_DrawString_VMPtr, nullinside), OutsideDraw);
	DrawingOpen = true;
	EXPECT_EQ(AbortOf(DStatusBarCore_DrawString_VMPtr, nullinside),
	          "VM execution aborted: tried to read from address zero.");
	hf->Destroy();
}

// A digit limit of 3 turns 12345 into 999, but -12345 into -99, because the minus sign uses one
// place. Limit 0 means no clamping. Flag 1 makes zero an empty string without even the prefix;
// flag 2 pads with zeros instead of spaces. The minimum size counts the number without its prefix,
// so 7 at size 3 becomes $007.
TEST_F(StatusBarNatives, FormatNumberClampsAndPads)
{
	struct Case
	{
		int number, minsize, maxdigits, flags;
		const char *expect;
	};
	const Case cases[] = {
	    {12345, 0, 3, 0, "$999"}, {-12345, 0, 3, 0, "$-99"},
	    {-5, 0, 1, 0, "$-1"},     {0, 0, 0, 1, ""},
	    {0, 0, 0, 0, "$0"},       {7, 3, 0, 2, "$007"},
	    {7, 3, 0, 0, "$  7"},     {1234567890, 0, 10, 0, "$1234567890"},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Format(c.number, c.minsize, c.maxdigits, c.flags, "$"), c.expect) << c.number;
	}
	// A width no screen can show is a script error, not a huge allocation.
	EXPECT_THROW(Format(1, 1 << 30, 0, 0, ""), CVMAbortException);
}

TEST_F(StatusBarNatives, TextureQueriesAtTheEdges)
{
	auto size = [](int texid)
	{
		// Starting at 0 lets the -1 pair of a bad id prove that the native wrote both results.
		int w = 0, h = 0;
		VMReturn rets[2] = {VMReturn(&w), VMReturn(&h)};
		VMValue arg(texid);
		VMCall(_TexMan_GetSize_VMPtr, &arg, 1, rets, 2);
		return std::pair<int, int>(w, h);
	};
	EXPECT_EQ(size(1), std::make_pair(64, 10));
	// -1, 3 and 1 << 30 lie outside the count of 3, while 0 lies inside it and is refused by
	// GetInfo.
	for (int bad : {-1, 0, 3, 1 << 30})
	{
		EXPECT_EQ(size(bad), std::make_pair(-1, -1)) << bad;
	}

	double offset[2] = {};
	// One return slot receives a two-part vector, so it points at an array of two doubles.
	VMReturn oret(offset);
	VMValue one(1);
	VMCall(_TexMan_GetScaledOffset_VMPtr, &one, 1, &oret, 1);
	EXPECT_EQ(offset[0], 2.5);
	EXPECT_EQ(offset[1], -6.0);

	int height = 0, pal = 0;
	VMReturn hret(&height), pret(&pal);
	VMCall(_TexMan_CheckRealHeight_VMPtr, &one, 1, &hret, 1);
	EXPECT_EQ(height, 66);
	VMCall(_TexMan_UseGamePalette_VMPtr, &one, 1, &pret, 1);
	EXPECT_EQ(pal, 1);

	FString name;
	VMReturn nret(&name);
	VMCall(_TexMan_GetName_VMPtr, &one, 1, &nret, 1);
	EXPECT_STREQ(name.GetText(), "WALL");
	// Nameless, and its lump's texture is another one: no name.
	FakeTextures.LumpTexture = 1;
	VMValue two(2);
	// name still holds WALL from the call before, so the empty result shows that the native
	// overwrote it.
	VMCall(_TexMan_GetName_VMPtr, &two, 1, &nret, 1);
	EXPECT_STREQ(name.GetText(), "");
	VMValue bad(-1);
	VMCall(_TexMan_GetName_VMPtr, &bad, 1, &nret, 1);
	EXPECT_STREQ(name.GetText(), "");
}

TEST_F(StatusBarNatives, FontQueries)
{
	// Static because a member function of a local class cannot use the automatic variables of the
	// function around it.
	static FString lastText;
	struct FFakeFonts : FNullFontService
	{
		int StringWidth(FFont *, const char *text, int) override
		{
			lastText = text;
			return int(strlen(text)) * 8;
		}
		int CharWidth(FFont *, int) override { return 6; }
		int Glyph(FFont *, int code, int, int *) override { return code == 'A' ? 1 : 0; }
	} fonts;
	FontService.Install(&fonts);
	// The fake service never looks inside a font, so any non-null address will do as one.
	int fakefont = 0;
	void *font = &fakefont;

	GStringTable.InsertString(0, LANGID_Override, FName("NATENGINE_TEXT"), "Localized");
	GStringTable.UpdateLanguage(nullptr);
	FString text = "$NATENGINE_TEXT";
	int width = 0;
	VMReturn ret(&width);
	// The last argument turns localisation off: the text is measured with its dollar sign, 15
	// characters at 8 each.
	VMValue plain[] = {font, &text, 0};
	VMCall(FFont_StringWidth_VMPtr, plain, 3, &ret, 1);
	EXPECT_EQ(lastText, "$NATENGINE_TEXT");
	EXPECT_EQ(width, 15 * 8);
	VMValue localized[] = {font, &text, 1};
	VMCall(FFont_StringWidth_VMPtr, localized, 3, &ret, 1);
	EXPECT_EQ(lastText, "Localized");
	// The string table is global, so the entry is removed to keep it from other tests.
	GStringTable.DeleteString(LANGID_Override, FName("NATENGINE_TEXT"));

	int texid = -1, charwidth = -1;
	VMReturn rets[2] = {VMReturn(&texid), VMReturn(&charwidth)};
	VMValue noglyph[] = {font, int('Z')};
	// Both results start at -1. A missing glyph must still write texture 0 and the character width
	// 6.
	EXPECT_EQ(VMCall(FFont_GetChar_VMPtr, noglyph, 2, rets, 2), 2);
	EXPECT_EQ(texid, 0);
	EXPECT_EQ(charwidth, 6);
	VMValue glyph[] = {font, int('A')};
	VMCall(FFont_GetChar_VMPtr, glyph, 2, rets, 2);
	EXPECT_EQ(texid, 1);

	FString cursor = "x";
	VMReturn cret(&cursor);
	VMValue self(font);
	VMCall(FFont_GetCursor_VMPtr, &self, 1, &cret, 1);
	EXPECT_STREQ(cursor.GetText(), "");

	// Without a font subsystem every colour name is unknown.
	int color = 0;
	VMReturn colret(&color);
	// A name travels as its integer index, not as text.
	VMValue cname(FName("Red").GetIndex());
	VMCall(FFont_FindFontColor_VMPtr, &cname, 1, &colret, 1);
	EXPECT_EQ(color, 11);

	VMValue nullself[] = {VMValue(nullptr), &text, 0};
	EXPECT_THROW(VMCall(FFont_StringWidth_VMPtr, nullself, 3, &ret, 1), CVMAbortException);
}

TEST_F(StatusBarNatives, TransformRectReturnsAsManyAsAsked)
{
	FakeStatusBar.DoubleRects = true;
	double out[4] = {-1, -1, -1, -1};
	VMReturn rets[4] = {VMReturn(&out[0]), VMReturn(&out[1]), VMReturn(&out[2]), VMReturn(&out[3])};
	VMValue args[] = {static_cast<void *>(Bar), 1.0, 2.0, 3.0, 4.0, 0};
	// Four slots are ready but two are asked for, so out[2] must keep its -1.
	EXPECT_EQ(VMCall(DStatusBarCore_TransformRect_VMPtr, args, 6, rets, 2), 2);
	EXPECT_EQ(out[0], 2.0);
	EXPECT_EQ(out[1], 4.0);
	EXPECT_EQ(out[2], -1.0);
	EXPECT_EQ(VMCall(DStatusBarCore_TransformRect_VMPtr, args, 6, rets, 4), 4);
	// 4 doubled once is 8. The first call therefore left the argument array unchanged.
	EXPECT_EQ(out[3], 8.0);
}
