// Damage types: the damagetype block, the factor a class's list and the game's definitions give
// together, the list-only scaling, and the armour query scripts call.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "objtest_env.h"
#include "actortest.h"
#include "simulation/gamedata/actors/damagetypes.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The VM function of the script-side armour query, made by InitNativeTables.
extern VMFunction *_DamageTypeDefinition_IgnoreArmor_VMPtr;

namespace
{
	// The definitions live in one global table. Clearing it on both sides of each test keeps a
	// Fire or Ice of one test from changing the factors that another expects.
	class DamageTypes : public ::testing::Test
	{
	protected:
		void SetUp() override { DamageTypeTable.Clear(); }
		void TearDown() override { DamageTypeTable.Clear(); }

		// Reads blocks until the text ends. Each pass takes the keyword here and leaves the rest,
		// up to the closing brace, to ParseDamageTypeDefinition, so the next GetString must land
		// on another keyword. The ASSERT leaves only this helper, not the test that called it.
		static void Parse(const char *text)
		{
			// As the MAPINFO reader hands a damagetype block over: new syntax, after the keyword.
			FMapInfoParser parse(FMapInfoParser::FMT_New);
			parse.sc.OpenMem("DMGTEST", text, strlen(text));
			parse.sc.SetCMode(true);
			while (parse.sc.GetString())
			{
				ASSERT_TRUE(parse.sc.CurrentEquals("damagetype")) << parse.sc.TokenText;
				ParseDamageTypeDefinition(parse);
			}
		}

		// Fills the table without the parser, so the flags are just what the caller passes.
		// Callers that want a factor of 0 to win over the generic one therefore set replace
		// themselves.
		static void Define(const char *name, double factor, bool replace = false, bool noarmor = false)
		{
			DamageTypeDefinition d;
			d.DefaultFactor = factor;
			d.ReplaceFactor = replace;
			d.NoArmor = noarmor;
			DamageTypeDefinition::Apply(FName(name), d);
		}
	};

	// Appends the entries in the given order and does not look for duplicates. That allows lists
	// with two generic entries, which SetDamageFactor would merge into one.
	DmgFactors List(std::initializer_list<std::pair<FName, double>> entries)
	{
		DmgFactors list;
		for (const auto &e : entries)
			list.Push(e);
		return list;
	}
} // namespace

TEST_F(DamageTypes, BlocksDefineTypesAndALaterBlockReplacesAWholeDefinition)
{
	// Keywords and properties are written in mixed case on purpose, and line breaks inside the
	// text only separate the blocks. Ice appears twice so that the second block can be seen to
	// drop both the factor 2 and the replace flag of the first.
	Parse("damagetype Fire { factor = 0.5 obituary = \"%o burned.\" noarmor }\n"
	      "DAMAGETYPE Ice { Factor = 2 ReplaceFactor }\n"
	      "damagetype Void { factor = 0 }\n"
	      "damagetype Plain { }\n"
	      "damagetype Ice { obituary = \"%o froze.\" }\n");
	struct Case
	{
		const char *name;
		double factor;
		bool replace;
		bool noarmor;
		const char *obituary;
	};
	const Case cases[] = {
	    {"Fire", 0.5, false, true, "%o burned."},
	    // The second Ice block starts from the defaults: nothing of the first one stays.
	    {"Ice", 1.0, false, false, "%o froze."},
	    // A factor of 0 always wins over an actor's generic factor.
	    {"Void", 0.0, true, false, ""},
	    {"Plain", 1.0, false, false, ""},
	};
	for (const Case &c : cases)
	{
		const DamageTypeDefinition *d = DamageTypeDefinition::Get(FName(c.name));
		ASSERT_NE(d, nullptr) << c.name;
		EXPECT_EQ(d->DefaultFactor, c.factor) << c.name;
		EXPECT_EQ(d->ReplaceFactor, c.replace) << c.name;
		EXPECT_EQ(d->NoArmor, c.noarmor) << c.name;
		EXPECT_STREQ(DamageTypeDefinition::GetObituary(FName(c.name)).GetText(), c.obituary) << c.name;
	}
	// The type was defined as Fire and is asked for as fire, so the lookup must ignore case. A
	// type without a definition answers with no bypass, a null definition and an empty obituary
	// rather than an error.
	EXPECT_TRUE(DamageTypeDefinition::IgnoreArmor(FName("fire")));
	EXPECT_FALSE(DamageTypeDefinition::IgnoreArmor(FName("Ice")));
	EXPECT_FALSE(DamageTypeDefinition::IgnoreArmor(FName("Undefined")));
	EXPECT_EQ(DamageTypeDefinition::Get(FName("Undefined")), nullptr);
	EXPECT_STREQ(DamageTypeDefinition::GetObituary(FName("Undefined")).GetText(), "");
}

