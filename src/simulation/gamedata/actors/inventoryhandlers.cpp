// The property handlers of the item classes: Inventory, Weapon, the powerups, DynamicLight and
// the morphing classes. They write the script variables these classes declare, by name.
#include <cstdint>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"

namespace
{
	// The texture of an item's icon: 0 for no name; a name that finds no texture keeps the
	// (negative) answer, with a warning for classes of the running game that a mod defined.
	int LookUpIcon(const char *name, PClassInfo *info, FDefinitionBag &bag)
	{
		// The name must not be null. The handlers below read it from an "S" slot, which the
		// dispatch fills only from a text.
		if (*name == 0) return 0;
		int tex = TextureService->CheckForTexture(name, 8, 1);
		if (tex >= 1) return tex;
		// A mask of 0 means the class is not tied to particular games, so it counts as belonging
		// to the running one.
		const int mask = info->GetActorInfo()->GameMask;
		if ((mask == 0 || (mask & GameSessionService->GameType()) != 0) &&
		    fileSystem.GetLumpFileIndex(bag.Lumpnum) != 0)
		{
			bag.ScriptPosition.Report(MSG_Warning, "Icon '%s' for '%s' not found\n", name,
			                          info->TypeName.GetChars());
		}
		return tex;
	}

	void RequirePowerup(PClassInfo *info, const char *property)
	{
		// The duration, colormap and colour records are registered for Inventory, because the
		// powerup and its giver both need them and a record names just one class. This narrows the
		// choice again, and it has to run before a handler writes anything.
		if (!HasAncestorNamed(info, "Powerup") && !HasAncestorNamed(info, "PowerupGiver"))
		{
			ThrowRecoverableError("\"%s\" requires an actor of type \"Powerup\"\n", property);
		}
	}

	// Negative durations are seconds. Add-ons write "forever" as the most negative number: the
	// tics stop at the largest count rather than wrapping round to a short or negative one.
	int DurationTics(int value)
	{
		if (value >= 0) return value;
		// Widening before the negation matters, as the most negative int has no positive
		// counterpart in 32 bits. -5 gives 175 tics; -61356675 gives 2147483625, which still fits,
		// and one second more is held at INT32_MAX.
		const int64_t tics = -int64_t(value) * 35;
		return tics > INT32_MAX ? INT32_MAX : int(tics);
	}

	// An empty name or "none" passes null on to the variable. A known class that does not derive
	// from Actor makes the look-up throw, so the variable is left as it was.
	void SetMorphClass(AActor *defaults, PClassInfo *info, FDefinitionBag &bag, const char *variable,
	                   const char *name)
	{
		// DECORATE may name classes that a later definition never makes: those only warn.
		SetScriptClass(defaults, info, variable,
		               FindClassTentative(name, PClassInfo::FindClass(NAME_Actor), bag.fromDecorate));
	}
} // namespace

TX_ACTOR_PROPERTY(PropInventoryIcon, "Inventory.icon", "S", "Inventory")
{
	SetScriptInt(defaults, info, "Icon", LookUpIcon(params.String(1), info, bag));
}

TX_ACTOR_PROPERTY(PropInventoryAltHUDIcon, "Inventory.althudicon", "S", "Inventory")
{
	SetScriptInt(defaults, info, "AltHUDIcon", LookUpIcon(params.String(1), info, bag));
}

TX_ACTOR_PROPERTY(PropInventoryDefMaxAmount, "Inventory.defmaxamount", "0", "Inventory")
{
	// The property takes no value of its own; the amount is whatever gameinfo holds when the
	// handler runs, so gameinfo has to be filled before the definitions are read.
	SetScriptInt(defaults, info, "MaxAmount", gameinfo.definventorymaxamount);
}

// One name is required and the rest are optional. The length of the pattern caps the list: a
// longer one is refused by the dispatch as too many values before this handler runs.
TX_ACTOR_PROPERTY(PropInventoryForbiddenTo, "Inventory.forbiddento", "Ssssssssssssssssssss", "Inventory")
{
	FillClassList(ScriptClassList(defaults, info, "ForbiddenToPlayerClass"), params);
}

TX_ACTOR_PROPERTY(PropInventoryRestrictedTo, "Inventory.restrictedto", "Ssssssssssssssssssss", "Inventory")
{
	FillClassList(ScriptClassList(defaults, info, "RestrictedToPlayerClass"), params);
}

