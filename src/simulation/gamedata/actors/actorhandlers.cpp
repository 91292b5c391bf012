// The property handlers of class Actor: the DECORATE-only information properties, the values
// that need a check or a conversion, and the properties that set flags, styles, colours and
// lists. Each writes the defaults object or the class's ActorInfo directly.
#include <algorithm>
#include <cstring>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/decorate/decoratestates.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "simulation/gamedata/teaminfo.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"

// ---- information properties (DECORATE only) ----

TX_ACTOR_INFO_PROPERTY(PropGame, "game", "S")
{
	// Each mask is one bit per game, except Raven, which is Heretic and Hexen together: 2 | 4 = 6.
	static const struct
	{
		const char *name;
		uint8_t mask;
	} games[] = {{"Doom", 1}, {"Heretic", 2}, {"Hexen", 4}, {"Raven", 6}, {"Strife", 8}, {"Chex", 16}};
	const char *text = params.String(1);
	ActorInfo *ai = info->GetActorInfo();
	if (strcasecmp(text, "Any") == 0)
	{
		// Zero stands for all games, so "Any" also drops the games named by earlier lines of the
		// same definition. A game named after it starts a new mask.
		ai->GameMask = 0;
		return;
	}
	for (const auto &g : games)
	{
		if (strcasecmp(text, g.name) == 0)
		{
			// Repeated lines add up instead of replacing each other: Heretic and then Strife gives
			// 2 | 8 = 10.
			ai->GameMask |= g.mask;
			return;
		}
	}
	ThrowRecoverableError("Unknown game type %s", text);
}

TX_ACTOR_INFO_PROPERTY(PropSpawnID, "spawnid", "I")
{
	int id = params.Int(1);
	// The test has to come before the cast to uint16_t, which would turn 65536 into 0 without
	// notice.
	if (id < 0 || id > 65535) ThrowRecoverableError("SpawnID must be in the range [0,65535]");
	info->GetActorInfo()->SpawnID = uint16_t(id);
}

TX_ACTOR_INFO_PROPERTY(PropConversationID, "conversationid", "IiI")
{
	// The second and third values of the old three-number form are ignored, as are numbers out
	// of range.
	int id = params.Int(1);
	// A number outside 1 to 65535 raises no error here and leaves ConversationID as it was, unlike
	// SpawnID, which rejects it.
	if (id > 0 && id <= 65535) info->GetActorInfo()->ConversationID = uint16_t(id);
}

// ---- values with a check or a conversion ----

TX_ACTOR_PROPERTY(PropBounceFactor, "bouncefactor", "F", "Actor")
{
	// Values out of range are pulled to the nearest limit without a message: 1.5 is stored as 1
	// and -0.2 as 0.
	defaults->bouncefactor = std::clamp(params.Float(1), 0., 1.);
}

TX_ACTOR_PROPERTY(PropWallBounceFactor, "wallbouncefactor", "F", "Actor")
{
	defaults->wallbouncefactor = std::clamp(params.Float(1), 0., 1.);
}

TX_ACTOR_PROPERTY(PropDefThreshold, "defthreshold", "I", "Actor")
{
	if (params.Int(1) < 0) ThrowRecoverableError("DefThreshold cannot be negative.");
	defaults->DefThreshold = params.Int(1);
}

TX_ACTOR_PROPERTY(PropThreshold, "threshold", "I", "Actor")
{
	if (params.Int(1) < 0) ThrowRecoverableError("Threshold cannot be negative.");
	defaults->threshold = params.Int(1);
}

TX_ACTOR_PROPERTY(PropFloatBobPhase, "floatbobphase", "I", "Actor")
{
	int phase = params.Int(1);
	// The test runs on the signed int, before the cast. After it -1 is 255, which can't collide
	// with a fixed phase because those end at 63.
	if (phase < -1 || phase > 63) ThrowRecoverableError("FloatBobPhase must be in range [-1,63]");
	defaults->FloatBobPhase = uint8_t(phase); // -1 (255): a random phase at spawn
}

TX_ACTOR_PROPERTY(PropFloatBobFactor, "floatbobfactor", "F", "Actor")
{
	// Zero is refused here as well, while Friction below accepts it.
	if (params.Float(1) <= 0) ThrowRecoverableError("FloatBobFactor must be above 0.0");
	defaults->FloatBobFactor = params.Float(1);
}

TX_ACTOR_PROPERTY(PropFloatBobStrength, "floatbobstrength", "F", "Actor")
{
	defaults->FloatBobStrength = params.Float(1);
}

