// The Build tile image source and the ART file loader.
#include "framework/textures/buildtiles.h"

#include <cstring>
#include <deque>
#include <strings.h>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/animations.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/translationtables.h"
#include "framework/utility/services/gamedefinitionservice.h"

using namespace imageformat;

namespace
{
	// The ART files, kept whole: the tiles' image sources point into them.
	std::deque<std::vector<uint8_t>> ArtBuffers;

	// Draws one ART tile straight from the file's bytes. It owns neither the pixels nor the
	// translation, so both must outlive it.
	class FBuildTexture : public FImageSource
	{
	public:
		FBuildTexture(const uint8_t *pixels, const FColorRemap *translation, int w, int h, int left, int top)
		    : FImageSource(-1), Pixels(pixels), Translation(translation)
		{
			Width = w;
			Height = h;
			LeftOffset = left;
			TopOffset = top;
			Masked = true;
			Translucent = -1;
			UsesGamePalette = false;
		}

		// Works on a copy, since the pixels belong to the shared file buffer. With a translation,
		// luminance comes from the tile's own colours; without one, the game palette's tables
		// apply.
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			const size_t count = size_t(Width) * size_t(Height);
			std::vector<uint8_t> out(Pixels, Pixels + count);
			for (uint8_t &p : out)
			{
				if (Translation == nullptr)
					p = conversion == ConvertLuminance ? GamePalette.LuminanceRemap[p] : GamePalette.Remap[p];
				else
					p = conversion == ConvertLuminance ? uint8_t(PaletteLuminance(Translation->Palette[p]))
					                                   : Translation->Remap[p];
			}
			return out;
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			const uint32_t *palette = Translation != nullptr ? Translation->Palette : GamePalette.BaseColors;
			// Height and 1 are the steps to the next pixel across and down, because ART pixels are
			// stored column by column.
			out.CopyPalettedPixels(0, 0, Pixels, Width, Height, Height, 1, 0, palette);
			return -1;
		}

	private:
		const uint8_t *Pixels;
		const FColorRemap *Translation;
	};
} // namespace

