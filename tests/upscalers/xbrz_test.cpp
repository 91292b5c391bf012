// xBRZ: the shares its edges and corners blend, Freedoom pictures against Debian's xbrzscale at every
// factor, bands of rows against one call, alpha in the two forms, the buffered colour format, and the
// texture upscaler's modes 4 and 5 through the hook.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/upscaling.h"
#include "framework/upscalers/upscalers.h"
#include "framework/upscalers/xbrz.h"
#include "freedoompictures.h"
#include "declaredcvars.h"

using namespace upscalertest;

EXTERN_CVAR(Int, gl_texture_hqresizemode);
EXTERN_CVAR(Int, gl_texture_hqresizemult);
EXTERN_CVAR(Int, xbrz_colorformat);

namespace
{
	double Share(EXbrzBlendKind kind, int n, int row, int column)
	{
		return double(XbrzBlendWeight(kind, n, row, column)) / kXbrzWeightScale;
	}

	std::vector<uint32_t> Scale(int n, const std::vector<uint32_t> &src, int w, int h,
	                            EXbrzColorFormat format = EXbrzColorFormat::ArgbUnbuffered,
	                            const FXbrzConfig &config = {})
	{
		std::vector<uint32_t> out(src.size() * n * n, 0x12345678);
		XbrzScale(n, src.data(), out.data(), w, h, format, config, 0, h);
		return out;
	}

	bool RunCommand(const std::string &command, std::vector<uint8_t> *out = nullptr)
	{
		FILE *pipe = popen(command.c_str(), "r");
		if (pipe == nullptr) return false;
		uint8_t buffer[65536];
		for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
			if (out != nullptr) out->insert(out->end(), buffer, buffer + got);
		const int status = pclose(pipe);
		return WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}
} // namespace

TEST(XbrzWeights, LinesCoverWhatTheirEdgesCutAndCornersRoundOff)
{
	struct Row
	{
		EXbrzBlendKind Kind;
		int N, R, C;
		double Expect;
	};
	const Row rows[] = {
	    {XBK_Diagonal, 2, 1, 1, 0.5},
	    {XBK_Diagonal, 2, 0, 1, 0},
	    {XBK_Diagonal, 3, 2, 2, 7.0 / 8},
	    {XBK_Diagonal, 3, 1, 2, 1.0 / 8},
	    {XBK_Shallow, 2, 1, 0, 0.25},
	    {XBK_Shallow, 2, 1, 1, 0.75},
	    {XBK_Shallow, 2, 0, 1, 0},
	    {XBK_Shallow, 3, 2, 2, 1},
	    {XBK_Shallow, 3, 1, 2, 0.25},
	    {XBK_Steep, 2, 0, 1, 0.25},
	    {XBK_SteepAndShallow, 2, 1, 1, 5.0 / 6},
	    {XBK_Corner, 2, 1, 1, 0.21},
	    {XBK_Corner, 3, 2, 2, 0.45},
	    {XBK_Corner, 3, 1, 2, 0},
	    {XBK_Corner, 4, 3, 3, 0.68},
	    {XBK_Corner, 4, 2, 3, 0.09},
	    {XBK_Corner, 5, 4, 4, 0.86},
	    {XBK_Corner, 5, 2, 4, 0},
	    {XBK_Corner, 6, 5, 5, 0.97},
	    {XBK_Corner, 6, 4, 5, 0.42},
	    {XBK_Corner, 6, 3, 5, 0.06},
	};
	for (const Row &r : rows)
		EXPECT_NEAR(Share(r.Kind, r.N, r.R, r.C), r.Expect, 1e-9)
		    << r.Kind << " " << r.N << " " << r.R << r.C;
	// Every factor: the steep line is the shallow one mirrored; the lines' shares add up to the
	// areas they cut off (an eighth and a quarter of the pixel); nothing lies above the diagonal.
	for (int n = 2; n <= 6; n++)
	{
		double diagonal = 0, shallow = 0;
		for (int r = 0; r < n; r++)
			for (int c = 0; c < n; c++)
			{
				EXPECT_EQ(XbrzBlendWeight(XBK_Steep, n, r, c), XbrzBlendWeight(XBK_Shallow, n, c, r));
				diagonal += Share(XBK_Diagonal, n, r, c);
				shallow += Share(XBK_Shallow, n, r, c);
				if (r + c < n - 1)
				{
					for (int k = 0; k < XBK_Count; k++)
						EXPECT_EQ(XbrzBlendWeight(EXbrzBlendKind(k), n, r, c), 0) << n << " " << r << c;
				}
			}
		EXPECT_NEAR(diagonal, n * n / 8.0, 1e-9);
		EXPECT_NEAR(shallow, n * n / 4.0, 1e-9);
	}
	EXPECT_EQ(XbrzBlendWeight(XBK_Corner, 7, 0, 0), 0);
}

