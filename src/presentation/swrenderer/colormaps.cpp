/*
 * Builds and looks up the tables that turn a palette index into its lit, fogged or tinted index.
 * One flat buffer, BaseTable, holds colormap 0 and the custom colormaps, and several global
 * records point into it rather than own memory. SetupColormaps must fill that buffer before the
 * level and view functions can repoint to its rows or rewrite them. Other combinations of light,
 * fade and desaturation get heap tables of their own, linked behind DefaultLightColormap by
 * FindLightColormap and released by FreeColormapTables.
 */
#include "presentation/swrenderer/colormaps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/palette.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"

FLightColormap BaseColormaps;
FLightColormap BaseColormapsCopy;
int NumColormaps = 0;
FLightColormap DefaultLightColormap;
FLightColormap FullbrightBaseColormap;
std::deque<FLightColormap> SoftwareSpecialColormaps;
FLightColormap ShadedAlphaColormaps[16];
FLightColormap IdentityColormap;

namespace
{
	std::mutex ColormapMutex;
	// Global records keep raw pointers into this buffer, so an assign that reallocates it must be
	// followed by setting their Maps again.
	std::vector<uint8_t> BaseTable;
	std::vector<uint8_t> FullbrightTable;
	uint8_t ShadedAlphaTable[16 * ColormapBytes];
	// Every light row the same: the unlit record may be read at any shade.
	uint8_t IdentityTable[ColormapBytes];

	// The palette's index remap R and its inverse I (later entries winning), R[0] forced to 0:
	// lumps written for the palette's order are read through them.
	struct FRemapPair
	{
		uint8_t R[256], I[256];
	};
	FRemapPair PaletteRemaps()
	{
		FRemapPair p;
		for (int i = 0; i < 256; i++)
			p.R[i] = GamePalette.Loaded ? GamePalette.Remap[i] : uint8_t(i);
		memset(p.I, 0, sizeof(p.I));
		for (int i = 0; i < 256; i++)
			p.I[p.R[i]] = uint8_t(i);
		p.R[0] = 0;
		return p;
	}

	int NearestIndex(int r, int g, int b)
	{
		if (!GamePalette.Loaded) return 1;
		return FindNearestColor(GamePalette.BaseColors, r, g, b, 1, 256);
	}

	// A colormap built from the palette: white light, no fog, no desaturation.
	void BuildFromPalette(uint8_t *maps)
	{
		FLightColormap temp;
		temp.Maps = maps;
		temp.Color = 0xFFFFFF;
		temp.Fade = 0;
		temp.Desaturate = 0;
		temp.ComputeLightRows();
		temp.Maps = nullptr;
	}

	int FindColormapLump(const char *name)
	{
		int lump = fileSystem.CheckNumForFullName(name, true, FileSys::Colormaps);
		if (lump < 0) lump = fileSystem.CheckNumForName(name, FileSys::Global);
		return lump;
	}

	std::vector<uint8_t> ReadLump(int lump)
	{
		std::vector<uint8_t> data(size_t(std::max(fileSystem.GetLumpLength(lump), 0)));
		if (!data.empty()) fileSystem.W_ReadFile(lump, data.data());
		return data;
	}

	bool SameName8(const char *a, const char *b)
	{
		return strncasecmp(a, b, 8) == 0;
	}

	uint32_t ParseColorArgument(const char *text)
	{
		return uint32_t(V_ColorFromString(text)) & 0xFFFFFF;
	}
} // namespace