TEST_F(DamageTypes, BadBlocksAreScriptErrorsWithTheirLine)
{
	struct Case
	{
		const char *text;
		const char *message;
	};
	const Case cases[] = {
	    {"damagetype Fire\n{\n factor = 2\n painful\n}\n",
	     "Script error, \"DMGTEST\" line 4:\nUnexpected data (painful) in damagetype definition.\n"},
	    {"damagetype Fire { factor 2 }", "Script error, \"DMGTEST\" line 1:\nExpected '=', got '2'.\n"},
	    // A block cut off by the end of the lump stops instead of waiting for its brace.
	    {"damagetype Fire { noarmor", "Missing string (unexpected end of file)."},
	    {"damagetype Fire noarmor }", "Expected '{', got 'noarmor'."},
	};
	for (const Case &c : cases)
	{
		// An error leaves Parse as an exception, so the failure after the call is reached only if
		// a bad block was accepted. The table is not cleared between cases: a Fire stored by one
		// would fail the later ones too.
		try
		{
			Parse(c.text);
			ADD_FAILURE() << "no error: " << c.text;
		}
		catch (const CRecoverableError &e)
		{
			EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << "\n" << e.what();
		}
		// Nothing half-read is stored.
		EXPECT_EQ(DamageTypeDefinition::Get(FName("Fire")), nullptr) << c.text;
	}
}

TEST_F(DamageTypes, TheFactorCombinesTheClassListWithTheDefinitions)
{
	// Three kinds of definition are needed: Fire is multiplied by a class's generic factor, while
	// Ice and Void replace it. Slime is left undefined in this test so that it can stand for an
	// unknown type.
	Define("Fire", 2.0);
	Define("Ice", 3.0, true);
	Define("Void", 0.0, true);
	const FName none = NAME_None;
	struct Case
	{
		const char *what;
		DmgFactors list;
		// Tells a class without a list, passed as a null pointer, from one with a list that merely
		// lacks the entry. Both leave list empty or unmatched, but they take different paths.
		bool haslist;
		const char *type;
		double factor;
	};
	// An entry for the type itself settles the result, so Fire gives 4 and not 4 x 2. Failing
	// that, the definition's factor is multiplied by the generic one, 2 x 0.5 = 1, unless the
	// definition replaces it, as Ice does with 3.
	const Case cases[] = {
	    {"own entry first", List({{none, 0.5}, {FName("Fire"), 4.0}}), true, "Fire", 4.0},
	    {"defined type times the generic factor", List({{none, 0.5}}), true, "Fire", 1.0},
	    {"a replacing type ignores the generic factor", List({{none, 0.5}}), true, "Ice", 3.0},
	    {"factor 0 is immune to the generic factor", List({{none, 0.5}}), true, "Void", 0.0},
	    {"undefined type takes the generic factor", List({{none, 0.5}}), true, "Slime", 0.5},
	    {"the last generic entry counts", List({{none, 0.5}, {none, 0.25}}), true, "Slime", 0.25},
	    {"a negative generic factor is none", List({{none, -1.0}}), true, "Fire", 2.0},
	    {"undefined type without generic factor", List({{FName("Ice"), 9.0}}), true, "Slime", 1.0},
	    {"untyped damage takes the generic entry", List({{FName("Fire"), 9.0}, {none, 0.5}}), true, "None",
	     0.5},
	    {"untyped damage without generic entry", List({{FName("Fire"), 9.0}}), true, "None", 1.0},
	    {"no list: the definition", {}, false, "Fire", 2.0},
	    {"no list: undefined", {}, false, "Slime", 1.0},
	    {"no list: untyped", {}, false, "None", 1.0},
	};
	for (const Case &c : cases)
	{
		// Comparing doubles for equality is sound here because every factor in the table, and each
		// product formed from them, is exact in binary.
		EXPECT_EQ(DamageTypeDefinition::GetMobjDamageFactor(FName(c.type), c.haslist ? &c.list : nullptr),
		          c.factor)
		    << c.what;
	}
}

