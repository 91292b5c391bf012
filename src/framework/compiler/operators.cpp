// Unary plus, minus and the two nots; addition, subtraction, multiplication, division,
// remainder, power, bit operations and shifts, with the operand unification they share.
#include "framework/compiler/operators.h"

#include "framework/utility/detmath.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"
#include "framework/scriptruntime/vm/vmconvert.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	bool IsNumeric(const PType *t)
	{
		// A null type is answered with false, so callers may pass an operand whose type was not
		// set.
		return t != nullptr && t->IsNumeric();
	}

	bool IsVectorOrQuat(const PType *t)
	{
		// BuiltinQuatStruct is compared separately because it is a distinct type object that the
		// arithmetic here treats like a quaternion.
		return IsVectorType(t) || IsQuaternionType(t) || t == BuiltinQuatStruct;
	}

	bool IsQuat(const PType *t)
	{
		return IsQuaternionType(t) || t == BuiltinQuatStruct;
	}

	int VectorSize(const PType *t)
	{
		// Whatever is not a known 2- or 3-vector counts as 4, including quaternions and even
		// scalars, so callers must establish that the type is a vector first.
		if (t == BuiltinVector2 || t == BuiltinFVector2) return 2;
		if (t == BuiltinVector3 || t == BuiltinFVector3) return 3;
		return 4;
	}

	bool IsUInt(const PType *t)
	{
		return t == BuiltinUInt32;
	}

	// Emits both operands and frees them, so that the result may take their registers.
	void EmitOperands(VMFunctionBuilder *build, FxExpression *left, FxExpression *right, ExpEmit &l,
	                  ExpEmit &r)
	{
		// The order matters: both operands are emitted before either is freed, otherwise the right
		// one could overwrite the left. After Free the indices in l and r are still used by the
		// caller for the one instruction that consumes them.
		l = left->Emit(build);
		r = right->Emit(build);
		l.Free(build);
		r.Free(build);
	}
} // namespace

// Folds one 32-bit integer operation. A zero divisor is only flagged through divzero, with 0 as a
// placeholder result; reporting it is up to the caller, which alone knows the source position.
int32_t FoldIntOperation(int op, int32_t x, int32_t y, bool isUnsigned, bool &divzero)
{
	divzero = false;
	// Sums, differences and products are formed on unsigned copies because signed overflow is
	// undefined in C++. The wrap is then well defined: 2147483647 + 1 gives -2147483648.
	const uint32_t ux = uint32_t(x), uy = uint32_t(y);
	switch (op)
	{
	case '+':
		return int32_t(ux + uy);
	case '-':
		return int32_t(ux - uy);
	case '*':
		return int32_t(ux * uy);
	case '/':
	case '%':
		if (y == 0)
		{
			divzero = true;
			return 0;
		}
		// Tested before the -1 case, since that bit pattern is 4294967295 when unsigned: 5 divided
		// by it is 0, not -5. Likewise the pattern of -2 divided by 2 gives 2147483647 here and -1
		// when signed.
		if (isUnsigned) return int32_t(op == '/' ? ux / uy : ux % uy);
		// The minimum value divided by -1 has no int quotient; like the VM, it wraps.
		if (y == -1) return op == '/' ? int32_t(0u - ux) : 0;
		return op == '/' ? x / y : x % y;
	case '&':
		return x & y;
	case '|':
		return x | y;
	case '^':
		return x ^ y;
	case TK_LShift:
		// Only the low five bits of the count are used, because shifting a 32-bit value by 32 or
		// more is undefined in C++. A count of 33 therefore shifts by 1.
		return int32_t(ux << (uy & 31));
	case TK_RShift:
		// The signed operand keeps its sign while shifting: -8 >> 1 is -4. The unsigned variant
		// below moves in zeros instead and turns the same input into 2147483644.
		return x >> (uy & 31);
	case TK_URShift:
		return int32_t(ux >> (uy & 31));
	// An operator not listed folds to 0 without raising divzero, so a new operator must get its
	// own case here before a node may fold with it.
	default:
		return 0;
	}
}

double FoldFloatOperation(int op, double x, double y, bool &divzero)
{
	divzero = false;
	switch (op)
	{
	case '+':
		return x + y;
	case '-':
		return x - y;
	case '*':
		return x * y;
	case '/':
	case '%':
		// Negative zero compares equal to 0.0 and is caught too. The check comes before both
		// division and remainder, so neither ever folds to an infinity or NaN through a zero
		// divisor.
		if (y == 0.0)
		{
			divzero = true;
			return 0;
		}
		// The remainder goes through the VM's own helper, so that a folded expression and one
		// computed at run time agree.
		return op == '/' ? x / y : VMFloatMod(x, y);
	case TK_MulMul:
		return det_pow(x, y);
	default:
		return 0;
	}
}

// ---------------------------------------------------------------------------------------------
// Unary operators
// ---------------------------------------------------------------------------------------------

namespace
{
	// The operand of a sign: a number or a vector, else "Numeric type expected".
	bool NumberOrVector(FxExpression *node, FxExpression *operand)
	{
		// Only reports the problem and leaves the node alive; the caller has to follow a false
		// result with Fail().
		if (IsNumeric(operand->ResultType) || IsVectorOrQuat(operand->ResultType)) return true;
		node->Position.Report(MSG_Error, "Numeric type expected");
		return false;
	}
} // namespace

FxPlusSign::FxPlusSign(FxExpression *operand) : FxUnaryNode(ExprKind::PlusSign, operand) {}

FxExpression *FxPlusSign::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	if (!NumberOrVector(this, Operand)) return Fail();
	// A plus sign has no effect on the value, so once the operand's type is accepted the operand
	// itself is handed back.
	return ReturnOperand(false);
}

ExpEmit FxPlusSign::Emit(VMFunctionBuilder *build)
{
	return Operand->Emit(build);
}

FxMinusSign::FxMinusSign(FxExpression *operand) : FxUnaryNode(ExprKind::MinusSign, operand) {}

