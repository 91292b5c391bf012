// Relational, equality and three-way comparisons, short-circuit logic, string concatenation and
// the conditional operator. A comparison used as a condition compiles to one compare-and-branch
// and its jump.
#include <cmath>
#include <cstring>

#include "framework/compiler/operators.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	bool IsNumeric(const PType *t)
	{
		// Accepts a null type, so callers need not check operands that have none.
		return t != nullptr && t->IsNumeric();
	}

	bool IsIntOperand(const PType *t)
	{
		return IsNumeric(t) && t->isIntCompatible();
	}

	// Replaces a one-character string constant on one side by its character, when the other
	// side is a number.
	void CharacterOperands(FxExpression *&left, FxExpression *&right)
	{
		// Tries both arrangements, number on the left and then on the right, and stops after one
		// replacement. A longer string yields no character and stays text: FxCompareRel then
		// compares as text, while FxCompareEq reports incompatible operands.
		for (int side = 0; side < 2; ++side)
		{
			FxExpression *&num = side == 0 ? left : right;
			FxExpression *&str = side == 0 ? right : left;
			if (!IsNumeric(num->ResultType) || str->ResultType != BuiltinString) continue;
			FxConstant *c = AsConstant(str);
			FxConstant *ch = c != nullptr ? c->AsCharacterConstant() : nullptr;
			if (ch != nullptr)
			{
				delete str;
				str = ch;
				return;
			}
		}
	}

	// Translation ids were plain ints up to 4.11: compared with a number they become one.
	bool TranslationOperands(FxCompileContext &ctx, FxExpression *&left, FxExpression *&right, bool equality)
	{
		// Later versions leave both operands alone. A false result means that a cast failed and
		// its operand is now null, so the caller must give up.
		if (!VersionAtMost(ctx.LanguageVersion, 4, 11)) return true;
		if (left->ResultType == BuiltinTranslationID && IsNumeric(right->ResultType))
		{
			left = (new FxTypeCast(left, BuiltinSInt32, true))->Resolve(ctx);
		}
		else if (right->ResultType == BuiltinTranslationID && IsNumeric(left->ResultType))
		{
			right = equality ? (new FxIntCast(right, true, true))->Resolve(ctx)
			                 : (new FxTypeCast(right, BuiltinSInt32, true))->Resolve(ctx);
		}
		return left != nullptr && right != nullptr;
	}

	FString TextOf(FxConstant *c)
	{
		// Returned by value, so the text from GetText is valid only within the full expression
		// that calls this, as in the strcmp calls below.
		return c->Value.GetString();
	}

	// The tail of a comparison used as a value: the compare skipped the li of 1 when false.
	ExpEmit FinishComparisonValue(VMFunctionBuilder *build, ExpEmit value)
	{
		// Hops over exactly one instruction, so the load of 1 after it must stay a single
		// instruction. The register already holds 0 from EmitCommon, which is the result when the
		// jump is taken.
		build->EmitABC(OP_JMP, 1);
		build->EmitLoadInt(value.RegIndex, 1);
		return value;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Relational
// ---------------------------------------------------------------------------------------------

FxExpression *FxCompareRel::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	// Has to come before the string test below; otherwise a number compared with "A" would be
	// compared as text instead of by character.
	CharacterOperands(LeftOperand, RightOperand);
	if (!TranslationOperands(ctx, LeftOperand, RightOperand, false)) return Fail();
	// Read only now, because the two steps above may have replaced either operand.
	PType *l = LeftOperand->ResultType, *r = RightOperand->ResultType;
	if (l != BuiltinString && r != BuiltinString)
	{
		if (!IsNumeric(l) || !IsNumeric(r))
		{
			Position.Report(MSG_Error, "Incompatible operands for relative comparison");
			return Fail();
		}
		// The warnings apply to language versions after 4.8 and to operands that are not both
		// constant. For a signed variable, the constant 5u is silent but 3000000000u warns, since
		// it lies above 2147483647, the largest signed value.
		const bool mixed =
		    (l == BuiltinSInt32 && r == BuiltinUInt32) || (l == BuiltinUInt32 && r == BuiltinSInt32);
		if (mixed && !VersionAtMost(ctx.LanguageVersion, 4, 8))
		{
			FxExpression *u = l == BuiltinUInt32 ? LeftOperand : RightOperand;
			FxExpression *s = u == LeftOperand ? RightOperand : LeftOperand;
			FxConstant *uc = AsConstant(u), *sc = AsConstant(s);
			if (uc != nullptr && sc == nullptr && uc->Value.UInt > 2147483647u)
			{
				Position.Report(MSG_Warning,
				                "Comparison of signed value with out of range unsigned constant");
			}
			else if (sc != nullptr && uc == nullptr && sc->Value.Int < 0)
			{
				Position.Report(MSG_Warning, "Comparison of unsigned value with negative constant");
			}
			else if (uc == nullptr && sc == nullptr)
			{
				Position.Report(MSG_Warning, "Comparison between signed and unsigned value");
			}
		}
		if (!UnifyOperands(ctx, false)) return nullptr;
		// UnifyOperands leaves the common type in ResultType. It is kept here because ResultType
		// turns into bool below, while EmitCommon still needs the operand type to choose its
		// instruction.
		ComparedType = ResultType;
	}
	else
	{
		// One string is enough to make the whole comparison textual. So 9 < "10" is false, because
		// the character 9 sorts after 1.
		for (FxExpression **side : {&LeftOperand, &RightOperand})
		{
			if ((*side)->ResultType != BuiltinString) *side = (new FxStringCast(*side))->Resolve(ctx);
			if (*side == nullptr) return Fail();
		}
		ComparedType = BuiltinString;
	}
	if (BothConstant())
	{
		FxConstant *a = AsConstant(LeftOperand), *b = AsConstant(RightOperand);
		int cmp;
		if (ComparedType == BuiltinString)
		{
			cmp = strcmp(TextOf(a).GetText(), TextOf(b).GetText());
		}
		else if (ComparedType->isFloat())
		{
			// The instructions test '>' as "not <=" and '>=' as "not <"; with a NaN operand only
			// those two hold, and the fold says the same.
			const double x = a->Value.GetFloat(), y = b->Value.GetFloat();
			const bool holds = Operator == '<'      ? x < y
			                   : Operator == TK_Leq ? x <= y
			                   : Operator == '>'    ? !(x <= y)
			                                        : !(x < y);
			return Fold(new FxConstant(int(holds), Position));
		}
		else if (ComparedType == BuiltinUInt32)
		{
			// Read as unsigned so that large values keep their order: 4294967295 is above 1 here,
			// while the same bits read as signed would be -1 and sort below it.
			const unsigned x = a->Value.GetUInt(), y = b->Value.GetUInt();
			cmp = x < y ? -1 : y < x ? 1 : 0;
		}
		else
		{
			const int x = a->Value.GetInt(), y = b->Value.GetInt();
			// Built from two comparisons rather than a subtraction, which could overflow for
			// operands of opposite sign.
			cmp = x < y ? -1 : y < x ? 1 : 0;
		}
		bool result;
		switch (Operator)
		{
		case '<':
			result = cmp < 0;
			break;
		case '>':
			result = cmp > 0;
			break;
		case TK_Geq:
			result = cmp >= 0;
			break;
		// TK_Leq is the operator left over for this case.
		default:
			result = cmp <= 0;
			break;
		}
		return Fold(new FxConstant(int(result), Position));
	}
	ResultType = BuiltinBool;
	return this;
}

