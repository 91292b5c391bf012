// The DECORATE reader over mod folders: the top-level statements (constants, enumerations, damage
// types, inclusion and its limits), the "ACTOR" headers, bodies and their errors, the old-style
// forms, and the DECORATE step of the actor load with its error count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/actors/damagetypes.h"
#include "simulation/gamedata/decorate/decorate.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "dehsnapshot.h"
#include "gamedatatest.h"
#include "scalingtest.h"
#include "framework/utility/programargs.h"
#include "framework/utility/sourcelocation.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "declaredcvars.h"

using namespace GameDataTest;

EXTERN_CVAR(Bool, strictdecorate);

namespace
{
	// One mod folder: lump path -> text.
	using FMod = std::map<std::string, std::string>;

	// Fixture for tests that write mods to disk, mount them and run the reader on them. Results
	// are read from process-wide state: the error count, the printed text, the class registry and
	// the namespace list. The tests therefore use distinct names for their classes and constants.
	class DecorateLoad : public ::testing::Test
	{
	protected:
		std::filesystem::path Root;

		void SetUp() override
		{
			EnsureBaseArchive();
			testsupport::RegisterDeclaredCVarsOnce();
			// The test's name and the process id keep the folders apart when several test
			// processes run at once.
			Root = std::filesystem::temp_directory_path() /
			       ("tarvex_decorate_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid()));
			std::filesystem::remove_all(Root);
			// The reader adds to these global counters, so each test starts them from zero; tests
			// that parse in a loop clear the error count again for every row.
			ScriptErrorCount = 0;
			ScriptWarningCount = 0;
			// Taken after the base archive is loaded, so the saved list holds its sprites, and the
			// names added by a test's states are dropped again in TearDown.
			Sprites = DehSnapshot::TakeSprites();
		}
		// Runs even when an ASSERT has left the test early, so strictdecorate is switched off
		// again for the next test whatever point the last one reached.
		void TearDown() override
		{
			std::filesystem::remove_all(Root);
			*strictdecorate = false;
			DehSnapshot::RestoreSprites(Sprites);
		}

		std::vector<FSpriteDef> Sprites;

		// Replaces whatever was mounted before. The vector's order is the load order: element 0
		// becomes folder mod0 and resource file 0, and later elements come after it.
		void Mount(const std::vector<FMod> &mods)
		{
			std::filesystem::remove_all(Root);
			TDynArray<FString> files;
			for (size_t i = 0; i < mods.size(); i++)
			{
				std::filesystem::path mod = Root / ("mod" + std::to_string(i));
				for (const auto &[path, text] : mods[i])
				{
					// A path such as "dc/a.txt" needs its folder first, because opening the stream
					// does not create one.
					std::filesystem::create_directories((mod / path).parent_path());
					// The temporary stream is closed at the end of this statement, so the text is
					// on disk before the file system reads it.
					std::ofstream(mod / path) << text;
				}
				// Gives a mod without lumps a folder too; for the others the folder exists already
				// and the call does nothing.
				std::filesystem::create_directories(mod);
				files.Push(FString(mod.string().c_str()));
			}
			// A failure here leaves only Mount, so the caller goes on to parse with the mismatch
			// already reported.
			ASSERT_TRUE(fileSystem.Initialize(files));
		}

		// Mounts one mod with the DECORATE text and parses it; the raised error's message.
		std::string Parse(const std::string &decorate)
		{
			Mount({{{"DECORATE", decorate}}});
			// An empty string means the parse reached its end. Counted errors do not show here;
			// tests read them from ScriptErrorCount and Printed.
			return ErrorOf([] { DECORATE_ParseAll(); });
		}

		// Null when the class does not exist, which the tests use to notice a missing definition
		// before reading fields.
		static AActor *Defaults(const char *cls)
		{
			PClassInfo *info = PClassInfo::FindClass(cls);
			return info != nullptr ? reinterpret_cast<AActor *>(info->Defaults) : nullptr;
		}

		// The numeric constant of the last namespace level made.
		static PSymbolConstNumeric *Constant(const char *name)
		{
			// Each parsed lump adds a level. The search starts at the newest one and, because of
			// the true argument, goes on to the levels it is chained to, so constants of earlier
			// lumps are found as well. A missing or non-numeric symbol gives null.
			PSymbol *sym = NamespaceManager.AllNamespaces.Last()->Symbols.FindSymbol(FName(name), true);
			return dynamic_cast<PSymbolConstNumeric *>(sym);
		}

		// An empty text is found in any output, so table rows with no expected message pass this
		// check without a special case.
		bool PrintedHas(const std::string &text) const { return Printed.find(text) != std::string::npos; }
	};
} // namespace

TEST_F(DecorateLoad, ConstantsTakeTheirDeclaredType)
{
	// The declared type decides, not the literal: 3 is stored as a float and 2.9 is cut to 2. An
	// enumerator without a value follows the one before it, so DcE11 is 10 + 1, and a comma before
	// the closing brace is accepted.
	ASSERT_EQ(Parse("const float DcFloat3 = 3;\nconst int DcInt29 = 2.9;\nconst int DcNeg = -7;\n"
	                "enum { DcE0, DcE10 = 10, DcE11, };\n"),
	          "")
	    << Printed;
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;
	struct
	{
		const char *Name;
		bool IsFloat;
		double Value;
	} cases[] = {{"DcFloat3", true, 3.0}, {"DcInt29", false, 2}, {"DcNeg", false, -7},
	             {"DcE0", false, 0},      {"DcE10", false, 10},  {"DcE11", false, 11}};
	for (const auto &c : cases)
	{
		PSymbolConstNumeric *sym = Constant(c.Name);
		ASSERT_NE(sym, nullptr) << c.Name;
		// The value sits in a different member for each type, so the type decides which one is
		// compared.
		if (c.IsFloat)
		{
			EXPECT_EQ(sym->ValueType, BuiltinFloat64) << c.Name;
			EXPECT_EQ(sym->Float, c.Value) << c.Name;
		}
		else
		{
			EXPECT_EQ(sym->ValueType, BuiltinSInt32) << c.Name;
			EXPECT_EQ(sym->Value, int(c.Value)) << c.Name;
		}
	}
}

// Counted errors let the lump go on; the fatal ones stop it with the position.
TEST_F(DecorateLoad, TopLevelErrors)
{
	// A row may fill both columns: the string constant is first counted as an error, and then the
	// rest of its line raises one. A raised error by itself leaves the count at 0.
	struct
	{
		const char *Text;
		const char *Raised;  // "" when the lump is read to its end
		const char *Counted; // "" when no error is counted
	} cases[] = {
	    // The wrong type is the only word the constant takes: the rest is read as a definition.
	    {"const string DcS = 1;\n", "line 1:\nExpected '{', got '='.", "Numeric type required for constant"},
	    {"const int DcTwice = 1;\nconst int DcTwice = 2;\n", "", "'DcTwice' is already defined in 'Global'."},
	    {"enum { DcEnumTwice, DcEnumTwice };\n", "", "'DcEnumTwice' is already defined in 'Global'."},
	    {"\n;\n", "line 2:\nUnexpected ';'", ""},
	    {"damagetype DcBad { factor 2 bogus }\n",
	     "line 1:\nUnexpected data (bogus) in damagetype definition.", ""},
	};
	for (const auto &c : cases)
	{
		// Without the reset the counts of earlier rows would add up and the exact comparison below
		// would fail.
		ScriptErrorCount = 0;
		std::string raised = Parse(c.Text);
		if (*c.Raised != 0)
			EXPECT_NE(raised.find(c.Raised), std::string::npos) << c.Text << raised;
		else
			EXPECT_EQ(raised, "") << c.Text;
		EXPECT_EQ(ScriptErrorCount, *c.Counted != 0 ? 1 : 0) << c.Text << Printed;
		EXPECT_TRUE(PrintedHas(c.Counted)) << c.Text << Printed;
	}
}

TEST_F(DecorateLoad, DamageTypeBlocks)
{
	// The three blocks also spell the keyword in three ways, so its case must not matter, and the
	// type's name may be quoted or bare.
	ASSERT_EQ(Parse("DAMAGETYPE DcZero { FACTOR 0 }\n"
	                "damagetype \"DcHalf\" { factor 0.5 noarmor }\n"
	                "DamageType DcRepl { ReplaceFactor }\n"),
	          "")
	    << Printed;
	// A factor of exactly 0 also turns on ReplaceFactor, while 0.5 leaves it off. ReplaceFactor
	// alone keeps the factor at its default of 1.
	struct
	{
		const char *Name;
		double Factor;
		bool Replace, NoArmor;
	} cases[] = {{"DcZero", 0, true, false}, {"DcHalf", 0.5, false, true}, {"DcRepl", 1, true, false}};
	for (const auto &c : cases)
	{
		DamageTypeDefinition *def = DamageTypeDefinition::Get(FName(c.Name));
		ASSERT_NE(def, nullptr) << c.Name;
		EXPECT_EQ(def->DefaultFactor, c.Factor) << c.Name;
		EXPECT_EQ(def->ReplaceFactor, c.Replace) << c.Name;
		EXPECT_EQ(def->NoArmor, c.NoArmor) << c.Name;
	}
}

// Included files share the including lump's namespace; a cycle or a chain deeper than the limit is
// a positioned error instead of a recursion without end.
TEST_F(DecorateLoad, IncludesShareTheNamespaceAndAreBounded)
{
	Mount({{{"DECORATE", "#include \"dc/a.txt\"\n"}, {"dc/a.txt", "const int DcIncluded = 5;\n"}}});
	ASSERT_EQ(ErrorOf([] { DECORATE_ParseAll(); }), "") << Printed;
	// Constant looks from the last level made, so finding the name shows that the included file's
	// symbol is reachable from the including lump.
	ASSERT_NE(Constant("DcIncluded"), nullptr);
	EXPECT_EQ(Constant("DcIncluded")->Value, 5);

	Mount({{{"DECORATE", "#include \"dc/self.txt\"\n"}, {"dc/self.txt", "\n#include \"dc/self.txt\"\n"}}});
	std::string error = ErrorOf([] { DECORATE_ParseAll(); });
	EXPECT_NE(error.find("'dc/self.txt' includes itself"), std::string::npos) << error;
	EXPECT_NE(error.find("dc/self.txt\" line 2"), std::string::npos) << error;

	// A chain of 20 distinct files: the 17th include is refused.
	FMod chain{{"DECORATE", "#include \"dc/c1.txt\"\n"}};
	// Files c1 to c19 each include the next and c20 ends the chain. DECORATE opens c1 as the first
	// include, so c17 is the seventeenth, one past the limit of 16.
	for (int i = 1; i < 20; i++)
		chain["dc/c" + std::to_string(i) + ".txt"] = "#include \"dc/c" + std::to_string(i + 1) + ".txt\"\n";
	chain["dc/c20.txt"] = "\n";
	Mount({chain});
	error = ErrorOf([] { DECORATE_ParseAll(); });
	EXPECT_NE(error.find("Includes nest deeper than 16 files at 'dc/c17.txt'"), std::string::npos) << error;

	Mount({{{"DECORATE", "#include \"dc/missing.txt\"\n"}}});
	error = ErrorOf([] { DECORATE_ParseAll(); });
	EXPECT_NE(error.find("Could not find script lump 'dc/missing.txt'"), std::string::npos) << error;
}

// A base-file lump including a name that a later file provides stops the program, unless the
// command line allows it; the same include from a later file is allowed.
TEST_F(DecorateLoad, CoreLumpOverrideIsRefused)
{
	// Both folders hold dc/core.txt, and the one mounted later wins the lookup. The two values, 1
	// and 2, tell which text was read.
	FMod core{{"DECORATE", "#include \"dc/core.txt\"\n"}, {"dc/core.txt", "const int DcCore = 1;\n"}};
	FMod mod{{"dc/core.txt", "const int DcCore = 2;\n"}};
	Mount({core, mod});
	std::string error = ErrorOf([] { DECORATE_ParseAll(); });
	// The flags outlast the caught error, so they are cleared by hand before the test parses
	// again.
	HasFatalError = false;
	InFatalError = false;
	// Index 1 is the second folder mounted, the one whose lump took the core name.
	const std::string modpath = fileSystem.GetResourceFileFullName(1);
	EXPECT_EQ(error, "File " + modpath + " is overriding core lump dc/core.txt.");

	// Options are looked for after the program's name.
	if (ProgramArgs.NumArgs() == 0) ProgramArgs.AppendArg("test_gamedata");
	ProgramArgs.AppendArg("-allowdecoratecrossincludes");
	error = ErrorOf([] { DECORATE_ParseAll(); });
	// The argument list is shared by the whole process, so the option is taken out before the last
	// case, which has to pass without it.
	ProgramArgs.RemoveOption("-allowdecoratecrossincludes");
	EXPECT_EQ(error, "") << Printed;
	// With the option the include goes through and reads the mod's text, not the base file's.
	EXPECT_EQ(Constant("DcCore")->Value, 2);

	// Here the including lump is in file 1 and not in the base file 0, so the same name coming
	// from file 2 is accepted.
	Mount({FMod{{"dc/x.txt", "\n"}}, FMod{{"DECORATE", "#include \"dc/core.txt\"\n"}}, mod});
	EXPECT_EQ(ErrorOf([] { DECORATE_ParseAll(); }), "") << Printed;
}

// The colon may stand alone, be attached to either name or join both; no parent means Actor.
TEST_F(DecorateLoad, HeaderForms)
{
	ASSERT_EQ(Parse("actor DcBase {}\n"
	                "actor DcH1 : DcBase {}\n"
	                "actor DcH2: DcBase 3001 {}\n"
	                "actor DcH3 :DcBase 0 {}\n"
	                "actor DcH4:DcBase -1 {}\n"
	                "ACTOR DcH5 replaces DcBase 32767 {}\n"),
	          "")
	    << Printed;
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;
	PClassInfo *base = PClassInfo::FindClass("DcBase");
	ASSERT_NE(base, nullptr);
	EXPECT_EQ(base->ParentClass, GetActorBaseClass());
	EXPECT_TRUE(base->bDecorateClass);
	// Both 0 and -1 end up as -1, meaning no editor number, and 32767 is the highest one accepted.
	struct
	{
		const char *Name;
		int EdNum;
	} cases[] = {{"DcH1", -1}, {"DcH2", 3001}, {"DcH3", -1}, {"DcH4", -1}, {"DcH5", 32767}};
	for (const auto &c : cases)
	{
		PClassInfo *cls = PClassInfo::FindClass(c.Name);
		ASSERT_NE(cls, nullptr) << c.Name;
		EXPECT_EQ(cls->GetActorInfo()->DoomEdNum, c.EdNum) << c.Name;
		// DcH5 only replaces DcBase and names no parent, so it derives from Actor like DcBase
		// itself.
		EXPECT_EQ(cls->ParentClass, std::string(c.Name) == "DcH5" ? GetActorBaseClass() : base) << c.Name;
		// The mod has a single lump, so lump 0 is the source that every class must record.
		EXPECT_EQ(std::string(cls->SourceLumpName.GetChars()), fileSystem.GetLumpFullPath(0).GetText());
	}
	// The "replaces" clause is stored with the replaced class, which now leads to DcH5.
	EXPECT_EQ(base->GetReplacement(nullptr, false), PClassInfo::FindClass("DcH5"));
}

TEST_F(DecorateLoad, HeaderErrors)
{
	// Every row is read to its end without a raised error. Only the unknown replaced class expects
	// a count of 0, which makes it the warning row.
	struct
	{
		const char *Text;
		const char *Message;
		int Errors;
	} cases[] = {
	    {"actor DcE1 : DcNoSuchParent {}\n", "Parent type 'DcNoSuchParent' not found in DcE1", 1},
	    {"actor DcE2 : Thinker {}\n", "Parent type 'Thinker' is not an actor in DcE2", 1},
	    {"actor DcE3 replaces DcE3 {}\n", "Cannot replace class DcE3 with itself", 1},
	    {"actor DcE4 40000 {}\n", "DoomEdNum must be in the range [-1,32767]", 1},
	    {"actor DcE5 native {}\n", "Cannot define native classes in DECORATE", 1},
	    {"actor DcE6 replaces DcNoSuchClass {}\n", "Replaced type 'DcNoSuchClass' not found for DcE6", 0},
	};
	for (const auto &c : cases)
	{
		ScriptErrorCount = 0;
		// The warning row below checks that "Script error" is absent, which text left from the
		// earlier rows would break.
		Printed.clear();
		EXPECT_EQ(Parse(c.Text), "") << c.Text;
		EXPECT_EQ(ScriptErrorCount, c.Errors) << c.Text << Printed;
		EXPECT_TRUE(PrintedHas(c.Message)) << c.Text << Printed;
		// An uncounted message is a warning: an error's header would send a mod author looking for
		// an error that stops nothing.
		if (c.Errors == 0)
		{
			EXPECT_TRUE(PrintedHas("Script warning") && !PrintedHas("Script error")) << c.Text << Printed;
		}
	}
	// A counted header error still makes the class: a missing parent falls back to Actor, and a
	// number out of range falls back to -1.
	EXPECT_EQ(PClassInfo::FindClass("DcE1")->ParentClass, GetActorBaseClass());
	EXPECT_EQ(PClassInfo::FindClass("DcE4")->GetActorInfo()->DoomEdNum, -1);
}

// A second definition of a name is renamed with a warning, or is an error with strictdecorate;
// a third one in the same lump is fatal.
TEST_F(DecorateLoad, DuplicateClasses)
{
	Mount({{{"DECORATE", "actor DcDup { painchance 10 }\nactor DcDup { painchance 20 }\n"}}});
	const std::string path = fileSystem.GetLumpFullPath(0).GetText();
	// Builds the expected new name from the class name, an "@" and the lump's full path, with each
	// colon in the path turned into another "@".
	std::string renamed = "DcDup@" + path;
	for (char &c : renamed)
	{
		if (c == ':') c = '@';
	}
	ASSERT_EQ(ErrorOf([] { DECORATE_ParseAll(); }), "") << Printed;
	EXPECT_EQ(ScriptErrorCount, 0);
	EXPECT_TRUE(
	    PrintedHas("Tried to define class 'DcDup' more than once. Renaming class to '" + renamed + "'"))
	    << Printed;
	ASSERT_NE(Defaults(renamed.c_str()), nullptr);
	// The first definition keeps the plain name and its 10; the second goes to the renamed class
	// with 20, so neither overwrites the other.
	EXPECT_EQ(Defaults("DcDup")->PainChance, 10);
	EXPECT_EQ(Defaults(renamed.c_str())->PainChance, 20);

	Mount({{{"DECORATE", "actor DcDupS {}\nactor DcDupS {}\n"}}});
	*strictdecorate = true;
	EXPECT_EQ(ErrorOf([] { DECORATE_ParseAll(); }), "");
	// In strict mode the duplicate is counted but not raised, so the lump is still read to its
	// end.
	EXPECT_EQ(ScriptErrorCount, 1);
	EXPECT_TRUE(PrintedHas("Tried to define class 'DcDupS' more than once.")) << Printed;
	*strictdecorate = false;

	// Runs with strictdecorate off again, so the second definition is only renamed and the raised
	// error comes from the third.
	std::string error = Parse("actor DcDup3 {}\nactor DcDup3 {}\nactor DcDup3 {}\n");
	EXPECT_NE(error.find("Tried to define class 'DcDup3' more than twice in the same file."),
	          std::string::npos)
	    << error;
}

TEST_F(DecorateLoad, PropertiesAndFlags)
{
	// Items apply in the order written: -SHOOTABLE comes after both Monster and +SHOOTABLE and
	// therefore wins. The flag with the "Actor." prefix must reach the same bit as a bare one.
	ASSERT_EQ(Parse("actor DcProps\n{\n"
	                "  Monster\n  PainChance 75\n  Gravity 0.5\n  Scale 0.3\n  DamageType \"Ice\"\n"
	                "  DamageFactor \"Fire\", 0.5\n  DamageFactor 0.25\n"
	                "  +SOLID +SHOOTABLE -SHOOTABLE +FLOAT\n  +Actor.NOGRAVITY\n"
	                "}\n"),
	          "")
	    << Printed;
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;
	AActor *d = Defaults("DcProps");
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->PainChance, 75);
	EXPECT_EQ(d->Gravity, 0.5);
	// The value passes through single precision, and 0.3 has no exact binary form, so comparing
	// with the double 0.3 would fail. The 0.5 and 0.25 elsewhere are exact in both.
	EXPECT_EQ(d->Scale.X, double(0.3f));
	EXPECT_EQ(d->DamageType, FName("Ice"));
	// The factor without a type sets the actor's own field, while the one given for "Fire" goes
	// into the per-type list searched below.
	EXPECT_EQ(d->DamageFactor, 0.25);
	EXPECT_TRUE(d->flags & AF1_SOLID);
	EXPECT_FALSE(d->flags & AF1_SHOOTABLE);
	EXPECT_TRUE(d->flags & AF1_FLOAT);
	EXPECT_TRUE(d->flags & AF1_NOGRAVITY);
	// The "Monster" combination property sets its flags.
	EXPECT_TRUE(d->flags & AF1_COUNTKILL);
	const auto &factors = PClassInfo::FindClass("DcProps")->GetActorInfo()->DamageFactors;
	// The list is searched for the pair and its size is not checked, so further entries would not
	// fail the test.
	bool fire = false;
	for (const auto &[type, factor] : factors)
		fire |= type == FName("Fire") && factor == 0.5;
	EXPECT_TRUE(fire);
}

