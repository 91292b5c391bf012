// Inline maths, vector, string and colour builtins (mathbuiltins.h).
#include "framework/compiler/mathbuiltins.h"

#include <cmath>

#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmconvert.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	constexpr double RadiansToDegrees = 57.29577951308232;

	// Deletes the node, and gives the null with which Resolve reports failure. Nothing of the node
	// may be used afterwards.
	FxExpression *Fail(FxExpression *node)
	{
		delete node;
		return nullptr;
	}

	// Gives a folded constant its type and marks it resolved, so that it can take the place of the
	// node it was computed from.
	FxConstant *ResolvedConstant(FxConstant *konst, PType *type)
	{
		konst->SetType(type);
		konst->Resolved = true;
		return konst;
	}

	// The register form of an emitted operand: constants are loaded.
	ExpEmit EmitInRegister(VMFunctionBuilder *build, FxExpression *node)
	{
		return EmitLoadConstant(build, node->Emit(build));
	}

	// The result register of an operation on `from`: `from` itself unless it is a variable.
	ExpEmit ResultRegister(VMFunctionBuilder *build, const ExpEmit &from)
	{
		// A pinned register belongs to a variable, and writing the result there would change it:
		// `abs(x)` must leave x alone. A temporary can be overwritten, which saves a register.
		return from.Pinned ? ExpEmit(build, from.RegClass, from.RegSpan) : from;
	}

	// 2, 3 or 4 components; quaternions count as 4.
	int VectorWidth(const PType *t)
	{
		// Family 5 is the quaternion, which has the same four components as a 4-vector.
		const int family = VectorFamily(t);
		return family == 5 ? 4 : family;
	}

	int LengthOp(int width)
	{
		return width == 2 ? OP_LENV2 : width == 3 ? OP_LENV3 : OP_LENV4;
	}

	// Links a script function name to the selector of the VM's OP_FLOP instruction.
	struct FlopEntry
	{
		ENamedName Name;
		int Selector;
	};
	// A call node stores a row number of this table. The trigonometric rows use the degree
	// selectors, so scripts pass and receive angles in degrees.
	const FlopEntry FlopTable[] = {
	    {NAME_Exp, FLOP_EXP},       {NAME_Log, FLOP_LOG},       {NAME_Log10, FLOP_LOG10},
	    {NAME_Sqrt, FLOP_SQRT},     {NAME_Ceil, FLOP_CEIL},     {NAME_Floor, FLOP_FLOOR},
	    {NAME_ACos, FLOP_ACOS_DEG}, {NAME_ASin, FLOP_ASIN_DEG}, {NAME_ATan, FLOP_ATAN_DEG},
	    {NAME_Cos, FLOP_COS_DEG},   {NAME_Sin, FLOP_SIN_DEG},   {NAME_Tan, FLOP_TAN_DEG},
	    {NAME_CosH, FLOP_COSH},     {NAME_SinH, FLOP_SINH},     {NAME_TanH, FLOP_TANH},
	    {NAME_Round, FLOP_ROUND},
	};
} // namespace

// ---------------------------------------------------------------------------------------------
// flop
// ---------------------------------------------------------------------------------------------

FxFlopFunctionCall::FxFlopFunctionCall(int index, FxExpressionList &args, const FSourceLocation &pos)
    : FxExpression(ExprKind::FlopFunctionCall, pos), Index(index)
{
	// Takes the arguments over and empties the caller's list, so that each pointer is held once.
	for (FxExpression *arg : args)
		Arguments.Push(arg);
	args.Clear();
}

// Gives the row that the constructor expects as its index, for example 3 for Sqrt, or -1 for a
// name that is not in the table. A node must not be built with -1, as Resolve and Emit index the
// table without a check.
int FxFlopFunctionCall::FindFunction(FName name)
{
	for (int i = 0; i < int(sizeof(FlopTable) / sizeof(FlopTable[0])); ++i)
	{
		if (name == FlopTable[i].Name) return i;
	}
	return -1;
}

