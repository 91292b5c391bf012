// The statements of a function body beyond blocks, locals and return (vmbuilder.h): the no-op
// placeholder, if, switch with its labels, break and continue, the three basic loops, the
// foreach forms that rewrite themselves into them, and the static and initialised local arrays.
#pragma once

#include "framework/compiler/expression.h"

// Stands where a construct was dropped (an error, a folded condition): no code, no value.
class FxNop : public FxExpression
{
public:
	explicit FxNop(const FSourceLocation &pos) : FxExpression(ExprKind::Nop, pos)
	{
		Resolved = true;
		ResultType = BuiltinVoid;
	}
	FxExpression *Resolve(FxCompileContext &) override { return this; }
	ExpEmit Emit(VMFunctionBuilder *) override { return ExpEmit(); }
};

class FxIfStatement : public FxExpression
{
public:
	FxIfStatement(FxExpression *condition, FxExpression *thenBranch, FxExpression *elseBranch,
	              const FSourceLocation &pos);
	~FxIfStatement() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool AlwaysReturns() override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Condition;
	FxExpression *ThenBranch;
	FxExpression *ElseBranch;
};

// `case value:` or, without a label, `default:`; a statement of the switch body of its own.
class FxCaseStatement : public FxExpression
{
public:
	FxCaseStatement(FxExpression *label, const FSourceLocation &pos);
	~FxCaseStatement() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;

	FxExpression *Label;
	int32_t LabelValue = 0;
};

class FxSwitchStatement : public FxExpression, public FxJumpTarget
{
public:
	FxSwitchStatement(FxExpression *selector, FxExpressionList &body, const FSourceLocation &pos);
	~FxSwitchStatement() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	bool AlwaysReturns() override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	struct CaseEntry
	{
		int32_t Value;
		size_t JumpAddress;
	};

	FxExpression *Selector;
	FxExpressionList Body;
	TDynArray<CaseEntry> CaseTable;
	TDynArray<FxJumpStatement *> BreakJumps; // not owned
};

class FxJumpStatement : public FxExpression
{
public:
	FxJumpStatement(int keyword, const FSourceLocation &pos);
	// A jump dropped with a folded branch leaves its target's list, which would patch it.
	~FxJumpStatement() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	int32_t Keyword; // TK_Break or TK_Continue
	size_t JumpAddress = 0;
	FxJumpTarget *Target = nullptr;                   // the loop or switch it leaves
	TDynArray<FxJumpStatement *> *Registry = nullptr; // the target's list that holds it
};

class FxWhileLoop : public FxLoopStatement
{
public:
	FxWhileLoop(FxExpression *condition, FxExpression *body, const FSourceLocation &pos);
	~FxWhileLoop() override;

	FxExpression *ResolveLoop(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Condition;
	FxExpression *Body;
};

class FxDoWhileLoop : public FxLoopStatement
{
public:
	FxDoWhileLoop(FxExpression *condition, FxExpression *body, const FSourceLocation &pos);
	~FxDoWhileLoop() override;

	FxExpression *ResolveLoop(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Condition;
	FxExpression *Body;
};

class FxForLoop : public FxLoopStatement
{
public:
	FxForLoop(FxExpression *init, FxExpression *condition, FxExpression *step, FxExpression *body,
	          const FSourceLocation &pos);
	~FxForLoop() override;

	FxExpression *ResolveLoop(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Init;
	FxExpression *Condition;
	FxExpression *Step;
	FxExpression *Body;
};

// foreach (v : collection). Never emitted: Resolve rewrites it into a block with a for loop
// over a hidden index (arrays) or into the two-variable form (maps). The collection is given
// four times because the rewrite uses it in several places and every node owns its children.
class FxForEachLoop : public FxLoopStatement
{
public:
	FxForEachLoop(FName var, FxExpression *collection, FxExpression *collection2, FxExpression *collection3,
	              FxExpression *collection4, FxExpression *body, const FSourceLocation &pos);
	~FxForEachLoop() override;

	FxExpression *ResolveLoop(FxCompileContext &ctx) override;

	FName VariableName;
	FxExpression *Collection, *Collection2, *Collection3, *Collection4;
	FxExpression *Body;
};

// foreach (k, v : map), also given a map iterator.
class FxTwoArgForEachLoop : public FxExpression
{
public:
	FxTwoArgForEachLoop(FName key, FName value, FxExpression *map, FxExpression *map2, FxExpression *map3,
	                    FxExpression *map4, FxExpression *body, const FSourceLocation &pos);
	~FxTwoArgForEachLoop() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;

	FName KeyName;
	FName ValueName;
	FxExpression *Map, *Map2, *Map3, *Map4;
	FxExpression *Body;
};

// foreach (v, p, f : iterator): only the game's block iterators give it a meaning.
class FxThreeArgForEachLoop : public FxExpression
{
public:
	FxThreeArgForEachLoop(FName var, FName pos, FName flags, FxExpression *iterator, FxExpression *body,
	                      const FSourceLocation &position);
	~FxThreeArgForEachLoop() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;

	FName VariableName, PositionName, FlagsName;
	FxExpression *Iterator;
	FxExpression *Body;
};

// foreach (Type v : iterator): only the game's actor and thinker iterators give it a meaning.
class FxTypedForEachLoop : public FxExpression
{
public:
	FxTypedForEachLoop(FName cls, FName var, FxExpression *iterator, FxExpression *body,
	                   const FSourceLocation &pos);
	~FxTypedForEachLoop() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;

	FName ClassName;
	FName VariableName;
	FxExpression *Iterator;
	FxExpression *Body;
};

// `static const T name[] = { ... };`: one block of the constant pool, no instruction.
class FxStaticArray : public FxLocalVariableDeclaration
{
public:
	FxStaticArray(PType *elementType, FName name, FxExpressionList &values, const FSourceLocation &pos);
	~FxStaticArray() override = default;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	PType *ElementType;
	FxExpressionList Values;
};

// A local fixed-size or dynamic array with an initializer list, stored each time it runs.
class FxLocalArrayDeclaration : public FxLocalVariableDeclaration
{
public:
	FxLocalArrayDeclaration(PType *type, FName name, FxExpressionList &values, int flags,
	                        const FSourceLocation &pos);
	~FxLocalArrayDeclaration() override = default;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpressionList Values;
};
