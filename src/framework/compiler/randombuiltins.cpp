// Random-number builtins (randombuiltins.h): every draw is a call of a generator native with the
// generator's address as a constant; RandomPick draws an index and jumps through a table.
#include "framework/compiler/randombuiltins.h"

#include "framework/compiler/conversions.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// The result of a call of a generator native: the generator, then the operands in order.
	ExpEmit EmitGeneratorCall(VMFunctionBuilder *build, const FSourceLocation &pos, FName native,
	                          FNamedRNG *rng, std::initializer_list<FxExpression *> operands, int resulttype)
	{
		VMFunction *func = RequireBuiltinNative(pos, native);
		if (func == nullptr) return resulttype == REGT_NIL ? ExpEmit() : ExpEmit(build, resulttype);
		FunctionCallEmitter call(func);
		call.AddParameterPointerConst(rng);
		for (FxExpression *operand : operands)
			call.AddParameter(build, operand);
		if (resulttype != REGT_NIL) call.AddReturn(resulttype);
		return call.EmitCall(build);
	}

	// Resolves one operand in place; false when it failed (it is gone then).
	bool ResolveInPlace(FxExpression *&operand, FxCompileContext &ctx)
	{
		operand = operand->Resolve(ctx);
		return operand != nullptr;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Random and FRandom
// ---------------------------------------------------------------------------------------------

FxRandom::FxRandom(FNamedRNG *rng, const FSourceLocation &pos)
    : FxExpression(ExprKind::Random, pos), Generator(rng), Minimum(nullptr), Maximum(nullptr),
      NativeName(NAME_BuiltinFRandom)
{
	ResultType = BuiltinFloat64;
}

FxRandom::FxRandom(FNamedRNG *rng, FxExpression *mi, FxExpression *ma, const FSourceLocation &pos,
                   bool nowarn)
    : FxExpression(ExprKind::Random, pos), Generator(rng), NativeName(NAME_BuiltinRandom)
{
	if (mi == nullptr) mi = new FxConstant(0, pos);
	if (ma == nullptr) ma = new FxConstant(255, pos);
	Minimum = new FxIntCast(mi, nowarn);
	Maximum = new FxIntCast(ma, nowarn);
	ResultType = BuiltinSInt32;
}

FxRandom::~FxRandom()
{
	delete Minimum;
	delete Maximum;
}

FxExpression *FxRandom::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	// Both bounds are resolved, so that each reports its own errors.
	const bool minok = ResolveInPlace(Minimum, ctx);
	const bool maxok = ResolveInPlace(Maximum, ctx);
	if (!minok || !maxok)
	{
		delete this;
		return nullptr;
	}
	return this;
}

ExpEmit FxRandom::Emit(VMFunctionBuilder *build)
{
	return EmitGeneratorCall(build, Position, NativeName, Generator, {Minimum, Maximum}, ResultType->RegType);
}

FxFRandom::FxFRandom(FNamedRNG *rng, FxExpression *mi, FxExpression *ma, const FSourceLocation &pos)
    : FxRandom(rng, pos)
{
	Minimum = new FxFloatCast(mi);
	Maximum = new FxFloatCast(ma);
}

// ---------------------------------------------------------------------------------------------
// Random2 and SetRandomSeed
// ---------------------------------------------------------------------------------------------

FxRandomUnary::FxRandomUnary(ExprKind kind, FNamedRNG *rng, FxExpression *operand, const FSourceLocation &pos,
                             PType *result, FName native)
    : FxUnaryNode(kind, operand, result), Generator(rng), NativeName(native)
{
	Position = pos;
}

FxExpression *FxRandomUnary::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	return this;
}

ExpEmit FxRandomUnary::Emit(VMFunctionBuilder *build)
{
	return EmitGeneratorCall(build, Position, NativeName, Generator, {Operand}, ResultType->RegType);
}

FxRandom2::FxRandom2(FNamedRNG *rng, FxExpression *mask, const FSourceLocation &pos, bool nowarn)
    : FxRandomUnary(ExprKind::Random2, rng,
                    mask != nullptr ? static_cast<FxExpression *>(new FxIntCast(mask, nowarn))
                                    : new FxConstant(-1, pos),
                    pos, BuiltinSInt32, NAME_BuiltinRandom2)
{
}