FxExpression *FxFlopFunctionCall::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	// Checked before Arguments[0] is used, so an empty argument list is reported rather than read.
	if (Arguments.Size() != 1)
	{
		Position.Report(MSG_Error, "%s only has one parameter", FName(FlopTable[Index].Name).GetChars());
		return Fail(this);
	}
	Arguments[0] = Arguments[0]->Resolve(ctx);
	if (Arguments[0] == nullptr) return Fail(this);
	FxExpression *arg = Arguments[0];
	if (!IsNumberType(arg->ResultType))
	{
		Position.Report(MSG_Error, "numeric value expected for parameter");
		return Fail(this);
	}
	if (FxConstant *konst = AsConstant(arg))
	{
		// The VM's own function, so the folded value has the bits the instruction gives.
		bool known = false;
		const double value = VMConvertFlop(FlopTable[Index].Selector, konst->Value.GetFloat(), known);
		// The constant is built before the node is deleted, because it copies the node's Position.
		FxExpression *result = ResolvedConstant(new FxConstant(value, Position), BuiltinFloat64);
		delete this;
		return result;
	}
	ResultType = BuiltinFloat64;
	if (arg->ResultType->RegType == REGT_INT)
	{
		// Only a non-constant integer gets here, since constants were folded above. The cast is
		// marked resolved because its operand already is.
		Arguments[0] = new FxFloatCast(arg);
		Arguments[0]->Resolved = true;
	}
	return this;
}

ExpEmit FxFlopFunctionCall::Emit(VMFunctionBuilder *build)
{
	ExpEmit from = EmitInRegister(build, Arguments[0]);
	ExpEmit to = ResultRegister(build, from);
	// The selector in the last operand picks the function; one opcode serves the whole table.
	build->Emit(OP_FLOP, to.RegIndex, from.RegIndex, FlopTable[Index].Selector);
	return to;
}

// ---------------------------------------------------------------------------------------------
// Abs
// ---------------------------------------------------------------------------------------------

FxExpression *FxAbs::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	// On failure there is no node left to return, so null is passed straight on.
	if (!ResolveOperand(ctx)) return nullptr;
	PType *type = Operand->ResultType;
	// A bool is 0 or 1 and already its own absolute value, so the operand replaces the node.
	if (type == BuiltinBool) return ReturnOperand(false);
	if (!IsNumberType(type))
	{
		Position.Report(MSG_Error, "Numeric type expected");
		return Fail();
	}
	if (FxConstant *konst = AsConstant(Operand))
	{
		if (type->RegType == REGT_INT)
		{
			// Negated in unsigned arithmetic: the most negative value stays as it is.
			const int value = konst->Value.Int;
			const int magnitude = value < 0 ? int(0u - unsigned(value)) : value;
			return Fold(ResolvedConstant(new FxConstant(type, magnitude, Position), type));
		}
		// Folding keeps the operand's own type; the float case clears the sign, so -2.5 becomes
		// 2.5.
		return Fold(ResolvedConstant(new FxConstant(std::fabs(konst->Value.Float), Position), type));
	}
	ResultType = type;
	return this;
}

ExpEmit FxAbs::Emit(VMFunctionBuilder *build)
{
	ExpEmit from = EmitInRegister(build, Operand);
	ExpEmit to = ResultRegister(build, from);
	// Floats go through the general OP_FLOP with the ABS selector, while integers have an opcode
	// of their own.
	if (ResultType->RegType == REGT_FLOAT)
		build->Emit(OP_FLOP, to.RegIndex, from.RegIndex, FLOP_ABS);
	else
		build->Emit(OP_ABS, to.RegIndex, from.RegIndex, 0);
	return to;
}

// ---------------------------------------------------------------------------------------------
// ATan2 and VectorAngle
// ---------------------------------------------------------------------------------------------