TX_ACTOR_PROPERTY(PropFriction, "friction", "F", "Actor")
{
	if (params.Float(1) < 0) ThrowRecoverableError("Friction must not be negative.");
	defaults->Friction = params.Float(1);
}

TX_ACTOR_PROPERTY(PropGravity, "gravity", "F", "Actor")
{
	defaults->Gravity = params.Float(1);
}

TX_ACTOR_PROPERTY(PropScale, "scale", "F", "Actor")
{
	// Scales were single precision once; mods are tuned to the rounded values.
	defaults->Scale.X = defaults->Scale.Y = double(float(params.Float(1)));
}

TX_ACTOR_PROPERTY(PropSpriteAngle, "spriteangle", "F", "Actor")
{
	defaults->SpriteAngle = params.Float(1);
}

TX_ACTOR_PROPERTY(PropInfightingGroup, "infightinggroup", "I", "Actor")
{
	if (params.Int(1) < 0) ThrowRecoverableError("Infighting groups must be >= 0.");
	// The group is kept in the class record, not in the defaults. The inheriting copy of ActorInfo
	// leaves it out, so a derived class starts at 0 again and has to name its group itself. The
	// projectile and splash groups behave the same way.
	info->GetActorInfo()->InfightingGroup = params.Int(1);
}

TX_ACTOR_PROPERTY(PropProjectileGroup, "projectilegroup", "I", "Actor")
{
	// -1 is a legal value for this group only; the infighting and splash groups start at 0.
	if (params.Int(1) < -1) ThrowRecoverableError("Projectile groups must be >= -1.");
	info->GetActorInfo()->ProjectileGroup = params.Int(1);
}

TX_ACTOR_PROPERTY(PropSplashGroup, "splashgroup", "I", "Actor")
{
	if (params.Int(1) < 0) ThrowRecoverableError("Splash groups must be >= 0.");
	info->GetActorInfo()->SplashGroup = params.Int(1);
}

TX_ACTOR_PROPERTY(PropDesignatedTeam, "designatedteam", "I", "Actor")
{
	// 255 is "no team".
	int team = params.Int(1);
	// With four teams this accepts 0 to 3 and 255. Size is cast to int so that the comparison
	// stays signed. The team list must already be filled when the property is read, or only 255
	// passes.
	if (team < 0 || (team >= int(Teams.Size()) && team != 255))
		ThrowRecoverableError("Invalid team designation.\n");
	defaults->DesignatedTeam = team;
}

TX_ACTOR_PROPERTY(PropVisibleToTeam, "visibletoteam", "I", "Actor")
{
	// Stored one higher than written: team 0 becomes 1 and -1 becomes 0. Code that reads the field
	// has to subtract one to get the team number back.
	defaults->VisibleToTeam = params.Int(1) + 1;
}

TX_ACTOR_PROPERTY(PropActivation, "activation", "N", "Actor")
{
	defaults->activationtype = params.Int(1);
}

TX_ACTOR_PROPERTY(PropDefaultStateUsage, "defaultstateusage", "I", "Actor")
{
	// Only the low eight bits are kept. Derived classes inherit the value through the copy
	// constructor of ActorInfo.
	info->GetActorInfo()->DefaultStateUsage = uint8_t(params.Int(1));
}

TX_ACTOR_PROPERTY(PropDistanceCheck, "distancecheck", "S", "Actor")
{
	const char *name = params.String(1);
	FBaseCVar *cv = FindConsoleVariable(name);
	if (cv == nullptr) ThrowRecoverableError("CVar %s not defined", name);
	// This test is what makes the static_cast below valid; a variable of another type must not get
	// past it. The record keeps the pointer itself, and derived classes copy that pointer, so they
	// all follow the same variable.
	if (cv->GetRealType() != CVAR_Int) ThrowRecoverableError("CVar %s must of type Int", name);
	info->GetActorInfo()->DistanceCheck = static_cast<FIntCVar *>(cv);
}

TX_ACTOR_PROPERTY(PropPoisonDamage, "poisondamage", "Iii", "Actor")
{
	defaults->PoisonDamage = params.Int(1);
	// With one value PoisonPeriod is not written and keeps what the parent gave it. With two
	// values it is set to 0, so the number of values matters as well as their contents.
	if (params.Count() == 1)
	{
		defaults->PoisonDuration = INT32_MIN; // the damage code's default duration
	}
	else
	{
		defaults->PoisonDuration = params.Int(2);
		defaults->PoisonPeriod = params.Count() > 2 ? params.Int(3) : 0;
	}
}

