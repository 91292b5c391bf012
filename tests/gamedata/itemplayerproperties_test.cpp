// The property handlers of the item, powerup, light, morph and player classes, applied to test
// classes that declare the script variables the base archive's classes will have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "actortest.h"
#include "objtest_env.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/sourcelocation.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/utility/services/textureservice.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Knows a single texture: ICONA is number 5, and only when asked for with use type 8 and flags
	// 1. Everything else is -1, so a handler that passes another use type or flag fails the icon
	// test.
	struct FIconTextures : FNullTextureService
	{
		int CheckForTexture(const char *name, int usetype, int flags) override
		{
			return usetype == 8 && flags == 1 && strcmp(name, "ICONA") == 0 ? 5 : -1;
		}
	};
	// Static, because the service is handed its address and must not outlive it; TearDown takes it
	// out again.
	FIconTextures IconTextures;

	// Finds or builds a class with the given script variables. From the second test on, SetUp gets
	// the existing classes back, with whatever defaults earlier tests wrote to them, so a test
	// should set a value before it relies on it.
	PClassInfo *MakeClass(const char *name, PClassInfo *parent,
	                      std::vector<std::pair<const char *, PType *>> fields)
	{
		// Another test of the program may have made a class of the engine's name first (the
		// alternative HUD's Inventory): it gets the fields it lacks.
		PClassInfo *cls = PClassInfo::FindClass(name);
		if (cls != nullptr)
		{
			// Looking up each name first keeps a repeated SetUp from adding the same field twice.
			for (auto &f : fields)
				if (cls->FindSymbol(FName(f.first), false) == nullptr)
					cls->AddField(FName(f.first), f.second, 0);
			return cls;
		}
		// The parent's size is read at this moment, so a parent needs its own fields before a
		// child is derived from it.
		cls = parent->CreateDerivedClass(FName(name), parent->Size);
		for (auto &f : fields)
			cls->AddField(FName(f.first), f.second, 0);
		// Comes after the last AddField, so the defaults are set up for the complete set of
		// fields.
		InitializeActorDefaults(cls);
		return cls;
	}

	class ItemAndPlayerProperties : public ::testing::Test
	{
	protected:
		// Set again by each SetUp; the fixture does not own the classes and frees none of them.
		PClassInfo *Inventory, *Powerup, *Giver, *PowerA, *Weapon, *Light, *Morph, *Player;

		// Parents come before children: Inventory before Powerup, Powerup before PowerA and before
		// the PowerupType pointer that is limited to it.
		void SetUp() override
		{
			PClassInfo *actor = ActorTest::EnsureActorClass();
			PType *classlist = NewDynArray(NewClassPointer(actor));
			Inventory = MakeClass("Inventory", actor,
			                      {{"Icon", BuiltinTextureID},
			                       {"AltHUDIcon", BuiltinTextureID},
			                       {"MaxAmount", BuiltinSInt32},
			                       {"ForbiddenToPlayerClass", classlist},
			                       {"RestrictedToPlayerClass", classlist}});
			Powerup = MakeClass("Powerup", Inventory,
			                    {{"EffectTics", BuiltinSInt32}, {"BlendColor", BuiltinColor}});
			PowerA = MakeClass("PowerPropTestA", Powerup, {});
			// Derived from Inventory, not Powerup, so it needs its own EffectTics and BlendColor.
			Giver = MakeClass("PowerupGiver", Inventory,
			                  {{"EffectTics", BuiltinSInt32},
			                   {"BlendColor", BuiltinColor},
			                   {"PowerupType", NewClassPointer(Powerup)}});
			Weapon =
			    MakeClass("Weapon", Inventory, {{"Kickback", BuiltinSInt32}, {"BobStyle", BuiltinSInt32}});
			Light = MakeClass("DynamicLight", actor, {{"lighttype", BuiltinSInt32}});
			PType *cp = NewClassPointer(actor);
			Morph = MakeClass("MorphProjectile", actor,
			                  {{"PlayerClass", cp},
			                   {"MonsterClass", cp},
			                   {"MorphFlash", cp},
			                   {"UnMorphFlash", cp},
			                   {"MorphStyle", BuiltinSInt32},
			                   {"Duration", BuiltinSInt32}});
			// The types matter to the readers below: names, sprites and colours are read through
			// Int, while Float reads only the Float64 fields.
			Player = MakeClass("PlayerPawn", actor,
			                   {{"SoundClass", BuiltinName},
			                    {"Face", BuiltinName},
			                    {"ScoreIcon", BuiltinTextureID},
			                    {"crouchsprite", BuiltinSpriteID},
			                    {"ForwardMove1", BuiltinFloat64},
			                    {"ForwardMove2", BuiltinFloat64},
			                    {"SideMove1", BuiltinFloat64},
			                    {"SideMove2", BuiltinFloat64},
			                    {"HexenArmor", NewArray(BuiltinFloat64, 5)},
			                    {"ColorRangeStart", BuiltinUInt8},
			                    {"ColorRangeEnd", BuiltinUInt8},
			                    {"SpawnMask", BuiltinSInt32},
			                    {"Slot", NewArray(BuiltinName, 10)},
			                    {"DamageFade", BuiltinColor}});
			TextureService.Install(&IconTextures);
			// These lists are global and handlers append to them; tests that count entries need
			// them empty at the start.
			ColorSets.Clear();
			PainFlashes.Clear();
		}
		void TearDown() override { TextureService.Install(nullptr); }

		// A new fixture object is made for each test, so the bag lasts for one test and gathers
		// the results of all its Apply calls, such as the drop item list.
		FDefinitionBag Bag;
		// Runs one property handler on the class defaults, which stand in for an actor. An applied
		// property gives an empty string, a refused one its message, so one comparison checks
		// both.
		std::string Apply(PClassInfo *cls, const char *name, std::vector<FPropertyValue> values,
		                  bool decorate = false)
		{
			TDynArray<FPropertyValue> list;
			for (auto &v : values)
				list.Push(v);
			Bag.Info = cls;
			Bag.fromDecorate = decorate;
			auto r = ApplyActorProperty(name, reinterpret_cast<AActor *>(cls->Defaults), cls, Bag, list);
			return r.Result == EPropertyResult::Applied ? std::string() : std::string(r.Message.GetText());
		}
		// Reads a variable from the class defaults as an integer. For an array it steps by the
		// element size, so index 3 of Slot is the fourth name; for a plain variable the index is
		// ignored.
		int Int(PClassInfo *cls, const char *name, int index = 0)
		{
			FScriptVariable v = FindScriptVariable(reinterpret_cast<AActor *>(cls->Defaults), cls, name);
			if (v.Type->isArray())
			{
				auto *a = static_cast<PArray *>(v.Type);
				return a->ElementType->GetValueInt(v.Address + index * a->ElementSize);
			}
			return v.Type->GetValueInt(v.Address);
		}
		// Reads the memory directly as doubles without looking at the type, so it fits only
		// Float64 variables and arrays of them.
		double Float(PClassInfo *cls, const char *name, int index = 0)
		{
			FScriptVariable v = FindScriptVariable(reinterpret_cast<AActor *>(cls->Defaults), cls, name);
			return reinterpret_cast<double *>(v.Address)[index];
		}
		// Returns the stored class pointer itself, which is null after "none".
		PClassInfo *Class(PClassInfo *cls, const char *name)
		{
			return *reinterpret_cast<PClassInfo **>(
			    FindScriptVariable(reinterpret_cast<AActor *>(cls->Defaults), cls, name).Address);
		}
		static FPropertyValue N(double v) { return FPropertyValue::Of(v); }
		static FPropertyValue T(const char *s) { return FPropertyValue::Of(s); }
	};
} // namespace

