// FGameCompilerService: where the game compiler extends the script compiler's expression tree:
// names, members and calls that only the game gives a meaning (class defaults, line specials,
// state labels), casts and additions of its own types, the rewriting of particular action calls,
// foreach over the game's iterators and the native behind Object's `new`. The game compiler
// installs its implementation before any script compiles; until then FNullGameCompilerService
// leaves every node to the compiler itself.
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class FxExpression;
class FxIdentifier;
class FxStructMember;
class FxFunctionCall;
class FxTypeCast;
class FxAddSub;
class FxVMFunctionCall;
class FxForEachLoop;
class FxTwoArgForEachLoop;
class FxThreeArgForEachLoop;
class FxTypedForEachLoop;
class PContainerType;
struct FxCompileContext;

class FGameCompilerService
{
public:
	virtual ~FGameCompilerService() = default;

	// Each returns the node it was given when the game does not handle it, else the node that
	// replaces it (null when handling it failed; the node is then deleted).
	// A plain name, before the compiler's own look-up.
	virtual FxExpression *ResolveIdentifier(FxIdentifier *node, FxCompileContext &ctx) = 0;
	// A name nothing declares, before the CVars are tried.
	virtual FxExpression *ResolveUndeclaredName(FxIdentifier *node, FxCompileContext &ctx) = 0;
	// A name looked up as a member of `object` (of type `objtype`).
	virtual FxExpression *ResolveMember(FxIdentifier *node, FxExpression *&object, PContainerType *objtype,
	                                    FxCompileContext &ctx) = 0;
	// A member access whose object is resolved.
	virtual FxExpression *ResolveStructMember(FxStructMember *node, FxCompileContext &ctx) = 0;
	// A plain call that names no function of the compiler's.
	virtual FxExpression *ResolveFunctionCall(FxFunctionCall *call, FxCompileContext &ctx) = 0;
	// A cast whose operand is resolved.
	virtual FxExpression *ResolveTypeCast(FxTypeCast *cast, FxCompileContext &ctx) = 0;

	// An addition or subtraction of the game's types; true when it typed the node itself.
	virtual bool ResolveAddition(FxAddSub *node, FxCompileContext &ctx, FxExpression *left) = 0;
	// Rewrites particular calls of script functions; false fails the call.
	virtual bool ResolveVMCall(FxVMFunctionCall *call, FxCompileContext &ctx) = 0;

	// The game's loop node taking the place of a foreach over one of its iterators (the loop is
	// then deleted), or null, leaving the loop untouched, when the collection is none of them.
	virtual FxExpression *MakeOneVariableLoop(FxForEachLoop *loop) = 0;
	virtual FxExpression *MakeTwoVariableLoop(FxTwoArgForEachLoop *loop) = 0;
	virtual FxExpression *MakeThreeVariableLoop(FxThreeArgForEachLoop *loop) = 0;
	virtual FxExpression *MakeTypedLoop(FxTypedForEachLoop *loop) = 0;
	// The iterators a foreach form also accepts, as the error text names them ("a
	// BlockLinesIterator or a BlockThingsIterator"); null when the game has none for the form.
	virtual const char *TwoVariableIteratorNames() = 0;
	virtual const char *ThreeVariableIteratorNames() = 0;
	virtual const char *TypedIteratorNames() = 0;

	// The Object native that `new` calls.
	virtual FName NewNativeName() = 0;
};

class FNullGameCompilerService : public FGameCompilerService
{
public:
	FxExpression *ResolveIdentifier(FxIdentifier *node, FxCompileContext &ctx) override;
	FxExpression *ResolveUndeclaredName(FxIdentifier *node, FxCompileContext &ctx) override;
	FxExpression *ResolveMember(FxIdentifier *node, FxExpression *&object, PContainerType *objtype,
	                            FxCompileContext &ctx) override;
	FxExpression *ResolveStructMember(FxStructMember *node, FxCompileContext &ctx) override;
	FxExpression *ResolveFunctionCall(FxFunctionCall *call, FxCompileContext &ctx) override;
	FxExpression *ResolveTypeCast(FxTypeCast *cast, FxCompileContext &ctx) override;
	bool ResolveAddition(FxAddSub *, FxCompileContext &, FxExpression *) override { return false; }
	bool ResolveVMCall(FxVMFunctionCall *, FxCompileContext &) override { return true; }
	FxExpression *MakeOneVariableLoop(FxForEachLoop *) override { return nullptr; }
	FxExpression *MakeTwoVariableLoop(FxTwoArgForEachLoop *) override { return nullptr; }
	FxExpression *MakeThreeVariableLoop(FxThreeArgForEachLoop *) override { return nullptr; }
	FxExpression *MakeTypedLoop(FxTypedForEachLoop *) override { return nullptr; }
	const char *TwoVariableIteratorNames() override { return nullptr; }
	const char *ThreeVariableIteratorNames() override { return nullptr; }
	const char *TypedIteratorNames() override { return nullptr; }
	FName NewNativeName() override { return NAME_BuiltinNew; }
};

inline constinit FNullGameCompilerService NullGameCompilerService;
inline constinit TServiceSlot<FGameCompilerService> GameCompilerService{NullGameCompilerService};
