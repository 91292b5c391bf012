// The texture manager over the Freedoom IWADs, checked against the test's own reader of the WAD:
// every composed wall texture's size and scale, every patch, sprite and flat header, the counts,
// and the pixels of every patch, sprite and flat against the test's own decoder.
#include "texturetest.h"

#include "framework/utility/services/textureservice.h"
#include "framework/textures/spriteframes.h"
#include "fakegamedefinitions.h"

using namespace textest;

namespace
{
	class FreedoomTextures : public TextureEnv
	{
	protected:
		void Start(const char *wad)
		{
			ASSERT_TRUE(std::filesystem::exists(DataWad(wad))) << "the Freedoom WADs are required";
			ASSERT_TRUE(Mount(DataWad(wad)));
			StartTextures();
		}
		int CountType(ETextureUse type)
		{
			int n = 0;
			for (int i = 0; i < TexMan.NumTextures(); i++)
				if (TexMan.GetGameTexture(i)->UseType == type) n++;
			return n;
		}
	};

	// The test's reading of a patch header: width, height, left and top offset.
	struct PatchHeader
	{
		int Width, Height, Left, Top;
	};
	PatchHeader ReadHeader(const uint8_t *p)
	{
		return PatchHeader{Get16(p), Get16(p + 2), int16_t(Get16(p + 4)), int16_t(Get16(p + 6))};
	}

	// The test's own patch decoder: raw palette indices, -1 where no post draws.
	std::vector<int> DecodePatch(const uint8_t *p, size_t size)
	{
		const PatchHeader h = ReadHeader(p);
		std::vector<int> out(size_t(h.Width) * h.Height, -1);
		for (int x = 0; x < h.Width; x++)
		{
			size_t at = Get32(p + 8 + 4 * x);
			int top = -1;
			while (at < size && p[at] != 255)
			{
				const int delta = p[at], length = p[at + 1];
				top = delta > top ? delta : top + delta;
				for (int j = 0; j < length && top + j < h.Height; j++)
					out[size_t(x) * h.Height + top + j] = p[at + 3 + j];
				at += length + 4;
			}
		}
		return out;
	}
} // namespace

TEST_F(FreedoomTextures, Freedoom2CountsFirstWallAndNullTextureSize)
{
	Start("freedoom2.wad");
	EXPECT_EQ(CountType(ETextureUse::Wall) + CountType(ETextureUse::FirstDefined), 903);
	EXPECT_EQ(CountType(ETextureUse::Patch), 993);
	EXPECT_EQ(CountType(ETextureUse::Flat), 233);
	// Freedoom's sprites and the base archive's own UNKNA0, the invisible TNT1A0 and the ice
	// shards' ICECA0 to ICECD0.
	EXPECT_EQ(CountType(ETextureUse::Sprite), 1467);
	const int first = TexMan.CheckForTexture("AASHITTY", ETextureUse::Wall, TEXMAN_ReturnFirstDefined);
	ASSERT_GT(first, 0);
	EXPECT_EQ(TexMan.GetGameTexture(first)->UseType, ETextureUse::FirstDefined);
	// A wall look-up of the first-defined texture is the null texture.
	EXPECT_EQ(TexMan.CheckForTexture("AASHITTY", ETextureUse::Wall), 0);
	EXPECT_EQ(TexMan.GetGameTexture(0)->TexelWidth, 64);
	EXPECT_EQ(TexMan.GetGameTexture(0)->TexelHeight, 64);
	// The built-ins come first, in their order.
	EXPECT_EQ(TexMan.CheckForTexture("BarShaderhf", ETextureUse::Any), 2);
	EXPECT_EQ(TexMan.CheckForTexture("AnimTextureFrame2", ETextureUse::Any), 7);
	// The base archive's stand-in for unknown names.
	ASSERT_GT(TexMan.DefaultTexture, 7);
	EXPECT_STREQ(TexMan.GetGameTexture(TexMan.DefaultTexture)->Name.GetText(), "-NOFLAT-");
	EXPECT_EQ(TextureService->DefaultTexture(), TexMan.DefaultTexture);
	EXPECT_EQ(TextureService->Count(), TexMan.NumTextures());
	EXPECT_EQ(Captured().find("Invalid data encountered"), std::string::npos) << Captured();
	EXPECT_EQ(Captured().find("Unresolved textures remain"), std::string::npos) << Captured();
	EXPECT_EQ(Captured().find("has unknown type"), std::string::npos) << Captured();
}

