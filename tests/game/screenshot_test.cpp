// Screenshots: the PCX run-length coding, PNG and PCX files of a device's picture read back by
// the test's own decoders, the automatic names, the messages, and the headless program's answer.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/utility/files.h"
#include "framework/utility/printf.h"
#include "game/screenshot.h"
#include "skipunlessci.h"
#include "declaredcvars.h"

namespace
{
	// A device whose picture is a small RGB gradient.
	class FPictureDevice : public DFrameBuffer
	{
	public:
		FPictureDevice(int w, int h) : DFrameBuffer(0, 0)
		{
			Width = w;
			Height = h;
		}
		void InitializeState() override {}
		bool IsFullscreen() override { return false; }
		int GetClientWidth() override { return Width; }
		int GetClientHeight() override { return Height; }
		TDynArray<uint8_t> GetScreenshotBuffer(int &pitch, int &colorType, float &gamma) override
		{
			// Rows are packed without padding, so Expected can be compared byte for byte with what
			// the decoders return.
			pitch = Width * 3;
			colorType = 1;
			gamma = 1.0f;
			TDynArray<uint8_t> picture;
			for (int y = 0; y < Height; y++)
			{
				for (int x = 0; x < Width; x++)
				{
					// The products must stay below 256 or the gradient wraps: a width of 5 ends at
					// 160, and a height of 3 ends at 100.
					picture.Push(uint8_t(x * 40));
					picture.Push(uint8_t(y * 50));
					picture.Push(uint8_t(200)); // a run long enough for the coder
				}
			}
			return picture;
		}
		// Copies the picture into the vector type the decoders return. The call is virtual, so a
		// derived device's own buffer would be used.
		std::vector<uint8_t> Expected()
		{
			int pitch, type;
			float gamma;
			TDynArray<uint8_t> p = GetScreenshotBuffer(pitch, type, gamma);
			return std::vector<uint8_t>(p.Data(), p.Data() + p.Size());
		}
	};

	std::vector<uint8_t> ReadBytes(const std::string &path)
	{
		// A file that cannot be opened gives an empty vector, which both decoders answer with an
		// empty picture, so the test fails on a comparison.
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
	}

	uint32_t BigEndian(const uint8_t *p)
	{
		// The casts come before the shifts because a byte of 128 or more shifted by 24 would not
		// fit a signed int.
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
	}

	// An 8-bit RGB PNG without interlacing, through its filters; empty when it is not one.
	std::vector<uint8_t> DecodePNG(const std::vector<uint8_t> &file, int &w, int &h, std::string &software)
	{
		static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
		if (file.size() < 8 || memcmp(file.data(), signature, 8) != 0) return {};
		std::vector<uint8_t> compressed;
		size_t at = 8;
		// Twelve bytes is the smallest chunk: length, type and checksum of four each around no
		// data. The checksum is stepped over, not verified.
		while (at + 12 <= file.size())
		{
			const uint32_t length = BigEndian(&file[at]);
			const std::string type(reinterpret_cast<const char *>(&file[at + 4]), 4);
			const uint8_t *data = &file[at + 8];
			if (type == "IHDR")
			{
				w = int(BigEndian(data));
				h = int(BigEndian(data + 4));
				// Bit depth 8 and colour type 2, which is plain RGB, are the only layout the
				// unfiltering below handles.
				if (data[8] != 8 || data[9] != 2) return {};
			}
			else if (type == "IDAT")
				compressed.insert(compressed.end(), data, data + length);
			else if (type == "tEXt")
				software = std::string(reinterpret_cast<const char *>(data), length);
			at += 12 + length;
		}
		// Each row carries one filter byte before its pixels, so a 5 by 3 picture unpacks to 3 *
		// (15 + 1) = 48 bytes.
		std::vector<uint8_t> raw(size_t(h) * (size_t(w) * 3 + 1));
		uLongf size = raw.size();
		if (uncompress(raw.data(), &size, compressed.data(), compressed.size()) != Z_OK) return {};
		const size_t stride = size_t(w) * 3;
		std::vector<uint8_t> pixels(size_t(h) * stride);
		for (int y = 0; y < h; y++)
		{
			const uint8_t filter = raw[y * (stride + 1)];
			const uint8_t *in = &raw[y * (stride + 1) + 1];
			uint8_t *out = &pixels[y * stride];
			for (size_t i = 0; i < stride; i++)
			{
				// The neighbours are the same channel to the left, above, and above left, with 0
				// beyond the edge. They are read from the decoded output, so rows must go top down
				// and bytes left to right.
				const int a = i >= 3 ? out[i - 3] : 0;
				const int b = y > 0 ? out[i - stride] : 0;
				const int c = i >= 3 && y > 0 ? out[i - stride - 3] : 0;
				int predictor = 0;
				switch (filter)
				{
				case 1:
					predictor = a;
					break;
				case 2:
					predictor = b;
					break;
				case 3:
					predictor = (a + b) / 2;
					break;
				case 4:
				{
					// Picks the neighbour closest to a + b - c, with ties going to a, then b. For
					// a = 10, b = 20, c = 15 the estimate is 15, so c wins with distance 0.
					const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
					predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
					break;
				}
				default:
					break;
				}
				// The sum wraps modulo 256, as the PNG filters require.
				out[i] = uint8_t(in[i] + predictor);
			}
		}
		return pixels;
	}

