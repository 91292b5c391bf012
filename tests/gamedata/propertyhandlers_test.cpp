// The built-in property handlers applied to test classes built with the object model: a table
// per group of (property, values, expected field value or message), through the entry point the
// KScript default blocks use (a DECORATE bag where only DECORATE may give the property).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "actortest.h"
#include "objtest_env.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/sourcelocation.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/scriptruntime/objects/types.h"
#include "declaredcvars.h"

// Applies actor properties by name to classes made in the test and compares the stored fields, or
// the returned message, with what is expected. The fixture installs fake session, texture and
// translation services before each test and takes them out afterwards, so the handlers' questions
// get fixed answers. Apply is the path the tests share: it packs the values into a list, points
// the bag at the class and returns an empty string or the message. Results land in the class's
// default actor, its ActorInfo or the bag. The bag lives as long as the test, so what one Apply
// leaves there is seen by the next.
CVAR(Int, testprops_distance, 100, 0, "distance CVar of the property tests");
// A CVar that exists but has the wrong type, so "distancecheck" gets past the name lookup and
// fails on the type.
CVAR(String, testprops_text, "", 0, "text CVar of the property tests");

namespace
{
	// A game whose type the test picks.
	struct FFakeSession : FNullGameSessionService
	{
		// Set in the middle of a test to switch the game; SetUp puts it back to 0, as the object
		// is shared by all tests.
		int Type = 0;
		int GameType() override { return Type; }
	};
	FFakeSession FakeSession;

	// Textures "ICONA" (5) and "SCORE" (9) exist.
	struct FFakeTextures : FNullTextureService
	{
		int CheckForTexture(const char *name, int usetype, int flags) override
		{
			// A name is found only with this use type and these flags; a handler that passes
			// others gets -1 even for "ICONA".
			if (usetype != 8 || flags != 1) return -1;
			if (strcmp(name, "ICONA") == 0) return 5;
			if (strcmp(name, "SCORE") == 0) return 9;
			return -1;
		}
	};
	FFakeTextures FakeTextures;

