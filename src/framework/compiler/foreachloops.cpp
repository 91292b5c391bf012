// The foreach forms. None is ever emitted: each rewrites itself during Resolve into blocks,
// hidden locals and the basic loops of statements.cpp, or hands itself to the game compiler's
// own loop nodes (gamecompilerservice.h).
#include <utility>

#include "framework/compiler/assign.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/compiler/functioncalls.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/compiler/identifiers.h"
#include "framework/compiler/operators.h"
#include "framework/utility/scanner.h"
#include "framework/compiler/statements.h"
#include "framework/compiler/variables.h"

namespace
{
	// Deletes a loop that cannot be resolved, along with the children it still holds, and returns
	// null, which is how a Resolve reports failure. The node is gone afterwards, so `return
	// Fail(this)` has to be the last use of it, and an error message needing its Position must
	// come first.
	template <class T> FxExpression *Fail(T *node)
	{
		delete node;
		return nullptr;
	}

	// Resolves each of the copies in order; false after the first failure.
	bool ResolveCopies(std::initializer_list<FxExpression **> copies, FxCompileContext &ctx)
	{
		// Each entry must be non-null on entry. The result is stored back even when it is null,
		// because Resolve may replace or delete the node and the loop's destructor would otherwise
		// delete a stale pointer. Copies after the first failure stay unresolved and are deleted
		// with the loop.
		for (FxExpression **copy : copies)
		{
			*copy = (*copy)->Resolve(ctx);
			if (*copy == nullptr) return false;
		}
		return true;
	}

	// A null type is accepted and gives false, since dynamic_cast of null yields null.
	bool IsMapOrIterator(const PType *type)
	{
		return dynamic_cast<const PMap *>(type) != nullptr ||
		       dynamic_cast<const PMapIterator *>(type) != nullptr;
	}

	// `object.method(args)`; `arg` (may be null) is the only argument.
	FxExpression *MethodCall(FxExpression *object, const char *method, const FSourceLocation &pos,
	                         FxExpression *arg = nullptr)
	{
		// The list owns what it holds, but the call's constructor moves the entries out and clears
		// it, so the list's destructor does not delete `arg` at the end of this function.
		FxExpressionList args;
		if (arg != nullptr) args.Push(arg);
		return new FxMemberFunctionCall(object, FName(method), args, pos);
	}

