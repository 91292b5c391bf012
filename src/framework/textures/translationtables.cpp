// The standard translation tables, blood colours and the TRNSLATE lumps.
#include "framework/textures/translationtables.h"

#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/pixelcopy.h"
#include "framework/textures/palette.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/dynarray.h"

namespace
{
	// Runs parallel to the blood table: the colour at position i belongs to slot i. Position 0 is
	// a placeholder for the identity, not a colour.
	std::vector<uint32_t> BloodColors;
	struct FSavedTranslation
	{
		int32_t Handle;
		FColorRemap Remap;
	};
	// Remaps from a savegame under their old handles, searched by R_RemapLoadedTranslation until
	// R_ForgetSavedTranslations drops them.
	std::vector<FSavedTranslation> SavedTranslations;
	TMap<FName, int32_t> CustomTranslationMap;

	// The count includes the placeholder, and the highest slot, 65534, still fits the low 16 bits
	// of a handle.
	constexpr int MaxBloodColors = 65535;

	// remap[a + k] = c + k with the target's colour, for k in 0..b - a.
	void MapRange(FColorRemap &remap, int a, int b, int c)
	{
		for (int k = 0; a + k <= b; k++)
		{
			remap.Remap[a + k] = uint8_t(c + k);
			remap.Palette[a + k] = GamePalette.BaseColors[c + k] | 0xFF000000u;
		}
	}
} // namespace

// Passing nullptr to UpdateTranslation points a slot at the identity. The stock remaps are
// appended at the end, so the standard table must be empty on entry for them to land in slots
// 0..7, with ice at 7.
void R_InitTranslationTables()
{
	// The palette set was made anew: the blood colours of an earlier start are gone with it.
	BloodColors.clear();
	for (int i = 0; i < 8; i++)
	{
		Translations.UpdateTranslation(TRANSLATION(TRANSLATION_Players, i), nullptr);
		Translations.UpdateTranslation(TRANSLATION(TRANSLATION_PlayersExtra, i), nullptr);
		Translations.UpdateTranslation(TRANSLATION(TRANSLATION_RainPillar, i), nullptr);
	}
	Translations.UpdateTranslation(TRANSLATION(TRANSLATION_Players, 8), nullptr);
	for (int i = 0; i < 32; i++)
		Translations.UpdateTranslation(TRANSLATION(TRANSLATION_PlayerCorpses, i), nullptr);

	FColorRemap remaps[8];
	for (FColorRemap &r : remaps)
		r.MakeIdentity();
	const int game = GameDefinitionService->GameType();
	if (game & (GAMETYPE_DOOM | GAMETYPE_CHEX))
	{
		// Sends 112 to 96, 113 to 97 and so on up to 127 to 111. Stock slots that a game does not
		// fill remain identities.
		MapRange(remaps[0], 112, 127, 96);
		MapRange(remaps[1], 112, 127, 64);
		MapRange(remaps[2], 112, 127, 32);
	}
	else if (game & GAMETYPE_HERETIC)
	{
		MapRange(remaps[0], 225, 240, 114);
		MapRange(remaps[1], 225, 240, 145);
		MapRange(remaps[2], 225, 240, 190);
	}
	else if (game & GAMETYPE_STRIFE)
	{
		// Columns 32..47, 48..63, 80..95, 128..143, 192..207, 208..223; -1 keeps the range.
		static const int starts[7][6] = {{0, 16, -1, 64, -1, -1},    {0, 16, -1, 176, -1, -1},
		                                 {208, 208, -1, 16, -1, -1}, {208, 208, -1, 48, -1, -1},
		                                 {0, 16, 128, 80, 160, 176}, {0, 16, 16, 96, 32, 48},
		                                 {0, 16, 64, 144, -2, 16}};
		static const int firsts[6] = {32, 48, 80, 128, 192, 208};
		for (int r = 0; r < 7; r++)
		{
			for (int c = 0; c < 6; c++)
			{
				const int to = starts[r][c];
				// Negative entries are skipped. That includes the -2 in the last row, whose column
				// 192..207 is written by the block for row 6 below.
				if (to >= 0)
					for (int k = 0; k < 16; k++)
						remaps[r].Remap[firsts[c] + k] = uint8_t(to + k);
			}
			if (r == 6)
			{
				// 192..207 run 1, 1, 2, 3 .. 15: the first two share index 1.
				remaps[6].Remap[192] = 1;
				for (int k = 1; k < 16; k++)
					remaps[6].Remap[192 + k] = uint8_t(k);
			}
		}
		// New targets for 241..251 of the first remap only: 246 goes to 229, then 247 jumps to 241
		// and 251 ends at 245.
		static const uint8_t tail[11] = {224, 225, 226, 227, 228, 229, 241, 242, 243, 244, 245};
		for (int k = 0; k < 11; k++)
			remaps[0].Remap[241 + k] = tail[k];
		// Colours are looked up only after the index edits are finished, so they follow the final
		// Remap. The span 32..251 covers the six columns and the tail.
		for (int r = 0; r < 7; r++)
			for (int i = 32; i <= 251; i++)
				remaps[r].Palette[i] = GamePalette.BaseColors[remaps[r].Remap[i]] | 0xFF000000u;
	}
	remaps[7].MakeIdentity();
	for (int i = 0; i < 256; i++)
	{
		remaps[7].Remap[i] = GamePalette.IceRemap[i];
		// The weights add up to 257, so white gives 255 * 257 / 4096 = 15 and a grey of 128 gives
		// 8. The result is a step of 0..15 in IceRamp.
		const uint32_t ice = i == 0 ? 0
		                            : IceRamp[(77 * ((GamePalette.BaseColors[i] >> 16) & 255) +
		                                       143 * ((GamePalette.BaseColors[i] >> 8) & 255) +
		                                       37 * (GamePalette.BaseColors[i] & 255)) /
		                                      4096];
		remaps[7].Palette[i] = i == 0 ? 0 : ice | 0xFF000000u;
	}
	remaps[7].Inactive = false;
	// Has to follow the last change to Remap, since the flag is derived from it and is part of
	// what GetUniqueRemap matches.
	for (FColorRemap &r : remaps)
		r.Inactive = r.IsIdentity();
	Translations.AddRemapsToTable(TRANSLATION_Standard, remaps, 8);
}