// Each of the 8192 cells needs a nearest-colour search, so callers skip the rebuild when nothing
// changed. The order is desaturation, then fog, then light, which means the light colour tints the
// fog as well.
void FLightColormap::ComputeLightRows()
{
	if (Maps == nullptr) return;
	// Scaling 255 to 256 lets the later shift by 8 leave a channel unchanged at full light: 255 *
	// 256 >> 8 is 255.
	const int lr = int((Color >> 16) & 255) * 256 / 255;
	const int lg = int((Color >> 8) & 255) * 256 / 255;
	const int lb = int(Color & 255) * 256 / 255;
	const int fr = int((Fade >> 16) & 255), fg = int((Fade >> 8) & 255), fb = int(Fade & 255);

	uint32_t colors[256];
	const int d = Desaturate * 256 / 255;
	for (int i = 0; i < 256; i++)
	{
		const uint32_t c = GamePalette.BaseColors[i];
		int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
		if (d != 0)
		{
			const int w = std::abs(d), inv = 256 - w;
			// The weights add up to 257, so white stays white: 255 * 257 >> 8 is 255.
			const int gray = (r * 77 + g * 143 + b * 37) >> 8;
			r = (r * inv + gray * w) >> 8;
			g = (g * inv + gray * w) >> 8;
			b = (b * inv + gray * w) >> 8;
		}
		colors[i] = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
	}
	const bool white = Color == 0xFFFFFF;
	uint32_t faded[256];
	for (int l = 0; l < 32; l++)
	{
		BlendPaletteEntries(colors, faded, 256, fr, fg, fb, l * 8);
		uint8_t *row = Maps + l * 256;
		for (int j = 0; j < 256; j++)
		{
			int r = int((faded[j] >> 16) & 255), g = int((faded[j] >> 8) & 255), b = int(faded[j] & 255);
			if (!white)
			{
				r = (r * lr) >> 8;
				g = (g * lg) >> 8;
				b = (b * lb) >> 8;
			}
			row[j] = uint8_t(NearestIndex(r, g, b));
		}
	}
}

// The rebuild writes through Maps in place. For DefaultLightColormap that is the shared base
// buffer, so other records pointing at the same rows see the change too.
void FLightColormap::ChangeColor(uint32_t color, int desaturate)
{
	const int clamped = std::clamp(desaturate, 0, 255);
	if (color == Color && clamped == Desaturate) return;
	Color = color;
	Desaturate = clamped;
	ComputeLightRows();
}

void FLightColormap::ChangeFade(uint32_t fade)
{
	if (fade == Fade) return;
	Fade = fade;
	ComputeLightRows();
}

void InitShadedAlphaTables()
{
	for (int k = 0; k < 16; k++)
	{
		uint8_t *table = ShadedAlphaTable + k * ColormapBytes;
		for (int j = 0; j < 32; j++)
		{
			// The factor peaks at 16 * 32 * 8 = 4096, where index 255 gives (257 * 4096 + 256) >>
			// 14 = 64. Table 8 starts at half that, 32, and values fall towards 0 with the row.
			const int a = (16 - k) * (32 - j) * 8;
			for (int i = 0; i < 256; i++)
				table[j * 256 + i] = uint8_t(((i + 2) * a + 256) >> 14);
		}
		FLightColormap &record = ShadedAlphaColormaps[k];
		record.Maps = table;
		record.Color = 0xFFFFFFFF;
		record.Fade = 0xFF000000;
		record.Desaturate = -1;
		record.Next.store(nullptr);
	}
	for (int i = 0; i < ColormapBytes; i++)
		IdentityTable[i] = uint8_t(i & 255);
	IdentityColormap.Maps = IdentityTable;
}

// Rows are rewritten in place and the buffer does not move, so records pointing at colormap 0 pick
// up the new rows without being updated.
void SetBaseColormap(const char *name)
{
	if (ColormapTable.Size() > 0 && SameName8(name, ColormapTable[0].Name8)) return;
	if (BaseTable.size() < size_t(ColormapBytes)) return;
	uint8_t *maps = BaseTable.data();

	const int lump = FindColormapLump(name);
	const bool paletteFiles = fileSystem.CheckNumForFullName("palette.dat") >= 0 ||
	                          fileSystem.CheckNumForFullName("blood.pal") >= 0;
	std::vector<uint8_t> data;
	if (lump >= 0 && !paletteFiles) data = ReadLump(lump);
	// A lump too short for 32 rows would leave rows unfilled: it is built like a missing one.
	if (data.size() < size_t(ColormapBytes))
	{
		DebugPrintf(3, "Make colormap\n");
		BuildFromPalette(maps);
		return;
	}
	const FRemapPair p = PaletteRemaps();
	for (int row = 0; row < 32; row++)
	{
		const uint8_t *src = data.data() + row * 256;
		for (int j = 0; j < 256; j++)
			maps[row * 256 + j] = p.R[src[p.I[j]]];
	}
}

