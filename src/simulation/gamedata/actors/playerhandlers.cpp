// The property handlers of the player classes ("player." on PlayerPawn): the script variables of
// the pawn, its class information, and the colour sets and pain flashes that the player-class
// set-up reads from the global lists.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	// Shared by the colour set handlers. It only reports and returns false; the caller must then
	// leave the list untouched.
	bool CheckColorSetNumber(FDefinitionBag &bag, int number)
	{
		if (number >= 0) return true;
		bag.ScriptPosition.Report(MSG_OptionalError, "Color set number must not be negative.\n");
		return false;
	}
} // namespace

// Kept in the class's actor information rather than in a script variable, so the defaults object
// is not touched.
TX_ACTOR_PROPERTY(PropPlayerDisplayName, "player.displayname", "S", "PlayerPawn")
{
	info->GetActorInfo()->DisplayName = params.String(1);
}

// Blanks become underscores, so "my marine" is stored as "my_marine". An empty text stores no
// name.
TX_ACTOR_PROPERTY(PropPlayerSoundClass, "player.soundclass", "S", "PlayerPawn")
{
	FString text = params.String(1);
	for (char *p = text.LockBuffer(); *p != 0; p++)
	{
		if (*p == ' ') *p = '_';
	}
	// The buffer must be released before the text is read again. Each blank was replaced by one
	// character, so the length is unchanged.
	text.UnlockBuffer();
	SetScriptName(defaults, info, "SoundClass", text.IsEmpty() ? nullptr : text.GetText());
}

// The code is put in upper case before the check, so "abc" passes and is stored as "ABC".
TX_ACTOR_PROPERTY(PropPlayerFace, "player.face", "S", "PlayerPawn")
{
	FString face = params.String(1);
	face.ToUpper();
	bool valid = face.Length() == 3;
	for (size_t i = 0; valid && i < 3; i++)
	{
		const char c = face.GetText()[i];
		valid = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
	}
	// An empty text is not reported: it is the way to clear the face, and is stored as none below.
	if (!face.IsEmpty() && !valid)
	{
		bag.ScriptPosition.Report(
		    MSG_OptionalError,
		    "Invalid face '%s' for '%s';\nSTF replacement codes must be 3 alphanumeric characters.\n",
		    face.GetText(), info->TypeName.GetChars());
	}
	SetScriptName(defaults, info, "Face", face.IsEmpty() ? nullptr : face.GetText());
}

TX_ACTOR_PROPERTY(PropPlayerScoreIcon, "player.scoreicon", "S", "PlayerPawn")
{
	const char *name = params.String(1);
	int tex = TextureService->CheckForTexture(name, 8, 1);
	// Stored before the check, so a missing icon still replaces the inherited value and the
	// warning is all that follows.
	SetScriptInt(defaults, info, "ScoreIcon", tex);
	if (tex <= 0)
	{
		bag.ScriptPosition.Report(MSG_Warning, "Icon '%s' for '%s' not found\n", name,
		                          info->TypeName.GetChars());
	}
}

// An empty name stores 0, while four characters store the sprite's index, which is added to the
// table if new. Any other length throws before the variable is written.
TX_ACTOR_PROPERTY(PropPlayerCrouchSprite, "player.crouchsprite", "S", "PlayerPawn")
{
	const char *name = params.String(1);
	const size_t len = strlen(name);
	if (len != 0 && len != 4) ThrowRecoverableError("Sprite name must have exactly 4 characters");
	SetScriptInt(defaults, info, "crouchsprite", len == 0 ? 0 : FindOrAddSprite(name));
}

// One value serves both variables: "0.5" sets both to 0.5, while "1, 0.5" sets 1 and 0.5.
TX_ACTOR_PROPERTY(PropPlayerForwardMove, "player.forwardmove", "F_f", "PlayerPawn")
{
	SetScriptFloat(defaults, info, "ForwardMove1", params.Float(1));
	SetScriptFloat(defaults, info, "ForwardMove2", params.Float(params.Count() > 1 ? 2 : 1));
}

TX_ACTOR_PROPERTY(PropPlayerSideMove, "player.sidemove", "F_f", "PlayerPawn")
{
	SetScriptFloat(defaults, info, "SideMove1", params.Float(1));
	SetScriptFloat(defaults, info, "SideMove2", params.Float(params.Count() > 1 ? 2 : 1));
}

// Parameters count from 1 and array elements from 0, so the five values go to elements 0 to 4.
TX_ACTOR_PROPERTY(PropPlayerHexenArmor, "player.hexenarmor", "FFFFF", "PlayerPawn")
{
	for (int i = 0; i < 5; i++)
	{
		SetScriptFloat(defaults, info, "HexenArmor", params.Float(i + 1), i);
	}
}

// The ends may come in either order: 127, 112 is stored as start 112 and end 127.
TX_ACTOR_PROPERTY(PropPlayerColorRange, "player.colorrange", "I_I", "PlayerPawn")
{
	const int a = params.Int(1), b = params.Int(2);
	SetScriptInt(defaults, info, "ColorRangeStart", std::min(a, b));
	SetScriptInt(defaults, info, "ColorRangeEnd", std::max(a, b));
}