	// Records what the handlers ask of the translations.
	struct FFakeTranslations : FNullTranslationService
	{
		std::vector<std::string> Ranges;
		uint32_t BloodColor = 0;
		float Colormap[6] = {};
		int32_t CreateBloodTranslation(uint32_t color) override
		{
			BloodColor = color;
			// A recognisable id, which the "bloodcolor" check looks for in BloodTranslation.
			return 0x50007;
		}
		int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2) override
		{
			const float c[6] = {r1, g1, b1, r2, g2, b2};
			std::copy(c, c + 6, Colormap);
			return 3;
		}
		bool AddToTranslation(FTranslationRemap &remap, const char *text, FString &error) override
		{
			// Recorded before the check for "bad", so texts that fail are listed too.
			Ranges.push_back(text);
			if (strcmp(text, "bad") == 0)
			{
				error = "no range";
				return false;
			}
			// This mark is what StoreTranslation looks for. It yields a valid id only if at least
			// one range was accepted into the same remap.
			remap.Remap[1] = 2;
			return true;
		}
		int32_t StoreTranslation(int table, const FTranslationRemap &remap) override
		{
			// For table 7 with the mark present this gives (7 << 16) + 1 = 458753; without the
			// mark, -1.
			return remap.Remap[1] == 2 ? (table << 16) + 1 : -1;
		}
	};
	FFakeTranslations FakeTranslations;

	PClassInfo *MakeClass(const char *name, PClassInfo *parent,
	                      std::vector<std::pair<const char *, PType *>> fields = {})
	{
		// An existing class comes back as it is: `fields` is ignored and its defaults keep
		// whatever earlier use left in them. Tests that need untouched defaults must pass a new
		// name.
		PClassInfo *cls = PClassInfo::FindClass(name);
		if (cls != nullptr) return cls;
		cls = parent->CreateDerivedClass(FName(name), parent->Size);
		for (auto &f : fields)
			cls->AddField(FName(f.first), f.second, 0);
		// Comes after the fields are added, so the defaults are made for the complete class.
		InitializeActorDefaults(cls);
		return cls;
	}

	class PropertyHandlers : public ::testing::Test
	{
	protected:
		PClassInfo *Actor = nullptr;

		void SetUp() override
		{
			// The CVars declared at the top must be registered before "distancecheck" can find
			// them by name.
			testsupport::RegisterDeclaredCVarsOnce();
			Actor = ActorTest::EnsureActorClass();
			GameSessionService.Install(&FakeSession);
			TextureService.Install(&FakeTextures);
			TranslationService.Install(&FakeTranslations);
			// The fakes and the two tables below are globals, so what an earlier test left in them
			// is cleared here.
			FakeSession.Type = 0;
			FakeTranslations.Ranges.clear();
			ColorSets.Clear();
			PainFlashes.Clear();
		}
		void TearDown() override
		{
			GameSessionService.Install(nullptr);
			TextureService.Install(nullptr);
			TranslationService.Install(nullptr);
		}

		// A fresh class of Actor's size (so that skip_super accepts it) per test.
		PClassInfo *FreshActorClass()
		{
			// The counter outlives the tests, so names run PropTestActor0, PropTestActor1 and so
			// on, and MakeClass does not hand back a used class.
			static int n = 0;
			return MakeClass(
			    ("PropTestActor" + std::to_string(n++)).c_str(), Actor,
			    {{"BloodType", BuiltinName}, {"BloodType2", BuiltinName}, {"BloodType3", BuiltinName}});
		}
		// Views the class's default block as an actor. It is the stored block and not a copy, so
		// writes through the pointer change the class.
		AActor *Defaults(PClassInfo *cls) { return reinterpret_cast<AActor *>(cls->Defaults); }

		FDefinitionBag Bag;
		// "" when applied, else the message.
		std::string Apply(PClassInfo *cls, const char *name, std::vector<FPropertyValue> values,
		                  bool decorate = false)
		{
			TDynArray<FPropertyValue> list;
			for (auto &v : values)
				list.Push(v);
			// Set on every call, so a test can switch classes or syntax between calls while the
			// drop items and state marks in the bag carry over.
			Bag.Info = cls;
			Bag.fromDecorate = decorate;
			auto r = ApplyActorProperty(name, Defaults(cls), cls, Bag, list);
			// An empty string means that the handler reported Applied, not that a value changed:
			// some properties ignore bad input and still count as applied.
			return r.Result == EPropertyResult::Applied ? std::string() : std::string(r.Message.GetText());
		}
		static FPropertyValue N(double v) { return FPropertyValue::Of(v); }
		static FPropertyValue T(const char *s) { return FPropertyValue::Of(s); }
	};

	struct ValueCase
	{
		const char *name;
		std::vector<FPropertyValue> values;
		std::function<double(AActor *, ActorInfo *)> read; // null for a message case
		double expected;
		// Left empty for rows that must apply without a message.
		const char *message = "";
	};
} // namespace

