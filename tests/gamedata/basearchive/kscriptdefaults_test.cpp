// Default blocks of KScript actor classes: flag and property statements stored into the class
// defaults, the built-in properties through their handlers, script `property` declarations into
// fields of every kind, function pointers resolved after the functions, and the messages of each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "gamedatatest.h"

using namespace GameDataTest;

namespace
{
	AActor *DefaultsOf(const char *cls)
	{
		PClassInfo *info = PClassInfo::FindClass(cls);
		return info != nullptr ? reinterpret_cast<AActor *>(info->Defaults) : nullptr;
	}

	// Where the class's field lies in its defaults (or its metadata for a meta field).
	template <class T> const T *FieldAt(const char *cls, const char *field)
	{
		PClassInfo *info = PClassInfo::FindClass(cls);
		PSymbol *sym = info->FindSymbol(FName(field), true);
		EXPECT_NE(sym, nullptr) << field;
		static const T none{};
		if (sym == nullptr) return &none;
		auto *f = static_cast<PField *>(sym);
		const uint8_t *base = (f->Flags & VARF_Meta) ? info->Meta : info->Defaults;
		return reinterpret_cast<const T *>(base + f->Offset);
	}
	template <class T> T FieldOf(const char *cls, const char *field)
	{
		return *FieldAt<T>(cls, field);
	}

	struct Case
	{
		const char *Members; // class members, "@" for the class's number
		const char *Message; // expected among the messages; null: no error at all
		std::function<void(const std::string &cls)> Check;
	};

	void RunCases(const char *table, const Case *cases, size_t count)
	{
		for (size_t i = 0; i < count; i++)
		{
			const Case &c = cases[i];
			const std::string cls = std::string(table) + std::to_string(i);
			const std::string source =
			    "class " + cls + " : Actor\n{\n" + KccTest::Numbered(c.Members, std::to_string(i)) + "\n}\n";
			SCOPED_TRACE(source);
			Unit u;
			const int errors = CompileGame(u, source);
			if (c.Message == nullptr)
				EXPECT_EQ(errors, 0) << Printed;
			else
				EXPECT_NE(Printed.find(c.Message), std::string::npos) << Printed;
			if (c.Check) c.Check(cls);
		}
	}
} // namespace

