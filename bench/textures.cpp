// The texture system on freedoom2: the start-up by phase (built-ins and every file's textures,
// animations and switches, sprite frames; nothing decoded), look-up by name, decoding every
// picture to 8 bits, the upload buffers of every picture (plain, and counted twice through the
// precache), the colour cube, translations, and a long chain of TEXTURES definitions built from
// each other.
#include <benchmark/benchmark.h>

#include <random>

// Independent decoders and encoders for the picture formats' figures, private to this program.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop
#define QOI_IMPLEMENTATION
#include <qoi.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "framework/textures/animations.h"
#include "framework/textures/colorutils.h"
#include "benchcheck.h"
#include "simulation/gamedata/definitionservice.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/multipatchtexturebuilder.h"
#include "framework/textures/palette.h"
#include "framework/textures/spriteframes.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/textures/texturemanager.h"

namespace
{
	// Most benchmarks here mount freedoom2, build the textures with InitBuiltinTextures and then
	// Init, and time a single step on top of that. They share the process-wide fileSystem, TexMan,
	// TexAnim, GamePalette and Translations, so each one mounts again instead of relying on what
	// ran before. Many end in CheckResult, which compares the outcome with a known value so that a
	// broken step does not pass for a fast one. The format benchmarks at the end generate their
	// own pictures, pack them into a temporary WAD and decode the same bytes with the engine and
	// with the libraries.
	bool MountFreedoom2(benchmark::State &state, const std::string &extra = "")
	{
		const std::string path = std::string(TARVEX_BENCH_DATA_DIR) + "/freedoom2.wad";
		if (!std::filesystem::exists(path))
		{
			state.SkipWithError("freedoom2.wad is missing");
			return false;
		}
		TDynArray<FString> files;
		files.Push(FString(TARVEX_BENCH_BASE_DIR));
		files.Push(FString(path.c_str()));
		if (!extra.empty()) files.Push(FString(extra.c_str()));
		// Files count from 0 in the order pushed: the base directory is 0, freedoom2.wad 1 and the
		// extra file 2. Changing that order means changing this number.
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("freedoom2.wad does not mount");
			return false;
		}
		V_InitPalette();
		return true;
	}

	// The sprite table of the game definitions, with a sprite for every sprite texture's name.
	void AllSpriteNames()
	{
		GameData_InstallDefinitionService();
		InitSpriteDefTable();
		for (int i = 0; i < TexMan.NumTextures(); i++)
		{
			const FGameTexture *tex = TexMan.GetGameTexture(i);
			// Many textures can lead to the same sprite; one met again is found, not added a
			// second time.
			if (tex->UseType == ETextureUse::Sprite) FindOrAddSprite(tex->Name.GetText());
		}
	}
} // namespace

static void BM_StartupTextureManager(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	for (auto _ : state)
	{
		TexMan.InitBuiltinTextures();
		TexMan.Init();
	}
	// Doom treats the first wall of a texture directory as no texture, so a plain look-up would
	// not return it. The flag asks for its real id.
	CheckResult(state, TexMan.CheckForTexture("AASHITTY", ETextureUse::Wall, TEXMAN_ReturnFirstDefined) > 0,
	            true, "first wall");
}
BENCHMARK(BM_StartupTextureManager)->Unit(benchmark::kMillisecond);

static void BM_StartupAnimationsAndSwitches(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	for (auto _ : state)
	{
		// Each round starts from nothing, so the count checked below is that of one round and not
		// a sum over all iterations.
		TexAnim.DeleteAll();
		TexAnim.InitAnimated();
		TexAnim.ParseAnimDefs();
		TexAnim.SpreadDecalFlags();
		TexAnim.InitSwitches();
	}
	// The number belongs to the data file, so a different freedoom2.wad can change it without any
	// fault in the code.
	CheckResult(state, TexAnim.Switches.Size(), 80u, "switch sides");
}
BENCHMARK(BM_StartupAnimationsAndSwitches)->Unit(benchmark::kMicrosecond);

