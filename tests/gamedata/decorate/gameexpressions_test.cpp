// The game's expression nodes compiled from KScript by the real compiler: class defaults,
// GetDefaultByType, line specials as names and calls, the game's `new` and the Morph override
// rule.
#include <gtest/gtest.h>

#include <string>

#include "framework/scriptruntime/objects/actordefservice.h"
#include "framework/console/cvars.h"
#include "gametest.h"
#include "declaredcvars.h"

// The cvar is defined elsewhere. The thinker test switches it on for one call, and only after
// RegisterDeclaredCVarsOnce has run.
EXTERN_CVAR(Bool, vm_warnthinkercreation);

using namespace GameTest;

namespace
{
	// Pairs a source that must be refused with text its report must hold. Messages ending in a
	// newline take in the end of the line: that tells the plain "requires an actor class type"
	// from the longer form that goes on with ", but got".
	struct FReportCase
	{
		const char *Source;
		const char *Message;
	};

	// Creates a bare object of the class, with no level involved. The caller owns it and ends it
	// with Destroy, as both tests that use it do.
	DObject *Make(PClassInfo *cls)
	{
		DObject *obj = cls->CreateNew();
		return obj;
	}
} // namespace

// The object's hp is 7 and the class default is 42, so each function must return 42. A 7 would
// show that the object was read in place of its class defaults.
TEST(GameExpressions, DefaultReadsTheClassDefaultsEveryWay)
{
	PrepareActorRoot();
	GameUnit u;
	ASSERT_EQ(CompileGame(u, "class DefMon : Actor\n{\n"
	                         "\tint hp;\n"
	                         "\tint Mine() { return Default.hp; }\n"
	                         "\tstatic int Other(DefMon m) { return m.Default.hp; }\n"
	                         "\tstatic int ByName() { return GetDefaultByType(\"DefMon\").hp; }\n"
	                         "\tstatic int ByNameLiteral() { return GetDefaultByType('DefMon').hp; }\n"
	                         "\tstatic int ByClass(Class<DefMon> c) { return GetDefaultByType(c).hp; }\n"
	                         "}\n"),
	          0)
	    << Printed;
	PClassInfo *cls = u.ClassOf("DefMon");
	ASSERT_NE(cls, nullptr);
	// The defaults must be set up before the test writes hp into them below.
	InitializeActorDefaults(cls);
	DObject *mon = Make(cls);
	*IntField(cls, mon, "hp") = 7;
	*IntField(cls, cls->Defaults, "hp") = 42;
	EXPECT_EQ(RunGame(Method(u, "DefMon", "Mine"), {VMValue(mon)}), 42);
	EXPECT_EQ(RunGame(Method(u, "DefMon", "Other"), {VMValue(mon)}), 42);
	// The same class is reached through a string, a name literal and a class value. The last
	// arrives as a parameter, so the compiler can't settle it from the source text.
	EXPECT_EQ(RunGame(Method(u, "DefMon", "ByName"), {}), 42);
	EXPECT_EQ(RunGame(Method(u, "DefMon", "ByNameLiteral"), {}), 42);
	EXPECT_EQ(RunGame(Method(u, "DefMon", "ByClass"), {VMValue(static_cast<void *>(cls))}), 42);
	mon->Destroy();
}

TEST(GameExpressions, DefaultAndGetDefaultByTypeReportWhatTheyCannotRead)
{
	// The first case is an actor, but a static function has no self to take defaults from. The
	// next two read Default on plain classes, through self and through a parameter. The other four
	// give GetDefaultByType a class that isn't an actor, a string known only at run time, an
	// integer, and a class type too wide to promise an actor.
	const FReportCase cases[] = {
	    {"class DefA : Actor { int hp; static int F() { return Default.hp; } }",
	     "Unable to access class defaults from static function"},
	    {"class DefC { int F() { return Default == null; } }", "'Default' requires an actor type."},
	    {"class DefD { static bool F(DefD p) { return p.Default == null; } }",
	     "'Default' requires an actor type."},
	    {"class DefE { static bool F() { return GetDefaultByType(\"DefE\") == null; } }",
	     "GetDefaultByType() requires an actor class type, but got DefE"},
	    {"class DefF { static bool F(String s) { return GetDefaultByType(s) == null; } }",
	     "GetDefaultByType() requires an actor class type, but got \n"},
	    {"class DefG { static bool F() { return GetDefaultByType(5) == null; } }",
	     "GetDefaultByType() requires an actor class type\n"},
	    {"class DefH { static bool F(Class<Object> c) { return GetDefaultByType(c) == null; } }",
	     "GetDefaultByType() requires an actor class type\n"},
	};
	for (const FReportCase &c : cases)
	{
		ExpectGameReport(c.Source, c.Message);
	}
}