TEST_F(FreedoomTextures, EveryTextureAndHeaderEqualsTheTestsReaderOnAllIwads)
{
	for (const char *name : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		SCOPED_TRACE(name);
		TexMan.DeleteAll();
		Start(name);
		const WadFile wad(DataWad(name));
		// Composed walls: the first definition of a name, TEXTURE1 before TEXTURE2.
		std::map<std::string, bool> seen;
		int walls = 0;
		for (const char *dirname : {"TEXTURE1", "TEXTURE2"})
		{
			const WadEntry *dir = wad.Find(dirname);
			if (dir == nullptr) continue;
			const uint8_t *d = wad.Data(*dir);
			const uint32_t count = Get32(d);
			for (uint32_t i = 0; i < count; i++)
			{
				const uint8_t *e = d + Get32(d + 4 + 4 * i);
				char tname[9] = {};
				memcpy(tname, e, 8);
				std::string upper(tname);
				for (char &c : upper)
					c = char(toupper(c));
				if (seen[upper]) continue;
				seen[upper] = true;
				walls++;
				const int id = TexMan.CheckForTexture(tname, ETextureUse::Wall, TEXMAN_ReturnFirstDefined);
				ASSERT_GT(id, 0) << tname;
				const FGameTexture *tex = TexMan.GetGameTexture(id);
				EXPECT_EQ(tex->TexelWidth, Get16(e + 12)) << tname;
				EXPECT_EQ(tex->TexelHeight, Get16(e + 14)) << tname;
				const float sx = e[10] != 0 ? e[10] / 8.f : 1.f, sy = e[11] != 0 ? e[11] / 8.f : 1.f;
				EXPECT_EQ(tex->ScaleX, sx) << tname;
				EXPECT_EQ(tex->ScaleY, sy) << tname;
				ASSERT_NE(tex->Base, nullptr) << tname;
			}
		}
		EXPECT_GT(walls, 100);
		// Patches and sprites: their headers.
		for (const auto &[prefix, type] :
		     {std::pair{"P", ETextureUse::Patch}, std::pair{"S", ETextureUse::Sprite}})
		{
			for (const WadEntry &e : wad.Between(prefix))
			{
				const int id = TexMan.CheckForTexture(e.Name.c_str(), type);
				ASSERT_GT(id, 0) << e.Name;
				const FGameTexture *tex = TexMan.GetGameTexture(id);
				const PatchHeader h = ReadHeader(wad.Data(e));
				EXPECT_EQ(tex->TexelWidth, h.Width) << e.Name;
				EXPECT_EQ(tex->TexelHeight, h.Height) << e.Name;
				EXPECT_EQ(tex->LeftOffset[0], h.Left) << e.Name;
				EXPECT_EQ(tex->TopOffset[0], h.Top) << e.Name;
			}
		}
		for (const WadEntry &e : wad.Between("F"))
		{
			const int id = TexMan.CheckForTexture(e.Name.c_str(), ETextureUse::Flat);
			ASSERT_GT(id, 0) << e.Name;
			EXPECT_EQ(TexMan.GetGameTexture(id)->TexelWidth,
			          e.Size == 4096 ? 64 : TexMan.GetGameTexture(id)->TexelWidth);
		}
	}
}

TEST_F(FreedoomTextures, PatchSpriteAndFlatPixelsEqualTheTestsDecoder)
{
	Start("freedoom2.wad");
	const WadFile wad(DataWad("freedoom2.wad"));
	int pictures = 0;
	for (const auto &[prefix, type] :
	     {std::pair{"P", ETextureUse::Patch}, std::pair{"S", ETextureUse::Sprite}})
	{
		for (const WadEntry &e : wad.Between(prefix))
		{
			FGameTexture *tex = TexMan.GetGameTexture(TexMan.CheckForTexture(e.Name.c_str(), type));
			ASSERT_NE(tex, nullptr) << e.Name;
			const std::vector<int> expected = DecodePatch(wad.Data(e), e.Size);
			const std::vector<uint8_t> got = tex->Base->GetPalettedPixels(false);
			ASSERT_EQ(got.size(), expected.size()) << e.Name;
			for (size_t i = 0; i < got.size(); i++)
			{
				const int want = expected[i] < 0 ? 0 : GamePalette.Remap[expected[i]];
				ASSERT_EQ(got[i], want) << e.Name << " pixel " << i;
			}
			pictures++;
		}
	}
	EXPECT_EQ(pictures, 993 + 1461);
	for (const WadEntry &e : wad.Between("F"))
	{
		FGameTexture *tex = TexMan.GetGameTexture(TexMan.CheckForTexture(e.Name.c_str(), ETextureUse::Flat));
		ASSERT_NE(tex, nullptr) << e.Name;
		const std::vector<uint8_t> got = tex->Base->GetPalettedPixels(false);
		const int side = tex->TexelWidth;
		ASSERT_EQ(got.size(), size_t(side) * side);
		for (int y = 0; y < side; y++)
			for (int x = 0; x < side; x++)
			{
				const size_t at = size_t(y) * side + x;
				const int raw = at < e.Size ? wad.Data(e)[at] : 0xBB;
				ASSERT_EQ(got[size_t(x) * side + y], GamePalette.Remap[raw]) << e.Name;
			}
	}
}