FxATan2::FxATan2(FxExpression *y, FxExpression *x, const FSourceLocation &pos)
    : FxExpression(ExprKind::ATan2, pos), YValue(y), XValue(x)
{
}

// Owns both operands. Resolve may have set one to null after a failure, which delete accepts.
FxATan2::~FxATan2()
{
	delete YValue;
	delete XValue;
}

FxExpression *FxATan2::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	// Each result is stored back at once, because a failed Resolve has already given up the old
	// operand; the destructor must find null there and not the stale pointer.
	YValue = YValue->Resolve(ctx);
	if (YValue == nullptr) return Fail(this);
	XValue = XValue->Resolve(ctx);
	if (XValue == nullptr) return Fail(this);
	if (!IsNumberType(YValue->ResultType) || !IsNumberType(XValue->ResultType))
	{
		Position.Report(MSG_Error, "numeric value expected for parameter");
		return Fail(this);
	}
	FxConstant *y = AsConstant(YValue), *x = AsConstant(XValue);
	if (y != nullptr && x != nullptr)
	{
		// The angle comes in radians and is scaled to degrees: for y = 1 and x = 1, 0.785398
		// becomes 45.
		const double angle = det_atan2(y->Value.GetFloat(), x->Value.GetFloat()) * RadiansToDegrees;
		FxExpression *result = ResolvedConstant(new FxConstant(angle, Position), BuiltinFloat64);
		delete this;
		return result;
	}
	// Only non-constant sides get a cast node. An integer constant stays as it is and is converted
	// when Emit loads it.
	for (FxExpression **side : {&YValue, &XValue})
	{
		if ((*side)->ResultType->RegType != REGT_FLOAT && !(*side)->IsConstant())
		{
			*side = new FxFloatCast(*side);
			(*side)->Resolved = true;
		}
	}
	ResultType = BuiltinFloat64;
	return this;
}

ExpEmit FxATan2::Emit(VMFunctionBuilder *build)
{
	// OP_ATAN2 reads both operands from float registers, so a constant is loaded into one.
	// GetFloat also covers integer constants.
	auto emitFloat = [build](FxExpression *side)
	{
		if (FxConstant *konst = AsConstant(side))
		{
			ExpEmit loaded(build, REGT_FLOAT);
			build->EmitBC(OP_LKF, loaded.RegIndex, int(build->GetConstantFloat(konst->Value.GetFloat())));
			return loaded;
		}
		return side->Emit(build);
	};
	ExpEmit y = emitFloat(YValue);
	ExpEmit x = emitFloat(XValue);
	// Both operands are released before the result is allocated, so the result may reuse one of
	// their registers. The instruction still reads them by the saved indices; nothing else may be
	// emitted in between.
	y.Free(build);
	x.Free(build);
	ExpEmit to(build, REGT_FLOAT);
	build->Emit(OP_ATAN2, to.RegIndex, y.RegIndex, x.RegIndex);
	return to;
}

FxATan2Vec::FxATan2Vec(FxExpression *vector, const FSourceLocation &pos)
    : FxExpression(ExprKind::ATan2Vec, pos), Vector(vector)
{
}

FxATan2Vec::~FxATan2Vec()
{
	delete Vector;
}

// Turns the angle of a vector into a float. There is no folding here: the operand is always
// evaluated when the code runs.
FxExpression *FxATan2Vec::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Vector = Vector->Resolve(ctx);
	if (Vector == nullptr) return Fail(this);
	if (!IsVectorType(Vector->ResultType))
	{
		Position.Report(MSG_Error, "vector value expected for parameter");
		return Fail(this);
	}
	ResultType = BuiltinFloat64;
	return this;
}

