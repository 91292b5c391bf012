// The Weapon, Ammo and Misc sections (weapons' states and ammunition, ammunition amounts, the
// global game values of the `deh` record) and the accepted-and-skipped Cheat and Sound sections.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/utility/services/soundservice.h"

namespace
{
	// Each section reader pulls key lines with Deh_GetLine until another kind of line ends the
	// section, and returns that result to its caller. Weapon and ammunition numbers are looked up
	// in the class lists of DehData, and values go straight into class defaults through Deh_Field,
	// which gives null where a field is lacking. The Misc reader gathers most values in `deh`
	// first and then copies them to the item and player classes. A bad number or an unknown key is
	// reported and skipped, so the rest of the section still counts.
	struct MiscKey
	{
		const char *key;
		int32_t ADehInfo::*field;
	};
	// Each row ties a key to the integer field of ADehInfo it sets, through a pointer to member.
	// Another plain number key needs only a row here, as Deh_PatchMisc searches the table before
	// its special cases.
	const MiscKey MiscKeys[] = {
	    {"Initial Health", &ADehInfo::StartHealth},   {"Initial Bullets", &ADehInfo::StartBullets},
	    {"Max Health", &ADehInfo::MaxHealth},         {"Max Armor", &ADehInfo::MaxArmor},
	    {"Green Armor Class", &ADehInfo::GreenAC},    {"Blue Armor Class", &ADehInfo::BlueAC},
	    {"Max Soulsphere", &ADehInfo::MaxSoulsphere}, {"Soulsphere Health", &ADehInfo::SoulsphereHealth},
	    {"Megasphere Health", &ADehInfo::MegaHealth}, {"God Mode Health", &ADehInfo::GodHealth},
	    {"IDFA Armor", &ADehInfo::IdfaArmor},         {"IDFA Armor Class", &ADehInfo::IdfaAC},
	    {"IDKFA Armor", &ADehInfo::IdkfaArmor},       {"IDKFA Armor Class", &ADehInfo::IdkfaAC},
	    {"No Autofreeze", &ADehInfo::NoAutofreeze},
	};

	// Ties the text that follows "Powerup Color " in a key to the class whose BlendColor it
	// changes.
	struct PowerupColor
	{
		const char *name;
		const char *cls;
	};
	// Wings of Wrath is the flight powerup.
	const PowerupColor PowerupColors[] = {
	    {"Invulnerability", "PowerInvulnerable"},
	    {"Berserk", "PowerStrength"},
	    {"Invisibility", "PowerInvisibility"},
	    {"Radiation Suit", "PowerIronFeet"},
	    {"Infrared", "PowerLightAmp"},
	    {"Tome of Power", "PowerWeaponLevel2"},
	    {"Wings of Wrath", "PowerFlight"},
	    {"Speed", "PowerSpeed"},
	    {"Minotaur", "PowerMinotaur"},
	};

	// Parallel to WeaponMbf21Names: entry i belongs to bit i. Entry 0 is 0 because NOTHRUST sets
	// no weapon flag but changes Kickback.
	const uint32_t WeaponMbf21Flags[6] = {0, 0x10, 0x1, 0x8000, 0x200, 0x80000};
	const char *const WeaponMbf21Names[6] = {"NOTHRUST",  "SILENT",         "NOAUTOFIRE",
	                                         "FLEEMELEE", "AUTOSWITCHFROM", "NOAUTOSWITCHTO"};

	// Without its own CVar the value is kept here, so a Misc section still behaves the same.
	int FallbackInfighting = 0;

	int GetInfighting()
	{
		FBaseCVar *var = FindConsoleVariable("infighting");
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : FallbackInfighting;
	}

	void SetInfighting(int value)
	{
		if (FBaseCVar *var = FindConsoleVariable("infighting"))
		{
			UCVarValue v;
			v.Int = value;
			var->SetValue(v, CVAR_Int);
		}
		FallbackInfighting = value;
	}

	bool HasPrefix(const char *key, const char *prefix)
	{
		return strncasecmp(key, prefix, strlen(prefix)) == 0;
	}

	// Keeps the low 32 bits, so a value written as unsigned works too: 4294967295 becomes -1.
	int32_t ToInt32(int64_t v)
	{
		return int32_t(uint32_t(uint64_t(v)));
	}

