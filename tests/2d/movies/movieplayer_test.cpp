// The movie players on files the tests write, with a recording sound fake: the choice by
// signature and its error texts, the ANM player's frame times on the 120-tick clock, its cue
// sounds and their flags, the wait for cue sounds at the end, and the frame textures it writes in
// turn with the palette's colours. Also the frame textures' YUV conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/drawing2d/movies/movieplayer.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/animtexture.h"
#include "framework/textures/texturemanager.h"
#include "lpfwriter.h"
#include "mvewriter.h"
#include "testhome.h"

namespace
{
	struct FSoundCall
	{
		int Sound, Flags;
		bool operator==(const FSoundCall &) const = default;
	};
	std::vector<FSoundCall> Sounds;
	int StopAlls = 0;
	int Playing = 0;

	class MoviePlayerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Home = testsupport::MakeHome("tarvex_movieplayer_");
			std::filesystem::create_directories(Home / "movies");
			Sounds.clear();
			StopAlls = 0;
			Playing = 0;
			Saved = MovieSoundHooks;
			MovieSoundHooks.StartSound = [](int sound, int flags) { Sounds.push_back({sound, flags}); };
			MovieSoundHooks.StopAllSounds = [] { StopAlls++; };
			MovieSoundHooks.CountSoundsPlaying = [] { return Playing; };
		}
		void TearDown() override
		{
			MovieSoundHooks = Saved;
			TexMan.DeleteAll();
			std::filesystem::remove_all(Home);
		}

		void Write(const std::string &name, const std::vector<uint8_t> &bytes)
		{
			std::ofstream(Home / "movies" / name, std::ios::binary)
			    .write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
		}
		void Mount()
		{
			TDynArray<FString> files;
			files.Push(FString((Home / "movies").string().c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			TexMan.InitBuiltinTextures();
		}
		std::unique_ptr<MoviePlayer> Create(const char *name, std::vector<int> cues = {},
		                                    const FMovieFrameTimes *times = nullptr, int flags = 0)
		{
			TDynArray<int> list;
			for (int c : cues)
				list.Push(c);
			Error = "";
			return CreateMoviePlayer(name, std::move(list), times, flags, Error);
		}

		// Frames whose first pixel is the frame's number, over a palette whose entry i is (i, 2i, 3i).
		static std::vector<uint8_t> Numbered(int frames, int rate = 10)
		{
			std::vector<uint8_t> palette(768);
			for (int i = 0; i < 256; i++)
				palette[3 * i] = uint8_t(i), palette[3 * i + 1] = uint8_t(2 * i),
				            palette[3 * i + 2] = uint8_t(3 * i);
			std::vector<LpfWriter::FRecord> records;
			for (int f = 1; f <= frames; f++)
				records.push_back({{1, uint8_t(f), 0x80, 0, 0}, {}});
			return LpfWriter::Build(palette, records, 256, rate);
		}

		// The first pixel of the newest frame texture as blue, green, red.
		static std::vector<int> ShownPixel(MoviePlayer &player)
		{
			FGameTexture *texture = TexMan.GetGameTexture(player.GetTexture());
			if (texture == nullptr) return {};
			auto *anim = dynamic_cast<AnimTexture *>(texture->GetTexture());
			if (anim == nullptr || anim->Image.size() < 4) return {};
			return {anim->Image[0], anim->Image[1], anim->Image[2]};
		}

		std::filesystem::path Home;
		FMovieSoundHooks Saved;
		FString Error;
	};

	// The clock at the start of a 120th of a second.
	uint64_t At(uint64_t tick)
	{
		return (tick * 1000000000ull + 119) / 120;
	}
} // namespace

