// The semantic pass over hand-built trees: collection, mixins, class and struct types, type
// resolution and field layout.
#include "kcc_test_tree.h"

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/scopebarrier.h"

using namespace KccTest;

TEST(KCCCompiler, EmptyTreeCompilesWithoutErrors)
{
	Unit u;
	EXPECT_EQ(u.Compile(), 0);
	EXPECT_EQ(Printed, "");
}

TEST(KCCCompiler, RedefinitionReportsBothPlacesAndSkipsTheSecond)
{
	Unit u;
	ClassNode *first = u.Class("RedefA", nullptr, 0, {});
	ClassNode *second = u.Class("RedefA", nullptr, 0, {});
	u.Top({first, second});
	// One clash gives a count of 2, matching the two messages checked below: the redefinition and
	// the place of the original.
	EXPECT_EQ(u.Compile(), 2);
	EXPECT_NE(Printed.find("\034Gtest.ks, line " + std::to_string(second->Line) +
	                       ": Attempt to redefine 'RedefA'\n"),
	          std::string::npos)
	    << Printed;
	EXPECT_NE(Printed.find("line " + std::to_string(first->Line) + ":  Original definition is here"),
	          std::string::npos)
	    << Printed;
	// The rejected node gets no type, while the first definition is kept and stays usable.
	EXPECT_EQ(second->CompiledType, nullptr);
	EXPECT_NE(first->CompiledType, nullptr);
}