// Emits the operands and one compare, and leaves the jump to the caller, which must emit it
// directly afterwards because the compare decides whether that next instruction is taken. The
// returned register holds a meaningful value only when asValue is set.
ExpEmit FxCompareRel::EmitCommon(VMFunctionBuilder *build, bool invert, bool asValue)
{
	ExpEmit l = LeftOperand->Emit(build);
	ExpEmit r = RightOperand->Emit(build);
	// Allocated while both operands are still held. The 0 is loaded before the compare, so sharing
	// a register with an operand would destroy that operand.
	ExpEmit value(build, REGT_INT);
	if (asValue) build->EmitLoadInt(value.RegIndex, 0);
	if (ComparedType == BuiltinString)
	{
		// Only "less" and "less or equal" exist as tests, so the other two operators use the
		// opposite test with CMP_CHECK. The BK and CK flags mark which operand index refers to the
		// constant table, and inverting flips CMP_CHECK.
		int a = Operator == '<'      ? CMP_LT
		        : Operator == TK_Leq ? CMP_LE
		        : Operator == '>'    ? CMP_LE | CMP_CHECK
		                             : CMP_LT | CMP_CHECK;
		if (l.Constant) a |= CMP_BK;
		if (r.Constant) a |= CMP_CK;
		if (invert) a ^= CMP_CHECK;
		build->Emit(OP_CMPS, a, l.RegIndex, r.RegIndex);
	}
	else
	{
		// The numeric instructions take at most one constant operand, so with two the left one
		// moves into a register.
		if (l.Constant && r.Constant) l = EmitLoadConstant(build, l);
		// A greater-than test is the negation of a less-or-equal one. For 5 > 3 the code picks the
		// LE instruction with check 1: 5 <= 3 is false, which differs from the check, so the jump
		// is not taken and the condition holds.
		const bool less = Operator == '<' || Operator == TK_Geq;
		const int base = ComparedType->isFloat()         ? (less ? OP_LTF_RR : OP_LEF_RR)
		                 : ComparedType == BuiltinUInt32 ? (less ? OP_LTU_RR : OP_LEU_RR)
		                                                 : (less ? OP_LT_RR : OP_LE_RR);
		// Depends on the opcode order: each RR form is followed by the form with a constant on the
		// right, then by the one with a constant on the left.
		const int op = base + (r.Constant ? 1 : l.Constant ? 2 : 0);
		int a = (Operator == '>' || Operator == TK_Geq) ? 1 : 0;
		if (invert) a ^= 1;
		build->Emit(op, a, l.RegIndex, r.RegIndex);
	}
	l.Free(build);
	r.Free(build);
	return value;
}

