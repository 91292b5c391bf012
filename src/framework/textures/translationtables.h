// What each numbered translation table holds: the players', the stock colour tables of each game
// with the ice translation, the corpse queue's and the rain pillars' slots, the blood colours made
// on demand, and the named translations of TRNSLATE lumps.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"

struct FColorRemap;

enum ETransTable
{
	TRANSLATION_None = 0,
	TRANSLATION_Players = 1,
	TRANSLATION_PlayersExtra = 2,
	TRANSLATION_Standard = 3,
	TRANSLATION_LevelScripted = 4,
	TRANSLATION_Decals = 5,
	TRANSLATION_PlayerCorpses = 6,
	TRANSLATION_Decorate = 7,
	TRANSLATION_Blood = 8,
	TRANSLATION_RainPillar = 9,
	TRANSLATION_Custom = 10,
	TRANSLATION_User = 11,
	NUM_TRANSLATION_TABLES = 12
};

inline constexpr int32_t TRANSLATION(int table, int index)
{
	return (table << 16) | index;
}

// Fills the players', stock, corpse-queue and rain-pillar tables; the game palette and the
// palette set's tables must exist.
void R_InitTranslationTables();
// The translation of a blood colour (0xRRGGBB; the top byte is ignored), made on first use;
// "Too many blood colors" past the table's limit.
int32_t R_CreateBloodTranslation(uint32_t rgb);
// Reads every TRNSLATE lump into table 10 and the name map; errors are script errors with the
// lump and line, except range errors, which are printed and skipped.
void R_ParseTrnslateLumps();
// The handle a TRNSLATE lump gave the name, -1 when none did.
int R_FindCustomTranslation(FName name);
// Forgets the blood colours and the named translations (the palette set is cleared with them).
void R_DeinitTranslationTables();

// The script-made translations a savegame holds wait in the restore list until a saved id names
// them: R_RemapLoadedTranslation appends the remap to table 11 then and gives the new id.
void R_AddSavedTranslation(int32_t handle, const FColorRemap &remap);
int32_t R_RemapLoadedTranslation(int32_t handle);
void R_ForgetSavedTranslations();
