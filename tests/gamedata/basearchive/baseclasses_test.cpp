// The base archive's item, weapon, player and morph classes: their place in the class tree, and
// the built-in property handlers of each category writing the variables these classes declare,
// applied to classes a mod derives from them.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "gamedatatest.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace GameDataTest;

namespace
{
	// The classes of a mod, one derived from each base class the handlers write to.
	const char *const ModClasses = "class BaseModItem : Inventory {}\n"
	                               "class BaseModGun : Weapon {}\n"
	                               "class BaseModPower : Powerup {}\n"
	                               "class BaseModGiver : PowerupGiver {}\n"
	                               "class BaseModPlayer : PlayerPawn {}\n"
	                               "class BaseModMissile : MorphProjectile {}\n"
	                               "class BaseModMorph : PowerMorph {}\n"
	                               "class BaseModLight : DynamicLight {}\n"
	                               "class BaseModGib : Actor {}\n"
	                               "class BaseModPickup : FakeInventory {}\n";

	// Compiles the mod once per process; later calls return at the pointer check. The pointer is
	// set before the compile, so a failed compile is not tried again. ASSERT_EQ leaves only this
	// function, not the calling test, which is why the tests check each FindClass result
	// themselves.
	void EnsureModClasses()
	{
		static Unit *mod = nullptr;
		if (mod != nullptr) return;
		// The unit is never deleted, because the classes compiled from it are used by several
		// tests.
		mod = new Unit;
		ASSERT_EQ(CompileGame(*mod, ModClasses), 0) << Printed;
	}

	// Views the class's raw defaults block as an actor. This is the live block and not a copy, so
	// what a property handler writes through it stays visible to later rows and later tests. The
	// cast fits actor classes only, and a null block comes back as null.
	AActor *DefaultsOf(PClassInfo *cls)
	{
		return reinterpret_cast<AActor *>(cls->Defaults);
	}

	// A script variable of the class's defaults as text: numbers in %g form, names and classes by
	// name ("None" for none); `index` picks an element of a fixed-size array.
	std::string VariableText(PClassInfo *cls, const char *name, int index)
	{
		// The lookup yields both the type and the address inside the defaults block; everything
		// below only decides how to print the bytes found there.
		FScriptVariable var = FindScriptVariable(DefaultsOf(cls), cls, name);
		PType *type = var.Type;
		uint8_t *addr = var.Address;
		if (type->isArray())
		{
			// For an array the type becomes that of one element and the address moves on by whole
			// elements, so index 4 of HexenArmor skips four ElementSize steps and reads the fifth
			// value. The index is not checked against the array's length.
			auto *array = static_cast<PArray *>(type);
			type = array->ElementType;
			addr += size_t(index) * array->ElementSize;
		}
		if (type->isClassPointer())
		{
			// A class variable holds a pointer, so it is printed by the class's name; a null
			// pointer has no name to read and becomes "None".
			PClassInfo *value = *reinterpret_cast<PClassInfo **>(addr);
			return value != nullptr ? value->TypeName.GetChars() : "None";
		}
		// A name is stored as an integer index. It must be caught before the numeric branches, or
		// the test would compare the index and not the text.
		if (type == BuiltinName) return FName(ENamedName(type->GetValueInt(addr))).GetChars();
		// Large enough for both formats: %g prints six significant digits and %d at most eleven
		// characters. %g also drops trailing zeros, so a stored 50.0 reads "50" and 1.5 reads
		// "1.5", which is how the expected strings are spelled.
		char text[32];
		if (type->isFloat())
			snprintf(text, sizeof(text), "%g", type->GetValueFloat(addr));
		else
			snprintf(text, sizeof(text), "%d", type->GetValueInt(addr));
		return text;
	}

	// Numbers go in as doubles even for integer variables; the handler converts them to the type
	// it stores.
	FPropertyValue N(double v)
	{
		return FPropertyValue::Of(v);
	}
	FPropertyValue T(const char *s)
	{
		return FPropertyValue::Of(s);
	}
} // namespace