	// Uses a 64-bit product, rounds toward zero and holds the result to the int32 range: Scale(7,
	// 3, 2) gives 10. `oldamount` must not be 0.
	int32_t Scale(int32_t value, int32_t newamount, int32_t oldamount)
	{
		const int64_t r = int64_t(value) * newamount / oldamount;
		return int32_t(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
	}
} // namespace

int Deh_PatchWeapon(int number, int)
{
	PClassInfo *weapon = number >= 0 && number <= 8 && unsigned(number) < DehData.WeaponNames.Size()
	                         ? DehData.WeaponNames[number]
	                         : nullptr;
	if (weapon != nullptr && weapon->Defaults != nullptr)
		DebugPrintf(4, "Weapon %d\n", number);
	else
	{
		Printf("Weapon %d out of range.\n", number);
		// From here on null stands for a weapon that cannot be changed; the keys are still read,
		// and the branches that write test for it.
		weapon = nullptr;
	}
	FStateDefinitions statedef;
	bool statesStarted = false;
	bool hadBobbing = false;
	FState *bobbing = nullptr;
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		const char *key = DehPatch.key;
		char *value = DehPatch.value;
		bool ok = true;
		const int64_t val = Deh_ReadInt64(value, &ok);
		const size_t len = strlen(key);
		// These two keys take text, which the number check would turn away.
		if (strcasecmp(key, "Decal") != 0 && strcasecmp(key, "MBF21 Bits") != 0 &&
		    !Deh_CheckInt32(val, ok, value, key))
			continue;
		if (len >= 7 && strcasecmp(key + len - 6, " frame") == 0)
		{
			// Looked up before the null test, so in extended mode the frame is created even when
			// the weapon is out of range.
			FState *state = Deh_FindState(val < INT32_MIN || val > INT32_MAX ? -1 : int(val), false);
			if (weapon == nullptr) continue;
			const char *label = nullptr;
			// Patch words and labels are crossed: "Deselect frame" sets the Select label and
			// "Select frame" sets Deselect. The prefix is compared from the key's start, so
			// "Select" does not match "Deselect".
			if (HasPrefix(key, "Deselect"))
				label = "Select";
			else if (HasPrefix(key, "Select"))
				label = "Deselect";
			else if (HasPrefix(key, "Bobbing"))
			{
				label = "Ready";
				hadBobbing = true;
				bobbing = state;
			}
			else if (HasPrefix(key, "Shooting"))
				label = "Fire";
			else if (HasPrefix(key, "Firing"))
				label = "Flash";
			if (label == nullptr) continue;
			// Begun once, at the first label, so that several label changes gather in one
			// `statedef` until InstallStates runs after the loop.
			if (!statesStarted)
			{
				statedef.MakeStateDefines(weapon);
				statesStarted = true;
			}
			statedef.SetStateLabel(label, state);
		}
		else if (strcasecmp(key, "Ammo type") == 0)
		{
			int64_t index = val;
			// An index outside 0 to 11 or past the list falls back to entry 5; if the list is too
			// short for that as well, the weapon gets no ammunition type.
			if (index < 0 || index > 11 || index >= int64_t(DehData.AmmoNames.Size())) index = 5;
			if (weapon == nullptr) continue;
			PClassInfo *ammo =
			    unsigned(index) < DehData.AmmoNames.Size() ? DehData.AmmoNames[unsigned(index)] : nullptr;
			if (PClassInfo **type = Deh_Field<PClassInfo *>(weapon, "AmmoType1")) *type = ammo;
			if (ammo != nullptr)
			{
				// The weapon gives twice what one pickup of its ammunition holds: an Amount of 10
				// makes AmmoGive1 20. A use of 0 is then raised to 1, so a weapon that spent
				// nothing before now spends its new ammunition.
				const int32_t *amount = Deh_Field<int32_t>(ammo, "Amount");
				if (int32_t *give = Deh_Field<int32_t>(weapon, "AmmoGive1");
				    give != nullptr && amount != nullptr)
					*give = Scale(*amount, 2, 1);
				if (int32_t *use = Deh_Field<int32_t>(weapon, "AmmoUse1"); use != nullptr && *use == 0)
					*use = 1;
			}
		}
		else if (strcasecmp(key, "Decal") == 0)
		{
			Deh_StripRight(value);
			FDecalBase *decal = WorldService->FindDecal(value);
			if (decal == nullptr)
				Printf("Weapon %d: Unknown decal %s\n", number, value);
			else if (weapon != nullptr)
				reinterpret_cast<AActor *>(weapon->Defaults)->DecalGenerator = decal;
		}
		else if (strcasecmp(key, "Ammo use") == 0 || strcasecmp(key, "Ammo per shot") == 0)
		{
			if (weapon == nullptr) continue;
			if (int32_t *use = Deh_Field<int32_t>(weapon, "AmmoUse1")) *use = ToInt32(val);
			reinterpret_cast<AActor *>(weapon->Defaults)->flags6 |= 0x10000000;
		}
		else if (strcasecmp(key, "Min ammo") == 0)
		{
			if (weapon == nullptr) continue;
			if (int32_t *min = Deh_Field<int32_t>(weapon, "MinSelAmmo1")) *min = ToInt32(val);
		}
		else if (strcasecmp(key, "MBF21 Bits") == 0)
		{
			uint32_t bits = 0;
			if (Deh_ReadBitSet(value, WeaponMbf21Names, 6, key, bits) && weapon != nullptr)
			{
				// Kickback and flags are replaced, not added to: without NOTHRUST the kickback
				// becomes 100, and weapon flags the set does not name are cleared.
				if (int32_t *kick = Deh_Field<int32_t>(weapon, "Kickback")) *kick = (bits & 1) ? 0 : 100;
				uint32_t wflags = 0;
				for (int i = 1; i < 6; i++)
				{
					if (bits & (1u << i)) wflags |= WeaponMbf21Flags[i];
				}
				if (uint32_t *wf = Deh_Field<uint32_t>(weapon, "WeaponFlags")) *wf = wflags;
			}
			DebugPrintf(4, "MBF21 Bits: %d (0x%08x)\n", int(bits), bits);
		}
		else
		{
			Printf("Unknown key %s encountered in %s %d.\n", key, "Weapon", number);
		}
	}
	if (weapon != nullptr)
	{
		if (hadBobbing)
		{
			// The ready sound follows the new bobbing frame: frame 67 gets the saw's idle sound,
			// another one gets sound 0. With several bobbing keys the last one counts.
			if (FSoundIndex *ready = Deh_Field<FSoundIndex>(weapon, "ReadySound"))
				*ready = FSoundIndex(bobbing != nullptr && bobbing == Deh_FindState(67, true)
				                         ? SoundService->FindSound("weapons/sawidle")
				                         : 0);
		}
		// Done after the loop so that the order of the keys does not matter: a weapon left without
		// an ammunition type uses none, even if "Ammo use" gave a number.
		PClassInfo **type = Deh_Field<PClassInfo *>(weapon, "AmmoType1");
		if (int32_t *use = Deh_Field<int32_t>(weapon, "AmmoUse1");
		    use != nullptr && type != nullptr && *type == nullptr)
			*use = 0;
		if (statesStarted) statedef.InstallStates(weapon, reinterpret_cast<DObject *>(weapon->Defaults));
	}
	return result;
}