// Kept so that old definitions still load.
TX_ACTOR_PROPERTY(PropInventoryPickupAnnouncerEntry, "Inventory.pickupannouncerentry", "S", "Inventory") {}
TX_ACTOR_PROPERTY(PropWeaponPreferredSkin, "Weapon.preferredskin", "S", "Weapon") {}

TX_ACTOR_PROPERTY(PropWeaponDefaultKickback, "Weapon.defaultkickback", "0", "Weapon")
{
	SetScriptInt(defaults, info, "Kickback", gameinfo.defKickback);
}

TX_ACTOR_PROPERTY(PropWeaponBobStyle, "Weapon.bobstyle", "S", "Weapon")
{
	// The position in this list is the number stored, so "alpha" in any case gives 2. Reordering
	// the names changes the meaning of existing definitions.
	static const char *const names[] = {"Normal", "Inverse",       "Alpha", "InverseAlpha",
	                                    "Smooth", "InverseSmooth", nullptr};
	int style = FindStringInList(params.String(1), names);
	if (style < 0) ThrowRecoverableError("Unknown bobstyle %s", params.String(1));
	SetScriptInt(defaults, info, "BobStyle", style);
}

TX_ACTOR_PROPERTY(PropDynamicLightType, "DynamicLight.type", "S", "DynamicLight")
{
	static const char *const names[] = {"Point",         "Pulse",      "Flicker",      "Sector",
	                                    "RandomFlicker", "ColorPulse", "ColorFlicker", "RandomColorFlicker",
	                                    nullptr};
	// Runs parallel to the names above, because the stored numbers do not follow their order:
	// "Sector" at index 3 gives 4 and "RandomFlicker" at index 4 gives 3. A new name needs its
	// number at the same position here.
	static const int types[] = {0, 1, 2, 4, 3, 6, 7, 8};
	int which = FindStringInList(params.String(1), names);
	if (which < 0) ThrowRecoverableError("Unknown light type '%s'", params.String(1));
	SetScriptInt(defaults, info, "lighttype", types[which]);
}

TX_ACTOR_PROPERTY(PropPowerupDuration, "powerup.duration", "I", "Inventory")
{
	RequirePowerup(info, "powerup.duration");
	SetScriptInt(defaults, info, "EffectTics", DurationTics(params.Int(1)));
}

TX_ACTOR_PROPERTY(PropPowerupColormap, "powerup.colormap", "FFFfff", "Inventory")
{
	RequirePowerup(info, "powerup.colormap");
	int index;
	auto f = [&](int slot) { return float(params.Float(slot)); };
	// The pattern also lets four or five values through, so the count is checked again here. Three
	// values are the end colour of a ramp whose start is filled in as 0, 0, 0; six give both ends.
	if (params.Count() == 3)
		index = TranslationService->AddSpecialColormap(0, 0, 0, f(1), f(2), f(3));
	else if (params.Count() == 6)
		index = TranslationService->AddSpecialColormap(f(1), f(2), f(3), f(4), f(5), f(6));
	else
		ThrowRecoverableError("\"power.colormap\" must have either 3 or 6 parameters\n");
	SetScriptInt(defaults, info, "BlendColor", 0xB60000 + index);
}

TX_ACTOR_PROPERTY(PropPowerupColor, "powerup.color", "C_f", "Inventory")
{
	RequirePowerup(info, "powerup.color");
	uint32_t color;
	// Slot 1 says how the colour was given: 0 for a packed number in slot 2, otherwise a text.
	// DispatchPropertyValues always pushes 1, so the numeric form comes only from a front end that
	// fills the slots itself.
	if (params.Int(1) == 0)
	{
		color = uint32_t(params.Int(2)) & 0xFFFFFF;
	}
	else
	{
		// The special maps take the whole blend colour; "none" turns a giver's colour off.
		static const char *const maps[] = {"INVERSEMAP", "GOLDMAP", "REDMAP", "GREENMAP", "BLUEMAP", nullptr};
		const char *text = params.String(2);
		int map = FindStringInList(text, maps);
		if (map >= 0)
		{
			// The map's position is added to the base, so GOLDMAP gives 0xB60001 and the order of
			// the names matters. Returning here leaves an alpha given with a special map unused.
			SetScriptInt(defaults, info, "BlendColor", 0xB60000 + map);
			return;
		}
		if (strcasecmp(text, "none") == 0 && HasAncestorNamed(info, "PowerupGiver"))
		{
			SetScriptInt(defaults, info, "BlendColor", 0xB6FFFF);
			return;
		}
		color = uint32_t(V_ColorFromString(text)) & 0xFFFFFF;
	}
	// Used when no alpha is given: 0x55 is 85, a third of 255.
	int alpha = 0x55;
	if (params.Count() > 2)
	{
		// The colour takes slots 1 and 2, so the alpha is in slot 3. 0.5 gives int(127.5) = 127,
		// and anything that truncates to 0 or less clears the blend altogether, colour included.
		alpha = int(255 * params.Float(3));
		if (alpha <= 0)
		{
			SetScriptInt(defaults, info, "BlendColor", 0);
			return;
		}
		if (alpha > 255) alpha = 255;
	}
	// The shift is done unsigned because an alpha of 128 or more reaches the sign bit. Alpha 127
	// with colour 0xFF0000 gives 0x7FFF0000.
	SetScriptInt(defaults, info, "BlendColor", int((uint32_t(alpha) << 24) | color));
}

