// The console drawn through the 2D layer and rasterised on the processor, over a lump directory of
// the base archive and a WAD the test builds (a palette, a CONBACK patch of known texels, a flat of
// one colour): the picture stretched over the screen at the console's alpha, the border flat tiled
// or stretched under its shade, and, in the base archive's console font, each printed line's glyphs
// on the row the layout gives them in the colour of its print level, the prompt, the typed text
// scrolled sideways, the cursor and the scroll-back marker, and no text at all under a menu. The
// glyphs expected are read from the font's own hex file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/services2d.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/output.h"
#include "framework/console/scrollback.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/version.h"
#include "presentation/swrenderer/listraster.h"
#include "testfiles.h"
#include "declaredcvars.h"

EXTERN_CVAR(Float, con_alpha);

namespace
{
	constexpr int W = 640, H = 400;
	// The console at half the screen: 16-pixel lines give ten rows from y = 0, the newest at
	// y = 144, the input line at y = 164 and the version text at y = 180.
	constexpr int Bottom = 200;
	constexpr int NewestRowY = 144, InputY = 164, VersionY = 180;
	// CONBACK is 64 x 40: stretched over 640 x 400, each texel is a 10 x 10 square.
	constexpr int PicW = 64, PicH = 40;
	constexpr uint8_t FlatIndex = 77;

	// The fixture palette: every entry a colour of its own.
	uint32_t PaletteColor(int i)
	{
		return uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t((i * 7) & 255);
	}
	uint8_t PictureIndex(int tx, int ty)
	{
		return uint8_t(16 + (tx * 5 + ty * 3) % 200);
	}

	std::vector<uint8_t> Palette()
	{
		std::vector<uint8_t> out;
		for (int i = 0; i < 256; i++)
			for (int shift : {16, 8, 0})
				out.push_back(uint8_t(PaletteColor(i) >> shift));
		return out;
	}

	void Put16(std::vector<uint8_t> &v, int value)
	{
		v.push_back(uint8_t(value));
		v.push_back(uint8_t(value >> 8));
	}

	// A picture in the game's column format, each column one post over the whole height.
	std::vector<uint8_t> Patch()
	{
		std::vector<uint8_t> out;
		for (int v : {PicW, PicH, 0, 0})
			Put16(out, v);
		const size_t table = out.size();
		out.resize(table + 4 * PicW);
		for (int x = 0; x < PicW; x++)
		{
			testsupport::Put32(out, table + 4 * size_t(x), uint32_t(out.size()), false);
			out.push_back(0);
			out.push_back(uint8_t(PicH));
			out.push_back(0);
			for (int y = 0; y < PicH; y++)
				out.push_back(PictureIndex(x, y));
			out.push_back(0);
			out.push_back(0xFF);
		}
		return out;
	}

	// The 8 x 16 bitmap of a glyph in the base archive's console font, rows of 8 bits.
	std::vector<uint8_t> HexGlyph(int code)
	{
		static const std::string text =
		    testsupport::ReadText(std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex/newconsolefont.hex");
		char key[8];
		snprintf(key, sizeof(key), "%04X:", code);
		size_t at = text.compare(0, 5, key) == 0 ? 0 : text.find(std::string("\n") + key);
		std::vector<uint8_t> rows;
		if (at == std::string::npos) return rows;
		if (at != 0) at++;
		for (int i = 0; i < 16; i++)
			rows.push_back(uint8_t(std::stoi(text.substr(at + 5 + 2 * size_t(i), 2), nullptr, 16)));
		return rows;
	}

	int Channel(uint32_t c, int shift)
	{
		return int((c >> shift) & 255);
	}
	bool Near(uint32_t got, uint32_t want, int tolerance)
	{
		for (int shift : {0, 8, 16})
			if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance) return false;
		return true;
	}
	uint32_t Scaled(uint32_t c, double f)
	{
		uint32_t out = 0;
		for (int shift : {0, 8, 16})
			out |= uint32_t(std::lround(Channel(c, shift) * f)) << shift;
		return out;
	}

