// Foreach over the game's iterators: the block iterators (a thing or line with its position and
// portal flags on each step) and the object iterators (each Next() result). The compiler's
// foreach nodes hand such loops over through the game compiler service; the two nodes here
// rewrite themselves into locals, a while loop, member calls and assignments.
#pragma once

#include "framework/compiler/statements.h"

// foreach (v : it), (v, p : it) and (v, p, f : it) over a BlockThingsIterator or a
// BlockLinesIterator.
class FxBlockIteratorForEachLoop : public FxThreeArgForEachLoop
{
public:
	FxBlockIteratorForEachLoop(FName var, FName pos, FName flags, FxExpression *iterator, FxExpression *body,
	                           const FSourceLocation &position);

	FxExpression *Resolve(FxCompileContext &ctx) override;
};

// foreach (v : it) and foreach (Type v : it) over an ActorIterator or a ThinkerIterator; with a
// type the loop also stops at the first object that is not of it.
class FxCastForEachLoop : public FxTypedForEachLoop
{
public:
	FxCastForEachLoop(FName cls, FName var, FxExpression *iterator, FxExpression *body,
	                  const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;
};

// The game's loop node in place of a foreach form over one of its iterators (the loop is then
// deleted); null, with the loop untouched, when the collection is no game iterator.
FxExpression *MakeGameOneVariableLoop(FxForEachLoop *loop);
FxExpression *MakeGameTwoVariableLoop(FxTwoArgForEachLoop *loop);
FxExpression *MakeGameThreeVariableLoop(FxThreeArgForEachLoop *loop);
FxExpression *MakeGameTypedLoop(FxTypedForEachLoop *loop);

// The iterators the forms with two and three variables and the typed form accept, as their
// error texts name them.
inline constexpr const char *GameTwoVariableIteratorNames = "a BlockLinesIterator, a BlockThingsIterator,";
inline constexpr const char *GameThreeVariableIteratorNames = "a BlockLinesIterator or a BlockThingsIterator";
inline constexpr const char *GameTypedIteratorNames = "an ActorIterator or a ThinkerIterator";