// Built-in properties: the values go through the record's pattern into its handler, and every
// misfit of values and pattern is reported with the property's name.
TEST(DefaultBlocks, BuiltInPropertiesReachTheirHandlers)
{
	const Case cases[] = {
	    {"Default { FloatBobPhase 12; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(DefaultsOf(c.c_str())->FloatBobPhase, 12); }},
	    // The handler's own range error, at the statement.
	    {"Default { floatbobphase 64; }", "FloatBobPhase must be in range [-1,63]", nullptr},
	    {"Default { scale 0.1; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(DefaultsOf(c.c_str())->Scale.X, double(0.1f)); }},
	    // "ZI" with only a number: the optional damage type stays empty.
	    {"Default { painchance 100; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(DefaultsOf(c.c_str())->PainChance, 100); }},
	    {"Default { damagefactor \"Fire\", 0.5; }", nullptr,
	     [](const std::string &c)
	     {
		     bool found = false;
		     for (auto &f : PClassInfo::FindClass(c.c_str())->GetActorInfo()->DamageFactors)
			     found |= f.first == FName("Fire") && f.second == 0.5;
		     EXPECT_TRUE(found);
	     }},
	    // Constant expressions fold before they reach the handler.
	    {"const Phase = 5; Default { floatbobphase Phase * 2 + 1; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(DefaultsOf(c.c_str())->FloatBobPhase, 11); }},
	    {"Default { floatbobphase 1, 2; }", "Too many values for 'floatbobphase'", nullptr},
	    {"Default { damagefactor \"Fire\"; }", "Insufficient parameters for damagefactor", nullptr},
	    {"Default { floatbobphase; }", "floatbobphase: arguments missing", nullptr},
	    // A member cannot be read at class scope: the resolver says so and the statement stops.
	    {"int x; Default { floatbobphase x; }", "Unable to access class member", nullptr},
	    {"Default { floatbobphase random(1, 2); }", "floatbobphase: non-constant parameter", nullptr},
	    {"Default { player.face \"ABC\"; }", "' requires an actor of type 'PlayerPawn'\n", nullptr},
	    // A DECORATE-only record is not a KScript property.
	    {"Default { conversationid 5; }", "'@property@conversationid' is an unknown actor property\n",
	     nullptr},
	    {"Default { nosuchproperty 1; }", "'@property@nosuchproperty' is an unknown actor property\n",
	     nullptr},
	    {"Default { a.b.c 1; }", "Property name may at most contain two parts", nullptr},
	};
	RunCases("DefBuiltIn", cases, std::size(cases));
}

// Flags set and cleared by name, qualified or not; "self" stands for the class; the retired flags
// go to the values that replaced them with the deprecation warning.
TEST(DefaultBlocks, FlagStatementsSetAndClearBits)
{
	const Case cases[] = {
	    {"Default { +SHOOTABLE; +Actor.NOGRAVITY; -SOLID; }", nullptr,
	     [](const std::string &c)
	     {
		     AActor *d = DefaultsOf(c.c_str());
		     EXPECT_TRUE(d->flags & AF1_SHOOTABLE);
		     EXPECT_TRUE(d->flags & AF1_NOGRAVITY);
		     EXPECT_FALSE(d->flags & AF1_SOLID);
	     }},
	    {"int fl; flagdef Mine: fl, 3; Default { +self.Mine; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(FieldOf<int>(c.c_str(), "fl"), 8); }},
	    {"Default { +NOSUCHFLAG; }", "Unknown flag 'NOSUCHFLAG'", nullptr},
	    {"Default { +Actor.NOSUCHFLAG; }", "Unknown flag 'Actor.NOSUCHFLAG'", nullptr},
	    {"Default { +FIREDAMAGE; }", "Deprecated flag 'FIREDAMAGE' used, deprecated since 4.13.0",
	     [](const std::string &c) { EXPECT_EQ(DefaultsOf(c.c_str())->DamageType, FName("Fire")); }},
	};
	RunCases("DefFlag", cases, std::size(cases));
}

// Script properties store their values straight into the fields they name, by the field's type.
TEST(DefaultBlocks, ScriptPropertiesStoreIntoTheirFields)
{
	const Case cases[] = {
	    {"int a; double b; property Pair: a, b; Default { DefScript0.Pair 3, 2.5; }", nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(FieldOf<int>(c.c_str(), "a"), 3);
		     EXPECT_EQ(FieldOf<double>(c.c_str(), "b"), 2.5);
	     }},
	    // A boolean without a value is set; "self" names the class.
	    {"bool on; property On: on; Default { self.On; }", nullptr,
	     [](const std::string &c) { EXPECT_TRUE(FieldOf<bool>(c.c_str(), "on")); }},
	    {"Name n; String s; uint8 small; property Texts: n, s, small; "
	     "Default { self.Texts 'Tag', \"words\", 260; }",
	     nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(FieldOf<FName>(c.c_str(), "n"), FName("Tag"));
		     auto *text = const_cast<FString *>(FieldAt<FString>(c.c_str(), "s"));
		     EXPECT_STREQ(text->GetText(), "words");
		     // The class outlives the test program, which never shuts the registry down.
		     *text = FString();
		     EXPECT_EQ(FieldOf<uint8_t>(c.c_str(), "small"), 4); // stored in the field's width
	     }},
	    {"meta int m; property M: m; Default { self.M 9; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(FieldOf<int>(c.c_str(), "m"), 9); }},
	    {"vector2 v2; vector3 v3; property V: v2, v3; Default { self.V (1, 2), (3, 4, 5); }", nullptr,
	     [](const std::string &c)
	     {
		     const double *v2 = FieldAt<double>(c.c_str(), "v2");
		     const double *v3 = FieldAt<double>(c.c_str(), "v3");
		     EXPECT_EQ(v2[0] + v2[1] * 10, 21);
		     EXPECT_EQ(v3[0] + v3[1] * 10 + v3[2] * 100, 543);
	     }},
	    {"fvector3 f; property F: f; Default { self.F (0.5, 1.5, 2.5); }", nullptr,
	     [](const std::string &c)
	     {
		     const float *f = FieldAt<float>(c.c_str(), "f");
		     EXPECT_EQ(f[0] + f[1] * 10 + f[2] * 100, 0.5f + 15.f + 250.f);
	     }},
	    {"vector2 v; property V: v; Default { self.V (1, 2, 3); }", "invalid vector parameter", nullptr},
	    {"int a; int b; property Two: a, b; Default { self.Two 1; }",
	     "Argument count mismatch: Got 1, expected 2", nullptr},
	    {"class<Actor> what; property What: what; Default { self.What \"none\"; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(FieldOf<PClassInfo *>(c.c_str(), "what"), nullptr); }},
	    {"class<Actor> what; property What: what; Default { self.What \"Object\"; }",
	     "class Object is not compatible with property type Actor", nullptr},
	};
	RunCases("DefScript", cases, std::size(cases));
}

// A class pointer naming a class no lump has defined yet holds a placeholder, which the later
// definition fills: the stored pointer then is the defined class.
TEST(DefaultBlocks, ClassPointerToALaterClassIsFilledByItsDefinition)
{
	Unit first;
	ASSERT_EQ(CompileGame(first, "class DefEarly : Actor { class<Actor> what; property What: what; "
	                             "Default { self.What \"DefDefinedLater\"; } }"),
	          0)
	    << Printed;
	PClassInfo *stored = FieldOf<PClassInfo *>("DefEarly", "what");
	ASSERT_NE(stored, nullptr);
	EXPECT_EQ(stored->TypeName, FName("DefDefinedLater"));
	Unit second;
	ASSERT_EQ(CompileGame(second, "class DefDefinedLater : Actor { int marker; }"), 0) << Printed;
	EXPECT_EQ(PClassInfo::FindClass("DefDefinedLater"), stored);
	EXPECT_NE(stored->FindSymbol(FName("marker"), false), nullptr);
}

// A function pointer is stored once every function is declared; a method of the wrong signature
// and malformed names are reported.
TEST(DefaultBlocks, FunctionPointersResolveAfterTheFunctions)
{
	const Case cases[] = {
	    {"Function<clearscope void(DefFunc@, int)> fp; property Fp: fp; Default { self.Fp \"DefFunc0::Hit\"; "
	     "} "
	     "clearscope void Hit(int n) {}",
	     nullptr,
	     [](const std::string &c)
	     {
		     auto *fn = FieldOf<PFunction *>(c.c_str(), "fp");
		     ASSERT_NE(fn, nullptr);
		     EXPECT_EQ(fn->SymbolName, FName("Hit"));
	     }},
	    {"Function<clearscope void(DefFunc@, int)> fp; property Fp: fp; Default { self.Fp \"DefFunc1::Hit\"; "
	     "} "
	     "void Hit(double n) {}",
	     "Function has incompatible types, cannot convert from '", nullptr},
	    {"Function<clearscope void(DefFunc@, int)> fp; property Fp: fp; Default { self.Fp \"Hit\"; }",
	     "Malformed function pointer property \"Hit\", must be \"Class::Function\"", nullptr},
	    {"Function<clearscope void(DefFunc@, int)> fp; property Fp: fp; Default { self.Fp "
	     "\"NoSuchClassHere::Hit\"; }",
	     "Could not find class 'NoSuchClassHere'", nullptr},
	    {"Function<clearscope void(DefFunc@, int)> fp; property Fp: fp; Default { self.Fp "
	     "\"DefFunc4::Nothing\"; }",
	     "Could not find function 'Nothing' in class 'DefFunc4'", nullptr},
	    {"Function<clearscope void(DefFunc@, int)> fp; property Fp: fp; Default { self.Fp \"none\"; }",
	     nullptr, [](const std::string &c) { EXPECT_EQ(FieldOf<PFunction *>(c.c_str(), "fp"), nullptr); }},
	};
	RunCases("DefFunc", cases, std::size(cases));
}

// A damage function replaces the plain damage value.
TEST(DefaultBlocks, DamageFunctionIsBuiltFromItsExpression)
{
	Unit u;
	ASSERT_EQ(CompileGame(u, "class DefDamage : Actor { Default { DamageFunction 3 * 4; } }"), 0) << Printed;
	AActor *d = DefaultsOf("DefDamage");
	EXPECT_EQ(d->Damage, -1);
	ASSERT_NE(d->DamageFunc, nullptr);
	EXPECT_EQ(KccTest::RunScript<int>(d->DamageFunc, reinterpret_cast<DObject *>(d)), 12);
}

// Defaults are inherited before the class's own statements apply; a replaced class is linked.
TEST(DefaultBlocks, ChildrenStartFromTheirParentsDefaults)
{
	Unit u;
	ASSERT_EQ(CompileGame(u, "class DefParent : Actor { Default { floatbobphase 7; +SHOOTABLE; } }\n"
	                         "class DefChild : DefParent replaces DefParent { Default { -SHOOTABLE; } }\n"
	                         "class DefReplacesNothing : Actor replaces DefNoSuchClass {}\n"),
	          0)
	    << Printed;
	AActor *child = DefaultsOf("DefChild");
	EXPECT_EQ(child->FloatBobPhase, 7);
	EXPECT_FALSE(child->flags & AF1_SHOOTABLE);
	EXPECT_EQ(PClassInfo::FindClass("DefParent")->GetActorInfo()->Replacement,
	          PClassInfo::FindClass("DefChild"));
	EXPECT_NE(Printed.find("Replaced type 'DefNoSuchClass' not found for DefReplacesNothing"),
	          std::string::npos)
	    << Printed;
}