TX_ACTOR_PROPERTY(PropArgs, "args", "Iiiii", "Actor")
{
	// Parameters count from 1 and args from 0, hence the i + 1. The signature allows five values
	// at most. Arguments that are left out keep the inherited value: "args 7, 8" changes args[0]
	// and args[1] only.
	for (int i = 0; i < params.Count(); i++)
	{
		defaults->args[i] = params.Int(i + 1);
	}
	defaults->flags2 |= AF2_ARGSDEFINED;
}

TX_ACTOR_PROPERTY(PropDamage, "damage", "X", "Actor")
{
	defaults->Damage = params.Int(1);
	// Only DECORATE gives an expression; a plain number clears the damage function a parent
	// may have left in the defaults.
	PSymbolTable *space =
	    bag.Namespace != nullptr ? &bag.Namespace->Symbols : NamespaceManager.GlobalSymbols();
	// Parameter 1 is the plain number and parameter 2 the expression pointer. The symbols come
	// from the namespace of the definition if it has one, otherwise from the global one.
	CreateDamageFunction(space, DecorateLanguageVersion, info, defaults,
	                     static_cast<FxExpression *>(params.Pointer(2)), true, bag.Lumpnum);
}

TX_ACTOR_PROPERTY(PropDamageFactor, "damagefactor", "ZF", "Actor")
{
	// The damage type may be left out and is then null. A lone 0.5 sets the factor in the defaults
	// object; "Fire", 0.5 sets the entry for Fire in the class record, whose list derived classes
	// copy.
	if (params.String(1) == nullptr)
		defaults->DamageFactor = params.Float(2);
	else
		info->GetActorInfo()->SetDamageFactor(DamageTypeName(params.String(1)), params.Float(2));
}

TX_ACTOR_PROPERTY(PropPainChance, "painchance", "ZI", "Actor")
{
	// Split as for DamageFactor: without a type the chance goes to the defaults, narrowed to 16
	// bits, and with a type to the list in the class record.
	if (params.String(1) == nullptr)
		defaults->PainChance = int16_t(params.Int(2));
	else
		info->GetActorInfo()->SetPainChance(DamageTypeName(params.String(1)), params.Int(2));
}

TX_ACTOR_PROPERTY(PropDamageType, "damagetype", "S", "Actor")
{
	defaults->DamageType = DamageTypeName(params.String(1));
}
TX_ACTOR_PROPERTY(PropPainType, "paintype", "S", "Actor")
{
	defaults->PainType = DamageTypeName(params.String(1));
}
TX_ACTOR_PROPERTY(PropDeathType, "deathtype", "S", "Actor")
{
	defaults->DeathType = DamageTypeName(params.String(1));
}

TX_ACTOR_PROPERTY(PropDecal, "decal", "S", "Actor")
{
	// Holds the name until the decal definitions, read after the actors, resolve it.
	defaults->DecalGenerator = reinterpret_cast<FDecalBase *>(intptr_t(FName(params.String(1)).GetIndex()));
}

TX_ACTOR_PROPERTY(PropTag, "tag", "S", "Actor")
{
	const char *text = params.String(1);
	// An empty text stores null, which also removes a tag inherited from the parent.
	defaults->Tag = *text == 0 ? nullptr : SharedActorString(text);
}

// ---- flags, styles, colours and lists ----

TX_ACTOR_PROPERTY(PropMonster, "monster", "0", "Actor")
{
	// The flags are added with OR, so inherited ones stay set. Order counts in a definition: a
	// flag from this group that was cleared earlier is set again here, and one cleared afterwards
	// stays off.
	defaults->flags |= AF1_SOLID | AF1_SHOOTABLE | AF1_COUNTKILL;
	defaults->flags2 |= AF2_CANPASS | AF2_CANPUSHWALLS | AF2_ACTIVATEMCROSS;
	defaults->flags3 |= AF3_ISMONSTER;
	defaults->flags4 |= AF4_CANUSEWALLS;
}

TX_ACTOR_PROPERTY(PropProjectile, "projectile", "0", "Actor")
{
	defaults->flags |= AF1_NOBLOCKMAP | AF1_NOGRAVITY | AF1_DROPOFF | AF1_MISSILE;
	defaults->flags2 |= AF2_NOTELEPORT | AF2_ACTIVATEIMPACT | AF2_ACTIVATEPCROSS;
	if (GameSessionService->GameType() & (GAMETYPE_HERETIC | GAMETYPE_HEXEN))
		defaults->flags5 |= AF5_BLOODSPLATTER;
}

TX_ACTOR_PROPERTY(PropClearFlags, "clearflags", "0", "Actor")
{
	defaults->flags = defaults->flags3 = defaults->flags4 = defaults->flags5 = defaults->flags6 = 0;
	defaults->flags7 = defaults->flags8 = defaults->flags9 = 0;
	// AF2_ARGSDEFINED survives because the args values are not touched here, and the mark has to
	// keep matching them. All other flags go, inherited ones and those set earlier in the
	// definition alike.
	defaults->flags2 &= AF2_ARGSDEFINED;
}