TEST(KCCCompiler, ChildBeforeParentIsCreatedAfterIt)
{
	Unit u;
	// The child comes first in the tree on purpose: its descriptor needs the parent's, so creation
	// cannot simply follow source order.
	u.Top({u.Class("OrderChild", "OrderParent", 0, {}), u.Class("OrderParent", nullptr, 0, {})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	PClassInfo *child = u.ClassOf("OrderChild");
	ASSERT_NE(child, nullptr);
	EXPECT_EQ(child->ParentClass, u.ClassOf("OrderParent"));
	EXPECT_TRUE(child->bRuntimeClass);
}

TEST(KCCCompiler, CircularInheritanceReportsEachClassAndMakesPlaceholders)
{
	Unit u;
	u.Top({u.Class("CircA", "CircB", 0, {}), u.Class("CircB", "CircA", 0, {})});
	// One error for each class in the circle, and each is named exactly once, so breaking the
	// circle does not report a class again.
	EXPECT_EQ(u.Compile(), 2);
	EXPECT_EQ(Count(Printed, "Class CircA has circular inheritance"), 1) << Printed;
	EXPECT_EQ(Count(Printed, "Class CircB has circular inheritance"), 1) << Printed;
	ASSERT_NE(u.ClassOf("CircA"), nullptr);
	// The circular classes still get a descriptor, parented to DObject in place of the class that
	// cannot be used, so later lookups by name find something.
	EXPECT_EQ(u.ClassOf("CircA")->ParentClass, RUNTIME_CLASS(DObject));
}

TEST(KCCCompiler, ClassMessagesTable)
{
	struct Case
	{
		const char *what;
		std::function<void(Unit &)> build;
		const char *message;
	};
	// Each case uses class names of its own, since classes stay registered after their unit is
	// gone and a repeated name could change the outcome of a later case.
	const Case cases[] = {
	    {"unknown parent", [](Unit &u) { u.Top({u.Class("MsgOrphan", "NoSuchParent", 0, {})}); },
	     "Class MsgOrphan has unknown base class NoSuchParent"},
	    {"qualified parent", [](Unit &u) { u.Top({u.Class("MsgQual", "QualPartOne.QualPartTwo", 0, {})}); },
	     "Qualified name 'QualPartOne.QualPartTwo' for base class not supported in 'MsgQual'"},
	    {"unknown native", [](Unit &u) { u.Top({u.Class("MsgNoNative", nullptr, DF_Native, {})}); },
	     "Unknown native class MsgNoNative"},
	    {"final parent",
	     [](Unit &u) {
		     u.Top({u.Class("MsgFinal", nullptr, DF_Final, {}), u.Class("MsgFinalKid", "MsgFinal", 0, {})});
	     },
	     "Class 'MsgFinalKid' cannot extend final class 'MsgFinal'"},
	    {"sealed parent, empty list",
	     [](Unit &u) {
		     // SealedTo is left unset, so the parent admits no class at all.
		     // ClassQualifiersReachTheDescriptor below covers the case where the child is on the
		     // list.
		     u.Top(
		         {u.Class("MsgSealed", nullptr, DF_Sealed, {}), u.Class("MsgSealedKid", "MsgSealed", 0, {})});
	     },
	     "Class 'MsgSealedKid' cannot extend sealed class 'MsgSealed'"},
	    {"ui and play", [](Unit &u) { u.Top({u.Class("MsgScopes", nullptr, DF_UI | DF_Play, {})}); },
	     "Class MsgScopes has incompatible flags"},
	    {"scope change",
	     [](Unit &u) {
		     // Each class is valid alone; the error comes from the child asking for ui where its
		     // parent is already play.
		     u.Top({u.Class("MsgPlayBase", nullptr, DF_Play, {}),
		            u.Class("MsgUiKid", "MsgPlayBase", DF_UI, {})});
	     },
	     "Can't change class scope in class MsgUiKid"},
	    {"extension of an earlier unit's class",
	     [](Unit &u) { u.Top({u.Class("Object", nullptr, DF_Extension, {})}); },
	     "Class Object cannot be found in the current translation unit."},
	    {"extension of an unknown struct",
	     [](Unit &u) { u.Top({u.Struct("MsgNoStruct", DF_Extension, {})}); },
	     "Struct MsgNoStruct cannot be found in the current translation unit."},
	    {"missing mixin",
	     [](Unit &u) { u.Top({u.Class("MsgMixUser", nullptr, 0, {u.UseMixin("NoMixin")})}); },
	     "Mixin NoMixin does not exist."},
	    {"native struct in a class",
	     [](Unit &u) { u.Top({u.Class("MsgNatInner", nullptr, 0, {u.Struct("Inner", DF_Native, {})})}); },
	     "Cannot define native structs inside classes"},
	    {"ui and play struct", [](Unit &u) { u.Top({u.Struct("MsgStructScopes", DF_UI | DF_Play, {})}); },
	     "Struct MsgStructScopes has incompatible flags"},
	};
	for (const Case &c : cases)
	{
		Unit u;
		c.build(u);
		// Only a nonzero count is required here, and the message is what identifies the error.
		EXPECT_GT(u.Compile(), 0) << c.what;
		EXPECT_NE(Printed.find(c.message), std::string::npos) << c.what << ": " << Printed;
	}
}

TEST(KCCCompiler, ClassQualifiersReachTheDescriptor)
{
	Unit u;
	ClassNode *sealed = u.Class("QualSealed", nullptr, DF_Sealed | DF_Abstract, {});
	// The sealed list names a class that is declared after this one. Zero errors show that the
	// name is matched all the same and that the child is let through.
	sealed->SealedTo = u.Dotted("QualAdmitted");
	u.Top({sealed, u.Class("QualAdmitted", "QualSealed", DF_Final, {})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	PClassInfo *s = u.ClassOf("QualSealed");
	ASSERT_NE(s, nullptr);
	EXPECT_TRUE(s->bAbstract);
	EXPECT_TRUE(s->bSealed);
	EXPECT_TRUE(u.ClassOf("QualAdmitted")->bFinal);
}

TEST(KCCCompiler, NativeClassBindsToTheRegisteredDescriptor)
{
	Unit u;
	u.Top({u.Class("Object", nullptr, DF_Native, {})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	// The same pointer, not merely an equal name: declaring a native class must attach to the
	// descriptor the program already has instead of making a second one.
	EXPECT_EQ(u.ClassOf("Object"), RUNTIME_CLASS(DObject));
}

TEST(KCCCompiler, ScopeSidesByVersion)
{
	Unit v4({4, 0, 0});
	v4.Top({v4.Class("SideUiPlay", nullptr, DF_UI | DF_Play, {}), v4.Class("SideNone", nullptr, 0, {}),
	        v4.Struct("SideClear", DF_ClearScope, {})});
	// The error count is ignored, because ui with play on one class is an error by itself. The
	// type is still made, and its side is checked below.
	v4.Compile();
	// The mask keeps the two bits that hold the side, so other scope flags do not disturb the
	// comparison. With both qualifiers given, play wins.
	EXPECT_EQ(v4.TypeOf("SideUiPlay")->ScopeFlags & 3, uint32_t(ScopeObjectFlag_Play));
	EXPECT_EQ(v4.TypeOf("SideNone")->ScopeFlags & 3, 0u);
	EXPECT_EQ(v4.TypeOf("SideClear")->ScopeFlags & 3, 0u);
	EXPECT_NE(
	    Printed.find("\034Itest.ks, line 3: Useless 'ClearScope' on struct SideClear not inside a class"),
	    std::string::npos);

	// At this older version a ui qualifier is accepted without error, but both the class and the
	// struct end up on the play side.
	Unit v23({2, 3, 0});
	v23.Top({v23.Class("SideOld", nullptr, DF_UI, {}), v23.Struct("SideOldStruct", DF_UI, {})});
	EXPECT_EQ(v23.Compile(), 0);
	EXPECT_EQ(v23.TypeOf("SideOld")->ScopeFlags & 3, uint32_t(ScopeObjectFlag_Play));
	EXPECT_EQ(v23.TypeOf("SideOldStruct")->ScopeFlags & 3, uint32_t(ScopeObjectFlag_Play));
}

TEST(KCCCompiler, MixinDefinedLaterExpandsIntoEveryUser)
{
	Unit u;
	ClassNode *a = u.Class("MixUserA", nullptr, 0, {u.UseMixin("Shared")});
	ClassNode *b =
	    u.Class("MixUserB", nullptr, 0, {u.Field(u.Basic(BT_SInt32), {"before"}), u.UseMixin("Shared")});
	// The mixin is placed after both of its users, so it has to be collected before any use of it
	// is expanded.
	u.Top({a, b, u.Mixin("Shared", {u.Field(u.Basic(BT_SInt32), {"shared"})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	for (const char *name : {"MixUserA", "MixUserB"})
	{
		PType *t = u.TypeOf(name);
		ASSERT_NE(t, nullptr);
		EXPECT_NE(t->Symbols.FindSymbol(FName("shared"), false), nullptr) << name;
	}
	// The field takes the place of the mixin statement itself: first in MixUserA, and second in
	// MixUserB, after the field declared before it. Member order is therefore kept.
	EXPECT_EQ(a->Members->Kind, uint32_t(NK_VarDeclarator));
	EXPECT_EQ(b->Members->Next->Kind, uint32_t(NK_VarDeclarator));
}

TEST(KCCCompiler, MixinUsersShareNoNodeBelowTheirMembers)
{
	Unit u;
	ClassNode *a = u.Class("MixDeepA", nullptr, 0, {u.UseMixin("DeepShared")});
	ClassNode *b = u.Class("MixDeepB", nullptr, 0, {u.UseMixin("DeepShared")});
	MixinDefNode *mixin = u.Mixin("DeepShared", {u.Field(u.Basic(BT_SInt32), {"deep"})});
	u.Top({a, b, mixin});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	auto *fa = static_cast<VarDeclaratorNode *>(a->Members);
	auto *fb = static_cast<VarDeclaratorNode *>(b->Members);
	auto *fm = static_cast<VarDeclaratorNode *>(mixin->Members);
	ASSERT_EQ(fa->Kind, uint32_t(NK_VarDeclarator));
	ASSERT_EQ(fb->Kind, uint32_t(NK_VarDeclarator));
	// The type and the declared names are written by the phases, so each user owns its own.
	EXPECT_NE(fa->DeclType, fb->DeclType);
	// The mixin's own definition must stay untouched as well, since it is the source for the next
	// user's copy.
	EXPECT_NE(fa->DeclType, fm->DeclType);
	EXPECT_NE(fa->Names, fb->Names);
	EXPECT_NE(fa->Names, fm->Names);
}

TEST(KCCCompiler, EmptyMixinAsOnlyMemberLeavesTheBodyEmpty)
{
	Unit u;
	ClassNode *c = u.Class("MixEmptyUser", nullptr, 0, {u.UseMixin("Nothing")});
	u.Top({c, u.Mixin("Nothing", {})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	// Taking out the only member has to leave a null list, not a pointer to the removed statement.
	EXPECT_EQ(c->Members, nullptr);
}

TEST(KCCCompiler, MixinInsideAMixinIsAnInternalError)
{
	Unit u;
	// Inner does exist, so the error comes from the nesting and not from a missing mixin.
	u.Top({u.Class("MixNestUser", nullptr, 0, {u.UseMixin("Outer")}), u.Mixin("Inner", {}),
	       u.Mixin("Outer", {u.UseMixin("Inner")})});
	EXPECT_EQ(u.Compile(), 1);
	EXPECT_NE(Printed.find("Internal mixin error."), std::string::npos) << Printed;
}

TEST(KCCCompiler, EnumLinkCoversOnlyTheEnumsOwnConstants)
{
	Unit u;
	EnumNode *en = u.Enum("Colours");
	ConstantDefNode *red = u.Constant("Red", u.Int(0));
	ConstantDefNode *after = u.Constant("After", u.Int(1));
	u.Top({en, red, u.EnumEnd(), after});
	// Creating the compiler is enough to collect declarations: Compile is not called here, yet the
	// constants and the enum type are checked straight afterwards.
	KCCCompiler compiler(u.Tree, &u.Declared, &u.Namespace, -1, u.Tree.LanguageVersion);
	// The list holds the enum's constant as well as the free one. What separates them is
	// OwnerEnum, which is set just for constants that come before the end marker.
	ASSERT_EQ(compiler.NamespaceConstants.Size(), 2u);
	EXPECT_EQ(red->OwnerEnum, en);
	EXPECT_EQ(after->OwnerEnum, nullptr);
	ASSERT_NE(u.TypeOf("Colours"), nullptr);
	EXPECT_EQ(u.TypeOf("Colours")->Kind, NAME_Enum);
}

TEST(KCCCompiler, NestedStructLivesInItsClass)
{
	Unit u;
	StructNode *inner = u.Struct("Inner", 0, {u.Field(u.Basic(BT_Float64), {"v_"})});
	// The field names the struct by its dotted path through the class that is still being
	// compiled, so the nested type must be known before fields are resolved.
	u.Top({u.Class("NestOuter", nullptr, DF_UI, {inner, u.Field(u.User("NestOuter.Inner"), {"held"})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	PType *outer = u.TypeOf("NestOuter");
	ASSERT_NE(outer, nullptr);
	PSymbol *sym = outer->Symbols.FindSymbol(FName("Inner"), false);
	ASSERT_NE(sym, nullptr);
	// The class's symbol table holds a symbol that wraps the type, not the type itself.
	PType *st = static_cast<PSymbolType *>(sym)->Type;
	EXPECT_EQ(st, inner->CompiledType);
	// The struct has no side qualifier of its own and takes ui from the class around it.
	EXPECT_EQ(st->ScopeFlags & 3, uint32_t(ScopeObjectFlag_UI));
	auto *held = static_cast<PField *>(outer->Symbols.FindSymbol(FName("held"), false));
	ASSERT_NE(held, nullptr);
	EXPECT_EQ(held->Type, st);
	// The bare name must not reach the namespace, or two classes could not each have an Inner.
	EXPECT_EQ(u.Namespace.FindSymbol(FName("Inner"), false), nullptr);
}

// ---- types ----

TEST(KCCTypes, MapNeedsVersion410)
{
	// The map itself is well formed, with integer key and value, so the version is the one thing
	// that can be refused.
	Unit u({2, 3, 0});
	auto *map = u.Node<MapTypeNode>(NK_MapType);
	map->KeyType = u.Basic(BT_SInt32);
	map->ValueType = u.Basic(BT_SInt32);
	u.Top({u.Struct("MapOld", 0, {u.Field(map, {"m_"})})});
	EXPECT_GT(u.Compile(), 0);
	EXPECT_NE(Printed.find("Map not accessible to KScript version 2.3.0"), std::string::npos) << Printed;
}

TEST(KCCTypes, MapKeyAndValueRules)
{
	Unit u;
	// The tree is empty, since this test calls DetermineType directly and needs the compiler just
	// for its context.
	KCCCompiler compiler(u.Tree, &u.Declared, &u.Namespace, -1, u.Tree.LanguageVersion);
	auto makeMap = [&](uint32_t key, uint32_t value)
	{
		auto *map = u.Node<MapTypeNode>(NK_MapType);
		map->KeyType = u.Basic(key);
		map->ValueType = u.Basic(value);
		return map;
	};
	Printed.clear();
	// The calls below run outside Unit::Compile, so the test has to install the capture hook
	// itself and put the old one back.
	PrintStringFunc old = SetPrintStringHook(Capture);
	// The assignment inside the argument list gives the tree a top node, and the two later calls
	// reuse it as the node they report against.
	PType *floatKey = compiler.DetermineType(nullptr, u.Tree.TopNode = u.Basic(BT_SInt32), FName("m_"),
	                                         makeMap(BT_Float64, BT_SInt32), false, false);
	// Saved before the next clear, so that each refusal is compared with its own message alone.
	std::string keyMsg = Printed;
	Printed.clear();
	PType *vecValue = compiler.DetermineType(nullptr, u.Tree.TopNode, FName("m_"),
	                                         makeMap(BT_SInt32, BT_Vector3), false, false);
	std::string valueMsg = Printed;
	Printed.clear();
	// Float64 is accepted as a value although it was refused as a key above, so the two positions
	// follow different rules.
	PType *good = compiler.DetermineType(nullptr, u.Tree.TopNode, FName("m_"), makeMap(BT_String, BT_Float64),
	                                     false, false);
	SetPrintStringHook(old);
	EXPECT_EQ(floatKey, BuiltinError);
	EXPECT_NE(keyMsg.find("m_ : Map<Float8 , ...> not implemented yet"), std::string::npos) << keyMsg;
	EXPECT_EQ(vecValue, BuiltinError);
	EXPECT_NE(valueMsg.find("m_ : Base type for map value types must be integral, but got"),
	          std::string::npos)
	    << valueMsg;
	EXPECT_EQ(good->Kind, NAME_Map);
	EXPECT_EQ(Printed, "");
}

TEST(KCCTypes, BasicCodesForMembersAndLocals)
{
	Unit u;
	KCCCompiler compiler(u.Tree, &u.Declared, &u.Namespace, -1, u.Tree.LanguageVersion);
	SyntaxNode *at = u.Basic(BT_SInt32);
	struct Case
	{
		uint32_t code;
		PType *member;
		PType *local;
	};
	// The final argument of DetermineType selects the column: true for a member, false for a
	// local. Narrow integers are valid as members only, and BT_FloatAuto is 32 bits wide in a
	// member but 64 in a local.
	const Case cases[] = {
	    {BT_SInt8, BuiltinSInt8, BuiltinError},         {BT_UInt16, BuiltinUInt16, BuiltinError},
	    {BT_FloatAuto, BuiltinFloat32, BuiltinFloat64}, {BT_IntAuto, BuiltinSInt32, BuiltinSInt32},
	    {BT_UInt32, BuiltinUInt32, BuiltinUInt32},      {BT_Let, BuiltinAuto, BuiltinAuto},
	    {BT_Vector3, BuiltinVector3, BuiltinVector3},   {99, BuiltinError, BuiltinError},
	};
	Printed.clear();
	PrintStringFunc old = SetPrintStringHook(Capture);
	for (const Case &c : cases)
	{
		EXPECT_EQ(compiler.DetermineType(nullptr, at, FName("x_"), u.Basic(c.code), false, true), c.member)
		    << c.code;
		EXPECT_EQ(compiler.DetermineType(nullptr, at, FName("x_"), u.Basic(c.code), false, false), c.local)
		    << c.code;
	}
	SetPrintStringHook(old);
	// The refused codes give BuiltinError without printing anything, so a caller that needs a
	// message for them has to print it.
	EXPECT_EQ(Printed, "");
}

TEST(KCCTypes, ArrayDimensionOrderFollowsTheVersion)
{
	for (ScriptVersion v : {ScriptVersion{4, 0, 0}, ScriptVersion{3, 7, 1}})
	{
		Unit u(v);
		BasicTypeNode *type = u.Basic(BT_SInt32);
		type->ArrayDims = u.Ring({u.Int(2), u.Int(3)});
		// The struct has a different name for each version, so the second pass does not meet the
		// type made by the first.
		u.Top({u.Struct(v.major == 4 ? "DimsNew" : "DimsOld", 0, {u.Field(type, {"a_"})})});
		EXPECT_EQ(u.Compile(), 0) << Printed;
		PType *st = u.TypeOf(v.major == 4 ? "DimsNew" : "DimsOld");
		auto *field = static_cast<PField *>(st->Symbols.FindSymbol(FName("a_"), false));
		ASSERT_NE(field, nullptr);
		auto *outer = static_cast<PArray *>(field->Type);
		ASSERT_TRUE(outer->isArray());
		// The total is 2 * 3 * 4 = 24 bytes in either order, so the size alone cannot show which
		// dimension is the outer one.
		EXPECT_EQ(outer->Size, 24u);
		// For dimensions written 2 then 3, version 4.0 makes two arrays of three, while 3.7.1
		// makes three arrays of two.
		EXPECT_EQ(outer->ElementCount, v.major == 4 ? 2u : 3u);
		EXPECT_EQ(static_cast<PArray *>(outer->ElementType)->ElementCount, v.major == 4 ? 3u : 2u);
	}
}

TEST(KCCTypes, ArrayDimensionErrors)
{
	struct Case
	{
		std::function<SyntaxNode *(Unit &)> dim;
		uint32_t code;
		const char *message;
	};
	// The last case fits an int as an element count but not as a size: 300000000 elements of 8
	// bytes are 2400000000 bytes, above the limit of 2147483648.
	const Case cases[] = {
	    {[](Unit &u) { return u.Int(0); }, BT_SInt32, "Array size must be positive"},
	    {[](Unit &u) { return u.Float(1.5); }, BT_SInt32, "Array index must be an integer constant"},
	    {[](Unit &u) { return u.Int(300000000); }, BT_Float64,
	     "Array size overflow. Total size must be less than 2GB"},
	};
	int n = 0;
	for (const Case &c : cases)
	{
		Unit u;
		BasicTypeNode *type = u.Basic(c.code);
		type->ArrayDims = c.dim(u);
		std::string name = "DimErr" + std::to_string(n++);
		u.Top({u.Struct(name.c_str(), 0, {u.Field(type, {"a_"})})});
		EXPECT_GT(u.Compile(), 0);
		EXPECT_NE(Printed.find(c.message), std::string::npos) << Printed;
	}
}

TEST(KCCTypes, DynamicArrayOfStructIsRefusedInUserFiles)
{
	Unit u;
	auto *dyn = u.Node<DynArrayTypeNode>(NK_DynArrayType);
	dyn->ElementType = u.User("DynElem");
	// The element struct is declared and valid, so the error is about its kind and not about an
	// unknown name.
	u.Top({u.Struct("DynElem", 0, {u.Field(u.Basic(BT_SInt32), {"x_"})}),
	       u.Struct("DynHolder", 0, {u.Field(dyn, {"list"})})});
	EXPECT_GT(u.Compile(), 0);
	EXPECT_NE(Printed.find("list: Base type for dynamic array types must be integral, but got"),
	          std::string::npos)
	    << Printed;
}

TEST(KCCTypes, UnknownAndDottedNames)
{
	Unit u;
	// Neither part of the name exists. The message has to show the parts joined by the dot, as
	// they were written.
	u.Top({u.Struct("NameUser", 0, {u.Field(u.User("No.Such"), {"x_"})})});
	EXPECT_GT(u.Compile(), 0);
	EXPECT_NE(Printed.find("Unable to resolve No.Such as a type."), std::string::npos) << Printed;
}

TEST(KCCTypes, ClassTypeRestrictions)
{
	Unit u;
	auto *restricted = u.Node<ClassTypeNode>(NK_ClassType);
	restricted->RestrictTo = u.Id("RestrictBase");
	auto *bad = u.Node<ClassTypeNode>(NK_ClassType);
	bad->RestrictTo = u.Id("RestrictStruct");
	u.Top({u.Class("RestrictBase", nullptr, 0, {}), u.Struct("RestrictStruct", 0, {}),
	       u.Class("RestrictUser", nullptr, 0, {u.Field(restricted, {"cls"}), u.Field(bad, {"nope"})})});
	EXPECT_GT(u.Compile(), 0);
	EXPECT_NE(Printed.find("RestrictStruct does not represent a class type"), std::string::npos) << Printed;
	// The bad field next to it does not stop this one from being resolved and added to the class.
	auto *field = static_cast<PField *>(u.TypeOf("RestrictUser")->Symbols.FindSymbol(FName("cls"), false));
	ASSERT_NE(field, nullptr);
	// Comparing pointers works because asking again for the pointer type of the same class gives
	// the same type object.
	EXPECT_EQ(field->Type, NewClassPointer(u.ClassOf("RestrictBase")));
}

TEST(KCCTypes, PassesByReference)
{
	// No Unit is made in this test, so the object model is set up explicitly before the builtin
	// types are used.
	EnsureObjectModel();
	EXPECT_TRUE(PassesByReference(NewDynArray(BuiltinSInt32)));
	EXPECT_FALSE(PassesByReference(BuiltinVector3));
	EXPECT_FALSE(PassesByReference(BuiltinFQuat));
	EXPECT_FALSE(PassesByReference(BuiltinSInt32));
}

// ---- fields ----

TEST(KCCFields, StructDeclaredLaterIsLaidOutFirst)
{
	Unit u;
	// LayA cannot place n_ until the size of LayB is known, although LayB comes later in the tree.
	u.Top({u.Struct("LayA", 0, {u.Field(u.User("LayB"), {"b_"}), u.Field(u.Basic(BT_SInt32), {"n_"})}),
	       u.Struct("LayB", 0, {u.Field(u.Basic(BT_Float64), {"x_", "y_"})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	EXPECT_EQ(u.TypeOf("LayB")->Size, 16u);
	auto *n = static_cast<PField *>(u.TypeOf("LayA")->Symbols.FindSymbol(FName("n_"), false));
	ASSERT_NE(n, nullptr);
	// Two doubles make LayB 16 bytes long, so b_ covers bytes 0 to 15 of LayA and n_ follows
	// directly.
	EXPECT_EQ(n->Offset, 16u);
}

TEST(KCCFields, StructsContainingEachOtherNeverComplete)
{
	Unit u;
	u.Top({u.Struct("LoopA", 0, {u.Field(u.User("LoopB"), {"b_"})}),
	       u.Struct("LoopB", 0, {u.Field(u.User("LoopA"), {"a_"})})});
	// One error per struct. Each waits for the other's size, so the compile has to notice that
	// neither can advance and stop instead of trying again.
	EXPECT_EQ(u.Compile(), 2);
	EXPECT_NE(Printed.find("Unable to resolve all fields for struct LoopA"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Unable to resolve all fields for struct LoopB"), std::string::npos) << Printed;
}

TEST(KCCFields, FieldMessagesTable)
{
	struct Case
	{
		std::function<void(Unit &)> build;
		// Null marks a case that has to compile without errors; the loop handles it separately.
		const char *message;
	};
	const Case cases[] = {
	    {[](Unit &u) { u.Top({u.Struct("FMeta", 0, {u.Field(u.Basic(BT_SInt32), {"m_"}, DF_Meta)})}); },
	     "Invalid qualifiers for m_ (meta not allowed)"},
	    {[](Unit &u)
	     { u.Top({u.Class("FScopes", nullptr, 0, {u.Field(u.Basic(BT_SInt32), {"s_"}, DF_UI | DF_Play)})}); },
	     "Invalid combination of scope qualifiers ui, play on field s_"},
	    {[](Unit &u)
	     {
		     u.Top({u.Class("FTwice", nullptr, 0,
		                    {u.Field(u.Basic(BT_SInt32), {"t_"}), u.Field(u.Basic(BT_Float64), {"t_"})})});
	     },
	     "Attempt to redefine 't_'"},
	    {[](Unit &u)
	     {
		     // The clash is with a field inherited from the parent, not with one in the same
		     // class, and it is an error even though the types match.
		     u.Top({u.Class("FParent", nullptr, 0, {u.Field(u.Basic(BT_SInt32), {"p_"})}),
		            u.Class("FKid", "FParent", 0, {u.Field(u.Basic(BT_SInt32), {"p_"})})});
	     },
	     "Attempt to redefine 'p_'"},
	    {[](Unit &u) { u.Top({u.Struct("FNative", 0, {u.Field(u.Basic(BT_SInt32), {"nf"}, DF_Native)})}); },
	     "The member variable 'FNative.nf' has not been exported from the executable."},
	    {[](Unit &u) { u.Top({u.Struct("_", 0, {u.Field(u.Basic(BT_SInt32), {"g_"})})}); }, nullptr},
	    {[](Unit &u) {
		     u.Top(
		         {u.Struct("FLocalInt8", 0, {u.Field(u.User("FEmpty"), {"e_"})}), u.Struct("FEmpty", 0, {})});
	     },
	     "Unable to resolve all fields for struct FLocalInt8"},
	};
	for (const Case &c : cases)
	{
		Unit u;
		c.build(u);
		int errors = u.Compile();
		if (c.message == nullptr)
		{
			// Outside the base archive a struct named _ is an ordinary struct.
			EXPECT_EQ(errors, 0) << Printed;
			ASSERT_NE(u.TypeOf("_"), nullptr);
			// Its single 32-bit integer was laid out as a normal member, which gives 4 bytes.
			EXPECT_EQ(u.TypeOf("_")->Size, 4u);
			continue;
		}
		EXPECT_GT(errors, 0);
		EXPECT_NE(Printed.find(c.message), std::string::npos) << c.message << ": " << Printed;
	}
}

TEST(KCCFields, FlagsAndSides)
{
	Unit u;
	u.Top({u.Class("FlagCls", nullptr, DF_UI,
	               {u.Field(u.Basic(BT_SInt32), {"plain"}),
	                u.Field(u.Basic(BT_SInt32), {"ro"}, DF_ReadOnly | DF_Private),
	                u.Field(u.Basic(BT_SInt32), {"pl"}, DF_Play), u.Field(u.Basic(BT_FloatAuto), {"f_"})})});
	EXPECT_EQ(u.Compile(), 0) << Printed;
	PType *t = u.TypeOf("FlagCls");
	auto field = [&](const char *n) { return static_cast<PField *>(t->Symbols.FindSymbol(FName(n), false)); };
	// A field without a side takes the class's ui.
	EXPECT_EQ(field("plain")->Flags, uint32_t(ScopeFieldFlag_UI));
	// The class's ui is kept next to the two bits that come from DF_ReadOnly and DF_Private.
	EXPECT_EQ(field("ro")->Flags, uint32_t(ScopeFieldFlag_UI | 0x10 | 0x20));
	// A side given on the field replaces the class's side and is not added to it, so the ui bit
	// must be absent.
	EXPECT_EQ(field("pl")->Flags, uint32_t(ScopeFieldFlag_Play));
	EXPECT_EQ(field("f_")->Type, BuiltinFloat32);
	// Three 32-bit integers and one 32-bit float need 16 bytes beyond the base class. The test
	// asks for at least that much, which leaves room for padding.
	EXPECT_GE(static_cast<PClassType *>(t)->ClassInfo->Size, RUNTIME_CLASS(DObject)->Size + 16);
}

TEST(KCCFields, QualifierText)
{
	EXPECT_EQ(std::string(KCCCompiler::QualifierText(0).GetText()), "");
	// Four flags go in but three words come out: DF_Version adds no text. The words are joined by
	// a comma and a space, with none left over at the end.
	EXPECT_EQ(
	    std::string(KCCCompiler::QualifierText(DF_Native | DF_Meta | DF_VirtualScope | DF_Version).GetText()),
	    "native, meta, virtualscope");
}