TEST_F(PropertyHandlers, ActorValuesAreCheckedAndStored)
{
	// Several rows store something other than what was given. "floatbobphase" -1 becomes 255,
	// "visibletoteam" 3 becomes 4, "defaultstateusage" 0x1FF is cut to 0xFF, and "translation" 2
	// becomes 0x30002, which is (3 << 16) + 2. Bounce factors are clamped, so 1.5 gives 1 and -0.5
	// gives 0, while a negative gravity is kept.
	const ValueCase cases[] = {
	    {"floatbobphase", {N(-1)}, [](AActor *a, ActorInfo *) { return a->FloatBobPhase; }, 255},
	    {"floatbobphase", {N(63)}, [](AActor *a, ActorInfo *) { return a->FloatBobPhase; }, 63},
	    {"floatbobphase", {N(64)}, nullptr, 0, "FloatBobPhase must be in range [-1,63]"},
	    // The value goes through single precision.
	    {"scale", {N(0.1)}, [](AActor *a, ActorInfo *) { return a->Scale.Y; }, 0.100000001490116119384765625},
	    {"bouncefactor", {N(1.5)}, [](AActor *a, ActorInfo *) { return a->bouncefactor; }, 1},
	    {"wallbouncefactor", {N(-0.5)}, [](AActor *a, ActorInfo *) { return a->wallbouncefactor; }, 0},
	    {"defthreshold", {N(-1)}, nullptr, 0, "DefThreshold cannot be negative."},
	    {"threshold", {N(-1)}, nullptr, 0, "Threshold cannot be negative."},
	    {"threshold", {N(12)}, [](AActor *a, ActorInfo *) { return a->threshold; }, 12},
	    {"floatbobfactor", {N(0)}, nullptr, 0, "FloatBobFactor must be above 0.0"},
	    {"friction", {N(-0.1)}, nullptr, 0, "Friction must not be negative."},
	    {"gravity", {N(-2)}, [](AActor *a, ActorInfo *) { return a->Gravity; }, -2},
	    {"visibletoteam", {N(3)}, [](AActor *a, ActorInfo *) { return a->VisibleToTeam; }, 4},
	    {"activation", {N(5)}, [](AActor *a, ActorInfo *) { return a->activationtype; }, 5},
	    {"infightinggroup", {N(-1)}, nullptr, 0, "Infighting groups must be >= 0."},
	    {"projectilegroup", {N(-1)}, [](AActor *, ActorInfo *i) { return i->ProjectileGroup; }, -1},
	    {"projectilegroup", {N(-2)}, nullptr, 0, "Projectile groups must be >= -1."},
	    {"splashgroup", {N(-1)}, nullptr, 0, "Splash groups must be >= 0."},
	    {"defaultstateusage", {N(0x1FF)}, [](AActor *, ActorInfo *i) { return i->DefaultStateUsage; }, 0xFF},
	    // No team list is loaded: only "no team" (255) is a valid designation.
	    {"designatedteam", {N(255)}, [](AActor *a, ActorInfo *) { return a->DesignatedTeam; }, 255},
	    {"designatedteam", {N(0)}, nullptr, 0, "Invalid team designation.\n"},
	    {"damage", {N(12)}, [](AActor *a, ActorInfo *) { return a->Damage; }, 12},
	    {"damagefactor", {N(0.5)}, [](AActor *a, ActorInfo *) { return a->DamageFactor; }, 0.5},
	    {"painchance", {N(128)}, [](AActor *a, ActorInfo *) { return a->PainChance; }, 128},
	    {"translation", {N(7)}, nullptr, 0, "Translation must be in the range [0,6]"},
	    {"translation", {N(2)}, [](AActor *a, ActorInfo *) { return a->Translation.index(); }, 0x30002},
	    {"bouncetype", {T("Bogus")}, nullptr, 0, "Unknown bouncetype Bogus"},
	    {"renderstyle", {T("Bogus")}, nullptr, 0, "Unknown render style 'Bogus'"},
	    {"distancecheck", {T("nosuchcvar")}, nullptr, 0, "CVar nosuchcvar not defined"},
	    {"distancecheck", {T("testprops_text")}, nullptr, 0, "CVar testprops_text must of type Int"},
	    {"spawnid",
	     {N(-1)},
	     nullptr,
	     0,
	     "'spawnid' is an unknown actor property\n"}, // KScript does not know it
	};
	for (const ValueCase &c : cases)
	{
		// A new class per row, so a value stored by one row cannot satisfy the next.
		PClassInfo *cls = FreshActorClass();
		std::string msg = Apply(cls, c.name, c.values);
		EXPECT_EQ(msg, c.message) << c.name;
		if (c.read)
		{
			// An exact comparison of doubles. The "scale" row therefore spells out the float
			// nearest to 0.1 in full; a plain 0.1 would not match.
			EXPECT_EQ(c.read(Defaults(cls), cls->GetActorInfo()), c.expected) << c.name;
		}
	}
}