// A damage expression becomes the class's damage function; a plain number in a child clears the
// function it would inherit.
TEST_F(DecorateLoad, DamageExpressionsBecomeDamageFunctions)
{
	ASSERT_EQ(Parse("actor DcDamage\n{\n  damage (3 + 4)\n}\n"
	                "actor DcPlainDamage : DcDamage\n{\n  damage 5\n}\n"),
	          "")
	    << Printed;
	// Reading the lump only queues the expression; it has to be built before the call below can
	// run it.
	FunctionBuildList.Build();
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;
	AActor *d = Defaults("DcDamage");
	ASSERT_NE(d, nullptr);
	// The value -1 stands in the plain field while a damage function is set.
	EXPECT_EQ(d->Damage, -1);
	ASSERT_NE(d->DamageFunc, nullptr);
	int result = 0;
	// A null self is enough here, because 3 + 4 uses no member of the actor.
	VMValue self(nullptr);
	VMReturn ret(&result);
	VMCall(d->DamageFunc, &self, 1, &ret, 1);
	EXPECT_EQ(result, 7);
	AActor *plain = Defaults("DcPlainDamage");
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->Damage, 5);
	// Without clearing the inherited pointer, the child would hold both its own 5 and the parent's
	// function.
	EXPECT_EQ(plain->DamageFunc, nullptr);
}