static void BM_StartupSpriteFrames(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	// Needs the finished texture list, which it walks for sprites, and must come before the loop,
	// since the frames are built for the sprites in the table.
	AllSpriteNames();
	for (auto _ : state)
		R_BuildSpriteFrames();
	// Like the count of switch sides, this holds for one particular data file.
	CheckResult(state, SpriteFrameTable.Size(), 641u, "frames");
}
BENCHMARK(BM_StartupSpriteFrames)->Unit(benchmark::kMicrosecond);

static void BM_LookupByName(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	// Argument 1 looks up a wall that exists and 0 a name that does not, so that the cost of a
	// miss is seen too. The check expects an id above 0 only for the first.
	const bool hit = state.range(0) != 0;
	const char *name = hit ? "STARTAN3" : "NOSUCHTX";
	int id = 0;
	for (auto _ : state)
	{
		id = TexMan.CheckForTexture(name, ETextureUse::Wall);
		benchmark::DoNotOptimize(id);
	}
	CheckResult(state, id > 0, hit, "found");
}
BENCHMARK(BM_LookupByName)->Arg(1)->Arg(0);

static void BM_DecodeEveryPicture(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	TDynArray<FImageSource *> images;
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		const FGameTexture *tex = TexMan.GetGameTexture(i);
		FImageSource *image = tex->GetImageSource();
		// Leaves out images without a lump of their own and walls composed of patches, which would
		// decode their patches over again.
		if (image != nullptr && image->Lump > 0 && dynamic_cast<FMultiPatchTexture *>(image) == nullptr)
			images.Push(image);
	}
	size_t pixels = 0;
	for (auto _ : state)
	{
		// Started again in each round, so the counter gives the pixels of one pass however many
		// iterations run.
		pixels = 0;
		for (FImageSource *image : images)
			pixels += image->GetPalettedPixels(ConvertNormal).size();
	}
	state.counters["pictures"] = double(images.Size());
	state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_DecodeEveryPicture)->Unit(benchmark::kMillisecond);