FxExpression *FxMinusSign::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	if (!NumberOrVector(this, Operand)) return Fail();
	if (FxConstant *c = AsConstant(Operand))
	{
		if (c->ResultType->RegType == REGT_FLOAT) return Fold(new FxConstant(-c->Value.Float, Position));
		// Negation goes through unsigned arithmetic because the minimum int has no positive
		// counterpart: -2147483648 wraps to itself instead of overflowing.
		return Fold(new FxConstant(int32_t(0u - uint32_t(c->Value.GetInt())), Position));
	}
	// A bool is widened first, since the negation of true is -1 and does not fit a bool. The
	// result type is then taken from the cast, not from the original operand.
	if (Operand->ResultType == BuiltinBool)
	{
		Operand = (new FxIntCast(Operand, true))->Resolve(ctx);
		if (Operand == nullptr) return Fail();
	}
	ResultType = Operand->ResultType;
	return this;
}

ExpEmit FxMinusSign::Emit(VMFunctionBuilder *build)
{
	ExpEmit from = Operand->Emit(build);
	// An operand can still turn out constant at emission although Resolve did not see it as one.
	// It is negated in the constant table and no instruction is emitted.
	if (from.Constant && from.RegClass == REGT_INT)
	{
		const int value = build->GetConstantIntValue(from.RegIndex);
		return ExpEmit(int(build->GetConstantInt(int32_t(0u - uint32_t(value)))), REGT_INT, true);
	}
	// By default the negation happens in place, in the operand's own temporary registers. A pinned
	// register must keep its value for its holder, so in that case the result gets a fresh block
	// of the same class and span.
	ExpEmit to = from;
	if (from.Pinned)
	{
		to = ExpEmit(build, from.RegClass, from.RegSpan);
	}
	if (from.RegClass == REGT_INT)
	{
		build->Emit(OP_NEG, to.RegIndex, from.RegIndex, 0);
	}
	else
	{
		// The span is the number of consecutive float registers: 1 is a plain number, 2 and 3 are
		// vectors, and the default case covers four components, quaternions included.
		switch (from.RegSpan)
		{
		case 1:
			build->Emit(OP_FLOP, to.RegIndex, from.RegIndex, FLOP_NEG);
			break;
		case 2:
			build->Emit(OP_NEGV2, to.RegIndex, from.RegIndex, 0);
			break;
		case 3:
			build->Emit(OP_NEGV3, to.RegIndex, from.RegIndex, 0);
			break;
		default:
			build->Emit(OP_NEGV4, to.RegIndex, from.RegIndex, 0);
			break;
		}
	}
	// The result is a temporary in both cases, so the consumer must be able to free it; a copied
	// pinned mark would prevent that.
	to.Pinned = false;
	return to;
}

FxUnaryNotBitwise::FxUnaryNotBitwise(FxExpression *operand) : FxUnaryNode(ExprKind::UnaryNotBitwise, operand)
{
}

FxExpression *FxUnaryNotBitwise::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	// In DECORATE a float operand is converted to an integer; in other code it fails the integer
	// test below.
	if (ctx.IsDecorate && IsFloatKind(Operand->ResultType))
	{
		Operand = (new FxIntCast(Operand, true))->Resolve(ctx);
		if (Operand == nullptr) return Fail();
	}
	PType *type = Operand->ResultType;
	if (!IsNumeric(type) || !type->isIntCompatible())
	{
		Position.Report(MSG_Error, "Integer type expected");
		return Fail();
	}
	// Unsigned stays unsigned; each other accepted type gives int. The bits are the same either
	// way, only their reading differs: the complement of 5 is -6 as int and 4294967290 as
	// unsigned.
	PType *result = IsUInt(type) ? static_cast<PType *>(BuiltinUInt32) : BuiltinSInt32;
	if (FxConstant *c = AsConstant(Operand))
	{
		auto folded = new FxConstant(~c->Value.GetInt(), Position);
		// The constructor receives an int, so the type is set afterwards; without this an unsigned
		// operand would fold to a signed constant.
		folded->ResultType = result;
		return Fold(folded);
	}
	ResultType = result;
	return this;
}

ExpEmit FxUnaryNotBitwise::Emit(VMFunctionBuilder *build)
{
	ExpEmit from = Operand->Emit(build);
	if (from.Constant && from.RegClass == REGT_INT)
	{
		return ExpEmit(int(build->GetConstantInt(~build->GetConstantIntValue(from.RegIndex))), REGT_INT,
		               true);
	}
	from.Free(build);
	ExpEmit to(build, REGT_INT);
	build->Emit(OP_NOT, to.RegIndex, from.RegIndex, 0);
	return to;
}

FxUnaryNotBoolean::FxUnaryNotBoolean(FxExpression *operand) : FxUnaryNode(ExprKind::UnaryNotBoolean, operand)
{
}

FxExpression *FxUnaryNotBoolean::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	// The operand is brought to bool before anything else, because the instruction in Emit is only
	// a correct negation for the values 0 and 1.
	if (Operand->ResultType != BuiltinBool)
	{
		Operand = (new FxBoolCast(Operand, true))->Resolve(ctx);
		if (Operand == nullptr) return Fail();
	}
	if (FxConstant *c = AsConstant(Operand))
	{
		const int regtype = c->ResultType->RegType;
		const bool zero =
		    (regtype == REGT_INT && c->Value.Int == 0) || (regtype == REGT_FLOAT && c->Value.Float == 0);
		return Fold(new FxConstant(zero, Position));
	}
	ResultType = BuiltinBool;
	return this;
}

ExpEmit FxUnaryNotBoolean::Emit(VMFunctionBuilder *build)
{
	ExpEmit from = Operand->Emit(build);
	if (from.Constant && from.RegClass == REGT_INT)
	{
		return ExpEmit(int(build->GetConstantInt(build->GetConstantIntValue(from.RegIndex) == 0)), REGT_INT,
		               true);
	}
	from.Free(build);
	ExpEmit to(build, REGT_INT);
	// Exclusive or with 1 swaps 0 and 1. A raw value of 2 would become 3 and still count as true,
	// hence the cast to bool in Resolve.
	build->Emit(OP_XOR_RK, to.RegIndex, from.RegIndex, build->GetConstantInt(1));
	return to;
}