	// A 3-plane PCX back to RGB.
	std::vector<uint8_t> DecodePCX(const std::vector<uint8_t> &file, int &w, int &h)
	{
		if (file.size() < 128 || file[0] != 10 || file[65] != 3) return {};
		// The header stores the last column and row, low byte first, so a width of 5 is stored as
		// 4. The origin is taken to be 0.
		w = (file[8] | file[9] << 8) + 1;
		h = (file[10] | file[11] << 8) + 1;
		// Bytes of one plane in one row, which can exceed the width because of padding.
		const int line = file[66] | file[67] << 8;
		std::vector<uint8_t> planes;
		for (size_t at = 128; at < file.size();)
		{
			const uint8_t b = file[at++];
			// The two top bits mark a run, whose length is the low six bits: 203, 7 means eleven
			// sevens. Other bytes stand for themselves.
			if (b >= 192 && at < file.size())
				planes.insert(planes.end(), b - 192, file[at++]);
			else
				planes.push_back(b);
		}
		// Demands exactly the padded plane data: 3 rows * 6 bytes * 3 planes = 54 for a 5 by 3
		// picture.
		if (planes.size() != size_t(h) * line * 3) return {};
		std::vector<uint8_t> pixels;
		for (int y = 0; y < h; y++)
		{
			// Stopping at the width, not the line length, drops the padding byte. The inner loop
			// gathers one pixel from the row's three consecutive planes.
			for (int x = 0; x < w; x++)
			{
				for (int p = 0; p < 3; p++)
					pixels.push_back(planes[size_t(y) * line * 3 + size_t(p) * line + x]);
			}
		}
		return pixels;
	}

