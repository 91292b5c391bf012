// The game palette and its derived tables, the full-bright colours, the colormap table and the
// special colormaps (see palette.h).
#include "framework/textures/palette.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/pixelcopy.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/console/cvars.h"
#include <strings.h>
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"

FGamePalette GamePalette;
TDynArray<FColormapEntry> ColormapTable;
TDynArray<FSpecialColormapEntry> SpecialColormapTable;

static uint32_t MakeColor(int r, int g, int b, int a = 255)
{
	return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Inside the colour cube a distance is below 2^18, so the scan below is the least of distance
// * 256 + position over the range: the lowest position at the smallest distance, which is the one
// the scan returns, found without a branch per candidate (the desaturation maps and the special
// colormaps make some 10,000 searches at every start-up).
static int NearestColorInCube(const uint32_t *palette, int r, int g, int b, int first, int end,
                              const uint8_t *indexmap)
{
	int bestkey = INT32_MAX;
	if (indexmap == nullptr)
	{
		for (int p = first; p < end; p++)
		{
			const uint32_t c = palette[p];
			const int dr = r - int((c >> 16) & 255), dg = g - int((c >> 8) & 255), db = b - int(c & 255);
			bestkey = std::min(bestkey, (dr * dr + dg * dg + db * db) << 8 | p);
		}
		return bestkey & 255;
	}
	for (int p = first; p < end; p++)
	{
		const uint32_t c = palette[indexmap[p]];
		const int dr = r - int((c >> 16) & 255), dg = g - int((c >> 8) & 255), db = b - int(c & 255);
		bestkey = std::min(bestkey, (dr * dr + dg * dg + db * db) << 8 | p);
	}
	return indexmap[bestkey & 255];
}

int FindNearestColor(const uint32_t *palette, int r, int g, int b, int first, int end,
                     const uint8_t *indexmap)
{
	if (first >= 0 && first < end && end <= 256 && unsigned(r) < 256 && unsigned(g) < 256 &&
	    unsigned(b) < 256)
		return NearestColorInCube(palette, r, g, b, first, end, indexmap);
	int best = first;
	int bestdist = 198147;
	for (int p = first; p < end; p++)
	{
		const int index = indexmap != nullptr ? indexmap[p] : p;
		const uint32_t c = palette[index];
		const int dr = r - int((c >> 16) & 255), dg = g - int((c >> 8) & 255), db = b - int(c & 255);
		const int dist = dr * dr + dg * dg + db * db;
		if (dist < bestdist)
		{
			if (dist == 0) return index;
			bestdist = dist;
			best = index;
		}
	}
	return best;
}

int FGamePalette::BestColor(int r, int g, int b) const
{
	if (!Loaded) return 1;
	return FindNearestColor(BaseColors, r, g, b, 1, 255);
}

// Frees index 0 for transparency while keeping its colour reachable: an entry of the same colour
// (and, with a colormap row, the same dark shade) stands in for it, else a duplicated colour makes
// room.
static void ReserveTransparentIndex(uint32_t *palette, uint8_t *indexmap, const uint8_t *row)
{
	for (int i = 0; i < 256; i++)
		indexmap[i] = uint8_t(i);
	for (int k = 1; k < 256; k++)
	{
		if (palette[k] == palette[0] && (row == nullptr || row[k] == row[0]))
		{
			indexmap[0] = uint8_t(k);
			return;
		}
	}
	int order[256];
	for (int i = 0; i < 256; i++)
		order[i] = i;
	std::stable_sort(order, order + 256,
	                 [&](int a, int b) { return (palette[a] & 0xFFFFFF) < (palette[b] & 0xFFFFFF); });
	for (int i = 255; i > 0; i--)
	{
		const int a = order[i], b = order[i - 1];
		if ((palette[a] & 0xFFFFFF) == (palette[b] & 0xFFFFFF) && (row == nullptr || row[a] == row[b]))
		{
			const int lo = std::min(a, b), hi = std::max(a, b);
			indexmap[0] = uint8_t(lo);
			indexmap[lo] = uint8_t(hi);
			palette[lo] = palette[0];
			return;
		}
	}
}

// Full-bright colours keep their shade in every light level of the colormap's first rows.
void FGamePalette::GenerateGlobalBrightmap(const uint8_t *colormap, int levels)
{
	for (int j = 0; j < 256; j++)
	{
		bool bright = true;
		const int c = colormap[j];
		const uint32_t raw = RawColors[c];
		if (((raw >> 16) & 255) <= 9 && ((raw >> 8) & 255) <= 9 && (raw & 255) <= 9) bright = false;
		for (int r = 0; r < levels && bright; r++)
		{
			if (colormap[r * 256 + j] != c) bright = false;
		}
		if (bright)
		{
			Fullbright[j] = true;
			HasFullbright = true;
			DebugPrintf(3, "Marked color %d as fullbright\n", j);
		}
	}
}

void FGamePalette::Set(const uint8_t *rgb, const uint8_t *colormap, size_t colormaplength)
{
	Cube.Clear();
	Cube32.Clear();
	for (int i = 0; i < 256; i++)
	{
		RawColors[i] = MakeColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
		BaseColors[i] = RawColors[i];
	}
	Loaded = true;
	WhiteIndex = FindNearestColor(RawColors, 255, 255, 255, 0, 255);
	BlackIndex = FindNearestColor(RawColors, 0, 0, 0, 0, 255);

	HasFullbright = false;
	memset(Fullbright, 0, sizeof(Fullbright));
	const bool haveColormap = colormap != nullptr && colormaplength >= 256;
	if (haveColormap) GenerateGlobalBrightmap(colormap, int(std::min<size_t>(32, colormaplength / 256)));
	const uint8_t *row = haveColormap && colormaplength >= 7936 + 256 ? colormap + 7936 : nullptr;
	ReserveTransparentIndex(BaseColors, Remap, row);
	if (Remap[0] == 0)
	{
		const uint32_t c = BaseColors[0];
		Remap[0] = uint8_t(FindNearestColor(BaseColors, (c >> 16) & 255, (c >> 8) & 255, c & 255, 1, 255));
	}
	BaseColors[0] = 0;

	for (int i = 0; i < 256; i++)
	{
		LuminanceRemap[i] = i == 0 ? 0 : uint8_t(PaletteLuminance(BaseColors[i]));
		GrayRamp[i] = i == 0 ? 0 : MakeColor(i, i, i);
		const int lum = PaletteLuminance(BaseColors[i]);
		ColorToGrey[i] = i == 0 ? 0 : MakeColor(lum, lum, lum);
		GrayToIndex[i] = uint8_t(BestColor(i, i, i));
	}
	for (int i = 0; i < 256; i++)
		BrightmapPalette[i] = Fullbright[i] ? 0xFFFFFFFFu : 0xFF000000u;
	// The ice map: each colour's brightness picks one of the 16 ice colours.
	uint8_t icePicked[16];
	for (int k = 0; k < 16; k++)
		icePicked[k] =
		    uint8_t(BestColor(int(IceRamp[k] >> 16), int(IceRamp[k] >> 8) & 255, int(IceRamp[k]) & 255));
	IceRemap[0] = 0;
	for (int i = 1; i < 256; i++)
	{
		const uint32_t c = BaseColors[i];
		IceRemap[i] = icePicked[(77 * ((c >> 16) & 255) + 143 * ((c >> 8) & 255) + 37 * (c & 255)) / 4096];
	}
}

void FGamePalette::BuildDesaturationMaps()
{
	for (int n = 31; n >= 1; n--)
	{
		uint8_t *row = DesaturationMaps[31 - n];
		for (int i = 0; i < 256; i++)
		{
			const uint32_t c = BaseColors[i];
			const int g = PaletteLuminance(c) * (31 - n);
			row[i] = uint8_t(BestColor((n * int((c >> 16) & 255) + g) / 31,
			                           (n * int((c >> 8) & 255) + g) / 31, (n * int(c & 255) + g) / 31));
		}
	}
}

void FillColorCube(const uint32_t *palette, int bits, uint8_t *cube)
{
	// Asking the matcher for each of the 262,144 cells of the 6-bit cube compares 66 million
	// distances. Instead, each block of 8 x 8 x 8 cells first keeps only the entries that can be
	// nearest to some cell of it (those no farther from the block than the block's farthest point
	// is from the best entry); the cells then search those, nearest to the block first, and take
	// the lowest index at the smallest distance, so the answers, ties included, are the matcher's.
	const int side = 1 << bits;
	auto level = [bits](int c) { return (c << (8 - bits)) | (c >> (2 * bits - 8)); };
	// The entries' components apart, and each block's candidates with theirs beside them, nearest
	// to the block first: a cell stops at the first candidate that cannot reach its best distance.
	int pr[256], pg[256], pb[256];
	for (int p = 0; p < 256; p++)
	{
		pr[p] = int((palette[p] >> 16) & 255);
		pg[p] = int((palette[p] >> 8) & 255);
		pb[p] = int(palette[p] & 255);
	}
	struct FCandidate
	{
		int Near, Index;
	};
	FCandidate candidates[254];
	int nearest[254];
	// The candidates' components and indices in lanes of eight, nearest to the block first, the
	// last lane filled up with copies of the last candidate (a copy can only tie with itself).
	constexpr int Lane = 8;
	alignas(32) int cr[256], cg[256], cb[256], ci[256], cn[256];
	constexpr int Block = 8;
	for (int r0 = 0; r0 < side; r0 += Block)
		for (int g0 = 0; g0 < side; g0 += Block)
			for (int b0 = 0; b0 < side; b0 += Block)
			{
				const int lo[3] = {level(r0), level(g0), level(b0)};
				const int hi[3] = {level(r0 + Block - 1), level(g0 + Block - 1), level(b0 + Block - 1)};
				int bound = INT32_MAX;
				for (int p = 1; p < 255; p++)
				{
					const int v[3] = {pr[p], pg[p], pb[p]};
					int dn = 0, df = 0;
					for (int k = 0; k < 3; k++)
					{
						const int below = lo[k] - v[k], above = v[k] - hi[k];
						const int out = below > 0 ? below : above > 0 ? above : 0;
						const int far = std::max(std::abs(v[k] - lo[k]), std::abs(v[k] - hi[k]));
						dn += out * out;
						df += far * far;
					}
					nearest[p - 1] = dn;
					bound = std::min(bound, df);
				}
				int count = 0;
				for (int p = 1; p < 255; p++)
					if (nearest[p - 1] <= bound) candidates[count++] = {nearest[p - 1], p};
				std::stable_sort(candidates, candidates + count,
				                 [](const FCandidate &a, const FCandidate &b) { return a.Near < b.Near; });
				const int lanes = (count + Lane - 1) / Lane * Lane;
				for (int i = 0; i < lanes; i++)
				{
					const FCandidate &c = candidates[i < count ? i : count - 1];
					cr[i] = pr[c.Index];
					cg[i] = pg[c.Index];
					cb[i] = pb[c.Index];
					ci[i] = c.Index;
					cn[i] = c.Near;
				}
				for (int r = r0; r < r0 + Block; r++)
					for (int g = g0; g < g0 + Block; g++)
						for (int b = b0; b < b0 + Block; b++)
						{
							const int vr = level(r), vg = level(g), vb = level(b);
							// The matcher's answer: the lowest index at the smallest distance, as
							// the least of distance * 256 + index (a distance is below 2^18). No
							// candidate is nearer to the cell than to its block, so once a lane's
							// nearest block distance passes the best, none of the rest can win or
							// tie.
							int bestkey = INT32_MAX;
							for (int i = 0; i < lanes && cn[i] <= (bestkey >> 8); i += Lane)
								for (int k = i; k < i + Lane; k++)
								{
									const int dr = vr - cr[k], dg = vg - cg[k], db = vb - cb[k];
									bestkey = std::min(bestkey, (dr * dr + dg * dg + db * db) << 8 | ci[k]);
								}
							const int best = bestkey == INT32_MAX ? 256 : (bestkey & 255);
							cube[(r << (2 * bits)) + (g << bits) + b] = uint8_t(best < 256 ? best : 1);
						}
			}
}

const uint8_t *FGamePalette::ColorCube64()
{
	if (Cube.Size() != 0) return Cube.Data();
	Cube.Resize(64 * 64 * 64);
	if (!Loaded)
		memset(Cube.Data(), 1, Cube.Size());
	else
		FillColorCube(BaseColors, 6, Cube.Data());
	return Cube.Data();
}

const uint8_t *FGamePalette::ColorCube32()
{
	if (Cube32.Size() != 0) return Cube32.Data();
	Cube32.Resize(32 * 32 * 32);
	if (!Loaded)
		memset(Cube32.Data(), 1, Cube32.Size());
	else
		FillColorCube(BaseColors, 5, Cube32.Data());
	return Cube32.Data();
}

// ---- start-up ----

void V_InitPalette()
{
	// A mod may ship its palette as a PNG or a JASC-PAL text as well as raw triples.
	uint8_t rgb[768];
	ReadPalette(fileSystem.GetNumForName("PLAYPAL"), rgb);

	int colormap = fileSystem.CheckNumForName("COLORMAP");
	if (colormap < 0) colormap = fileSystem.CheckNumForName("COLORMAP", FileSys::Colormaps);
	FileData cmap;
	if (colormap >= 0) cmap = fileSystem.ReadFile(colormap);
	GamePalette.Set(rgb, cmap.bytes(), cmap.size());
	Translations.Init(12);
	R_ScanColormaps();
	BuildInverseTables(GamePalette.BaseColors);
}

CUSTOM_CVAR(Bool, cl_customizeinvulmap, false, CVF_Archive | CVF_NoInitCall,
            "draw invulnerability with the two colours below")
{
	R_UpdateInvulnerabilityColormap();
}
CUSTOM_CVAR(Color, cl_custominvulmapcolor1, 0x00001A, CVF_Archive | CVF_NoInitCall,
            "invulnerability map start colour")
{
	if (cl_customizeinvulmap != nullptr && *cl_customizeinvulmap) R_UpdateInvulnerabilityColormap();
}
CUSTOM_CVAR(Color, cl_custominvulmapcolor2, 0xA6A67A, CVF_Archive | CVF_NoInitCall,
            "invulnerability map end colour")
{
	if (cl_customizeinvulmap != nullptr && *cl_customizeinvulmap) R_UpdateInvulnerabilityColormap();
}

void R_DeinitColormaps()
{
	SpecialColormapTable.Clear();
	ColormapTable.Clear();
}

int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2)
{
	// Components are clamped to what a ramp can show; an equal ramp is shared.
	const float start[3] = {std::clamp(r1, 0.f, 2.f), std::clamp(g1, 0.f, 2.f), std::clamp(b1, 0.f, 2.f)};
	const float end[3] = {std::clamp(r2, 0.f, 2.f), std::clamp(g2, 0.f, 2.f), std::clamp(b2, 0.f, 2.f)};
	for (unsigned i = 1; i < SpecialColormapTable.Size(); i++)
	{
		const FSpecialColormapEntry &e = SpecialColormapTable[i];
		if (memcmp(e.Start, start, sizeof(start)) == 0 && memcmp(e.End, end, sizeof(end)) == 0) return int(i);
	}
	FSpecialColormapEntry entry;
	memcpy(entry.Start, start, sizeof(start));
	memcpy(entry.End, end, sizeof(end));
	FillSpecialColormap(entry);
	return int(SpecialColormapTable.Push(entry));
}