int Deh_PatchAmmo(int number, int)
{
	PClassInfo *ammo = number >= 0 && number <= 3 && unsigned(number) < DehData.AmmoNames.Size()
	                       ? DehData.AmmoNames[number]
	                       : nullptr;
	int32_t *max = Deh_Field<int32_t>(ammo, "MaxAmount");
	int32_t *amount = Deh_Field<int32_t>(ammo, "Amount");
	if (ammo != nullptr && max != nullptr && amount != nullptr)
		DebugPrintf(4, "Ammo %d.\n", number);
	else
	{
		Printf("Ammo %d out of range.\n", number);
		ammo = nullptr;
	}
	// Kept before the keys are read, as the base of the ratio that scales the other classes.
	const int32_t oldamount = ammo != nullptr ? *amount : 0;
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		bool ok = true;
		const int64_t raw = Deh_ReadInt64(DehPatch.value, &ok);
		if (!Deh_CheckInt32(raw, ok, DehPatch.value, DehPatch.key)) continue;
		const int32_t val = ToInt32(raw);
		if (strcasecmp(DehPatch.key, "Max ammo") == 0)
		{
			if (ammo != nullptr) *max = val;
		}
		else if (strcasecmp(DehPatch.key, "Per ammo") == 0)
		{
			if (ammo != nullptr) *amount = val;
		}
		else
			Printf("Unknown key %s encountered in %s %d.\n", DehPatch.key, "Ammo", number);
	}
	if (ammo == nullptr) return result;
	// The backpack raises the maximum to double and gives one pickup's amount, so both follow the
	// values just read.
	if (int32_t *bmax = Deh_Field<int32_t>(ammo, "BackpackMaxAmount")) *bmax = Scale(*max, 2, 1);
	if (int32_t *bamount = Deh_Field<int32_t>(ammo, "BackpackAmount")) *bamount = *amount;
	const int32_t newamount = *amount;
	// Only a changed amount is passed on to other classes, and an old amount of 0 could not serve
	// as Scale's divisor.
	if (newamount == oldamount || oldamount == 0) return result;
	PClassInfo *weaponclass = PClassInfo::FindClass("Weapon");
	PClassInfo *actor = GetActorBaseClass();
	for (PClassInfo *cls : PClassInfo::AllClasses)
	{
		if (cls == ammo || cls->Defaults == nullptr || !cls->IsDescendantOf(actor)) continue;
		// Classes derived from the ammunition take its maximum but keep their proportion: a change
		// from 10 to 20 turns an amount of 50 into 100.
		if (cls->IsDescendantOf(ammo))
		{
			if (int32_t *m = Deh_Field<int32_t>(cls, "MaxAmount")) *m = *max;
			if (int32_t *a = Deh_Field<int32_t>(cls, "Amount")) *a = Scale(*a, newamount, oldamount);
		}
		else if (weaponclass != nullptr && cls->IsDescendantOf(weaponclass))
		{
			// Both ammunition slots are tested, and the amount given is scaled only where the
			// slot's type is this very class. With a change from 10 to 15, a give of 20 becomes
			// 30.
			for (const char *n : {"1", "2"})
			{
				PClassInfo **type = Deh_Field<PClassInfo *>(cls, FString("AmmoType", n).GetText());
				int32_t *give = Deh_Field<int32_t>(cls, FString("AmmoGive", n).GetText());
				if (type != nullptr && give != nullptr && *type == ammo)
					*give = Scale(*give, newamount, oldamount);
			}
		}
	}
	return result;
}