	class Screenshots : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Must come first, since the lookup of screenshot_type below is dereferenced
			// unchecked.
			testsupport::RegisterDeclaredCVarsOnce();
			// The process id keeps test programs running at the same time out of each other's
			// folder.
			Folder = std::filesystem::temp_directory_path() / ("tarvex_shots_" + std::to_string(getpid()));
			std::filesystem::create_directories(Folder);
			Saved = RenderDevice;
			FindConsoleVariable("screenshot_type")->SetValue("png");
		}
		void TearDown() override
		{
			// Frees the device a test installed, but neither the one found at the start nor the
			// shared placeholder. Tests therefore allocate with new and may use the device until
			// they end.
			if (RenderDevice != Saved && RenderDevice != V_Placeholder()) delete RenderDevice;
			RenderDevice = Saved;
			FindConsoleVariable("screenshot_type")->SetValue("png");
			std::filesystem::remove_all(Folder);
		}
		// Takes a shot into the test's folder and returns what was printed. The name has no
		// extension; the screenshot code adds it from the chosen type.
		std::string Take(const char *name)
		{
			const std::string path = (Folder / name).string();
			Printed.clear();
			PrintStringFunc previous = SetPrintStringHook(Hook);
			M_ScreenShot(path.c_str());
			SetPrintStringHook(previous);
			return Printed;
		}

		// The hook is a plain function pointer without an object, so this function and the text it
		// gathers are static.
		static int Hook(int, const char *text)
		{
			Printed += text;
			return int(strlen(text));
		}

		static inline std::string Printed;
		std::filesystem::path Folder;
		DFrameBuffer *Saved = nullptr;
	};

	TEST_F(Screenshots, PCXRunsAreCutAt63AndHighLoneBytesAreCounted)
	{
		struct Row
		{
			std::vector<uint8_t> in, out;
		};
		// Counts are written as 192 plus the length. 200 sevens split into 63 + 63 + 63 + 11,
		// giving 255 three times and then 203. A lone 200 needs the count 193 because it would
		// read as a count itself, while 191 can stand bare. The one left over from 64 equal bytes
		// is still written with a count.
		const Row rows[] = {
		    {std::vector<uint8_t>(200, 7), {255, 7, 255, 7, 255, 7, 203, 7}},
		    {{200}, {193, 200}},
		    {{5, 6, 6, 191}, {5, 194, 6, 191}},
		    {std::vector<uint8_t>(63, 1), {255, 1}},
		    {std::vector<uint8_t>(64, 1), {255, 1, 193, 1}},
		};
		for (const Row &r : rows)
		{
			TDynArray<uint8_t> out;
			M_EncodePCXRow(r.in.data(), int(r.in.size()), out);
			EXPECT_EQ(std::vector<uint8_t>(out.Data(), out.Data() + out.Size()), r.out) << r.in.size();
		}
	}

	TEST_F(Screenshots, APNGShotDecodesToTheDevicesPicture)
	{
		auto *device = new FPictureDevice(5, 3);
		RenderDevice = device;
		const std::string said = Take("shot1");
		EXPECT_EQ(said, "Captured shot1.png\n");
		int w = 0, h = 0;
		std::string software;
		const std::vector<uint8_t> pixels =
		    DecodePNG(ReadBytes((Folder / "shot1.png").string()), w, h, software);
		EXPECT_EQ(w, 5);
		EXPECT_EQ(h, 3);
		EXPECT_EQ(pixels, device->Expected());
		// A search from the end limited to position 0 is a prefix test. The length of 16 keeps the
		// zero byte between keyword and text inside the string.
		EXPECT_EQ(software.rfind(std::string("Software\0Tarvex ", 16), 0), 0u);
	}

	TEST_F(Screenshots, AnOddWidthPCXShotPadsEveryPlaneAndDecodesToThePicture)
	{
		auto *device = new FPictureDevice(5, 3);
		RenderDevice = device;
		// The upper-case value must still select the format and yield a lower-case extension.
		FindConsoleVariable("screenshot_type")->SetValue("PCX");
		EXPECT_EQ(Take("shot2"), "Captured shot2.pcx\n");
		const std::vector<uint8_t> file = ReadBytes((Folder / "shot2.pcx").string());
		ASSERT_GE(file.size(), 128u);
		// A plane's line length is rounded up to an even number, so width 5 takes 6 bytes.
		EXPECT_EQ(file[66] | file[67] << 8, 6);
		int w = 0, h = 0;
		EXPECT_EQ(DecodePCX(file, w, h), device->Expected());
		EXPECT_EQ(w, 5);
		EXPECT_EQ(h, 3);
	}

	TEST_F(Screenshots, NoPictureMeansNoFileAndTheMessage)
	{
		RenderDevice = new DDummyFrameBuffer;
		EXPECT_EQ(Take("none"), "Could not create screenshot.\n");
		EXPECT_FALSE(std::filesystem::exists(Folder / "none.png"));
	}

	TEST_F(Screenshots, AShotThatCannotBeWrittenWholeLeavesNoFile)
	{
		// The device promises a bigger picture than it gives: the writer stops and the file goes.
		class FShortDevice : public FPictureDevice
		{
		public:
			FShortDevice() : FPictureDevice(4, 4) {}
			TDynArray<uint8_t> GetScreenshotBuffer(int &pitch, int &colorType, float &gamma) override
			{
				TDynArray<uint8_t> p = FPictureDevice::GetScreenshotBuffer(pitch, colorType, gamma);
				// A 4 by 4 picture needs 48 bytes, and the pitch and size still announce that
				// many.
				p.Resize(10);
				return p;
			}
		};
		RenderDevice = new FShortDevice;
		Take("short");
		EXPECT_FALSE(std::filesystem::exists(Folder / "short.png"));
	}

	TEST_F(Screenshots, TwoNamesInOneSecondGetACounter)
	{
		const std::string folder = Folder.string() + "/";
		FString first, second;
		for (int attempt = 0; attempt < 3; attempt++)
		{
			ASSERT_TRUE(M_NextScreenshotName(first, folder.c_str(), "doom", "png"));
			// Creating the file is what makes the first name taken; the temporary stream closes it
			// before the second name is asked for.
			std::ofstream(first.GetText()) << "x";
			ASSERT_TRUE(M_NextScreenshotName(second, folder.c_str(), "doom", "png"));
			// A second boundary between the two names gives a plain name again; try once more.
			if (std::string(second.GetText()).find("_01.png") != std::string::npos) break;
		}
		const std::string a = first.GetText(), b = second.GetText();
		EXPECT_EQ(a.rfind(folder + "Screenshot_doom_", 0), 0u) << a;
		// The sample only supplies the length of the date and time stamp, whose digits vary from
		// run to run.
		EXPECT_EQ(a.size(), folder.size() + std::string("Screenshot_doom_20261229_191500.png").size()) << a;
		// Removing the 7 characters of "_01.png" from one name and the 4 of ".png" from the other
		// must leave the same stamp.
		EXPECT_EQ(b.substr(0, b.size() - 7), a.substr(0, a.size() - 4)) << b;
		EXPECT_EQ(b.substr(b.size() - 7), "_01.png");
	}
} // namespace

TEST(ScreenshotBinary, TheHeadlessProgramHasNoPictureToTake)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_shotbin_" + std::to_string(getpid()));
	std::filesystem::create_directories(home);
	// The script ends in quit so that the run finishes by itself. The stream is a temporary, so
	// the file is complete before the program starts.
	std::ofstream(home / "s.cfg") << "wait 5; screenshot shot1; wait 2; quit\n";
	const std::string cmd = testsupport::FProgramRun("-iwad '" + wad + "' -nosound +map MAP01 -exec s.cfg")
	                            .Home(home)
	                            .WadDir({})
	                            .Command();
	const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
	// The missing picture is only reported; the program still exits normally.
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Could not create screenshot.\n"), std::string::npos) << r.Output;
	EXPECT_FALSE(std::filesystem::exists(home / "shot1.png"));
	std::filesystem::remove_all(home);
}