TEST_F(ItemAndPlayerProperties, InventoryAndWeaponProperties)
{
	// The 5 comes from the texture stub, which shows that the handler asked with the expected use
	// type and flags.
	EXPECT_EQ(Apply(Inventory, "Inventory.icon", {T("ICONA")}), "");
	EXPECT_EQ(Int(Inventory, "Icon"), 5);
	// A missing icon keeps the answer and warns for a definition outside the base archive.
	const int warnings = ScriptWarningCount;
	EXPECT_EQ(Apply(Inventory, "Inventory.althudicon", {T("NOPE")}), "");
	EXPECT_EQ(Int(Inventory, "AltHUDIcon"), -1);
	EXPECT_EQ(ScriptWarningCount, warnings + 1);
	EXPECT_EQ(Apply(Inventory, "Inventory.icon", {T("")}), "");
	EXPECT_EQ(Int(Inventory, "Icon"), 0);

	// Both properties take no value and copy these settings when applied, so the settings must be
	// in place first.
	gameinfo.definventorymaxamount = 25;
	gameinfo.defKickback = 100;
	EXPECT_EQ(Apply(Inventory, "Inventory.defmaxamount", {}), "");
	EXPECT_EQ(Int(Inventory, "MaxAmount"), 25);
	EXPECT_EQ(Apply(Weapon, "Weapon.defaultkickback", {}), "");
	EXPECT_EQ(Int(Weapon, "Kickback"), 100);
	// The class check rejects Inventory although it is the parent of Weapon: only Weapon or a
	// class below it will do.
	EXPECT_EQ(Apply(Inventory, "Weapon.defaultkickback", {}),
	          "'Weapon.defaultkickback' requires an actor of type 'Weapon'\n");

	EXPECT_EQ(Apply(Inventory, "Inventory.forbiddento", {T("PropTestFighter"), T("PropTestCleric")}), "");
	// Int cannot read a list, so the variable's address is used as the array object itself.
	auto *list = reinterpret_cast<TDynArray<PClassInfo *> *>(
	    FindScriptVariable(reinterpret_cast<AActor *>(Inventory->Defaults), Inventory,
	                       "ForbiddenToPlayerClass")
	        .Address);
	ASSERT_EQ(list->Size(), 2u);
	EXPECT_EQ((*list)[1]->TypeName, FName("PropTestCleric"));
	// The test's hand-made classes are never torn down: the list is freed here.
	list->Clear();
	list->ShrinkToFit();

	EXPECT_EQ(Apply(Weapon, "Weapon.bobstyle", {T("inversesmooth")}), "");
	EXPECT_EQ(Int(Weapon, "BobStyle"), 5);
	EXPECT_EQ(Apply(Weapon, "Weapon.bobstyle", {T("Wobbly")}), "Unknown bobstyle Wobbly");
	// Accepted although the fields set up here include none for it; only the answer is checked.
	EXPECT_EQ(Apply(Weapon, "Weapon.preferredskin", {T("Any")}), "");
	EXPECT_EQ(Apply(Light, "DynamicLight.type", {T("RandomFlicker")}), "");
	EXPECT_EQ(Int(Light, "lighttype"), 3);
	EXPECT_EQ(Apply(Light, "DynamicLight.type", {T("Strobe")}), "Unknown light type 'Strobe'");
}

