// State references in script code (statereferences.h). The label values are entries of the
// label storage that the state look-up decodes at run time; entries are appended, never shared.
#include "simulation/gamedata/decorate/statereferences.h"

#include <cstring>

#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "framework/utility/random.h"
#include "framework/compiler/randombuiltins.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// A label value of one name looked up at run time: this plus the name's index.
	constexpr int NamedLabel = 0x10000000;
	// The emitted form of a runtime offset: this, the stored state's value and the offset << 16.
	constexpr uint32_t OffsetLabel = 0x80000000u;
	// The largest 15-bit value: shifted left by 16 it is 0x7FFF0000, which leaves the top bit to
	// OffsetLabel.
	constexpr int MaxStateOffset = 32767;

	FxExpression *Fail(FxExpression *node)
	{
		delete node;
		return nullptr;
	}

	// The constant is typed and marked as resolved here, so callers can hand it back as the result
	// of their own Resolve.
	FxExpression *LabelConstant(int value, const FSourceLocation &pos)
	{
		auto *konst = new FxConstant(BuiltinStateLabel, value, pos);
		konst->Resolved = true;
		return konst;
	}

	PClassInfo *CompiledClass(FxCompileContext &ctx)
	{
		auto *type = dynamic_cast<PClassType *>(ctx.OwnerClass);
		return type != nullptr ? type->ClassInfo : nullptr;
	}

	// The compiled class's own state at `index`, or null when it has none there.
	FState *OwnState(FxCompileContext &ctx, int index)
	{
		PClassInfo *cls = CompiledClass(ctx);
		ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
		if (info == nullptr || index < 0 || index >= info->NumOwnedStates) return nullptr;
		return info->OwnedStates + index;
	}

	// Gives 0 for a null state, the label value used here for a jump to no state.
	int StoreState(FState *state)
	{
		return state != nullptr ? StateLabels.AddPointer(state) : 0;
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Offsets into the class's states
// ---------------------------------------------------------------------------------------------

FxStateByIndex::FxStateByIndex(int index, const FSourceLocation &pos)
    : FxExpression(ExprKind::StateByIndex, pos), Index(index)
{
}

// Index is absolute within the class's own states; callers have already added the current state's
// index. In state 10 an offset of 2 arrives as 12 and needs at least 13 owned states.
FxExpression *FxStateByIndex::Resolve(FxCompileContext &ctx)
{
	FState *state = OwnState(ctx, Index);
	if (state == nullptr)
	{
		PClassInfo *cls = CompiledClass(ctx);
		Position.Report(MSG_Error, "%s: Attempt to jump to non existing state index %d",
		                cls != nullptr ? cls->GetTypeName() : "", int(Index));
		return Fail(this);
	}
	FxExpression *label = LabelConstant(StoreState(state), Position);
	delete this;
	return label;
}

FxRuntimeStateIndex::FxRuntimeStateIndex(FxExpression *index)
    : FxExpression(ExprKind::RuntimeStateIndex, index->Position), Index(index)
{
}

FxRuntimeStateIndex::~FxRuntimeStateIndex()
{
	delete Index;
}

// A constant index becomes a fixed label at once and the node goes away. Any other numeric index
// keeps the node, and the code from Emit builds the label when the script runs.
FxExpression *FxRuntimeStateIndex::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Index = Index->Resolve(ctx);
	if (Index == nullptr) return Fail(this);
	if (!Index->ResultType->IsNumeric())
	{
		Position.Report(MSG_Error, "Numeric type expected");
		return Fail(this);
	}
	if (FxConstant *konst = AsConstant(Index))
	{
		const int offset = konst->Value.GetInt();
		// DECORATE may write 0, which becomes the label of no state; elsewhere the smallest
		// constant is 1.
		if (offset < 0 || (offset == 0 && !ctx.IsDecorate))
		{
			Position.Report(MSG_Error, "State index must be positive");
			return Fail(this);
		}
		FxExpression *result =
		    offset == 0 ? LabelConstant(0, Position)
		                : (new FxStateByIndex(ctx.ActionStateIndex + offset, Position))->Resolve(ctx);
		delete this;
		return result;
	}
	if (Index->ResultType->isFloat())
	{
		Index = (new FxIntCast(Index, ctx.IsDecorate))->Resolve(ctx);
		if (Index == nullptr) return Fail(this);
	}
	LabelIndex = StoreState(OwnState(ctx, ctx.ActionStateIndex));
	ResultType = BuiltinStateLabel;
	return this;
}