// xbrzscale reads its pictures opaque (it gives transparent pixels their colour at full alpha) and
// runs the kit's buffered colour format with the default configuration; past the picture's sides
// both read transparent black. The pictures: one in a hundred of freedoom2's patches, sprites and
// flats of at most 4,096 pixels.
TEST(XbrzScale, AgreesWithXbrzscaleOnFreedoomPicturesAtEveryFactor)
{
	const std::vector<Picture> all = FreedoomPictures();
	ASSERT_GT(all.size(), 2000u) << "the Freedoom WADs are required";
	const std::filesystem::path dir =
	    std::filesystem::temp_directory_path() / ("tarvex-xbrz-" + std::to_string(::getpid()));
	std::filesystem::create_directories(dir);
	size_t pixels[7] = {}, exact[7] = {};
	size_t taken = 0;
	for (size_t i = 0; i < all.size(); i++)
	{
		const Picture &p = all[i];
		if (p.Pixels.size() > 4096 || taken++ % 250 != 0) continue;
		std::vector<uint32_t> opaque(p.Pixels);
		std::vector<uint8_t> rgba;
		for (uint32_t &c : opaque)
		{
			c |= 0xFF000000u;
			rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0xFF});
		}
		const std::string raw = (dir / "in.rgba").string(), png = (dir / "in.png").string();
		FILE *f = fopen(raw.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(rgba.data(), 1, rgba.size(), f);
		fclose(f);
		ASSERT_TRUE(RunCommand("/usr/bin/convert -size " + std::to_string(p.Width) + "x" +
		                       std::to_string(p.Height) + " -depth 8 rgba:" + raw + " png:" + png));
		for (int n = 2; n <= 6; n++)
		{
			const std::string out = (dir / ("out" + std::to_string(n) + ".png")).string();
			ASSERT_TRUE(RunCommand("XDG_RUNTIME_DIR=" + dir.string() + " /usr/bin/xbrzscale " +
			                       std::to_string(n) + " " + png + " " + out + " >/dev/null 2>&1"))
			    << p.Name;
			std::vector<uint8_t> ref;
			ASSERT_TRUE(RunCommand("/usr/bin/convert " + out + " -depth 8 rgba:-", &ref));
			const std::vector<uint32_t> ours = Scale(n, opaque, p.Width, p.Height, EXbrzColorFormat::Argb);
			ASSERT_EQ(ref.size(), 4 * ours.size()) << p.Name;
			for (size_t k = 0; k < ours.size(); k++)
			{
				const uint8_t *r = &ref[4 * k];
				const uint32_t theirs = uint32_t(r[3]) << 24 | r[0] << 16 | r[1] << 8 | r[2];
				exact[n] += ours[k] == theirs;
			}
			pixels[n] += ours.size();
		}
	}
	std::filesystem::remove_all(dir);
	for (int n = 2; n <= 6; n++)
	{
		ASSERT_GT(pixels[n], 0u);
		const double agree = double(exact[n]) / double(pixels[n]);
		printf("x%d: %zu of %zu pixels equal (%.4f %%)\n", n, exact[n], pixels[n], 100 * agree);
		// The rest are edges whose colour distances lie within a hair of a threshold.
		EXPECT_GT(agree, 0.998) << n;
	}
}

TEST(XbrzScale, BandsOfRowsWriteTheirOwnRowsAndTogetherTheWholePicture)
{
	const std::vector<Picture> all = FreedoomPictures();
	ASSERT_FALSE(all.empty()) << "the Freedoom WADs are required";
	const Picture &p = all.back();
	ASSERT_EQ(p.Kind, Flat);
	for (int n : {2, 5})
	{
		const std::vector<uint32_t> whole = Scale(n, p.Pixels, p.Width, p.Height);
		std::vector<uint32_t> band(whole.size(), 0x12345678);
		XbrzScale(n, p.Pixels.data(), band.data(), p.Width, p.Height, EXbrzColorFormat::ArgbUnbuffered, {}, 8,
		          12);
		for (size_t k = 0; k < band.size(); k++)
		{
			const size_t row = k / (size_t(p.Width) * n);
			ASSERT_EQ(band[k], row >= 8u * n && row < 12u * n ? whole[k] : 0x12345678u) << n << " " << k;
		}
		FXbrzSettings settings;
		settings.Format = EXbrzColorFormat::ArgbUnbuffered;
		EXPECT_EQ(XbrzBandedScale(true, n, p.Pixels.data(), p.Width, p.Height, settings), whole);
		settings.BandHeight = 7;
		EXPECT_EQ(XbrzBandedScale(true, n, p.Pixels.data(), p.Width, p.Height, settings), whole);
		settings.Multithread = false;
		EXPECT_EQ(XbrzBandedScale(true, n, p.Pixels.data(), p.Width, p.Height, settings), whole);
	}
	// Nothing is written for an empty picture or a factor out of range.
	std::vector<uint32_t> untouched(64, 0x12345678);
	XbrzScale(7, p.Pixels.data(), untouched.data(), 2, 2, EXbrzColorFormat::Rgb, {}, 0, 2);
	XbrzScale(2, p.Pixels.data(), untouched.data(), 0, 2, EXbrzColorFormat::Rgb, {}, 0, 2);
	EXPECT_EQ(untouched, std::vector<uint32_t>(64, 0x12345678));
	EXPECT_TRUE(XbrzBandedScale(true, 1, p.Pixels.data(), 2, 2, {}).empty());
}