TEST(BaseClasses, EachClassHasTheParentTheDefinitionsExpect)
{
	EnsureBaseArchive();
	const struct
	{
		const char *Class, *Parent;
	} tree[] = {
	    {"Inventory", "Actor"},         {"StateProvider", "Inventory"},
	    {"Weapon", "StateProvider"},    {"CustomInventory", "StateProvider"},
	    {"FakeInventory", "Inventory"}, {"DehackedPickup", "Inventory"},
	    {"Powerup", "Inventory"},       {"PowerupGiver", "Inventory"},
	    {"PowerMorph", "Powerup"},      {"PlayerPawn", "Actor"},
	    {"MorphedMonster", "Actor"},    {"MorphProjectile", "Actor"},
	    {"DynamicLight", "Actor"},      {"ThinkerIterator", "Object"},
	};
	// ThinkerIterator derives directly from Object, so for it only the parent is compared; the
	// rows under Actor are also checked for defaults and an information record.
	for (const auto &c : tree)
	{
		PClassInfo *cls = PClassInfo::FindClass(c.Class);
		ASSERT_NE(cls, nullptr) << c.Class;
		// Checked before the name comparison, which reads through this pointer.
		ASSERT_NE(cls->ParentClass, nullptr) << c.Class;
		EXPECT_STREQ(cls->ParentClass->TypeName.GetChars(), c.Parent) << c.Class;
		// Every actor class of the list got its defaults and information record from the load.
		if (cls->IsDescendantOf(NAME_Actor))
		{
			EXPECT_NE(cls->Defaults, nullptr) << c.Class;
			EXPECT_NE(cls->GetActorInfo(), nullptr) << c.Class;
		}
	}
}