	using FHue = std::function<bool(uint32_t)>;
	// The colour ranges the console draws in, told apart by their hue.
	const FHue Orange = [](uint32_t c)
	{ return Channel(c, 16) > Channel(c, 8) + 30 && Channel(c, 8) > Channel(c, 0); };
	const FHue Yellow = [](uint32_t c)
	{ return Channel(c, 16) > 100 && Channel(c, 8) > 100 && Channel(c, 0) + 60 < Channel(c, 8); };
	const FHue Green = [](uint32_t c)
	{ return Channel(c, 8) > Channel(c, 16) + 30 && Channel(c, 8) > Channel(c, 0) + 30; };
	const FHue Gold = [](uint32_t c)
	{ return Channel(c, 16) > Channel(c, 0) + 60 && Channel(c, 8) > Channel(c, 0) + 30; };

	class ConsoleDraw : public ::testing::Test
	{
	protected:
		static inline uint64_t Clock = 1000;

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
			OldState = gamestate;
			OldHooks = ConsoleGameHooks;
			ConsoleGameHooks.Clock = [] { return Clock; };
			ConsoleGameHooks.MenuActive = [] { return MenuOpen; };
			MenuOpen = false;
		}
		void TearDown() override
		{
			Screen2D->End();
			Screen2D->ClearCommands();
			ConsoleState = ConsoleUp;
			ConsoleBottom = 0;
			ScrollBack = 0;
			ConsoleInput = FConsoleInputLine();
			if (ConsoleScrollback != nullptr) ConsoleScrollback->Clear();
			con_alpha->ResetToDefault();
			FindConsoleVariable("con_scale")->SetValue("0");
			ConsoleGameHooks = OldHooks;
			gamestate = OldState;
			ConsoleBackground = -1;
			ConsoleFlat = 0;
			ConsoleScreenWidth = 640;
			ConsoleScreenHeight = 200;
			C_InitConsole(640, 200, false);
			Drawer2DService.Install(nullptr);
			FontService.Install(nullptr);
			ConsoleGlyphWidth = nullptr;
			V_ClearFonts();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
		}