void FxUnaryNotBoolean::EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &yes,
                                           FxJumpList &no)
{
	// Inside a condition no negated value is computed. The operand emits its own jumps with the
	// flag flipped, and the two jump lists are passed on as they are. A double negation flips the
	// flag twice and so restores it.
	Operand->EmitConditionJumps(build, !invert, yes, no);
}

// ---------------------------------------------------------------------------------------------
// Binary base
// ---------------------------------------------------------------------------------------------

FxBinary::FxBinary(int op, FxExpression *left, FxExpression *right)
    : FxExpression(ExprKind::Binary, left->Position), Operator(op), LeftOperand(left), RightOperand(right)
{
}

FxBinary::~FxBinary()
{
	// The node owns both operands. Either may be null after a failed Resolve, which delete
	// accepts.
	delete LeftOperand;
	delete RightOperand;
}

bool FxBinary::ResolveOperands(FxCompileContext &ctx)
{
	// Marked before the operands are visited, and both are resolved before either is tested, so
	// that errors on both sides get reported. On failure the node deletes itself: a caller that
	// sees false must return nullptr at once and touch no member.
	Resolved = true;
	LeftOperand = LeftOperand->Resolve(ctx);
	RightOperand = RightOperand->Resolve(ctx);
	if (LeftOperand == nullptr || RightOperand == nullptr)
	{
		delete this;
		return false;
	}
	return true;
}

FxExpression *FxBinary::Fail()
{
	delete this;
	return nullptr;
}

FxExpression *FxBinary::Fold(FxExpression *constant)
{
	// The argument is built before this call, so it may still read Position and the operands that
	// die here. A null argument passes through as a failure, which is how a division by zero
	// reaches the parent after its report.
	delete this;
	return constant;
}

FxExpression *FxBinary::FoldIntegers()
{
	bool divzero;
	// Serves only the bit operations and shifts, for which neither the signedness flag nor divzero
	// has any effect; the operator itself tells the two right shifts apart.
	const int32_t value = FoldIntOperation(Operator, AsConstant(LeftOperand)->Value.GetInt(),
	                                       AsConstant(RightOperand)->Value.GetInt(), false, divzero);
	return Fold(new FxConstant(value, Position));
}

// Brings both operands to a common kind and sets ResultType. The forceInt flag refuses a floating
// result, and shift makes the left operand alone decide the type. After false the node is already
// deleted, so callers return nullptr rather than call Fail().
bool FxBinary::UnifyOperands(FxCompileContext &ctx, bool forceInt, bool shift)
{
	PType *l = LeftOperand->ResultType, *r = RightOperand->ResultType;
	const bool ints = IsIntegerKind(l) || (IsNumeric(l) && l->isIntCompatible());
	const bool rints = IsIntegerKind(r) || (IsNumeric(r) && r->isIntCompatible());
	bool done = false;
	// Newer language versions make a mix of int and uint unsigned by casting the signed side. Up
	// to 4.8, and in DECORATE, the same mix falls through to the integer branch below and becomes
	// int. Shifts are exempt because their count must not influence the result type.
	if (!ctx.IsDecorate && !shift && !VersionAtMost(ctx.LanguageVersion, 4, 8))
	{
		FxExpression **signedSide = nullptr;
		if (IsUInt(l) && r == BuiltinSInt32) signedSide = &RightOperand;
		if (IsUInt(r) && l == BuiltinSInt32) signedSide = &LeftOperand;
		if (signedSide != nullptr)
		{
			*signedSide = (new FxIntCast(*signedSide, false, false, true))->Resolve(ctx);
			if (*signedSide == nullptr)
			{
				delete this;
				return false;
			}
			ResultType = BuiltinUInt32;
			return true;
		}
	}
	// Two unsigned operands stay unsigned in every version; done keeps the branches below from
	// replacing that type.
	if (IsUInt(l) && IsUInt(r))
	{
		ResultType = BuiltinUInt32;
		done = true;
	}
	if (!done && ints && rints)
	{
		ResultType = BuiltinSInt32;
	}
	else if (!done && forceInt)
	{
		// At least one operand is not an integer here. Ordinary code gets an error, while DECORATE
		// converts floating operands to int and continues.
		if (!ctx.IsDecorate)
		{
			Position.Report(MSG_Error, "Integer operand expected");
			delete this;
			return false;
		}
		for (FxExpression **side : {&LeftOperand, &RightOperand})
		{
			if (IsFloatKind((*side)->ResultType)) *side = (new FxIntCast(*side, true))->Resolve(ctx);
			if (*side == nullptr)
			{
				delete this;
				return false;
			}
		}
		ResultType = BuiltinSInt32;
	}
	else if (!done)
	{
		// What remains is floating arithmetic in double. Only an integer beside a float is cast;
		// two floating operands are left as they are.
		ResultType = BuiltinFloat64;
		if (IsFloatKind(l) && rints)
			RightOperand = (new FxFloatCast(RightOperand))->Resolve(ctx);
		else if (IsFloatKind(r) && ints)
			LeftOperand = (new FxFloatCast(LeftOperand))->Resolve(ctx);
		if (LeftOperand == nullptr || RightOperand == nullptr)
		{
			delete this;
			return false;
		}
	}
	if (shift)
	{
		// Overrides the type chosen above: an unsigned count next to an int value still gives int,
		// and an int count next to an unsigned value still gives unsigned. The count gets the same
		// cast as the signed side of a mixed operation.
		ResultType = IsUInt(LeftOperand->ResultType) ? static_cast<PType *>(BuiltinUInt32) : BuiltinSInt32;
		RightOperand = (new FxIntCast(RightOperand, false, false, true))->Resolve(ctx);
		if (RightOperand == nullptr)
		{
			delete this;
			return false;
		}
	}
	return true;
}