void FillSpecialColormap(FSpecialColormapEntry &entry)
{
	double span[3], base[3];
	for (int k = 0; k < 3; k++)
	{
		span[k] = double(entry.End[k]) - double(entry.Start[k]);
		base[k] = double(entry.Start[k]) * 255.;
	}
	auto ramp = [&](double level, int k) { return std::clamp(int(level * span[k] + base[k]), 0, 255); };
	for (int i = 0; i < 256; i++)
	{
		entry.GrayToColor[i] = uint32_t(ramp(i, 0) << 16 | ramp(i, 1) << 8 | ramp(i, 2));
		entry.Colormap[i] = uint8_t(i);
		if (!GamePalette.Loaded) continue;
		const uint32_t c = GamePalette.BaseColors[i];
		const double l = (((c >> 16) & 255) * 77. + ((c >> 8) & 255) * 143. + (c & 255) * 37.) / 256.;
		entry.Colormap[i] =
		    uint8_t(FindNearestColor(GamePalette.BaseColors, ramp(l, 0), ramp(l, 1), ramp(l, 2), 1, 255));
	}
}

void R_UpdateInvulnerabilityColormap()
{
	if (SpecialColormapTable.Size() < 6) return;
	FSpecialColormapEntry &e = SpecialColormapTable[0];
	if (cl_customizeinvulmap != nullptr && *cl_customizeinvulmap)
	{
		const uint32_t c1 = cl_custominvulmapcolor1->GetColor(), c2 = cl_custominvulmapcolor2->GetColor();
		for (int k = 0; k < 3; k++)
		{
			e.Start[k] = float((c1 >> (16 - 8 * k)) & 255) / 128.f;
			e.End[k] = float((c2 >> (16 - 8 * k)) & 255) / 128.f;
		}
		FillSpecialColormap(e);
	}
	else
	{
		e = SpecialColormapTable[5];
	}
}