ExpEmit FxATan2Vec::Emit(VMFunctionBuilder *build)
{
	ExpEmit vec = EmitInRegister(build, Vector);
	vec.Free(build);
	ExpEmit to(build, REGT_FLOAT);
	// Components lie in consecutive registers, x first, while the instruction wants y before x.
	// The vector (0, 1) gives atan2(1, 0), a quarter turn.
	build->Emit(OP_ATAN2, to.RegIndex, vec.RegIndex + 1, vec.RegIndex);
	return to;
}

// ---------------------------------------------------------------------------------------------
// Min and Max
// ---------------------------------------------------------------------------------------------

FxMinMax::FxMinMax(FxExpressionList &expr, FName type, const FSourceLocation &pos)
    : FxExpression(ExprKind::MinMax, pos), Type(type)
{
	for (FxExpression *e : expr)
		Choices.Push(e);
	expr.Clear();
}

// Settles one common type, merges the constants and puts a remaining constant where Emit can use
// it as an instruction operand. The result may be another node than this one, so the caller has to
// keep the returned pointer.
FxExpression *FxMinMax::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	// One float makes the whole comparison float. Otherwise it is unsigned only if each choice
	// counts as unsigned.
	bool anyFloat = false, allUnsigned = true;
	for (FxExpression *&choice : Choices)
	{
		choice = choice->Resolve(ctx);
		if (choice == nullptr) return Fail(this);
		PType *type = choice->ResultType;
		if (IsFloatKind(type))
		{
			anyFloat = true;
			continue;
		}
		if (!IsNumberType(type) || !type->isIntCompatible())
		{
			Position.Report(MSG_Error, "Arguments must be of type int or float");
			return Fail(this);
		}
		FxConstant *konst = AsConstant(choice);
		// A positive constant does not force signed order: `min(u, 5)` with an unsigned u stays
		// unsigned, while `min(u, -1)` is compared as signed.
		const bool isUnsigned = type == BuiltinUInt32 || type == BuiltinUInt16 || type == BuiltinUInt8 ||
		                        type == BuiltinBool || (konst != nullptr && konst->Value.Int >= 1);
		if (!isUnsigned) allUnsigned = false;
	}
	if (anyFloat)
	{
		ResultType = BuiltinFloat64;
		for (FxExpression *&choice : Choices)
		{
			if (choice->ResultType->RegType != REGT_INT) continue;
			// All choices must be floats before constants are merged, because the merge then reads
			// Value.Float without looking at the type.
			choice = (new FxFloatCast(choice))->Resolve(ctx);
			if (choice == nullptr) return Fail(this);
		}
	}
	else
	{
		ResultType = allUnsigned ? static_cast<PType *>(BuiltinUInt32) : BuiltinSInt32;
		UnsignedOrder = allUnsigned;
	}

	// The first constant absorbs every later one.
	const bool isMin = Type == NAME_Min;
	// Index of the constant that collects the others, or -1 while none has been met. For `min(x,
	// 7, 3, y)` it is 1: the 3 replaces the 7 and is removed, which leaves `min(x, 3, y)`.
	int first = -1;
	for (unsigned i = 0; i < Choices.Size();)
	{
		FxConstant *konst = AsConstant(Choices[i]);
		if (konst == nullptr)
		{
			++i;
			continue;
		}
		if (first < 0)
		{
			first = int(i++);
			continue;
		}
		// Read before anything is deleted; both constants are compared in the order of the common
		// type, so signed and unsigned values do not mix.
		FxConstant *running = static_cast<FxConstant *>(Choices[first]);
		bool takeLater;
		if (anyFloat)
		{
			const double a = running->Value.Float, b = konst->Value.Float;
			takeLater = isMin ? b < a : b > a;
		}
		else if (ResultType == BuiltinUInt32)
		{
			const unsigned a = running->Value.UInt, b = konst->Value.UInt;
			takeLater = isMin ? b < a : b > a;
		}
		else
		{
			const int a = running->Value.Int, b = konst->Value.Int;
			takeLater = isMin ? b < a : b > a;
		}
		if (takeLater)
		{
			// A new node takes the winning value but keeps the position and type of the constant
			// it replaces.
			auto replacement = new FxConstant(konst->Value, running->Position);
			replacement->Resolved = true;
			replacement->SetType(running->ResultType);
			delete running;
			Choices[first] = replacement;
		}
		delete konst;
		// The index is not advanced, since the next choice slides into this place.
		Choices.Delete(i);
	}
	// Reached when all choices were constants or there was just one. The slot is set to null
	// first, so that deleting the node does not take the returned expression with it.
	if (Choices.Size() == 1)
	{
		FxExpression *only = Choices[0];
		Choices[0] = nullptr;
		delete this;
		return only;
	}
	// Emit loads the first choice into a register, so a constant is better placed second, where it
	// fits the register-constant form. After the merge at most one constant is left, so the choice
	// moved to the front is not one.
	if (Choices[0]->IsConstant())
	{
		FxExpression *konst = Choices[0];
		Choices[0] = Choices[1];
		Choices[1] = konst;
	}
	return this;
}