ExpEmit FxCompareRel::Emit(VMFunctionBuilder *build)
{
	return FinishComparisonValue(build, EmitCommon(build, false, true));
}

void FxCompareRel::EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &, FxJumpList &no)
{
	// Falls through when the condition holds and jumps to the no list when it does not; invert
	// swaps the two. The value register is unused in this mode and is released at once.
	ExpEmit value = EmitCommon(build, invert, false);
	value.Free(build);
	no.Push(build->Emit(OP_JMP, 0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Equality
// ---------------------------------------------------------------------------------------------

namespace
{
	const char *EqualityName(int op)
	{
		return op == TK_Eq ? "==" : op == TK_Neq ? "!=" : "~==";
	}

	// Recognizes integer zero, floating-point zero and the null pointer. Strings never count, so
	// an empty string constant does not trigger the rewrite in FxCompareEq::Resolve.
	bool IsZeroConstant(FxExpression *e)
	{
		FxConstant *c = AsConstant(e);
		if (c == nullptr) return false;
		switch (c->ResultType->RegType)
		{
		case REGT_INT:
			return c->Value.Int == 0;
		case REGT_FLOAT:
			return c->Value.Float == 0;
		case REGT_POINTER:
			return c->Value.pointer == nullptr;
		default:
			return false;
		}
	}

	// Types for which a string or name on the other side is converted to the type itself, so that
	// the comparison is made between two values of that type and not as text.
	bool ConvertsFromText(const PType *t)
	{
		return t == BuiltinName || t == BuiltinSound || t == BuiltinColor || t == BuiltinStateLabel ||
		       (t != nullptr && t->isClassPointer());
	}
} // namespace

FxExpression *FxCompareEq::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	auto incompatible = [&]
	{
		Position.Report(MSG_Error, "Incompatible operands for %s comparison", EqualityName(Operator));
		return Fail();
	};
	PType *compared = nullptr;
	PType *l = LeftOperand->ResultType, *r = RightOperand->ResultType;
	// Equal types, or vectors of one family, compare without conversion. The type is kept in
	// compared, which stays null for the address and state label cases further down; those are
	// neither folded nor allowed with ~==.
	if (l == r || (VectorFamily(l) != 0 && VectorFamily(l) == VectorFamily(r)))
	{
		if (l->RegType == REGT_NIL) return incompatible();
		compared = l;
	}
	else
	{
		CharacterOperands(LeftOperand, RightOperand);
		if (!TranslationOperands(ctx, LeftOperand, RightOperand, true)) return Fail();
		// Read again because the conversions above may have changed either side. The types can now
		// be equal, for example after a translation id became an int.
		l = LeftOperand->ResultType;
		r = RightOperand->ResultType;
		const bool ltext = l == BuiltinString || l == BuiltinName,
		           rtext = r == BuiltinString || r == BuiltinName;
		if (l == r)
		{
			compared = l;
		}
		else if ((ltext && ConvertsFromText(r)) || (rtext && ConvertsFromText(l)))
		{
			// Of a string and a name, the string becomes the name.
			const bool convertLeft = ltext && (l == BuiltinString || !rtext);
			FxExpression *&side = convertLeft ? LeftOperand : RightOperand;
			compared = convertLeft ? r : l;
			side = (new FxTypeCast(side, compared, false, true))->Resolve(ctx);
			if (side == nullptr) return Fail();
		}
		else if (IsNumeric(l) && IsNumeric(r))
		{
			if (!UnifyOperands(ctx, false)) return nullptr;
			compared = ResultType;
		}
		else if ((l == BuiltinStateLabel && r == BuiltinNullPtr) ||
		         (r == BuiltinStateLabel && l == BuiltinNullPtr))
		{
			// Null takes the state label type, so both sides end up in the same kind of register
			// for the compare.
			FxExpression *&side = l == BuiltinNullPtr ? LeftOperand : RightOperand;
			side = (new FxTypeCast(side, BuiltinStateLabel, false))->Resolve(ctx);
			if (side == nullptr) return Fail();
		}
		else if (l->RegType == REGT_POINTER && r->RegType == REGT_POINTER &&
		         (l == BuiltinNullPtr || r == BuiltinNullPtr || ArePointerTypesCompatible(l, r, true)))
		{
			// accepted, compared by address
		}
		else if ((l->isPointer() && static_cast<PPointer *>(l)->PointedType == r &&
		          RightOperand->TakeAddress(ctx, nullptr)) ||
		         (r->isPointer() && static_cast<PPointer *>(r)->PointedType == l &&
		          LeftOperand->TakeAddress(ctx, nullptr)))
		{
			// accepted, the value compared by its address
		}
		else
		{
			return incompatible();
		}
	}
	// Approximate equality exists for floating-point and string operands only. Two integers are
	// rejected even though == accepts them, and so is everything that left compared null.
	if (Operator == TK_ApproxEq &&
	    (compared == nullptr || (compared->RegType != REGT_FLOAT && compared->RegType != REGT_STRING)))
	{
		return incompatible();
	}
	if (BothConstant() && compared != nullptr)
	{
		FxConstant *a = AsConstant(LeftOperand), *b = AsConstant(RightOperand);
		bool equal;
		if (compared == BuiltinString)
		{
			// For strings, ~== means equality that ignores case.
			equal = Operator == TK_ApproxEq ? strcasecmp(TextOf(a).GetText(), TextOf(b).GetText()) == 0
			                                : strcmp(TextOf(a).GetText(), TextOf(b).GetText()) == 0;
		}
		else if (compared->isFloat())
		{
			const double x = a->Value.GetFloat(), y = b->Value.GetFloat();
			// The tolerance is 1/65536, about 0.0000153. So 1.0 ~== 1.00001 is true, while 1.0 ~==
			// 1.0001 is false.
			equal = Operator == TK_ApproxEq ? std::fabs(x - y) < 1.0 / 65536 : x == y;
		}
		else
		{
			equal = a->Value.GetInt() == b->Value.GetInt();
		}
		return Fold(new FxConstant(int(Operator == TK_Neq ? !equal : equal), Position));
	}
	// Comparing with a zero constant is a truth test: x == 0 becomes a boolean not of x, and x !=
	// 0 becomes a bool cast of x. The zero may be on either side, and the new node replaces the
	// comparison entirely.
	if (Operator != TK_ApproxEq && !BothConstant())
	{
		for (int side = 0; side < 2; ++side)
		{
			FxExpression *&zero = side == 0 ? LeftOperand : RightOperand;
			FxExpression *&other = side == 0 ? RightOperand : LeftOperand;
			if (!IsZeroConstant(zero)) continue;
			FxExpression *operand = other;
			// Detached before this node is deleted, because the replacement now owns the operand.
			// After the delete only locals may be used.
			other = nullptr;
			FxExpression *replacement = Operator == TK_Eq
			                                ? static_cast<FxExpression *>(new FxUnaryNotBoolean(operand))
			                                : new FxBoolCast(operand, true);
			delete this;
			return replacement->Resolve(ctx);
		}
	}
	ResultType = BuiltinBool;
	return this;
}

ExpEmit FxCompareEq::EmitCommon(VMFunctionBuilder *build, bool invert, bool asValue)
{
	FxExpression *left = LeftOperand, *right = RightOperand;
	ExpEmit l = left->Emit(build);
	ExpEmit r = right->Emit(build);
	ExpEmit value(build, REGT_INT);
	if (asValue) build->EmitLoadInt(value.RegIndex, 0);
	// Inverting flips the lowest bit, so an inverted != has check 0, the same as a plain ==. For
	// ~== the approximation flag stays set and the check bit is added next to it.
	const int check = (Operator == TK_Neq ? 1 : Operator == TK_ApproxEq ? CMP_APPROX : 0) ^ (invert ? 1 : 0);
	if (l.RegClass == REGT_STRING)
	{
		int a = check;
		// String compares flag a constant on either side, so they need no swap or load, unlike the
		// branch below.
		if (l.Constant) a |= CMP_BK;
		if (r.Constant) a |= CMP_CK;
		build->Emit(OP_CMPS, a, l.RegIndex, r.RegIndex);
	}
	else
	{
		// The equality instructions accept a constant only on the right. Equality is symmetric, so
		// the operands can trade places; if the left is still constant after that, both were, and
		// one is loaded into a register.
		if (l.Constant) std::swap(l, r);
		if (l.Constant) l = EmitLoadConstant(build, l);
		int op;
		switch (l.RegClass)
		{
		case REGT_INT:
			op = r.Constant ? OP_EQ_K : OP_EQ_R;
			break;
		case REGT_FLOAT:
			// The register span selects the instruction width, from a scalar up to a
			// four-component vector.
			op = l.RegSpan == 2   ? (r.Constant ? OP_EQV2_K : OP_EQV2_R)
			     : l.RegSpan == 3 ? (r.Constant ? OP_EQV3_K : OP_EQV3_R)
			     : l.RegSpan == 4 ? (r.Constant ? OP_EQV4_K : OP_EQV4_R)
			                      : (r.Constant ? OP_EQF_K : OP_EQF_R);
			break;
		default:
			op = r.Constant ? OP_EQA_K : OP_EQA_R;
			break;
		}
		build->Emit(op, check, l.RegIndex, r.RegIndex);
	}
	l.Free(build);
	r.Free(build);
	return value;
}

ExpEmit FxCompareEq::Emit(VMFunctionBuilder *build)
{
	return FinishComparisonValue(build, EmitCommon(build, false, true));
}

void FxCompareEq::EmitConditionJumps(VMFunctionBuilder *build, bool invert, FxJumpList &, FxJumpList &no)
{
	// Same protocol as FxCompareRel: fall through when the condition holds, otherwise take the
	// jump recorded in the no list.
	ExpEmit value = EmitCommon(build, invert, false);
	value.Free(build);
	no.Push(build->Emit(OP_JMP, 0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Three-way
// ---------------------------------------------------------------------------------------------

FxLtGtEq::FxLtGtEq(FxExpression *left, FxExpression *right) : FxBinary(TK_LtGtEq, left, right)
{
	ResultType = BuiltinSInt32;
}

FxExpression *FxLtGtEq::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	if (!IsNumeric(LeftOperand->ResultType) || !IsNumeric(RightOperand->ResultType))
	{
		Position.Report(MSG_Error, "<>= expects two numeric operands");
		return Fail();
	}
	if (!UnifyOperands(ctx, false)) return nullptr;
	// UnifyOperands overwrites ResultType with the common operand type. That type is saved for the
	// fold, and the result goes back to being an int of -1, 0 or 1.
	PType *unified = ResultType;
	ResultType = BuiltinSInt32;
	if (BothConstant())
	{
		FxConstant *a = AsConstant(LeftOperand), *b = AsConstant(RightOperand);
		int result;
		if (unified == BuiltinUInt32)
		{
			const unsigned x = a->Value.GetUInt(), y = b->Value.GetUInt();
			result = x < y ? -1 : y < x ? 1 : 0;
		}
		else
		{
			// Signed integers share this path with floating-point values without loss, since a
			// double represents every 32-bit integer exactly. Unsigned operands have their own
			// branch above.
			const double x = a->Value.GetFloat(), y = b->Value.GetFloat();
			result = x < y ? -1 : y < x ? 1 : 0;
		}
		return Fold(new FxConstant(result, Position));
	}
	return this;
}

// Starts with 1 and corrects it. For 2 and 3 the first compare holds, so -1 is loaded and the code
// jumps to the end. For 3 and 3 the first fails and the second holds, loading 0. For 5 and 3 both
// fail and the 1 remains.
ExpEmit FxLtGtEq::Emit(VMFunctionBuilder *build)
{
	ExpEmit l = LeftOperand->Emit(build);
	ExpEmit r = RightOperand->Emit(build);
	// Needs a register of its own, because it is written before the operands are compared.
	ExpEmit value(build, REGT_INT);
	const PType *type = LeftOperand->ResultType;
	// Taken from an operand, not from ResultType, which is already int. After unification both
	// operands have the same type, so the left one speaks for both.
	const int lt = type->RegType == REGT_FLOAT ? OP_LTF_RR : type == BuiltinUInt32 ? OP_LTU_RR : OP_LT_RR;
	// The same opcode order as in FxCompareRel, used for both compares. Resolve folds two constant
	// operands, so at most one is expected to be constant here.
	const int form = r.Constant ? 1 : l.Constant ? 2 : 0;
	const int le = lt == OP_LTF_RR ? OP_LEF_RR : lt == OP_LTU_RR ? OP_LEU_RR : OP_LE_RR;
	build->EmitLoadInt(value.RegIndex, 1);
	build->Emit(lt + form, 0, l.RegIndex, r.RegIndex);
	const size_t toLabel = build->Emit(OP_JMP, 0, 0, 0);
	build->EmitLoadInt(value.RegIndex, -1);
	const size_t toEnd1 = build->Emit(OP_JMP, 0, 0, 0);
	build->BackpatchToHere(toLabel);
	build->Emit(le + form, 0, l.RegIndex, r.RegIndex);
	const size_t toEnd2 = build->Emit(OP_JMP, 0, 0, 0);
	build->EmitLoadInt(value.RegIndex, 0);
	build->BackpatchToHere(toEnd1);
	build->BackpatchToHere(toEnd2);
	// Released only here, as the second compare reads both operands again.
	l.Free(build);
	r.Free(build);
	return value;
}

// ---------------------------------------------------------------------------------------------
// Logical operators
// ---------------------------------------------------------------------------------------------

FxBinaryLogical::FxBinaryLogical(int op, FxExpression *left, FxExpression *right)
    : FxExpression(ExprKind::BinaryLogical, left->Position), Operator(op), LeftOperand(left),
      RightOperand(right)
{
	ResultType = BuiltinBool;
}

FxBinaryLogical::~FxBinaryLogical()
{
	delete LeftOperand;
	delete RightOperand;
}

// Reduces the node where a constant side settles it, and otherwise flattens nested operators of
// the same kind into Operands, the list that Emit walks. It can therefore return a constant or one
// of its operands instead of itself.
FxExpression *FxBinaryLogical::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	// Both sides are resolved before either is tested for failure, so errors in both get reported
	// in one pass.
	for (FxExpression **side : {&LeftOperand, &RightOperand})
	{
		*side = (*side)->Resolve(ctx);
		if (*side != nullptr && (*side)->ResultType != BuiltinBool)
			*side = (new FxBoolCast(*side, true))->Resolve(ctx);
	}
	if (LeftOperand == nullptr || RightOperand == nullptr)
	{
		delete this;
		return nullptr;
	}
	// -1 unknown, else the constant truth value.
	auto truth = [](FxExpression *e)
	{
		FxConstant *c = AsConstant(e);
		return c == nullptr ? -1 : int(c->Value.GetBool());
	};
	const int l = truth(LeftOperand), r = truth(RightOperand);
	const bool isAnd = Operator == TK_AndAnd;
	// Ends this node in favor of the replacement. If that is one of the operands, its member is
	// cleared first so that the destructor does not delete what is being returned.
	auto result = [&](FxExpression *replacement)
	{
		if (replacement == LeftOperand) LeftOperand = nullptr;
		if (replacement == RightOperand) RightOperand = nullptr;
		delete this;
		return replacement;
	};
	// The value that settles the result alone: false for &&, true for ||. So x && false folds to
	// false, while true && x reduces to x. An unknown side is -1 and matches neither value.
	const int decisive = isAnd ? 0 : 1;
	if (l == decisive || r == decisive) return result(new FxConstant(bool(decisive), Position));
	if (l == !decisive && r == !decisive) return result(new FxConstant(bool(!decisive), Position));
	if (l == !decisive) return result(RightOperand);
	if (r == !decisive) return result(LeftOperand);

	// Turns (a && b) && c into the list a, b, c, keeping the order of evaluation. The inner node
	// was flattened by its own Resolve, so one level is enough here. An || inside an && stays a
	// single operand.
	for (FxExpression **side : {&LeftOperand, &RightOperand})
	{
		FxExpression *e = *side;
		*side = nullptr;
		if (e->Kind == ExprKind::BinaryLogical && static_cast<FxBinaryLogical *>(e)->Operator == Operator)
		{
			auto inner = static_cast<FxBinaryLogical *>(e);
			for (FxExpression *&op : inner->Operands)
			{
				Operands.Push(op);
				// The operand now belongs to this node's list, so the inner node gives it up
				// before it is deleted.
				op = nullptr;
			}
			delete inner;
		}
		else
		{
			Operands.Push(e);
		}
	}
	return this;
}

// Every operand jumps to the no list as soon as it decides the result: a false one for &&, a true
// one for || because of the inverted condition. Falling through all of them gives 1 for && and 0
// for ||, and the no list lands on the opposite value.
ExpEmit FxBinaryLogical::Emit(VMFunctionBuilder *build)
{
	const bool isAnd = Operator == TK_AndAnd;
	FxJumpList yes, no;
	for (FxExpression *op : Operands)
	{
		op->EmitConditionJumps(build, !isAnd, yes, no);
	}
	build->BackpatchListToHere(yes);
	ExpEmit value(build, REGT_INT);
	build->EmitLoadInt(value.RegIndex, isAnd ? 1 : 0);
	// Skips the single load that follows, so the fall-through value is not overwritten.
	build->EmitABC(OP_JMP, 1);
	build->BackpatchListToHere(no);
	build->EmitLoadInt(value.RegIndex, isAnd ? 0 : 1);
	// The operands are destroyed once their code exists, so this node can be emitted only once.
	for (FxExpression *&op : Operands)
	{
		delete op;
		op = nullptr;
	}
	Operands.Clear();
	return value;
}

// ---------------------------------------------------------------------------------------------
// Concatenation
// ---------------------------------------------------------------------------------------------

FxConcat::FxConcat(FxExpression *left, FxExpression *right) : FxBinary(TK_DotDot, left, right)
{
	ResultType = BuiltinString;
}

FxExpression *FxConcat::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperands(ctx)) return nullptr;
	// A type without a register has no value that could be turned into text.
	for (FxExpression *e : {LeftOperand, RightOperand})
	{
		if (e->ResultType == nullptr || e->ResultType->RegType == REGT_NIL)
		{
			Position.Report(MSG_Error, "Invalid operand for string concatenation");
			return Fail();
		}
	}
	// Only strings and names are joined at compile time. A numeric constant, as in "a" .. 1, is
	// left to the CAST instruction, which does the formatting at run time.
	auto isText = [](FxExpression *e)
	{ return e->ResultType == BuiltinString || e->ResultType == BuiltinName; };
	if (BothConstant() && isText(LeftOperand) && isText(RightOperand))
	{
		FString text = AsConstant(LeftOperand)->Value.GetString();
		text += AsConstant(RightOperand)->Value.GetString();
		return Fold(new FxConstant(text, Position));
	}
	return this;
}

namespace
{
	// The operand as a string register: strings as they are, anything else through CAST.
	ExpEmit EmitAsString(VMFunctionBuilder *build, FxExpression *e)
	{
		// Constants are loaded first, since both the cast and the concatenation work on registers.
		ExpEmit value = EmitLoadConstant(build, e->Emit(build));
		if (value.RegClass == REGT_STRING) return value;
		int cast;
		const PType *t = e->ResultType;
		if (value.RegClass == REGT_FLOAT)
		{
			// Indexed by the register span: 1 is a scalar, 2 to 4 are vectors with that many
			// components.
			static constexpr int bycount[5] = {CAST_F2S, CAST_F2S, CAST_V22S, CAST_V32S, CAST_V42S};
			cast = bycount[value.RegSpan];
		}
		else if (value.RegClass == REGT_INT)
		{
			// All these types sit in the same kind of integer register, so only the expression's
			// static type tells a name or color from a plain number. Types not listed print as
			// signed integers.
			cast = t == BuiltinUInt32          ? CAST_U2S
			       : t == BuiltinName          ? CAST_N2S
			       : t == BuiltinSound         ? CAST_So2S
			       : t == BuiltinColor         ? CAST_Co2S
			       : t == BuiltinSpriteID      ? CAST_SID2S
			       : t == BuiltinTextureID     ? CAST_TID2S
			       : t == BuiltinTranslationID ? CAST_U2S
			                                   : CAST_I2S;
		}
		else
		{
			cast = CAST_P2S;
		}
		ExpEmit text(build, REGT_STRING);
		build->Emit(OP_CAST, text.RegIndex, value.RegIndex, cast);
		value.Free(build);
		return text;
	}
} // namespace

ExpEmit FxConcat::Emit(VMFunctionBuilder *build)
{
	ExpEmit l = EmitAsString(build, LeftOperand);
	ExpEmit r = EmitAsString(build, RightOperand);
	// Both are released only after the second operand has been emitted, so they cannot overlap.
	// The result may then reuse either register.
	l.Free(build);
	r.Free(build);
	ExpEmit to(build, REGT_STRING);
	build->Emit(OP_CONCAT, to.RegIndex, l.RegIndex, r.RegIndex);
	return to;
}

// ---------------------------------------------------------------------------------------------
// Conditional
// ---------------------------------------------------------------------------------------------

FxConditional::FxConditional(FxExpression *condition, FxExpression *whenTrue, FxExpression *whenFalse)
    : FxExpression(ExprKind::Conditional, condition->Position), Condition(condition), WhenTrue(whenTrue),
      WhenFalse(whenFalse)
{
}

FxConditional::~FxConditional()
{
	delete Condition;
	delete WhenTrue;
	delete WhenFalse;
}

FxExpression *FxConditional::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Condition = Condition->Resolve(ctx);
	WhenTrue = WhenTrue->Resolve(ctx);
	WhenFalse = WhenFalse->Resolve(ctx);
	auto fail = [&]
	{
		delete this;
		return static_cast<FxExpression *>(nullptr);
	};
	auto incompatible = [&]
	{
		Position.Report(MSG_Error, "Incompatible types for ?: operator");
		return fail();
	};
	if (Condition == nullptr || WhenTrue == nullptr || WhenFalse == nullptr) return fail();
	PType *t = WhenTrue->ResultType, *f = WhenFalse->ResultType;
	// Tested from the narrowest match outward: equal types stay, integer-like pairs become a
	// signed int, and other numeric pairs a double, so an int branch beside a 2.5 is later
	// converted to floating point. A null takes the pointer type of the other branch.
	if (t == f)
		ResultType = t;
	else if (IsIntOperand(t) && IsIntOperand(f) && t != BuiltinTranslationID && f != BuiltinTranslationID)
		ResultType = BuiltinSInt32;
	else if (IsNumeric(t) && IsNumeric(f))
		ResultType = BuiltinFloat64;
	else if (t->isPointer() && f == BuiltinNullPtr)
		ResultType = t;
	else if (f->isPointer() && t == BuiltinNullPtr)
		ResultType = f;
	else if ((IsIntOperand(t) && f == BuiltinTranslationID) || (IsIntOperand(f) && t == BuiltinTranslationID))
	{
		// Picks the branch that is not a translation id yet. The result then follows the same
		// version limit as TranslationOperands: an int up to 4.11, a translation id after that.
		FxExpression *&side = f == BuiltinTranslationID ? WhenTrue : WhenFalse;
		side = (new FxTranslationCast(side))->Resolve(ctx);
		if (side == nullptr) return incompatible();
		ResultType = VersionAtMost(ctx.LanguageVersion, 4, 11) ? static_cast<PType *>(BuiltinSInt32)
		                                                       : BuiltinTranslationID;
	}
	else
		return incompatible();
	if (ResultType->RegType == REGT_NIL) return incompatible();

	if (Condition->ResultType != BuiltinBool)
	{
		Condition = (new FxBoolCast(Condition, true))->Resolve(ctx);
		if (Condition == nullptr) return fail();
	}
	// A constant condition leaves only one branch. It is detached before the delete, which then
	// disposes of the condition and the other branch.
	if (FxConstant *c = AsConstant(Condition))
	{
		FxExpression *&chosen = c->Value.GetBool() ? WhenTrue : WhenFalse;
		FxExpression *value = chosen;
		chosen = nullptr;
		delete this;
		return value;
	}
	if (ResultType->RegType == REGT_FLOAT)
	{
		// Both branches must end in the same register class, because Emit writes them to one
		// shared register.
		for (FxExpression **side : {&WhenTrue, &WhenFalse})
		{
			if ((*side)->ResultType->RegType != REGT_FLOAT) *side = (new FxFloatCast(*side))->Resolve(ctx);
			if (*side == nullptr) return fail();
		}
	}
	return this;
}