TEST_F(PropertyHandlers, InformationPropertiesFillTheClassRecord)
{
	PClassInfo *cls = FreshActorClass();
	ActorInfo *ai = cls->GetActorInfo();
	EXPECT_EQ(Apply(cls, "game", {T("Raven")}, true), "");
	EXPECT_EQ(Apply(cls, "game", {T("strife")}, true), "");
	// The two calls add up: 14 holds the bits of both names. "Any" then sets the mask back to 0
	// instead of adding to it.
	EXPECT_EQ(ai->GameMask, 14);
	EXPECT_EQ(Apply(cls, "game", {T("Any")}, true), "");
	EXPECT_EQ(ai->GameMask, 0);
	EXPECT_EQ(Apply(cls, "game", {T("Quake")}, true), "Unknown game type Quake");

	// -1 and 65536 lie just outside the two ends of the range. They give a message, unlike the
	// "conversationid" values further down.
	EXPECT_EQ(Apply(cls, "spawnid", {N(-1)}, true), "SpawnID must be in the range [0,65535]");
	EXPECT_EQ(Apply(cls, "spawnid", {N(65536)}, true), "SpawnID must be in the range [0,65535]");
	EXPECT_EQ(Apply(cls, "spawnid", {N(300)}, true), "");
	EXPECT_EQ(ai->SpawnID, 300);

	// Three values are accepted, and the first is the one that ends up in ConversationID.
	EXPECT_EQ(Apply(cls, "conversationid", {N(12), N(1), N(2)}, true), "");
	EXPECT_EQ(ai->ConversationID, 12);
	// Out of range: ignored without a message.
	EXPECT_EQ(Apply(cls, "conversationid", {N(0)}, true), "");
	EXPECT_EQ(Apply(cls, "conversationid", {N(70000)}, true), "");
	EXPECT_EQ(ai->ConversationID, 12);
}

TEST_F(PropertyHandlers, CombinedPropertiesSetTheirFlags)
{
	PClassInfo *cls = FreshActorClass();
	AActor *a = Defaults(cls);
	EXPECT_EQ(Apply(cls, "monster", {}), "");
	// Compared under a mask, because the class may have other bits from Actor's defaults.
	EXPECT_EQ(a->flags & 0x400006u, 0x400006u);
	EXPECT_EQ(a->flags2 & 0xC01000u, 0xC01000u);
	EXPECT_EQ(a->flags3 & 0x2000u, 0x2000u);
	EXPECT_EQ(a->flags4 & 0x200u, 0x200u);

	EXPECT_EQ(Apply(cls, "args", {N(1), N(2)}), "");
	EXPECT_EQ(a->args[0], 1);
	EXPECT_EQ(a->args[1], 2);
	// An argument that is not given reads as zero.
	EXPECT_EQ(a->args[2], 0);
	EXPECT_TRUE(a->flags2 & 0x20000000u);
	// clearflags keeps only ARGSDEFINED.
	EXPECT_EQ(Apply(cls, "clearflags", {}), "");
	// The words are joined with OR, so a single leftover bit in any of them fails the check.
	// flags2 is tested apart because it keeps one bit.
	EXPECT_EQ(a->flags | a->flags3 | a->flags4 | a->flags5 | a->flags6 | a->flags7 | a->flags8 | a->flags9,
	          0u);
	EXPECT_EQ(a->flags2, 0x20000000u);

	// BLOODSPLATTER only in Heretic and Hexen.
	EXPECT_EQ(Apply(cls, "projectile", {}), "");
	// Can be compared whole, without a mask, because "clearflags" has just emptied the word.
	EXPECT_EQ(a->flags, 0x10610u);
	// The sum of 0x20000000, left over from "args", and 0x01200080, added by "projectile".
	EXPECT_EQ(a->flags2, 0x21200080u);
	EXPECT_EQ(a->flags5 & 0x100u, 0u);
	// The same property is applied again with another game type; the bit in flags5 depends on that
	// type at the moment of the call.
	FakeSession.Type = 4;
	EXPECT_EQ(Apply(cls, "projectile", {}), "");
	EXPECT_EQ(a->flags5 & 0x100u, 0x100u);

	EXPECT_EQ(Apply(cls, "defaultalpha", {}), "");
	// 19/32, the value for game type 4; type 2 below gives 13/32.
	EXPECT_EQ(a->Alpha, 0.59375);
	FakeSession.Type = 2;
	EXPECT_EQ(Apply(cls, "defaultalpha", {}), "");
	EXPECT_EQ(a->Alpha, 0.40625);

	// The bounce type replaces only the bits of the bounce types.
	a->BounceFlags = 0x10000 | 0x46;
	// 0x10046 becomes 0x100AF: the old type bits 0x46 are replaced by 0xAF, and 0x10000, which
	// belongs to no bounce type, stays.
	EXPECT_EQ(Apply(cls, "bouncetype", {T("doomcompat")}), "");
	EXPECT_EQ(a->BounceFlags, 0x10000u | 0xAFu);

	// The style name works with the STYLE_ prefix and, as the next call shows, without it.
	EXPECT_EQ(Apply(cls, "renderstyle", {T("STYLE_Add")}), "");
	EXPECT_EQ(a->RenderStyle, LegacyRenderStyleTable[7]);
	EXPECT_EQ(Apply(cls, "renderstyle", {T("stencil")}), "");
	EXPECT_EQ(a->RenderStyle, LegacyRenderStyleTable[9]);
}

