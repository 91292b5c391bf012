// The game compiler over KScript source: action functions with their implicit arguments, property
// and flag declarations of actor classes, and the errors of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "gamedatatest.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

using namespace GameDataTest;

namespace
{
	// Null stands both for a missing name and for a symbol that is no function, so one null check
	// in the caller covers both before the result is used.
	PFunction *Function(Unit &u, const char *cls, const char *name)
	{
		PSymbol *sym = OwnSymbol(u, cls, name);
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PFunction)) ? static_cast<PFunction *>(sym)
		                                                                 : nullptr;
	}

	// The class the pointer argument points to, or null for any other argument type.
	PClassInfo *PointedClass(PType *type)
	{
		// The kind test has to come first: static_cast checks nothing, so casting another pointer
		// type would read it as something it is not.
		return type != nullptr && type->isObjectPointer()
		           ? static_cast<PObjectPointer *>(type)->PointedClass()
		           : nullptr;
	}

	// The names become std::string so that a whole list compares by its text; comparing the raw
	// character pointers would compare addresses.
	std::vector<std::string> Names(const FuncVariant &v)
	{
		std::vector<std::string> out;
		for (FName n : v.ArgNames)
			out.push_back(n.GetChars());
		return out;
	}
} // namespace

// Which implicit arguments the action qualifier gives, and what self and the invoker point to.
TEST(GameCompiler, ActionQualifierGivesImplicitArgumentsByUse)
{
	struct Case
	{
		const char *Declaration;
		// Count of the arguments put before the declared ones: 1 is self alone, 3 is self, invoker
		// and stateinfo.
		int Implicit;
		bool ActionFlag;
		bool SelfIsAnyActor; // self typed as the base actor class rather than the defining class
	};
	const Case cases[] = {
	    // Without a list the function may be used by every kind of state.
	    {"action void A_Plain() {}", 3, true, true},
	    {"action(Actor) void A_ActorOnly() {}", 1, false, false},
	    {"action(Actor, Overlay) void A_Overlay() {}", 3, true, false},
	    {"action(Weapon) void A_Weapon() {}", 3, true, true},
	    {"action(Item) void A_Item(int amount = 2) {}", 3, true, true},
	};
	// Gives each row a class of its own, ActionUser0 for the first, so no row defines a class that
	// an earlier row has already made.
	int unit = 0;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Declaration);
		Unit u;
		std::string cls = "ActionUser" + std::to_string(unit++);
		// A failed ASSERT returns from the test body, so the rows after it do not run; nothing
		// below would mean much without a compiled class.
		ASSERT_EQ(CompileGame(u, "class " + cls + " : Actor { " + c.Declaration + " }"), 0) << Printed;
		PSymbolTable &table = u.TypeOf(cls.c_str())->Symbols;
		PFunction *f = nullptr;
		// Each row names its function differently, so the search goes by symbol kind. This relies
		// on a row declaring exactly one function; with two, the last one visited would win.
		TMapIterator<FName, PSymbol *> it(table.Symbols);
		TMap<FName, PSymbol *>::Pair *pair;
		while (it.Next(pair))
			if (pair->Value->IsKindOf(RUNTIME_CLASS(PFunction))) f = static_cast<PFunction *>(pair->Value);
		ASSERT_NE(f, nullptr);
		const FuncVariant &v = f->Variants[0];
		EXPECT_EQ(f->GetImplicitArgs(), c.Implicit);
		EXPECT_EQ((v.Flags & VARF_Action) != 0, c.ActionFlag);
		// Every action function is final: states call it directly.
		EXPECT_NE(v.Flags & 0x200, 0u);
		if (c.Implicit == 1)
		{
			EXPECT_EQ(Names(v), (std::vector<std::string>{"self"}));
		}
		else
		{
			std::vector<std::string> names = Names(v);
			// Cuts off the declared arguments: A_Item has the four names self, invoker, stateinfo
			// and amount, and the first three are kept. A list that is too short is padded with
			// empty strings and then fails the comparison.
			names.resize(3);
			EXPECT_EQ(names, (std::vector<std::string>{"self", "invoker", "stateinfo"}));
			// The invoker has the defining class in every three-argument row, while self has it
			// just in the "Actor, Overlay" row; in the others self can be an actor of any class.
			PClassInfo *own = u.ClassOf(cls.c_str());
			EXPECT_EQ(PointedClass(v.Proto->ArgumentTypes[0]), c.SelfIsAnyActor ? GetActorBaseClass() : own);
			EXPECT_EQ(PointedClass(v.Proto->ArgumentTypes[1]), own);
			PType *info = v.Proto->ArgumentTypes[2];
			// Stops here for any other type, since the static_cast that follows is valid for a
			// pointer type alone.
			ASSERT_TRUE(info->isPointer());
			// The comparison is by address, so it counts on NewStruct returning the existing type
			// for this name and a null outer, not a second one.
			EXPECT_EQ(static_cast<PPointer *>(info)->PointedType,
			          NewStruct(FName("FStateParamInfo"), nullptr));
			EXPECT_EQ(v.ArgFlags[1], 0x1010u);
			EXPECT_EQ(v.ArgFlags[2], 0x1010u);
		}
	}
}