int R_LoadArtPalette(int lump)
{
	FileData data = fileSystem.ReadFile(lump);
	if (data.size() < 768) return 0;
	uint8_t rgb[768];
	memcpy(rgb, data.bytes(), 768);
	// A single component above 63 shows that the palette already has 8-bit values, and it is then
	// left unscaled. The loops stop at 765 because colour 255 is replaced below.
	bool sixBit = true;
	for (int i = 0; i < 765; i++)
		if (rgb[i] > 63) sixBit = false;
	// Build palettes keep 6-bit components; 63 must become 255.
	if (sixBit)
		for (int i = 0; i < 765; i++)
			rgb[i] = uint8_t((rgb[i] << 2) | (rgb[i] >> 4));
	FColorRemap remap;
	remap.MakeIdentity();
	for (int i = 0; i < 255; i++)
	{
		remap.Palette[i] =
		    0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
		remap.Remap[i] = uint8_t(GamePalette.BestColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
	}
	// Index 255 is the transparent colour of Build tiles, so whatever the file holds for it is
	// discarded.
	remap.Palette[255] = 0;
	remap.Remap[255] = 0;
	remap.Inactive = false;
	// The low 16 bits are the table index, from which R_LoadArtTiles forms the full translation
	// again.
	return Translations.AddTranslation(TRANSLATION_Standard, &remap) & 0xFFFF;
}

namespace
{
	// The tiles drawn as sprites from several sides: their texture id and view type.
	std::vector<std::pair<int, int>> ArtSpriteTiles;
} // namespace

// Reads a 16-byte header, then n widths, n heights and n animation words, then the pixels of the
// tiles one after another. The image sources keep pointers into `art`, so the caller must not free
// or move it while they are in use.
void R_AddArtTiles(const FString &path, const uint8_t *art, size_t size, const FColorRemap *remap)
{
	if (size < 16) return;
	const int first = int(Get32(art + 8)), last = int(Get32(art + 12));
	// The subtraction is done in 64 bits because two extreme 32-bit numbers would overflow an int.
	if (last < first || int64_t(last) - first >= 65536) return;
	const size_t n = size_t(last - first + 1);
	// With 256 tiles the pixels start at 16 + 2048 = 2064. This test also starts `at` within the
	// file, and the check on each tile keeps it there, so size - at never wraps.
	if (16 + 8 * n > size) return;
	const uint8_t *widths = art + 16, *heights = art + 16 + 2 * n, *anims = art + 16 + 4 * n;
	size_t at = 16 + 8 * n;
	// An animation runs over the tiles after its own: it is made once they all exist.
	std::vector<std::pair<int, uint32_t>> animated;
	for (size_t k = 0; k < n; k++)
	{
		const int w = int16_t(Get16(widths + 2 * k)), h = int16_t(Get16(heights + 2 * k));
		// A tile of no size, or of a negative one, has no texture and no pixels.
		if (w <= 0 || h <= 0) continue;
		const size_t bytes = size_t(w) * size_t(h);
		if (bytes > size - at) return; // the rest of the file cannot hold this tile
		const uint32_t anim = Get32(anims + 4 * k);
		// The offsets are signed bytes counted from the tile's middle: width 64 with byte 0xF8
		// (-8) gives 32 - 8 = 24.
		const int left = w / 2 + int8_t((anim >> 8) & 255), top = h / 2 + int8_t((anim >> 16) & 255);
		FImageSource *image = NewImageSource<FBuildTexture>(art + at, remap, w, h, left, top);
		at += bytes;
		FString name;
		// Tile 7 beside "maps/palette.dat" becomes "maps/BTIL0007".
		name.Format("%sBTIL%04d", path.GetText(), first + int(k));
		FGameTexture *tex = new FGameTexture(new FImageTexture(image), name.GetText());
		tex->UseType = ETextureUse::Override;
		const int id = TexMan.AddGameTexture(tex);
		// Bits 0 to 5 hold the number of further frames and bits 6 and 7 the kind; with either at
		// zero the tile stands still.
		if ((anim & 63) != 0 && ((anim >> 6) & 3) != 0) animated.push_back({id, anim});
		const int views = int((anim >> 28) & 7);
		if (views == 1 || views == 2) ArtSpriteTiles.push_back({id, views});
	}
	for (const auto &[id, anim] : animated)
	{
		// Each speed step doubles the frame time: speed 0 gives 1000 / 120 = 8, speed 3 gives 8000
		// / 120 = 66.
		const int frames = int(anim & 63), kind = int((anim >> 6) & 3), speed = int((anim >> 24) & 15);
		if (FTexAnimEntry *entry = TexAnim.AddRangeAnimation(id, frames, (1000u << speed) / 120u, 0))
			entry->Order = kind == 1 ? ANIM_BounceUp : kind == 2 ? ANIM_Ascend : ANIM_Descend;
	}
}

void R_LoadArtTiles()
{
	ArtSpriteTiles.clear();
	for (int lump = 0; lump < int(fileSystem.NumEntries); lump++)
	{
		const char *fullName = fileSystem.GetLumpFullName(lump, false);
		// A palette.dat is used only if looking up its full name finds this very lump, so one
		// hidden by another of the same name is passed over with its tiles.
		if (fullName == nullptr || fileSystem.CheckNumForFullName(fullName) != lump) continue;
		const char *slash = strrchr(fullName, '/');
		const char *file = slash != nullptr ? slash + 1 : fullName;
		if (strcasecmp(file, "palette.dat") != 0 || fileSystem.GetLumpLength(lump) < 768) continue;
		// Keeps the trailing slash, which the tile file and texture names rely on; it is empty for
		// a file at the root.
		const FString path = FString(fullName).Left(size_t(file - fullName));
		// Without a usable index the remap stays null and the tiles are drawn in the game palette.
		const int index = Translations.NumTables() >= 4 ? R_LoadArtPalette(lump) : -1;
		const FColorRemap *remap =
		    index >= 0 ? Translations.TranslationToTable(TRANSLATION(TRANSLATION_Standard, index)) : nullptr;
		const int wadfile = fileSystem.GetLumpFileIndex(lump);
		for (int n = 0; n < 1000; n++)
		{
			FString name;
			name.Format("%stiles%03d.art", path.GetText(), n);
			const int art = fileSystem.CheckNumForFullNameInFile(name.GetText(), wadfile);
			// The numbering must have no gaps: if tiles002.art is absent, tiles003.art is not
			// looked for.
			if (art < 0) break;
			FileData data = fileSystem.ReadFile(art);
			// Adding at a deque's end does not move the buffers already there, so pointers held by
			// earlier tiles stay valid.
			std::vector<uint8_t> &buffer = ArtBuffers.emplace_back(data.bytes(), data.bytes() + data.size());
			if (buffer.size() >= 16 && Get32(buffer.data()) == 1 &&
			    int(Get32(buffer.data() + 12)) >= int(Get32(buffer.data() + 8)))
				R_AddArtTiles(path, buffer.data(), buffer.size(), remap);
		}
	}
}

// The image sources hold bare pointers into these buffers, so no tile may be asked for its pixels
// afterwards.
void R_DeinitArtTiles()
{
	ArtBuffers.clear();
	ArtSpriteTiles.clear();
}

void R_AddArtSpriteFrames()
{
	// Both view types address the other pictures by adding to the tile's id, so they count on the
	// following tiles having the ids right after it.
	for (const auto &[id, views] : ArtSpriteTiles)
	{
		FGameTexture *tex = TexMan.GetGameTexture(id);
		if (tex == nullptr) continue;
		int32_t textures[16];
		uint16_t flip = 0;
		// The 16 slots go in pairs that share a picture. For view type 1 the flip bits 2 to 7
		// mirror slots 2 to 7, which use the same pictures 1 to 3 as slots 10 to 15. For type 2,
		// slots 2 and 3 take id + 7 and slots 14 and 15 take id + 1; slots 0 and 1 are set apart
		// because the formula would give id + 8.
		if (views == 1)
		{
			// Four pictures: front, front-side, side and back, the other side mirrored.
			static const int step[16] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 3, 3, 2, 2, 1, 1};
			for (int k = 0; k < 16; k++)
				textures[k] = id + step[k];
			flip = 0xFC;
		}
		else
		{
			// Eight pictures, the tile's own and the seven after it counted backwards.
			for (int k = 0; k < 16; k++)
				textures[k] = k < 2 ? id : id + 8 - k / 2;
		}
		tex->SpriteFrame = uint16_t(GameDefinitionService->AddSpriteFrame(textures, flip));
	}
}