// Builds OffsetLabel | offset << 16 | LabelIndex in one register. With offset 3 and LabelIndex 5
// that is 0x80000000 | 0x30000 | 5 = 0x80030005.
ExpEmit FxRuntimeStateIndex::Emit(VMFunctionBuilder *build)
{
	ExpEmit index = EmitLoadConstant(build, Index->Emit(build));
	index.Free(build);
	// A fresh register: the index may be a variable's own.
	ExpEmit label(build, REGT_INT);
	// Clamped before the shift, or the offset would spill into the top bit: -4 becomes 0 and 40000
	// becomes 32767.
	build->Emit(OP_MAX_RK, label.RegIndex, index.RegIndex, build->GetConstantInt(0));
	build->Emit(OP_MIN_RK, label.RegIndex, label.RegIndex, build->GetConstantInt(MaxStateOffset));
	build->Emit(OP_SLL_RI, label.RegIndex, label.RegIndex, 16);
	build->Emit(OP_OR_RK, label.RegIndex, label.RegIndex,
	            build->GetConstantInt(int(OffsetLabel | uint32_t(LabelIndex))));
	return label;
}

// ---------------------------------------------------------------------------------------------
// Label texts
// ---------------------------------------------------------------------------------------------

FxMultiNameState::FxMultiNameState(const char *text, const FSourceLocation &pos, PClassInfo *scope)
    : FxExpression(ExprKind::MultiNameState, pos), Scope(scope)
{
	// Names[0] is the scope, NAME_None without a prefix, and the label's parts follow from
	// Names[1]. "Super::See" gives Super, See; "See" gives NAME_None, See.
	FName scopeName = NAME_None;
	const char *label = text;
	if (const char *separator = strstr(text, "::"))
	{
		scopeName = FName(FString(text, size_t(separator - text)).GetText());
		label = separator + 2;
	}
	Names.Push(scopeName);
	for (FName part : MakeStateNameList(label))
		Names.Push(part);
}

// With a scope the state is found now and stored as a pointer; without one the names go into the
// label for look-up at run time. In an actor class, a scope given to the constructor wins over a
// prefix in the text.
FxExpression *FxMultiNameState::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	PClassInfo *current = CompiledClass(ctx);
	if (current == nullptr) return Fail(this);
	const FName scopeName = Names[0];
	PClassInfo *scope = Scope;
	if (IsActorClass(current) && scope == nullptr && scopeName != NAME_None)
	{
		if (scopeName == NAME_Super)
		{
			// If the parent is no actor class, scope stays null and the label is looked up by name
			// below as if it had no prefix.
			if (IsActorClass(current->ParentClass)) scope = current->ParentClass;
		}
		else
		{
			scope = PClassInfo::FindClass(scopeName);
			if (!IsActorClass(scope))
			{
				Position.Report(MSG_Error, "Unknown class '%s' in state label", scopeName.GetChars());
				return Fail(this);
			}
			if (!current->IsDescendantOf(scope))
			{
				Position.Report(MSG_Error, "'%s' is not an ancestor of '%s'", scopeName.GetChars(),
				                current->GetTypeName());
				return Fail(this);
			}
		}
	}
	else if (!IsActorClass(current) && scopeName != NAME_None)
	{
		Position.Report(MSG_Error, "'%s' is not an ancestor of '%s'", scopeName.GetChars(),
		                current->GetTypeName());
		return Fail(this);
	}

	int value;
	const int count = int(Names.Size()) - 1;
	if (scope != nullptr)
	{
		value = 0;
		if (count > 0)
		{
			FState *state = scope->FindState(count, &Names[1], false);
			// A jump to a missing state stays a jump to no state once it was reported.
			if (state == nullptr) Position.Report(MSG_OptionalError, "Unknown state jump destination");
			value = StoreState(state);
		}
	}
	else if (count == 1)
	{
		// A name with index 500 (0x1F4) gives 0x100001F4.
		value = NamedLabel + Names[1].GetIndex();
	}
	else if (count == 0)
	{
		value = NamedLabel;
	}
	else
	{
		TDynArray<FName> parts;
		for (int i = 1; i <= count; i++)
			parts.Push(Names[i]);
		value = StateLabels.AddNames(parts);
	}
	FxExpression *label = LabelConstant(value, Position);
	delete this;
	return label;
}

// ---------------------------------------------------------------------------------------------
// The hooks
// ---------------------------------------------------------------------------------------------