TEST(GameCompiler, ActionQualifierErrorsReportAndStillDeclare)
{
	struct Case
	{
		const char *Source;
		const char *Message;
	};
	// The first two rows combine action with a qualifier it excludes; the last two use it where
	// the class does not descend from Actor, once with another parent and once with none named.
	const Case cases[] = {
	    {"class @ : Actor { action void F() const {} }", "Action functions cannot be declared const"},
	    {"class @ : Actor { action ui void F() {} }", "Action functions cannot be declared UI"},
	    {"class @ : Thinker { action void F() {} }", "'Action' can only be used in child classes of Actor"},
	    {"class @ { action void F() {} }", "'Action' can only be used in child classes of Actor"},
	};
	int unit = 0;
	for (const Case &c : cases)
	{
		std::string name = "BadAction" + std::to_string(unit++);
		// Numbered puts the name where "@" stands: the first source becomes "class BadAction0 :
		// Actor ...".
		std::string source = KccTest::Numbered(c.Source, name);
		SCOPED_TRACE(source);
		Unit u;
		// Any positive error count will do; the search for the message below decides whether it
		// was the expected error.
		EXPECT_GT(CompileGame(u, source), 0);
		EXPECT_NE(Printed.find(c.Message), std::string::npos) << Printed;
		PFunction *f = Function(u, name.c_str(), "F");
		ASSERT_NE(f, nullptr) << "the function is declared all the same";
		// The const flag does not survive the report.
		EXPECT_EQ(f->Variants[0].Flags & VARF_ReadOnly, 0u);
	}
}

TEST(GameCompiler, PropertiesNameTheirFieldsUnderTheClassPrefix)
{
	Unit u;
	// Strength covers two fields of different types, so the order and the number of its variables
	// can both be checked.
	ASSERT_EQ(CompileGame(u, "class PropHolder : Actor\n"
	                         "{\n"
	                         "\tint power; double reach;\n"
	                         "\tproperty Strength: power, reach;\n"
	                         "\tproperty prefix: power;\n"
	                         "}\n"),
	          0)
	    << Printed;
	// The symbol's key is the marker, the class name, a dot and the property's name, which keeps
	// it apart from a field called Strength.
	PSymbol *sym = OwnSymbol(u, "PropHolder", "@property@PropHolder.Strength");
	ASSERT_NE(sym, nullptr);
	ASSERT_TRUE(sym->IsKindOf(RUNTIME_CLASS(PProperty)));
	auto *prop = static_cast<PProperty *>(sym);
	// The size is asserted because the next lines index both elements.
	ASSERT_EQ(prop->Variables.Size(), 2u);
	EXPECT_STREQ(prop->Variables[0]->SymbolName.GetChars(), "power");
	EXPECT_STREQ(prop->Variables[1]->SymbolName.GetChars(), "reach");
	// Outside the base archive "prefix" is a property like any other.
	EXPECT_NE(OwnSymbol(u, "PropHolder", "@property@PropHolder.prefix"), nullptr);
	// A subclass finds the fields it inherits.
	Unit sub;
	// PropHolder is not in this source: the parent comes from the unit compiled above, and "power"
	// is declared there, so the look-up has to go beyond PropChild's own symbols.
	ASSERT_EQ(CompileGame(sub, "class PropChild : PropHolder { property Inherited: power; }"), 0) << Printed;
	EXPECT_NE(OwnSymbol(sub, "PropChild", "@property@PropChild.Inherited"), nullptr);
}

