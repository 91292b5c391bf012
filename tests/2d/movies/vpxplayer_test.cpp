// The IVF player on VP8 and VP9 movies libvpx's encoder writes: every frame equals the test's own
// conversion of vpxdec's I420 planes, which ffmpeg's own decoders give too; the header's refusals, the
// default frame time, a clock jump that drops the frames between, the cue frames on the cue scale, a picture
// whose size differs from the header's, and the choice of the player by signature.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/drawing2d/movies/vpxplayer.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "ivfwriter.h"
#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Holds all text printed while Capture is hooked in; cleared by the test that compares it.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	// Sound numbers in the order the player started them. It lives at file level so that the hook,
	// a lambda without captures, can reach it; SetUp empties it for each test.
	std::vector<int> Sounds;

	using testsupport::CommandOutputBytes;

	bool HaveVpxdec()
	{
		// The second probe accepts a vpxdec that is installed but ends its help with a non-zero
		// status.
		return system("vpxdec --help >/dev/null 2>&1") == 0 ||
		       system("command -v vpxdec >/dev/null 2>&1") == 0;
	}

	FileReader Reader(const std::vector<uint8_t> &file)
	{
		FileReader reader;
		reader.OpenMemoryArray(FileData(file.data(), file.size()));
		return reader;
	}

	// The frame textures' conversion, written out again: BT.601 studio range, clamped, truncated.
	uint8_t Clamp(float value)
	{
		// The cast drops the fraction, so 0.5 gives 127. The range is checked first because
		// converting an out-of-range float to a byte is undefined.
		return value < 0 ? 0 : value > 1 ? 255 : uint8_t(value * 255);
	}
	std::vector<uint8_t> I420ToBgra(const uint8_t *planes, int w, int h)
	{
		// The planes follow one another, the chroma ones at half size rounded up for odd sides. At
		// 32 x 24, Y takes 768 bytes, U starts at 768 and V at 960.
		const uint8_t *py = planes, *pu = planes + w * h, *pv = pu + ((w + 1) / 2) * ((h + 1) / 2);
		std::vector<uint8_t> out(size_t(w * h * 4));
		for (int j = 0; j < h; j++)
			for (int i = 0; i < w; i++)
			{
				// Each 2 x 2 group of pixels shares one chroma sample: at width 32, pixel (5, 3)
				// uses 1 * 16 + 2 = 18.
				const int c = (j / 2) * ((w + 1) / 2) + i / 2;
				// Studio range puts black at 16 and white at 235: the first comes out near 0 and
				// the second just above 1, which Clamp cuts. The tests compare bytes exactly, so
				// even a change in how these constants are rounded can break them.
				const float y = (float(py[j * w + i]) * 0.003921569f - 0.0625f) * 1.1643f;
				const float u = float(pu[c]) * 0.003921569f - 0.5f;
				const float v = float(pv[c]) * 0.003921569f - 0.5f;
				uint8_t *o = &out[size_t((j * w + i) * 4)];
				// Bytes go out as blue, green, red, alpha, the order in which Shown reads the
				// texture.
				o[0] = Clamp(y + 2.017f * u);
				o[1] = Clamp(y - 0.39173f * u - 0.8129f * v);
				o[2] = Clamp(y + 1.5958f * v);
				o[3] = 255;
			}
		return out;
	}

	// Gives each test a directory of its own, a texture manager set up anew and sound hooks that
	// record, and undoes all three afterwards.
	class VpxPlayerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Home = testsupport::MakeHome("tarvex_vpx_");
			TexMan.InitBuiltinTextures();
			Sounds.clear();
			// The hooks are global, so the old ones are kept and put back in TearDown; otherwise
			// later tests would go on recording here.
			Saved = MovieSoundHooks;
			MovieSoundHooks.StartSound = [](int sound, int) { Sounds.push_back(sound); };
			MovieSoundHooks.StopAllSounds = [] {};
		}
		void TearDown() override
		{
			MovieSoundHooks = Saved;
			// The players are locals of the test bodies and are gone by now, so no player outlives
			// the textures deleted here.
			TexMan.DeleteAll();
			std::filesystem::remove_all(Home);
		}

		// vpxdec's frames of the file, each as BGRA by the conversion above; with `ffmpeg`, the
		// frames of ffmpeg's own VP8 and VP9 decoders instead.
		std::vector<std::vector<uint8_t>> Reference(const std::vector<uint8_t> &file, int w, int h,
		                                            bool ffmpeg = false)
		{
			const std::filesystem::path path = Home / "movie.ivf";
			std::ofstream(path, std::ios::binary)
			    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
			// Both commands write bare planes, frame after frame without headers, so the output
			// can be cut by size alone.
			const std::vector<uint8_t> raw =
			    ffmpeg ? CommandOutputBytes("ffmpeg -v error -i '" + path.string() +
			                                "' -f rawvideo -pix_fmt yuv420p -")
			           : CommandOutputBytes("vpxdec --i420 -o - '" + path.string() + "' 2>/dev/null");
			// 1152 bytes for a 32 x 24 frame: 768 of luma and twice 192 of chroma.
			const size_t frame = size_t(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2));
			std::vector<std::vector<uint8_t>> out;
			// A tail shorter than a frame is dropped, and a failed command gives an empty list.
			// Callers therefore check the number of frames before they index it.
			for (size_t at = 0; at + frame <= raw.size(); at += frame)
				out.push_back(I420ToBgra(raw.data() + at, w, h));
			return out;
		}

		static std::vector<uint8_t> Shown(MoviePlayer &player)
		{
			FGameTexture *texture = TexMan.GetGameTexture(player.GetTexture());
			// An empty result equals no reference frame, so a missing texture fails the
			// comparison.
			if (texture == nullptr) return {};
			FPixelBuffer pixels = texture->GetTexture()->GetBgraBitmap(nullptr, nullptr);
			const auto *bytes = reinterpret_cast<const uint8_t *>(pixels.Data());
			// Copied out because the pixel buffer is a local of this function.
			return std::vector<uint8_t>(bytes, bytes + size_t(pixels.Width) * size_t(pixels.Height) * 4);
		}

		std::filesystem::path Home;
		FMovieSoundHooks Saved;
	};
} // namespace