TEST_F(MoviePlayerTest, TheSignatureChoosesThePlayerAndEveryRefusalNamesTheFile)
{
	Write("good.anm", Numbered(3));
	Write("short.anm", {'L', 'P', 'F', ' '});
	std::vector<uint8_t> none = Numbered(3);
	LpfWriter::Put16(none, 8, 0);
	Write("empty.anm", none);
	Write("bad.mve",
	      {'I', 'n', 't', 'e', 'r', 'p', 'l', 'a', 'y', ' ', 'M', 'V', 'E', ' ', 'F', 'i', 'l', 'e', 0, 0});
	Write("smk4.smk", {'S', 'M', 'K', '4', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
	Write("text.txt", {'h', 'e', 'l', 'l', 'o'});
	Mount();
	EXPECT_NE(Create("good.anm"), nullptr);
	EXPECT_EQ(Error, "");
	// A drive letter before a name that is not found is dropped.
	EXPECT_NE(Create("c:/good.anm"), nullptr);
	const struct
	{
		const char *Name, *Error;
	} cases[] = {
	    {"missing.anm", "missing.anm: Unable to open video\n"},
	    {"short.anm", "short.anm: invalid ANM file.\n"},
	    {"empty.anm", "empty.anm: invalid ANM file.\n"},
	    {"smk4.smk", "smk4.smk: Unknown video format\n"},
	    // The MVE decoder prints its own reason; the player adds none.
	    {"bad.mve", ""},
	    {"text.txt", "text.txt: Unknown video format\n"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(Create(c.Name), nullptr) << c.Name;
		EXPECT_EQ(Error, c.Error);
	}
}

TEST_F(MoviePlayerTest, AnAnmMovieKeepsItsFirstNormalAndLastFrameTimesOnThe120TickClock)
{
	Write("movie.anm", Numbered(6));
	Mount();
	const FMovieFrameTimes times = {10, 4, 7};
	std::unique_ptr<MoviePlayer> player = Create("movie.anm", {}, &times);
	ASSERT_NE(player, nullptr);
	player->Start();
	// Frame n is due at tick: 1 at 0, 2 at 10, 3 at 14, 4 at 18, 5 at 25 (frames 4 and on count as
	// the last ones of six); a frame shows one tick early.
	std::vector<int> shown;
	bool going = true;
	for (uint64_t tick = 0; tick <= 40 && going; tick++)
	{
		const std::vector<int> before = ShownPixel(*player);
		going = player->Frame(At(tick));
		const std::vector<int> after = ShownPixel(*player);
		if (after != before) shown.push_back(int(tick));
	}
	EXPECT_EQ(shown, (std::vector<int>{0, 9, 13, 17, 24}));
	EXPECT_FALSE(going);
}

TEST_F(MoviePlayerTest, FramesShowThePalettesColoursInTwoTexturesInTurn)
{
	Write("movie.anm", Numbered(4));
	Mount();
	const FMovieFrameTimes times = {1, 1, 1};
	std::unique_ptr<MoviePlayer> player = Create("movie.anm", {}, &times);
	ASSERT_NE(player, nullptr);
	ASSERT_TRUE(player->Frame(0));
	const int first = player->GetTexture();
	EXPECT_EQ(ShownPixel(*player), (std::vector<int>{3, 2, 1}));
	ASSERT_TRUE(player->Frame(At(2)));
	EXPECT_NE(player->GetTexture(), first);
	EXPECT_EQ(ShownPixel(*player), (std::vector<int>{6, 4, 2}));
	FGameTexture *texture = TexMan.GetGameTexture(player->GetTexture());
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->TexelWidth, 320);
	EXPECT_EQ(texture->TexelHeight, 200);
	EXPECT_EQ(texture->GetTexture()->GetBgraBitmap(nullptr, nullptr).Data()[0], 0xFF020406u);
}

TEST_F(MoviePlayerTest, CueSoundsStartAtTheirFramesAndMinusOneStopsEverySound)
{
	Write("movie.anm", Numbered(5));
	Mount();
	const FMovieFrameTimes times = {1, 1, 1};
	for (int flags : {0, 1})
	{
		Sounds.clear();
		StopAlls = 0;
		std::unique_ptr<MoviePlayer> player =
		    Create("movie.anm", {1, 11, 3, 33, 3, -1, 9, 99}, &times, flags);
		ASSERT_NE(player, nullptr);
		for (uint64_t tick = 0; tick < 12; tick += 2)
			player->Frame(At(tick));
		const int channel = flags ? 0x20 : 0;
		EXPECT_EQ(Sounds, (std::vector<FSoundCall>{{11, channel}, {33, channel}})) << flags;
		EXPECT_EQ(StopAlls, 1) << flags;
		// Stopping the movie stops the cue sounds unless flag bit 0 keeps them.
		player->Stop();
		EXPECT_EQ(StopAlls, flags ? 1 : 2);
	}
}

TEST_F(MoviePlayerTest, AnEndedMovieWaitsForItsCueSoundsUnlessFlagBitZeroIsSet)
{
	Write("movie.anm", Numbered(3));
	Mount();
	const FMovieFrameTimes times = {1, 1, 1};
	for (int flags : {0, 1})
	{
		std::unique_ptr<MoviePlayer> player = Create("movie.anm", {}, &times, flags);
		ASSERT_NE(player, nullptr);
		Playing = 1;
		EXPECT_TRUE(player->Frame(0));
		EXPECT_FALSE(player->Frame(At(2)));
		// Called again after its end, the movie answers true while a cue sound plays.
		EXPECT_EQ(player->Frame(At(4)), !flags) << flags;
		EXPECT_EQ(player->Frame(At(6)), !flags) << flags;
		Playing = 0;
		EXPECT_FALSE(player->Frame(At(8))) << flags;
	}
}

TEST(MovieFrameTextures, YuvRowsConvertByTheFixedFormula)
{
	const struct
	{
		uint8_t Y, U, V;
		uint8_t B, G, R;
	} rows[] = {
	    {16, 127, 127, 0, 0, 0},
	    {235, 128, 128, 255, 254, 255},
	};
	for (const auto &row : rows)
	{
		uint8_t out[4];
		YUVToBgra(row.Y, row.U, row.V, out);
		EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}),
		          (std::vector<int>{row.B, row.G, row.R, 255}))
		    << int(row.Y) << " " << int(row.U) << " " << int(row.V);
	}
}