namespace
{
	// The fold of two constant operands into a constant of the result's kind; null after
	// "Division by 0".
	FxExpression *FoldArithmetic(int op, FxConstant *l, FxConstant *r, PType *result,
	                             const FSourceLocation &pos)
	{
		// Folding picks double or 32-bit arithmetic by the result type, so the operands must have
		// been unified first. For 7 / 0 the helper sets divzero, the placeholder constant is
		// discarded, and the null result makes Fold drop the whole node.
		bool divzero = false;
		FxExpression *folded;
		if (result->isFloat())
		{
			folded = new FxConstant(FoldFloatOperation(op, l->Value.GetFloat(), r->Value.GetFloat(), divzero),
			                        pos);
		}
		else
		{
			folded = new FxConstant(
			    FoldIntOperation(op, l->Value.GetInt(), r->Value.GetInt(), IsUInt(result), divzero), pos);
		}
		if (divzero)
		{
			pos.Report(MSG_Error, "Division by 0");
			delete folded;
			return nullptr;
		}
		return folded;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Addition and subtraction
// ---------------------------------------------------------------------------------------------

FxExpression *FxAddSub::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	const char *what = Operator == '+' ? "addition" : "subtraction";
	PType *l = LeftOperand->ResultType, *r = RightOperand->ResultType;
	bool typed = false;
	// The game's own additions get the first look, ahead of the built-in rules. When the service
	// takes the node, a null right operand signals that it failed; otherwise the type rules below
	// are skipped.
	if (GameCompilerService->ResolveAddition(this, ctx, LeftOperand))
	{
		if (RightOperand == nullptr) return Fail();
		typed = true;
	}
	// Only an id on the left with an integer on the right qualifies. The result remains a texture
	// id, which makes Emit add a range check.
	if (!typed && l == BuiltinTextureID && IsIntegerKind(r))
	{
		ResultType = BuiltinTextureID;
		typed = true;
	}
	if (!typed && (IsVectorOrQuat(l) || IsVectorOrQuat(r)))
	{
		bool ok = false;
		// A quaternion pairs only with another quaternion. Vectors must have equal size, except
		// that a 2-vector may be added to or taken from a 3-vector; the reverse order is refused
		// because the result takes the left type.
		if (IsQuat(l))
			ok = IsQuat(r);
		else if (IsVectorType(l) && IsVectorType(r))
		{
			const int ls = VectorSize(l), rs = VectorSize(r);
			ok = ls == rs || (ls == 3 && rs == 2);
		}
		if (!ok)
		{
			Position.Report(MSG_Error, "Incompatible operands for %s", what);
			return Fail();
		}
		ResultType = l;
		typed = true;
	}
	if (!typed)
	{
		if (!IsNumeric(l) || !IsNumeric(r))
		{
			Position.Report(MSG_Error, "Incompatible operands for %s", what);
			return Fail();
		}
		if (!UnifyOperands(ctx, false)) return nullptr;
	}
	// Vectors and texture ids are kept out of folding. For a texture id the sum has to be checked
	// against the texture count when the code runs, so even two constants must reach Emit.
	if (BothConstant() && (ResultType->isFloat() || ResultType->isInt()) && !IsVectorOrQuat(ResultType) &&
	    ResultType != BuiltinTextureID)
	{
		return Fold(FoldArithmetic(Operator, AsConstant(LeftOperand), AsConstant(RightOperand), ResultType,
		                           Position));
	}
	return this;
}

ExpEmit FxAddSub::Emit(VMFunctionBuilder *build)
{
	FxExpression *left = LeftOperand, *right = RightOperand;
	// Addition commutes, so a constant on the left is moved to the right, where the
	// register/constant instructions expect it. Pointers are excluded because the pointer branch
	// below looks for the pointer on the left.
	if (Operator == '+' && left->IsConstant() && left->ResultType->RegType != REGT_POINTER)
		std::swap(left, right);
	ExpEmit l, r;
	l = left->Emit(build);
	r = right->Emit(build);
	// Only texture ids are left unfolded with two constants; the left one needs a register.
	if (l.Constant && r.Constant) l = EmitLoadConstant(build, l);
	// Pointer plus offset uses the address instructions, and the result stays in a pointer
	// register.
	if (l.RegClass == REGT_POINTER)
	{
		l.Free(build);
		r.Free(build);
		ExpEmit to(build, REGT_POINTER);
		build->Emit(r.Constant ? OP_ADDA_RK : OP_ADDA_RR, to.RegIndex, l.RegIndex, r.RegIndex);
		return to;
	}
	if (IsVectorOrQuat(ResultType))
	{
		// Remembers, before anything is freed, whether the left operand sits in temporaries. Only
		// then can the result take over its registers and already hold the third component.
		const bool leftOwnRegs = !l.Pinned && !l.Constant;
		l.Free(build);
		r.Free(build);
		ExpEmit to(build, REGT_FLOAT, ResultType->RegCount);
		// The instruction is sized by the right operand, not by the result, so that a 3-vector
		// plus a 2-vector reads no third component that the right side lacks.
		const int rs = IsQuat(right->ResultType) ? 4 : VectorSize(right->ResultType);
		const int op = rs == 4   ? (Operator == '+' ? OP_ADDV4_RR : OP_SUBV4_RR)
		               : rs == 3 ? (Operator == '+' ? OP_ADDV3_RR : OP_SUBV3_RR)
		                         : (Operator == '+' ? OP_ADDV2_RR : OP_SUBV2_RR);
		build->Emit(op, to.RegIndex, l.RegIndex, r.RegIndex);
		// The two-component instruction leaves z unset. For (1, 2, 3) + (4, 5) it writes 5 and 7,
		// and this move brings over the 3, unless the result already occupies the left operand's
		// own registers.
		if (ResultType->RegCount == 3 && rs == 2 && !(leftOwnRegs && to.RegIndex == l.RegIndex))
		{
			build->Emit(OP_MOVEF, to.RegIndex + 2, l.RegIndex + 2, 0);
		}
		return to;
	}
	l.Free(build);
	r.Free(build);
	const bool isFloat = ResultType->RegType == REGT_FLOAT;
	ExpEmit to(build, isFloat ? REGT_FLOAT : REGT_INT);
	if (Operator == '+')
	{
		build->Emit(isFloat ? (r.Constant ? OP_ADDF_RK : OP_ADDF_RR) : (r.Constant ? OP_ADD_RK : OP_ADD_RR),
		            to.RegIndex, l.RegIndex, r.RegIndex);
	}
	else if (l.Constant)
	{
		build->Emit(isFloat ? OP_SUBF_KR : OP_SUB_KR, to.RegIndex, l.RegIndex, r.RegIndex);
	}
	else
	{
		build->Emit(isFloat ? (r.Constant ? OP_SUBF_RK : OP_SUBF_RR) : (r.Constant ? OP_SUB_RK : OP_SUB_RR),
		            to.RegIndex, l.RegIndex, r.RegIndex);
	}
	if (ResultType == BuiltinTextureID)
	{
		// A texture id made by arithmetic must name a texture: checked against the live count.
		ExpEmit countaddr(build, REGT_POINTER);
		ExpEmit count(build, REGT_INT);
		// The address of the count is embedded, not its value, so the check sees the number of
		// textures at the moment the code runs.
		build->EmitBC(OP_LKP, countaddr.RegIndex,
		              build->GetConstantAddress(const_cast<int32_t *>(TextureService->CountAddress())));
		build->Emit(OP_LW, count.RegIndex, countaddr.RegIndex, build->GetConstantInt(0));
		build->Emit(OP_BOUND_R, to.RegIndex, count.RegIndex, 0);
		countaddr.Free(build);
		count.Free(build);
	}
	return to;
}

// ---------------------------------------------------------------------------------------------
// Multiplication, division, remainder
// ---------------------------------------------------------------------------------------------

FxExpression *FxMulDiv::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	if (LeftOperand->ResultType == nullptr || RightOperand->ResultType == nullptr)
	{
		Position.Report(MSG_Error, "ValueType not set");
		return Fail();
	}
	const char *what = Operator == '*' ? "multiplication" : Operator == '/' ? "division" : "modulus";
	// Reports and deletes the node in one go, so each use must return its result immediately.
	auto incompatible = [&]
	{
		Position.Report(MSG_Error, "Incompatible operands for %s", what);
		return Fail();
	};
	PType *l = LeftOperand->ResultType, *r = RightOperand->ResultType;
	const bool lv = IsVectorOrQuat(l), rv = IsVectorOrQuat(r);
	if (lv || rv)
	{
		// Vectors and quaternions have no remainder, so this operator is refused before any
		// operand is converted.
		if (Operator == '%') return incompatible();
		// An integer scalar beside a vector becomes a double first.
		for (FxExpression **side : {&LeftOperand, &RightOperand})
		{
			if (!IsVectorOrQuat((*side)->ResultType) && IsNumeric((*side)->ResultType) &&
			    !IsFloatKind((*side)->ResultType))
			{
				*side = (new FxFloatCast(*side))->Resolve(ctx);
				if (*side == nullptr) return Fail();
			}
		}
		// The casts above may have replaced an operand, so both types are read again before the
		// combinations are compared.
		l = LeftOperand->ResultType;
		r = RightOperand->ResultType;
		const bool ls = IsNumeric(l), rs = IsNumeric(r);
		// The accepted forms are vector by scalar, scalar times vector, quaternion times 3-vector
		// or quaternion, and quaternion by scalar. A product of two vectors matches none of them
		// and ends as incompatible. Rotating a 3-vector gives a vector, so there the right type
		// wins.
		if (IsVectorType(l) && rs)
			ResultType = l;
		else if (ls && IsVectorType(r) && Operator == '*')
			ResultType = r;
		else if (IsQuat(l) && (r == BuiltinVector3 || r == BuiltinFVector3 || IsQuat(r)) && Operator == '*')
			ResultType = r;
		else if (IsQuat(l) && rs)
			ResultType = l;
		// A scalar divided by a quaternion has no instruction: the vector form would divide the
		// quaternion by the scalar instead, so it is a type error.
		else if (ls && IsQuat(r) && Operator == '*')
			ResultType = r;
		else
			return incompatible();
		return this;
	}
	if (!IsNumeric(l) || !IsNumeric(r)) return incompatible();
	if (!UnifyOperands(ctx, false)) return nullptr;
	if (BothConstant())
	{
		return Fold(FoldArithmetic(Operator, AsConstant(LeftOperand), AsConstant(RightOperand), ResultType,
		                           Position));
	}
	// Stored now because converting the result can later retype this node in place; Emit could
	// then no longer tell from ResultType which division was meant.
	UnsignedDivision = IsUInt(ResultType);
	return this;
}