TX_ACTOR_PROPERTY(PropDefaultAlpha, "defaultalpha", "0", "Actor")
{
	// Both values are exact in binary: 13/32 for Heretic and 19/32 for the other games.
	defaults->Alpha = (GameSessionService->GameType() & GAMETYPE_HERETIC) ? 0.40625 : 0.59375;
}

TX_ACTOR_PROPERTY(PropBounceType, "bouncetype", "S", "Actor")
{
	static const char *const names[] = {"None",          "Doom",        "Heretic", "Hexen",   "DoomCompat",
	                                    "HereticCompat", "HexenCompat", "Grenade", "Classic", nullptr};
	// Runs parallel to names, so a new type needs an entry at the same position in both. The null
	// that ends names has no partner here. Each Compat entry is its plain type plus 0x80, for
	// example 0x2F and 0xAF.
	static const uint32_t bits[] = {0, 0x2F, 0x46, 0xF, 0xAF, 0xC6, 0x8F, 0x102F, 0x1006};
	int which = FindStringInList(params.String(1), names);
	if (which < 0) ThrowRecoverableError("Unknown bouncetype %s", params.String(1));
	// 0x10EF is the union of all entries in bits, so nothing of an earlier type remains: going
	// from Grenade (0x102F) to Heretic leaves 0x46. Bounce flags outside the mask are kept. An
	// entry with a new bit needs that bit in the mask too.
	defaults->BounceFlags = (defaults->BounceFlags & ~uint32_t(0x10EF)) | bits[which];
}

TX_ACTOR_PROPERTY(PropRenderStyle, "renderstyle", "S", "Actor")
{
	static const struct
	{
		const char *name;
		int style;
	} styles[] = {{"NONE", 0},       {"NORMAL", 1},      {"FUZZY", 2},       {"SOULTRANS", 3},
	              {"OPTFUZZY", 4},   {"STENCIL", 9},     {"TRANSLUCENT", 6}, {"ADD", 7},
	              {"SHADED", 8},     {"SHADOW", 10},     {"SUBTRACT", 11},   {"ADDSTENCIL", 12},
	              {"ADDSHADED", 13}, {"COLORBLEND", 16}, {"COLORADD", 18},   {"MULTIPLY", 14}};
	const char *text = params.String(1);
	// The prefix is optional and its case is ignored: "STYLE_Add" and "add" both find ADD. The
	// full text is kept for the error message.
	const char *name = strncasecmp(text, "style_", 6) == 0 ? text + 6 : text;
	for (const auto &s : styles)
	{
		if (strcasecmp(name, s.name) == 0)
		{
			// The number in each row is an index into this table. The rows are not in index order,
			// so a row's position must not be used in its place.
			defaults->RenderStyle = LegacyRenderStyleTable[s.style];
			return;
		}
	}
	ThrowRecoverableError("Unknown render style '%s'", text);
}

TX_ACTOR_PROPERTY(PropBloodColor, "bloodcolor", "C", "Actor")
{
	uint32_t color = PropertyColor(params, 1);
	// The stored colour always gets a top byte of 0xFF, while the translation is made from the
	// colour without it.
	defaults->BloodColor = color | 0xFF000000u;
	defaults->BloodTranslation = FTranslationHandle(TranslationService->CreateBloodTranslation(color));
}