FxRandomSeed::FxRandomSeed(FNamedRNG *rng, FxExpression *seed, const FSourceLocation &pos, bool nowarn)
    : FxRandomUnary(ExprKind::Random, rng, new FxIntCast(seed, nowarn), pos, BuiltinVoid,
                    NAME_BuiltinRandomSeed)
{
}

// ---------------------------------------------------------------------------------------------
// RandomPick and FRandomPick
// ---------------------------------------------------------------------------------------------

FxRandomPick::FxRandomPick(FNamedRNG *rng, FxExpressionList &expr, bool floaty, const FSourceLocation &pos,
                           bool nowarn)
    : FxExpression(ExprKind::RandomPick, pos), Generator(rng)
{
	for (FxExpression *choice : expr)
	{
		Choices.Push(floaty ? static_cast<FxExpression *>(new FxFloatCast(choice))
		                    : new FxIntCast(choice, nowarn));
	}
	expr.Clear();
	ResultType = floaty ? static_cast<PType *>(BuiltinFloat64) : BuiltinSInt32;
}

FxExpression *FxRandomPick::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	// The jump table's length travels in a 16-bit operand: a longer one would jump past its end.
	if (Choices.Size() > MaxRandomPickChoices)
	{
		Position.Report(MSG_Error, "Too many choices for a random pick (%u, at most %u)", Choices.Size(),
		                MaxRandomPickChoices);
		delete this;
		return nullptr;
	}
	for (FxExpression *&choice : Choices)
	{
		if (!ResolveInPlace(choice, ctx))
		{
			delete this;
			return nullptr;
		}
	}
	return this;
}

ExpEmit FxRandomPick::Emit(VMFunctionBuilder *build)
{
	const int regtype = ResultType->RegType;
	const unsigned count = Choices.Size();
	if (count == 0)
	{
		// Only a hand-built node has no choices; a zero-entry table would send ijmp back onto
		// itself, so the value is 0 without a draw.
		ExpEmit zero(build, regtype);
		if (regtype == REGT_FLOAT)
			build->EmitBC(OP_LKF, zero.RegIndex, int(build->GetConstantFloat(0)));
		else
			build->EmitLoadInt(zero.RegIndex, 0);
		return zero;
	}

	FxConstant low(0, Position), high(int(count - 1), Position);
	ExpEmit index =
	    EmitGeneratorCall(build, Position, NAME_BuiltinRandom, Generator, {&low, &high}, REGT_INT);
	build->EmitBC(OP_IJMP, index.RegIndex, int(count));
	index.Free(build);
	// The int form leaves its result where the index was; each choice writes it.
	ExpEmit result = regtype == REGT_INT ? ExpEmit(index.RegIndex, REGT_INT) : ExpEmit(build, regtype);

	const size_t table = build->GetAddress();
	for (unsigned i = 0; i < count; ++i)
		build->Emit(OP_JMP, 0, 0, 0);

	FxJumpList ends;
	for (unsigned i = 0; i < count; ++i)
	{
		build->BackpatchToHere(table + i);
		FxExpression *choice = Choices[i];
		if (FxConstant *konst = AsConstant(choice))
		{
			if (regtype == REGT_FLOAT)
				build->EmitBC(OP_LKF, result.RegIndex, int(build->GetConstantFloat(konst->Value.GetFloat())));
			else
				build->EmitLoadInt(result.RegIndex, konst->Value.GetInt());
		}
		else
		{
			ExpEmit value = EmitLoadConstant(build, choice->Emit(build));
			if (value.RegIndex != result.RegIndex)
			{
				build->Emit(regtype == REGT_FLOAT ? OP_MOVEF : OP_MOVE, result.RegIndex, value.RegIndex, 0);
			}
			value.Free(build);
		}
		if (i + 1 < count) ends.Push(build->Emit(OP_JMP, 0, 0, 0));
	}
	build->BackpatchListToHere(ends);
	if (regtype == REGT_INT) result.Reuse(build);
	return result;
}