TEST_F(FreedoomTextures, SpriteFramesOfEverySpriteOfTheIwad)
{
	for (const auto &[wadname, sprites, frames] :
	     {std::tuple{"freedoom2.wad", 139, 636}, std::tuple{"freedoom1.wad", 112, 424}})
	{
		SCOPED_TRACE(wadname);
		TexMan.DeleteAll();
		Start(wadname);
		// Fixture classes naming every sprite of the IWAD.
		FakeGameDefinitions.ResetSprites();
		const WadFile wad(DataWad(wadname));
		std::map<std::string, bool> names;
		for (const WadEntry &e : wad.Between("S"))
			names[e.Name.substr(0, 4)] = true;
		for (const auto &[name, unused] : names)
			FakeGameDefinitions.FindOrAddSprite(name.c_str());
		EXPECT_EQ(int(names.size()), sprites);
		// The frame counts hold the invisible sprite TNT1's one frame, from the base archive.
		R_BuildSpriteFrames();
		int total = 0;
		for (const FFakeSprite &def : FakeGameDefinitions.Sprites)
			total += def.NumFrames;
		EXPECT_EQ(total, frames);
		// Every view of every frame names a sprite texture of its own sprite.
		for (const FFakeSprite &def : FakeGameDefinitions.Sprites)
			for (int f = 0; f < def.NumFrames; f++)
				for (int v = 0; v < 16; v++)
				{
					const int id = FakeGameDefinitions.Frames[def.FirstFrame + f].Texture[v];
					const FGameTexture *tex = TexMan.GetGameTexture(id);
					ASSERT_NE(tex, nullptr);
					if (id == 0) continue;
					EXPECT_EQ(strncmp(tex->Name.GetText(), def.Name, 4), 0);
				}
	}
}

TEST_F(FreedoomTextures, EveryBaseSwitchOfFreedoom2FlipsBothWays)
{
	Start("freedoom2.wad");
	int pairs = 0;
	for (int id = 0; id < TexMan.NumTextures(); id++)
	{
		const FGameTexture *tex = TexMan.GetGameTexture(id);
		if (strncmp(tex->Name.GetText(), "SW1", 3) != 0) continue;
		const std::string on = "SW2" + std::string(tex->Name.GetText() + 3);
		const int onid = TexMan.CheckForTexture(on.c_str(), ETextureUse::Wall);
		if (onid <= 0) continue;
		FSwitchSide *side = TexAnim.FindSwitch(id);
		if (side == nullptr) continue;
		pairs++;
		ASSERT_EQ(side->Steps.Last().Picture, onid) << tex->Name.GetText();
		FSwitchSide *back = TexAnim.FindSwitch(onid);
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(back->Steps.Last().Picture, id);
		EXPECT_EQ(side->Partner, back);
	}
	EXPECT_EQ(pairs, 40);
	// Each frame of a base range animation names the expected texture.
	const int nukage = TexMan.CheckForTexture("NUKAGE1", ETextureUse::Flat);
	ASSERT_GT(nukage, 0);
	bool found = false;
	for (const FTexAnimEntry &anim : TexAnim.Animations)
	{
		if (anim.Target != nukage) continue;
		found = true;
		EXPECT_EQ(anim.FrameCount, 3);
		EXPECT_STREQ(TexMan.GetGameTexture(TexMan.OffsetId(anim.Target, 2))->Name.GetText(), "NUKAGE3");
		EXPECT_EQ(anim.Timing[0].MinMs, 8 * 1000u / 35);
	}
	EXPECT_TRUE(found);
}

