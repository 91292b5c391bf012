// Class, class-pointer, function-pointer and dynamic casts and the `is` test: what folds at
// compile time, what is refused, and what the run-time natives answer on both interpreters.
// The symbol classes stand in for a class hierarchy: Symbol <- SymbolConst, Symbol <- Field.
#include "framework/compiler/conversions.h"

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "exprtest.h"
#include "framework/scriptruntime/objects/symbols.h"

namespace
{

	// Adds class types and pointer helpers to the expression fixture. Child and Other share Base
	// but lie on separate branches, which gives the tests an upward cast, a downward cast and a
	// pair with no path between them.
	class CastTest : public ExprTest
	{
	protected:
		static void SetUpTestSuite()
		{
			ExprTest::SetUpTestSuite();
			for (PClassInfo *cls : {RUNTIME_CLASS(DObject), RUNTIME_CLASS(PSymbol),
			                        RUNTIME_CLASS(PSymbolConst), RUNTIME_CLASS(PField)})
			{
				// A class that already has its script type keeps it; the check avoids making a
				// second one when an earlier suite in the same process has been here. The list
				// runs from DObject downwards, so a parent has its type before its children are
				// handled.
				if (cls->VMType == nullptr) NewClassType(cls);
			}
		}

		static PClassInfo *Base() { return RUNTIME_CLASS(PSymbol); }
		static PClassInfo *Child() { return RUNTIME_CLASS(PSymbolConst); }
		static PClassInfo *Other() { return RUNTIME_CLASS(PField); }

		// A class-pointer value of static type `type` holding `value`, only known at run time.
		static FxExpression *ClassValue(PClassInfo *type, PClassInfo *value)
		{
			// A bare constant could be judged while resolving. The wrapper hides the value from
			// the compiler, so the cast has to rely on the static type and, where that is not
			// enough, on a run-time check.
			return new FxRuntimeValue(
			    new FxConstant(NewClassPointer(type), static_cast<void *>(value), TestPos()));
		}

		// Builds a new function from the tree on each call and runs it on the given interpreter.
		// The tree stays with the caller, which deletes it afterwards.
		void *RunPointer(FxExpression *resolved, const VMTestEngine &e)
		{
			return Run<void *>(Build(resolved), e.Entry);
		}
	};

	TEST_F(CastTest, ClassPointerCasts)
	{
		// Up the hierarchy: no code, the operand is retyped.
		FxExpression *up = Resolve(new FxClassPtrCast(Base(), ClassValue(Child(), Child())));
		ASSERT_NE(up, nullptr);
		EXPECT_NE(up->Kind, ExprKind::ClassPtrCast);
		EXPECT_EQ(up->ResultType, NewClassPointer(Base()));
		delete up;

		// Down: checked at run time by the native.
		for (const VMTestEngine &e : VMTestEngines)
		{
			SCOPED_TRACE(e.Name);
			// The three values cover a match, a class of the right base but the wrong branch, and
			// null. The last two both come back as null, so a failed check cannot be told from a
			// null operand by its result.
			for (PClassInfo *value : {Child(), Other(), static_cast<PClassInfo *>(nullptr)})
			{
				FxExpression *down = Resolve(new FxClassPtrCast(Child(), ClassValue(Base(), value)));
				ASSERT_NE(down, nullptr);
				EXPECT_EQ(down->Kind, ExprKind::ClassPtrCast);
				EXPECT_EQ(RunPointer(down, e), value == Child() ? Child() : nullptr);
				delete down;
			}
		}

		// Unrelated: refused.
		EXPECT_EQ(Resolve(new FxClassPtrCast(Child(), ClassValue(Other(), Other()))), nullptr);
		EXPECT_NE(VMTestPrinted.find("The types are incompatible."), std::string::npos) << VMTestPrinted;
	}