TEST_F(ItemAndPlayerProperties, PowerupProperties)
{
	// Negative seconds count by their size: 10 seconds at 35 tics are 350.
	EXPECT_EQ(Apply(PowerA, "powerup.duration", {N(-10)}), "");
	EXPECT_EQ(Int(PowerA, "EffectTics"), 350);
	// Seconds past the tic counter's range (an add-on's "forever") stop at its end.
	for (double seconds : {-2147483647.0, -2147483648.0, -61356676.0})
	{
		EXPECT_EQ(Apply(PowerA, "powerup.duration", {N(seconds)}), "");
		EXPECT_EQ(Int(PowerA, "EffectTics"), INT32_MAX) << seconds;
	}
	EXPECT_EQ(Apply(Inventory, "powerup.duration", {N(5)}),
	          "\"powerup.duration\" requires an actor of type \"Powerup\"\n");

	EXPECT_EQ(Apply(PowerA, "powerup.colormap", {N(1), N(0.5), N(0)}), "");
	EXPECT_EQ(uint32_t(Int(PowerA, "BlendColor")), 0xB60000u); // no colormaps loaded: index 0
	// Four values fit neither one colour nor two.
	EXPECT_EQ(Apply(PowerA, "powerup.colormap", {N(1), N(0.5), N(0), N(1)}),
	          "\"power.colormap\" must have either 3 or 6 parameters\n");

	// One powerup.color call and the BlendColor it must leave behind.
	struct Case
	{
		PClassInfo *cls;
		std::vector<FPropertyValue> values;
		uint32_t blend;
	};
	// Without an alpha the top byte is 0x55, a third of 255. An alpha of 0.5 gives 127.5, cut to
	// 0x7F, and 2 is held at 0xFF. An alpha of 0 clears the colour bits as well, so the result is
	// 0 and not 0x00FF0000.
	const Case cases[] = {
	    {PowerA, {T("GoldMap")}, 0xB60001},
	    {Giver, {T("none")}, 0xB6FFFF},
	    // On a powerup "none" is an ordinary colour text (black here).
	    {PowerA, {T("none")}, 0x55000000},
	    {PowerA, {T("ff 00 00")}, 0x55FF0000},
	    {PowerA, {T("ff 00 00"), N(0.5)}, 0x7FFF0000},
	    {PowerA, {T("ff 00 00"), N(2)}, 0xFFFF0000},
	    {PowerA, {T("ff 00 00"), N(0)}, 0},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(Apply(c.cls, "powerup.color", c.values), "");
		// The cast matters for 0xFFFF0000, which is negative when read as an int.
		EXPECT_EQ(uint32_t(Int(c.cls, "BlendColor")), c.blend) << c.values[0].String.GetText();
	}

	EXPECT_EQ(Apply(Giver, "powerup.type", {T("PowerPropTestA")}), "");
	EXPECT_EQ(Class(Giver, "PowerupType"), PowerA);
	// KScript needs the exact class; DECORATE adds the prefix and may name a later class.
	EXPECT_EQ(Apply(Giver, "powerup.type", {T("PropTestB")}), "Unknown powerup type PropTestB");
	// The last argument switches to DECORATE rules: "PropTestB" becomes PowerPropTestB, and the
	// class made for it already descends from Powerup.
	EXPECT_EQ(Apply(Giver, "powerup.type", {T("PropTestB")}, true), "");
	EXPECT_EQ(Class(Giver, "PowerupType")->TypeName, FName("PowerPropTestB"));
	EXPECT_TRUE(Class(Giver, "PowerupType")->IsDescendantOf(Powerup));
}