ExpEmit FxMulDiv::Emit(VMFunctionBuilder *build)
{
	if (IsVectorOrQuat(ResultType))
	{
		PType *l = LeftOperand->ResultType, *r = RightOperand->ResultType;
		// Quaternion products depend on the order of the factors, so the operands are emitted
		// strictly left then right, without the exchange used for scalars.
		if (IsQuat(l) && (IsQuat(r) || r == BuiltinVector3 || r == BuiltinFVector3))
		{
			ExpEmit a, b;
			EmitOperands(build, LeftOperand, RightOperand, a, b);
			ExpEmit to(build, REGT_FLOAT, ResultType->RegCount);
			build->Emit(IsQuat(r) ? OP_MULQQ_RR : OP_MULQV3_RR, to.RegIndex, a.RegIndex, b.RegIndex);
			return to;
		}
		// Either side may hold the scalar in a product, so the vector is looked up by type. In a
		// division Resolve has ensured that the vector is on the left.
		FxExpression *vec = IsVectorOrQuat(l) ? LeftOperand : RightOperand;
		FxExpression *scalar = vec == LeftOperand ? RightOperand : LeftOperand;
		ExpEmit v = vec->Emit(build), s = scalar->Emit(build);
		v.Free(build);
		s.Free(build);
		ExpEmit to(build, REGT_FLOAT, ResultType->RegCount);
		const int size = IsQuat(ResultType) ? 4 : VectorSize(ResultType);
		static constexpr int mul[3][2] = {
		    {OP_MULVF2_RR, OP_MULVF2_RK}, {OP_MULVF3_RR, OP_MULVF3_RK}, {OP_MULVF4_RR, OP_MULVF4_RK}};
		static constexpr int div[3][2] = {
		    {OP_DIVVF2_RR, OP_DIVVF2_RK}, {OP_DIVVF3_RR, OP_DIVVF3_RK}, {OP_DIVVF4_RR, OP_DIVVF4_RK}};
		// Rows are sizes 2 to 4 and columns tell register from constant scalar. A 3-vector times a
		// constant picks row 1, column 1, which is the three-component multiply with a constant.
		const int op = (Operator == '*' ? mul : div)[size - 2][s.Constant ? 1 : 0];
		build->Emit(op, to.RegIndex, v.RegIndex, s.RegIndex);
		return to;
	}
	FxExpression *left = LeftOperand, *right = RightOperand;
	// Products commute, so a left constant moves to the right and multiplication gets by without a
	// constant/register form. Division and remainder must keep their order.
	if (Operator == '*' && left->IsConstant()) std::swap(left, right);
	ExpEmit l, r;
	EmitOperands(build, left, right, l, r);
	const bool isFloat = ResultType->RegType == REGT_FLOAT;
	ExpEmit to(build, isFloat ? REGT_FLOAT : REGT_INT);
	// Register/register, register/constant, constant/register.
	const int form = r.Constant ? 1 : l.Constant ? 2 : 0;
	int op;
	if (Operator == '*')
	{
		op = isFloat ? (r.Constant ? OP_MULF_RK : OP_MULF_RR) : (r.Constant ? OP_MUL_RK : OP_MUL_RR);
	}
	else if (isFloat)
	{
		static constexpr int fdiv[3] = {OP_DIVF_RR, OP_DIVF_RK, OP_DIVF_KR};
		static constexpr int fmod[3] = {OP_MODF_RR, OP_MODF_RK, OP_MODF_KR};
		// The form computed above indexes each table: x / 4.0 has a constant on the right and
		// takes entry 1, 4.0 / x takes entry 2.
		op = (Operator == '/' ? fdiv : fmod)[form];
	}
	else if (UnsignedDivision)
	{
		// Signedness changes the quotient, so it needs separate instructions: the bits of
		// 4294967295 divided by 2 give 2147483647 here, but 0 when read as -1. Multiplication
		// needs no such split, since the low 32 bits agree.
		static constexpr int udiv[3] = {OP_DIVU_RR, OP_DIVU_RK, OP_DIVU_KR};
		static constexpr int umod[3] = {OP_MODU_RR, OP_MODU_RK, OP_MODU_KR};
		op = (Operator == '/' ? udiv : umod)[form];
	}
	else
	{
		static constexpr int sdiv[3] = {OP_DIV_RR, OP_DIV_RK, OP_DIV_KR};
		static constexpr int smod[3] = {OP_MOD_RR, OP_MOD_RK, OP_MOD_KR};
		op = (Operator == '/' ? sdiv : smod)[form];
	}
	build->Emit(op, to.RegIndex, l.RegIndex, r.RegIndex);
	return to;
}