	TEST_F(CastTest, ClassNamesFoldToClasses)
	{
		const FName childName = Child()->TypeName;
		struct Row
		{
			FName Name;
			PClassInfo *Destination;
			// Kept apart from Folded because a null class is a valid outcome. NAME_None and a
			// class of the wrong branch both fold to a null constant, the latter with a message,
			// while an unknown name leaves no expression.
			bool Resolves;
			PClassInfo *Folded;
			const char *Message;
		};
		const Row rows[] = {
		    {childName, Base(), true, Child(), ""},
		    {NAME_None, Base(), true, nullptr, ""},
		    {childName, Other(), true, nullptr, "is not compatible with"},
		    {FName("NoSuchClassHere"), Base(), false, nullptr, "Unknown class name 'NoSuchClassHere'"},
		};
		for (const Row &row : rows)
		{
			VMTestPrinted.clear();
			// Text and error count carry over from one resolve to the next, so both are reset per
			// row; the rows without a message depend on the count being 0.
			ScriptErrorCount = 0;
			FxExpression *r = Resolve(new FxClassTypeCast(NewClassPointer(row.Destination),
			                                              new FxConstant(row.Name, TestPos()), false));
			EXPECT_EQ(r != nullptr, row.Resolves) << VMTestPrinted;
			if (r != nullptr)
			{
				ASSERT_TRUE(r->IsConstant());
				EXPECT_EQ(static_cast<FxConstant *>(r)->Value.GetPointer(), row.Folded);
				delete r;
			}
			if (*row.Message)
			{
				EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
			}
			else
			{
				EXPECT_EQ(ScriptErrorCount, 0) << VMTestPrinted;
			}
		}
		// A text only known at run time is looked up by the native.
		for (const VMTestEngine &e : VMTestEngines)
		{
			// The unknown name that stops the compile as a constant gives a null class here, as
			// does the empty text, so script code has to test the result for null.
			for (const char *text : {Child()->TypeName.GetChars(), "NoSuchClassHere", ""})
			{
				FxExpression *r = Resolve(new FxClassTypeCast(
				    NewClassPointer(Base()), new FxRuntimeValue(new FxConstant(text, TestPos())), false));
				ASSERT_NE(r, nullptr);
				EXPECT_EQ(RunPointer(r, e),
				          std::string(text) == Child()->TypeName.GetChars() ? Child() : nullptr)
				    << text;
				delete r;
			}
		}
	}

	TEST_F(CastTest, PointerCompatibility)
	{
		// The destination is the first argument, the source the second. With false as the third, a
		// writable destination rejects a read-only source and classes may only go up the
		// hierarchy. With true both limits fall away, but the classes must still be related: Child
		// against Other fails either way.
		PType *ro = NewObjectPointer(Base(), true), *rw = NewObjectPointer(Base(), false);
		EXPECT_FALSE(ArePointerTypesCompatible(rw, ro, false));
		EXPECT_TRUE(ArePointerTypesCompatible(rw, ro, true));
		EXPECT_TRUE(ArePointerTypesCompatible(NewObjectPointer(Base()), NewObjectPointer(Child()), false));
		EXPECT_FALSE(ArePointerTypesCompatible(NewObjectPointer(Child()), NewObjectPointer(Base()), false));
		EXPECT_TRUE(ArePointerTypesCompatible(NewObjectPointer(Child()), NewObjectPointer(Base()), true));
		EXPECT_FALSE(ArePointerTypesCompatible(NewObjectPointer(Child()), NewObjectPointer(Other()), true));
	}

