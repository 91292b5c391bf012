// The software canvas, dumped at End through a window that keeps the presented frame: fills,
// lines and clips against the pixels their rules give, image conversion, and text over DejaVu
// Sans standing in for the widget fonts. Resource pictures load through a provider of the test.
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"
#include "widgets/core/widgetresources.h"
#include "widgets/window/displaywindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
	// Stands in for a native window: the sizes, the 1:1 scale and PresentBitmap do real work, and
	// the other overrides are there because the interface needs them. A canvas made on it ends up
	// in frame, where a test can read single pixels.
	class FrameWindow final : public DisplayWindow
	{
	public:
		FrameWindow(int w, int h) : w(w), h(h) {}
		int w, h;
		int presented = 0;
		std::vector<uint32_t> frame;

		void SetWindowTitle(const std::string &) override {}
		void SetWindowFrame(const Rect &) override {}
		void SetClientFrame(const Rect &) override {}
		void Show() override {}
		void ShowFullscreen() override {}
		void ShowMaximized() override {}
		void ShowMinimized() override {}
		void ShowNormal() override {}
		void Hide() override {}
		void Activate() override {}
		void ShowCursor(bool) override {}
		void LockCursor() override {}
		void UnlockCursor() override {}
		void CaptureMouse() override {}
		void ReleaseMouse() override {}
		void Update() override {}
		bool GetKeyState(KeyCode) override { return false; }
		void SetCursor(CursorShape) override {}
		Rect GetWindowFrame() const override { return {0, 0, double(w), double(h)}; }
		Size GetClientSize() const override { return {double(w), double(h)}; }
		int GetPixelWidth() const override { return w; }
		int GetPixelHeight() const override { return h; }
		double GetDpiScale() const override { return 1.0; }
		Point MapFromGlobal(const Point &pos) const override { return pos; }
		Point MapToGlobal(const Point &pos) const override { return pos; }
		void SetBorderColor(uint32_t) override {}
		void SetCaptionColor(uint32_t) override {}
		void SetCaptionTextColor(uint32_t) override {}
		// Copies the pixels, so the frame can be read after the canvas has drawn again or is gone.
		// A size other than the window's is reported as a failure, yet the copy still follows the
		// size it was given.
		void PresentBitmap(int width, int height, const uint32_t *pixels) override
		{
			presented++;
			EXPECT_EQ(width, w);
			EXPECT_EQ(height, h);
			frame.assign(pixels, pixels + size_t(width) * height);
		}
		std::string GetClipboardText() override { return {}; }
		void SetClipboardText(const std::string &) override {}
		void *GetNativeHandle() override { return nullptr; }

		// Rows are stored top to bottom without padding, so (2, 1) in a window 24 wide is element
		// 26. It needs a presented frame and a point inside it.
		uint32_t At(int x, int y) const { return frame[size_t(y) * w + x]; }
	};

	// Serves files and fonts from memory. A test fills the two members before the code under test
	// asks for them.
	struct TestResources final : WidgetResourceProvider
	{
		std::map<std::string, std::vector<uint8_t>> files;
		std::vector<SingleFontData> fonts;

		std::vector<uint8_t> LoadWidgetData(const std::string &name) override
		{
			auto it = files.find(name);
			// An unknown name throws instead of giving empty data, so a load of a picture that was
			// never registered can't pass unnoticed.
			if (it == files.end()) throw std::runtime_error("Unable to find " + name);
			return it->second;
		}
		// The requested font name is ignored. Until a test adds a font the list is empty, and the
		// canvas works without any.
		std::vector<SingleFontData> LoadWidgetFontData(const std::string &) override { return fonts; }
	};

	// The same colour as Grey, as an 0xAARRGGBB word: 0.2 x 255 = 51 = 0x33 in each channel under
	// a full alpha. The two must change together, or every untouched pixel counts as marked.
	constexpr uint32_t Background = 0xFF333333u;
	const Colorf Grey{0.2f, 0.2f, 0.2f, 1.0f};
	const Colorf White{1.0f, 1.0f, 1.0f, 1.0f};

	class CanvasFrame : public ::testing::Test
	{
	protected:
		// The provider is registered by address and belongs to the fixture, so TearDown has to
		// unregister it before the fixture is destroyed.
		void SetUp() override { SetWidgetResourceProvider(&resources); }
		void TearDown() override { SetWidgetResourceProvider(nullptr); }

		// Hands back a canvas whose frame is already begun, so a test draws at once. The window's
		// frame holds the result only after End.
		std::unique_ptr<Canvas> Make()
		{
			auto canvas = Canvas::Create(&window);
			canvas->Begin(Grey);
			return canvas;
		}

		// The columns of row y that are not the background.
		std::vector<int> Marked(int y) const
		{
			std::vector<int> columns;
			for (int x = 0; x < window.w; x++)
				if (window.At(x, y) != Background) columns.push_back(x);
			return columns;
		}

		TestResources resources;
		FrameWindow window{24, 12};
	};

	TEST_F(CanvasFrame, EmptyFrameIsTheClearColourAtTheWindowsSize)
	{
		auto canvas = Make();
		canvas->End();
		EXPECT_EQ(window.presented, 1);
		// Comparing whole vectors checks the size, 288 pixels, along with every colour.
		EXPECT_EQ(window.frame, std::vector<uint32_t>(24 * 12, Background));
	}

	TEST_F(CanvasFrame, FillsTruncateTheirEdgesAndBlendTranslucentColours)
	{
		auto canvas = Make();
		// The edges 2.9 and 4.9 drop to 2 and 4, which fills columns 2 and 3. Rounding them would
		// fill 3 and 4 instead.
		canvas->FillRect({2.9, 1, 2, 1}, {1, 0, 0, 1});
		// A rectangle without width leaves no mark, not even a one-pixel column, and the fully
		// transparent one after it leaves the background unchanged.
		canvas->FillRect({0, 3, 0, 5}, White);
		canvas->FillRect({0, 4, 5, 1}, {1, 1, 1, 0});
		canvas->FillRect({0, 6, 1, 1}, {0.5f, 0, 0, 0.5f});
		canvas->End();
		EXPECT_EQ(Marked(1), (std::vector<int>{2, 3}));
		EXPECT_EQ(window.At(2, 1), 0xFFFF0000u);
		EXPECT_TRUE(Marked(3).empty());
		EXPECT_TRUE(Marked(4).empty());
		// A = 127, inverse weight 129: red (127 x 256 + 51 x 129 + 127) >> 8 = 153,
		// green and blue (51 x 129 + 127) >> 8 = 26, alpha (127 x 256 + 255 x 129 + 127) >> 8 = 255.
		EXPECT_EQ(window.At(0, 6), 0xFF991A1Au);
	}

	TEST_F(CanvasFrame, LinesAreOneUnitThickAndCentred)
	{
		auto canvas = Make();
		// Centred on x = 10 the line spans 9.5 to 10.5, which truncates to column 9 alone. Its end
		// at y = 5 is exclusive, so rows 0 to 4 are marked.
		canvas->DrawLine({10, 0}, {10, 5}, White);
		// With no clip pushed, a line given right to left has its right edge before its left one
		// and marks nothing.
		canvas->DrawLine({20, 8}, {10, 8}, White);
		// A slanted line marks nothing either; otherwise rows 0 to 4 would show more than column
		// 9.
		canvas->DrawLine({0, 0}, {5, 5}, White);
		canvas->End();
		for (int y = 0; y < 12; y++)
			EXPECT_EQ(Marked(y), (y <= 4 ? std::vector<int>{9} : std::vector<int>{})) << "row " << y;

		canvas->Begin(Grey);
		// This clip covers the whole window and so cuts nothing away. The line differs from the
		// one in the first frame only in being drawn with a clip in force.
		canvas->PushClip({0, 0, 24, 12});
		canvas->DrawLine({20, 8}, {10, 8}, White);
		canvas->PopClip();
		canvas->End();
		EXPECT_EQ(Marked(7), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}))
		    << "inside a clip the reversed line is put in order";
	}

	TEST_F(CanvasFrame, DisjointClipHidesEverythingUntilPopped)
	{
		auto canvas = Make();
		canvas->PushClip({0, 0, 4, 4});
		// Shares no pixel with the first clip, so the area in force becomes empty.
		canvas->PushClip({10, 10, 4, 4});
		canvas->FillRect({0, 0, 24, 12}, White);
		// A new clip is intersected with the one in force and doesn't replace it, so even a
		// full-window clip stays empty here.
		canvas->PushClip({0, 0, 24, 12});
		canvas->FillRect({0, 0, 24, 12}, White);
		canvas->PopClip();
		canvas->PopClip();
		// Two pops bring back the first clip, columns and rows 0 to 3, which cuts this fill of
		// columns 2 to 11 down to 2 and 3.
		canvas->FillRect({2, 2, 10, 1}, White);
		canvas->PopClip();
		canvas->PopClip(); // on an empty stack: nothing
		canvas->End();
		for (int y = 0; y < 12; y++)
			EXPECT_EQ(Marked(y), (y == 2 ? std::vector<int>{2, 3} : std::vector<int>{})) << "row " << y;
	}

	TEST_F(CanvasFrame, ImagesConvertOnceAndSwapRedAndBlue)
	{
		const uint8_t red[4] = {255, 0, 0, 255};
		auto image = Image::Create(1, 1, ImageFormat::R8G8B8A8, red);
		auto canvas = Make();
		canvas->DrawImage(image, {3, 2});
		// Sets the green byte after the first draw. If the second draw converted the image again,
		// its pixel would be yellow, 0xFFFFFF00.
		static_cast<uint8_t *>(image->GetData())[1] = 255;
		canvas->DrawImage(image, {4, 2});
		// In B8G8R8A8 order these bytes are a red of 255 with alpha 128, so the expected pixel
		// leans to red and not to blue.
		const uint8_t half[4] = {0, 0, 255, 128};
		canvas->DrawImage(Image::Create(1, 1, ImageFormat::B8G8R8A8, half), {5, 2});
		canvas->End();
		EXPECT_EQ(window.At(3, 2), 0xFFFF0000u);
		EXPECT_EQ(window.At(4, 2), 0xFFFF0000u) << "the texture was made at the first draw";
		// k = 128 + 1: red (255 x 129 + 51 x 127 + 127) >> 8 = 154, the others (51 x 127 + 127) >> 8 = 25,
		// alpha (128 x 129 + 255 x 127 + 127) >> 8 = 191.
		EXPECT_EQ(window.At(5, 2), 0xBF9A1919u);
	}

	TEST_F(CanvasFrame, ResourcePicturesByExtension)
	{
		// A 1 x 1 RGBA picture: IHDR, one stored deflate block and IEND (checksums left zero).
		const std::vector<uint8_t> png = {
		    137, 80,  78,  71,   13,   10,   26, 10, 0,    0,    0,   13,  'I', 'H', 'D', 'R', 0, 0,  0,
		    1,   0,   0,   0,    1,    8,    6,  0,  0,    0,    0,   0,   0,   0,   0,   0,   0, 16, 'I',
		    'D', 'A', 'T', 0x78, 0x01, 0x01, 5,  0,  0xFA, 0xFF, 0,   10,  20,  30,  40,  0,   0, 0,  0,
		    0,   0,   0,   0,    0,    0,    0,  0,  'I',  'E',  'N', 'D', 0,   0,   0,   0};
		resources.files["widgets/banner.PNG"] = png;
		// The upper-case extension still selects the PNG loader, and the second argument of 2.0
		// leaves the picture at its own width of 1.
		auto image = Image::LoadResource("widgets/banner.PNG", 2.0);
		ASSERT_EQ(image->GetWidth(), 1);
		EXPECT_EQ(image->GetFormat(), ImageFormat::R8G8B8A8);
		// Byte 3 of an R8G8B8A8 pixel is alpha, so 40 rather than 255 shows that the picture's
		// translucency survives loading.
		EXPECT_EQ(static_cast<uint8_t *>(image->GetData())[3], 40);

		// No extension, a dot in the directory part only, and an extension that isn't supported.
		// None of the names is registered, yet the error is about the format, so the extension is
		// judged before the provider is asked.
		for (const char *name : {"banner", "widgets.dir/banner", "widgets/banner.jpg"})
		{
			try
			{
				Image::LoadResource(name);
				ADD_FAILURE() << name;
			}
			catch (const std::runtime_error &error)
			{
				EXPECT_STREQ(error.what(), "Unsupported image format") << name;
			}
		}
		// The extension passes here, so the failure has to come from decoding the bytes.
		resources.files["broken.png"] = {1, 2, 3};
		EXPECT_THROW(Image::LoadResource("broken.png"), std::runtime_error);
		SetWidgetResourceProvider(nullptr);
		try
		{
			LoadWidgetData("x");
			ADD_FAILURE();
		}
		catch (const std::runtime_error &error)
		{
			EXPECT_STREQ(error.what(), "InitWidgetResources has not been called");
		}
	}

	TEST_F(CanvasFrame, TextInksOnlyItsGlyphsAndMissingCharactersTakeASpace)
	{
		std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
		// A file that can't be opened yields no bytes, which the next line turns into a skip
		// instead of a failure.
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
		if (bytes.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
		resources.fonts.push_back({bytes, ""});
		// Assigning keeps the window's address and replaces its size and frame. It comes before
		// Make, so the canvas is created for 40 x 20.
		window = FrameWindow(40, 20);
		auto canvas = Make();
		const VerticalTextPosition v = canvas->VerticalTextAlign();
		EXPECT_NEAR(v.baseline, 13.0 * 1556 / 2048, 1e-9) << "DejaVu Sans's typographic ascender at 13 px";
		// The y given is the baseline, so the line's top lies at 0 and the ink must stay above
		// v.bottom.
		canvas->DrawText({2, v.baseline}, White, "l");
		canvas->End();
		int inked = 0, full = 0;
		for (int y = 0; y < 20; y++)
		{
			for (int x = 0; x < 40; x++)
			{
				const uint32_t p = window.At(x, y);
				if (p == Background) continue;
				inked++;
				EXPECT_TRUE(x >= 2 && x <= 5 && y < int(v.bottom)) << x << "," << y;
				// Green runs from 51 on the background to 255 in full white, so 200 and above
				// counts a pixel as nearly covered. The comparison adds 0 or 1.
				full += ((p >> 8) & 0xFF) >= 200;
			}
		}
		EXPECT_GT(inked, 8);
		EXPECT_GT(full, 4) << "the stem's middle is near white";

		// The four bytes between the letters are one UTF-8 character and must advance by one
		// space, not four. The literal is split because b is a hex digit and would otherwise be
		// read as part of the last escape.
		EXPECT_EQ(canvas
		              ->MeasureText("a\xF4\x8F\xBF\xBF"
		                            "b")
		              .width,
		          canvas->MeasureText("a b").width);
		EXPECT_EQ(canvas->MeasureText("").width, 0.0);
		EXPECT_EQ(canvas->MeasureText("").height, v.bottom);
		// Asks for another family at size 16 and still expects the metrics measured above at 13
		// px, so neither the name nor the size has any effect.
		const FontMetrics metrics = canvas->GetFontMetrics(Font::Create("Poppins", 16));
		EXPECT_EQ(metrics.ascent, v.baseline);
		EXPECT_EQ(metrics.height, v.bottom);
		EXPECT_EQ(canvas->GetCharacterIndex(nullptr, "abc", {5, 5}), 0);
	}
} // namespace