// Adds to the mask already in the variable, so repeated lines accumulate. Slot 1 tells the form of
// the rest: 0 for a number in slot 2, otherwise names from slot 2 on.
TX_ACTOR_PROPERTY(PropPlayerSpawnClass, "player.spawnclass", "L", "PlayerPawn")
{
	FScriptVariable mask = FindScriptVariable(defaults, info, "SpawnMask");
	int value = mask.Type->GetValueInt(mask.Address);
	if (params.Int(1) == 0)
	{
		const int n = params.Int(2);
		// Class numbers start at 1: number 3 sets bit 2, value 4, the same bit as "Mage". Zero or
		// less leaves the mask alone.
		if (n > 0) value |= 1 << (n - 1);
	}
	else
	{
		for (int i = 2; i <= params.Count(); i++)
		{
			const char *name = params.String(i);
			if (strcasecmp(name, "Any") == 0)
				value = 0;
			else if (strcasecmp(name, "Fighter") == 0)
				value |= 1;
			else if (strcasecmp(name, "Cleric") == 0)
				value |= 2;
			else if (strcasecmp(name, "Mage") == 0)
				value |= 4;
		}
	}
	mask.Type->SetValueInt(mask.Address, value);
}

// Start items use the same list in the bag as drop items. The amount is 1 when left out.
TX_ACTOR_PROPERTY(PropPlayerStartItem, "player.startitem", "S_i", "PlayerPawn")
{
	AddDropItem(bag, params.String(1), 255, params.Count() > 1 ? params.Int(2) : 1);
}

// All weapons of a slot are packed into one name in element `slot` of the array: slot 2 with
// Pistol and Shotgun stores " Pistol Shotgun" in element 2. A later line for the same slot
// replaces the earlier one.
TX_ACTOR_PROPERTY(PropPlayerWeaponSlot, "player.weaponslot", "ISssssssssssssssssssssssssssssssssssssssssssss",
                  "PlayerPawn")
{
	const int slot = params.Int(1);
	if (slot < 0 || slot > 9) ThrowRecoverableError("Slot must be between 0 and 9.");
	// Each weapon name with a blank before it: the slot code splits the text at the blanks.
	FString weapons;
	// The text always holds blanks when parameters are given, so its length cannot show whether a
	// weapon was named. This flag does, and lets a lone "" clear the slot.
	bool any = false;
	for (int i = 2; i <= params.Count(); i++)
	{
		weapons += ' ';
		weapons += params.String(i);
		any = any || *params.String(i) != 0;
	}
	SetScriptName(defaults, info, "Slot", any ? weapons.GetText() : nullptr, slot);
}

// The colour fills slots 1 and 2, so the intensity is slot 3 and the damage type slot 4. Without a
// damage type the result goes to DamageFade; with one it goes only to the PainFlashes list, tied
// to this class.
TX_ACTOR_PROPERTY(PropPlayerDamageScreenColor, "player.damagescreencolor", "Cfs", "PlayerPawn")
{
	const uint32_t color = PropertyColor(params, 1);
	if (params.Count() < 3)
	{
		SetScriptInt(defaults, info, "DamageFade", int(color | 0xFF000000u));
		return;
	}
	// Clamped so that the shift below keeps it within the top byte. An intensity of 0.5 gives 127,
	// so red becomes 0x7FFF0000.
	const uint32_t alpha = uint32_t(std::clamp(params.Float(3) * 255, 0., 255.));
	const uint32_t fade = (alpha << 24) | color;
	if (params.Count() < 4)
		SetScriptInt(defaults, info, "DamageFade", int(fade));
	else
		PainFlashes.Push({fade, FName(params.String(4)), info});
}

TX_ACTOR_PROPERTY(PropPlayerColorSet, "player.colorset", "ISIIIiiiiiiiiiiiiiiiiiiiiiiii", "PlayerPawn")
{
	FPlayerColorSet set;
	const int number = params.Int(1);
	set.Name = FName(params.String(2));
	// Marks a set described by colour ranges, not by a lump.
	set.Lump = -1;
	set.FirstColor = uint8_t(params.Int(3));
	set.LastColor = uint8_t(params.Int(4));
	set.RepresentativeColor = uint8_t(params.Int(5));
	const int extra = params.Count() - 5;
	if (extra % 4 != 0)
		bag.ScriptPosition.Report(MSG_OptionalError, "Extra ranges require 4 parameters each.\n");
	// Only whole groups of four count, and at most six: 13 parameters leave 8 extra, giving two
	// ranges at slots 6 to 9 and 10 to 13.
	set.NumExtraRanges = uint8_t(std::min(extra / 4, 6));
	for (int i = 0; i < set.NumExtraRanges; i++)
	{
		const int base = 6 + i * 4;
		set.Extra[i] = {uint8_t(params.Int(base)), uint8_t(params.Int(base + 1)),
		                uint8_t(params.Int(base + 2)), uint8_t(params.Int(base + 3))};
	}
	if (CheckColorSetNumber(bag, number)) ColorSets.Push({info, number, set});
}

// A negative number or a lump that is not found ends the handler before anything is queued.
TX_ACTOR_PROPERTY(PropPlayerColorSetFile, "player.colorsetfile", "ISSI", "PlayerPawn")
{
	const int number = params.Int(1);
	if (!CheckColorSetNumber(bag, number)) return;
	const int lump = fileSystem.CheckNumForName(params.String(3));
	if (lump < 0) return;
	FPlayerColorSet set;
	set.Name = FName(params.String(2));
	set.Lump = lump;
	set.RepresentativeColor = uint8_t(params.Int(4));
	ColorSets.Push({info, number, set});
}

// A removal is queued as an entry like the additions, behind those pushed earlier.
TX_ACTOR_PROPERTY(PropPlayerClearColorSet, "player.clearcolorset", "I", "PlayerPawn")
{
	const int number = params.Int(1);
	if (!CheckColorSetNumber(bag, number)) return;
	FPlayerColorSet set;
	set.Lump = 0; // all zero: the set-up removes the number from the class
	ColorSets.Push({info, number, set});
}