ExpEmit FxMinMax::Emit(VMFunctionBuilder *build)
{
	const bool isMin = Type == NAME_Min;
	int op;
	if (ResultType == BuiltinFloat64)
		op = isMin ? OP_MINF_RR : OP_MAXF_RR;
	else if (UnsignedOrder)
		op = isMin ? OP_MINU_RR : OP_MAXU_RR;
	else
		op = isMin ? OP_MIN_RR : OP_MAX_RR;
	// A running result: the first step combines choices 0 and 1, and each later step combines the
	// result so far with the next choice. If choice 0 is a variable, it is only read and the
	// result gets a register of its own.
	ExpEmit first = EmitInRegister(build, Choices[0]);
	ExpEmit result = ResultRegister(build, first);
	ExpEmit previous = first;
	for (unsigned i = 1; i < Choices.Size(); ++i)
	{
		// Not forced into a register, unlike the first choice, because the constant form of the
		// opcode can take it directly.
		ExpEmit operand = Choices[i]->Emit(build);
		// The register-constant form is the opcode after the register-register one.
		build->Emit(operand.Constant ? op + 1 : op, result.RegIndex, previous.RegIndex, operand.RegIndex);
		operand.Free(build);
		previous = result;
	}
	return result;
}

// ---------------------------------------------------------------------------------------------
// Vector and quaternion methods
// ---------------------------------------------------------------------------------------------

FxVectorBuiltin::FxVectorBuiltin(FxExpression *self, FName name)
    : FxExpression(ExprKind::VectorBuiltin, self->Position), Self(self), Function(name)
{
}

FxVectorBuiltin::~FxVectorBuiltin()
{
	delete Self;
}

// Unit gives a vector of the operand's type and the other functions a float. Self is taken to be a
// vector; its type is not checked here.
FxExpression *FxVectorBuiltin::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Self = Self->Resolve(ctx);
	if (Self == nullptr) return Fail(this);
	ResultType = Function == NAME_Unit ? Self->ResultType : static_cast<PType *>(BuiltinFloat64);
	return this;
}

