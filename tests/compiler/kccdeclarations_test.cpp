// Constants, static constant arrays and function declarations of the semantic pass, over
// hand-built trees; one body is built by the queue and called through the VM.
#include "kcc_test_tree.h"

#include <string>

#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace KccTest;

namespace
{
	// Gives null both for a missing name and for a symbol of another class, so one ASSERT_NE on
	// the result covers both. The cast is reached only after the class check has passed.
	PSymbolConstNumeric *NumericConstant(PSymbolTable &table, const char *name)
	{
		PSymbol *sym = table.FindSymbol(FName(name), false);
		return sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PSymbolConstNumeric))
		           ? static_cast<PSymbolConstNumeric *>(sym)
		           : nullptr;
	}

	// Looks a function up by name in the owner's own symbol table and returns the address of its
	// first variant, or null when the name is missing or isn't a function. The owner is
	// dereferenced at once, so it must not be null.
	FuncVariant *Variant(PType *owner, const char *name)
	{
		PSymbol *sym = owner->Symbols.FindSymbol(FName(name), false);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return nullptr;
		return &static_cast<PFunction *>(sym)->Variants[0];
	}
} // namespace

// ---- constants ----

TEST(KCCConstants, LaterConstantIsUsableEarlierInTheClass)
{
	Unit u;
	// B stands ahead of A, so working it out needs a constant that declaration order has not
	// reached yet. With A = 1, B becomes 1 + 1 = 2.
	u.Top({u.Class("ConstOrder", nullptr, 0,
	               {u.Constant("B", u.Binary(PEX_Add, u.Name("A"), u.Int(1))), u.Constant("A", u.Int(1))})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	PType *t = u.TypeOf("ConstOrder");
	ASSERT_NE(NumericConstant(t->Symbols, "B"), nullptr);
	EXPECT_EQ(NumericConstant(t->Symbols, "B")->Value, 2);
	EXPECT_EQ(NumericConstant(t->Symbols, "A")->Value, 1);
}

TEST(KCCConstants, ConstantsReferringToEachOtherReportOnlyThat)
{
	Unit u;
	u.Top({u.Constant("CycA", u.Binary(PEX_Add, u.Name("CycB"), u.Int(1))),
	       u.Constant("CycB", u.Binary(PEX_Add, u.Name("CycA"), u.Int(1)))});
	EXPECT_EQ(u.Compile(), 2);
	// Counting newlines bounds the whole output: two lines in all, one for each constant. A
	// follow-up message about the failed additions would make it three and fail here.
	EXPECT_EQ(Count(Printed, "\n"), 2) << Printed;
	EXPECT_EQ(Count(Printed, ": CycA is not a constant\n"), 1) << Printed;
	EXPECT_EQ(Count(Printed, ": CycB is not a constant\n"), 1) << Printed;
}

TEST(KCCConstants, EnumValuesAndTheirType)
{
	// The parser writes an enumerator without a value as the previous one plus 1.
	Unit u;
	// The enumerators are ordinary constant nodes listed between the Enum and EnumEnd nodes, not
	// children of the enum. EV6 is spelled out as EV5 + 1, so it comes to 5 + 1 = 6.
	u.Top({u.Enum("EnumValues"), u.Constant("EV0", u.Int(0)), u.Constant("EV5", u.Int(5)),
	       u.Constant("EV6", u.Binary(PEX_Add, u.Name("EV5"), u.Int(1))), u.EnumEnd(),
	       u.Struct("EnumUser", 0, {u.Field(u.User("EnumValues"), {"e_"})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	// Enumerators are looked up in the namespace itself, not in a scope belonging to the enum.
	EXPECT_EQ(NumericConstant(u.Namespace, "EV0")->Value, 0);
	EXPECT_EQ(NumericConstant(u.Namespace, "EV5")->Value, 5);
	EXPECT_EQ(NumericConstant(u.Namespace, "EV6")->Value, 6);
	auto *e = static_cast<PField *>(u.TypeOf("EnumUser")->Symbols.FindSymbol(FName("e_"), false));
	ASSERT_NE(e, nullptr);
	// A field declared with the enum's name ends up with the plain 32-bit integer type; the enum
	// leaves no type of its own on the field.
	EXPECT_EQ(e->Type, BuiltinSInt32);
}

TEST(KCCConstants, FloatEnumeratorIsReportedAndKept)
{
	Unit u;
	u.Top({u.Enum("EnumFloat"), u.Constant("EF", u.Float(1.5)), u.EnumEnd()});
	EXPECT_EQ(u.Compile(), 1);
	EXPECT_NE(Printed.find("Enum members must be integer values"), std::string::npos);
	ASSERT_NE(NumericConstant(u.Namespace, "EF"), nullptr);
	// The constant stays registered with its float value, neither dropped nor cut to 1, so later
	// uses of the name can still find it.
	EXPECT_EQ(NumericConstant(u.Namespace, "EF")->Float, 1.5);
}

TEST(KCCConstants, ArrayDimensionFromAConstant)
{
	Unit u;
	BasicTypeNode *type = u.Basic(BT_SInt32);
	// The dimension is a name node, not a literal, so the constant has to be resolved before the
	// struct's layout can be computed.
	type->ArrayDims = u.Name("DimCount");
	u.Top({u.Constant("DimCount", u.Int(3)), u.Struct("DimByConst", 0, {u.Field(type, {"a_"})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	// Three elements of 4 bytes each make 12; a dimension left unresolved could not give this
	// size.
	EXPECT_EQ(u.TypeOf("DimByConst")->Size, 12u);
}

TEST(KCCConstants, StaticStringArrayHoldsConstructedStrings)
{
	Unit u;
	// Two arrays share one class so that the bad element in numbers can be seen not to disturb
	// texts. The empty string in the middle checks that an element without characters still gets a
	// slot.
	u.Top({u.Class(
	    "StaticNames", nullptr, 0,
	    {u.StaticArray(u.Basic(BT_String), "texts", {u.String("one"), u.String(""), u.String("three")}),
	     u.StaticArray(u.Basic(BT_SInt32), "numbers", {u.Int(1), u.Name("nowhere"), u.Int(3)})})});
	EXPECT_EQ(u.Compile(), 1);
	// The initializer is resolved like any expression: the unknown name is what is reported.
	EXPECT_NE(Printed.find("Unknown identifier 'nowhere'"), std::string::npos) << Printed;
	PType *t = u.TypeOf("StaticNames");
	auto *texts = static_cast<PField *>(t->Symbols.FindSymbol(FName("texts"), false));
	ASSERT_NE(texts, nullptr);
	EXPECT_EQ(texts->Flags, 0x2010u);
	// For a static array, Offset holds the address of the element storage rather than a position
	// inside an object, hence the cast straight to a pointer.
	auto *strings = reinterpret_cast<FString *>(texts->Offset);
	EXPECT_STREQ(strings[0].GetText(), "one");
	EXPECT_STREQ(strings[1].GetText(), "");
	EXPECT_STREQ(strings[2].GetText(), "three");
	// Assigning again must not free what zero-filled memory would have held.
	strings[1] = "two";
	EXPECT_STREQ(strings[1].GetText(), "two");
	auto *numbers = static_cast<PField *>(t->Symbols.FindSymbol(FName("numbers"), false));
	ASSERT_NE(numbers, nullptr);
	auto *ints = reinterpret_cast<int *>(numbers->Offset);
	// The element that failed to resolve takes no slot. From {1, nowhere, 3} the values are packed
	// as 1, 3, and the last slot reads zero.
	EXPECT_EQ(ints[0], 1);
	EXPECT_EQ(ints[1], 3);
	EXPECT_EQ(ints[2], 0);
}

TEST(KCCConstants, VectorStaticArrayIsRefused)
{
	Unit u;
	// The initializer is a valid integer, so the single error comes from the element type and not
	// from the value.
	u.Top({u.Class("StaticVectors", nullptr, 0, {u.StaticArray(u.Basic(BT_Vector3), "v_", {u.Int(1)})})});
	EXPECT_EQ(u.Compile(), 1);
	EXPECT_NE(Printed.find("Non-integral type in constant array"), std::string::npos) << Printed;
}

// ---- functions ----

TEST(KCCFunctions, MessagesTable)
{
	// One row of the table: build fills an empty Unit with a tree that breaks one rule, and
	// message is a piece of the text that must then be printed. The label in what only serves to
	// name the row when it fails.
	struct Case
	{
		const char *what;
		std::function<void(Unit &)> build;
		const char *message;
	};
	const Case cases[] = {
	    {"optional order",
	     [](Unit &u)
	     {
		     // The first parameter has the default 1 and the second has none, which is the order
		     // the rule forbids.
		     u.Top({u.Class("FnOpt", nullptr, 0,
		                    {u.Func(nullptr, "f_", 0,
		                            {u.Param(u.Basic(BT_SInt32), "a_", u.Int(1)),
		                             u.Param(u.Basic(BT_SInt32), "b_")})})});
	     },
	     "All arguments after the first optional one need also be optional"},
	    {"abstract not overridden",
	     [](Unit &u)
	     {
		     // The trailing false builds Act without a body, as an abstract function needs. The
		     // child neither overrides Act nor is abstract itself, so the error names the child
		     // but points at the base's function.
		     u.Top({u.Class("FnAbsBase", nullptr, DF_Abstract,
		                    {u.Func(nullptr, "Act", DF_Abstract, {}, false)}),
		            u.Class("FnAbsKid", "FnAbsBase", 0, {})});
	     },
	     "Non-abstract class FnAbsKid must override abstract function FnAbsBase.Act"},
	    {"not exported",
	     [](Unit &u)
	     { u.Top({u.Class("FnNative", nullptr, 0, {u.Func(nullptr, "Missing", DF_Native, {}, false)})}); },
	     "The function 'FnNative.Missing' has not been exported from the executable"},
	    {"static virtual",
	     [](Unit &u) {
		     // Each qualifier is valid alone; it is the pair that is refused, and the message
		     // lists both by name.
		     u.Top(
		         {u.Class("FnStaticVirt", nullptr, 0, {u.Func(nullptr, "f_", DF_Static | DF_Virtual, {})})});
	     },
	     "Invalid combination of qualifiers static, virtual on function f_"},
	    {"ui play",
	     [](Unit &u)
	     { u.Top({u.Class("FnScopes", nullptr, 0, {u.Func(nullptr, "f_", DF_UI | DF_Play, {})})}); },
	     "Invalid combination of scope qualifiers ui, play on function f_"},
	    {"vararg",
	     [](Unit &u) { u.Top({u.Class("FnVarArg", nullptr, 0, {u.Func(nullptr, "f_", DF_VarArg, {})})}); },
	     "'VarArg' can only be used with native methods"},
	    {"empty",
	     [](Unit &u) { u.Top({u.Class("FnEmpty", nullptr, 0, {u.Func(nullptr, "f_", 0, {}, false)})}); },
	     "Empty function f_"},
	    {"override missing",
	     [](Unit &u)
	     { u.Top({u.Class("FnOverride", nullptr, 0, {u.Func(nullptr, "NopeVirtual", DF_Override, {})})}); },
	     "Attempt to override non-existent virtual function NopeVirtual"},
	    // An override that takes by reference what its virtual takes by value would read an
	    // address as the value when called through the virtual.
	    {"override passing by reference",
	     [](Unit &u)
	     {
		     // Both versions of Take have one int parameter and differ just in PF_Out, so
		     // comparing types alone would accept the override. The expected text spells out the
		     // base's declaration; the null return type appears there as void.
		     u.Top({u.Class("FnRefBase", nullptr, 0,
		                    {u.Func(nullptr, "Take", DF_Virtual, {u.Param(u.Basic(BT_SInt32), "v_")})}),
		            u.Class("FnRefKid", "FnRefBase", 0,
		                    {u.Func(nullptr, "Take", DF_Override,
		                            {u.Param(u.Basic(BT_SInt32), "v_", nullptr, PF_Out)})})});
	     },
	     "Override of virtual function Take differs from it in its arguments or how they are passed; it "
	     "must be declared as: void Take(int)"},
	    {"override without qualifier",
	     [](Unit &u)
	     {
		     // The child's function matches the virtual in name and arguments but carries no
		     // flags. It must be reported instead of quietly hiding the base's function or taking
		     // over its slot.
		     u.Top({u.Class("FnVBase", nullptr, 0, {u.Func(nullptr, "VirtOnly", DF_Virtual, {})}),
		            u.Class("FnVKid", "FnVBase", 0, {u.Func(nullptr, "VirtOnly", 0, {})})});
	     },
	     "Function VirtOnly attempts to override parent function without 'override' qualifier"},
	    {"out default",
	     [](Unit &u)
	     {
		     // The parameter carries both PF_Out and the default 1; without either one this rule
		     // would not apply.
		     u.Top({u.Class(
		         "FnOut", nullptr, 0,
		         {u.Func(nullptr, "f_", 0, {u.Param(u.Basic(BT_SInt32), "o_", u.Int(1), PF_Out)})})});
	     },
	     "Out parameters cannot have default values"},
	    {"virtual in struct",
	     [](Unit &u) { u.Top({u.Struct("FnStructVirt", 0, {u.Func(nullptr, "f_", DF_Virtual, {})})}); },
	     "Virtual functions can only be defined for classes"},
	    {"abstract in concrete class",
	     [](Unit &u)
	     { u.Top({u.Class("FnAbsConcrete", nullptr, 0, {u.Func(nullptr, "f_", DF_Abstract, {}, false)})}); },
	     "Abstract functions can only be defined in abstract classes"},
	};
	for (const Case &c : cases)
	{
		// A fresh Unit per row keeps the declarations of one case out of the next.
		Unit u;
		c.build(u);
		// Only a positive count is required, since a broken declaration may bring more than one
		// error. The message check that follows decides whether the right one was among them.
		EXPECT_GT(u.Compile(), 0) << c.what;
		EXPECT_NE(Printed.find(c.message), std::string::npos) << c.what << ": " << Printed;
	}
}

// What the conversion has no expression for abandons the compile, after the statements before it
// and the operand beside it were converted.
TEST(KCCFunctions, AnUnconvertibleNodeAbandonsTheCompile)
{
	struct Case
	{
		const char *what;
		// A plain function pointer is enough because the lambdas capture nothing. Each returns
		// just the expression; the loop wraps it in a statement and a function body.
		ExpressionNode *(*build)(Unit &u);
		const char *message;
	};
	const Case cases[] = {
	    {"scope operator",
	     [](Unit &u) -> ExpressionNode * { return u.Binary(PEX_Scope, u.Int(1), u.Name("b_")); },
	     "Binary operator 60 not implemented yet"},
	    {"plain expression",
	     [](Unit &u) -> ExpressionNode *
	     {
		     // A bare expression node with no operator and no more specific kind, so conversion
		     // finds nothing to dispatch it to.
		     auto *e = u.Node<ExpressionNode>(NK_Expression);
		     e->Op = PEX_None;
		     return e;
	     },
	     "ConvertNode encountered unsupported node of type 24"},
	};
	for (const Case &c : cases)
	{
		Unit u;
		FuncDeclaratorNode *f = u.Func(nullptr, "f_", 0, {});
		// A valid statement goes first, so the failure is met with part of the body already
		// converted.
		auto *before = u.Node<ExpressionStmtNode>(NK_ExpressionStmt);
		before->Expr = u.Int(2);
		auto *stmt = u.Node<ExpressionStmtNode>(NK_ExpressionStmt);
		stmt->Expr = c.build(u);
		// Statements are a sibling chain and FuncBody holds its head, so the bad statement is
		// linked behind the good one and just the first is stored.
		before->AppendSibling(stmt);
		f->FuncBody->Statements = before;
		// The first five characters of the label make the class name distinct and keep the space
		// out: "scope operator" gives FnAbandonscope. The temporary string lives to the end of
		// this full expression, so the pointer stays valid throughout the call.
		u.Top({u.Class(("FnAbandon" + std::string(c.what).substr(0, 5)).c_str(), nullptr, 0, {f})});
		try
		{
			u.Compile();
			// Reached only if Compile returns normally. ADD_FAILURE does not leave the test, so
			// the remaining case still runs.
			ADD_FAILURE() << c.what << " compiled: " << Printed;
		}
		catch (const CRecoverableError &error)
		{
			// Here the whole text must match, unlike the substring search used for printed
			// messages.
			EXPECT_STREQ(error.what(), c.message) << c.what;
		}
	}
}

TEST(KCCFunctions, VirtualAndOverrideShareASlot)
{
	Unit u;
	u.Top({u.Class("SlotBase", nullptr, 0,
	               {u.Func(nullptr, "First", DF_Virtual, {}), u.Func(nullptr, "Second", DF_Virtual, {})}),
	       u.Class("SlotKid", "SlotBase", 0,
	               {u.Func(nullptr, "Second", DF_Override, {}), u.Func(nullptr, "Third", DF_Virtual, {})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	PClassInfo *base = u.ClassOf("SlotBase");
	PClassInfo *kid = u.ClassOf("SlotKid");
	// The base has slots 0 and 1. The child inherits both, its override of Second reuses slot 1,
	// and Third opens slot 2, so its table holds 2 + 1 = 3 entries.
	ASSERT_EQ(base->Virtuals.Size(), 2u);
	ASSERT_EQ(kid->Virtuals.Size(), 3u);
	VMFunction *kidSecond = Variant(u.TypeOf("SlotKid"), "Second")->Implementation;
	// First is not overridden, so both tables must point at the same function object.
	EXPECT_EQ(kid->Virtuals[0], base->Virtuals[0]);
	EXPECT_EQ(kid->Virtuals[1], kidSecond);
	// The child's table is a copy: replacing slot 1 there must leave the base's entry alone, or
	// calls on base objects would run the child's code.
	EXPECT_NE(base->Virtuals[1], kidSecond);
	EXPECT_EQ(kidSecond->VirtualIndex, 1u);
	EXPECT_EQ(Variant(u.TypeOf("SlotKid"), "Third")->Implementation->VirtualIndex, 2u);
}

TEST(KCCFunctions, ArgumentsFlagsAndDefaults)
{
	Unit u;
	StructNode *st = u.Struct("ArgStruct", 0, {u.Field(u.Basic(BT_SInt32), {"x_"})});
	// A mix of a struct by name, a float with an integer default and a string default, on a const
	// method, so that passing, conversion and defaults are seen in one signature.
	FuncDeclaratorNode *f =
	    u.Func(u.Basic(BT_SInt32), "f_", DF_FuncConst,
	           {u.Param(u.User("ArgStruct"), "s_"), u.Param(u.Basic(BT_Float64), "d_", u.Int(2)),
	            u.Param(u.Basic(BT_String), "t_", u.String("hi"))});
	u.Top({st, u.Class("ArgCls", nullptr, DF_Play, {f})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	FuncVariant *v = Variant(u.TypeOf("ArgCls"), "f_");
	ASSERT_NE(v, nullptr);
	// The mask leaves other bits out of the comparison. The function itself has just the const
	// qualifier; the play scope comes from the class.
	EXPECT_EQ(v->Flags & (VARF_Method | VARF_ReadOnly | VARF_Play),
	          uint32_t(VARF_Method | VARF_ReadOnly | VARF_Play));
	// The implicit self takes index 0, so the three declared parameters sit at 1 to 3 in the
	// flags, names, types and defaults alike.
	ASSERT_EQ(v->ArgFlags.Size(), 4u);
	EXPECT_EQ(v->ArgFlags[0], 0x1010u);
	EXPECT_EQ(v->ArgFlags[1], 0x10000u);
	EXPECT_EQ(v->ArgFlags[2], uint32_t(VARF_Optional));
	EXPECT_EQ(v->ArgNames[0], FName("self"));
	EXPECT_EQ(v->Proto->ArgumentTypes[0], NewPointer(u.TypeOf("ArgCls"), true));
	// A struct parameter is passed as a pointer to the struct, not as its contents. Its second
	// argument differs from that of self, which belongs to a const method.
	EXPECT_EQ(v->Proto->ArgumentTypes[1], NewPointer(u.TypeOf("ArgStruct"), false));
	VMFunction *impl = v->Implementation;
	ASSERT_NE(impl, nullptr);
	// Defaults are stored for the full argument list, self included, so they can be indexed like
	// the other arrays.
	ASSERT_EQ(impl->DefaultArgs.Size(), 4u);
	EXPECT_EQ(impl->DefaultArgs[0].Type, 128);
	// The default was written as the integer 2 and must be stored as a float, matching the
	// parameter's type rather than the literal's.
	EXPECT_EQ(impl->DefaultArgs[2].Type, REGT_FLOAT);
	EXPECT_EQ(impl->DefaultArgs[2].f, 2.0);
	EXPECT_EQ(impl->DefaultArgs[3].Type, REGT_STRING);
	EXPECT_STREQ(impl->DefaultArgs[3].sp->GetText(), "hi");
}

TEST(KCCFunctions, StaticFunctionHasNoSelfAndIsFinal)
{
	Unit u;
	u.Top({u.Class("StaticFn", nullptr, 0,
	               {u.Func(nullptr, "s_", DF_Static, {u.Param(u.Basic(BT_SInt32), "n_")})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	FuncVariant *v = Variant(u.TypeOf("StaticFn"), "s_");
	EXPECT_EQ(v->Flags & VARF_Method, 0u);
	EXPECT_EQ(v->Flags & 0x200u, 0x200u);
	// With no self in front, the declared n_ is the sole argument and sits at index 0.
	EXPECT_EQ(v->ArgNames.Size(), 1u);
}

TEST(KCCFunctions, QueuedBodyBuildsAndRuns)
{
	Unit u;
	FuncDeclaratorNode *f = u.Func(nullptr, "Run", DF_Static, {});
	// A lone return statement is the smallest body that can be built and run.
	f->FuncBody->Statements = u.Node<ReturnStmtNode>(NK_ReturnStmt);
	u.Top({u.Class("RunnableFn", nullptr, 0, {f})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	// The count is the program's: what an earlier test's build left is no error of this one.
	ScriptErrorCount = 0;
	// Compile only queues function bodies; code exists to be called after this step, so it must
	// come before VMCall.
	FunctionBuildList.Build();
	EXPECT_EQ(ScriptErrorCount, 0);
	VMFunction *impl = Variant(u.TypeOf("RunnableFn"), "Run")->Implementation;
	ASSERT_NE(impl, nullptr);
	// Run is static and returns nothing, so neither an object nor a return slot has to be
	// supplied.
	EXPECT_EQ(VMCall(impl, nullptr, 0, nullptr, 0), 0);
}

TEST(KCCFunctions, NativeBindingIsCheckedBothWays)
{
	Unit u;
	// The tables have to be filled before compiling, because the declarations of native functions
	// are matched against them.
	InitNativeTables();
	u.Top({u.Class("Object", nullptr, DF_Native,
	               {u.Func(nullptr, "Destroy", DF_Native, {}, false),
	                u.Func(nullptr, "NotInTheEngine", DF_Native, {}, false)})});
	// Exactly one error shows that Destroy was matched while NotInTheEngine was not.
	EXPECT_EQ(u.Compile(), 1);
	EXPECT_NE(Printed.find("The function 'Object.NotInTheEngine' has not been exported from the executable"),
	          std::string::npos)
	    << Printed;
	FuncVariant *destroy = Variant(u.TypeOf("Object"), "Destroy");
	ASSERT_NE(destroy, nullptr);
	ASSERT_NE(destroy->Implementation, nullptr);
	EXPECT_NE(destroy->Implementation->VarFlags & VARF_Native, 0u);

	// The compile's messages also name functions of Object, so they are dropped before the reverse
	// check fills the buffer again.
	Printed.clear();
	PrintStringFunc old = SetPrintStringHook(Capture);
	int undeclared = ReportUndeclaredNatives();
	// The former hook is put back before the expectations run, so a failing one cannot leave the
	// capture installed.
	SetPrintStringHook(old);
	EXPECT_GT(undeclared, 0);
	EXPECT_NE(Printed.find("The native function 'Object.MSTime' is not declared by any script"),
	          std::string::npos)
	    << Printed;
	// The quotes are part of the search, so a longer function name that starts with Destroy would
	// not match. Destroy was declared above and must not be listed.
	EXPECT_EQ(Printed.find("'Object.Destroy'"), std::string::npos) << Printed;
}