void LoadColormapTables()
{
	NumColormaps = std::max(int(ColormapTable.Size()), 1);
	BaseTable.assign(size_t(NumColormaps) * ColormapBytes, 0);
	BaseColormaps.Maps = BaseTable.data();
	BaseColormaps.Color = 0xFFFFFFFF;
	BaseColormaps.Fade = 0xFF000000;
	BaseColormaps.Desaturate = 0;
	// Entry 0's name is empty, so naming the lump always reloads it here.
	SetBaseColormap("COLORMAP");

	// Custom colormaps come after the base because a short or absent lump is replaced by a copy of
	// colormap 0.
	const FRemapPair p = PaletteRemaps();
	for (int i = 1; i < NumColormaps; i++)
	{
		uint8_t *maps = BaseTable.data() + size_t(i) * ColormapBytes;
		const int lump = ColormapTable[unsigned(i)].LumpNum;
		std::vector<uint8_t> data;
		if (lump >= 0) data = ReadLump(lump);
		// A custom colormap shorter than 33 rows is not one: it draws as the base colormap
		// rather than as whatever the table held.
		if (data.size() < size_t(ColormapBytes + 256))
		{
			memcpy(maps, BaseTable.data(), ColormapBytes);
			continue;
		}
		for (int row = 0; row < 32; row++)
		{
			const uint8_t *src = data.data() + row * 256;
			maps[row * 256] = 0;
			for (int j = 1; j < 256; j++)
				maps[row * 256 + j] = p.R[src[p.I[j]]];
		}
	}
}

void SetupColormaps()
{
	LoadColormapTables();
	DefaultLightColormap.Color = 0xFFFFFF;
	DefaultLightColormap.Fade = 0;
	DefaultLightColormap.Maps = BaseTable.data();
	// Copied once and kept through later calls, so the fullbright rows do not follow changes to
	// the base. FreeColormapTables empties it, which makes the next call copy afresh.
	if (FullbrightTable.empty())
	{
		FullbrightTable = BaseTable;
		BaseColormapsCopy.Maps = FullbrightTable.data();
	}
	FullbrightBaseColormap.Maps = FullbrightTable.data();
	FullbrightBaseColormap.Color = 0xFFFFFF;
	FullbrightBaseColormap.Fade = 0;
	// A deque grows at its end without moving its records, which can be neither copied nor moved.
	while (SoftwareSpecialColormaps.size() < SpecialColormapTable.Size())
		SoftwareSpecialColormaps.emplace_back();
	for (size_t i = 0; i < SoftwareSpecialColormaps.size() && i < SpecialColormapTable.Size(); i++)
		SoftwareSpecialColormaps[i].Maps = SpecialColormapTable[unsigned(i)].Colormap;
}

// Matching is exact and desaturate is not clamped, so 255 and 300 would give two records. A cached
// record stays valid until FreeColormapTables.
FLightColormap *FindLightColormap(uint32_t color, uint32_t fade, int desaturate)
{
	auto matches = [&](const FLightColormap *c)
	{ return c->Color == color && c->Fade == fade && c->Desaturate == desaturate; };
	for (FLightColormap *c = &DefaultLightColormap; c != nullptr; c = c->Next.load(std::memory_order_acquire))
		if (matches(c)) return c;

	// Another thread may have added the same record between the first walk and the lock, so the
	// list is searched again before one is made.
	std::lock_guard<std::mutex> lock(ColormapMutex);
	for (FLightColormap *c = &DefaultLightColormap; c != nullptr; c = c->Next.load(std::memory_order_acquire))
		if (matches(c)) return c;

	auto *record = new FLightColormap;
	record->Color = color;
	record->Fade = fade;
	record->Desaturate = desaturate;
	record->Maps = new uint8_t[ColormapBytes];
	record->ComputeLightRows();
	// New records go directly behind the head, which is never replaced. Relaxed order is enough
	// here because writers hold the mutex; the release store below pairs with the acquire loads of
	// the lock-free walk.
	record->Next.store(DefaultLightColormap.Next.load(std::memory_order_relaxed), std::memory_order_relaxed);
	DefaultLightColormap.Next.store(record, std::memory_order_release);
	return record;
}