int Deh_PatchMisc(int, int)
{
	DebugPrintf(4, "Misc\n");
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		const char *key = DehPatch.key;
		char *value = DehPatch.value;
		bool ok = true;
		const int64_t raw = Deh_ReadInt64(value, &ok);
		// Texts (styles, colours) are read as they are; numbers must fit their fields.
		const bool numeric = strncasecmp(key, "Powerup Color ", 14) != 0 &&
		                     strcasecmp(key, "Rocket Explosion Style") != 0 &&
		                     strcasecmp(key, "Rocket Explosion Alpha") != 0;
		if (numeric && !Deh_CheckInt32(raw, ok, value, key)) continue;
		const int32_t val = ToInt32(raw);
		bool found = false;
		for (const MiscKey &m : MiscKeys)
		{
			if (strcasecmp(key, m.key) == 0)
			{
				deh.*m.field = val;
				found = true;
				break;
			}
		}
		if (found) continue;
		if (strcasecmp(key, "BFG Cells/Shot") == 0)
			deh.BFGCells = val;
		else if (strcasecmp(key, "Rocket Explosion Style") == 0)
		{
			Deh_StripRight(value);
			// A negative result means an unknown style, and the one chosen before stays.
			const int style = Deh_FindRenderStyle(value);
			if (style >= 0) deh.ExplosionStyle = uint8_t(style);
		}
		else if (strcasecmp(key, "Rocket Explosion Alpha") == 0)
		{
			const double a = strtod(value, nullptr);
			if (std::isfinite(a)) deh.ExplosionAlpha = a;
		}
		else if (strcasecmp(key, "Monsters Infight") == 0)
			SetInfighting(val);
		else if (strcasecmp(key, "Monsters Ignore Each Other") == 0)
			SetInfighting(val != 0 ? -1 : 0);
		else if (strncasecmp(key, "Powerup Color ", 14) == 0)
		{
			const PowerupColor *pc = nullptr;
			for (const PowerupColor &c : PowerupColors)
			{
				if (strcasecmp(key + 14, c.name) == 0) pc = &c;
			}
			if (pc == nullptr)
			{
				Printf("Unknown miscellaneous info %s.\n", key);
				continue;
			}
			int r, g, b;
			float a;
			// All four numbers are needed; a shorter text is reported and leaves the colour as it
			// was.
			if (sscanf(value, "%d %d %d %f", &r, &g, &b, &a) != 4 || !std::isfinite(a))
			{
				Printf("Bad powerup color description \"%s\" for %s\n", value, key);
				continue;
			}
			// An alpha of 0 or less gives colour 0. Otherwise alpha takes the top byte, followed
			// by red, green and blue: "255 128 0 0.5" has alpha 127 (127.5 cut off) and gives
			// 0x7FFF8000.
			uint32_t color = 0;
			if (a > 0)
			{
				auto clamp = [](int c) { return uint32_t(c < 0 ? 0 : c > 255 ? 255 : c); };
				const uint32_t alpha = a > 1 ? 255 : uint32_t(a * 255);
				color = alpha << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
			}
			if (uint32_t *blend = Deh_Field<uint32_t>(PClassInfo::FindClass(pc->cls), "BlendColor"))
				*blend = color;
		}
		else
			Printf("Unknown miscellaneous info %s.\n", key);
	}

	// From here on `deh` is copied to the classes whichever keys the section held, so defaults and
	// values of earlier sections are written again. Armour class 1 gives 100 points at 33.335
	// percent, class 2 gives 200 at 50; the percentage stays 50 for other classes.
	auto armor = [](const char *name, int32_t ac)
	{
		PClassInfo *cls = PClassInfo::FindClass(name);
		if (int32_t *save = Deh_Field<int32_t>(cls, "SaveAmount")) *save = Scale(ac, 100, 1);
		if (double *percent = Deh_Field<double>(cls, "SavePercent")) *percent = ac == 1 ? 33.335 : 50;
	};
	armor("GreenArmor", deh.GreenAC);
	armor("BlueArmor", deh.BlueAC);
	if (int32_t *m = Deh_Field<int32_t>(PClassInfo::FindClass("ArmorBonus"), "MaxSaveAmount"))
		*m = deh.MaxArmor;
	// The bonus items heal to twice the patch's maximum health, 200 as in the games unless a patch
	// says otherwise. A maximum of -1 would stand for the body's own maximum and stop every bonus at
	// 100 once a patch had a Misc section at all.
	if (int32_t *m = Deh_Field<int32_t>(PClassInfo::FindClass("HealthBonus"), "MaxAmount"))
		*m = Scale(deh.MaxHealth, 2, 1);
	PClassInfo *soul = PClassInfo::FindClass("Soulsphere");
	if (int32_t *a = Deh_Field<int32_t>(soul, "Amount")) *a = deh.SoulsphereHealth;
	if (int32_t *m = Deh_Field<int32_t>(soul, "MaxAmount")) *m = deh.MaxSoulsphere;
	PClassInfo *mega = PClassInfo::FindClass("MegasphereHealth");
	if (int32_t *a = Deh_Field<int32_t>(mega, "Amount")) *a = deh.MegaHealth;
	// One value serves as both the amount and its limit.
	if (int32_t *m = Deh_Field<int32_t>(mega, "MaxAmount")) *m = deh.MegaHealth;
	PClassInfo *player = PClassInfo::FindClass("DoomPlayer");
	if (player != nullptr && player->Defaults != nullptr && GetActorBaseClass() != nullptr &&
	    player->IsDescendantOf(GetActorBaseClass()))
	{
		// Health goes into the player class's defaults, while the bullets are the amount of the
		// Clip entries in its drop item list.
		reinterpret_cast<AActor *>(player->Defaults)->health = deh.StartHealth;
		if (ActorInfo *info = player->GetActorInfo())
		{
			for (FDropItem *item = info->DropItems; item != nullptr; item = item->Next)
			{
				if (item->Name == FName("Clip")) item->Amount = deh.StartBullets;
			}
		}
	}
	const int inf = GetInfighting();
	// Brings the number to one of three settings: 221 becomes 1, -1 stays and the rest become 0.
	// This also happens when the section had no infighting key.
	SetInfighting(inf == 221 ? 1 : inf == -1 ? -1 : 0);
	return result;
}

int Deh_PatchCheats(int, int)
{
	DebugPrintf(3, "Dehacked cheats support removed by request\n");
	// The keys are dropped, and the result for the first other line goes back to the caller as
	// with a section that was read.
	return Deh_SkipKeys();
}

int Deh_PatchSound(int, int)
{
	// Nothing is changed; the lines are passed over only to reach the next section.
	return Deh_SkipKeys();
}