// Both branches deliver into a single result register, chosen while emitting the true branch. The
// condition jumps to the false branch through the no list, and the true branch ends with a jump
// over it.
ExpEmit FxConditional::Emit(VMFunctionBuilder *build)
{
	FxJumpList yes, no;
	Condition->EmitConditionJumps(build, false, yes, no);
	build->BackpatchListToHere(yes);

	PType *ttype = WhenTrue->ResultType;
	ExpEmit result;
	FxConstant *tc = AsConstant(WhenTrue);
	if (tc != nullptr && ttype->RegType == REGT_INT)
	{
		result = ExpEmit(build, REGT_INT);
		build->EmitLoadInt(result.RegIndex, tc->Value.Int);
	}
	else
	{
		ExpEmit value = WhenTrue->Emit(build);
		if (value.Constant)
		{
			result = EmitLoadConstant(build, value);
		}
		else if (value.Pinned)
		{
			// A pinned register is not free for reuse, and the false branch will write to the
			// result register. Copying to a fresh one keeps that write away from the pinned value.
			result = ExpEmit(build, value.RegClass, value.RegSpan);
			build->Emit(ttype->MoveOp, result.RegIndex, value.RegIndex, 0);
		}
		else
		{
			// An unpinned temporary can serve as the result directly, without a move.
			result = value;
		}
	}
	const size_t toEnd = build->Emit(OP_JMP, 0, 0, 0);
	build->BackpatchListToHere(no);

	FxConstant *fc = AsConstant(WhenFalse);
	if (fc != nullptr && WhenFalse->ResultType->RegType == REGT_INT)
	{
		build->EmitLoadInt(result.RegIndex, fc->Value.Int);
	}
	else
	{
		ExpEmit value = WhenFalse->Emit(build);
		if (value.Constant)
		{
			build->EmitBC(LoadConstantOp(value.RegClass), result.RegIndex, value.RegIndex);
		}
		else
		{
			// Freeing before the move is fine because nothing is allocated in between, so the
			// register still holds the value.
			value.Free(build);
			build->Emit(WhenFalse->ResultType->MoveOp, result.RegIndex, value.RegIndex, 0);
		}
	}
	// Patched last, so the true branch lands after every instruction of the false branch.
	build->BackpatchToHere(toEnd);
	result.RegClass = uint8_t(ttype->RegType);
	result.RegSpan = uint8_t(ttype->RegCount);
	return result;
}