TEST(MovieFrameTextures, PlanarFramesReadTheirChromaByTheImagesSubsampling)
{
	// A 2x2 picture whose chroma samples all differ: which one a pixel takes shows the layout.
	const uint8_t luma[4] = {16, 100, 180, 235};
	const uint8_t u[4] = {90, 128, 160, 200}, v[4] = {240, 60, 128, 20};
	const struct
	{
		int Format, XShift, YShift;
	} layouts[] = {{258, 1, 1}, {261, 1, 0}, {262, 0, 0}, {263, 0, 1}};
	for (const auto &layout : layouts)
	{
		AnimTexture texture;
		texture.SetFrameSize(AnimTexture::VPX, 2, 2);
		AnimTexture::FPlanarImage image;
		image.Format = layout.Format;
		image.Planes[0] = luma, image.Planes[1] = u, image.Planes[2] = v;
		image.Strides[0] = image.Strides[1] = image.Strides[2] = 2;
		texture.SetFrame(nullptr, &image);
		std::vector<uint8_t> expected(16);
		for (int y = 0; y < 2; y++)
			for (int x = 0; x < 2; x++)
			{
				const int c = (y >> layout.YShift) * 2 + (x >> layout.XShift);
				YUVToBgra(luma[y * 2 + x], u[c], v[c], &expected[size_t(4 * (y * 2 + x))]);
			}
		EXPECT_EQ(texture.Image, expected) << layout.Format;
	}
	// An unknown layout leaves the picture as it was.
	AnimTexture texture;
	texture.SetFrameSize(AnimTexture::VPX, 2, 2);
	AnimTexture::FPlanarImage image;
	image.Format = 257;
	texture.SetFrame(nullptr, &image);
	EXPECT_EQ(texture.Image, std::vector<uint8_t>(16, 0));
}