// ---------------------------------------------------------------------------------------------
// Power, bit operations, shifts
// ---------------------------------------------------------------------------------------------

FxPow::FxPow(FxExpression *left, FxExpression *right)
    : FxBinary(TK_MulMul, new FxFloatCast(left), new FxFloatCast(right))
{
}

FxExpression *FxPow::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	if (!IsNumeric(LeftOperand->ResultType) || !IsNumeric(RightOperand->ResultType))
	{
		Position.Report(MSG_Error, "Numeric type expected for '**'");
		return Fail();
	}
	// The constructor has already wrapped both operands in float casts; this loop converts
	// whatever is still not floating once those have resolved.
	for (FxExpression **side : {&LeftOperand, &RightOperand})
	{
		if (!IsFloatKind((*side)->ResultType)) *side = (new FxFloatCast(*side))->Resolve(ctx);
		if (*side == nullptr) return Fail();
	}
	ResultType = BuiltinFloat64;
	if (BothConstant())
	{
		// Uses the same power function as FoldFloatOperation. The constant takes the position of
		// the left operand, read before Fold deletes it.
		const double value =
		    det_pow(AsConstant(LeftOperand)->Value.GetFloat(), AsConstant(RightOperand)->Value.GetFloat());
		return Fold(new FxConstant(value, LeftOperand->Position));
	}
	return this;
}

ExpEmit FxPow::Emit(VMFunctionBuilder *build)
{
	ExpEmit l, r;
	EmitOperands(build, LeftOperand, RightOperand, l, r);
	ExpEmit to(build, REGT_FLOAT);
	// Powers do not commute, so a constant base such as 2 ** x has its own form and the operands
	// are never exchanged.
	build->Emit(r.Constant   ? OP_POWF_RK
	            : l.Constant ? OP_POWF_KR
	                         : OP_POWF_RR,
	            to.RegIndex, l.RegIndex, r.RegIndex);
	return to;
}

FxBitOp::FxBitOp(int op, FxExpression *left, FxExpression *right) : FxBinary(op, left, right)
{
	ResultType = BuiltinSInt32;
}

FxExpression *FxBitOp::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	PType *l = LeftOperand->ResultType, *r = RightOperand->ResultType;
	// Two bools skip the unification and stay bool, because and, or and exclusive or of 0 and 1
	// again give 0 or 1.
	if (l == BuiltinBool && r == BuiltinBool)
	{
		ResultType = BuiltinBool;
	}
	else if (!IsNumeric(l) || !IsNumeric(r))
	{
		Position.Report(MSG_Error, "Incompatible operands for bit operation");
		return Fail();
	}
	else if (!UnifyOperands(ctx, true))
	{
		// The failed unification has already deleted this node, so calling Fail() here would
		// delete it twice.
		return nullptr;
	}
	return BothConstant() ? FoldIntegers() : this;
}

ExpEmit FxBitOp::Emit(VMFunctionBuilder *build)
{
	FxExpression *left = LeftOperand, *right = RightOperand;
	// All three operations commute, which lets a left constant use the register/constant form.
	if (left->IsConstant()) std::swap(left, right);
	ExpEmit l, r;
	EmitOperands(build, left, right, l, r);
	ExpEmit to(build, REGT_INT);
	const int op = Operator == '&'   ? (r.Constant ? OP_AND_RK : OP_AND_RR)
	               : Operator == '|' ? (r.Constant ? OP_OR_RK : OP_OR_RR)
	                                 : (r.Constant ? OP_XOR_RK : OP_XOR_RR);
	build->Emit(op, to.RegIndex, l.RegIndex, r.RegIndex);
	return to;
}