TEST_F(VpxPlayerTest, Vp8AndVp9FramesEqualTheConversionOfVpxdecsPlanes)
{
	TARVEX_REQUIRE(HaveVpxdec(), "vpxdec is not installed");
	for (bool vp9 : {false, true})
	{
		SCOPED_TRACE(vp9 ? "VP9" : "VP8");
		const std::vector<uint8_t> file = IvfWriter::Write(vp9, 32, 24, 6, 30, 1, IvfWriter::Paint);
		ASSERT_FALSE(file.empty());
		// These files are the fuzzer's seeds (fuzz/seeds/ivf), written again when this is set.
		if (const char *seeds = getenv("TARVEX_WRITE_IVF_SEEDS"))
			std::ofstream(std::filesystem::path(seeds) / (vp9 ? "vp9.ivf" : "vp8.ivf"), std::ios::binary)
			    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
		const std::vector<std::vector<uint8_t>> frames = Reference(file, 32, 24);
		ASSERT_EQ(frames.size(), 6u);
		// ffmpeg's decoders, written apart from libvpx, give the same pictures.
		if (system("ffmpeg -version >/dev/null 2>&1") == 0)
		{
			EXPECT_TRUE(Reference(file, 32, 24, true) == frames);
		}
		VpxPlayer player(Reader(file), {}, 0, 0);
		FString error;
		ASSERT_TRUE(player.Open(error)) << error.GetText();
		// Nanoseconds: 1,000,000,000 / 30, cut to a whole number.
		EXPECT_EQ(player.FrameDuration(), 33333333u);
		player.Start();
		for (int f = 0; f < 6; f++)
		{
			// Frame returns whether the movie goes on, not whether it drew: the sixth picture is
			// shown although the call returns false, and the next line still compares it.
			EXPECT_EQ(player.Frame(uint64_t(f) * player.FrameDuration()), f < 5) << f;
			ASSERT_TRUE(Shown(player) == frames[size_t(f)]) << "frame " << f;
		}
		// A clock past the end keeps answering false.
		EXPECT_FALSE(player.Frame(uint64_t(7) * player.FrameDuration()));
	}
}