TEST_F(PropertyHandlers, DamageTypesFactorsAndPainChances)
{
	PClassInfo *cls = FreshActorClass();
	AActor *a = Defaults(cls);
	ActorInfo *ai = cls->GetActorInfo();
	// Differs from the 128 given below, so a handler that also wrote the actor's own field would
	// be caught.
	a->PainChance = 7;
	// With a type name only the class table changes.
	EXPECT_EQ(Apply(cls, "painchance", {T("Fire"), N(128)}, true), "");
	EXPECT_EQ(a->PainChance, 7);
	ASSERT_EQ(ai->PainChances.Size(), 1u);
	EXPECT_EQ(ai->PainChances[0].first, FName("Fire"));
	EXPECT_EQ(ai->PainChances[0].second, 128);
	EXPECT_EQ(Apply(cls, "damagefactor", {T("Normal"), N(0.25)}), "");
	ASSERT_EQ(ai->DamageFactors.Size(), 1u);
	// "Normal" is stored as the empty name type, not as a type of its own. The lower-case spelling
	// given to "damagetype" below ends the same way.
	EXPECT_EQ(ai->DamageFactors[0].first, FName(NAME_None));
	EXPECT_EQ(ai->DamageFactors[0].second, 0.25);

	EXPECT_EQ(Apply(cls, "damagetype", {T("normal")}), "");
	EXPECT_EQ(a->DamageType, FName(NAME_None));
	EXPECT_EQ(Apply(cls, "paintype", {T("Ice")}), "");
	EXPECT_EQ(a->PainType, FName("Ice"));
	EXPECT_EQ(Apply(cls, "deathtype", {T("Fire")}), "");
	EXPECT_EQ(a->DeathType, FName("Fire"));

	EXPECT_EQ(Apply(cls, "poisondamage", {N(10)}), "");
	// With the damage alone, the duration holds INT32_MIN, which keeps "not given" apart from a
	// real duration of 0.
	EXPECT_EQ(a->PoisonDuration, INT32_MIN);
	EXPECT_EQ(Apply(cls, "poisondamage", {N(10), N(20)}), "");
	EXPECT_EQ(a->PoisonDuration, 20);
	// The period falls back to 0 when only damage and duration are given.
	EXPECT_EQ(a->PoisonPeriod, 0);
	EXPECT_EQ(Apply(cls, "poisondamage", {N(11), N(20), N(5)}), "");
	EXPECT_EQ(a->PoisonDamage, 11);
	EXPECT_EQ(a->PoisonPeriod, 5);
}