TX_ACTOR_PROPERTY(PropPowerupType, "powerup.type", "S", "PowerupGiver")
{
	const char *name = params.String(1);
	PClassInfo *powerup = PClassInfo::FindClass("Powerup");
	// The name is tried as written first, so a powerup class without the prefix can be named
	// directly. A class found outside Powerup does not count and falls through to the prefixed
	// form.
	PClassInfo *cls = PClassInfo::FindClass(FName(name, true));
	if (powerup != nullptr && cls != nullptr && cls->IsDescendantOf(powerup))
	{
		SetScriptClass(defaults, info, "PowerupType", cls);
		return;
	}
	// KScript has to name an existing powerup class. Without the Powerup class itself there is no
	// base to make a placeholder under, so DECORATE fails here too.
	if (!bag.fromDecorate || powerup == nullptr) ThrowRecoverableError("Unknown powerup type %s", name);
	// DECORATE names powerups without their "Power" prefix.
	FString full = strncasecmp(name, "power", 5) == 0 ? FString(name) : FString("Power") + name;
	// "Strength" is looked up as "PowerStrength", while "powerStrength" stays as it is because the
	// prefix test ignores case. If the class is still unknown, a placeholder under Powerup is
	// stored for a later definition to fill.
	SetScriptClass(defaults, info, "PowerupType", FindClassTentative(full.GetText(), powerup));
}

// ---- the morphing classes: the same properties on the projectile and the powerup ----

#define TX_MORPH_PROPERTIES(cls)                                                                             \
	TX_ACTOR_PROPERTY(Prop##cls##PlayerClass, #cls ".playerclass", "S", #cls)                                \
	{                                                                                                        \
		SetMorphClass(defaults, info, bag, "PlayerClass", params.String(1));                                 \
	}                                                                                                        \
	TX_ACTOR_PROPERTY(Prop##cls##MonsterClass, #cls ".monsterclass", "S", #cls)                              \
	{                                                                                                        \
		SetMorphClass(defaults, info, bag, "MonsterClass", params.String(1));                                \
	}                                                                                                        \
	TX_ACTOR_PROPERTY(Prop##cls##MorphFlash, #cls ".morphflash", "S", #cls)                                  \
	{                                                                                                        \
		SetMorphClass(defaults, info, bag, "MorphFlash", params.String(1));                                  \
	}                                                                                                        \
	TX_ACTOR_PROPERTY(Prop##cls##UnMorphFlash, #cls ".unmorphflash", "S", #cls)                              \
	{                                                                                                        \
		SetMorphClass(defaults, info, bag, "UnMorphFlash", params.String(1));                                \
	}                                                                                                        \
	TX_ACTOR_PROPERTY(Prop##cls##MorphStyle, #cls ".morphstyle", "M", #cls)                                  \
	{                                                                                                        \
		SetScriptInt(defaults, info, "MorphStyle", params.Int(1));                                           \
	}

// Each use defines five handlers with their records. The argument becomes the property prefix, the
// owner class and part of the function names, so it must be the exact class name: this one yields
// "MorphProjectile.morphstyle", handled by PropMorphProjectileMorphStyle.
TX_MORPH_PROPERTIES(MorphProjectile)
TX_MORPH_PROPERTIES(PowerMorph)

TX_ACTOR_PROPERTY(PropMorphProjectileDuration, "MorphProjectile.duration", "I", "MorphProjectile")
{
	// Follows the same rule as powerup.duration: 40 stays 40 tics, while -2 becomes 70.
	SetScriptInt(defaults, info, "Duration", DurationTics(params.Int(1)));
}
