// Name resolution: bodies of a struct's methods and static functions built by hand, compiled
// through the build queue and run on both interpreters. Which declaration a name finds (local,
// argument, field, global, console variable), the errors of a static context, of self outside a
// method and of user-info console variables, and type-scoped constants.
#include "framework/compiler/identifiers.h"

#include "framework/console/cvars.h"
#include "exprtest.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/compiler/operators.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

EXTERN_CVAR(Bool, vm_jit);

namespace
{

	// Native counterpart of the struct that SetUp declares: three 32-bit integers in the same
	// order, at offsets 0, 4 and 8. Reordering either side alone would make the compiled code read
	// the wrong member.
	struct NativeOwner
	{
		int32_t Score;
		int32_t Extra;
		int32_t Hidden;
	};

	// Storage behind the script global IdTestGlobal. The symbol refers to it by address, so it
	// must outlive every function compiled against it.
	int32_t GlobalScore = 500;

	class Identifiers : public ExprTest
	{
	protected:
		void SetUp() override
		{
			ExprTest::SetUp();
			*vm_jit = false;
			// GoogleTest makes a new fixture object for each test, but the struct and the global
			// symbol stay registered. The static pointer makes sure that they are added once.
			if (Owner == nullptr)
			{
				Owner = NewStruct(FName("IdTestOwner"), nullptr);
				Owner->AddField(FName("Score"), BuiltinSInt32);
				Owner->AddField(FName("Extra"), BuiltinSInt32);
				// Unlike Score, this name is not shared with the argument, and unlike Extra, not
				// with a console variable, so a static function finds nothing at all under it.
				Owner->AddField(FName("IdTestHidden"), BuiltinSInt32);
				// For a global, the offset argument carries the variable's full address instead of
				// a position within a struct.
				NamespaceManager.GlobalSymbols()->AddSymbol(new PField(
				    FName("IdTestGlobal"), BuiltinSInt32, 0, reinterpret_cast<size_t>(&GlobalScore)));
			}
			Plain = new FIntCVar("idtest_score", 9, 0);
			UserInfo = new FIntCVar("idtest_userinfo", 1, CVF_UserInfo);
			// A console variable named like the field: the field wins inside a method.
			Shadow = new FIntCVar("Extra", 77, 0);
		}

		void TearDown() override
		{
			// The variables are made anew in every SetUp, so they have to go here, or the next
			// test would create the same names again.
			delete Plain;
			delete UserInfo;
			delete Shadow;
			ExprTest::TearDown();
		}

		// Compiles the body as a method of Owner (self first) or as a static function of it.
		VMScriptFunction *Compile(FxCompoundStatement *body, bool method)
		{
			// The argument types, flags and names are parallel lists: a method has two entries in
			// each, self first, and a static function has one.
			TDynArray<PType *> rets, args;
			rets.Push(BuiltinSInt32);
			if (method) args.Push(NewPointer(Owner));
			args.Push(BuiltinSInt32);
			auto func = new PFunction(Owner, FName("IdTest"));
			TDynArray<uint32_t> flags;
			TDynArray<FName> names;
			if (method)
			{
				flags.Push(0);
				names.Push(FName("self"));
			}
			flags.Push(0);
			names.Push(FName("Score")); // the argument is named like the field
			func->AddVariant(NewPrototype(rets, args), flags, names, nullptr, method ? VARF_Method : 0, 0);
			// Errors are judged by the change in the count, so those left by earlier compiles do
			// not matter.
			const int errors = ScriptErrorCount;
			// This queues the body, and the Build call after it does the compiling. The function's
			// code can be tested for null only once that has run.
			auto sfunc = static_cast<VMScriptFunction *>(FunctionBuildList.AddFunction(
			    NamespaceManager.GlobalSymbols(), {4, 13, 0}, func, body, "IdTest.Body", false, -1, 0, -1));
			FunctionBuildList.Build();
			return ScriptErrorCount == errors && sfunc->Code != nullptr ? sfunc : nullptr;
		}

		// Makes a new node on each call. Resolving may delete or replace a node, as FOneGameName
		// does below, so one must not be used in two bodies.
		static FxIdentifier *Name(const char *name) { return new FxIdentifier(FName(name), TestPos()); }

		static FxCompoundStatement *Returning(FxExpression *value,
		                                      FxLocalVariableDeclaration *local = nullptr)
		{
			auto body = new FxCompoundStatement(TestPos());
			// The declaration goes in ahead of the return, so the local is already in scope when
			// the returned name is resolved.
			if (local != nullptr) body->Add(local);
			body->Add(new FxReturnStatement(value, TestPos()));
			return body;
		}

		static inline PStruct *Owner = nullptr;
		FIntCVar *Plain = nullptr, *UserInfo = nullptr, *Shadow = nullptr;
	};