TEST(GameExpressions, LineSpecialNamesBecomeTheirNumbers)
{
	GameUnit u;
	ASSERT_EQ(CompileGame(u, "class SpecialNames { static int N() { return Door_Open + notcallable; } }"), 0)
	    << Printed;
	EXPECT_EQ(Printed.find("as line special"), std::string::npos) << Printed;
	// Door_Open is special 10, as the call test below also expects, which leaves 20 for
	// notcallable. A special that can't be called still works as a number.
	EXPECT_EQ(RunGame(Method(u, "SpecialNames", "N"), {}), 30);

	// The developer message names the special at the developer level only.
	const int level = DeveloperLevel;
	DeveloperLevel = 3;
	GameUnit v;
	const int errors = CompileGame(v, "class SpecialNamesDev { static int N() { return Teleport; } }");
	// Put back right after the compile, ahead of the checks, so that later tests run at the level
	// they expect.
	DeveloperLevel = level;
	EXPECT_EQ(errors, 0) << Printed;
	EXPECT_NE(Printed.find("Resolving name 'Teleport' as line special 70\n"), std::string::npos) << Printed;
}

// Every call ends up at TestWorld, which records the special, activator and arguments and returns
// special * 1000 + first argument. Max thus gives 10 * 1000 + 1 = 10001. Member functions pass
// self as the activator and static ones pass null.
TEST(GameExpressions, LineSpecialCallsPassTheActivatorAndFiveArguments)
{
	GameUnit u;
	ASSERT_EQ(CompileGame(u, "class CallMon : Actor\n{\n"
	                         "\tint Max() { return Door_Open(1, 2, 3); }\n"
	                         "\tint Min(int a) { return Door_Open(a, 2.75); }\n"
	                         "\tstatic int Alone() { return Thing_Count(9); }\n"
	                         "\tint Renamed() { return TeleportSpecial(4); }\n"
	                         "\tstatic int Named() { return ACS_NamedExecuteWithResult(\"myscript\", 5); }\n"
	                         "\tstatic int NamedValue(Name n) { return CallACS(n, 6); }\n"
	                         "}\n"),
	          0)
	    << Printed;
	PClassInfo *cls = u.ClassOf("CallMon");
	ASSERT_NE(cls, nullptr);
	DObject *mon = Make(cls);
	// One script function to run, the parameters it gets, and the single call TestWorld must have
	// recorded for it.
	struct FExpected
	{
		const char *Function;
		std::vector<VMValue> Params;
		int Special;
		DObject *Activator;
		std::vector<int> Args;
	};
	// A named script travels as the negative of its name's index. Equal text gives the same FName
	// index, so the test can work out the number the script code will send.
	const int script = FName("myscript").GetIndex();
	const int other = FName("otherscript").GetIndex();
	// Arguments left out are filled with zeros up to five, and a fraction is cut off: Min(8) sends
	// 8, 2, 0, 0, 0 from 8 and 2.75. TeleportSpecial reaches special 70 and CallACS reaches 84, so
	// a function's name may differ from that of the special it runs.
	const FExpected expected[] = {
	    {"Max", {VMValue(mon)}, 10, mon, {1, 2, 3, 0, 0}},
	    {"Min", {VMValue(mon), VMValue(8)}, 10, mon, {8, 2, 0, 0, 0}},
	    {"Alone", {}, 119, nullptr, {9, 0, 0, 0, 0}},
	    {"Renamed", {VMValue(mon)}, 70, mon, {4, 0, 0, 0, 0}},
	    {"Named", {}, 84, nullptr, {-script, 5, 0, 0, 0}},
	    {"NamedValue", {VMValue(other)}, 84, nullptr, {-other, 6, 0, 0, 0}},
	};
	for (const FExpected &e : expected)
	{
		SCOPED_TRACE(e.Function);
		// Emptied for each case, so that the size check below proves exactly one call and index 0
		// is the one just made.
		TestWorld.Calls.clear();
		VMFunction *f = Method(u, "CallMon", e.Function);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(RunGame(f, e.Params), e.Special * 1000 + e.Args[0]);
		ASSERT_EQ(TestWorld.Calls.size(), 1u);
		EXPECT_EQ(TestWorld.Calls[0].Special, e.Special);
		EXPECT_EQ(TestWorld.Calls[0].Activator, e.Activator);
		EXPECT_EQ(TestWorld.Calls[0].Args, e.Args);
	}
	mon->Destroy();
}