TEST_F(DecorateLoad, BodyErrors)
{
	// The ninth message below holds the name "DcBody9", which comes from that row's position
	// counted from 0. A row added or removed above it changes the name and breaks the match.
	struct
	{
		const char *Body;
		const char *Raised; // "" for a counted error
		const char *Message;
	} cases[] = {
	    {"+DCNOSUCHFLAG", "", "\"DCNOSUCHFLAG\" is an unknown flag"},
	    {"+Actor.DCNOSUCHFLAG", "", "\"Actor.DCNOSUCHFLAG\" is an unknown flag"},
	    // The values of a property of another class are not read.
	    {"Powerup.Duration", "", "'powerup.duration' requires an actor of type 'Inventory'"},
	    {"Powerup.Duration 5", "Unexpected '5' in definition of", ""},
	    {"DcBogus 5", "'dcbogus' is an unknown actor property", ""},
	    {"Gravity \"lots\"", "Bad numeric constant \"lots\"", ""},
	    {"Spawn Bogus", "", "Invalid state assignment"},
	    {"var string user_s;", "", "User variables must be of type 'int' or 'float'"},
	    {"var int count;", "", "User variable names must begin with \"user_\""},
	    // A taken name leaves the rest of the declaration to be read as body items.
	    {"var int user_twice; var int user_twice", "", "'user_twice' is already defined in 'DcBody9' or one"},
	    {"var int user_again; var int user_again;", "Unexpected ';'", ""},
	    {"var int user_arr[0];", "", "Array size must be positive"},
	    {"var int user_big[100000000];", "", "Array size must be positive"},
	    {"42", "Unexpected", ""},
	};
	int index = 0;
	for (const auto &c : cases)
	{
		ScriptErrorCount = 0;
		// Each row gets a class of its own, so no row meets a name defined by an earlier one.
		std::string cls = "DcBody" + std::to_string(index++);
		std::string raised = Parse("actor " + cls + "\n{\n" + c.Body + "\n}\n");
		// For a raised error only its text is compared; the exact count of 1 holds just for the
		// rows that are read to their end.
		if (*c.Raised != 0)
			EXPECT_NE(raised.find(c.Raised), std::string::npos) << c.Body << "\n" << raised;
		else
		{
			EXPECT_EQ(raised, "") << c.Body;
			EXPECT_EQ(ScriptErrorCount, 1) << c.Body << Printed;
			EXPECT_TRUE(PrintedHas(c.Message)) << c.Body << Printed;
		}
	}
}

