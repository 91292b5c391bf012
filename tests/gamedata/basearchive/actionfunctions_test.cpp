// The functions of state code and damage expressions: their implicit arguments by use, and the
// damage function built from an expression.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "gamedatatest.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

using namespace GameDataTest;

namespace
{
	PClassInfo *PointedClass(PType *type)
	{
		return type != nullptr && type->isObjectPointer()
		           ? static_cast<PObjectPointer *>(type)->PointedClass()
		           : nullptr;
	}

	PClassInfo *CompiledClass(const char *name)
	{
		Unit u;
		EXPECT_EQ(CompileGame(u, std::string("class ") + name + " : Actor {}"), 0) << Printed;
		return PClassInfo::FindClass(name);
	}
} // namespace

TEST(ActionFunctions, AnonymousFunctionsTakeTheirImplicitArgumentsFromTheirUse)
{
	PClassInfo *cls = CompiledClass("AnonymousOwner");
	ASSERT_NE(cls, nullptr);
	PClassInfo *actor = GetActorBaseClass();
	struct Case
	{
		int UseFlags;
		bool Action;
		PClassInfo *Self; // what self points to; the invoker always points to the class
	};
	const Case cases[] = {
	    {0, false, cls}, // a damage expression
	    {SUF_ACTOR, false, cls},   {SUF_ACTOR | SUF_OVERLAY, true, cls},
	    {SUF_WEAPON, true, actor}, {SUF_ITEM | SUF_ACTOR, true, actor},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.UseFlags);
		PFunction *f = CreateAnonymousFunction(cls->VMType, BuiltinState, c.UseFlags);
		ASSERT_EQ(f->Variants.Size(), 1u);
		const FuncVariant &v = f->Variants[0];
		EXPECT_EQ(v.Flags, uint32_t(VARF_Method | VARF_Play | (c.Action ? VARF_Action : 0)));
		EXPECT_EQ(v.UseFlags, uint32_t(c.UseFlags));
		EXPECT_EQ(v.Implementation, nullptr);
		ASSERT_EQ(v.Proto->ReturnTypes.Size(), 1u);
		EXPECT_EQ(v.Proto->ReturnTypes[0], BuiltinState);
		const unsigned count = c.Action ? 3 : 1;
		ASSERT_EQ(v.Proto->ArgumentTypes.Size(), count);
		EXPECT_EQ(PointedClass(v.Proto->ArgumentTypes[0]), c.Self);
		if (c.Action)
		{
			EXPECT_EQ(PointedClass(v.Proto->ArgumentTypes[1]), cls);
		}
		EXPECT_EQ(f->GetImplicitArgs(), int(count));
		// The class keeps the function, under no name a script could write; the function itself is
		// nameless, so that the build lets its return statements decide what it returns.
		bool kept = false;
		TMapIterator<FName, PSymbol *> it(cls->VMType->Symbols.Symbols);
		TMap<FName, PSymbol *>::Pair *pair;
		while (it.Next(pair))
			kept |= pair->Value == f && pair->Key.GetChars()[0] == '@';
		EXPECT_TRUE(kept);
		EXPECT_EQ(f->SymbolName, NAME_None);
	}
	// Without a return type the function returns nothing.
	EXPECT_EQ(CreateAnonymousFunction(cls->VMType, nullptr, SUF_ACTOR)->Variants[0].Proto->ReturnTypes.Size(),
	          0u);
}

TEST(ActionFunctions, DamageExpressionsBuildIntoAnIntegerFunctionOfTheDefaults)
{
	PClassInfo *cls = CompiledClass("DamageHolder");
	ASSERT_NE(cls, nullptr);
	// The class's own defaults, an actor made by its native constructor as every class's are.
	ASSERT_NE(cls->Defaults, nullptr);
	auto *defaults = reinterpret_cast<AActor *>(cls->Defaults);

	FSourceLocation pos(FString("test.ks"), 3);
	CreateDamageFunction(NamespaceManager.GlobalSymbols(), {4, 13, 0}, cls, defaults,
	                     new FxConstant(7.9, pos), false, -1);
	VMFunction *func = defaults->DamageFunc;
	ASSERT_NE(func, nullptr);
	ObjTest::FCapture capture;
	ScriptErrorCount = 0;
	ScriptWarningCount = 0;
	FunctionBuildList.Build();
	EXPECT_EQ(ScriptErrorCount, 0) << capture.Take();
	// A whole number without the truncation warning.
	EXPECT_EQ(ScriptWarningCount, 0) << capture.Take();
	EXPECT_STREQ(func->PrintableName, "DamageHolder.DamageFunction");
	int result = -1;
	VMValue self(nullptr);
	VMReturn ret(&result);
	VMCall(func, &self, 1, &ret, 1);
	EXPECT_EQ(result, 7);

	CreateDamageFunction(NamespaceManager.GlobalSymbols(), {4, 13, 0}, cls, defaults, nullptr, false, -1);
	EXPECT_EQ(defaults->DamageFunc, nullptr);
}

TEST(ActionFunctions, FindActorFunctionBindsTheBaseActorClassFunctions)
{
	EnsureBaseArchive();
	VMFunction *func = reinterpret_cast<VMFunction *>(1);
	FindActorFunction(&func, FName("NoSuchActionFunction"));
	EXPECT_EQ(func, nullptr);
	PClassInfo *actor = GetActorBaseClass();
	// Whatever function the base archive gives the actor class is found by its name.
	for (TMapIterator<FName, PSymbol *> it(actor->VMType->Symbols.Symbols);;)
	{
		TMap<FName, PSymbol *>::Pair *pair;
		if (!it.Next(pair)) break;
		if (!pair->Value->IsKindOf(RUNTIME_CLASS(PFunction))) continue;
		auto *f = static_cast<PFunction *>(pair->Value);
		FindActorFunction(&func, f->SymbolName);
		EXPECT_EQ(func, f->Variants[0].Implementation) << f->SymbolName.GetChars();
		break;
	}
}