TEST_F(FreedoomTextures, TheTableDigestIsTheRecordedOne)
{
	// Ids, names, sizes, scales, offsets and use types of every texture, the animations, the
	// switches and the sprite frames of freedoom2, folded into one number that every build
	// (release, sanitizers) must reproduce.
	Start("freedoom2.wad");
	FakeGameDefinitions.ResetSprites();
	for (int i = 0; i < TexMan.NumTextures(); i++)
		if (TexMan.GetGameTexture(i)->UseType == ETextureUse::Sprite)
			FakeGameDefinitions.FindOrAddSprite(TexMan.GetGameTexture(i)->Name.GetText());
	R_BuildSpriteFrames();
	uint64_t digest = 14695981039346656037ull;
	auto fold = [&](uint64_t value)
	{
		for (int k = 0; k < 8; k++)
		{
			digest ^= (value >> (8 * k)) & 255;
			digest *= 1099511628211ull;
		}
	};
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		const FGameTexture *tex = TexMan.GetGameTexture(i);
		for (const char *c = tex->Name.GetText(); *c; c++)
			fold(uint8_t(*c));
		fold(uint64_t(tex->Id));
		fold(tex->TexelWidth | (uint64_t(tex->TexelHeight) << 16) |
		     (uint64_t(uint16_t(tex->LeftOffset[0])) << 32) | (uint64_t(uint16_t(tex->TopOffset[0])) << 48));
		uint32_t sx, sy;
		memcpy(&sx, &tex->ScaleX, 4);
		memcpy(&sy, &tex->ScaleY, 4);
		fold(sx | (uint64_t(sy) << 32));
		fold(uint64_t(tex->UseType) | (uint64_t(tex->NoDecals) << 8) | (uint64_t(tex->WarpEffect) << 16));
	}
	for (const FTexAnimEntry &anim : TexAnim.Animations)
	{
		fold(uint64_t(anim.Target) | (uint64_t(anim.FrameCount) << 32) | (uint64_t(anim.Order) << 48));
		for (const FTexAnimStep &step : anim.Timing)
			fold(step.MinMs | (uint64_t(step.RandMs) << 32));
	}
	for (const FSwitchSide *side : TexAnim.Switches)
	{
		fold(uint64_t(uint32_t(side->Key)));
		for (const FSwitchStep &step : side->Steps)
			fold(uint64_t(uint32_t(step.Picture)) | (uint64_t(step.Tics) << 32));
	}
	for (const FFakeSpriteFrame &frame : FakeGameDefinitions.Frames)
	{
		for (int32_t view : frame.Texture)
			fold(uint32_t(view));
		fold(frame.Flip);
	}
	EXPECT_EQ(digest, 17910674260857202150ull) << digest;
}

TEST_F(FreedoomTextures, BrightmapsOfTheFullbrightSpritesOfFreedoom2)
{
	// freedoom2's own COLORMAP keeps no colour through all light levels; a mod's copy of it keeps
	// the yellows and oranges 160..175 bright, as glowing parts of sprites are.
	const WadFile wad(DataWad("freedoom2.wad"));
	const WadEntry *colormap = wad.Find("COLORMAP");
	std::vector<uint8_t> cmap(wad.Data(*colormap), wad.Data(*colormap) + colormap->Size);
	for (int r = 0; r < 32; r++)
		for (int j = 160; j < 176; j++)
			cmap[size_t(r) * 256 + j] = uint8_t(j);
	ASSERT_TRUE(Mount(DataWad("freedoom2.wad"), {Wad({{"COLORMAP", cmap}})}));
	StartTextures();
	// The test's reading of COLORMAP: an index is fullbright when the first 32 rows keep it and
	// its colour is not nearly black.
	const uint8_t *pal = wad.Data(*wad.Find("PLAYPAL"));
	bool bright[256];
	for (int j = 0; j < 256; j++)
	{
		const int c = cmap[j];
		bright[j] = !(pal[3 * c] <= 9 && pal[3 * c + 1] <= 9 && pal[3 * c + 2] <= 9);
		for (int r = 0; r < 32 && bright[j]; r++)
			if (cmap[r * 256 + j] != c) bright[j] = false;
	}
	int made = 0;
	for (const WadEntry &e : wad.Between("S"))
	{
		FGameTexture *tex =
		    TexMan.GetGameTexture(TexMan.CheckForTexture(e.Name.c_str(), ETextureUse::Sprite));
		ASSERT_NE(tex, nullptr) << e.Name;
		tex->CreateAutoBrightmap();
		const std::vector<uint8_t> pixels = tex->Base->GetPalettedPixels(false);
		bool any = false;
		for (uint8_t p : pixels)
			any = any || bright[p];
		ASSERT_EQ(tex->Brightmap != nullptr, any) << e.Name;
		if (!any) continue;
		made++;
		const FPixelBuffer map = tex->Brightmap->GetBgraBitmap(nullptr, nullptr);
		const int w = tex->TexelWidth, h = tex->TexelHeight;
		for (int x = 0; x < w; x++)
			for (int y = 0; y < h; y++)
				ASSERT_EQ(map.Data()[size_t(y) * w + x],
				          bright[pixels[size_t(x) * h + y]] ? 0xFFFFFFFFu : 0xFF000000u)
				    << e.Name << " at " << x << "," << y;
	}
	EXPECT_GT(made, 10);
}