TEST_F(ItemAndPlayerProperties, MorphProperties)
{
	// A class named from DECORATE that is not declared here still gives a class object, marked
	// optional.
	EXPECT_EQ(Apply(Morph, "MorphProjectile.playerclass", {T("PropTestPig")}, true), "");
	EXPECT_TRUE(Class(Morph, "PlayerClass")->bOptional);
	EXPECT_EQ(Apply(Morph, "MorphProjectile.monsterclass", {T("none")}), "");
	EXPECT_EQ(Class(Morph, "MonsterClass"), nullptr);
	EXPECT_EQ(Apply(Morph, "MorphProjectile.morphstyle", {N(0x4001)}), "");
	EXPECT_EQ(Int(Morph, "MorphStyle"), 0x4001);
	// The same rule as for powerups: the sign is dropped, 2 * 35 = 70, and the result stops at
	// INT32_MAX.
	EXPECT_EQ(Apply(Morph, "MorphProjectile.duration", {N(-2)}), "");
	EXPECT_EQ(Int(Morph, "Duration"), 70);
	EXPECT_EQ(Apply(Morph, "MorphProjectile.duration", {N(-2147483647.0)}), "");
	EXPECT_EQ(Int(Morph, "Duration"), INT32_MAX);
	// The prefix is part of the name: the duration that worked for MorphProjectile is refused as
	// unknown here.
	EXPECT_EQ(Apply(Morph, "PowerMorph.duration", {N(1)}),
	          "'PowerMorph.duration' is an unknown actor property\n");
}

