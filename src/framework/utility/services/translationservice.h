// FTranslationService: what the earlier libraries need of the colour translations of the
// texture subsystem (named translations for scripts, the remapping of translation ids read from
// a savegame). The translation manager installs its implementation at start-up; until then
// FNullTranslationService answers as a game with no translations registered.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

// A colour remap being built from range descriptions: the palette index each index becomes and
// the colour it shows.
struct FTranslationRemap
{
	uint8_t Remap[256];
	uint32_t Palette[256]; // 0xAARRGGBB

	// The identity: every index maps to itself (colours are filled by the palette owner).
	void MakeIdentity()
	{
		for (int i = 0; i < 256; i++)
		{
			Remap[i] = uint8_t(i);
			Palette[i] = 0;
		}
	}
};

class FTranslationService
{
public:
	virtual ~FTranslationService() = default;

	// The id registered under a translation name, -1 when none. The built-in names (None, Ice,
	// Player1-8, RainPillar1-8) are answered by R_TranslationIDFromName before this is asked.
	virtual int FindTranslation(FName name) = 0;
	// The id a translation id read from a savegame stands for in the running game.
	virtual int32_t RemapSavedTranslation(int32_t translation) = 0;

	// R_CreateBloodTranslation: the id of the blood translation of that colour (0xRRGGBB),
	// made on first use.
	virtual int32_t CreateBloodTranslation(uint32_t color) = 0;
	// AddSpecialColormap: the index of the special colormap from the first colour to the second
	// (components 0..1; clamped by the colormap owner).
	virtual int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2) = 0;
	// The index of the game palette's colour nearest to (r, g, b), -1 while no palette is loaded.
	virtual int NearestPaletteIndex(int r, int g, int b) = 0;
	// FColorRemap::AddToTranslation: applies one range description ("112:127=96:111" and the
	// like) to the remap; false with the reason in `error` for a text that does not parse.
	virtual bool AddToTranslation(FTranslationRemap &remap, const char *text, FString &error) = 0;
	// FPaletteSet::AddTranslation: stores the remap in a translation table (equal remaps share
	// one entry) and gives its id.
	virtual int32_t StoreTranslation(int table, const FTranslationRemap &remap) = 0;
	// FTranslationTables::ClearTable: the table keeps no translation; a table the game does
	// not have is left alone.
	virtual void ClearTable(int table) = 0;
};

class FNullTranslationService : public FTranslationService
{
public:
	int FindTranslation(FName) override { return -1; }
	int32_t RemapSavedTranslation(int32_t translation) override { return translation; }
	// Without translation tables nothing is made: every translation is the untranslated 0.
	int32_t CreateBloodTranslation(uint32_t) override { return 0; }
	int AddSpecialColormap(float, float, float, float, float, float) override { return 0; }
	int NearestPaletteIndex(int, int, int) override { return -1; }
	bool AddToTranslation(FTranslationRemap &, const char *, FString &) override { return true; }
	int32_t StoreTranslation(int, const FTranslationRemap &) override { return 0; }
	void ClearTable(int) override {}
};

inline constinit FNullTranslationService NullTranslationService;
inline constinit TServiceSlot<FTranslationService> TranslationService{NullTranslationService};

// R_TranslationIDFromNumber for a translation name: 0 for None, the fixed ids of "Ice",
// "Player1"-"Player8" and "RainPillar1"-"RainPillar8", else the registered id or -1.
int R_TranslationIDFromName(FName name);