TEST_F(MoviePlayerTest, AnMveMovieShowsItsFramesInThePaletteAndEndsAfterTheLast)
{
	using namespace MveWriter;
	std::vector<FChunk> chunks = {{2, {Timer(10000, 10), VideoBuffers(2, 2), EndOfChunk()}}};
	for (int f = 1; f <= 3; f++)
	{
		FChunk chunk;
		if (f == 1) chunk.Ops.push_back(Palette(1, {10, 20, 30, 40, 50, 60, 1, 2, 3}));
		chunk.Ops.push_back(Map({0xEE, 0xEE}));
		chunk.Ops.push_back(Video({uint8_t(f), uint8_t(f), uint8_t(f), uint8_t(f)}, 16, 16));
		chunk.Ops.push_back(Show());
		chunk.Ops.push_back(EndOfChunk());
		chunks.push_back(chunk);
	}
	chunks.push_back({4, {EndOfStream()}});
	Write("movie.mve", Build(chunks));
	Mount();
	std::unique_ptr<MoviePlayer> player = Create("movie.mve");
	ASSERT_NE(player, nullptr) << Error.GetText();
	player->Start();
	// A frame every 100 ms: 10000 x 10 x 1000 ns.
	std::vector<std::vector<int>> shown;
	for (uint64_t ms = 0; ms < 500; ms += 100)
	{
		if (!player->Frame(ms * 1000000)) break;
		shown.push_back(ShownPixel(*player));
	}
	// 6-bit colours widened: 10 -> 40, 20 -> 81, 30 -> 121 (blue, green, red in the texture).
	EXPECT_EQ(shown, (std::vector<std::vector<int>>{{121, 81, 40}, {243, 203, 162}, {12, 8, 4}}));
}

TEST(MovieFrameTextures, PlanarFramesConvertEveryValueAsTheFormulaDoes)
{
	// Every Y, U and V value in a 256 x 256 4:4:4 picture, against the one-pixel formula.
	std::vector<uint8_t> y(65536), u(65536), v(65536);
	for (int i = 0; i < 65536; i++)
		y[size_t(i)] = uint8_t(i), u[size_t(i)] = uint8_t(i >> 8), v[size_t(i)] = uint8_t((i * 7) >> 8);
	AnimTexture texture;
	texture.SetFrameSize(AnimTexture::VPX, 256, 256);
	AnimTexture::FPlanarImage image;
	image.Format = 262;
	image.Planes[0] = y.data(), image.Planes[1] = u.data(), image.Planes[2] = v.data();
	image.Strides[0] = image.Strides[1] = image.Strides[2] = 256;
	texture.SetFrame(nullptr, &image);
	for (size_t i = 0; i < 65536; i++)
	{
		uint8_t expected[4];
		YUVToBgra(y[i], u[i], v[i], expected);
		ASSERT_EQ(0, memcmp(expected, &texture.Image[i * 4], 4)) << i;
	}
	// Rows of 27: sixteen pixels at a time, then eight, then one by one, with 4:2:0 chroma.
	AnimTexture odd;
	odd.SetFrameSize(AnimTexture::VPX, 27, 4);
	for (int i = 0; i < 28; i++)
		u[size_t(i)] = uint8_t(i * 9), v[size_t(i)] = uint8_t(255 - i * 7);
	image.Format = 258;
	image.Strides[0] = 27, image.Strides[1] = image.Strides[2] = 14;
	odd.SetFrame(nullptr, &image);
	for (int row = 0; row < 4; row++)
		for (int x = 0; x < 27; x++)
		{
			uint8_t expected[4];
			const size_t c = size_t((row / 2) * 14 + x / 2);
			YUVToBgra(y[size_t(row * 27 + x)], u[c], v[c], expected);
			ASSERT_EQ(0, memcmp(expected, &odd.Image[size_t(row * 27 + x) * 4], 4)) << x << "," << row;
		}
}