TEST_F(ItemAndPlayerProperties, PlayerProperties)
{
	// The weapons of a slot are stored as one name, each with a space in front, hence the leading
	// space below.
	EXPECT_EQ(Apply(Player, "player.weaponslot", {N(3), T("Shotgun"), T("SuperShotgun")}), "");
	EXPECT_STREQ(FName(ENamedName(Int(Player, "Slot", 3))).GetChars(), " Shotgun SuperShotgun");
	// Slot has ten elements, so 10 is the first index past its end.
	EXPECT_EQ(Apply(Player, "player.weaponslot", {N(10), T("Fist")}), "Slot must be between 0 and 9.");

	// The space becomes an underscore in the stored name.
	EXPECT_EQ(Apply(Player, "player.soundclass", {T("big guy")}), "");
	EXPECT_STREQ(FName(ENamedName(Int(Player, "SoundClass"))).GetChars(), "big_guy");
	// Warnings and errors are added together, so the check does not depend on which of the two a
	// report counts as.
	const int before = ScriptWarningCount + ScriptErrorCount;
	EXPECT_EQ(Apply(Player, "player.face", {T("ab1")}), "");
	EXPECT_STREQ(FName(ENamedName(Int(Player, "Face"))).GetChars(), "AB1");
	EXPECT_EQ(ScriptWarningCount + ScriptErrorCount, before);
	EXPECT_EQ(Apply(Player, "player.face", {T("ab-")}), ""); // stored all the same
	EXPECT_EQ(ScriptWarningCount + ScriptErrorCount, before + 1);
	EXPECT_STREQ(FName(ENamedName(Int(Player, "Face"))).GetChars(), "AB-");

	EXPECT_EQ(Apply(Player, "player.crouchsprite", {T("PLYC")}), "");
	// Sprites are stored as an index, so the expected value is looked up by name.
	EXPECT_EQ(Int(Player, "crouchsprite"), FindOrAddSprite("PLYC", false));
	EXPECT_EQ(Apply(Player, "player.crouchsprite", {T("PLY")}), "Sprite name must have exactly 4 characters");

	// A single value fills the second speed too; with two values each gets its own.
	EXPECT_EQ(Apply(Player, "player.forwardmove", {N(0.5)}), "");
	EXPECT_EQ(Float(Player, "ForwardMove2"), 0.5);
	EXPECT_EQ(Apply(Player, "player.forwardmove", {N(0.5), N(0.75)}), "");
	EXPECT_EQ(Float(Player, "ForwardMove1"), 0.5);
	EXPECT_EQ(Float(Player, "ForwardMove2"), 0.75);
	EXPECT_EQ(Apply(Player, "player.hexenarmor", {N(1), N(2), N(3), N(4), N(5)}), "");
	EXPECT_EQ(Float(Player, "HexenArmor", 4), 5);
	// The bounds are put in order: 200, 112 is stored as 112 to 200.
	EXPECT_EQ(Apply(Player, "player.colorrange", {N(200), N(112)}), "");
	EXPECT_EQ(Int(Player, "ColorRangeStart"), 112);
	EXPECT_EQ(Int(Player, "ColorRangeEnd"), 200);

	EXPECT_EQ(Apply(Player, "player.spawnclass", {N(3)}), "");
	EXPECT_EQ(Apply(Player, "player.spawnclass", {T("Cleric"), T("Ettin")}), "");
	// The mask is read after both calls and must hold 6; "any" then sets it back to 0.
	EXPECT_EQ(Int(Player, "SpawnMask"), 4 | 2);
	EXPECT_EQ(Apply(Player, "player.spawnclass", {T("any")}), "");
	EXPECT_EQ(Int(Player, "SpawnMask"), 0);

	EXPECT_EQ(Apply(Player, "player.startitem", {T("Pistol")}), "");
	EXPECT_EQ(Apply(Player, "player.startitem", {T("Clip"), N(50)}), "");
	// New items go to the front of the list, so Clip is the head and Pistol follows. Pistol was
	// given no amount and has the defaults, 1 and a probability of 255.
	EXPECT_EQ(Bag.DropItemList->Amount, 50);
	EXPECT_EQ(Bag.DropItemList->Next->Amount, 1);
	EXPECT_EQ(Bag.DropItemList->Next->Probability, 255);

	EXPECT_EQ(Apply(Player, "player.displayname", {T("Marine")}), "");
	// The name is kept in the actor info, not in a script variable.
	EXPECT_STREQ(Player->GetActorInfo()->DisplayName.GetText(), "Marine");
}