TEST_F(DamageTypes, ScaledDamageIsTruncatedTowardZeroAndStaysInRange)
{
	Define("Fire", 0.5);
	// 1000 x 1e12 is far outside the range of int, and converting such a double directly is
	// undefined in C++. The result has to be held at the limit on the side of its sign.
	Define("Huge", 1e12, true);
	DmgFactors generic = List({{NAME_None, 0.5}});
	struct Case
	{
		int damage;
		const char *type;
		int expected;
	};
	// 7 x 0.5 = 3.5 becomes 3, and -7 x 0.5 = -3.5 becomes -3. Rounding down would give -4 for the
	// second, so the negative case tells the two apart.
	const Case cases[] = {
	    {7, "Fire", 3},
	    {-7, "Fire", -3},
	    {1000, "Huge", INT_MAX},
	    {-1000, "Huge", INT_MIN},
	};
	for (const Case &c : cases)
		EXPECT_EQ(ApplyDamageFactor(c.damage, FName(c.type), nullptr), c.expected)
		    << c.damage << " " << c.type;
	EXPECT_EQ(ApplyDamageFactor(7, FName("Slime"), &generic), 3);
}

TEST_F(DamageTypes, TheListAloneScalesDamageWithoutTheDefinitions)
{
	// The large factor is a marker: if the definition were used, the case without a matching entry
	// would give 100 instead of 10.
	Define("Fire", 10.0);
	const FName none = NAME_None;
	struct Case
	{
		const char *what;
		DmgFactors list;
		const char *type;
		int expected;
	};
	// A base damage of 10 makes the factor readable in the result. The entry for the type wins
	// wherever it stands in the list, so a generic entry met first must not end the scan: 0.5
	// followed by Fire 3 gives 30, not 5.
	const Case cases[] = {
	    {"own entry", List({{FName("Fire"), 2.0}}), "Fire", 20},
	    {"own entry ends the scan", List({{FName("Fire"), 2.0}, {none, 0.5}}), "Fire", 20},
	    {"own entry after the generic one", List({{none, 0.5}, {FName("Fire"), 3.0}}), "Fire", 30},
	    {"generic entry", List({{none, 0.5}}), "Fire", 5},
	    {"no entry: unchanged, the definition unused", List({{FName("Ice"), 2.0}}), "Fire", 10},
	    {"negative factor: unchanged", List({{FName("Fire"), -2.0}}), "Fire", 10},
	    {"zero factor", List({{FName("Fire"), 0.0}}), "Fire", 0},
	};
	for (const Case &c : cases)
		EXPECT_EQ(ApplyDamageFactorList(&c.list, FName(c.type), 10), c.expected) << c.what;
	EXPECT_EQ(ApplyDamageFactorList(nullptr, FName("Fire"), 10), 10);
}

TEST_F(DamageTypes, ScriptsAskWhetherATypeBypassesArmour)
{
	// The object model has to exist before the native tables are built, and building them sets the
	// function pointer checked below. Calling through it earlier would use a null pointer.
	ObjTest::EnsureObjectModel();
	InitNativeTables();
	Define("Fire", 1.0, false, true);
	ASSERT_NE(_DamageTypeDefinition_IgnoreArmor_VMPtr, nullptr);
	for (const char *type : {"Fire", "Ice"})
	{
		// A script name travels through the VM as its integer index, so the argument is built from
		// the index and not from the text.
		VMValue arg(int(FName(type).GetIndex()));
		// Starts at a value the query does not return, so a call that never writes its result
		// cannot pass as a false answer. The VMReturn holds the address of this variable, which
		// must therefore live until the call is over.
		int result = -1;
		VMReturn ret(&result);
		VMCall(_DamageTypeDefinition_IgnoreArmor_VMPtr, &arg, 1, &ret, 1);
		EXPECT_EQ(result, type[0] == 'F' ? 1 : 0) << type;
	}
}