TEST_F(PropertyHandlers, NamesColoursTranslationsAndTags)
{
	PClassInfo *cls = FreshActorClass();
	AActor *a = Defaults(cls);
	EXPECT_EQ(Apply(cls, "decal", {T("BulletChip")}), "");
	// At this stage the pointer field holds the index of the decal's name, not an address, so it
	// must not be followed.
	EXPECT_EQ(reinterpret_cast<intptr_t>(a->DecalGenerator), FName("BulletChip").GetIndex());

	EXPECT_EQ(Apply(cls, "tag", {T("Imp")}), "");
	ASSERT_NE(a->Tag, nullptr);
	EXPECT_STREQ(a->Tag->GetText(), "Imp");
	FString *first = a->Tag;
	EXPECT_EQ(Apply(cls, "tag", {T("Imp")}), "");
	EXPECT_EQ(a->Tag, first); // one shared copy
	// An empty text removes the tag: the pointer becomes null and does not point to an empty
	// string.
	EXPECT_EQ(Apply(cls, "tag", {T("")}), "");
	EXPECT_EQ(a->Tag, nullptr);

	EXPECT_EQ(Apply(cls, "bloodcolor", {T("ff 80 00")}), "");
	// The stored colour has its top byte set to FF, while the translation service gets the same
	// colour with a zero top byte.
	EXPECT_EQ(a->BloodColor, 0xFFFF8000u);
	EXPECT_EQ(FakeTranslations.BloodColor, 0xFF8000u);
	EXPECT_EQ(a->BloodTranslation.index(), 0x50007);
	// No palette: index 1 in the top byte.
	EXPECT_EQ(Apply(cls, "stencilcolor", {T("00 ff 00")}), "");
	EXPECT_EQ(a->fillcolor, 0x0100FF00u);

	EXPECT_EQ(Apply(cls, "bloodtype", {T("Blood1")}), "");
	// With two values the third field takes the second one, as the lookup by field name below
	// confirms.
	EXPECT_EQ(Apply(cls, "bloodtype", {T("Blood1"), T("Blood2")}), "");
	FScriptVariable b3 = FindScriptVariable(a, cls, "BloodType3");
	EXPECT_EQ(b3.Type->GetValueInt(b3.Address), FName("Blood2").GetIndex());

	// One named translation is used as it is; ranges build a table-7 translation, with a warning
	// for a range that does not parse.
	EXPECT_EQ(Apply(cls, "translation", {T("Ice")}), "");
	EXPECT_EQ(a->Translation.index(), R_TranslationIDFromName(FName("Ice")));
	EXPECT_TRUE(FakeTranslations.Ranges.empty());
	// The counter is global and keeps running, so the test compares with its value before the
	// call.
	const int warnings = ScriptWarningCount;
	EXPECT_EQ(Apply(cls, "translation", {T("bad"), T("112:127=96:111")}), "");
	EXPECT_EQ(ScriptWarningCount, warnings + 1);
	EXPECT_EQ(FakeTranslations.Ranges, (std::vector<std::string>{"bad", "112:127=96:111"}));
	// The range "bad" costs one warning but does not stop the property: the second range still
	// marks the remap, and the result is stored in table 7.
	EXPECT_EQ(a->Translation.index(), (7 << 16) + 1);

	EXPECT_EQ(Apply(cls, "distancecheck", {T("testprops_distance")}), "");
	EXPECT_EQ(cls->GetActorInfo()->DistanceCheck, testprops_distance);
}