TEST_F(ItemAndPlayerProperties, DamageScreenColorsAndColorSets)
{
	// Without an alpha the colour is opaque here, unlike the 0x55 of powerup.color; 0.5 again
	// gives 0x7F.
	EXPECT_EQ(Apply(Player, "player.damagescreencolor", {T("ff 00 00")}), "");
	EXPECT_EQ(uint32_t(Int(Player, "DamageFade")), 0xFFFF0000u);
	EXPECT_EQ(Apply(Player, "player.damagescreencolor", {T("00 00 ff"), N(0.5)}), "");
	EXPECT_EQ(uint32_t(Int(Player, "DamageFade")), 0x7F0000FFu);
	// With a damage type the flash goes to the global list and the fade stays.
	EXPECT_EQ(Apply(Player, "player.damagescreencolor", {T("00 ff 00"), N(2), T("Fire")}), "");
	EXPECT_EQ(uint32_t(Int(Player, "DamageFade")), 0x7F0000FFu);
	// Exactly one entry: the two calls without a damage type added none. Its alpha of 2 was held
	// at 0xFF.
	ASSERT_EQ(PainFlashes.Size(), 1u);
	EXPECT_EQ(PainFlashes[0].Color, 0xFF00FF00u);
	EXPECT_EQ(PainFlashes[0].Type, FName("Fire"));
	EXPECT_EQ(PainFlashes[0].Class, Player);

	// Two extra values are an incomplete range: a strict warning and no extra range.
	int reports = ScriptWarningCount + ScriptErrorCount;
	// The values are set number, name, first and last colour, and the representative colour; extra
	// ranges follow in groups of four.
	EXPECT_EQ(Apply(Player, "player.colorset", {N(1), T("Green"), N(112), N(127), N(116), N(1), N(2)}), "");
	EXPECT_EQ(ScriptWarningCount + ScriptErrorCount, reports + 1);
	ASSERT_EQ(ColorSets.Size(), 1u);
	EXPECT_EQ(ColorSets[0].SetNumber, 1);
	EXPECT_EQ(ColorSets[0].Set.Name, FName("Green"));
	EXPECT_EQ(ColorSets[0].Set.Lump, -1);
	EXPECT_EQ(ColorSets[0].Set.RepresentativeColor, 116);
	EXPECT_EQ(ColorSets[0].Set.NumExtraRanges, 0);
	EXPECT_EQ(Apply(Player, "player.colorset",
	                {N(2), T("Red"), N(176), N(191), N(180), N(16), N(31), N(300), N(47), N(1), N(2), N(3)}),
	          "");
	ASSERT_EQ(ColorSets.Size(), 2u);
	// Seven values follow the 180: one full group of 16, 31, 300, 47 and three left over, which
	// are dropped. The group's third value is cut to a byte, 300 & 0xFF = 44.
	EXPECT_EQ(ColorSets[1].Set.NumExtraRanges, 1);
	EXPECT_EQ(ColorSets[1].Set.Extra[0].FirstColor, 300 & 0xFF);
	EXPECT_EQ(ColorSets[1].Set.Extra[0].LastColor, 47);

	reports = ScriptWarningCount + ScriptErrorCount;
	EXPECT_EQ(Apply(Player, "player.colorset", {N(-1), T("Bad"), N(1), N(2), N(3)}), "");
	EXPECT_EQ(Apply(Player, "player.clearcolorset", {N(-1)}), "");
	// Each negative set number is reported once, yet the property counts as applied and the list
	// stays as it was.
	EXPECT_EQ(ScriptWarningCount + ScriptErrorCount, reports + 2);
	EXPECT_EQ(ColorSets.Size(), 2u);
	EXPECT_EQ(Apply(Player, "player.clearcolorset", {N(2)}), "");
	// Clearing removes nothing: it appends an entry for set 2 with the name None, so the list
	// grows to three.
	ASSERT_EQ(ColorSets.Size(), 3u);
	EXPECT_EQ(ColorSets[2].Set.Name, FName(NAME_None));
	EXPECT_EQ(ColorSets[2].SetNumber, 2);
	// No lump of that name: nothing is added.
	EXPECT_EQ(Apply(Player, "player.colorsetfile", {N(4), T("File"), T("NOSUCHLUMP"), N(5)}), "");
	EXPECT_EQ(ColorSets.Size(), 3u);
}