	// Adds a statement unless it is null. A loop may have no body, and this lets the rewrites pass
	// Body on without testing it.
	void AddStatement(FxCompoundStatement *block, FxExpression *statement)
	{
		if (statement == nullptr) return;
		block->Add(statement);
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// foreach (v : collection)
// ---------------------------------------------------------------------------------------------

FxForEachLoop::FxForEachLoop(FName var, FxExpression *collection, FxExpression *collection2,
                             FxExpression *collection3, FxExpression *collection4, FxExpression *body,
                             const FSourceLocation &pos)
    : FxLoopStatement(ExprKind::ForEachLoop, pos), VariableName(var), Collection(collection),
      Collection2(collection2), Collection3(collection3), Collection4(collection4), Body(body)
{
	for (FxExpression *e : {Collection, Collection2, Collection3, Collection4, Body})
	{
		if (e != nullptr) e->ResultNeeded = false;
	}
}

// Deletes whatever the loop still owns. The rewrite below therefore nulls every member it hands to
// a new node before `delete this`; a member left set would be freed while the new tree still uses
// it.
FxForEachLoop::~FxForEachLoop()
{
	delete Collection;
	delete Collection2;
	delete Collection3;
	delete Collection4;
	delete Body;
}

// Replaces the loop by an equivalent tree and returns that tree resolved. The collection copies
// are resolved first because their type chooses the form. The body is only moved, not resolved
// here, so that it is resolved inside the new loop, where the hidden variables exist and where its
// break and continue find their target.
FxExpression *FxForEachLoop::ResolveLoop(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	if (!ResolveCopies({&Collection, &Collection2, &Collection3, &Collection4}, ctx)) return Fail(this);

	if (IsMapOrIterator(Collection->ResultType))
	{
		// One variable over a map means the value: the key name is None, and the two-variable loop
		// then leaves out the key variable and its GetKey call.
		auto *loop = new FxTwoArgForEachLoop(NAME_None, VariableName, Collection, Collection2, Collection3,
		                                     Collection4, Body, Position);
		// All five now belong to the new loop, so they are cleared before this node is deleted.
		Collection = Collection2 = Collection3 = Collection4 = Body = nullptr;
		delete this;
		return loop->Resolve(ctx);
	}
	// The game compiler is asked before the array form is built. Null means it has no loop for
	// this collection; any other result replaces this node, which is not touched again.
	if (FxExpression *loop = GameCompilerService->MakeOneVariableLoop(this)) return loop->Resolve(ctx);

	// { int @size = collection.Size(); int @i = 0;
	//   for (; @i < @size; ++@i) { let v = collection[@i]; body } }
	FxExpression *size = MethodCall(Collection, "Size", Position);
	// A node has one owner, so each use of the collection needs its own copy: the first goes into
	// the Size call, the second into the element access, and the two left over are deleted with
	// this loop.
	Collection = nullptr;
	// The size is read once, before the first pass. With three elements the index runs 0, 1, 2 and
	// the loop ends at 3, even if the body pushes a fourth.
	auto *sizeVar = new FxLocalVariableDeclaration(BuiltinSInt32, FName("@size"), size, 0, Position);
	auto *indexVar =
	    new FxLocalVariableDeclaration(BuiltinSInt32, FName("@i"), new FxConstant(0, Position), 0, Position);
	auto *inner = new FxCompoundStatement(Position);
	auto *element = new FxArrayElement(Collection2, new FxLocalVariable(indexVar, Position));
	Collection2 = nullptr;
	// The variable takes its type from the element expression and is declared inside the inner
	// block, ahead of the body, so that the body can name it.
	AddStatement(inner, new FxLocalVariableDeclaration(BuiltinAuto, VariableName, element, 0, Position));
	AddStatement(inner, Body);
	Body = nullptr;
	auto *condition = new FxCompareRel('<', new FxLocalVariable(indexVar, Position),
	                                   new FxLocalVariable(sizeVar, Position));
	// Advancing the index is the for loop's step and not a statement of the inner block, so a
	// continue in the body cannot skip it.
	auto *step = new FxPreIncrDecr(new FxLocalVariable(indexVar, Position), TK_Incr);
	auto *outer = new FxCompoundStatement(Position);
	// Both declarations must come before the loop, whose condition, step and element access refer
	// to them. The enclosing block also keeps the hidden names out of the surrounding code.
	AddStatement(outer, sizeVar);
	AddStatement(outer, indexVar);
	AddStatement(outer, new FxForLoop(nullptr, condition, step, inner, Position));
	// Everything still in use has been moved out by now. `outer` is resolved last because
	// resolving it may fail and return null, and nothing here is left to clean up.
	delete this;
	return outer->Resolve(ctx);
}

// ---------------------------------------------------------------------------------------------
// foreach (k, v : map)
// ---------------------------------------------------------------------------------------------

FxTwoArgForEachLoop::FxTwoArgForEachLoop(FName key, FName value, FxExpression *map, FxExpression *map2,
                                         FxExpression *map3, FxExpression *map4, FxExpression *body,
                                         const FSourceLocation &pos)
    : FxExpression(ExprKind::TwoArgForEachLoop, pos), KeyName(key), ValueName(value), Map(map), Map2(map2),
      Map3(map3), Map4(map4), Body(body)
{
	ResultType = BuiltinVoid;
	for (FxExpression *e : {Map, Map2, Map3, Map4, Body})
	{
		if (e != nullptr) e->ResultNeeded = false;
	}
}

// As with the one-variable loop, members handed to the new tree are nulled first; the copies that
// a form does not need are freed here.
FxTwoArgForEachLoop::~FxTwoArgForEachLoop()
{
	delete Map;
	delete Map2;
	delete Map3;
	delete Map4;
	delete Body;
}

// Rewrites the loop as a while loop driven by an iterator's Next. A given iterator is rewound with
// ReInit and walked itself; a map gets a hidden iterator. Both forms share the block that assigns
// the variables and then runs the body.
FxExpression *FxTwoArgForEachLoop::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	if (!ResolveCopies({&Map, &Map2, &Map3, &Map4}, ctx)) return Fail(this);
	// This comes before the type check because the game's own iterators are neither maps nor map
	// iterators and would be refused below.
	if (FxExpression *loop = GameCompilerService->MakeTwoVariableLoop(this)) return loop->Resolve(ctx);
	if (!IsMapOrIterator(Map->ResultType))
	{
		if (const char *names = GameCompilerService->TwoVariableIteratorNames())
		{
			Position.Report(MSG_Error,
			                "foreach( k, v : m ) - 'm' must be %s a map, or a map iterator, but is a %s",
			                names, Map->ResultType->DescriptiveName());
		}
		else
		{
			Position.Report(MSG_Error,
			                "foreach( k, v : m ) - 'm' must be a map or a map iterator, but is a %s",
			                Map->ResultType->DescriptiveName());
		}
		return Fail(this);
	}
	// Only the key may be left out; that is how the one-variable loop over a map arrives here.
	if (ValueName == NAME_None)
	{
		Position.Report(MSG_Error, "missing value for foreach( k, v : m )");
		return Fail(this);
	}
	PType *keyType, *valueType;
	const bool givenIterator = dynamic_cast<PMapIterator *>(Map->ResultType) != nullptr;
	if (givenIterator)
	{
		auto *it = static_cast<PMapIterator *>(Map->ResultType);
		keyType = it->KeyType;
		valueType = it->ValueType;
	}
	else
	{
		auto *map = static_cast<PMap *>(Map->ResultType);
		keyType = map->KeyType;
		valueType = map->ValueType;
	}
	auto *outer = new FxCompoundStatement(Position);
	// The variables are declared once, outside the while loop, and assigned anew on each pass,
	// unlike the array form, which declares its variable within the pass.
	AddStatement(outer, new FxLocalVariableDeclaration(valueType, ValueName, nullptr, 0, Position));
	if (KeyName != NAME_None)
	{
		AddStatement(outer, new FxLocalVariableDeclaration(keyType, KeyName, nullptr, 0, Position));
	}
	// The iterator the loop walks: the given one, or a hidden one over the map.
	const FName hidden("@it");
	// Yields a fresh expression for the iterator at each use. For a given iterator it hands out
	// one of the four copies and clears the member, so each copy can be used once: Map for GetKey,
	// Map2 for GetValue, Map3 for ReInit and Map4 for Next. For a map it names the hidden
	// variable, and the copies stay with this node.
	auto iterator = [&](FxExpression *&given) -> FxExpression *
	{
		if (!givenIterator) return new FxIdentifier(hidden, Position);
		FxExpression *e = given;
		given = nullptr;
		return e;
	};
	auto *pass = new FxCompoundStatement(Position);
	if (KeyName != NAME_None)
	{
		AddStatement(pass, new FxAssign(new FxIdentifier(KeyName, Position),
		                                MethodCall(iterator(Map), "GetKey", Position)));
	}
	AddStatement(pass, new FxAssign(new FxIdentifier(ValueName, Position),
	                                MethodCall(iterator(Map2), "GetValue", Position)));
	// The body follows the assignments so that it sees the current key and value.
	AddStatement(pass, Body);
	Body = nullptr;
	if (givenIterator)
	{
		auto *loop = new FxWhileLoop(MethodCall(iterator(Map4), "Next", Position), pass, Position);
		// The loop is the body of the if, so nothing runs when ReInit gives false.
		AddStatement(outer, new FxIfStatement(MethodCall(iterator(Map3), "ReInit", Position), loop, nullptr,
		                                      Position));
	}
	else
	{
		// The hidden iterator must be declared before Init, and Init must run before the first
		// Next. Next is the loop's condition, so it has also run before the first GetKey or
		// GetValue.
		AddStatement(outer, new FxLocalVariableDeclaration(NewMapIterator(keyType, valueType), hidden,
		                                                   nullptr, 0, Position));
		AddStatement(outer, MethodCall(new FxIdentifier(hidden, Position), "Init", Position, Map));
		// The Init call owns this copy now; the other three are deleted with the loop.
		Map = nullptr;
		AddStatement(outer, new FxWhileLoop(MethodCall(new FxIdentifier(hidden, Position), "Next", Position),
		                                    pass, Position));
	}
	delete this;
	return outer->Resolve(ctx);
}

// ---------------------------------------------------------------------------------------------
// The game's iterators
// ---------------------------------------------------------------------------------------------

namespace
{
	// Overloaded on the loop's type, as is GameIteratorNames below, so that the shared template
	// reaches the right service call for each form.
	FxExpression *MakeGameLoop(FxThreeArgForEachLoop *loop)
	{
		return GameCompilerService->MakeThreeVariableLoop(loop);
	}
	FxExpression *MakeGameLoop(FxTypedForEachLoop *loop)
	{
		return GameCompilerService->MakeTypedLoop(loop);
	}
	const char *GameIteratorNames(FxThreeArgForEachLoop *)
	{
		return GameCompilerService->ThreeVariableIteratorNames();
	}
	const char *GameIteratorNames(FxTypedForEachLoop *)
	{
		return GameCompilerService->TypedIteratorNames();
	}