// In the base archive a "prefix" declaration renames what follows; "None" drops the prefix.
TEST(GameCompiler, BaseArchivePrefixDeclarationsRenameLaterNames)
{
	// Has to come before file 0 is asked for its first lump.
	EnsureBaseArchive();
	Unit u;
	// Any lump of the first resource file counts as the base archive's.
	u.Lump = fileSystem.GetFirstLumpOfFile(0);
	// Guards the setup: with a lump of another file, "prefix" would be an ordinary property and
	// the checks below would fail for a misleading reason.
	ASSERT_EQ(fileSystem.GetLumpFileIndex(u.Lump), 0);
	// The order of the lines is what is tested. First still gets the class name, Second comes
	// after "prefix: Short", and Third comes after "None". Flags take their prefix from their own
	// flagdef line, so Bright gets "Pre" although the property prefix was dropped.
	ASSERT_EQ(CompileGame(u, "class PrefixedBase : Actor\n"
	                         "{\n"
	                         "\tint a, word;\n"
	                         "\tproperty First: a;\n"
	                         "\tproperty prefix: Short;\n"
	                         "\tproperty Second: a;\n"
	                         "\tproperty prefix: None;\n"
	                         "\tproperty Third: a;\n"
	                         "\tflagdef prefix: Pre, 0;\n"
	                         "\tflagdef Bright: word, 2;\n"
	                         "}\n"),
	          0)
	    << Printed;
	EXPECT_NE(OwnSymbol(u, "PrefixedBase", "@property@PrefixedBase.First"), nullptr);
	EXPECT_NE(OwnSymbol(u, "PrefixedBase", "@property@Short.Second"), nullptr);
	EXPECT_NE(OwnSymbol(u, "PrefixedBase", "@property@Third"), nullptr);
	// A prefix line acts on later names and leaves no symbol of its own; the flagdef form is
	// checked the same way below.
	EXPECT_EQ(OwnSymbol(u, "PrefixedBase", "@property@PrefixedBase.prefix"), nullptr);
	EXPECT_NE(OwnSymbol(u, "PrefixedBase", "@flagdef@Pre.Bright"), nullptr);
	EXPECT_EQ(OwnSymbol(u, "PrefixedBase", "@flagdef@prefix"), nullptr);
}