// User variables become fields of the class, arrays of the given size.
TEST_F(DecorateLoad, UserVariables)
{
	// Painchance comes after the declarations in the same body, so its value of 9 also shows that
	// reading goes on behind the array's semicolon.
	ASSERT_EQ(Parse("actor DcUser { var int user_count; var float user_speeds[4]; painchance 9 }\n"), "")
	    << Printed;
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;
	PClassInfo *cls = PClassInfo::FindClass("DcUser");
	auto *count = dynamic_cast<PField *>(cls->FindSymbol(FName("user_count"), false));
	auto *speeds = dynamic_cast<PField *>(cls->FindSymbol(FName("user_speeds"), false));
	ASSERT_NE(count, nullptr);
	ASSERT_NE(speeds, nullptr);
	EXPECT_EQ(count->Type, BuiltinSInt32);
	auto *array = dynamic_cast<PArray *>(speeds->Type);
	ASSERT_NE(array, nullptr);
	EXPECT_EQ(array->ElementCount, 4u);
	// A float user variable is stored as a double, so four elements take 32 bytes from the field's
	// offset, and the class must have grown to cover them. The check allows a larger size.
	EXPECT_GE(cls->Size, speeds->Offset + 4 * sizeof(double));
	EXPECT_EQ(Defaults("DcUser")->PainChance, 9);
}