int32_t R_CreateBloodTranslation(uint32_t rgb)
{
	// Reserves slot 0 for the identity on first use, so real colours start at 1. The search below
	// starts there too, which lets black (0) get a translation of its own instead of matching the
	// placeholder.
	if (BloodColors.empty())
	{
		Translations.UpdateTranslation(TRANSLATION(TRANSLATION_Blood, 0), nullptr);
		BloodColors.push_back(0);
	}
	rgb &= 0xFFFFFF;
	for (size_t i = 1; i < BloodColors.size(); i++)
		if (BloodColors[i] == rgb) return TRANSLATION(TRANSLATION_Blood, int(i));
	if (BloodColors.size() >= size_t(MaxBloodColors)) throw CRecoverableError("Too many blood colors");
	FColorRemap remap;
	remap.MakeIdentity();
	remap.Remap[0] = 0;
	const int br = int((rgb >> 16) & 255), bg = int((rgb >> 8) & 255), bb = int(rgb & 255);
	for (int i = 1; i < 256; i++)
	{
		const uint32_t c = GamePalette.BaseColors[i];
		// The strongest channel serves as the entry's brightness and scales the blood colour. For
		// entry (128, 64, 0) and blood red 200 this gives 200 * 128 / 255 = 100.
		const int m = std::max({int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)});
		const int r = br * m / 255, g = bg * m / 255, b = bb * m / 255;
		const int index = FindNearestColor(GamePalette.BaseColors, r, g, b, 1, 255);
		remap.Remap[i] = uint8_t(index);
		remap.Palette[i] = uint32_t(0xFF000000u) | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
	}
	remap.Inactive = false;
	// Appending, rather than reusing an equal slot, keeps the table index in step with
	// BloodColors. The colour is recorded only after the remap is stored.
	const int32_t handle = Translations.AddRemapsToTable(TRANSLATION_Blood, &remap, 1);
	BloodColors.push_back(rgb);
	return handle;
}

int R_FindCustomTranslation(FName name)
{
	const int32_t *found = CustomTranslationMap.CheckKey(name);
	return found != nullptr ? *found : -1;
}