	// The shared Resolve of the two forms that only game iterators give a meaning to.
	template <class Loop>
	FxExpression *ResolveGameIteratorLoop(Loop *loop, FxCompileContext &ctx, const char *namedMessage,
	                                      const char *unsupportedMessage)
	{
		if (loop->Resolved) return loop;
		loop->Resolved = true;
		// A missing iterator fails here without a message of its own.
		if (loop->Iterator == nullptr) return Fail(loop);
		loop->Iterator = loop->Iterator->Resolve(ctx);
		if (loop->Iterator == nullptr) return Fail(loop);
		// The iterator is already resolved at this point, so the service can judge it by its type.
		// Null means that no game loop fits, and the error below depends on whether the game names
		// any iterators for this form.
		if (FxExpression *game = MakeGameLoop(loop)) return game->Resolve(ctx);
		if (const char *names = GameIteratorNames(loop))
		{
			loop->Position.Report(MSG_Error, namedMessage, names,
			                      loop->Iterator->ResultType->DescriptiveName());
		}
		else
		{
			loop->Position.Report(MSG_Error, "%s", unsupportedMessage);
		}
		return Fail(loop);
	}
} // namespace

FxThreeArgForEachLoop::FxThreeArgForEachLoop(FName var, FName pos, FName flags, FxExpression *iterator,
                                             FxExpression *body, const FSourceLocation &position)
    : FxExpression(ExprKind::ThreeArgForEachLoop, position), VariableName(var), PositionName(pos),
      FlagsName(flags), Iterator(iterator), Body(body)
{
	ResultType = BuiltinVoid;
	if (Iterator != nullptr) Iterator->ResultNeeded = false;
	if (Body != nullptr) Body->ResultNeeded = false;
}

FxThreeArgForEachLoop::~FxThreeArgForEachLoop()
{
	delete Iterator;
	delete Body;
}

FxExpression *FxThreeArgForEachLoop::Resolve(FxCompileContext &ctx)
{
	return ResolveGameIteratorLoop(this, ctx, "foreach( a, b, c : it ) - 'it' must be %s but is a %s",
	                               "foreach( a, b, c : it ) - three-arg foreach loops not supported");
}

FxTypedForEachLoop::FxTypedForEachLoop(FName cls, FName var, FxExpression *iterator, FxExpression *body,
                                       const FSourceLocation &pos)
    : FxExpression(ExprKind::TypedForEachLoop, pos), ClassName(cls), VariableName(var), Iterator(iterator),
      Body(body)
{
	ResultType = BuiltinVoid;
	if (Iterator != nullptr) Iterator->ResultNeeded = false;
	if (Body != nullptr) Body->ResultNeeded = false;
}

FxTypedForEachLoop::~FxTypedForEachLoop()
{
	delete Iterator;
	delete Body;
}

FxExpression *FxTypedForEachLoop::Resolve(FxCompileContext &ctx)
{
	return ResolveGameIteratorLoop(this, ctx, "foreach(Type var : it ) - 'it' must be %s but is a %s",
	                               "foreach(Type var : it ) - typed foreach loops not supported");
}
