// New and the class queries, built by hand: what New refuses at compile time and what its native
// aborts at run time, and the descriptor loads of GetClass, GetParentClass, GetClassName and
// IsAbstract on both interpreters.
#include "framework/compiler/objectbuiltins.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bodytest.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{

	// The three script classes are made once for the suite and shared by its tests as statics, so
	// a test that alters one has to put it back. Objects are handled per test: whatever a test
	// creates goes into Made, and TearDown destroys it.
	class ObjectBuiltins : public BodyTest
	{
	protected:
		static void SetUpTestSuite()
		{
			BodyTest::SetUpTestSuite();
			// The root class may already have its script type from earlier in the process, so one
			// is made only while the pointer is null.
			if (RUNTIME_CLASS(DObject)->VMType == nullptr) NewClassType(RUNTIME_CLASS(DObject));
			Plain = ScriptClass("NewPlain");
			Abstract = ScriptClass("NewAbstract");
			Abstract->bAbstract = true;
			UiClass = ScriptClass("NewUiSide");
			// The scope is set on the script type, whereas the abstract flag above sits on the
			// class descriptor itself.
			UiClass->VMType->ScopeFlags = ScopeObjectFlag_UI;
		}

		void TearDown() override
		{
			// Destroyed first, then dropped from the list, and only then collected, so Made never
			// holds pointers to objects the collector has freed.
			for (DObject *obj : Made)
				obj->Destroy();
			Made.Clear();
			GC::FullGC();
			BodyTest::TearDown();
		}

		static PClassInfo *ScriptClass(const char *name)
		{
			// Derived with the same size as DObject: these classes add no storage of their own.
			PClassInfo *cls =
			    RUNTIME_CLASS(DObject)->CreateDerivedClass(FName(name), RUNTIME_CLASS(DObject)->Size);
			NewClassType(cls);
			return cls;
		}

		static FxExpression *ClassConst(PClassInfo *cls)
		{
			// The static type is a class pointer to DObject whatever cls is, so the exact class
			// shows only in the constant's value. A null cls is allowed and gives a null class
			// pointer.
			return new FxConstant(NewClassPointer(RUNTIME_CLASS(DObject)), static_cast<void *>(cls),
			                      TestPos());
		}
		// A class-pointer value only known at run time.
		static FxExpression *ClassValue(PClassInfo *cls)
		{
			return new FxRuntimeValue(static_cast<FxConstant *>(ClassConst(cls)));
		}
		// The static type is passed apart from the object, so a test can type an object by a base
		// of its real class, or use a null object where only the type matters.
		static FxExpression *ObjectValue(DObject *obj, PClassInfo *type)
		{
			return new FxRuntimeValue(
			    new FxConstant(NewObjectPointer(type), static_cast<void *>(obj), TestPos()));
		}

		// Makes a body of a single return statement and compiles it as a function without
		// arguments. Callers check the result for null and show VMTestPrinted as the reason.
		VMScriptFunction *CompileReturn(FxExpression *value, PType *ret)
		{
			auto body = new FxCompoundStatement(TestPos());
			body->Add(new FxReturnStatement(value, TestPos()));
			return Compile(body, Proto({ret}));
		}

		// What the function returns on the engine; empty, or the abort as the VM printed it.
		template <class T> static std::string RunOrAbort(VMScriptFunction *func, VMEntryFunc entry, T &result)
		{
			// Emptied first so that a returned message can only come from this run.
			VMTestPrinted.clear();
			try
			{
				result = Call<T>(func, entry);
				return "";
			}
			catch (const CVMAbortException &)
			{
				// An empty string already means success, so an abort that printed nothing needs a
				// text of its own.
				return VMTestPrinted.empty() ? std::string("(abort without message)") : VMTestPrinted;
			}
		}

		inline static PClassInfo *Plain, *Abstract, *UiClass;
		TDynArray<DObject *> Made;
	};

	TEST_F(ObjectBuiltins, NewOfAConstantClassIsTypedAndCreatesIt)
	{
		FxExpression *resolved = Resolve(new FxNew(ClassConst(Plain)));
		ASSERT_NE(resolved, nullptr) << VMTestPrinted;
		// The operand is typed as a class of DObject, so a result typed as NewPlain shows that New
		// looked at the constant's value.
		EXPECT_EQ(resolved->ResultType, NewObjectPointer(Plain));
		delete resolved;

		VMScriptFunction *func = CompileReturn(new FxNew(ClassConst(Plain)), NewObjectPointer(Plain));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			SCOPED_TRACE(engine.Name);
			auto obj = static_cast<DObject *>(Call<void *>(func, engine.Entry));
			ASSERT_NE(obj, nullptr);
			// Recorded before the class is checked, so TearDown destroys the object whatever that
			// check finds.
			Made.Push(obj);
			EXPECT_EQ(obj->GetClass(), Plain);
		}
	}

	TEST_F(ObjectBuiltins, NewRefusesWhatCannotBeCreatedAtCompileTime)
	{
		// A function of the flags; a virtual-scope one takes the side of the class it belongs to.
		auto inFunction = [](uint32_t flags, PClassInfo *owner = nullptr)
		{
			// The variant gets no implementation because the function is never called; it only
			// gives the compile context a caller with flags and an owner.
			auto func = new PFunction(owner != nullptr ? owner->VMType : nullptr, FName("NewCaller"));
			TDynArray<uint32_t> argflags;
			TDynArray<FName> names;
			func->AddVariant(Proto({}), argflags, names, nullptr, int(flags), 0);
			return func;
		};
		struct Row
		{
			// Handed to one FxNew and never deleted by the test itself, so a row can be run only
			// once.
			FxExpression *Operand;
			PFunction *Caller;
			// Null where New must be accepted, otherwise text that must appear in the printed
			// error.
			const char *Message;
		};
		// Rows without a caller count as data context. The two virtual-scope rows differ only in
		// the owner: owned by NewUiSide the function is on the ui side and may create it, owned by
		// NewPlain it counts as data and is refused. NewPlain has no side set, so both play and ui
		// code may create it.
		const Row rows[] = {
		    {ClassConst(Abstract), nullptr, "Cannot instantiate abstract class NewAbstract"},
		    {new FxConstant(7, TestPos()), nullptr, "Class type expected"},
		    {new FxConstant(BuiltinNullPtr, static_cast<void *>(nullptr), TestPos()), nullptr,
		     "New without a class"},
		    {new FxConstant(FName(NAME_None), TestPos()), nullptr, "New without a class"},
		    {ClassConst(UiClass), inFunction(VARF_Play),
		     "Cannot construct ui class NewUiSide from play context"},
		    {ClassConst(UiClass), inFunction(VARF_ClearScope),
		     "Cannot construct ui class NewUiSide from clearscope context"},
		    {ClassConst(UiClass), nullptr, "Cannot construct ui class NewUiSide from data context"},
		    {ClassConst(UiClass), inFunction(VARF_UI), nullptr},
		    {ClassConst(UiClass), inFunction(VARF_VirtualScope, UiClass), nullptr},
		    {ClassConst(UiClass), inFunction(VARF_VirtualScope, Plain),
		     "Cannot construct ui class NewUiSide from data context"},
		    {ClassConst(Plain), inFunction(VARF_Play), nullptr},
		    {ClassConst(Plain), inFunction(VARF_UI), nullptr},
		};
		for (const Row &row : rows)
		{
			VMTestPrinted.clear();
			// Reset for each row, since the check below wants exactly one error from this row
			// alone.
			ScriptErrorCount = 0;
			// The context is built by hand because each row has to supply its own calling
			// function.
			FxCompileContext ctx(NamespaceManager.GlobalSymbols(), row.Caller, nullptr, false, -1, 0, -1,
			                     {4, 13, 0});
			FxExpression *r = (new FxNew(row.Operand))->Resolve(ctx);
			if (row.Message != nullptr)
			{
				EXPECT_EQ(r, nullptr);
				EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
				EXPECT_EQ(ScriptErrorCount, 1) << VMTestPrinted;
			}
			else
			{
				EXPECT_NE(r, nullptr) << VMTestPrinted;
				delete r;
			}
			// The context points to the caller during Resolve, so it is destroyed only after the
			// node has been dealt with.
			if (row.Caller != nullptr) row.Caller->Destroy();
		}
	}

	TEST_F(ObjectBuiltins, NewOfARuntimeClassIsCheckedByTheNative)
	{
		struct Row
		{
			PClassInfo *Class;
			const char *Abort; // null: an object of the class
		};
		const Row rows[] = {
		    {Plain, nullptr},
		    {nullptr, "New without a class"},
		    {Abstract, "Cannot instantiate abstract class NewAbstract"},
		    // The caller here is plain data code.
		    {UiClass, "Cannot construct ui class NewUiSide from data context"},
		};
		for (const Row &row : rows)
		{
			// Compilation has to succeed in all rows, even for the null and abstract classes: the
			// operand is hidden from the compiler, which leaves the refusal to the run.
			VMScriptFunction *func =
			    CompileReturn(new FxNew(ClassValue(row.Class)), NewObjectPointer(RUNTIME_CLASS(DObject)));
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			for (const VMTestEngine &engine : VMTestEngines)
			{
				SCOPED_TRACE(engine.Name);
				// Stays null when the call aborts, because RunOrAbort assigns the result only on a
				// normal return.
				void *obj = nullptr;
				const std::string abort = RunOrAbort(func, engine.Entry, obj);
				if (row.Abort == nullptr)
				{
					ASSERT_EQ(abort, "");
					ASSERT_NE(obj, nullptr);
					Made.Push(static_cast<DObject *>(obj));
					EXPECT_EQ(static_cast<DObject *>(obj)->GetClass(), row.Class);
				}
				else
				{
					EXPECT_NE(abort.find(row.Abort), std::string::npos) << "[" << abort << "]";
				}
			}
		}
	}

	TEST_F(ObjectBuiltins, ClassQueriesReadTheDescriptor)
	{
		DObject *obj = Plain->CreateNew();
		Made.Push(obj);
		// The parent link is changed by hand, and the generation counter is raised with it, both
		// here and where the link is put back.
		Abstract->ParentClass = Plain; // so that a parent other than Object shows
		PClassInfo::LinkGeneration++;
		struct Row
		{
			FxExpression *Node;
			// Null leaves the result type unchecked for that row.
			PType *Type;
			uint64_t Expected;
			std::vector<int> Code; // the opcodes of the query
			// Searching for LP alone would also match inside CLSS, LP. This flag adds the check
			// that a class-pointer operand is used directly, with no CLSS to fetch a class from an
			// object first.
			bool NoClss;
		};
		// The first object is typed as DObject but was created from NewPlain, so getting NewPlain
		// back proves that the class is read from the object and not from its static type.
		const Row rows[] = {
		    {new FxGetClass(ObjectValue(obj, RUNTIME_CLASS(DObject))),
		     nullptr,
		     uint64_t(Plain),
		     {OP_CLSS},
		     false},
		    {new FxGetParentClass(ObjectValue(obj, Plain)),
		     nullptr,
		     uint64_t(RUNTIME_CLASS(DObject)),
		     {OP_CLSS, OP_LP},
		     false},
		    {new FxGetParentClass(ClassValue(Abstract)), nullptr, uint64_t(Plain), {OP_LP}, true},
		    {new FxGetClassName(ObjectValue(obj, Plain)),
		     BuiltinName,
		     uint64_t(Plain->TypeName.GetIndex()),
		     {OP_CLSS, OP_LW},
		     false},
		    {new FxGetClassName(ClassValue(Abstract)),
		     BuiltinName,
		     uint64_t(Abstract->TypeName.GetIndex()),
		     {OP_LW},
		     true},
		    {new FxIsAbstract(ClassValue(Abstract)), BuiltinBool, 1, {OP_LBU}, true},
		    {new FxIsAbstract(ClassValue(Plain)), BuiltinBool, 0, {OP_LBU}, true},
		};
		for (const Row &row : rows)
		{
			FxExpression *r = Resolve(row.Node);
			ASSERT_NE(r, nullptr) << VMTestPrinted;
			if (row.Type != nullptr)
			{
				EXPECT_EQ(r->ResultType, row.Type);
			}
			// Build leaves the node alive; its result type is still read in the loop below before
			// it is deleted.
			VMScriptFunction *func = Build(r);
			const std::vector<int> ops = Opcodes(func);
			EXPECT_NE(std::search(ops.begin(), ops.end(), row.Code.begin(), row.Code.end()), ops.end())
			    << Disassemble(func);
			if (row.NoClss)
			{
				EXPECT_FALSE(HasSequence(func, {OP_CLSS})) << Disassemble(func);
			}
			for (const VMTestEngine &engine : VMTestEngines)
			{
				SCOPED_TRACE(engine.Name);
				// Class results come back in a pointer register, while names and booleans are read
				// as int; both are widened to compare with Expected.
				if (r->ResultType->RegType == REGT_POINTER)
					EXPECT_EQ(uint64_t(Run<void *>(func, engine.Entry)), row.Expected);
				else
					EXPECT_EQ(uint64_t(Run<int>(func, engine.Entry)), row.Expected);
			}
			delete r;
		}
		// Abstract is shared by the suite, so its real parent is restored before anything else
		// uses it.
		Abstract->ParentClass = RUNTIME_CLASS(DObject);
		PClassInfo::LinkGeneration++;

		// GetClass is typed by the object's static class.
		FxExpression *typed = Resolve(new FxGetClass(ObjectValue(obj, Plain)));
		ASSERT_NE(typed, nullptr);
		EXPECT_EQ(typed->ResultType, NewClassPointer(Plain));
		delete typed;
	}

	TEST_F(ObjectBuiltins, ClassQueriesRefuseOtherOperands)
	{
		struct Row
		{
			FxExpression *Node;
			const char *Message;
		};
		// GetClass takes objects only, IsAbstract class pointers only. The null object in the last
		// row is never read, as the refusal depends on its type.
		const Row rows[] = {
		    {new FxGetClass(new FxConstant(3, TestPos())), "GetClass() requires an object"},
		    {new FxGetClass(ClassValue(Plain)), "GetClass() requires an object"},
		    {new FxGetParentClass(new FxConstant(3, TestPos())), "GetParentClass() requires an object"},
		    {new FxGetClassName(new FxConstant("x", TestPos())), "GetClassName() requires an object"},
		    {new FxIsAbstract(ObjectValue(nullptr, Plain)), "IsAbstract() requires a class pointer"},
		};
		for (const Row &row : rows)
		{
			VMTestPrinted.clear();
			EXPECT_EQ(Resolve(row.Node), nullptr);
			EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
		}
	}

} // namespace
