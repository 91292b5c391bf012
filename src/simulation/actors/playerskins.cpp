// The skin table's look-ups and the translation natives (see playerskins.h).
#include "simulation/actors/playerskins.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"
#include "simulation/actors/playerclasses.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/records/actor.h"
#include "simulation/records/player.h"

namespace
{
	// The clamp makes the result fit the eight-bit ramp fields: 300 becomes 255, and a class
	// without the field gives 0.
	int DefaultRange(PClassInfo *cls, const char *field)
	{
		return std::clamp(P_ClassDefaultInt(cls, FName(field), 0), 0, 255);
	}

	int UserValue(int player, const char *name, int fallback)
	{
		const FBaseCVar *var = GetCVar(player, name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : fallback;
	}
} // namespace

// The number worn is turned into a label and searched for again, so that the player's current
// class is checked. If several skins share a label, this finds the one the class may wear. A
// number outside the table counts as "base", and a bad player number gives 0.
int P_PlayerSkin(int player)
{
	if (player < 0 || player >= MAXPLAYERS) return 0;
	const int worn = UserValue(player, "Skin", 0);
	return R_FindSkin(worn >= 0 && unsigned(worn) < PlayerSkins.Size()
	                      ? PlayerSkins[unsigned(worn)].Label.GetText()
	                      : "base",
	                  players[player].CurrentPlayerClass);
}

// With no player classes the record keeps the values its own type starts with.
FSkinRecord P_FreshSkinRecord()
{
	FSkinRecord skin;
	if (PlayerClasses.Size() > 0)
	{
		PClassInfo *first = PlayerClasses[0].Type;
		skin.RampFirst = uint8_t(DefaultRange(first, "ColorRangeStart"));
		skin.RampLast = uint8_t(DefaultRange(first, "ColorRangeEnd"));
		if (const auto *def = first != nullptr ? reinterpret_cast<const AActor *>(first->Defaults) : nullptr)
		{
			skin.ScaleX = def->Scale.X;
			skin.ScaleY = def->Scale.Y;
		}
	}
	return skin;
}

// Base skins come first in the table, so with three classes the search by name starts at entry 3.
// The first entry that matches both name and class wins. A class number past the list is returned
// unchanged, and a negative one counts as 0.
int R_FindSkin(const char *name, int playerclass)
{
	if (playerclass < 0) playerclass = 0;
	if (strcasecmp(name, "base") == 0 || unsigned(playerclass) >= PlayerClasses.Size()) return playerclass;
	for (unsigned i = PlayerClasses.Size(); i < PlayerSkins.Size(); i++)
	{
		if (PlayerSkins[i].Label.CompareNoCase(name) == 0 &&
		    PlayerClasses[unsigned(playerclass)].CheckSkin(int(i)))
			return int(i);
	}
	return playerclass;
}

FPlayerRampSkin R_RampSkin(int skin)
{
	FPlayerRampSkin out;
	const FSkinRecord record =
	    skin >= 0 && unsigned(skin) < PlayerSkins.Size() ? PlayerSkins[unsigned(skin)] : P_FreshSkinRecord();
	out.RampFirst = record.RampFirst;
	out.RampLast = record.RampLast;
	// An entry without a valid sprite leaves the name as the result type initialises it. Just the
	// four letters are copied, with no terminator.
	if (record.SpriteIndex >= 0 && unsigned(record.SpriteIndex) < SpriteDefTable.Size())
		memcpy(out.Sprite, SpriteDefTable[unsigned(record.SpriteIndex)].name, 4);
	if (record.ForeignPalette)
	{
		out.ForeignRemap = ForeignSkinRemap;
		out.ForeignPalette = ForeignSkinPalette;
	}
	return out;
}

FPlayerRampColorSet P_RampColorSet(const FPlayerColorSet &set)
{
	FPlayerRampColorSet out;
	out.Lump = set.Lump;
	out.FirstColor = set.FirstColor;
	out.LastColor = set.LastColor;
	out.RepresentativeColor = set.RepresentativeColor;
	// The count is held to the size of the array, so a larger number in the set cannot read past
	// its end.
	for (unsigned i = 0; i < std::min<unsigned>(set.NumExtraRanges, std::size(set.Extra)); i++)
	{
		const auto &e = set.Extra[i];
		out.Extra.push_back({e.RangeStart, e.RangeEnd, e.FirstColor, e.LastColor});
	}
	return out;
}

// ---- the script natives ----

namespace
{
	// A script's Translation: the colour each palette index is to show.
	struct FScriptTranslation
	{
		// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 is red 255,
		// green 128, blue 0.
		uint32_t Colors[256];
	};

	int Translation_AddTranslation(FScriptTranslation *self)
	{
		FColorRemap remap;
		remap.MakeIdentity();
		for (int i = 0; i < 256; i++)
		{
			// The exact colour goes into Palette and the nearest game palette entry into Remap.
			// The search starts at entry 1, so index 0 is not picked as a match.
			const uint32_t color = self->Colors[i];
			remap.Palette[i] = color;
			remap.Remap[i] = uint8_t(FindNearestColor(GamePalette.BaseColors, int((color >> 16) & 255),
			                                          int((color >> 8) & 255), int(color & 255), 1, 255));
		}
		remap.NumEntries = 256;
		remap.Inactive = false;
		return Translations.AddTranslation(TRANSLATION_User, &remap);
	}

	// False means a bad player or table number. A null class returns true and leaves the table
	// untouched.
	bool Translation_SetPlayerTranslation(int table, int index, int player, FPlayerClass *cls)
	{
		if (player < 0 || player >= MAXPLAYERS || table < 0 || table >= NUM_TRANSLATION_TABLES) return false;
		if (cls == nullptr) return true;
		int classnum = 0;
		// The class may match by address or by type; without a match, number 0 stands.
		for (unsigned i = 0; i < PlayerClasses.Size(); i++)
			if (&PlayerClasses[i] == cls || PlayerClasses[i].Type == cls->Type) classnum = int(i);
		// Same look-up as P_PlayerSkin, but for the class passed in, which need not be the one the
		// player has now.
		const int worn = UserValue(player, "Skin", 0);
		const int skin = R_FindSkin(worn >= 0 && unsigned(worn) < PlayerSkins.Size()
		                                ? PlayerSkins[unsigned(worn)].Label.GetText()
		                                : "base",
		                            classnum);
		// The default of -1 stands for no chosen set. When no set is found, the ramp is built from
		// the player's "Color" setting with a null set.
		const FPlayerColorSet *set = P_GetPlayerColorSet(cls->Type, UserValue(player, "ColorSet", -1));
		const FPlayerRampColorSet ramp = set != nullptr ? P_RampColorSet(*set) : FPlayerRampColorSet();
		FColorRemap remap;
		R_PlayerRampFromColor(uint32_t(UserValue(player, "Color", 0)), set != nullptr ? &ramp : nullptr,
		                      R_RampSkin(skin), &remap);
		// Writes to the table and index the script named, where AddTranslation hands out a new
		// entry.
		Translations.UpdateTranslation(TRANSLATION(table, index), &remap);
		return true;
	}
} // namespace

DEFINE_NATIVE_METHOD(_Translation, AddTranslation, Translation_AddTranslation);
DEFINE_NATIVE_STATIC(_Translation, SetPlayerTranslation, Translation_SetPlayerTranslation);