TEST(GameExpressions, LineSpecialCallsReportTheirArgumentErrors)
{
	// Door_Open takes two to three arguments, so one is too few and four too many. Parameters are
	// counted from 0 in the type messages. The ACS calls need their script first, and it must be a
	// name: the integer 5 is refused.
	const FReportCase cases[] = {
	    {"class SpA { static int F() { return Door_Open(1); } }",
	     "Not enough parameters for 'Door_Open' (expected 2, got 1)"},
	    {"class SpB { static int F() { return Door_Open(1, 2, 3, 4); } }",
	     "too many parameters for 'Door_Open' (expected 3, got 4)"},
	    {"class SpC { static int F() { return Door_Open(\"x\", 1); } }", "Integer expected for parameter 0"},
	    {"class SpD { static int F() { return CallACS(5); } }", "Name expected for parameter 0"},
	    {"class SpE { static int F() { return ACS_NamedExecuteWithResult(); } }",
	     "Not enough parameters for 'ACS_NamedExecuteWithResult' (expected 1, got 0)"},
	    // A special that may only be named is an unknown function when called.
	    {"class SpG { static int F() { return NotCallable(1); } }", "Call to unknown function"},
	};
	for (const FReportCase &c : cases)
	{
		ExpectGameReport(c.Source, c.Message);
	}
}

TEST(GameExpressions, NewLinksThinkersIntoTheLevelAndRefusesActors)
{
	GameUnit u;
	ASSERT_EQ(CompileGame(u, "class NewTk : Thinker {}\nclass NewMon : Actor {}\nclass NewPlain {}\n"
	                         "class NewMaker play\n{\n"
	                         "\tstatic NewTk Tk() { return new(\"NewTk\"); }\n"
	                         "\tstatic NewPlain Plain() { return new(\"NewPlain\"); }\n"
	                         "\tstatic Object Mon() { return new(\"NewMon\"); }\n"
	                         "}\n"),
	          0)
	    << Printed;
	// The new object, or null when the call aborted; what it printed in Printed.
	auto make = [&](const char *name) -> DObject *
	{
		DObject *result = nullptr;
		// The VM writes the returned object pointer straight into result, so result has to outlive
		// the call.
		VMReturn ret(reinterpret_cast<void **>(&result));
		WorldService.Install(&TestWorld);
		ObjTest::FCapture capture;
		try
		{
			VMCall(Method(u, "NewMaker", name), nullptr, 0, &ret, 1);
		}
		catch (const CVMAbortException &)
		{
			result = nullptr;
		}
		// Reached after a normal return and after an abort alike, because the catch above swallows
		// the abort. The text is then taken from the capture in both cases.
		WorldService.Install(nullptr);
		Printed = capture.Take();
		return result;
	};

	FLevelLocals level;
	// This is the level a thinker made by script is linked into. The checks below look for it in
	// that level's default list.
	TestWorld.Level = &level;
	auto *tk = static_cast<DThinker *>(make("Tk"));
	ASSERT_NE(tk, nullptr);
	EXPECT_EQ(tk->Level, &level);
	EXPECT_EQ(level.Thinkers.FirstThinker(STAT_DEFAULT), tk);
	EXPECT_TRUE(tk->ObjectFlags & OF_JustSpawned);
	EXPECT_EQ(Printed.find("deprecated"), std::string::npos) << Printed;

	// The cvar has to be registered before a value is assigned to it.
	testsupport::RegisterDeclaredCVarsOnce();
	*vm_warnthinkercreation = true;
	auto *warned = static_cast<DThinker *>(make("Tk"));
	*vm_warnthinkercreation = false;
	EXPECT_NE(Printed.find("Using 'new' to create thinkers is deprecated.\n"), std::string::npos) << Printed;
	// The warning doesn't stop the creation: the thinker is linked to the level as before.
	EXPECT_EQ(warned->Level, &level);

	DObject *plain = make("Plain");
	ASSERT_NE(plain, nullptr);
	EXPECT_FALSE(plain->IsKindOf(RUNTIME_CLASS(DThinker)));
	// The script call aborts with the message printed.
	EXPECT_EQ(make("Mon"), nullptr);
	EXPECT_NE(Printed.find("Cannot create actors with 'new'"), std::string::npos) << Printed;

	// Without a level the thinker is made all the same, unlinked.
	TestWorld.Level = nullptr;
	auto *loose = static_cast<DThinker *>(make("Tk"));
	ASSERT_NE(loose, nullptr);
	EXPECT_FALSE(loose->IsLinked());
	EXPECT_TRUE(loose->ObjectFlags & OF_JustSpawned);

	// Neither loose nor plain is in a list of the level, so each is destroyed by itself. The two
	// linked thinkers go with the level's lists, while level is still in scope.
	loose->Destroy();
	plain->Destroy();
	level.Thinkers.DestroyAllThinkers(true);
}