// A DECORATE actor derives from a KScript actor and sets its script property; a parent of a
// newer language version is refused.
TEST_F(DecorateLoad, DecorateActorsInheritKScriptActors)
{
	Mount({{{"KSCRIPT", "version \"4.13\"\n"
	                    "class DcKsBase : Actor { int kvalue; name kname; property KValue: kvalue, kname; }\n"
	                    "class DcKsNew : Actor version(\"2.1\") {}\n"},
	        {"DECORATE", "actor DcFromKs : DcKsBase { DcKsBase.KValue 7, \"Seven\" }\n"
	                     "actor DcFromNew : DcKsNew {}\n"}}});
	// The script classes must exist first, because DECORATE looks up its parents by name.
	ASSERT_EQ(ErrorOf([] { ParseScripts(); }), "") << Printed;
	ASSERT_EQ(ErrorOf([] { DECORATE_ParseAll(); }), "") << Printed;
	// The one error belongs to DcFromNew; DcFromKs must come through the same lump without any.
	EXPECT_EQ(ScriptErrorCount, 1) << Printed;
	EXPECT_TRUE(PrintedHas("Parent class DcKsNew of DcFromNew not accessible to DECORATE")) << Printed;
	PClassInfo *cls = PClassInfo::FindClass("DcFromKs");
	ASSERT_NE(cls, nullptr);
	EXPECT_EQ(cls->ParentClass, PClassInfo::FindClass("DcKsBase"));
	// The fields belong to DcKsBase, so the search must include the parents, which the true
	// argument asks for.
	auto *kvalue = dynamic_cast<PField *>(cls->FindSymbol(FName("kvalue"), true));
	auto *kname = dynamic_cast<PField *>(cls->FindSymbol(FName("kname"), true));
	ASSERT_NE(kvalue, nullptr);
	ASSERT_NE(kname, nullptr);
	// The variables have no C++ member, so they are read as raw bytes at the field's offset in the
	// child's defaults. The property fills its fields in declaration order, 7 first and the name
	// second.
	EXPECT_EQ(*reinterpret_cast<int *>(cls->Defaults + kvalue->Offset), 7);
	// A name variable holds an integer index, which is turned back into a name for the comparison.
	EXPECT_EQ(FName(ENamedName(*reinterpret_cast<int *>(cls->Defaults + kname->Offset))), FName("Seven"));
}