TEST_F(PropertyHandlers, DropItemsStartANewListPerDefinition)
{
	PClassInfo *cls = FreshActorClass();
	EXPECT_EQ(Apply(cls, "dropitem", {T("Clip")}), "");
	EXPECT_EQ(Apply(cls, "dropitem", {T("Shell"), N(128), N(4)}), "");
	ASSERT_NE(Bag.DropItemList, nullptr);
	// New items go to the front, so the list runs from the latest to the earliest: Shell, then
	// Clip.
	EXPECT_EQ(Bag.DropItemList->Name, FName("Shell"));
	EXPECT_EQ(Bag.DropItemList->Probability, 128);
	EXPECT_EQ(Bag.DropItemList->Amount, 4);
	ASSERT_NE(Bag.DropItemList->Next, nullptr);
	EXPECT_EQ(Bag.DropItemList->Next->Name, FName("Clip"));
	// Clip was given by name alone, so it shows the defaults: probability 255 and amount -1.
	EXPECT_EQ(Bag.DropItemList->Next->Probability, 255);
	EXPECT_EQ(Bag.DropItemList->Next->Amount, -1);
	EXPECT_EQ(Bag.DropItemList->Next->Next, nullptr);

	// A new definition's first drop item drops the inherited list.
	Bag.DropItemSet = false;
	EXPECT_EQ(Apply(cls, "dropitem", {T("Cell")}), "");
	EXPECT_EQ(Bag.DropItemList->Next, nullptr);

	EXPECT_EQ(Apply(cls, "visibletoplayerclass", {T("PropTestPlayerA"), T(""), T("none")}), "");
	auto &list = cls->GetActorInfo()->VisibleToPlayerClass;
	// Three values leave one entry, since the empty text and "none" are skipped.
	ASSERT_EQ(list.Size(), 1u);
	EXPECT_EQ(list[0]->TypeName, FName("PropTestPlayerA"));
	// No class of this name exists yet, so the list holds a placeholder that keeps the name.
	EXPECT_TRUE(list[0]->IsPlaceholder());
	// Object is a known class but not an actor, so it is refused with a message.
	EXPECT_EQ(Apply(cls, "visibletoplayerclass", {T("Object")}), "Object does not inherit from Actor\n");
}

TEST_F(PropertyHandlers, SkipSuperStartsFromTheActorDefaults)
{
	// Adds no fields, so the class stays as large as Actor, which "skip_super" requires.
	PClassInfo *cls = MakeClass("PropTestPlain", Actor);
	AActor *a = Defaults(cls);
	a->health = 12345;
	// Once the bag says that states were set, "skip_super" is refused: health keeps its 12345, and
	// the caller still gets an empty message.
	Bag.StateSet = true;
	const int errors = ScriptErrorCount, warnings = ScriptWarningCount;
	EXPECT_EQ(Apply(cls, "skip_super", {}), "");
	// The counters are summed, so the check asks for exactly one report without fixing whether it
	// is an error or a warning.
	EXPECT_EQ(ScriptErrorCount + ScriptWarningCount, errors + warnings + 1);
	EXPECT_EQ(a->health, 12345);

	Bag.StateSet = false;
	// Not zero, so the reset of the state counter by "skip_super" can be seen below.
	Bag.CurrentState = 4;
	// Actor's own list is empty, so this entry shows whose list the class has after its defaults
	// are replaced.
	a->AttachedLights.Push(nullptr);
	EXPECT_EQ(Apply(cls, "skip_super", {}), "");
	EXPECT_EQ(a->health, Defaults(Actor)->health);
	// Owned storage is not shared with the Actor defaults.
	EXPECT_EQ(a->AttachedLights.Size(), 1u);
	EXPECT_EQ(Defaults(Actor)->AttachedLights.Size(), 0u);
	// The test's hand-made classes are never torn down: the light list is freed here.
	a->AttachedLights.Clear();
	a->AttachedLights.ShrinkToFit();
	EXPECT_EQ(a->GetClass(), cls); // the header stays
	EXPECT_EQ(Bag.CurrentState, 0);
	// Apply set this to false just before the call, so the true value comes from "skip_super"
	// itself.
	EXPECT_TRUE(Bag.fromDecorate);
	EXPECT_TRUE(cls->GetActorInfo()->SkipSuperUsed);

	// A class with fields of its own refuses it.
	PClassInfo *bigger = MakeClass("PropTestBigger", Actor, {{"Extra", BuiltinSInt32}});
	Defaults(bigger)->health = 777;
	// The refusal gives no message either, so the health that stays and the unset SkipSuperUsed
	// are what show it.
	EXPECT_EQ(Apply(bigger, "skip_super", {}), "");
	EXPECT_EQ(Defaults(bigger)->health, 777);
	EXPECT_FALSE(bigger->GetActorInfo()->SkipSuperUsed);
}
