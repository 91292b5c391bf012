// The start screens' and the ENDOOM screen's pictures, made without a window: Freedoom 2's ENDOOM
// against the test's own painting, the glyph placement rules, the blinking cells, the generic
// screen's bar, and what a run without a window does (no screen, no wait).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/drawing2d/startscreen.h"
#include "framework/console/cvars.h"
#include "framework/console/output.h"
#include "framework/platform/framebuffer.h"
#include "testfiles.h"
#include "textpagepainter.h"
#include "declaredcvars.h"

namespace
{
	// The program's glyph data and the test's painter both read this file, so a differing pixel
	// comes from the painting and not from the font.
	std::string HexFontPath()
	{
		return std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex/newconsolefont.hex";
	}

	// Holds what the start screens need before one can be made: console variables, glyphs, a
	// render device without a window, and the console. These are program-wide and outlive a single
	// test.
	struct StartScreenTest : ::testing::Test
	{
		static void SetUpTestSuite()
		{
			testsupport::RegisterDeclaredCVarsOnce();
			const std::string text = testsupport::ReadText(HexFontPath());
			HexFontData.Parse("newconsolefont.hex", text.data(), text.size());
			// The derived fixture inherits this set-up and runs it again for its own suite, so a
			// device that exists already is kept.
			if (RenderDevice == nullptr) V_InitDummyFrameBuffer();
			C_InitConsole(640, 480, false);
		}
		testsupport::FTextPagePainter Painter{HexFontPath()};
	};