ExpEmit FxVectorBuiltin::Emit(VMFunctionBuilder *build)
{
	const int width = VectorWidth(Self->ResultType);
	// Allocated before the operand and apart from it, because Sum writes its result while
	// components are still to be read. RegCount makes room for a whole vector in the Unit case.
	ExpEmit to(build, REGT_FLOAT, ResultType->RegCount);
	ExpEmit vec = EmitInRegister(build, Self);
	switch (Function.GetIndex())
	{
	case NAME_Length:
		build->Emit(LengthOp(width), to.RegIndex, vec.RegIndex, 0);
		break;
	case NAME_LengthSquared:
		// The dot product of the vector with itself, which needs no square root: (3, 4) gives 25.
		build->Emit(width == 2   ? OP_DOTV2_RR
		            : width == 3 ? OP_DOTV3_RR
		                         : OP_DOTV4_RR,
		            to.RegIndex, vec.RegIndex, vec.RegIndex);
		break;
	// Adds the absolute values of the components, so (3, -4) gives 7 and not -1. The first goes
	// straight into the result; the rest pass through a scratch register.
	case NAME_Sum:
	{
		ExpEmit component(build, REGT_FLOAT);
		build->Emit(OP_FLOP, to.RegIndex, vec.RegIndex, FLOP_ABS);
		for (int i = 1; i < width; ++i)
		{
			build->Emit(OP_FLOP, component.RegIndex, vec.RegIndex + i, FLOP_ABS);
			build->Emit(OP_ADDF_RR, to.RegIndex, to.RegIndex, component.RegIndex);
		}
		component.Free(build);
		break;
	}
	// Divides each component by the length: (3, 4) has length 5 and gives (0.6, 0.8).
	case NAME_Unit:
	{
		ExpEmit length(build, REGT_FLOAT);
		build->Emit(LengthOp(width), length.RegIndex, vec.RegIndex, 0);
		build->Emit(width == 2   ? OP_DIVVF2_RR
		            : width == 3 ? OP_DIVVF3_RR
		                         : OP_DIVVF4_RR,
		            to.RegIndex, vec.RegIndex, length.RegIndex);
		length.Free(build);
		break;
	}
	// The same operand order as in FxATan2Vec: y lies one register after x.
	default: // Angle
		build->Emit(OP_ATAN2, to.RegIndex, vec.RegIndex + 1, vec.RegIndex);
		break;
	}
	vec.Free(build);
	return to;
}

// Shares ExprKind::VectorBuiltin with FxVectorBuiltin, so the kind alone does not tell which of
// the two classes a node has.
FxVectorPlusZ::FxVectorPlusZ(FxExpression *self, FName name, FxExpression *offset)
    : FxExpression(ExprKind::VectorBuiltin, self->Position), Self(self), Function(name), Offset(offset)
{
}

FxVectorPlusZ::~FxVectorPlusZ()
{
	delete Self;
	delete Offset;
}

// The result has the type of Self. Neither operand is converted or checked here, yet Emit treats
// Self as three float components and Offset as a float.
FxExpression *FxVectorPlusZ::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Self = Self->Resolve(ctx);
	if (Self == nullptr) return Fail(this);
	Offset = Offset->Resolve(ctx);
	if (Offset == nullptr) return Fail(this);
	ResultType = Self->ResultType;
	return this;
}

ExpEmit FxVectorPlusZ::Emit(VMFunctionBuilder *build)
{
	ExpEmit to(build, REGT_FLOAT, 3);
	ExpEmit vec = EmitInRegister(build, Self);
	ExpEmit offset = Offset->Emit(build);
	// Copies x and y, then writes z plus the offset as the third component: (1, 2, 3) with offset
	// 4 gives (1, 2, 7). The vector itself is left unchanged.
	build->Emit(OP_MOVEV2, to.RegIndex, vec.RegIndex, 0);
	build->Emit(offset.Constant ? OP_ADDF_RK : OP_ADDF_RR, to.RegIndex + 2, vec.RegIndex + 2,
	            offset.RegIndex);
	vec.Free(build);
	offset.Free(build);
	return to;
}

// ---------------------------------------------------------------------------------------------
// String length
// ---------------------------------------------------------------------------------------------

FxExpression *FxStrLen::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	if (!ResolveOperand(ctx)) return nullptr;
	if (FxConstant *konst = AsConstant(Operand))
	{
		const FTypedValue &value = konst->Value;
		// A constant of another type than string or name counts as length 0.
		const int length =
		    value.Type == BuiltinString || value.Type == BuiltinName ? int(value.GetString().Length()) : 0;
		return Fold(ResolvedConstant(new FxConstant(length, Position), BuiltinSInt32));
	}
	ResultType = BuiltinUInt32;
	return this;
}