TEST(BaseClasses, PropertyHandlersOfEveryCategoryWriteTheVariablesOfTheirClass)
{
	EnsureModClasses();
	// The handlers for defmaxamount and defaultkickback take no values and read these globals
	// instead, so both must be set before the table runs. The rows then expect 25 and 100 back.
	gameinfo.definventorymaxamount = 25;
	gameinfo.defKickback = 100;
	// Durations below zero are multiplied by 35 tics per second: -10 gives 350 and -2 gives 70,
	// while 70 is stored unchanged. The colour range 127, 112 is put in order, so its start is
	// 112. The two spawn classes give a mask of 6, two bits set.
	const struct
	{
		const char *Class, *Property;
		std::vector<FPropertyValue> Values;
		const char *Variable;
		// Picks the array element to read: 3 for the weapon slot given as the first value, 4 for
		// the last of five armour values. It stays 0 for plain variables, where VariableText
		// ignores it.
		int Index;
		// Compared as text, so hexadecimal constants pass through std::to_string to match the
		// decimal output of VariableText.
		std::string Expected;
	} cases[] = {
	    // Items: the game's default capacity and the player classes an item is kept from.
	    {"BaseModItem", "Inventory.defmaxamount", {}, "MaxAmount", 0, "25"},
	    {"BaseModItem", "Inventory.icon", {T("")}, "Icon", 0, "0"},
	    // Weapons.
	    {"BaseModGun", "Weapon.bobstyle", {T("InverseSmooth")}, "BobStyle", 0, "5"},
	    {"BaseModGun", "Weapon.defaultkickback", {}, "Kickback", 0, "100"},
	    // Inherited item properties reach a weapon too.
	    {"BaseModGun", "Inventory.defmaxamount", {}, "MaxAmount", 0, "25"},
	    // Powerups and their givers: a negative duration is in seconds.
	    {"BaseModPower", "powerup.duration", {N(-10)}, "EffectTics", 0, "350"},
	    {"BaseModGiver", "powerup.duration", {N(70)}, "EffectTics", 0, "70"},
	    {"BaseModGiver", "powerup.color", {T("none")}, "BlendColor", 0, std::to_string(0xB6FFFF)},
	    {"BaseModGiver", "powerup.type", {T("BaseModPower")}, "PowerupType", 0, "BaseModPower"},
	    // Player classes.
	    {"BaseModPlayer",
	     "player.weaponslot",
	     {N(3), T("BaseModGun"), T("Pistol")},
	     "Slot",
	     3,
	     " BaseModGun Pistol"},
	    {"BaseModPlayer", "player.hexenarmor", {N(10), N(20), N(30), N(40), N(50)}, "HexenArmor", 4, "50"},
	    {"BaseModPlayer", "player.colorrange", {N(127), N(112)}, "ColorRangeStart", 0, "112"},
	    {"BaseModPlayer", "player.forwardmove", {N(1), N(1.5)}, "ForwardMove2", 0, "1.5"},
	    {"BaseModPlayer", "player.soundclass", {T("my marine")}, "SoundClass", 0, "my_marine"},
	    {"BaseModPlayer", "player.spawnclass", {T("Cleric"), T("Mage")}, "SpawnMask", 0, "6"},
	    // The morphing missile and powerup.
	    {"BaseModMissile", "MorphProjectile.duration", {N(-2)}, "Duration", 0, "70"},
	    {"BaseModMissile",
	     "MorphProjectile.playerclass",
	     {T("BaseModPlayer")},
	     "PlayerClass",
	     0,
	     "BaseModPlayer"},
	    {"BaseModMorph", "PowerMorph.morphstyle", {N(0x2003)}, "MorphStyle", 0, std::to_string(0x2003)},
	    {"BaseModMorph", "PowerMorph.monsterclass", {T("BaseModGib")}, "MonsterClass", 0, "BaseModGib"},
	    // Lights, and the blood every actor class has.
	    {"BaseModLight", "DynamicLight.type", {T("RandomFlicker")}, "lighttype", 0, "3"},
	    {"BaseModGib", "bloodtype", {T("GreenBlood")}, "BloodType3", 0, "GreenBlood"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(std::string(c.Class) + " " + c.Property);
		PClassInfo *cls = PClassInfo::FindClass(c.Class);
		ASSERT_NE(cls, nullptr);
		// The table uses std::vector for its brace lists, while ApplyActorProperty takes a
		// TDynArray, so the values are copied over in order.
		TDynArray<FPropertyValue> values;
		for (const FPropertyValue &v : c.Values)
			values.Push(v);
		FDefinitionBag bag;
		// The bag names the class being defined and must match the class and defaults passed
		// beside it.
		bag.Info = cls;
		FPropertyOutcome out = ApplyActorProperty(c.Property, DefaultsOf(cls), cls, bag, values);
		// A refused property stops the test here with the handler's message, since the variable
		// would then hold its old value and the comparison below would only mislead.
		ASSERT_EQ(out.Result, EPropertyResult::Applied) << out.Message.GetText();
		EXPECT_EQ(VariableText(cls, c.Variable, c.Index), c.Expected);
	}

	// The display name lives in the class's information record, not in a variable.
	PClassInfo *player = PClassInfo::FindClass("BaseModPlayer");
	FDefinitionBag bag;
	bag.Info = player;
	TDynArray<FPropertyValue> name;
	name.Push(T("Space Marine"));
	// This handler stores its text through the class and not the defaults block, so VariableText
	// cannot read the result and the record is compared directly.
	ASSERT_EQ(ApplyActorProperty("player.displayname", DefaultsOf(player), player, bag, name).Result,
	          EPropertyResult::Applied);
	EXPECT_EQ(player->GetActorInfo()->DisplayName, FString("Space Marine"));
}

TEST(BaseClasses, HandlersOfAnotherClassAndUnknownPowerupsAreRefused)
{
	EnsureModClasses();
	// Each message is compared whole, including its quote style and line end. The duration handler
	// uses double quotes, the two prefix checks use single quotes, and the unknown powerup message
	// has no newline.
	const struct
	{
		const char *Class, *Property;
		FPropertyValue Value;
		const char *Message;
	} cases[] = {
	    // An item that is no powerup has no duration.
	    {"BaseModItem", "powerup.duration", N(5),
	     "\"powerup.duration\" requires an actor of type \"Powerup\"\n"},
	    {"BaseModItem", "Weapon.bobstyle", T("Normal"),
	     "'Weapon.bobstyle' requires an actor of type 'Weapon'\n"},
	    {"BaseModGun", "player.face", T("STF"), "'player.face' requires an actor of type 'PlayerPawn'\n"},
	    // KScript definitions name the powerup class itself; an item that is no powerup is unknown.
	    {"BaseModGiver", "powerup.type", T("BaseModItem"), "Unknown powerup type BaseModItem"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(std::string(c.Class) + " " + c.Property);
		PClassInfo *cls = PClassInfo::FindClass(c.Class);
		ASSERT_NE(cls, nullptr);
		TDynArray<FPropertyValue> values;
		values.Push(c.Value);
		FDefinitionBag bag;
		bag.Info = cls;
		FPropertyOutcome out = ApplyActorProperty(c.Property, DefaultsOf(cls), cls, bag, values);
		// Only the fact of refusal is fixed here, not which kind of failure is reported; the
		// message below tells the cases apart.
		EXPECT_NE(out.Result, EPropertyResult::Applied);
		EXPECT_EQ(std::string(out.Message.GetText()), c.Message);
	}
}

TEST(BaseClasses, ScriptPropertiesAreDeclaredUnderTheirPrefixes)
{
	EnsureBaseArchive();
	// The base archive's "prefix" declarations make player properties "Player." and the giver's
	// "Powerup.", as definitions write them.
	const struct
	{
		const char *Class, *Property;
		// The fields a property fills, in the order its values are given. FallingScreamSpeed takes
		// two values, the minimum first and the maximum second.
		std::vector<const char *> Fields;
	} cases[] = {
	    {"Inventory", "Inventory.Amount", {"Amount"}},
	    {"Inventory", "Inventory.PickupMessage", {"PickupMsg"}},
	    {"Weapon", "Weapon.SlotNumber", {"SlotNumber"}},
	    {"Weapon", "Weapon.AmmoGive", {"AmmoGive1"}},
	    {"Weapon", "Weapon.SisterWeapon", {"SisterWeaponType"}},
	    {"PlayerPawn", "Player.MaxHealth", {"MaxHealth"}},
	    {"PlayerPawn", "Player.FallingScreamSpeed", {"FallingScreamMinSpeed", "FallingScreamMaxSpeed"}},
	    {"Powerup", "Powerup.Strength", {"Strength"}},
	    {"PowerupGiver", "Powerup.Mode", {"Mode"}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Property);
		PClassInfo *cls = PClassInfo::FindClass(c.Class);
		ASSERT_NE(cls, nullptr);
		PSymbol *sym = cls->FindSymbol(FName((std::string("@property@") + c.Property).c_str()), false);
		ASSERT_NE(sym, nullptr);
		// The kind is confirmed before the static_cast below, which does no check of its own.
		ASSERT_TRUE(sym->IsKindOf(RUNTIME_CLASS(PProperty)));
		auto *prop = static_cast<PProperty *>(sym);
		// Equal sizes are required before the loop, which indexes both lists with one counter.
		ASSERT_EQ(prop->Variables.Size(), c.Fields.size());
		for (size_t i = 0; i < c.Fields.size(); i++)
		{
			ASSERT_NE(prop->Variables[i], nullptr);
			EXPECT_STREQ(prop->Variables[i]->SymbolName.GetChars(), c.Fields[i]);
		}
	}
}

TEST(BaseClasses, EveryActorStartsFromTheGamesDefaultsAndTakesPlainProperties)
{
	EnsureModClasses();
	PClassInfo *actor = PClassInfo::FindClass(NAME_Actor);
	ASSERT_NE(actor, nullptr);
	// Read from Actor's own block, so these are the values every actor class starts from unless it
	// or a class between sets its own.
	const struct
	{
		const char *Variable, *Value;
	} defaults[] = {
	    {"health", "1000"},    {"radius", "20"},      {"Height", "16"},        {"Mass", "100"},
	    {"reactiontime", "8"}, {"meleerange", "44"},  {"MaxStepHeight", "24"}, {"FastSpeed", "-1"},
	    {"bouncecount", "-1"}, {"WeaveIndexZ", "16"}, {"CameraFOV", "90"},
	};
	for (const auto &d : defaults)
		EXPECT_EQ(VariableText(actor, d.Variable, 0), d.Value) << d.Variable;

	Unit u;
	ASSERT_EQ(CompileGame(u, "class BaseModImp : Actor\n{\n\tDefault\n\t{\n\t\tHealth 60;\n\t\tRadius 20;\n"
	                         "\t\tHeight 56;\n\t\tSpeed 8;\n\t\tMass 100;\n\t\tSpecies \"Imps\";\n"
	                         "\t\tVSpeed 2.5;\n\t\tDontHurtShooter;\n\t}\n}\n"),
	          0)
	    << Printed;
	PClassInfo *imp = PClassInfo::FindClass("BaseModImp");
	ASSERT_NE(imp, nullptr);
	// VSpeed lands in velz under another name, and DontHurtShooter without a value stores 1. The
	// last two rows were not set by the class and show that the inherited 8 and 24 survive beside
	// the new values.
	const struct
	{
		const char *Variable, *Value;
	} values[] = {
	    {"health", "60"}, {"Height", "56"},         {"Speed", "8"},        {"Species", "Imps"},
	    {"velz", "2.5"},  {"DontHurtShooter", "1"}, {"reactiontime", "8"}, {"MaxStepHeight", "24"},
	};
	for (const auto &v : values)
		EXPECT_EQ(VariableText(imp, v.Variable, 0), v.Value) << v.Variable;
}

TEST(BaseClasses, AModsClassesInheritTheBaseClassesDefaults)
{
	Unit u;
	ASSERT_EQ(
	    CompileGame(u,
	                "class BaseModRifle : Weapon\n{\n\tDefault\n\t{\n\t\tWeapon.SlotNumber 3;\n"
	                "\t\tWeapon.SlotPriority 1.5;\n\t\tInventory.Amount 20;\n\t}\n}\n"
	                "class BaseModToken : Inventory {}\n"
	                "class BaseModHero : PlayerPawn\n{\n\tDefault\n\t{\n\t\tPlayer.ViewHeight 48;\n\t}\n}\n"),
	    0)
	    << Printed;
	// The token sets nothing and shows pure inheritance. The rifle's Amount of 20 stands beside an
	// inherited MaxAmount of 1, so setting the amount neither raises the limit nor is cut to it.
	// The Weapon row checks that the rifle's slot 3 did not leak into its parent.
	const struct
	{
		const char *Class, *Variable;
		std::string Expected;
	} cases[] = {
	    {"BaseModToken", "Amount", "1"},
	    {"BaseModToken", "MaxAmount", "1"},
	    {"BaseModToken", "InterHubAmount", "1"},
	    {"BaseModRifle", "Amount", "20"},
	    {"BaseModRifle", "MaxAmount", "1"},
	    {"BaseModRifle", "SlotNumber", "3"},
	    {"BaseModRifle", "BobSpeed", "1"},
	    {"Weapon", "SlotNumber", "-1"},
	    {"BaseModHero", "ViewHeight", "48"},
	    {"BaseModHero", "JumpZ", "8"},
	    {"BaseModHero", "FallingScreamMaxSpeed", "40"},
	    {"BaseModHero", "SideMove2", "1"},
	    {"BaseModHero", "SoundClass", "player"},
	};
	for (const auto &c : cases)
	{
		PClassInfo *cls = PClassInfo::FindClass(c.Class);
		ASSERT_NE(cls, nullptr) << c.Class;
		// Names print in the spelling the name table met first.
		EXPECT_EQ(strcasecmp(VariableText(cls, c.Variable, 0).c_str(), c.Expected.c_str()), 0)
		    << c.Class << " " << c.Variable << ": " << VariableText(cls, c.Variable, 0);
	}
	// Flags and the state roles a weapon's and a player's states default to.
	PClassInfo *rifle = PClassInfo::FindClass("BaseModRifle");
	PClassInfo *hero = PClassInfo::FindClass("BaseModHero");
	EXPECT_NE(DefaultsOf(rifle)->flags7 & AF7_WEAPONSPAWN, 0u);
	// Compared for equality and not by mask, so an extra usage bit would fail as well as a missing
	// one.
	EXPECT_EQ(rifle->GetActorInfo()->DefaultStateUsage, SUF_ACTOR | SUF_OVERLAY | SUF_WEAPON);
	EXPECT_EQ(PClassInfo::FindClass("CustomInventory")->GetActorInfo()->DefaultStateUsage,
	          SUF_ACTOR | SUF_OVERLAY | SUF_ITEM);
	// The mask leaves the player's other flags out of the comparison, but all three named bits
	// must be set.
	EXPECT_EQ(DefaultsOf(hero)->flags & (AF1_SOLID | AF1_SHOOTABLE | AF1_PICKUP),
	          uint32_t(AF1_SOLID | AF1_SHOOTABLE | AF1_PICKUP));

	// The slot a weapon asks for: its own, with the priority in 16.16 fixed point; none by default.
	VMFunction *check = FindFunctionByQualifiedName("Weapon.CheckAddToSlots");
	ASSERT_NE(check, nullptr);
	// The priority 1.5 times 65536 is 98304, which is 0x18000. Weapon itself has slot -1 and
	// returns position 0.
	for (const auto &c :
	     {std::pair<const char *, std::pair<int, int>>{"BaseModRifle", {3, 0x18000}}, {"Weapon", {-1, 0}}})
	{
		int slot = 0, position = 0;
		// The script function returns two values; their order here must match its declaration,
		// slot first and position second.
		VMReturn ret[2] = {VMReturn(&slot), VMReturn(&position)};
		// The call runs on the class's defaults and not on a spawned weapon, so no level or actor
		// instance is needed.
		VMValue self(static_cast<const void *>(PClassInfo::FindClass(c.first)->Defaults));
		VMCall(check, &self, 1, ret, 2);
		EXPECT_EQ(slot, c.second.first) << c.first;
		EXPECT_EQ(position, c.second.second) << c.first;
	}
}