	TEST_F(StartScreenTest, FreedoomsEndoomPageEqualsTheTestsPainting)
	{
		const std::vector<uint8_t> endoom =
		    testsupport::ReadWadLump(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad", "ENDOOM");
		// 80 x 25 cells of two bytes each, the character and then its attribute.
		ASSERT_EQ(endoom.size(), 4000u);
		const char *quit = "Press any key or click anywhere in the window to quit.";
		const FPixelBuffer page = FEndoomScreen::PaintPage(endoom.data(), quit);
		ASSERT_EQ(page.Width, 640);
		// 25 text rows of 16 pixels make 400; the quit message takes one more row below them.
		ASSERT_EQ(page.Height, 416);
		const std::vector<uint32_t> want = Painter.ExitPage(endoom, quit);
		for (int y = 0; y < 416; y++)
			for (int x = 0; x < 640; x++)
				ASSERT_EQ(page.Data()[y * 640 + x], want[size_t(y * 640 + x)]) << "at " << x << ", " << y;
	}

	TEST_F(StartScreenTest, GlyphsOutsideThePictureDrawNothing)
	{
		// 80 x 48 pixels hold 10 x 3 cells of 8 x 16, so column 9, row 2 is the last that fits.
		// Column 9.5 would span pixels 76 to 83, and row 2.5 would span 40 to 55: a glyph that
		// fits only in part is left out whole, yet its width is still returned.
		FPixelBuffer picture(80, 48);
		const uint32_t fg = 0xFFFFFFFF, bg = 0xFF0000AA;
		const struct
		{
			double X, Y;
			int Cells;
			bool Drawn;
		} rows[] = {{0, 0, 1, true},    {9, 2, 1, true},    {-0.5, 0, 1, false}, {0, -1, 1, false},
		            {0, 2.5, 1, false}, {9.5, 0, 1, false}, {10, 0, 1, false}};
		for (const auto &row : rows)
		{
			// Both colours are non-zero, so after clearing to 0 a single written pixel, even one
			// of the background, counts as drawn.
			std::fill(picture.Pixels.begin(), picture.Pixels.end(), 0u);
			EXPECT_EQ(FStartScreen::PutGlyph(picture, 'A', fg, bg, row.X, row.Y), row.Cells)
			    << row.X << "," << row.Y;
			bool drawn = false;
			for (uint32_t p : picture.Pixels)
				drawn |= p != 0;
			EXPECT_EQ(drawn, row.Drawn) << row.X << "," << row.Y;
		}
		// A blink attribute keeps its colours: 0x8F is white on black, 0x1E yellow on blue.
		std::vector<uint8_t> text(4000, 0);
		for (int i = 0; i < 2000; i++)
			text[size_t(2 * i)] = 219; // the full block
		text[1] = 0x8F;
		text[3] = 0x1E;
		// Block 219 fills its cell, so the first pixel of each cell shows the foreground colour;
		// cells are 8 pixels apart, which puts the first three at 0, 8 and 16.
		FPixelBuffer page(640, 400);
		FStartScreen::PaintTextPage(page, text.data());
		EXPECT_EQ(page.Data()[0], 0xFFFFFFFFu);
		EXPECT_EQ(page.Data()[8], 0xFFFFFF55u);
		EXPECT_EQ(page.Data()[16], 0xFF000000u) << "attribute 0: black on black";
	}

	TEST_F(StartScreenTest, BlinkingCellsHideAfter267MsAndShowAgain)
	{
		std::vector<uint8_t> text(4000, 0);
		for (int i = 0; i < 2000; i++)
		{
			text[size_t(2 * i)] = 'X';
			text[size_t(2 * i + 1)] = 0x07;
		}
		// The attribute byte of column 5 in the top row. Bit 0x80 makes it blink; the 0x07 of the
		// other cells lacks it.
		text[2 * 5 + 1] = 0x8F;
		FEndoomScreen screen(text.data());
		EXPECT_TRUE(screen.hasBlinkingCells);
		EXPECT_FALSE(screen.BlinkStep()) << "not before 267 ms";
		const auto cell = [&](int column)
		{
			// Copies the cell's 8 x 16 pixels from the top text row, 128 in all, the size of the
			// blank cell it is compared with.
			std::vector<uint32_t> pixels;
			for (int y = 0; y < 16; y++)
				for (int x = 0; x < 8; x++)
					pixels.push_back(screen.screenPicture.Data()[y * 640 + column * 8 + x]);
			return pixels;
		};
		const std::vector<uint32_t> shown = cell(5), blank(128, 0xFF000000);
		ASSERT_NE(shown, blank);
		// Moving the last blink back in time stands in for waiting: 268 is just past the 267 ms
		// limit.
		screen.lastBlinkMs -= 268;
		EXPECT_TRUE(screen.BlinkStep());
		EXPECT_EQ(cell(5), blank) << "the first blink hides";
		EXPECT_NE(cell(4), blank) << "a cell without the bit stays";
		screen.lastBlinkMs -= 268;
		EXPECT_TRUE(screen.BlinkStep());
		EXPECT_EQ(cell(5), shown) << "the second shows";
		// The early step that returned false is not counted, only the two that changed the
		// picture.
		EXPECT_EQ(screen.framesDrawn, 2);

		// This was the one cell with the blink bit, so the new page has none. Even a full second
		// later there is nothing to redraw.
		text[2 * 5 + 1] = 0x0F;
		FEndoomScreen still(text.data());
		still.lastBlinkMs -= 1000;
		EXPECT_FALSE(still.BlinkStep()) << "a page without blink bits is never redrawn";
		EXPECT_EQ(still.framesDrawn, 0);
	}

	TEST_F(StartScreenTest, TheGenericBarAndTheRepaintInterval)
	{
		FGenericStartScreen screen(10);
		// Measures the bar by counting pixels of its colour rightwards from its left edge at x =
		// 440, stopping at the first pixel of another colour.
		const auto barEnd = [&]
		{
			int x = 440;
			while (x < 1280 && screen.screenPicture.Data()[930 * 1280 + x] == 0xFF571902)
				x++;
			return x - 440;
		};
		EXPECT_EQ(barEnd(), 0);
		screen.DoProgress(1);
		// One step of ten fills a tenth of the 400-pixel bar.
		EXPECT_EQ(barEnd(), 40);
		for (int i = 0; i < 12; i++)
			screen.DoProgress(1);
		// 13 steps have been reported against a maximum of 10: both the bar and the count stop at
		// the maximum.
		EXPECT_EQ(barEnd(), 400);
		EXPECT_EQ(screen.progress, 10);
		EXPECT_EQ(screen.screenPicture.Data()[938 * 1280 + 500], 0xFF000000u) << "8 rows high";

		// A forced frame always draws; an unforced one right after it does not.
		startScreenMinRepaintMs = 30;
		// The second call comes well within the 30 ms, so only the forced one is counted.
		screen.Render(true);
		screen.Render(false);
		EXPECT_EQ(screen.framesDrawn, 1);
	}

	TEST_F(StartScreenTest, ADrawnFrameLetsGoOfTheShapeBuffersHeldBackForIt)
	{
		FGenericStartScreen screen(10);
		auto *held = new DShape2DBufferInfo;
		// The new record's first reference passes to the deferred list, and this second one is the
		// test's. Drawing the frame takes the count from 2 to 1; without the extra reference the
		// record could not be read afterwards.
		held->AddRef();
		DeferredShapeBuffers.Push(held);
		startScreenMinRepaintMs = 30;
		screen.Render(true);
		EXPECT_EQ(DeferredShapeBuffers.Size(), 0u);
		EXPECT_EQ(held->RefCount, 1);
		held->Release();
	}

	// Without a header the screen picture is drawn last over the whole window; the black and the
	// letterboxed picture beneath it are left out only when nothing of them can show through.
	TEST_F(StartScreenTest, TheGenericScreenDrawsWhatIsHiddenBeneathItsPictureOnlyWhenItCanShow)
	{
		FGenericStartScreen screen(10);
		// Finds how far right and down a command's vertices reach, which shows whether it covers
		// the window. The left and top edges are not measured.
		const auto extent = [](const F2DCommand &command, float &right, float &bottom)
		{
			right = bottom = 0;
			for (int i = 0; i < command.VertCount; i++)
			{
				const F2DVertex &v = Screen2D->Vertices[size_t(command.VertIndex + i)];
				right = std::max(right, v.x);
				bottom = std::max(bottom, v.y);
			}
		};
		// The quads drawn with a texture (the logo, when the files have one, draws its own).
		const auto quadsOf = [](FGameTexture *texture)
		{
			int quads = 0;
			for (unsigned i = 0; i < Screen2D->Commands.Size(); i++)
				if (Screen2D->Commands[i].Texture == texture) quads += Screen2D->Commands[i].VertCount / 4;
			return quads;
		};
		// The window-less device keeps a frame's commands; the real one clears them as it presents.
		Screen2D->ClearCommands();
		screen.Render(true);
		ASSERT_GE(Screen2D->Commands.Size(), 1u);
		// The texture is kept to recognise the picture's quads in the second frame too, where it
		// no longer comes first.
		FGameTexture *picture = Screen2D->Commands[0].Texture;
		ASSERT_NE(picture, nullptr) << "the opaque picture comes first, with no black beneath it";
		float right, bottom;
		extent(Screen2D->Commands[0], right, bottom);
		EXPECT_EQ(right, float(RenderDevice->Width));
		EXPECT_EQ(bottom, float(RenderDevice->Height));
		EXPECT_EQ(quadsOf(picture), 1);
		EXPECT_EQ(quadsOf(nullptr), 0);

		// A pixel with some alpha lets what is beneath show: the black clear comes first again.
		screen.screenPicture.Pixels[0] = 0x80FFFFFF;
		screen.DoProgress(1);
		// Drops the first frame's commands, so that index 0 and the quad counts below belong to
		// the new frame alone.
		Screen2D->ClearCommands();
		screen.Render(true);
		ASSERT_GE(Screen2D->Commands.Size(), 2u);
		EXPECT_EQ(Screen2D->Commands[0].Texture, nullptr) << "the black clear";
		extent(Screen2D->Commands[0], right, bottom);
		EXPECT_EQ(right, float(RenderDevice->Width));
		EXPECT_EQ(quadsOf(picture), 2) << "the letterboxed picture and the stretched one";
	}

	TEST_F(StartScreenTest, WithoutAWindowThereIsNoScreenAndNoWait)
	{
		// The results below hold only without a window; with a real device the exit screen could
		// wait for a key.
		ASSERT_FALSE(V_HasRealRenderDevice());
		EXPECT_EQ(CreateStartScreen(10), nullptr);
		FBaseCVar *show = FindConsoleVariable("showendoom");
		ASSERT_NE(show, nullptr);
		// The screen is switched on and its lump named, so neither setting can be the reason for
		// returning at once.
		show->SetValue("1");
		StartScreenGameInfo.EndoomLump = "ENDOOM";
		EXPECT_EQ(ShowExitScreen(), 0) << "returns at once rather than waiting for a key nobody can press";
		// Both settings are program-wide, so they are put back for the tests that follow.
		show->SetValue("0");
		StartScreenGameInfo.EndoomLump = "";
	}
} // namespace

#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"

namespace
{
	// A picture in the column format, every pixel palette index `index`; posts of at most 240
	// rows so tall ones stack.
	std::vector<uint8_t> SolidPatch(int w, int h, uint8_t index)
	{
		std::vector<uint8_t> out = {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0, 0};
		std::vector<uint8_t> column;
		// A 480-row column becomes two posts, starting at 0 and 240. Starts and lengths are single
		// bytes and 0xFF marks the column's end, so a start must stay below 255; heights up to 480
		// do.
		for (int top = 0; top < h; top += 240)
		{
			const int length = std::min(240, h - top);
			// A post is its start row, its length, a padding byte, the pixels and another padding
			// byte: 4 bytes more than its rows.
			column.insert(column.end(), {uint8_t(top), uint8_t(length), index});
			column.insert(column.end(), size_t(length), index);
			column.push_back(index);
		}
		column.push_back(0xFF);
		const size_t table = out.size();
		// The offset table comes before the columns, so its room is made first and each entry is
		// filled in once its column's place is known.
		out.resize(table + 4 * size_t(w));
		for (int x = 0; x < w; x++)
		{
			// Offsets count from the start of the picture, low byte first. For a picture 16 x 23
			// the table fills bytes 8 to 71, so column 0 is at 72 and, at 28 bytes a column,
			// column 1 is at 100.
			const uint32_t at = uint32_t(out.size());
			for (int b = 0; b < 4; b++)
				out[table + 4 * size_t(x) + size_t(b)] = uint8_t(at >> (8 * b));
			out.insert(out.end(), column.begin(), column.end());
		}
		return out;
	}

