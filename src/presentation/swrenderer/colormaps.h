// The 8-bit light tables: 32 rows of 256 palette indices per colormap, row 0 the brightest. The
// base colormap comes from COLORMAP (or is built from the palette), custom colormaps from the
// colormap namespace; coloured, fogged and desaturated variants are built on demand and kept for
// the run; the shaded-alpha tables serve the alpha-mask style. The true-colour drawers read the
// same records for their light, fade and desaturation.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "framework/utility/dynarray.h"

struct FLevelLocals;

struct FLightColormap
{
	uint8_t *Maps = nullptr;     // 32 x 256 (one row for special colormaps)
	uint32_t Color = 0xFFFFFFFF; // 0x00RRGGBB; 0xFF in the top byte for plain table holders
	uint32_t Fade = 0xFF000000;  // 0x00RRGGBB fog colour
	int32_t Desaturate = 0;      // 0..255; -1 for the shaded-alpha records
	// Readers on render threads walk the cache without a lock, so the link is published only
	// once the record behind it is complete.
	std::atomic<FLightColormap *> Next{nullptr};

	FLightColormap() = default;
	FLightColormap(uint8_t *maps, uint32_t color, uint32_t fade, int32_t desaturate,
	               FLightColormap *next = nullptr)
	    : Maps(maps), Color(color), Fade(fade), Desaturate(desaturate), Next(next)
	{
	}
	FLightColormap(const FLightColormap &) = delete;
	FLightColormap &operator=(const FLightColormap &) = delete;

	// Rebuilds Maps from Color, Fade and Desaturate; nothing without Maps.
	void ComputeLightRows();
	// No effect when equal; the desaturation is clamped to 0..255.
	void ChangeColor(uint32_t color, int desaturate);
	void ChangeFade(uint32_t fade);
};

constexpr int ColormapBytes = 32 * 256;

// The base colormap table (every custom colormap, colormap i at byte i x 8192) and its untouched
// copy from start-up, held by these records.
extern FLightColormap BaseColormaps;
extern FLightColormap BaseColormapsCopy;
extern int NumColormaps;
// White light, the level's fade and no desaturation: the head of the cache.
extern FLightColormap DefaultLightColormap;
extern FLightColormap FullbrightBaseColormap;
// One record per special colormap, pointing at its one-row index table.
extern std::deque<FLightColormap> SoftwareSpecialColormaps;
extern FLightColormap ShadedAlphaColormaps[16];
extern FLightColormap IdentityColormap;

void InitShadedAlphaTables();
void SetupColormaps();
void LoadColormapTables();
// Fills colormap 0 from the named lump, or builds it from the palette when there is none, when a
// "palette.dat" or "blood.pal" lump exists, or when the lump is shorter than 32 rows. The name of
// the table's entry 0 (empty) changes nothing.
void SetBaseColormap(const char *name);
// The cached record with exactly these values (the default included), made when missing; safe on
// every render thread.
FLightColormap *FindLightColormap(uint32_t color, uint32_t fade, int desaturate);
void FreeColormapTables();
// Points DefaultLightColormap at the base colormap, or at custom colormap `number` of the table
// (the view's Boom colormap) when the table holds it.
void SelectViewColormap(uint32_t number);

// Points the default record at the base table and tunes it for a new level: white light, the
// level's fade colour, its custom colormap or fade table.
void ApplyLevelColormap(FLevelLocals *level);