// Old-style definitions: the frame texts give the states, their durations and full-bright marks.
TEST_F(DecorateLoad, OldStyleFrames)
{
	ASSERT_EQ(Parse("DcOldPlain { Sprite DCOP Frames \"A\" DoomEdNum 4001 Radius 16 Solid }\n"
	                "Projectile DcOldShot\n{\n Sprite DCOS\n Frames \"3:AB*,10:C\"\n Speed 20\n Damage 5\n"
	                " DamageType Fire\n}\n"),
	          "")
	    << Printed;
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;

	PClassInfo *plain = PClassInfo::FindClass("DcOldPlain");
	ASSERT_NE(plain, nullptr);
	const ActorInfo *info = plain->GetActorInfo();
	EXPECT_EQ(info->DoomEdNum, 4001);
	ASSERT_EQ(info->NumOwnedStates, 1);
	// A single frame without a rate never times out, which a duration of -1 stands for.
	EXPECT_EQ(info->OwnedStates[0].Tics, -1);
	FName spawn("Spawn");
	EXPECT_EQ(plain->FindState(1, &spawn), &info->OwnedStates[0]);
	EXPECT_TRUE(Defaults("DcOldPlain")->flags & AF1_SOLID);
	EXPECT_EQ(Defaults("DcOldPlain")->radius, 16);

	PClassInfo *shot = PClassInfo::FindClass("DcOldShot");
	ASSERT_NE(shot, nullptr);
	info = shot->GetActorInfo();
	ASSERT_EQ(info->NumOwnedStates, 3);
	// From "3:AB*,10:C" the rate 3 holds for A and B, and 10 for C. The star marks B as
	// full-bright, and the mark is still in force for C in the next group.
	const int tics[] = {3, 3, 10};
	const bool bright[] = {false, true, true};
	for (int i = 0; i < 3; i++)
	{
		const FState &s = info->OwnedStates[i];
		EXPECT_EQ(s.Tics, tics[i]) << i;
		EXPECT_EQ(s.Frame, i) << i;
		EXPECT_EQ((s.StateFlags & STF_FULLBRIGHT) != 0, bright[i]) << i;
		// The modulo sends the last state back to the first, so the spawn frames form a loop.
		EXPECT_EQ(s.NextState, &info->OwnedStates[(i + 1) % 3]) << i;
	}
	FName death("Death");
	// No DeathFrames were given, so the label must not exist.
	EXPECT_EQ(shot->FindState(1, &death, true), nullptr);
	AActor *d = Defaults("DcOldShot");
	// Both bits must come from the word "Projectile", as the body names neither.
	EXPECT_TRUE((d->flags & (AF1_MISSILE | AF1_DROPOFF)) == (AF1_MISSILE | AF1_DROPOFF));
	EXPECT_EQ(d->Speed, 20);
	EXPECT_EQ(d->Damage, 5);
	EXPECT_EQ(d->DamageType, FName("Fire"));
}

TEST_F(DecorateLoad, OldStyleErrors)
{
	// These errors are all raised, so each lump stops at its first one. The rate rows cover a
	// number above 65534 and a missing number before the colon.
	struct
	{
		const char *Text;
		const char *Message;
	} cases[] = {
	    {"DcOld1 { Sprite ABCDE Frames \"A\" }", "Sprite name must be exactly four characters long"},
	    {"DcOld2 { Frames \"70000:A\" }", "Rates must be in the range [0,65534]"},
	    {"DcOld3 { Frames \":A\" }", "Rates must be in the range [0,65534]"},
	    {"DcOld4 { Frames \"*A\" }", "* must come after a frame"},
	    {"DcOld5 { Frames \"a\" }", "Frames must be A-Z, [, \\, or ]"},
	    {"DcOld6 { Radius 3 }", "DcOld6 does not define any animation frames"},
	    {"DcOld7 { DoomEdNum 40000 Frames \"A\" }", "DoomEdNum must be in the range [-1,32767]"},
	    {"DcOld8 { SpawnNum 256 Frames \"A\" }", "SpawnNum must be in the range [0,255]"},
	    {"DcOld9 { Translation1 3 Frames \"A\" }", "Translation1 must be in the range [0,2]"},
	    {"DcOld10 { *Frames \"A\" }", "Bad syntax."},
	    {"Breakable DcOld11 { Frames \"A\" }", "DcOld11 does not have a DeathFrames definition"},
	    {"Breakable DcOld12 { Frames \"A\" DeathFrames \"B\" IceDeathFrames \"C\" GenericIceDeath }",
	     "You cannot use IceDeathFrames and GenericIceDeath together"},
	};
	for (const auto &c : cases)
	{
		std::string raised = Parse(c.Text);
		EXPECT_NE(raised.find(c.Message), std::string::npos) << c.Text << "\n" << raised;
	}
	// A misspelt keyword is taken for a flag name.
	ScriptErrorCount = 0;
	// Nothing is raised: the frames are valid and the unknown word is only counted, unlike the
	// rows above.
	EXPECT_EQ(Parse("DcOld13 { Frames \"A\" Sollid }"), "");
	EXPECT_EQ(ScriptErrorCount, 1);
	EXPECT_TRUE(PrintedHas("\"Sollid\" is an unknown flag")) << Printed;
}

// The DECORATE step runs inside the actor load, after the KScript lumps; its counted errors stop
// the load with their count.
TEST_F(DecorateLoad, LoadActorsCountsDecorateErrors)
{
	Mount({{{"DECORATE", "actor DcLoadA { +DCNOFLAG1 +DCNOFLAG2 }\n"}}});
	// Neither unknown flag stops the lump, so both are found in one run and the load stops
	// afterwards with the sum.
	EXPECT_EQ(ErrorOf([] { LoadActors(); }), "2 errors while parsing DECORATE scripts") << Printed;
	// DECORATE's optional errors follow the setting, not the strict KScript compile before it.
	EXPECT_FALSE(ScriptStrictDeclarations);
	// With a KScript body error beside a DECORATE one the count is DECORATE's message still.
	Mount({{{"KSCRIPT", "version \"4.13\"\nclass DcLoadMixed : Actor { void F() { int x = dcnosuch; } }\n"},
	        {"DECORATE", "actor DcLoadC { +DCNOFLAG3 }\n"}}});
	// One error comes from the script body and one from the flag; the count is shared, which gives
	// 2.
	EXPECT_EQ(ErrorOf([] { LoadActors(); }), "2 errors while parsing DECORATE scripts") << Printed;

	Mount({{{"KSCRIPT", "version \"4.13\"\nclass DcLoadKs : Actor {}\n"},
	        {"DECORATE", "actor DcLoadB : DcLoadKs 3002 {}\nactor DcLoadB {}\n"}}});
	*strictdecorate = true;
	// The duplicate is an error only because strictdecorate is on. The message has no singular
	// form, so a count of 1 still reads "1 errors".
	EXPECT_EQ(ErrorOf([] { LoadActors(); }), "1 errors while parsing DECORATE scripts") << Printed;
	EXPECT_TRUE(ScriptStrictDeclarations);
	*strictdecorate = false;
	// The first DcLoadB and its script parent are still registered although the load ended with an
	// error.
	EXPECT_EQ(PClassInfo::FindClass("DcLoadB")->ParentClass, PClassInfo::FindClass("DcLoadKs"));
}