		// The base archive and the fixture WAD, with or without CONBACK; the fonts and the 2D
		// services over them; the console down to half of a 640 x 400 screen over a level.
		void Mount(bool withPicture)
		{
			std::vector<testsupport::WadLump> lumps = {{"PLAYPAL", Palette()}};
			if (withPicture) lumps.push_back({"CONBACK", Patch()});
			lumps.push_back({"F_START", {}});
			lumps.push_back({"CONFLAT", std::vector<uint8_t>(64 * 64, FlatIndex)});
			lumps.push_back({"F_END", {}});
			const std::string wad =
			    Dir.File(withPicture ? "picture.wad" : "flat.wad", testsupport::BuildWad(lumps));
			TDynArray<FString> files;
			files.Push(FString((std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex").c_str()));
			files.Push(FString(wad.c_str()));
			fileSystem.IwadFirstFile = 1;
			fileSystem.IwadLastFile = 1;
			ASSERT_TRUE(fileSystem.Initialize(files));
			V_InitPalette();
			R_InitTextureSystem();
			V_InitFontColors(fileSystem);
			V_InitFonts();
			V_ReloadFontTranslations();
			V_Install2DServices();
			ASSERT_NE(ActiveConsoleFont, nullptr);
			ASSERT_EQ(FontService->Height(ActiveConsoleFont), 16);
			Flat = TexMan.CheckForTexture("CONFLAT", ETextureUse::Flat, 1);
			ASSERT_GT(Flat, 0);
			C_InitConsole(Width, Height, true);
			ConsoleScrollback->Clear();
			gamestate = GameState_Level;
			ConsoleState = ConsoleDown;
			ConsoleBottom = Height / 2;
			CursorVisible = true;
			CursorBlinkTime = Clock + 10000;
		}

		// The console drawn over the scene colour, as 0xRRGGBB.
		void Draw(uint32_t scene = 0)
		{
			Screen2D->ClearCommands();
			Screen2D->Begin(Width, Height);
			Screen2D->AddColorOnlyQuad(0, 0, Width, Height, 0xFF000000u | scene, nullptr);
			Plan = C_DrawConsole();
			Screen2D->End();
			Pixels.assign(size_t(Width * Height), 0xFF000000u);
			swrenderer::RasterizeDrawList(*Screen2D, Pixels.data(), Width, Height, Width);
			for (uint32_t &p : Pixels)
				p &= 0xFFFFFF;
		}

		uint32_t At(int x, int y) const { return Pixels[size_t(y * Width + x)]; }

		// The glyph of `code` at (x, y) of the console's virtual screen (the real one divided by
		// `Scale`): each of its set bits lit in the hue, and every pixel of its cell that is neither
		// a bit nor the shadow a bit casts down and right still dark. The first difference, or "".
		std::string Glyph(int code, int x, int y, const FHue &hue) const
		{
			const std::vector<uint8_t> rows = HexGlyph(code);
			if (rows.empty()) return "no glyph in the font file";
			auto bit = [&](int col, int row)
			{ return col >= 0 && col < 8 && row >= 0 && row < 16 && ((rows[size_t(row)] >> (7 - col)) & 1); };
			char text[160];
			for (int row = 0; row < 16 * Scale; row++)
				for (int col = 0; col < 9 * Scale; col++)
				{
					const int px = x * Scale + col, py = y * Scale + row;
					const uint32_t c = At(px, py);
					const int bc = col / Scale, br = row / Scale;
					if (bit(bc, br) && !hue(c))
					{
						snprintf(text, sizeof(text), "glyph %02x bit (%d, %d) at (%d, %d) is %06x", code, bc,
						         br, px, py, c);
						return text;
					}
					if (!bit(bc, br) && !bit(bc - 1, br - 1) && c != 0)
					{
						snprintf(text, sizeof(text), "glyph %02x gap (%d, %d) at (%d, %d) is %06x", code, bc,
						         br, px, py, c);
						return text;
					}
				}
			return "";
		}

		// Whether any pixel of the rectangle is lit.
		bool AnyLit(int x0, int y0, int x1, int y1) const
		{
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++)
					if (At(x, y) != 0) return true;
			return false;
		}

		void Type(const std::string &text)
		{
			for (char c : text)
				ConsoleInput.InsertChar(char32_t(uint8_t(c)));
		}

		testsupport::TempDir Dir;
		std::vector<uint32_t> Pixels;
		FConsoleDrawPlan Plan;
		int Flat = 0;
		int Width = W, Height = H, Scale = 1;
		int OldState = 0;
		FConsoleGameHooks OldHooks;
		static inline bool MenuOpen = false;
	};

	TEST_F(ConsoleDraw, ThePictureIsStretchedOverTheScreenUpToTheConsolesBottomAtItsAlpha)
	{
		Mount(true);
		C_InitConback(Flat, true, 0.25);
		ASSERT_GT(ConsoleBackground, 0);
		EXPECT_FALSE(ConsoleEdgeLine);
		for (const double alpha : {1.0, 0.5})
		{
			SCOPED_TRACE(alpha);
			con_alpha->SetValue(UCVarValue{.Float = float(alpha)}, CVAR_Float);
			Draw();
			ASSERT_EQ(Plan.Background, 1);
			// The picture's bottom half shows above the console's bottom (the text rows are empty);
			// below it the scene is untouched, with no edge line.
			for (int y = 0; y < NewestRowY; y++)
				for (int x = 0; x < W; x++)
				{
					const uint32_t want =
					    Scaled(PaletteColor(PictureIndex(x / 10, (y + H - Bottom) / 10)), alpha);
					ASSERT_TRUE(Near(At(x, y), want, 2))
					    << x << "," << y << ": " << std::hex << At(x, y) << " want " << want;
				}
			for (int y = Bottom; y < H; y += 7)
				for (int x = 0; x < W; x += 5)
					ASSERT_EQ(At(x, y), 0u) << x << "," << y;
		}
	}

	TEST_F(ConsoleDraw, WithoutAPictureTheFlatIsTiledOrStretchedUnderItsShadeAboveABlackEdge)
	{
		Mount(false);
		con_alpha->SetValue(UCVarValue{.Float = 1.0f}, CVAR_Float);
		const uint32_t white = 0xFFFFFF;
		// A quarter of the brightness: the flat's colour at 64/255 whether tiled (a grey vertex
		// colour) or stretched (a black overlay of 191).
		const uint32_t shaded = Scaled(PaletteColor(FlatIndex), 64.0 / 255.0);
		for (const bool noFallback : {true, false})
		{
			SCOPED_TRACE(noFallback);
			C_InitConback(Flat, noFallback, 0.25);
			EXPECT_EQ(ConsoleBackground, noFallback ? -1 : Flat);
			EXPECT_TRUE(ConsoleEdgeLine);
			Draw(white);
			ASSERT_EQ(Plan.Background, noFallback ? 2 : 1);
			for (int y = 0; y < NewestRowY; y += 3)
				for (int x = 0; x < W; x += 3)
					ASSERT_TRUE(Near(At(x, y), shaded, 2))
					    << x << "," << y << ": " << std::hex << At(x, y) << " want " << shaded;
			for (int x = 0; x < W; x++)
			{
				ASSERT_EQ(At(x, Bottom), 0u) << "the edge line at " << x;
				ASSERT_EQ(At(x, Bottom + 1), white) << x;
			}
		}
		// At three quarters the flat lets a quarter of the scene through.
		con_alpha->SetValue(UCVarValue{.Float = 0.75f}, CVAR_Float);
		C_InitConback(Flat, true, 0.25);
		Draw(white);
		const uint32_t mixed = Scaled(shaded, 0.75) + Scaled(white, 0.25);
		EXPECT_TRUE(Near(At(320, 50), mixed, 3)) << std::hex << At(320, 50) << " want " << mixed;
	}

	TEST_F(ConsoleDraw, PrintedLinesSitOnTheirRowsInTheirPrintLevelsColours)
	{
		Mount(false);
		con_alpha->SetValue(UCVarValue{.Float = 1.0f}, CVAR_Float);
		C_InitConback(0, true, 0.25);          // the black panel
		ConsoleScrollback->AddText(3, "AB\n"); // level 3: green
		ConsoleScrollback->AddText(1, "CD\n"); // level 1: gold
		Draw();
		EXPECT_EQ(Plan.Rows, 10);
		EXPECT_EQ(Plan.Lines, 2);
		// The newest line on the last row from x = 8, the one before on the row above; nothing
		// on the rows above those.
		EXPECT_EQ(Glyph('C', 8, NewestRowY, Gold), "");
		EXPECT_EQ(Glyph('D', 17, NewestRowY, Gold), "");
		EXPECT_EQ(Glyph('A', 8, NewestRowY - 16, Green), "");
		EXPECT_EQ(Glyph('B', 17, NewestRowY - 16, Green), "");
		EXPECT_FALSE(AnyLit(0, 0, W, NewestRowY - 16));
		// Scrolled back by one, the older line moves down to the last row and the marker for
		// "newer lines below" shows at the left of the input line, in green.
		ScrollBack = 1;
		Draw();
		EXPECT_EQ(Glyph('A', 8, NewestRowY, Green), "");
		EXPECT_FALSE(AnyLit(0, 0, W, NewestRowY));
		EXPECT_EQ(Plan.ScrollMarker, 10);
		EXPECT_EQ(Glyph(10, 0, InputY, Green), "");
		// Scrolled back to the oldest line, nothing is left to show and the marker says so.
		ScrollBack = 2;
		Draw();
		EXPECT_EQ(Plan.ScrollMarker, 12);
		EXPECT_EQ(Glyph(12, 0, InputY, Green), "");
		EXPECT_FALSE(AnyLit(0, 0, W, NewestRowY + 16));
	}

	TEST_F(ConsoleDraw, TheInputLineShowsThePromptTheTextScrolledToTheCursorAndTheBlinkingCursor)
	{
		Mount(false);
		con_alpha->SetValue(UCVarValue{.Float = 1.0f}, CVAR_Float);
		C_InitConback(0, true, 0.25);
		Type("ab");
		Draw();
		ASSERT_TRUE(Plan.InputLine);
		EXPECT_EQ(Glyph(0x1C, 8, InputY, Orange), "");
		EXPECT_EQ(Glyph('a', 17, InputY, Orange), "");
		EXPECT_EQ(Glyph('b', 26, InputY, Orange), "");
		EXPECT_EQ(Glyph(11, 35, InputY, Yellow), "");
		// Half a second on, the cursor is gone; the next half second brings it back.
		Clock = CursorBlinkTime + 1;
		Draw();
		EXPECT_FALSE(CursorVisible);
		EXPECT_FALSE(AnyLit(35, InputY, 44, InputY + 16));
		EXPECT_EQ(Glyph('b', 26, InputY, Orange), "");
		Clock = CursorBlinkTime + 1;
		Draw();
		EXPECT_EQ(Glyph(11, 35, InputY, Yellow), "");
		// A line longer than the console's 69 columns (624 pixels of 9-pixel glyphs) starts at
		// the character that keeps the cursor two columns from the edge; the cursor follows it.
		ConsoleInput = FConsoleInputLine();
		C_AdjustToScreenSize();
		ASSERT_EQ(ConsoleInput.Columns, (W - 16) / 9);
		std::string line;
		for (int i = 0; i < 100; i++)
			line += char('a' + i % 26);
		Type(line);
		ASSERT_EQ(ConsoleInput.StartPos, 100u + 2 - 69);
		Draw();
		EXPECT_EQ(Glyph(line[ConsoleInput.StartPos], 17, InputY, Orange), "");
		EXPECT_EQ(Glyph(line.back(), 17 + 9 * (100 - int(ConsoleInput.StartPos) - 1), InputY, Orange), "");
		EXPECT_EQ(Glyph(11, 17 + 9 * (100 - int(ConsoleInput.StartPos)), InputY, Yellow), "");
	}

	TEST_F(ConsoleDraw, TheVersionEndsEightPixelsFromTheRightAndAMenuLeavesOnlyThePanel)
	{
		Mount(false);
		con_alpha->SetValue(UCVarValue{.Float = 1.0f}, CVAR_Float);
		C_InitConback(0, true, 0.25);
		ConsoleScrollback->AddText(2, "AB\n");
		Type("ab");
		Draw();
		const std::string version = GetVersionString();
		ASSERT_FALSE(version.empty());
		const int x = W - 8 - 9 * int(version.size());
		EXPECT_EQ(Glyph(uint8_t(version.back()), W - 8 - 9, VersionY, Orange), "");
		EXPECT_EQ(Glyph(uint8_t(version[0]), x, VersionY, Orange), "");
		EXPECT_FALSE(AnyLit(W - 8, 0, W, H)) << "nothing right of the version but its shadow column";
		// Under a menu the panel and the version stay; the lines, the prompt and the cursor go.
		MenuOpen = true;
		Draw();
		EXPECT_EQ(Plan.Rows, 0);
		EXPECT_FALSE(Plan.InputLine);
		EXPECT_FALSE(AnyLit(0, 0, x, Bottom));
		EXPECT_EQ(Glyph(uint8_t(version[0]), x, VersionY, Orange), "");
	}

	// At twice the size with "con_scale" 3 (halved to the 2 the screen allows), everything of the
	// text is laid out on a 640 x 400 virtual screen and drawn twice as large.
	TEST_F(ConsoleDraw, ATextScaleDrawsTheSameLayoutOnAVirtualScreen)
	{
		Width = 2 * W;
		Height = 2 * H;
		Mount(false);
		FindConsoleVariable("con_scale")->SetValue("3");
		con_alpha->SetValue(UCVarValue{.Float = 1.0f}, CVAR_Float);
		C_InitConback(0, true, 0.25);
		ConsoleScrollback->AddText(3, "AB\n");
		// The drawer's scale comes from the size of its last frame.
		Draw();
		std::string line;
		for (int i = 0; i < 100; i++)
			line += char('a' + i % 26);
		Type(line);
		Draw();
		Scale = 2;
		EXPECT_EQ(Glyph('A', 8, NewestRowY, Green), "");
		EXPECT_EQ(Glyph('B', 17, NewestRowY, Green), "");
		EXPECT_EQ(Glyph(0x1C, 8, InputY, Orange), "");
		// The columns are halved too: 140 on the real screen, 70 on the virtual one.
		ASSERT_EQ(ConsoleInput.StartPos, 100u + 2 - 70);
		EXPECT_EQ(Glyph(line[ConsoleInput.StartPos], 17, InputY, Orange), "");
		EXPECT_EQ(Glyph(11, 17 + 9 * (100 - int(ConsoleInput.StartPos)), InputY, Yellow), "");
		const std::string version = GetVersionString();
		EXPECT_EQ(Glyph(uint8_t(version.back()), W - 8 - 9, VersionY, Orange), "");
	}
} // namespace