static void BM_ChainedTexturesDefinitions(benchmark::State &state)
{
	// 20,000 walls, each made of the one defined after it; the last is a patch.
	const std::filesystem::path dir =
	    std::filesystem::temp_directory_path() / ("tarvex_bench_tex_" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	std::string defs;
	const int count = 20000;
	for (int i = 0; i < count; i++)
	{
		char line[96];
		// C0 names C1, C1 names C2, and so on to C19998, which names C19999. Each patch is thus
		// still undefined when its user is read, and the loader has to settle a chain 20,000 deep.
		// The longest line has 50 characters, well within the buffer.
		if (i + 1 < count)
			snprintf(line, sizeof(line), "walltexture C%d, 64, 64 { Patch C%d, 0, 1 }\n", i, i + 1);
		else
			snprintf(line, sizeof(line), "walltexture C%d, 64, 64 { Patch WALL00_1, 0, 1 }\n", i);
		defs += line;
	}
	FILE *f = fopen((dir / "textures.txt").c_str(), "wb");
	fwrite(defs.data(), 1, defs.size(), f);
	// Closing writes out what is still buffered, so the file is complete before it is mounted.
	fclose(f);
	if (!MountFreedoom2(state, dir.string())) return;
	for (auto _ : state)
	{
		TexMan.InitBuiltinTextures();
		TexMan.Init();
	}
	// C0 is the head of the chain and rests on all the others, so checking it alone covers the
	// whole length.
	const FGameTexture *first = TexMan.GetGameTexture(TexMan.CheckForTexture("C0", ETextureUse::Wall));
	CheckResult(state, first != nullptr && first->Base != nullptr, true, "C0 built");
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ChainedTexturesDefinitions)->Unit(benchmark::kMillisecond);

namespace
{
	// Every picture of a lump (composed walls have no pixels yet).
	TDynArray<FGameTexture *> LumpPictures()
	{
		TDynArray<FGameTexture *> out;
		for (int i = 0; i < TexMan.NumTextures(); i++)
		{
			FGameTexture *tex = TexMan.GetGameTexture(i);
			FImageSource *image = tex->GetImageSource();
			// The same choice as in BM_DecodeEveryPicture, but keeping the texture, since the
			// upload goes through its Base. The pointers still belong to TexMan.
			if (image != nullptr && image->Lump > 0 && dynamic_cast<FMultiPatchTexture *>(image) == nullptr)
				out.Push(tex);
		}
		return out;
	}
} // namespace

static void BM_UploadEveryPicture(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	const TDynArray<FGameTexture *> pictures = LumpPictures();
	const bool precached = state.range(0) != 0;
	size_t bytes = 0;
	for (auto _ : state)
	{
		bytes = 0;
		// Counted twice, each picture is decoded once for its two uploads.
		if (precached)
		{
			BeginPrecaching();
			for (FGameTexture *tex : pictures)
			{
				// One call for each upload to come: two here, matching the two passes below.
				// Change one and the other has to follow.
				CollectForPrecache(tex->GetImageSource(), true);
				CollectForPrecache(tex->GetImageSource(), true);
			}
		}
		// The precached run makes two uploads of each picture and the plain run one, so its MB
		// counter is twice as high and the times are not for equal work.
		for (int pass = 0; pass < (precached ? 2 : 1); pass++)
			for (FGameTexture *tex : pictures)
			{
				FUploadBuffer buffer = tex->Base->CreateTexBuffer(0, CTF_PostProcess);
				// Four bytes a pixel: a 64 x 128 picture adds 32,768.
				bytes += size_t(buffer.Width) * size_t(buffer.Height) * 4;
			}
		// Ending inside the loop means that each round begins its precache anew.
		if (precached) EndPrecaching();
	}
	state.counters["pictures"] = double(pictures.Size());
	state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_UploadEveryPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_ColorCube(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	uint8_t rgb[768];
	// Unpacks each colour into red, green and blue bytes by shifts of 16, 8 and 0, so 0x102030
	// gives 0x10, 0x20, 0x30. Set wants them in this form, and passing the same palette back
	// leaves the colours as they were.
	for (int i = 0; i < 256; i++)
		for (int k = 0; k < 3; k++)
			rgb[3 * i + k] = uint8_t((GamePalette.RawColors[i] >> (16 - 8 * k)) & 255);
	const uint8_t *cube = nullptr;
	for (auto _ : state)
	{
		GamePalette.Set(rgb, nullptr, 0); // forgets the cube
		cube = GamePalette.ColorCube64();
		benchmark::DoNotOptimize(cube);
	}
	// The index is red * 4096 + green * 64 + blue with 6 bits each. All at 63 gives 262143, the
	// last entry, which must agree with a direct search for white.
	CheckResult(state, cube[63 * 4096 + 63 * 64 + 63] == GamePalette.BestColor(255, 255, 255), true, "white");
}
BENCHMARK(BM_ColorCube)->Unit(benchmark::kMillisecond);

static void BM_BuildInverseTables(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	uint8_t rgb[768];
	for (int i = 0; i < 256; i++)
		for (int k = 0; k < 3; k++)
			rgb[3 * i + k] = uint8_t((GamePalette.RawColors[i] >> (16 - 8 * k)) & 255);
	for (auto _ : state)
	{
		GamePalette.Set(rgb, nullptr, 0); // forgets the 6-bit cube
		BuildInverseTables(GamePalette.BaseColors);
		benchmark::DoNotOptimize(ColorCube32[0]);
	}
	// With 5 bits a channel, white is 31 * 1024 + 31 * 32 + 31 = 32767, the last entry of this
	// table.
	CheckResult(state, ColorCube32[32767] == GamePalette.BestColor(255, 255, 255), true, "white");
}
BENCHMARK(BM_BuildInverseTables)->Unit(benchmark::kMillisecond);

// Every wall of freedoom2's texture directories in 8 bits (0) and in 32 bits (1): the ones of
// several patches composed, the ones a single patch fills from that patch's own picture.
static void BM_ComposeWalls(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	TexMan.InitBuiltinTextures();
	TexMan.Init();
	TDynArray<FImageSource *> walls;
	size_t composed = 0;
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		FGameTexture *tex = TexMan.GetGameTexture(i);
		FImageSource *image = tex->GetImageSource();
		if (tex->UseType != ETextureUse::Wall || image == nullptr) continue;
		walls.Push(image);
		// Only counted for the report; walls filled by a single patch stay in the list and are
		// timed as well.
		if (dynamic_cast<FMultiPatchTexture *>(image) != nullptr) composed++;
	}
	const bool trueColor = state.range(0) != 0;
	size_t pixels = 0;
	for (auto _ : state)
	{
		pixels = 0;
		for (FImageSource *wall : walls)
		{
			if (trueColor)
				pixels += wall->GetBitmap(ConvertNormal).Pixels.size();
			else
				pixels += wall->CreatePalettedPixels(ConvertNormal).size();
		}
	}
	state.counters["walls"] = double(walls.Size());
	state.counters["composed"] = double(composed);
	state.counters["pixels"] = double(pixels);
}
BENCHMARK(BM_ComposeWalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_AddTranslation(benchmark::State &state)
{
	if (!MountFreedoom2(state)) return;
	// A table already holding about 1,000 translations (a few of the ranges are the identity and
	// share one entry); the new one equals the last.
	Translations.Init(12);
	int32_t last = 0;
	// The source range starts at i % 200 and the target moves up 16 after every 200 rounds. Round
	// 216 maps 16:31 to itself, one of the identities, and round 999 gives 199:214=64:79.
	for (int i = 0; i < 1000; i++)
	{
		FColorRemap remap;
		remap.MakeIdentity();
		char range[48];
		snprintf(range, sizeof(range), "%d:%d=%d:%d", i % 200, i % 200 + 15, (i / 200) * 16,
		         (i / 200) * 16 + 15);
		remap.AddToTranslation(range);
		last = Translations.AddTranslation(7, &remap);
	}
	int32_t handle = 0;
	for (auto _ : state)
	{
		FColorRemap remap;
		remap.MakeIdentity();
		// The very range of round 999. It is already stored, so the table does not grow while
		// timing, and the handle must equal the last one from the filling loop.
		remap.AddToTranslation("199:214=64:79");
		handle = Translations.AddTranslation(7, &remap);
		benchmark::DoNotOptimize(handle);
	}
	CheckResult(state, handle, last, "the stored handle");
}
BENCHMARK(BM_AddTranslation)->Unit(benchmark::kMicrosecond);

// ---- picture formats: the engine's decoders against the libraries, in megapixels a second ----

namespace
{
	// A multiple of 4, as the DXT blocks need, and of 16, so the tiles of the test picture fit
	// exactly.
	constexpr int FormatSide = 512;

	struct FFormatFiles
	{
		// The order matters: benchmark arguments are used as positions here and in FormatLumps.
		std::vector<std::pair<std::string, std::vector<uint8_t>>> Lumps;
		std::string WadPath;
	};

	// Low byte first, as TGA, DDS and WAD files store numbers: 512 becomes 0x00, 0x02.
	void Put16(std::vector<uint8_t> &v, int x)
	{
		v.push_back(uint8_t(x));
		v.push_back(uint8_t(x >> 8));
	}
	void Put32(std::vector<uint8_t> &v, uint32_t x)
	{
		for (int i = 0; i < 4; i++)
			v.push_back(uint8_t(x >> (8 * i)));
	}

	// A picture with flat areas and noise, as textures have, in every format the figures compare.
	const FFormatFiles &FormatFiles()
	{
		static FFormatFiles files;
		// A filled list marks the files as made, so the encoding and the WAD are done once for all
		// format benchmarks.
		if (!files.Lumps.empty()) return files;
		const int n = FormatSide;
		std::mt19937 rng(3);
		std::vector<uint8_t> rgba(size_t(n) * n * 4);
		for (int y = 0; y < n; y++)
			for (int x = 0; x < n; x++)
			{
				uint8_t *p = &rgba[(size_t(y) * n + x) * 4];
				// Of the 16-pixel tiles, every third along a row is flat and the others are noise.
				// The flat ones give the compressors something to shorten, while the noise keeps
				// them from shrinking the picture to nearly nothing.
				const bool flat = ((x / 16) + (y / 16)) % 3 == 0;
				for (int k = 0; k < 3; k++)
					p[k] = flat ? uint8_t(40 * k + x / 8) : uint8_t(rng());
				p[3] = 255;
			}
		// TGA, 32 bits top-down, uncompressed.
		std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
		Put16(tga, n);
		Put16(tga, n);
		tga.push_back(32);
		tga.push_back(0x28);
		// TGA keeps blue first, so red and blue change places.
		for (size_t i = 0; i < rgba.size(); i += 4)
			tga.insert(tga.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
		files.Lumps.push_back({"BTGA", tga});
		int len = 0;
		unsigned char *png = stbi_write_png_to_mem(rgba.data(), n * 4, n, n, 4, &len);
		files.Lumps.push_back({"BPNG", std::vector<uint8_t>(png, png + len)});
		// The encoder's memory is copied into the list first and then given back with the release
		// call that belongs to that library; the same goes for QOI and WebP below.
		STBIW_FREE(png);
		qoi_desc desc{unsigned(n), unsigned(n), 4, 0};
		void *qoi = qoi_encode(rgba.data(), &desc, &len);
		files.Lumps.push_back(
		    {"BQOI", std::vector<uint8_t>(static_cast<uint8_t *>(qoi), static_cast<uint8_t *>(qoi) + len)});
		free(qoi);
		uint8_t *webp = nullptr;
		const size_t webpLen = WebPEncodeRGBA(rgba.data(), n, n, n * 4, 80, &webp);
		files.Lumps.push_back({"BWEBP", std::vector<uint8_t>(webp, webp + webpLen)});
		WebPFree(webp);
		// DXT1 and DXT5 of random blocks.
		for (const char *fourcc : {"DXT1", "DXT5"})
		{
			std::vector<uint8_t> dds = {'D', 'D', 'S', ' '};
			Put32(dds, 124);
			Put32(dds, 0x81007);
			Put32(dds, uint32_t(n));
			Put32(dds, uint32_t(n));
			Put32(dds, 0);
			// The six numbers so far fill 24 bytes. Padding to 80 puts the next value at its fixed
			// place, with the format code behind it at 84, and the second resize completes the
			// 128-byte header.
			dds.resize(80, 0);
			dds[76] = 32;
			Put32(dds, 4);
			dds.insert(dds.end(), fourcc, fourcc + 4);
			dds.resize(128, 0);
			// 128 x 128 blocks of 4 x 4 pixels: 131,072 bytes for DXT1 at 8 a block and 262,144
			// for DXT5 at 16. Random bytes will do, since any bit pattern is a valid block.
			const size_t blocks = size_t(n / 4) * (n / 4) * (fourcc[3] == '1' ? 8 : 16);
			for (size_t i = 0; i < blocks; i++)
				dds.push_back(uint8_t(rng()));
			files.Lumps.push_back({std::string("B") + fourcc, dds});
		}
		// PCX of 24 bits: every byte a run of one where it would read as a run.
		std::vector<uint8_t> pcx(128, 0);
		pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 3;
		// The header holds the last column and row, not the size: 511 is stored as 255, 1. The
		// line length further down is the full 512, stored as 0, 2.
		pcx[8] = uint8_t((n - 1) & 255), pcx[9] = uint8_t((n - 1) >> 8);
		pcx[10] = uint8_t((n - 1) & 255), pcx[11] = uint8_t((n - 1) >> 8);
		pcx[66] = uint8_t(n & 255), pcx[67] = uint8_t(n >> 8);
		for (int y = 0; y < n; y++)
			for (int k = 0; k < 3; k++)
				for (int x = 0; x < n; x++)
				{
					const uint8_t b = rgba[(size_t(y) * n + x) * 4 + k];
					// A byte with its two top bits set reads as a run length, so 0xD0 is written
					// as 0xC1 0xD0, a run of one. Smaller bytes stand for themselves.
					if (b >= 0xC0) pcx.push_back(0xC1);
					pcx.push_back(b);
				}
		files.Lumps.push_back({"BPCX", pcx});

		// Room for the header. The lump count and directory offset are known only after everything
		// else has been added, and are filled in at the end.
		std::vector<uint8_t> wad(12);
		memcpy(wad.data(), "PWAD", 4);
		std::vector<uint32_t> offsets;
		for (const auto &lump : files.Lumps)
		{
			offsets.push_back(uint32_t(wad.size()));
			wad.insert(wad.end(), lump.second.begin(), lump.second.end());
		}
		const uint32_t dir = uint32_t(wad.size());
		for (size_t i = 0; i < files.Lumps.size(); i++)
		{
			Put32(wad, offsets[i]);
			Put32(wad, uint32_t(files.Lumps[i].second.size()));
			char name[8] = {};
			// WAD names have eight bytes, padded with zeros and without a terminator when full, so
			// BWEBP is followed by three zeros.
			memcpy(name, files.Lumps[i].first.data(), std::min<size_t>(8, files.Lumps[i].first.size()));
			wad.insert(wad.end(), name, name + 8);
		}
		for (int i = 0; i < 4; i++)
			wad[4 + i] = uint8_t(files.Lumps.size() >> (8 * i)), wad[8 + i] = uint8_t(dir >> (8 * i));
		files.WadPath = "/tmp/tarvex-bench-formats-" + std::to_string(getpid()) + ".wad";
		FILE *f = fopen(files.WadPath.c_str(), "wb");
		if (f != nullptr)
		{
			fwrite(wad.data(), 1, wad.size(), f);
			fclose(f);
		}
		return files;
	}

	// Must list the names in the order FormatFiles adds them, or the library figures would be
	// labelled with the wrong format.
	const char *const FormatLumps[] = {"BTGA", "BPNG", "BQOI", "BWEBP", "BDXT1", "BDXT5", "BPCX"};
} // namespace

// The engine's decoder of each format: 0 TGA, 1 PNG, 2 QOI, 3 WebP, 4 DXT1, 5 DXT5, 6 PCX.
static void BM_DecodeFormat(benchmark::State &state)
{
	const FFormatFiles &files = FormatFiles();
	if (!MountFreedoom2(state, files.WadPath)) return;
	const char *name = FormatLumps[state.range(0)];
	FImageSource *image = GetImageForLump(fileSystem.CheckNumForName(name), false);
	if (image == nullptr)
	{
		state.SkipWithError("no image source");
		return;
	}
	for (auto _ : state)
	{
		// The buffer is made and released in every iteration, so allocation counts here as it does
		// for the libraries below.
		FPixelBuffer bitmap = image->GetBitmap(ConvertNormal);
		benchmark::DoNotOptimize(bitmap.Pixels.data());
	}
	state.SetLabel(name);
	// One picture is 512 * 512 / 1e6 = 0.262 megapixels.
	state.counters["Mpx/s"] = benchmark::Counter(
	    double(FormatSide) * FormatSide * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
	TexMan.DeleteAll();
}
BENCHMARK(BM_DecodeFormat)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The libraries on the same files: 0 stb_image's TGA, 1 stb_image's PNG, 2 qoi_decode, 3
// WebPDecodeBGRA.
static void BM_DecodeFormatLibrary(benchmark::State &state)
{
	const FFormatFiles &files = FormatFiles();
	const std::vector<uint8_t> &file = files.Lumps[size_t(state.range(0))].second;
	for (auto _ : state)
	{
		int w, h, c;
		switch (state.range(0))
		{
		case 0:
		case 1:
			// Asks for four channels whatever the file holds, so the output is as large as for the
			// other formats.
			stbi_image_free(stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &c, 4));
			break;
		case 2:
		{
			qoi_desc desc;
			free(qoi_decode(file.data(), int(file.size()), &desc, 4));
			break;
		}
		default:
			WebPFree(WebPDecodeBGRA(file.data(), file.size(), &w, &h));
			break;
		}
	}
	state.SetLabel(FormatLumps[state.range(0)]);
	state.counters["Mpx/s"] = benchmark::Counter(
	    double(FormatSide) * FormatSide * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
// Stops at 3 because the switch sends every argument above 2 to the WebP decoder, which could not
// read the DXT and PCX lumps.
BENCHMARK(BM_DecodeFormatLibrary)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