TX_ACTOR_PROPERTY(PropStencilColor, "stencilcolor", "C", "Actor")
{
	uint32_t color = PropertyColor(params, 1);
	int index =
	    TranslationService->NearestPaletteIndex((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
	// The top byte carries the nearest palette index, and the OR needs that byte of color to be
	// clear. Index 5 with red gives 0x05FF0000. A negative result is replaced by 1, since shifting
	// -1 would fill the byte with 0xFF.
	defaults->fillcolor = color | (uint32_t(index < 0 ? 1 : index) << 24);
}

TX_ACTOR_PROPERTY(PropBloodType, "bloodtype", "Sss", "Actor")
{
	const char *first = params.String(1);
	// A missing name repeats the one before it. One name sets all three types; with two, the third
	// takes the second. All three are always written, so no inherited name is left in between.
	const char *second = params.Count() > 1 ? params.String(2) : first;
	const char *third = params.Count() > 2 ? params.String(3) : second;
	SetScriptName(defaults, info, "BloodType", first);
	SetScriptName(defaults, info, "BloodType2", second);
	SetScriptName(defaults, info, "BloodType3", third);
}

TX_ACTOR_PROPERTY(PropTranslation, "translation", "L", "Actor")
{
	// Parameter 1 tells the two forms apart: 0 means a number follows in parameter 2, anything
	// else means that strings start there.
	if (params.Int(1) == 0)
	{
		int number = params.Int(2);
		if (number < 0 || number > 6) ThrowRecoverableError("Translation must be in the range [0,%d]", 6);
		// The table number sits above the low 16 bits: number 2 gives 196608 + 2 = 196610.
		defaults->Translation = FTranslationHandle((3 << 16) + number); // table 3: the fixed ones
		return;
	}
	FTranslationRemap remap;
	remap.MakeIdentity();
	const int count = params.Count() - 1;
	// A single string may be the name of an existing translation, so that is tried first. When the
	// name is unknown (-1), the string is read as a remap description like the others.
	if (count == 1)
	{
		int id = R_TranslationIDFromName(FName(params.String(2)));
		if (id != -1)
		{
			defaults->Translation = FTranslationHandle(id);
			return;
		}
	}
	// All strings work on the same remap, which starts as the identity. A faulty string only
	// causes a warning; the loop goes on and the result is still stored.
	for (int i = 0; i < count; i++)
	{
		FString error;
		if (!TranslationService->AddToTranslation(remap, params.String(i + 2), error))
		{
			bag.ScriptPosition.Report(MSG_Warning, "Error in translation '%s':\n\x1cV%s\n",
			                          params.String(i + 2), error.GetText());
		}
	}
	defaults->Translation = FTranslationHandle(TranslationService->StoreTranslation(7, remap));
}

TX_ACTOR_PROPERTY(PropDropItem, "dropitem", "S_i_i", "Actor")
{
	// A missing chance counts as 255 and a missing amount as -1.
	AddDropItem(bag, params.String(1), params.Count() > 1 ? params.Int(2) : 255,
	            params.Count() > 2 ? params.Int(3) : -1);
}

TX_ACTOR_PROPERTY(PropVisibleToPlayerClass, "visibletoplayerclass", "Ssssssssssssssssssss", "Actor")
{
	FillClassList(info->GetActorInfo()->VisibleToPlayerClass, params);
}

TX_ACTOR_PROPERTY(PropSkipSuper, "skip_super", "0", "Actor")
{
	PClassInfo *actorclass = PClassInfo::FindClass(NAME_Actor);
	// Equal sizes mean that no class between Actor and this one added fields. The copy below
	// covers just sizeof(AActor), so extra fields would keep the parent's values.
	if (info->Size != actorclass->Size)
	{
		bag.ScriptPosition.Report(
		    MSG_OptionalError,
		    "'skip_super' is only allowed in subclasses of Actor with no additional fields and "
		    "will be ignored in type %s.",
		    info->TypeName.GetChars());
		return;
	}
	// Both refusals return before anything is written, so an ignored skip_super leaves the
	// definition as it stood.
	if (bag.StateSet)
	{
		bag.ScriptPosition.Report(MSG_OptionalError,
		                          "'skip_super' must appear before any state definitions.");
		return;
	}
	// Everything after the object header: the header holds this object's own class and links.
	// The two light arrays own their storage, so each object keeps its own (copying the array
	// headers would let two objects free one buffer).
	uint8_t lights[sizeof(defaults->AttachedLights) + sizeof(defaults->UserLights)];
	memcpy(lights, &defaults->AttachedLights, sizeof(defaults->AttachedLights));
	memcpy(lights + sizeof(defaults->AttachedLights), &defaults->UserLights, sizeof(defaults->UserLights));
	// This overwrites every default set so far, inherited or given earlier in the same definition.
	// Properties meant to last must come after skip_super.
	memcpy(reinterpret_cast<uint8_t *>(defaults) + sizeof(DObject), actorclass->Defaults + sizeof(DObject),
	       sizeof(AActor) - sizeof(DObject));
	// Has to follow the block copy, which has just put the array headers of Actor's defaults here.
	// The saved bytes go back raw, so no constructor or destructor runs and ownership doesn't
	// change.
	memcpy(static_cast<void *>(&defaults->AttachedLights), lights, sizeof(defaults->AttachedLights));
	memcpy(static_cast<void *>(&defaults->UserLights), lights + sizeof(defaults->AttachedLights),
	       sizeof(defaults->UserLights));
	ResetDefinitionBag(bag, actorclass);
	// Marks this class only; the inheriting copy of ActorInfo does not take the mark along.
	info->GetActorInfo()->SkipSuperUsed = true;
}