// The invulnerability map's slot, the four fixed tints, the stock invulnerability map, then the
// desaturation rows.
void InitSpecialColormaps()
{
	static const float fixed[6][6] = {{1, 1, 1, 0, 0, 0},    {0, 0, 0, 1.5f, 0.75f, 0},
	                                  {0, 0, 0, 1.5f, 0, 0}, {0, 0, 0, 1.25f, 1.5f, 1},
	                                  {0, 0, 0, 0, 0, 1.5f}, {1, 1, 1, 0, 0, 0}};
	for (const auto &f : fixed)
	{
		FSpecialColormapEntry entry;
		memcpy(entry.Start, f, 3 * sizeof(float));
		memcpy(entry.End, f + 3, 3 * sizeof(float));
		FillSpecialColormap(entry);
		SpecialColormapTable.Push(entry);
	}
	GamePalette.BuildDesaturationMaps();
}

void R_ScanColormaps()
{
	R_DeinitColormaps();
	ColormapTable.Push(FColormapEntry{{}, 0, -1});
	for (int lump = 0; lump < int(fileSystem.NumEntries); lump++)
	{
		if (fileSystem.GetLumpNamespace(lump) != FileSys::Colormaps) continue;
		const char *name = fileSystem.GetShortName(lump);
		if (fileSystem.CheckNumForName(name, FileSys::Colormaps) != lump) continue;
		FColormapEntry entry{{}, 0, lump};
		memcpy(entry.Name8, name, std::min<size_t>(8, strlen(name)));
		ColormapTable.Push(entry);
	}
	uint64_t sr = 0, sg = 0, sb = 0;
	for (int i = 0; i < 256; i++)
	{
		sr += (GamePalette.BaseColors[i] >> 16) & 255;
		sg += (GamePalette.BaseColors[i] >> 8) & 255;
		sb += GamePalette.BaseColors[i] & 255;
	}
	const uint64_t brightness = ((sr >> 8) * 77 + (sg >> 8) * 143 + (sb >> 8) * 35) / 255;
	for (unsigned i = 1; i < ColormapTable.Size(); i++)
	{
		const int lump = ColormapTable[i].LumpNum;
		if (fileSystem.GetLumpLength(lump) < 256) continue;
		FileData data = fileSystem.ReadFile(lump);
		if (data.size() < 256) continue;
		uint64_t r = 0, g = 0, b = 0;
		for (int k = 0; k < 256; k++)
		{
			const uint32_t c = GamePalette.BaseColors[data.bytes()[k]];
			r += (c >> 16) & 255;
			g += (c >> 8) & 255;
			b += c & 255;
		}
		r /= 256, g /= 256, b /= 256;
		const uint64_t m = std::max({r, g, brightness, b});
		// An all-black palette selecting only black has no colour to scale: no tint.
		if (m == 0) continue;
		ColormapTable[i].Tint = MakeColor(int(r * 255 / m), int(g * 255 / m), int(b * 255 / m));
	}
	InitSpecialColormaps();
	R_UpdateInvulnerabilityColormap();
}