// Constant values are expressions; a later lump sees the constants of an earlier file through the
// chained namespace levels.
TEST_F(DecorateLoad, ConstantExpressionsSeeEarlierLumps)
{
	Mount({{{"DECORATE", "const int DcFirst = 2 * 3 + 1;\n"}},
	       {{"DECORATE", "const float DcSecond = DcFirst / 2;\nenum { DcAfter = DcFirst, DcNext };\n"}}});
	ASSERT_EQ(ErrorOf([] { DECORATE_ParseAll(); }), "") << Printed;
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;
	ASSERT_NE(Constant("DcSecond"), nullptr);
	// Both operands are integers, so 7 / 2 is divided as integers to 3 before it is stored as a
	// float; 3.5 would mean the conversion came too early.
	EXPECT_EQ(Constant("DcSecond")->Float, 3.0);
	EXPECT_EQ(Constant("DcFirst")->Value, 7);
	// The enumeration starts at DcFirst, which is 7, so the next entry is 8.
	EXPECT_EQ(Constant("DcNext")->Value, 8);
}

// A state name used as a property: 0 clears the label, PARENT takes the parent's state plus an
// offset that must stay inside the parent's states.
TEST_F(DecorateLoad, StateLabelAssignments)
{
	// The parent owns five states, Spawn at 0 and Death at 1 to 4. Death + 2 is state 3 and is
	// accepted, while Death + 9 would be state 10 and is counted as the single error.
	ASSERT_EQ(Parse("actor DcLabelParent\n{\n States\n {\n Spawn:\n  DCLP A 1\n  Loop\n"
	                " Death:\n  DCLP BCDE 2\n  Stop\n }\n}\n"
	                "actor DcLabelChild : DcLabelParent\n{\n Death PARENT Death + 2\n Spawn 0\n}\n"
	                "actor DcLabelFar : DcLabelParent { Death PARENT Death + 9 }\n"),
	          "")
	    << Printed;
	EXPECT_EQ(ScriptErrorCount, 1) << Printed;
	EXPECT_TRUE(PrintedHas("Attempt to get invalid state from actor DcLabelParent")) << Printed;
	FName death("Death"), spawn("Spawn");
	PClassInfo *parent = PClassInfo::FindClass("DcLabelParent");
	PClassInfo *child = PClassInfo::FindClass("DcLabelChild");
	ASSERT_NE(parent->FindState(1, &death), nullptr);
	// The child's label points into the parent's own state array and not at a copy, so the
	// pointers can be compared.
	EXPECT_EQ(child->FindState(1, &death), parent->FindState(1, &death) + 2);
	EXPECT_EQ(child->FindState(1, &spawn, true), nullptr);
	// A refused assignment leaves the label without a state and does not fall back to the parent's
	// Death.
	EXPECT_EQ(PClassInfo::FindClass("DcLabelFar")->FindState(1, &death, true), nullptr);
}

// The old fixed-keyword form gives the same states as the ACTOR form written out by hand.
TEST_F(DecorateLoad, OldStyleMatchesTheActorForm)
{
	// The second pair gives its spawn frames no rate in the old form and 4 in the written form, so
	// several frames without a rate must default to 4 tics.
	ASSERT_EQ(Parse("DcEqOld { Sprite DCEQ Frames \"3:AB*,10:C\" }\n"
	                "actor DcEqNew\n{\n States\n {\n Spawn:\n  DCEQ A 3\n  DCEQ B 3 Bright\n"
	                "  DCEQ C 10 Bright\n  Loop\n }\n}\n"
	                "Projectile DcEqShotOld { Sprite DCES Frames \"AB\" DeathFrames \"2:CD\" }\n"
	                "actor DcEqShotNew\n{\n +MISSILE +DROPOFF\n States\n {\n Spawn:\n"
	                "  DCES AB 4\n  Loop\n Death:\n  DCES CD 2\n  Stop\n }\n}\n"),
	          "")
	    << Printed;
	EXPECT_EQ(ScriptErrorCount, 0) << Printed;
	const char *pairs[][2] = {{"DcEqOld", "DcEqNew"}, {"DcEqShotOld", "DcEqShotNew"}};
	for (const auto &pair : pairs)
	{
		PClassInfo *oldcls = PClassInfo::FindClass(pair[0]);
		PClassInfo *newcls = PClassInfo::FindClass(pair[1]);
		ASSERT_NE(oldcls, nullptr) << pair[0];
		ASSERT_NE(newcls, nullptr) << pair[1];
		const ActorInfo *o = oldcls->GetActorInfo();
		const ActorInfo *n = newcls->GetActorInfo();
		ASSERT_EQ(o->NumOwnedStates, n->NumOwnedStates) << pair[0];
		// The two classes keep their states in separate arrays, so pointers are turned into
		// positions before they are compared. Null, as after Stop, becomes -1.
		auto index = [](const ActorInfo *info, const FState *s)
		{ return s ? int(s - info->OwnedStates) : -1; };
		for (int i = 0; i < o->NumOwnedStates; i++)
		{
			const FState &a = o->OwnedStates[i];
			const FState &b = n->OwnedStates[i];
			EXPECT_EQ(a.sprite, b.sprite) << pair[0] << " " << i;
			EXPECT_EQ(a.Frame, b.Frame) << pair[0] << " " << i;
			EXPECT_EQ(a.Tics, b.Tics) << pair[0] << " " << i;
			EXPECT_EQ(a.StateFlags & STF_FULLBRIGHT, b.StateFlags & STF_FULLBRIGHT) << pair[0] << " " << i;
			EXPECT_EQ(index(o, a.NextState), index(n, b.NextState)) << pair[0] << " " << i;
			EXPECT_EQ(a.ActionFunc, b.ActionFunc) << pair[0] << " " << i;
		}
		// The first pair has no Death label; both sides then give -1 and agree.
		for (const char *label : {"Spawn", "Death"})
		{
			FName name(label);
			EXPECT_EQ(index(o, oldcls->FindState(1, &name, true)),
			          index(n, newcls->FindState(1, &name, true)))
			    << pair[0] << " " << label;
		}
		AActor *od = reinterpret_cast<AActor *>(oldcls->Defaults);
		AActor *nd = reinterpret_cast<AActor *>(newcls->Defaults);
		// The whole flag word is compared, so a bit set by only one of the two forms would fail.
		EXPECT_EQ(od->flags, nd->flags) << pair[0];
	}
}