// Calls the builtin directly, without a script, to pin which refusal wins when several apply: no
// class, then abstract, then actor.
TEST(GameExpressions, BuiltinNewDoomChecksInOrder)
{
	EnsureGameCompiler();
	PClassInfo *actor = PClassInfo::FindClass("Actor");
	ASSERT_NE(actor, nullptr);
	auto abort = [](PClassInfo *cls) { return AbortOf([cls] { BuiltinNewDoom(cls, 0, 1); }); };
	EXPECT_EQ(abort(nullptr), "VM execution aborted: New without a class");
	// An abstract actor class is refused as abstract before it is refused as an actor.
	PClassInfo *abstract = actor->CreateDerivedClass(FName("NewAbstractMon"), actor->Size);
	ASSERT_NE(abstract, nullptr);
	abstract->bAbstract = true;
	EXPECT_EQ(abort(abstract), "VM execution aborted: Cannot instantiate abstract class NewAbstractMon");
	abstract->bAbstract = false;
	// The same class with only the abstract flag cleared now meets the actor check, which proves
	// the order of the two.
	EXPECT_EQ(abort(abstract), "VM execution aborted: Cannot create actors with 'new'");
}

// An override normally has to match the argument types of what it overrides. This is the one
// exception, asked both as a plain function and through the service.
TEST(GameExpressions, MorphOverridesMayNarrowOnlyTheirFourthArgument)
{
	EnsureGameCompiler();
	PClassInfo *actor = PClassInfo::FindClass("Actor");
	PClassInfo *morphed = PClassInfo::FindClass("MorphedMonster");
	ASSERT_NE(actor, nullptr);
	ASSERT_NE(morphed, nullptr);
	PType *toActor = NewClassPointer(actor), *toMorphed = NewClassPointer(morphed);
	// Index counts from 0, so 3 is the fourth argument.
	struct FCase
	{
		FName Function;
		int Index;
		PType *Overriding, *Overridden;
		bool Allowed;
	};
	// Only the first row is allowed: Morph, index 3, Actor narrowed to MorphedMonster. Each other
	// row changes one thing in it: the index, the direction of the types, a type that is no class
	// pointer, equal types with nothing to narrow, or the function's name.
	const FCase cases[] = {
	    {NAME_Morph, 3, toMorphed, toActor, true},    {NAME_Morph, 2, toMorphed, toActor, false},
	    {NAME_Morph, 3, toActor, toMorphed, false},   {NAME_Morph, 3, BuiltinSInt32, toActor, false},
	    {NAME_Morph, 3, toMorphed, toMorphed, false}, {FName("Unmorph"), 3, toMorphed, toActor, false},
	};
	for (const FCase &c : cases)
	{
		EXPECT_EQ(AllowMorphOverrideArgument(c.Function, c.Index, c.Overriding, c.Overridden), c.Allowed)
		    << c.Function.GetChars() << " " << c.Index;
		// The object model's override matching asks the same through the service.
		EXPECT_EQ(ActorDefinitionService->AllowMorphOverrideArgument(c.Function, c.Index, c.Overriding,
		                                                             c.Overridden),
		          c.Allowed);
	}
}

TEST(GameExpressions, ClassLevelExpressionsCannotReadDefaultsOrCallSpecials)
{
	// What a class-level expression (a default value, a DECORATE constant) resolves in: no
	// function is being compiled.
	GameUnit u;
	ASSERT_EQ(CompileGame(u, "class ScopeMon : Actor {}"), 0) << Printed;
	// The context is built from a class and no function, which is what makes both expressions
	// below count as constant declarations.
	FxCompileContext ctx(NamespaceManager.GlobalSymbols(), u.ClassOf("ScopeMon")->VMType, false, {4, 13, 0});
	const FSourceLocation pos(FString("scope.ks"), 1);
	ObjTest::FCapture capture;
	// Cleared first so that the count of 2 below comes from these two expressions alone, one error
	// each.
	ScriptErrorCount = 0;
	EXPECT_EQ((new FxIdentifier(NAME_Default, pos))->Resolve(ctx), nullptr);
	WorldService.Install(&TestWorld);
	FxExpressionList args;
	// Two arguments meet Door_Open's minimum, so the error can only be about where the call stands
	// and not about its argument count.
	args.Push(new FxConstant(1, pos));
	args.Push(new FxConstant(2, pos));
	EXPECT_EQ((new FxFunctionCall(FName("Door_Open"), NAME_None, args, pos))->Resolve(ctx), nullptr);
	WorldService.Install(nullptr);
	EXPECT_EQ(ScriptErrorCount, 2);
	// Reset so that the two expected errors aren't counted against a later compile.
	ScriptErrorCount = 0;
	const std::string printed = capture.Take();
	EXPECT_NE(printed.find("Unable to access class defaults from constant declaration"), std::string::npos)
	    << printed;
	EXPECT_NE(printed.find("Unable to call action special Door_Open from constant declaration"),
	          std::string::npos)
	    << printed;
}