TEST(GameCompiler, FlagDefinitionsMakePrefixedSymbolsAndABitField)
{
	Unit u;
	// Shiny lies in the second int, so mixing it up with the first would show in the checks. Shine
	// assigns bShiny, so a clean compile also shows that script code can resolve the generated
	// field.
	ASSERT_EQ(CompileGame(u, "class FlagHolder : Actor\n"
	                         "{\n"
	                         "\tint first, second;\n"
	                         "\tflagdef Shiny: second, 12;\n"
	                         "\tflagdef internal Hidden: first, 3;\n"
	                         "\tvoid Shine() { bShiny = true; }\n"
	                         "}\n"),
	          0)
	    << Printed;
	// One flagdef makes two symbols, one under the short name and one under the class prefix.
	auto *plain = static_cast<PPropFlag *>(OwnSymbol(u, "FlagHolder", "@flagdef@Shiny"));
	auto *full = static_cast<PPropFlag *>(OwnSymbol(u, "FlagHolder", "@flagdef@FlagHolder.Shiny"));
	ASSERT_NE(plain, nullptr);
	ASSERT_NE(full, nullptr);
	ASSERT_TRUE(plain->IsKindOf(RUNTIME_CLASS(PPropFlag)));
	PField *second = static_cast<PField *>(OwnSymbol(u, "FlagHolder", "second"));
	// Offset of a flag symbol is the storage field itself, so pointers are compared here; Offset
	// of a PField, used further down, is a number of bytes.
	EXPECT_EQ(plain->Offset, second);
	EXPECT_EQ(plain->bitval, 12);
	// Strict look-ups skip the short name, since a prefixed one exists.
	EXPECT_TRUE(plain->decorateOnly);
	EXPECT_FALSE(full->decorateOnly);
	// The internal mark is not part of the bit number.
	EXPECT_EQ(static_cast<PPropFlag *>(OwnSymbol(u, "FlagHolder", "@flagdef@Hidden"))->bitval, 3);

	// "bShiny" is bit 12 of the storage word: byte 1, bit 4.
	auto *member = static_cast<PField *>(OwnSymbol(u, "FlagHolder", "bShiny"));
	ASSERT_NE(member, nullptr);
	EXPECT_EQ(member->Offset, second->Offset + 1);
	// BitValue counts inside the one byte: 12 / 8 gives byte 1 and the remainder 4 is the bit. The
	// flag symbol's bitval keeps the full 12.
	EXPECT_EQ(member->BitValue, 4);
	EXPECT_NE(OwnSymbol(u, "FlagHolder", "bHidden"), nullptr);
}

TEST(GameCompiler, PropertyAndFlagDeclarationErrors)
{
	struct Case
	{
		const char *Source;
		const char *Message;
	};
	// A property variable must be a field, so the method Shine counts as not found, just like a
	// name that does not exist. A second declaration under the same name is refused, even when the
	// flag's bit differs, and a double fails as flag storage because it takes 8 bytes instead of
	// 4.
	const Case cases[] = {
	    {"class @ : Thinker { int a; property P: a; }", "Properties can only be defined for actors"},
	    {"class @ : Thinker { int a; flagdef F: a, 1; }", "Flags can only be defined for actors"},
	    {"class @ : Actor { int a; property P: a, nosuch; }", "Variable nosuch not found in @"},
	    {"class @ : Actor { int a; property P: Shine; void Shine() {} }", "Variable Shine not found in @"},
	    {"class @ : Actor { int a; property Pd: a; property Pd: a; }",
	     "Unable to add property Pd to class @"},
	    {"class @ : Actor { flagdef F: nosuch, 1; }", "Variable nosuch not found in @"},
	    {"class @ : Actor { int a; flagdef F: a, 1; flagdef F: a, 2; }",
	     "Unable to add flag definition F to class @"},
	    {"class @ : Actor { double d; flagdef F: d, 1; }",
	     "Variable d in @ must have a size of 4 bytes for use as flag storage"},
	    {"class @ : Thinker { States { Spawn: TNT1 A -1; Stop; } }",
	     "@: States can only be defined for actors."},
	};
	int unit = 0;
	for (const Case &c : cases)
	{
		std::string name = "BadDecl" + std::to_string(unit++);
		std::string source = KccTest::Numbered(c.Source, name);
		SCOPED_TRACE(source);
		Unit u;
		EXPECT_GT(CompileGame(u, source), 0);
		// The messages hold "@" as well, so they get the same name as the source before the
		// search, for example "Variable nosuch not found in BadDecl2".
		EXPECT_NE(Printed.find(KccTest::Numbered(c.Message, name)), std::string::npos) << Printed;
	}
}

// A 2-byte storage word is reported, and the flag field is still made over it.
TEST(GameCompiler, FlagOnAShortFieldReportsButKeepsItsField)
{
	Unit u;
	// Exactly one error is expected: the size report must not bring on a second one from the field
	// made afterwards.
	EXPECT_EQ(CompileGame(u, "class ShortFlags : Actor { int16 small; flagdef Tiny: small, 1; }"), 1);
	EXPECT_NE(
	    Printed.find("Variable small in ShortFlags must have a size of 4 bytes for use as flag storage"),
	    std::string::npos)
	    << Printed;
	EXPECT_NE(OwnSymbol(u, "ShortFlags", "bTiny"), nullptr);
}