// A red staircase on transparent black: the current form weighs colours by their alpha, so the
// blended edge stays red and fades; the older form mixes alpha as a channel and darkens it.
TEST(XbrzScale, TheCurrentFormFadesTransparentEdgesWhereTheOlderDarkensThem)
{
	const int w = 6, h = 6;
	std::vector<uint32_t> src(size_t(w) * h);
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			src[size_t(y) * w + x] = x + y >= w ? 0xFFFF0000u : 0;
	const std::vector<uint32_t> current = Scale(2, src, w, h);
	std::vector<uint32_t> old(current.size());
	XbrzScaleOld(2, src.data(), old.data(), w, h, {}, 0, h);
	// Source pixel (4, 2) is a red step of the staircase; its top-left corner takes half of the
	// transparent neighbour along the diagonal.
	const size_t at = size_t(2 * 2) * (2 * w) + 2 * 4;
	EXPECT_EQ(current[at], 0x7FFF0000u);
	EXPECT_EQ(old[at], 0x7F7F0000u);
	EXPECT_EQ(current[at + 1], 0xFFFF0000u);
}

TEST(XbrzScale, TheBufferedFormatKeepsTheConfigurationOfItsFirstCall)
{
	const std::vector<Picture> all = FreedoomPictures();
	ASSERT_FALSE(all.empty()) << "the Freedoom WADs are required";
	const Picture &p = all.back();
	FXbrzConfig loose;
	loose.EqualColorTolerance = 90;
	const std::vector<uint32_t> standard = Scale(3, p.Pixels, p.Width, p.Height);
	const std::vector<uint32_t> looser =
	    Scale(3, p.Pixels, p.Width, p.Height, EXbrzColorFormat::ArgbUnbuffered, loose);
	ASSERT_NE(standard, looser);
	EXPECT_EQ(Scale(3, p.Pixels, p.Width, p.Height, EXbrzColorFormat::Argb), standard);
	EXPECT_EQ(Scale(3, p.Pixels, p.Width, p.Height, EXbrzColorFormat::Argb, loose), standard);
}

TEST(XbrzScale, TheTextureUpscalerRunsModesFourAndFiveThroughTheHook)
{
	testsupport::RegisterDeclaredCVarsOnce();
	if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
	InitUpscalers();
	const std::vector<Picture> all = FreedoomPictures();
	ASSERT_FALSE(all.empty()) << "the Freedoom WADs are required";
	const Picture &p = all.back();
	const auto upscale = [&](int mode, int factor, uint64_t &id)
	{
		*gl_texture_hqresizemode = mode;
		*gl_texture_hqresizemult = factor;
		FUploadBuffer buffer;
		buffer.Bgra = p.Pixels;
		buffer.Buffer = reinterpret_cast<const uint8_t *>(buffer.Bgra.data());
		buffer.OwnsBuffer = true;
		buffer.Width = p.Width;
		buffer.Height = p.Height;
		UpscaleTextureBuffer(nullptr, buffer, true, false);
		id = buffer.ContentId;
		EXPECT_EQ(buffer.Width, p.Width * factor);
		return std::vector<uint32_t>(buffer.Pixels(), buffer.Pixels() + size_t(buffer.Width) * buffer.Height);
	};
	// The CVars hold floats: the scaler gets their values as they stand, 3.6f and 2.2f included.
	FXbrzConfig fromCVars;
	fromCVars.DominantDirectionThreshold = double(3.6f);
	fromCVars.SteepDirectionThreshold = double(2.2f);
	FXbrzOldConfig oldFromCVars;
	oldFromCVars.DominantDirectionThreshold = double(3.6f);
	oldFromCVars.SteepDirectionThreshold = double(2.2f);
	// The unbuffered format takes the CVars of each call (the buffered one keeps whichever
	// configuration came first in this program).
	*xbrz_colorformat = 1;
	uint64_t id = 0;
	EXPECT_EQ(upscale(4, 6, id),
	          Scale(6, p.Pixels, p.Width, p.Height, EXbrzColorFormat::ArgbUnbuffered, fromCVars));
	EXPECT_EQ(id >> 49 & 15, 4u);
	EXPECT_EQ(id >> 53 & 15, 6u);
	std::vector<uint32_t> old(p.Pixels.size() * 9);
	XbrzScaleOld(3, p.Pixels.data(), old.data(), p.Width, p.Height, oldFromCVars, 0, p.Height);
	EXPECT_EQ(upscale(5, 3, id), old);
	EXPECT_EQ(id >> 49 & 15, 5u);
	*xbrz_colorformat = 0;
	*gl_texture_hqresizemode = 0;
	*gl_texture_hqresizemult = 1;
}