// Flag combinations name the table's entries or give the number itself.
TEST_F(DecorateLoad, FlagCombinations)
{
	ASSERT_EQ(Parse("actor DcAct1 { Activation THINGSPEC_Activate | THINGSPEC_Switch }\n"
	                "actor DcAct2 { Activation (THINGSPEC_ThingActs|THINGSPEC_ClearSpecial) }\n"
	                "actor DcAct3 { Activation 6 }\n"),
	          "")
	    << Printed;
	// The named bits are joined with or, 0x100 and 0x400 giving 0x500; the second actor shows that
	// parentheses and missing spaces change nothing.
	EXPECT_EQ(Defaults("DcAct1")->activationtype, 0x100 | 0x400);
	EXPECT_EQ(Defaults("DcAct2")->activationtype, 0x1 | 0x20);
	EXPECT_EQ(Defaults("DcAct3")->activationtype, 6);
	std::string error = Parse("actor DcAct4 { Activation THINGSPEC_Nonsense }\n");
	EXPECT_NE(error.find("THINGSPEC_Nonsense"), std::string::npos) << error;
}

TEST_F(DecorateLoad, ALongOperatorChainIsRefusedAtItsPosition)
{
	// Gives each run its own constant name, so a repeated parse does not report a redefinition.
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    std::string text = "\nconst int DcChain" + std::to_string(unit++) + " = 1";
		    // Room for two characters per "+1" and for the declaration around them, so appending
		    // does not regrow the string inside the measured work.
		    text.reserve(size_t(n) * 2 + 40);
		    for (int i = 1; i < n; i++)
			    text += "+1";
		    const std::string error = Parse(text + ";\n");
		    EXPECT_NE(error.find("line 2:\nCode nested too deeply"), std::string::npos) << error;
	    },
	    300000);
	// A chain of 999 additions is still accepted, and its value, 1 + 999 * 2 = 1999, shows that
	// every term was counted.
	std::string shortChain = "const int DcShortChain = 1";
	for (int i = 0; i < 999; i++)
		shortChain += "+2";
	ASSERT_EQ(Parse(shortChain + ";\n"), "") << Printed;
	ASSERT_NE(Constant("DcShortChain"), nullptr);
	EXPECT_EQ(Constant("DcShortChain")->Value, 1999);
}

TEST_F(DecorateLoad, IncludeFanOutIsBoundedByAnInclusionBudget)
{
	ExpectLinearGrowth(
	    [&](int fanOut)
	    {
		    FMod tree{{"DECORATE", "#include \"dc/f1.txt\"\n"}};
		    // Each of f1 to f14 includes the next file fanOut times and f15 is the leaf. The chain
		    // is 15 deep, below the depth limit of 16, so only the budget can stop it; with a
		    // fan-out of 8 the leaf alone would be read 8 to the power of 14 times.
		    for (int level = 1; level < 15; level++)
		    {
			    std::string text;
			    for (int i = 0; i < fanOut; i++)
				    text += "#include \"dc/f" + std::to_string(level + 1) + ".txt\"\n";
			    tree["dc/f" + std::to_string(level) + ".txt"] = text;
		    }
		    tree["dc/f15.txt"] = "const int DcLeaf = 1;\n";
		    Mount({tree});
		    const std::string error = ErrorOf([] { DECORATE_ParseAll(); });
		    // The file name is left open because the level at which the budget runs out depends on
		    // the fan-out.
		    EXPECT_NE(error.find("More than 4096 inclusions at 'dc/f"), std::string::npos) << error;
	    },
	    8, 1.0);
	// Including one file several times within the budget is still allowed.
	Mount({{{"DECORATE", "#include \"dc/twice.txt\"\n#include \"dc/twice.txt\"\n"},
	        {"dc/twice.txt", "const int DcTwice = 2;\n"}}});
	// The second inclusion defines the constant again, which is a counted error and not a raised
	// one, so the parse still reaches its end.
	EXPECT_EQ(ErrorOf([] { DECORATE_ParseAll(); }), "") << Printed;
}

TEST_F(DecorateLoad, ALongInheritanceChainLoadsInLinearTime)
{
	int unit = 0;
	ExpectLinearGrowth(
	    [&](int n)
	    {
		    // A new prefix for each run keeps its classes from being taken as duplicates of an
		    // earlier run's.
		    const std::string p = "DcLine" + std::to_string(unit++) + "_";
		    std::string text = "actor " + p + "0 { Health 7 }\n";
		    for (int i = 1; i < n; i++)
			    text += "actor " + p + std::to_string(i) + " : " + p + std::to_string(i - 1) + " { }\n";
		    // The printed text is cut to 300 characters, as a chain this long could fill the
		    // report with messages.
		    ASSERT_EQ(Parse(text), "") << Printed.substr(0, 300);
		    AActor *last = Defaults((p + std::to_string(n - 1)).c_str());
		    ASSERT_NE(last, nullptr);
		    // Only class 0 sets the health, so the last one can have 7 only if the defaults were
		    // handed down through every link.
		    EXPECT_EQ(last->health, 7);
	    },
	    2000);
}