FxShift::FxShift(int op, FxExpression *left, FxExpression *right) : FxBinary(op, left, right)
{
	ResultType = BuiltinSInt32;
}

FxExpression *FxShift::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	if (!IsNumeric(LeftOperand->ResultType) || !IsNumeric(RightOperand->ResultType))
	{
		Position.Report(MSG_Error, "Incompatible operands for shift operation");
		return Fail();
	}
	if (!UnifyOperands(ctx, true, true)) return nullptr;
	// From language version 3.7 on, >> of an unsigned value shifts in zeros; older code keeps the
	// sign-extending shift. For 0x80000000 >> 1 that means 0x40000000 against 0xC0000000.
	if (Operator == TK_RShift && IsUInt(LeftOperand->ResultType) &&
	    !(ctx.LanguageVersion < VersionInfo{3, 7, 0}))
	{
		Operator = TK_URShift;
	}
	// Folding has to come after the operator may have been rewritten, since FoldIntegers reads
	// Operator to choose the shift.
	return BothConstant() ? FoldIntegers() : this;
}

ExpEmit FxShift::Emit(VMFunctionBuilder *build)
{
	ExpEmit l = LeftOperand->Emit(build);
	const int rr = Operator == TK_LShift ? OP_SLL_RR : Operator == TK_RShift ? OP_SRA_RR : OP_SRL_RR;
	const int ri = Operator == TK_LShift ? OP_SLL_RI : Operator == TK_RShift ? OP_SRA_RI : OP_SRL_RI;
	const int kr = Operator == TK_LShift ? OP_SLL_KR : Operator == TK_RShift ? OP_SRA_KR : OP_SRL_KR;
	if (FxConstant *count = AsConstant(RightOperand))
	{
		// Both constant never reaches here after Resolve; a constant left still needs a register.
		l = EmitLoadConstant(build, l);
		l.Free(build);
		ExpEmit to(build, REGT_INT);
		// A constant count is placed in the instruction itself, reduced to 0..31 just as
		// FoldIntOperation does, so x << 33 is emitted as x << 1.
		build->Emit(ri, to.RegIndex, l.RegIndex, count->Value.GetInt() & 31);
		return to;
	}
	ExpEmit r = RightOperand->Emit(build);
	r.Free(build);
	l.Free(build);
	ExpEmit to(build, REGT_INT);
	// Shifts do not commute, so a constant value with a variable count, as in 1 << n, uses the
	// constant/register form instead of an exchange.
	build->Emit(l.Constant ? kr : rr, to.RegIndex, l.RegIndex, r.RegIndex);
	return to;
}

// ---------------------------------------------------------------------------------------------
// sizeof, alignof, dot and cross products
// ---------------------------------------------------------------------------------------------

FxSizeAlign::FxSizeAlign(FxExpression *operand, int op)
    : FxUnaryNode(ExprKind::SizeAlign, operand), Operator(op)
{
}

FxExpression *FxSizeAlign::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	const bool align = Operator == TK_AlignOf;
	const char *what = align ? "alignment" : "size";
	if (Operand->IsConstant())
	{
		Position.Report(MSG_Error, "cannot determine %s of a constant", what);
		return Fail();
	}
	// Asking for the address only proves that the operand has storage; null is passed because it
	// need not be writable.
	if (!Operand->TakeAddress(ctx, nullptr))
	{
		Position.Report(MSG_Error, "Operand must be addressable to determine %s", what);
		return Fail();
	}
	PType *type = Operand->ResultType;
	// The answer comes from the type alone. The node becomes an int constant and no code is
	// emitted for the operand, so a side effect inside it never happens.
	return Fold(new FxConstant(int(align ? type->Align : type->Size), Operand->Position));
}

FxDotCross::FxDotCross(int op, FxExpression *left, FxExpression *right)
    : FxExpression(ExprKind::DotCross, left->Position), Operator(op), LeftOperand(left), RightOperand(right)
{
}

FxDotCross::~FxDotCross()
{
	delete LeftOperand;
	delete RightOperand;
}

FxExpression *FxDotCross::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	LeftOperand = LeftOperand->Resolve(ctx);
	RightOperand = RightOperand->Resolve(ctx);
	if (LeftOperand == nullptr || RightOperand == nullptr)
	{
		delete this;
		return nullptr;
	}
	PType *l = LeftOperand->ResultType;
	const bool cross = Operator == TK_Cross;
	// Both operands must have the very same vector type, with no widening from 2 to 3 components
	// as in addition. A cross product is further limited to BuiltinVector3.
	if (!IsVectorType(l) || RightOperand->ResultType != l || (cross && l != BuiltinVector3))
	{
		Position.Report(MSG_Error, "Incompatible operants for %sproduct", cross ? "cross-" : "dot-");
		delete this;
		return nullptr;
	}
	// A dot product is a single double whatever the vector size, a cross product again a 3-vector.
	// Emit sizes its result registers by this type.
	ResultType = cross ? static_cast<PType *>(BuiltinVector3) : BuiltinFloat64;
	return this;
}

ExpEmit FxDotCross::Emit(VMFunctionBuilder *build)
{
	// The result registers first, so that they never coincide with an operand's.
	ExpEmit to(build, REGT_FLOAT, ResultType->RegCount);
	ExpEmit l = LeftOperand->Emit(build);
	ExpEmit r = RightOperand->Emit(build);
	const int size = VectorSize(LeftOperand->ResultType);
	const int op = Operator == TK_Cross ? OP_CROSSV_RR
	               : size == 2          ? OP_DOTV2_RR
	               : size == 3          ? OP_DOTV3_RR
	                                    : OP_DOTV4_RR;
	// The operands are released only after this instruction, unlike in EmitOperands, which keeps
	// the multi-register result apart from both inputs.
	build->Emit(op, to.RegIndex, l.RegIndex, r.RegIndex);
	l.Free(build);
	r.Free(build);
	return to;
}