FxExpression *ResolveStateCast(FxTypeCast *cast, FxCompileContext &ctx)
{
	// Returning the cast itself leaves it to the compiler, null means failure, and anything else
	// replaces the cast, which is then deleted.
	if (cast->ResultType != BuiltinStateLabel) return cast;
	FxExpression *operand = cast->Operand;
	PType *from = operand->ResultType;
	// A label is already one: the cast is left to the compiler, which passes it through.
	if (from == nullptr || from == BuiltinStateLabel) return cast;
	// A copy, because the operand this position comes from goes away with the cast.
	const FSourceLocation pos = operand->Position;
	FxConstant *konst = AsConstant(operand);

	if (from == BuiltinNullPtr)
	{
		delete cast;
		return LabelConstant(0, pos);
	}
	if (konst != nullptr && (from == BuiltinString || from == BuiltinName))
	{
		const FString text = konst->Value.GetString();
		if (text.IsEmpty() && !ctx.IsDecorate)
		{
			pos.Report(MSG_Error, "State jump to empty label.");
			return Fail(cast);
		}
		auto *label = new FxMultiNameState(text.GetText(), pos);
		delete cast;
		return label->Resolve(ctx);
	}
	if (!from->IsNumeric() || from == BuiltinSound || from == BuiltinColor) return cast;

	if (ctx.ActionStateIndex < 0)
	{
		pos.Report(MSG_Error, "State jumps with index can only be used in anonymous state functions.");
		return Fail(cast);
	}
	// One function serves all states of a multistate definition, so an offset would have no single
	// state to count from.
	if (ctx.ActionStateCount != 1)
	{
		pos.Report(MSG_Error, "State jumps with index cannot be used on multistate definitions");
		return Fail(cast);
	}
	FxExpression *replacement;
	if (konst != nullptr)
	{
		// A constant that is neither integer nor float counts as 0 and fails the test below. Here
		// DECORATE gets no exception for 0.
		const bool number = from->isIntCompatible() || from->isFloat();
		const int offset = number ? konst->Value.GetInt() : 0;
		if (offset < 1)
		{
			pos.Report(MSG_Error, "State index must be positive");
			return Fail(cast);
		}
		replacement = new FxStateByIndex(ctx.ActionStateIndex + offset, pos);
	}
	else
	{
		// The runtime node takes over the operand, so the cast must let go of it before it is
		// deleted.
		cast->Operand = nullptr;
		replacement = new FxRuntimeStateIndex(operand);
	}
	delete cast;
	return replacement->Resolve(ctx);
}

// Turns state + n into an address sum: n is multiplied by sizeof(FState), so state + 3 points
// three states further on. Returns false, with the node unchanged, for other operators, a constant
// left side or a right side that is not an integer.
bool ResolveStatePointerAdd(FxAddSub *node, FxCompileContext &ctx, FxExpression *left)
{
	FxExpression *right = node->RightOperand;
	if (node->Operator != '+' || left->ResultType != BuiltinState || left->IsConstant()) return false;
	if (!right->ResultType->IsNumeric() || !right->ResultType->isIntCompatible()) return false;
	node->ResultType = BuiltinState;
	node->RightOperand =
	    (new FxMulDiv('*', right, new FxConstant(int(sizeof(FState)), right->Position)))->Resolve(ctx);
	return true;
}

// Rewrites A_Jump(chance, a, b, c) into A_Jump(chance, pick), where pick chooses one of the labels
// at random. True means the call can go on, changed or not; false means a target or the pick
// failed to resolve.
bool CheckAJumpArguments(FxVMFunctionCall *call, FxCompileContext &ctx)
{
	if (call->PointerCall) return true;
	// Actor.A_Jump: the printable name, which the callee may not have yet while its caller is built.
	auto *owner = dynamic_cast<PClassType *>(call->Function->OwningClass);
	if (call->Function->SymbolName != FName("A_Jump") || owner == nullptr || owner->ClassInfo == nullptr ||
	    owner->ClassInfo->TypeName != NAME_Actor)
		return true;
	if (call->Arguments.Size() <= 2) return true;

	FxExpressionList targets;
	for (unsigned i = 1; i < call->Arguments.Size(); i++)
	{
		FxExpression *target = call->Arguments[i];
		// The cast owns the target from here on; the empty slot keeps the call from deleting it a
		// second time.
		call->Arguments[i] = nullptr;
		target = (new FxTypeCast(target, BuiltinStateLabel, true, true))->Resolve(ctx);
		if (target != nullptr) target = (new FxIntCast(target, true, true))->Resolve(ctx);
		if (target == nullptr) return false;
		targets.Push(target);
	}
	const FSourceLocation pos = call->Arguments[0] != nullptr ? call->Arguments[0]->Position : call->Position;
	FxExpression *pick =
	    (new FxRandomPick(FNamedRNG::FindOrCreate("CustomJump"), targets, false, pos, true))->Resolve(ctx);
	// Slots from 1 on are null by now, so shrinking loses no expression; slot 1 stays for the
	// pick.
	call->Arguments.Resize(2);
	if (pick == nullptr) return false;
	// The targets were cast to integers for the pick, but their values are still labels, so only
	// the type is put back.
	pick->ResultType = BuiltinStateLabel;
	call->Arguments[1] = pick;
	return true;
}
