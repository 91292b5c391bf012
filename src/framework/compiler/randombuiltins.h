// The random-number builtins: Random, FRandom, Random2, RandomPick and FRandomPick, and
// SetRandomSeed. The call resolution builds them with the named generator the call names; they
// never fold, and at run time they call the generator natives of Object (builtinnatives.h).
#pragma once

#include "framework/compiler/conversions.h"

class FNamedRNG;

// Random(min, max): an int from the smaller to the larger bound. Without bounds it draws 0 to 255.
class FxRandom : public FxExpression
{
public:
	FxRandom(FNamedRNG *rng, FxExpression *mi, FxExpression *ma, const FSourceLocation &pos, bool nowarn);
	~FxRandom() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FNamedRNG *Generator;
	FxExpression *Minimum;
	FxExpression *Maximum;

protected:
	// The float form: its bounds are wrapped by the derived class.
	FxRandom(FNamedRNG *rng, const FSourceLocation &pos);
	FName NativeName;
};

// FRandom(min, max): a 64-bit float in [min, max).
class FxFRandom : public FxRandom
{
public:
	FxFRandom(FNamedRNG *rng, FxExpression *mi, FxExpression *ma, const FSourceLocation &pos);
};

// The builtins with one operand and the generator: Random2 and SetRandomSeed.
class FxRandomUnary : public FxUnaryNode
{
public:
	FxRandomUnary(ExprKind kind, FNamedRNG *rng, FxExpression *operand, const FSourceLocation &pos,
	              PType *result, FName native);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FNamedRNG *Generator;

private:
	FName NativeName;
};

// Random2(mask): the difference of two masked draws; without a mask all 8 bits.
class FxRandom2 : public FxRandomUnary
{
public:
	FxRandom2(FNamedRNG *rng, FxExpression *mask, const FSourceLocation &pos, bool nowarn);
};

// RandomPick and FRandomPick: one draw selects a choice through a jump table, so only the
// chosen choice is evaluated. The table holds at most MaxRandomPickChoices entries.
constexpr unsigned MaxRandomPickChoices = 65535;
class FxRandomPick : public FxExpression
{
public:
	// Takes over the elements of `expr`, which is left empty.
	FxRandomPick(FNamedRNG *rng, FxExpressionList &expr, bool floaty, const FSourceLocation &pos,
	             bool nowarn);

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FNamedRNG *Generator;
	FxExpressionList Choices;
};

// SetRandomSeed(seed): reseeds only the named generator; no value.
class FxRandomSeed : public FxRandomUnary
{
public:
	FxRandomSeed(FNamedRNG *rng, FxExpression *seed, const FSourceLocation &pos, bool nowarn);
};