// ---------------------------------------------------------------------------------------------
// Increments and decrements
// ---------------------------------------------------------------------------------------------

namespace
{
	// The checks both forms share; false after an error (the node is the caller's to delete).
	bool CheckIncrement(FxExpression *node, FxExpression *operand, int op, FxCompileContext &ctx,
	                    bool &writable)
	{
		PType *type = operand->ResultType;
		if (!IsNumeric(type))
		{
			node->Position.Report(MSG_Error, "Numeric type expected");
			return false;
		}
		// Tested separately so that a bool gets a message naming the operator; stepping it could
		// leave a value other than 0 or 1.
		if (type == BuiltinBool)
		{
			node->Position.Report(MSG_Error, "%s is not allowed on type bool",
			                      op == TK_Incr ? "'++'" : "'--'");
			return false;
		}
		// Comes last because TakeAddress also changes the operand, which from then on emits its
		// storage rather than its value. Types that are refused above never get that far.
		if (!operand->TakeAddress(ctx, &writable) || !writable)
		{
			node->Position.Report(MSG_Error, "Expression must be a modifiable value");
			return false;
		}
		return true;
	}

	// value += 1 or -= 1 in place.
	void EmitStep(VMFunctionBuilder *build, int op, int dest, int src, bool isInt)
	{
		// Source and destination may differ, which lets the postfix form keep the old value while
		// computing the new one. Integers take the step as an immediate 1 or -1, floats add or
		// subtract the constant 1.0.
		if (isInt)
		{
			build->Emit(OP_ADDI, dest, src, op == TK_Incr ? 1 : -1);
		}
		else
		{
			build->Emit(op == TK_Incr ? OP_ADDF_RK : OP_SUBF_RK, dest, src, build->GetConstantFloat(1.0));
		}
	}
} // namespace

FxPreIncrDecr::FxPreIncrDecr(FxExpression *operand, int op)
    : FxUnaryNode(ExprKind::PreIncrDecr, operand), Operator(op)
{
}

FxExpression *FxPreIncrDecr::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	ResultType = Operand->ResultType;
	// Keeps the writability in a member, because TakeAddress may be asked for it later when the
	// result is itself used as a target.
	if (!CheckIncrement(this, Operand, Operator, ctx, OperandWritable)) return Fail();
	return this;
}

bool FxPreIncrDecr::TakeAddress(FxCompileContext &, bool *writable)
{
	// Switches Emit from returning the stepped value to returning the storage, so that an outer
	// operation can write to the same variable.
	AddressTaken = true;
	if (writable != nullptr) *writable = OperandWritable;
	return true;
}

ExpEmit FxPreIncrDecr::Emit(VMFunctionBuilder *build)
{
	// The storage's own type: converting the result (a float field read as a double) retypes this
	// node, not the field.
	PType *type = Operand->ResultType;
	const int zero = build->GetConstantInt(0);
	ExpEmit pointer = Operand->Emit(build);
	const bool isInt = type->RegType == REGT_INT;
	ExpEmit value = pointer;
	// AddressWanted marks an operand that lives in a register, where the step works directly on
	// the variable. Otherwise the operand yields an address: the value is loaded, stepped and
	// stored back, so a 5 in memory becomes 6 in both places.
	if (!pointer.AddressWanted)
	{
		value = ExpEmit(build, type->RegType);
		build->Emit(type->LoadOp, value.RegIndex, pointer.RegIndex, zero);
	}
	EmitStep(build, Operator, value.RegIndex, value.RegIndex, isInt);
	if (!pointer.AddressWanted)
	{
		build->Emit(type->StoreOp, pointer.RegIndex, value.RegIndex, zero);
	}
	// The consumer wants the location, so the stepped copy is released and the operand's own
	// result passed on. The store above has already happened, so reading through it sees the new
	// value.
	if (AddressTaken)
	{
		value.Free(build);
		return pointer;
	}
	pointer.Free(build);
	// The variable's own register, as a value: no longer a stand-in for its address.
	value.AddressWanted = false;
	return value;
}

FxPostIncrDecr::FxPostIncrDecr(FxExpression *operand, int op)
    : FxUnaryNode(ExprKind::PostIncrDecr, operand), Operator(op)
{
}

FxExpression *FxPostIncrDecr::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	ResultType = Operand->ResultType;
	// A local is enough here: the flag only serves the check and is not consulted again after it.
	bool writable = false;
	if (!CheckIncrement(this, Operand, Operator, ctx, writable)) return Fail();
	return this;
}

ExpEmit FxPostIncrDecr::Emit(VMFunctionBuilder *build)
{
	PType *type = Operand->ResultType;
	const int zero = build->GetConstantInt(0);
	ExpEmit pointer = Operand->Emit(build);
	const bool isInt = type->RegType == REGT_INT;
	// For a variable in memory two registers are used: out keeps the loaded value as the result,
	// assign holds the stepped one for the store. With 5 stored, 6 is written back and 5 returned.
	if (!pointer.AddressWanted)
	{
		ExpEmit out(build, type->RegType);
		build->Emit(type->LoadOp, out.RegIndex, pointer.RegIndex, zero);
		ExpEmit assign(build, type->RegType);
		EmitStep(build, Operator, assign.RegIndex, out.RegIndex, isInt);
		build->Emit(type->StoreOp, pointer.RegIndex, assign.RegIndex, zero);
		pointer.Free(build);
		assign.Free(build);
		return out;
	}
	// When nobody reads the old value, the register variable is stepped in place without a copy.
	// The empty result carries no register, so this path depends on ResultNeeded being accurate.
	if (!ResultNeeded)
	{
		EmitStep(build, Operator, pointer.RegIndex, pointer.RegIndex, isInt);
		pointer.Free(build);
		return ExpEmit();
	}
	ExpEmit out(build, type->RegType);
	// The copy must precede the step, which overwrites the variable's register; in the opposite
	// order the expression would return the new value.
	build->Emit(isInt ? OP_MOVE : OP_MOVEF, out.RegIndex, pointer.RegIndex, 0);
	EmitStep(build, Operator, pointer.RegIndex, pointer.RegIndex, isInt);
	pointer.Free(build);
	return out;
}