	TEST_F(CastTest, FunctionPointerArgumentsAreContravariantReturnsCovariant)
	{
		// Builds a function-pointer type with at most one argument and one return. Null leaves
		// that list empty, so a check can vary one side alone. One flag is pushed per argument to
		// keep the flags parallel to the prototype.
		auto fp = [](PType *arg, PType *ret)
		{
			TDynArray<PType *> args, rets;
			if (arg != nullptr) args.Push(arg);
			if (ret != nullptr) rets.Push(ret);
			TDynArray<uint32_t> flags;
			for (unsigned i = 0; i < args.Size(); ++i)
				flags.Push(0);
			return NewFunctionPointer(NewPrototype(rets, args), std::move(flags), -1);
		};
		PType *base = NewObjectPointer(Base()), *child = NewObjectPointer(Child());
		TDynArray<uint32_t> none;
		// Without a prototype this is the generic function pointer. A specific pointer fits into
		// it, but not the reverse, as its signature is unknown until run time.
		PFunctionPointer *generic = NewFunctionPointer(nullptr, std::move(none), -1);
		// A function taking a Child cannot stand where one taking a Base is expected.
		EXPECT_FALSE(FunctionPointersCompatible(fp(base, nullptr), fp(child, nullptr)));
		EXPECT_TRUE(FunctionPointersCompatible(fp(child, nullptr), fp(base, nullptr)));
		// Returns go the other way from arguments: a function that gives a Child serves where a
		// Base is expected, but one that gives a Base may not deliver the Child the caller counts
		// on.
		EXPECT_TRUE(FunctionPointersCompatible(fp(nullptr, base), fp(nullptr, child)));
		EXPECT_FALSE(FunctionPointersCompatible(fp(nullptr, child), fp(nullptr, base)));
		EXPECT_TRUE(FunctionPointersCompatible(generic, fp(base, nullptr)));
		EXPECT_FALSE(FunctionPointersCompatible(fp(base, nullptr), generic));

		// From the generic pointer the cast waits for run time; between incompatible ones it is refused.
		FxExpression *fromGeneric = Resolve(new FxFunctionPtrCast(
		    fp(base, nullptr), new FxConstant(generic, static_cast<void *>(nullptr), TestPos())));
		ASSERT_NE(fromGeneric, nullptr);
		EXPECT_EQ(fromGeneric->Kind, ExprKind::FunctionPtrCast);
		delete fromGeneric;
		EXPECT_EQ(Resolve(new FxFunctionPtrCast(
		              fp(base, nullptr),
		              new FxConstant(fp(child, nullptr), static_cast<void *>(nullptr), TestPos()))),
		          nullptr);
		EXPECT_NE(VMTestPrinted.find("The types are incompatible."), std::string::npos) << VMTestPrinted;
	}

	TEST_F(CastTest, VirtualFunctionPointersAreRefused)
	{
		auto func = new PFunction(nullptr, FName("Spin"));
		TDynArray<PType *> args, rets;
		TDynArray<uint32_t> flags;
		TDynArray<FName> names;
		func->AddVariant(NewPrototype(rets, args), flags, names, nullptr, VARF_Method | VARF_Virtual, 0);
		auto konst = new FxConstant(BuiltinRawFunction, static_cast<void *>(func), TestPos());
		// The constant finds out that the function is virtual when it is asked to take on a
		// pointer type. It returns null instead of itself, so a caller must go on with the
		// returned pointer.
		EXPECT_EQ(konst->SetFunctionPointerType(TestPos()), nullptr);
		EXPECT_NE(VMTestPrinted.find("virtual/action function pointers are not allowed"), std::string::npos);
		// The prototypes are both empty and would match, so it is the virtual flag that makes this
		// check return null.
		EXPECT_EQ(CheckFunctionPointerCast(
		              func, NewFunctionPointer(NewPrototype(rets, args), std::move(flags), -1)),
		          nullptr);
		func->Destroy();
	}

	TEST_F(CastTest, TypeCheckEmitsDynCastForObjectsAndClasses)
	{
		// The static type of the left operand picks the instruction: an object pointer leads to
		// OP_DYNCAST_K, a class pointer to OP_DYNCASTC_K further down. In both the class tested
		// against is a constant.
		FxExpression *objects = Resolve(new FxTypeCheck(
		    new FxRuntimeValue(
		        new FxConstant(NewObjectPointer(Base()), static_cast<void *>(nullptr), TestPos())),
		    new FxConstant(NewClassPointer(Child()), static_cast<void *>(Child()), TestPos())));
		ASSERT_NE(objects, nullptr);
		VMScriptFunction *f = Build(objects);
		EXPECT_TRUE(HasSequence(f, {OP_DYNCAST_K})) << Disassemble(f);
		for (const VMTestEngine &e : VMTestEngines)
			EXPECT_EQ(Run<int>(f, e.Entry), 0); // null is no Child
		delete objects;

		FxExpression *classes = Resolve(
		    new FxTypeCheck(ClassValue(Base(), Child()),
		                    new FxConstant(NewClassPointer(Base()), static_cast<void *>(Base()), TestPos())));
		ASSERT_NE(classes, nullptr);
		VMScriptFunction *g = Build(classes);
		EXPECT_TRUE(HasSequence(g, {OP_DYNCASTC_K})) << Disassemble(g);
		// The value is Child and the class asked for is Base, so a result of 1 shows that a
		// derived class passes the test and not just an equal one.
		for (const VMTestEngine &e : VMTestEngines)
			EXPECT_EQ(Run<int>(g, e.Entry), 1);
		delete classes;
	}

} // namespace