uint32_t R_FindColormapByName(const char *name)
{
	if (name == nullptr) return 0;
	if (strncasecmp(name, "COLORMAP", 8) == 0) return 0;
	for (unsigned i = ColormapTable.Size(); i-- > 1;)
	{
		char padded[9] = {};
		memcpy(padded, ColormapTable[i].Name8, 8);
		if (strncasecmp(name, padded, 8) == 0) return i;
	}
	if (strncasecmp(name, "WATERMAP", 8) == 0) return 0x80004FA5;
	return 0;
}

uint32_t R_ColormapBlendColor(uint32_t colormap)
{
	if ((colormap & 0xFF000000) != 0) return colormap;
	if (colormap < ColormapTable.Size()) return ColormapTable[colormap].Tint;
	return 0;
}

int GetTranslucencyMapAlpha(const uint8_t *table)
{
	if (table == nullptr || !GamePalette.Loaded) return 255;
	const int black = GamePalette.BlackIndex, white = GamePalette.WhiteIndex;
	const int first =
	    int((GamePalette.BaseColors[GamePalette.Remap[table[black * 256 + white]]] >> 16) & 255);
	const int second =
	    int((GamePalette.BaseColors[GamePalette.Remap[table[white * 256 + black]]] >> 16) & 255);
	return second == 255 ? -first : first;
}