TEST_F(VpxPlayerTest, AClockJumpDropsTheFramesBetweenAndShowsTheOneDue)
{
	TARVEX_REQUIRE(HaveVpxdec(), "vpxdec is not installed");
	const std::vector<uint8_t> file = IvfWriter::Write(true, 32, 24, 8, 30, 1, IvfWriter::Paint);
	const std::vector<std::vector<uint8_t>> frames = Reference(file, 32, 24);
	ASSERT_EQ(frames.size(), 8u);
	VpxPlayer player(Reader(file), {}, 0, 0);
	FString error;
	ASSERT_TRUE(player.Open(error));
	player.Start();
	ASSERT_TRUE(player.Frame(0));
	// Early for the next frame: nothing changes.
	ASSERT_TRUE(player.Frame(player.FrameDuration() / 2));
	// The index is that of the next frame to decode, so it reads 1 while frame 0 is on screen.
	EXPECT_EQ(player.FrameIndex(), 1);
	// At this time frames 1 to 4 are all due, and frame 4 is the one to show. The frames between
	// cannot simply be left undecoded, as a frame may be coded as changes to earlier ones.
	ASSERT_TRUE(player.Frame(4 * player.FrameDuration() + 5));
	EXPECT_EQ(player.FrameIndex(), 5);
	EXPECT_TRUE(Shown(player) == frames[4]);
	// Shows that neighbouring frames differ, without which the line above would prove little.
	EXPECT_FALSE(Shown(player) == frames[3]);
}

TEST_F(VpxPlayerTest, TheHeadersRefusalsAndItsDefaultFrameTime)
{
	// The first three cases each spoil one field: a version other than 0, a header size other than
	// 32, and a value of 20000. The last has the good version and size and must open.
	const struct
	{
		IvfWriter::FHeader Fields;
		bool Opens;
	} cases[] = {{{1, 32, 0, 0, 0}, false},
	             {{0, 40, 0, 0, 0}, false},
	             {{0, 32, 0, 20000, 0}, false},
	             {{0, 32, 0, 0, 0}, true}};
	for (const auto &c : cases)
	{
		const std::vector<uint8_t> file =
		    IvfWriter::Write(false, 16, 16, 2, 30, 1, IvfWriter::Paint, c.Fields);
		VpxPlayer player(Reader(file), {}, 0, 0);
		FString error;
		EXPECT_EQ(player.Open(error), c.Opens) << c.Fields.Version << " " << c.Fields.HeaderSize;
		// Every refusal gives the same message, and a successful Open leaves the error empty.
		EXPECT_STREQ(error.GetText(), c.Opens ? "" : "Failed reading IVF header\n");
	}
	// Rate 0: 30 frames a second.
	const std::vector<uint8_t> file = IvfWriter::Write(false, 16, 16, 2, 0, 1, IvfWriter::Paint);
	VpxPlayer player(Reader(file), {}, 0, 0);
	FString error;
	ASSERT_TRUE(player.Open(error));
	EXPECT_EQ(player.FrameDuration(), 33333333u);
}