ExpEmit FxStrLen::Emit(VMFunctionBuilder *build)
{
	ExpEmit text = EmitInRegister(build, Operand);
	// The result goes into a new integer register, so the text can be released before that
	// register is allocated.
	text.Free(build);
	ExpEmit to(build, REGT_INT);
	build->Emit(OP_LENS, to.RegIndex, text.RegIndex, 0);
	return to;
}

// ---------------------------------------------------------------------------------------------
// Colour literal
// ---------------------------------------------------------------------------------------------

FxColorLiteral::FxColorLiteral(FxExpressionList &args, const FSourceLocation &pos)
    : FxExpression(ExprKind::ColorLiteral, pos)
{
	// Takes the component expressions over and leaves the caller's list empty.
	for (FxExpression *arg : args)
		Components.Push(arg);
	args.Clear();
}

FxExpression *FxColorLiteral::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	// Three components lack the one for the top byte. An empty slot is put in front so that slot i
	// always belongs to the same byte; the loops below rely on four slots.
	if (Components.Size() == 3) Components.Insert(0, nullptr);
	bool allConstant = true;
	for (unsigned i = 0; i < 4; ++i)
	{
		FxExpression *&slot = Components[i];
		if (slot == nullptr) continue;
		slot = slot->Resolve(ctx);
		if (slot == nullptr) return Fail(this);
		if (!IsNumberType(slot->ResultType) || !slot->ResultType->isIntCompatible())
		{
			Position.Report(MSG_Error, "Integer expected for color component");
			return Fail(this);
		}
		if (FxConstant *konst = AsConstant(slot))
		{
			// Clamped to a byte and shifted into place: slot 0 by 24 bits, then 16, 8 and 0. With
			// the components 255, 128, 0 the sum is 0x00FF8000. Unsigned arithmetic avoids signed
			// overflow when the top byte is 128 or more.
			const int value = konst->Value.GetInt();
			const int clamped = value < 0 ? 0 : value > 255 ? 255 : value;
			Constant = int(unsigned(Constant) + (unsigned(clamped) << (24 - 8 * i)));
			delete slot;
			// An empty slot tells Emit that this byte is already part of Constant.
			slot = nullptr;
		}
		else
		{
			allConstant = false;
		}
	}
	if (allConstant)
	{
		FxExpression *result =
		    ResolvedConstant(new FxConstant(BuiltinColor, Constant, Position), BuiltinColor);
		delete this;
		return result;
	}
	ResultType = BuiltinColor;
	return this;
}

ExpEmit FxColorLiteral::Emit(VMFunctionBuilder *build)
{
	ExpEmit to(build, REGT_INT);
	// Starts from the bytes known at compile time. The bytes of the other slots are zero there, so
	// the OR below can fill them in without disturbing the rest.
	build->EmitBC(OP_LK, to.RegIndex, int(build->GetConstantInt(Constant)));
	for (unsigned i = 0; i < 4; ++i)
	{
		if (Components[i] == nullptr) continue;
		ExpEmit value = EmitInRegister(build, Components[i]);
		value.Free(build);
		ExpEmit part(build, REGT_INT);
		// The clamp has to happen before the shift: a value of 256 would otherwise spill into the
		// next higher byte, and a negative one would set all bits above its own.
		build->Emit(OP_MAX_RK, part.RegIndex, value.RegIndex, int(build->GetConstantInt(0)));
		build->Emit(OP_MIN_RK, part.RegIndex, part.RegIndex, int(build->GetConstantInt(255)));
		// The last component already sits in the lowest byte and needs no shift.
		if (i != 3) build->Emit(OP_SLL_RI, part.RegIndex, part.RegIndex, 24 - 8 * int(i));
		build->Emit(OP_OR_RR, to.RegIndex, to.RegIndex, part.RegIndex);
		part.Free(build);
	}
	return to;
}