// The mutex keeps out insertions but not the lock-free walk, so no thread may still be searching
// the cache or using a record from it.
void FreeColormapTables()
{
	std::lock_guard<std::mutex> lock(ColormapMutex);
	FLightColormap *c = DefaultLightColormap.Next.exchange(nullptr);
	while (c != nullptr)
	{
		FLightColormap *next = c->Next.load();
		delete[] c->Maps;
		delete c;
		c = next;
	}
	BaseTable.clear();
	BaseTable.shrink_to_fit();
	FullbrightTable.clear();
	FullbrightTable.shrink_to_fit();
	BaseColormaps.Maps = nullptr;
	BaseColormapsCopy.Maps = nullptr;
	DefaultLightColormap.Maps = nullptr;
	FullbrightBaseColormap.Maps = nullptr;
}

// Moves the pointer alone: colour, fade and row contents stay as they are. Number 2 selects the
// table at byte 16384.
void SelectViewColormap(uint32_t number)
{
	DefaultLightColormap.Maps = BaseColormaps.Maps;
	// A number the table does not hold, as a map's broken colour name can give, keeps the base.
	if (number != 0 && number < uint32_t(NumColormaps) && BaseColormaps.Maps != nullptr)
		DefaultLightColormap.Maps = BaseColormaps.Maps + size_t(number) * ColormapBytes;
}

// Maps is reset first so that the rebuilds below write to colormap 0 and not to a custom colormap
// a view had selected.
void ApplyLevelColormap(FLevelLocals *level)
{
	DefaultLightColormap.Maps = BaseTable.empty() ? nullptr : BaseTable.data();
	if (DefaultLightColormap.Color != 0xFFFFFF || DefaultLightColormap.Desaturate != 0)
	{
		DefaultLightColormap.Color = 0xFFFFFF;
		DefaultLightColormap.Desaturate = 0;
		DefaultLightColormap.ComputeLightRows();
	}
	const uint32_t fade = level != nullptr ? level->fadeto : 0;
	if (fade != DefaultLightColormap.Fade)
	{
		DefaultLightColormap.Fade = fade;
		DefaultLightColormap.ComputeLightRows();
	}
	if (level == nullptr) return;
	// A map's own colormap wins over its fade table, which only a map without a fade colour uses
	// (Hexen's fog maps); the base is then loaded again, so the next map does not keep either.
	const LevelInfo *info = level->info;
	// With the standard colormap name and a nonzero fade neither branch runs, and the rows are
	// left as they stand.
	if (info != nullptr && !SameName8(info->ColorMap.GetText(), "COLORMAP"))
		SetBaseColormap(info->ColorMap.GetText());
	else if (fade == 0)
		SetBaseColormap(info != nullptr ? info->FadeTable.GetText() : "COLORMAP");
}

// The level's fadeto is changed too, so a later ApplyLevelColormap for that level keeps the test
// colour.
CCMD(testfade)
{
	if (argv.argc() < 2)
	{
		Printf("testfade <color>\n");
		return;
	}
	const uint32_t color = ParseColorArgument(argv[1]);
	if (CurrentLevel != nullptr) CurrentLevel->fadeto = color;
	DefaultLightColormap.ChangeFade(color);
}

CCMD(testcolor)
{
	if (argv.argc() < 2)
	{
		Printf("testcolor <color> [desaturation]\n");
		return;
	}
	const uint32_t color = ParseColorArgument(argv[1]);
	// Without a second argument the current desaturation is kept; text that is no number reads as
	// 0.
	const int desaturate = argv.argc() > 2 ? atoi(argv[2]) : DefaultLightColormap.Desaturate;
	DefaultLightColormap.ChangeColor(color, desaturate);
}