	// Adds mounted files, a palette and textures to the base fixture, for the screens that are
	// built from a game's own lumps. Each test mounts just the lumps it needs.
	struct GameStartScreenTest : StartScreenTest
	{
		testsupport::TempDir Dir;

		// Starts the file system on three files: the program's own resources (0), Freedoom 2 (1)
		// and the test's lumps (2). The palette and the textures are made from mounted lumps, so
		// they must come after it.
		void Mount(const std::vector<testsupport::WadLump> &lumps)
		{
			const std::string wad = Dir.File("start.wad", testsupport::BuildWad(lumps));
			TDynArray<FString> files;
			files.Push(FString((std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex").c_str()));
			files.Push(FString((std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad").c_str()));
			files.Push(FString(wad.c_str()));
			// File 1 is the game's main archive, since the program's resources come before it.
			fileSystem.IwadFirstFile = 1;
			fileSystem.IwadLastFile = 1;
			ASSERT_TRUE(fileSystem.Initialize(files));
			V_InitPalette();
			R_InitTextureSystem();
		}
		// Undoes one Mount. Tests that mount again call it by hand first, so that textures made
		// from the old files do not stay behind.
		void TearDown() override
		{
			TexMan.DeleteAll();
			R_UninstallTextureServices();
		}

		// The generic screen's bar row tells a fallback from a game's screen.
		static bool IsGeneric(FStartScreen *screen)
		{
			// Decided by the object's class, not by its picture; a null pointer gives false.
			return dynamic_cast<FGenericStartScreen *>(screen) != nullptr;
		}
	};

	TEST_F(GameStartScreenTest, HereticsThermometerGrowsOnlyByMultiplesOfFour)
	{
		// The exact size of a text page; a LOADING lump one byte shorter is refused in the Hexen
		// test's table.
		std::vector<uint8_t> loading(4000, 0);
		Mount({{"LOADING", loading}});
		FHereticStartScreen screen(10);
		EXPECT_EQ(screen.screenPicture.Width, 640);
		EXPECT_EQ(screen.headerPicture.Height, 32);
		std::vector<int> drawn;
		for (int i = 0; i < 10; i++)
		{
			screen.DoProgress(1);
			drawn.push_back(screen.thermometerDrawn);
		}
		// The full width is 404, so step n asks for 404 n / 10 pixels: 40, 80, 121, 161, 202, 242,
		// 282, 323, 363, 404. Only 40, 80 and 404 divide by four, so the bar stays at 80 until the
		// last step.
		EXPECT_EQ(drawn, (std::vector<int>{40, 80, 80, 80, 80, 80, 80, 80, 80, 404}));
		const uint32_t *p = screen.screenPicture.Data();
		EXPECT_EQ(p[224 * 640 + 112], 0xFF55FF55u);
		// The bar's far corner: the last of its 404 columns on the last of its 16 rows, 224 to
		// 239.
		EXPECT_EQ(p[239 * 640 + 112 + 403], 0xFF55FF55u);
		EXPECT_EQ(p[240 * 640 + 112], 0xFF000000u) << "16 rows high";
		// A status line goes on row 24 in white on blue.
		screen.AppendStatusLine("No Monsters...");
		EXPECT_EQ(p[(24 * 16 + 15) * 640 + 8], 0xFF0000AAu) << "the line's background";
	}

	TEST_F(GameStartScreenTest, HexensNotchesAndTheAssetsItNeeds)
	{
		Mount({{"STARTUP", SolidPatch(640, 480, 4)},
		       {"NOTCH", SolidPatch(16, 23, 176)},
		       {"NETNOTCH", SolidPatch(4, 16, 112)}});
		// 64 steps share 32 notches, so every second step adds one.
		FHexenStartScreen screen(64);
		screen.DoProgress(1);
		EXPECT_EQ(screen.notchesDrawn, 0) << "(0 + 1) x 32 / 64 is 0";
		screen.DoProgress(1);
		EXPECT_EQ(screen.notchesDrawn, 1);
		EXPECT_EQ(screen.screenPicture.Data()[441 * 640 + 64], GamePalette.BaseColors[176] | 0xFF000000u);
		// The notch is 16 pixels wide and covers x = 64 to 79; at 80 the background still shows,
		// so no second notch was drawn.
		EXPECT_EQ(screen.screenPicture.Data()[441 * 640 + 80], GamePalette.BaseColors[4] | 0xFF000000u);

		// Each row spoils the lumps of one screen type: a STARTUP of the wrong size, no NOTCH, a
		// LOADING one byte short, and a STARTUP0 of 100 rows where the working one has 200.
		const struct
		{
			std::vector<testsupport::WadLump> Lumps;
			int Type;
			const char *Message;
		} broken[] = {
		    {{{"STARTUP", SolidPatch(320, 200, 4)},
		      {"NOTCH", SolidPatch(16, 23, 1)},
		      {"NETNOTCH", SolidPatch(4, 16, 1)}},
		     3,
		     "Error creating start screen: Start screen assets missing\n"},
		    {{{"STARTUP", SolidPatch(640, 480, 4)}, {"NETNOTCH", SolidPatch(4, 16, 1)}},
		     3,
		     "Error creating start screen: Start screen assets missing\n"},
		    {{{"LOADING", std::vector<uint8_t>(3999, 0)}},
		     2,
		     "Error creating start screen: 'LOADING' not found\n"},
		    {{{"STARTUP0", SolidPatch(320, 100, 4)}},
		     4,
		     "Error creating start screen: bad startscreen assets\n"},
		};
		for (const auto &row : broken)
		{
			TearDown();
			Mount(row.Lumps);
			::testing::internal::CaptureStdout();
			// Failing to build a game's screen is not fatal: the reason is printed and a generic
			// screen comes back, which the caller owns and deletes.
			FStartScreen *fallback = MakeStartScreen(row.Type, 10);
			const std::string printed = ::testing::internal::GetCapturedStdout();
			EXPECT_TRUE(IsGeneric(fallback)) << row.Message;
			EXPECT_NE(printed.find(row.Message), std::string::npos) << printed;
			delete fallback;
		}
	}

	TEST_F(GameStartScreenTest, StrifesFramesMoveTheLaserOnEvenSteps)
	{
		Mount({{"STARTUP0", SolidPatch(320, 200, 4)},
		       {"STRTLZ1", SolidPatch(2, 2, 176)},
		       {"STRTLZ2", SolidPatch(2, 2, 112)}});
		FStrifeStartScreen screen(184);
		// The picture stays at 320 x 200 and is shown at twice its size, so the pixel positions
		// below are unscaled while the header is 640 wide.
		EXPECT_EQ(screen.pictureScale, 2);
		EXPECT_EQ(screen.headerPicture.Width, 640);
		const uint32_t lz1 = GamePalette.BaseColors[176] | 0xFF000000u;
		EXPECT_EQ(screen.screenPicture.Data()[156 * 320 + 60], lz1);
		screen.DoProgress(1); // n = 1: odd, nothing
		EXPECT_EQ(screen.lastStep, 0);
		screen.DoProgress(1); // n = 2
		EXPECT_EQ(screen.lastStep, 2);
		EXPECT_EQ(screen.screenPicture.Data()[156 * 320 + 62], lz1);
		// The laser moved two pixels, its own width, so its old place must show the background
		// again; without restoring it a trail would remain.
		EXPECT_EQ(screen.screenPicture.Data()[156 * 320 + 60], GamePalette.BaseColors[4] | 0xFF000000u);
	}

	TEST_F(GameStartScreenTest, TheGenericScreenCentresTheLogoAtItsHeightOver2160)
	{
		Mount({{"EMPTY", {}}});
		FGenericStartScreen screen(10);
		ASSERT_EQ(screen.extraImages.size(), 1u) << "the base archive's graphics/bootlogo.png";
		const FPixelBuffer &logo = screen.extraImages[0].Picture;
		// At 12 pixels to a font pixel this is six glyphs of 8 x 16 side by side.
		ASSERT_EQ(logo.Width, 576);
		ASSERT_EQ(logo.Height, 192);
		// The T's bar is the glyph's fifth row, pixels 1 to 7, each a 12 x 12 block.
		EXPECT_EQ(logo.Data()[(4 * 12 + 5) * 576 + 12 + 5], 0xFFE86A17u);
		EXPECT_EQ(logo.Data()[0] >> 24, 0u) << "clear around the letters";

		screen.Render(true);
		FGameTexture *texture = screen.extraImages[0].Texture.Texture;
		ASSERT_NE(texture, nullptr);
		const int w = RenderDevice->Width, h = RenderDevice->Height;
		// Starts the list afresh, and the vertex count taken next marks where the logo's own
		// vertices begin.
		Screen2D->Begin(w, h);
		const unsigned before = Screen2D->Vertices.Size();
		screen.extraImages[0].Draw(texture);
		ASSERT_GT(Screen2D->Vertices.Size(), before);
		// The limits start far outside the window on the wrong side, so the first vertex replaces
		// them all.
		float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
		for (unsigned i = before; i < Screen2D->Vertices.Size(); i++)
		{
			left = std::min(left, Screen2D->Vertices[i].x);
			right = std::max(right, Screen2D->Vertices[i].x);
			top = std::min(top, Screen2D->Vertices[i].y);
			bottom = std::max(bottom, Screen2D->Vertices[i].y);
		}
		Screen2D->End();
		// The logo scales with the window's height alone: at 1080 rows the factor is 0.5 and it
		// measures 288 x 96. The width only centres it.
		const double f = h / 2160.0;
		EXPECT_NEAR(right - left, 576 * f, 0.01);
		EXPECT_NEAR(bottom - top, 192 * f, 0.01);
		EXPECT_NEAR(left, (w - 576 * f) / 2, 0.01);
		EXPECT_NEAR(top, (h - 192 * f) / 2, 0.01);

		// Without the picture there is no overlay, and the screen is drawn all the same.
		EXPECT_FALSE(screen.AddOverlayImage("NOSUCHPC", [](FGameTexture *) {}));
		// The failed call added no entry, so the logo is still the only overlay.
		EXPECT_EQ(screen.extraImages.size(), 1u);
	}
} // namespace