TEST_F(DamageTypes, ClassListsOverwriteEntriesAndAreInheritedAsCopies)
{
	PClassInfo *parent = ActorTest::MakeActorClass(ActorTest::UniqueName("DmgParent").c_str());
	ActorInfo *p = parent->GetActorInfo();
	// The second factor for Fire overwrites the first in place. The list ends as generic 0.5, then
	// Fire 3, which is why the size is 2 and index 1 is read.
	p->SetDamageFactor(NAME_None, 0.5);
	p->SetDamageFactor(FName("Fire"), 2.0);
	p->SetDamageFactor(FName("Fire"), 3.0);
	p->SetPainChance(FName("Fire"), 300);
	p->SetPainChance(FName("Ice"), -1);
	ASSERT_EQ(p->DamageFactors.Size(), 2u);
	EXPECT_EQ(p->DamageFactors[1].second, 3.0);
	// A new chance is held at 256 and a negative one is not added; an existing entry takes any.
	ASSERT_EQ(p->PainChances.Size(), 1u);
	EXPECT_EQ(p->PainChances[0].second, 256);
	p->SetPainChance(FName("Fire"), 300);
	EXPECT_EQ(p->PainChances[0].second, 300);
	p->SetPainChance(FName("Fire"), -5);
	EXPECT_EQ(p->PainChances[0].second, -5);

	// A subclass made now starts with the parent's lists and changes only its own.
	PClassInfo *kid = ActorTest::MakeActorClass(ActorTest::UniqueName("DmgKid").c_str(), parent);
	ActorInfo *k = kid->GetActorInfo();
	// The subclass has set nothing yet, so both entries come from its parent: Fire gives 3, and
	// the undefined Slime falls back to the generic 0.5.
	ASSERT_EQ(k->DamageFactors.Size(), 2u);
	EXPECT_EQ(DamageTypeDefinition::GetMobjDamageFactor(FName("Fire"), &k->DamageFactors), 3.0);
	EXPECT_EQ(DamageTypeDefinition::GetMobjDamageFactor(FName("Slime"), &k->DamageFactors), 0.5);
	// Changing the subclass must not reach the parent's lists. Fire stays at 3 there while the
	// subclass reads 0.25, and adding Slime makes two pain chances in the subclass, the inherited
	// Fire and the new one, against one in the parent.
	k->SetDamageFactor(FName("Fire"), 0.25);
	k->SetPainChance(FName("Slime"), 10);
	EXPECT_EQ(DamageTypeDefinition::GetMobjDamageFactor(FName("Fire"), &p->DamageFactors), 3.0);
	EXPECT_EQ(DamageTypeDefinition::GetMobjDamageFactor(FName("Fire"), &k->DamageFactors), 0.25);
	EXPECT_EQ(p->PainChances.Size(), 1u);
	EXPECT_EQ(k->PainChances.Size(), 2u);
}

TEST_F(DamageTypes, TheMapInfoReaderHandsItsBlocksOver)
{
	FMapInfoParser parse;
	LevelInfo gamedefaults, defaultinfo;
	const char text[] = "damagetype Lava { factor = 4 noarmor }\ndamagetype Mud { factor = 0.5 }\n";
	// Goes through the reader's own top level instead of the fixture's Parse, so the keyword must
	// be recognised among the MAPINFO blocks. The factors then show in the damage: 10 x 4 = 40 and
	// 10 x 0.5 = 5.
	parse.ParseMapInfoText("MAPINFO", text, strlen(text), gamedefaults, defaultinfo);
	EXPECT_TRUE(DamageTypeDefinition::IgnoreArmor(FName("Lava")));
	EXPECT_EQ(ApplyDamageFactor(10, FName("Lava"), nullptr), 40);
	EXPECT_EQ(ApplyDamageFactor(10, FName("Mud"), nullptr), 5);
}