TEST_F(VpxPlayerTest, CueSoundsFollowTheCueScale)
{
	// 30 frames a second against a frame time of 8 ticks (15 a second): two movie frames a cue frame.
	const std::vector<uint8_t> file = IvfWriter::Write(false, 16, 16, 6, 30, 1, IvfWriter::Paint);
	TDynArray<int> cues;
	// The list holds pairs of cue frame and sound: sound 100 at cue frame 1, 200 at 2 and 300 at
	// 3.
	for (int c : {1, 100, 2, 200, 3, 300})
		cues.Push(c);
	VpxPlayer player(Reader(file), std::move(cues), 0, 8);
	FString error;
	ASSERT_TRUE(player.Open(error));
	player.Start();
	std::vector<std::vector<int>> heard;
	for (int f = 0; f < 6; f++)
	{
		player.Frame(uint64_t(f) * player.FrameDuration());
		// Sounds is not cleared between frames, so each entry is everything heard so far. A cue
		// that fired twice would show up as a repeated number.
		heard.push_back(Sounds);
	}
	EXPECT_EQ(heard[0], std::vector<int>{});
	// Two movie frames pass for one cue frame, so cues 1, 2 and 3 fall on movie frames 1, 3 and 5.
	// Frame 2 must add nothing.
	EXPECT_EQ(heard[1], std::vector<int>{100});
	EXPECT_EQ(heard[2], std::vector<int>{100});
	EXPECT_EQ(heard[3], (std::vector<int>{100, 200}));
	EXPECT_EQ(heard[5], (std::vector<int>{100, 200, 300}));
}

TEST_F(VpxPlayerTest, APictureOfAnotherSizeThanTheHeadersEndsTheMovie)
{
	IvfWriter::FHeader fields;
	// The header says 16 lines while the coded pictures have 24. Open still succeeds, and the
	// difference comes to light when the first picture is decoded.
	fields.Height = 16;
	const std::vector<uint8_t> file = IvfWriter::Write(false, 32, 24, 3, 30, 1, IvfWriter::Paint, fields);
	VpxPlayer player(Reader(file), {}, 0, 0);
	FString error;
	ASSERT_TRUE(player.Open(error));
	player.Start();
	Printed.clear();
	const PrintStringFunc old = SetPrintStringHook(Capture);
	// The very first picture is refused, which ends the movie: the later call below returns false
	// as well.
	EXPECT_FALSE(player.Frame(0));
	SetPrintStringHook(old);
	EXPECT_EQ(Printed, "Failed reading next frame\n");
	EXPECT_FALSE(player.Frame(player.FrameDuration()));
}

TEST_F(VpxPlayerTest, TheSignatureChoosesTheIvfPlayer)
{
	std::filesystem::create_directories(Home / "movies");
	const std::vector<uint8_t> file = IvfWriter::Write(true, 16, 16, 2, 30, 1, IvfWriter::Paint);
	std::ofstream(Home / "movies" / "intro.ivf", std::ios::binary)
	    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
	std::vector<uint8_t> broken = file;
	// Byte 4 is the low byte of the version, right after the four signature letters.
	broken[4] = 1;
	std::ofstream(Home / "movies" / "broken.ivf", std::ios::binary)
	    .write(reinterpret_cast<const char *>(broken.data()), long(broken.size()));
	TDynArray<FString> files;
	files.Push(FString((Home / "movies").string().c_str()));
	// Makes the directory's files known to the file system, through which CreateMoviePlayer finds
	// a movie by its bare name.
	ASSERT_TRUE(fileSystem.Initialize(files));
	FString error;
	std::unique_ptr<MoviePlayer> player = CreateMoviePlayer("intro.ivf", {}, nullptr, 0, error);
	ASSERT_NE(player, nullptr) << error.GetText();
	// The factory returns the base type, so the cast is what shows which player was chosen.
	EXPECT_NE(dynamic_cast<VpxPlayer *>(player.get()), nullptr);
	// Version 1 is not the signature.
	EXPECT_EQ(CreateMoviePlayer("broken.ivf", {}, nullptr, 0, error), nullptr);
	EXPECT_STREQ(error.GetText(), "broken.ivf: Unknown video format\n");
}