	TEST_F(Identifiers, NamesFindTheInnermostDeclaration)
	{
		struct Case
		{
			const char *Name;
			// A factory and not a finished tree, since the compiler takes the body over.
			std::function<FxCompoundStatement *()> Make;
			int Expected;
		};
		// The candidates hold different values, so the result tells which one was found: argument
		// 4, fields 10 and 20, console variables 9 and 77, global 500. Extra has to give 20, not
		// 77.
		const Case cases[] = {
		    {"argument hides field", [] { return Returning(Name("Score")); }, 4},
		    {"field through self", [] { return Returning(Name("Extra")); }, 20},
		    {"self.field",
		     []
		     { return Returning(new FxMemberIdentifier(new FxSelf(TestPos()), FName("Score"), TestPos())); },
		     10},
		    {"local hides argument",
		     []
		     {
			     return Returning(Name("Score"),
			                      new FxLocalVariableDeclaration(BuiltinSInt32, FName("Score"),
			                                                     new FxConstant(3, TestPos()), 0, TestPos()));
		     },
		     3},
		    {"local hides console variable",
		     []
		     {
			     return Returning(Name("idtest_score"),
			                      new FxLocalVariableDeclaration(BuiltinSInt32, FName("idtest_score"),
			                                                     new FxConstant(2, TestPos()), 0, TestPos()));
		     },
		     2},
		    {"global variable", [] { return Returning(Name("IdTestGlobal")); }, 500},
		    {"console variable", [] { return Returning(Name("idtest_score")); }, 9},
		    {"type constant",
		     [] { return Returning(new FxMemberIdentifier(Name("uint8"), FName("Max"), TestPos())); }, 255},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			VMTestPrinted.clear();
			VMScriptFunction *func = Compile(c.Make(), true);
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			NativeOwner owner = {10, 20, 30};
			for (const VMTestEngine &engine : VMTestEngines)
			{
				// The same compiled function is run once per engine by swapping its entry point,
				// so a difference in results comes from the engine and not from the compile.
				func->EntryPoint = engine.Entry;
				int result = 0;
				VMReturn ret(&result);
				VMValue params[] = {VMValue(&owner), VMValue(4)};
				VMCall(func, params, 2, &ret, 1);
				EXPECT_EQ(result, c.Expected) << engine.Name;
			}
		}
	}

	TEST_F(Identifiers, ErrorsOfStaticContextsAndUserInfo)
	{
		struct Case
		{
			const char *Name;
			std::function<FxCompoundStatement *()> Make;
			bool Method;
			const char *Message;
		};
		const Case cases[] = {
		    {"field in a static function", [] { return Returning(Name("IdTestHidden")); }, false,
		     "Unknown identifier 'IdTestHidden'"},
		    {"self in a static function",
		     []
		     { return Returning(new FxMemberIdentifier(new FxSelf(TestPos()), FName("Score"), TestPos())); },
		     false, "self used outside of a member function"},
		    {"user-info console variable", [] { return Returning(Name("idtest_userinfo")); }, true,
		     "Cannot access userinfo CVARs directly. Use GetCVar() instead."},
		    {"unknown", [] { return Returning(Name("nothing_of_that_name")); }, true,
		     "Unknown identifier 'nothing_of_that_name'"},
		    {"member of an int",
		     [] {
			     return Returning(
			         new FxMemberIdentifier(new FxConstant(1, TestPos()), FName("IdTestX"), TestPos()));
		     },
		     true, "Left side of IdTestX is not a struct or class"},
		    {"unknown member",
		     []
		     { return Returning(new FxMemberIdentifier(new FxSelf(TestPos()), FName("Nope"), TestPos())); },
		     true, "Unknown identifier 'Nope'"},
		};
		// The setting is global, so it is saved and put back at the end. The loop uses EXPECT and
		// not ASSERT, so a failed case still reaches that line.
		const bool strict = ScriptStrictErrors;
		ScriptStrictErrors = false;
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			VMTestPrinted.clear();
			EXPECT_EQ(Compile(c.Make(), c.Method), nullptr);
			EXPECT_NE(VMTestPrinted.find(c.Message), std::string::npos) << VMTestPrinted;
		}
		ScriptStrictErrors = strict;
	}

	// A game compiler that knows one name nothing declares, ahead of the console variables.
	struct FOneGameName : FNullGameCompilerService
	{
		FxExpression *ResolveUndeclaredName(FxIdentifier *node, FxCompileContext &ctx) override
		{
			// Handing the node back unchanged means that this service has no answer, and the usual
			// lookup goes on.
			if (node->Identifier != FName("idtest_score")) return node;
			// The position is read from the old node before it is deleted. The replacement takes
			// its place in the tree and is resolved here, because the caller expects a resolved
			// expression.
			auto *value = new FxConstant(80, node->Position);
			delete node;
			return value->Resolve(ctx);
		}
	};

	TEST_F(Identifiers, TheGameCompilerResolvesNamesNothingDeclares)
	{
		FOneGameName game;
		GameCompilerService.Install(&game);
		VMScriptFunction *found = Compile(Returning(Name("idtest_score")), true);
		VMScriptFunction *declared = Compile(Returning(Name("Score")), true);
		// Uninstalled before the assertions: a failed ASSERT returns at once, and the service
		// would then point at a local object that is gone.
		GameCompilerService.Install(nullptr);
		VMScriptFunction *plain = Compile(Returning(Name("idtest_score")), true);
		ASSERT_NE(found, nullptr) << VMTestPrinted;
		ASSERT_NE(declared, nullptr) << VMTestPrinted;
		ASSERT_NE(plain, nullptr) << VMTestPrinted;
		struct Case
		{
			VMScriptFunction *Func;
			int Expected;
		};
		// The first function still gives 80 although the service is no longer installed, because
		// the constant was put into its code at compile time. The declared argument wins with 4,
		// and without the service the console variable gives 9.
		for (const Case &c : {Case{found, 80}, Case{declared, 4}, Case{plain, 9}})
		{
			NativeOwner owner = {10, 20, 30};
			int result = 0;
			VMReturn ret(&result);
			VMValue params[] = {VMValue(&owner), VMValue(4)};
			VMCall(c.Func, params, 2, &ret, 1);
			EXPECT_EQ(result, c.Expected);
		}
	}

} // namespace
