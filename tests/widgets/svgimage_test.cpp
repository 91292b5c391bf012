// SVG pictures through Image::LoadResource against librsvg's own command line, rsvg-convert: a
// picture of strokes, transforms, rounded rectangles, arcs and translucent fills; the sizes it
// gives at a scale; and the files it refuses.
#include "widgets/core/image.h"
#include "widgets/core/widgetresources.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	// The view box is half the stated size, so each unit is drawn two pixels wide and high.
	const char *const Picture =
	    "<?xml version=\"1.0\"?>\n<!-- strokes, transforms, rounded corners and arcs -->\n"
	    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\" viewBox=\"0 0 32 24\">\n"
	    " <title>shapes</title>\n"
	    " <rect x=\"1\" y=\"1\" width=\"10.5\" height=\"6\" rx=\"2\" fill=\"#c03020\" stroke=\"#000\"/>\n"
	    " <circle cx=\"20\" cy=\"6\" r=\"5\" fill=\"none\" stroke=\"rgb(40,160,60)\" stroke-width=\"1.5\"/>\n"
	    " <g fill=\"#2040e0\" transform=\"translate(8 17) rotate(20)\">\n"
	    "  <ellipse rx=\"7\" ry=\"4\" style=\"fill-opacity:0.5\"/>\n"
	    " </g>\n"
	    " <polygon points=\"16,12 31,12 31,23 16,23 16,14 29,14 29,21 18,21 18,14\" fill-rule=\"evenodd\"/>\n"
	    " <path d=\"M20 13q4 10 8 0C27 16 25 18 22 16zm-16 -6 a 2 2 0 0 1 3 3 z\" fill=\"#f0c000\"/>\n"
	    "</svg>\n";

	struct Rgba
	{
		std::vector<uint8_t> pixels;
		int width = 0, height = 0;
	};

	// On failure the result has width and height 0, which the size checks in the test catch before
	// any pixel is compared.
	Rgba ReadPng(const std::string &path)
	{
		Rgba result;
		png_image image{};
		image.version = PNG_IMAGE_VERSION;
		if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
		image.format = PNG_FORMAT_RGBA;
		// PNG_IMAGE_SIZE works from the format, so the format has to be set first: 64 by 48 in
		// RGBA is 12288 bytes.
		result.pixels.resize(PNG_IMAGE_SIZE(image));
		if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) return {};
		result.width = int(image.width);
		result.height = int(image.height);
		return result;
	}

	// Answers every path with the same text, so a test changes the text and loads again. The path
	// given to LoadResource then matters only as a name.
	struct OneFile final : WidgetResourceProvider
	{
		std::vector<uint8_t> LoadWidgetData(const std::string &) override
		{
			return {text.begin(), text.end()};
		}
		std::vector<SingleFontData> LoadWidgetFontData(const std::string &) override { return {}; }
		std::string text;
	};

	TEST(SvgImage, StrokesTransformsAndRoundedCornersLookAsLibrsvgsOwnCommandLineDrawsThem)
	{
		// The process id keeps test runs going on at the same time from overwriting each other's
		// files.
		const std::string base = testing::TempDir() + "svgimage_" + std::to_string(getpid());
		// The stream is a temporary, so it is flushed and closed at the end of this statement,
		// before the converter opens the file.
		std::ofstream(base + ".svg") << Picture;
		ASSERT_EQ(std::system(("rsvg-convert -w 64 -h 48 -o '" + base + ".png' '" + base + ".svg'").c_str()),
		          0)
		    << "rsvg-convert (librsvg2-bin) is needed";
		const Rgba want = ReadPng(base + ".png");
		// Removed before the size checks, because a failing ASSERT returns from the test at once
		// and would leave the files behind.
		std::remove((base + ".svg").c_str());
		std::remove((base + ".png").c_str());
		ASSERT_EQ(want.width, 64);
		ASSERT_EQ(want.height, 48);

		OneFile file;
		SetWidgetResourceProvider(&file);
		file.text = Picture;
		std::shared_ptr<Image> image = Image::LoadResource("pictures/shapes.svg", 1.0);
		// The provider is a local object, so the global pointer is cleared before the first ASSERT
		// that could return and leave it dangling.
		SetWidgetResourceProvider(nullptr);
		ASSERT_EQ(image->GetWidth(), 64);
		ASSERT_EQ(image->GetHeight(), 48);
		EXPECT_EQ(image->GetFormat(), ImageFormat::R8G8B8A8);
		const uint8_t *got = static_cast<const uint8_t *>(image->GetData());

		// Premultiplied, so that a nearly clear pixel's colour counts for as little as it shows.
		int over = 0, worst = 0;
		double total = 0;
		for (int i = 0; i < 64 * 48; i++)
		{
			int diff = 0;
			for (int c = 0; c < 4; c++)
			{
				// A colour of 200 at alpha 10 counts as 200 * 10 / 255 = 7, so even against full
				// white at the same alpha, which counts as 10, the difference is 3 and not 55.
				const int a = c == 3 ? got[i * 4 + 3] : got[i * 4 + c] * got[i * 4 + 3] / 255;
				const int b =
				    c == 3 ? want.pixels[i * 4 + 3] : want.pixels[i * 4 + c] * want.pixels[i * 4 + 3] / 255;
				// A pixel's difference is that of its worst channel, alpha included.
				diff = std::max(diff, std::abs(a - b));
			}
			worst = std::max(worst, diff);
			total += diff;
			if (diff > 24) over++;
		}
		// The same renderer on both sides: only the rounding of the premultiplied channels differs.
		EXPECT_EQ(over, 0) << "pixels more than 24 levels apart, worst " << worst;
		// The mean over all 3072 pixels catches a small shift across the whole picture, which the
		// limit of 24 per pixel would let through.
		EXPECT_LT(total / (64 * 48), 1.0) << "worst " << worst;
	}

	TEST(SvgImage, TheScaledSizeIsTruncatedAndBrokenFilesAreRefused)
	{
		OneFile file;
		SetWidgetResourceProvider(&file);
		file.text = "<svg width=\"100.7\" height=\"50.2\"><rect width=\"100\" height=\"50\"/></svg>";
		std::shared_ptr<Image> one = Image::LoadResource("pictures/box.SVG", 1.0);
		EXPECT_EQ(one->GetWidth(), 100);
		EXPECT_EQ(one->GetHeight(), 50);
		std::shared_ptr<Image> two = Image::LoadResource("pictures/box.svg", 2.0);
		// The size is scaled first and cut afterwards: 100.7 * 2 = 201.4 gives 201, while cutting
		// first would give 200.
		EXPECT_EQ(two->GetWidth(), 201);
		EXPECT_EQ(two->GetHeight(), 100);
		const uint8_t *pixels = static_cast<const uint8_t *>(two->GetData());
		// The alpha of pixel (199, 99), the last one inside the rectangle at 200 by 100. Drawn
		// without the scale, the rectangle would end at (100, 50) and leave this pixel clear.
		EXPECT_EQ(pixels[(99 * 201 + 199) * 4 + 3], 255) << "drawn at twice the size";
		// Without a size or a view box the picture is as large as what it draws.
		file.text = "<svg><rect x=\"2\" y=\"3\" width=\"8\" height=\"4\"/></svg>";
		std::shared_ptr<Image> bare = Image::LoadResource("bare.svg", 1.0);
		// The size is measured from the origin and not from the left edge of the shape: 2 + 8 = 10
		// wide and 3 + 4 = 7 high.
		EXPECT_EQ(bare->GetWidth(), 10);
		EXPECT_EQ(bare->GetHeight(), 7);
		file.text = "<svg/>";
		// A picture with nothing in it loads with width 0 and is not refused, unlike the empty
		// text below.
		EXPECT_EQ(Image::LoadResource("empty.svg", 1.0)->GetWidth(), 0);

		// No text at all, a tag cut off, an element left open, a well-formed picture with a huge
		// width, and text that is not XML. All of them must end in the same error.
		const char *const refused[] = {
		    "",
		    "<svg width=\"10\" height=\"10\"><rect width=\"5\"",
		    "<svg width=\"10\" height=\"10\"><g></svg>",
		    "<svg width=\"99999\" height=\"10\"></svg>",
		    "not a picture",
		};
		for (const char *text : refused)
		{
			file.text = text;
			try
			{
				Image::LoadResource("bad.svg", 1.0);
				// Reached only when no exception was thrown. It records the failure and lets the
				// loop go on to the remaining texts.
				ADD_FAILURE() << "read: " << text;
			}
			catch (const std::runtime_error &error)
			{
				EXPECT_STREQ(error.what(), "Could not parse SVG file") << text;
			}
		}
		// Cleared before the local provider goes out of scope.
		SetWidgetResourceProvider(nullptr);
	}
} // namespace