void R_DeinitTranslationTables()
{
	// This does not empty the blood table itself. Unless that is cleared too, the next colour
	// would be appended behind the old slots and positions would no longer match.
	BloodColors.clear();
	CustomTranslationMap.Clear();
}

void R_ParseTrnslateLumps()
{
	// The map holds handles into the custom table, so both are emptied together before the lumps
	// are read. A name defined again later replaces the earlier handle.
	CustomTranslationMap.Clear();
	Translations.ClearTable(TRANSLATION_Custom);
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("TRNSLATE", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		while (sc.GetToken())
		{
			sc.RequireToken(TK_Identifier);
			// Copied because reading further tokens replaces TokenText, while the name is still
			// needed for the error message.
			const FString newname = sc.TokenText;
			const FName newtrans(newname.GetText());
			FColorRemap remap;
			remap.MakeIdentity();
			if (sc.CheckToken(':'))
			{
				sc.MustGetNextToken();
				if (sc.TokenKind == TK_IntConst)
				{
					// Slots 0..6 may serve as a numbered base; slot 7, the ice remap, is left out.
					const int max = 6;
					if (sc.Number < 0 || sc.Number > max)
						sc.ScriptError("Translation must be in the range [0,%d]", max);
					if (const FColorRemap *base =
					        Translations.TranslationToTable(TRANSLATION(TRANSLATION_Standard, sc.Number)))
						remap = *base;
				}
				else
				{
					sc.RequireToken(TK_Identifier);
					const int id = R_TranslationIDFromName(FName(sc.TokenText));
					if (id == -1)
						sc.ScriptError("Base translation '%s' not found in '%s'", sc.TokenText,
						               newname.GetText());
					if (const FColorRemap *base = Translations.TranslationToTable(id)) remap = *base;
				}
			}
			sc.MustGetToken('=');
			do
			{
				sc.MustGetToken(TK_StringConst);
				// A string that names an existing file is loaded as a palette; any other is parsed
				// as a range.
				const int paletteLump = fileSystem.CheckNumForFullName(sc.TokenText, true);
				if (paletteLump < 0)
				{
					const FString range = sc.TokenText;
					// A range that throws is reported and the loop goes on, so the ranges before
					// and after it still apply.
					try
					{
						remap.AddToTranslation(range.GetText());
					}
					catch (const CRecoverableError &err)
					{
						sc.ScriptMessage("Error in translation '%s':\n\x1cK%s\n", range.GetText(),
						                 err.what());
					}
				}
				else
				{
					int start = 0;
					if (sc.CheckToken(','))
					{
						sc.MustGetValue(false);
						start = sc.Number;
					}
					// Room for 256 colours of three bytes, the layout AddColors steps through. A
					// start of 250 leaves space for six of them.
					uint8_t colors[768];
					const int count = ReadPalette(paletteLump, colors);
					// Colours past index 255 are cut.
					if (start >= 0 && start < 256)
						remap.AddColors(start, std::min(count, 256 - start), colors, -1);
				}
			} while (sc.CheckToken(','));
			// Recomputed after the last range, because a copied base brings its own flag along.
			remap.Inactive = remap.IsIdentity();
			// Names with the same colours can share one handle, as AddTranslation reuses equal
			// slots of this table.
			const int32_t handle = Translations.AddTranslation(TRANSLATION_Custom, &remap);
			CustomTranslationMap[newtrans] = handle;
		}
	}
}

void R_AddSavedTranslation(int32_t handle, const FColorRemap &remap)
{
	SavedTranslations.push_back({handle, remap});
}

int32_t R_RemapLoadedTranslation(int32_t handle)
{
	// Only plain handles into the user table are looked up; others come back unchanged, as does a
	// user handle with no saved remap. If table 11 holds two slots, a saved 0xB0005 becomes
	// 0xB0002.
	if (((handle >> 16) & 0xFF) != TRANSLATION_User || (handle & 0x40000000) != 0) return handle;
	for (const FSavedTranslation &saved : SavedTranslations)
		if (saved.Handle == handle) return Translations.AddRemapsToTable(TRANSLATION_User, &saved.Remap, 1);
	return handle;
}

void R_ForgetSavedTranslations()
{
	SavedTranslations.clear();
	// Each saved entry holds a full remap, so the vector is also asked to give its memory back.
	SavedTranslations.shrink_to_fit();
}
