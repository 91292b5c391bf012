// Plain and compound assignment, with bit-field and deprecated-flag destinations and the
// container rules (arrays, dynamic arrays, maps, structs).
#include "framework/compiler/assign.h"

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/compiler/conversions.h"
#include "framework/compiler/functioncalls.h"
#include "framework/compiler/identifiers.h"
#include "framework/compiler/operators.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// Class pointers and function pointers do not count, so a true answer means that Pointee may
	// be used on the type.
	bool IsPlainPointer(const PType *t)
	{
		return t->isPointer() && !t->isClassPointer() && !t->isFunctionPointer();
	}

	// The cast is unchecked: the callers test IsPlainPointer on the same type first.
	PType *Pointee(const PType *t)
	{
		return static_cast<const PPointer *>(t)->PointedType;
	}

	// The warning of an assignment that only swaps two out-parameter pointers: the sentence,
	// then three lines in the console's grey.
	void WarnPointerSwap(const FSourceLocation &pos, const char *sentence, const char *what, const char *tail)
	{
		// `what` is a singular noun, since the format adds the plural s itself: "array" gives
		// "underlying arrays' values". `tail` goes between "pointers" and the exclamation marks
		// and may be empty.
		pos.Report(MSG_Warning,
		           "%s\n\x1cG  Assigning an out %s pointer to another out %s pointer\n  does not alter "
		           "either of the underlying %ss' values\n  it only swaps the pointers%s!!",
		           sentence, what, what, what, tail);
	}

	// The integer and float operations whose A operand is their result and nothing else.
	bool WritesOnlyOperandA(int op)
	{
		switch (op)
		{
		case OP_ADD_RR:
		case OP_ADD_RK:
		case OP_ADDI:
		case OP_SUB_RR:
		case OP_SUB_RK:
		case OP_SUB_KR:
		case OP_MUL_RR:
		case OP_MUL_RK:
		case OP_AND_RR:
		case OP_AND_RK:
		case OP_OR_RR:
		case OP_OR_RK:
		case OP_XOR_RR:
		case OP_XOR_RK:
		case OP_SLL_RR:
		case OP_SLL_RI:
		case OP_SLL_KR:
		case OP_SRL_RR:
		case OP_SRL_RI:
		case OP_SRL_KR:
		case OP_SRA_RR:
		case OP_SRA_RI:
		case OP_SRA_KR:
		case OP_ADDF_RR:
		case OP_ADDF_RK:
		case OP_SUBF_RR:
		case OP_SUBF_RK:
		case OP_SUBF_KR:
		case OP_MULF_RR:
		case OP_MULF_RK:
			return true;
		default:
			return false;
		}
	}

	// `x = x + 1` into a register variable: the operation that computed the source into a
	// temporary register writes the variable instead, and the move is saved. Only for the
	// arithmetic nodes, whose last instruction is the single write of their result (no branch
	// of a conditional writes it elsewhere).
	bool WriteIntoVariable(VMFunctionBuilder *build, FxExpression *source, ExpEmit &value,
	                       const ExpEmit &dest)
	{
		// A constant has no computing instruction to redirect, a pinned register belongs to
		// something else, and a value of several registers does not come from one operand A. The
		// register classes must agree because the operation writes its own class.
		if (value.Constant || value.Pinned || value.RegSpan != 1 || value.RegClass != dest.RegClass)
			return false;
		if (dynamic_cast<FxAddSub *>(source) == nullptr && dynamic_cast<FxMulDiv *>(source) == nullptr &&
		    dynamic_cast<FxBitOp *>(source) == nullptr && dynamic_cast<FxShift *>(source) == nullptr)
		{
			return false;
		}
		if (build->Code.Size() == 0) return false;
		uint32_t &last = build->Code.Last();
		// An instruction word holds its operation in bits 0-7 and operand A in bits 8-15. The last
		// instruction must be the one that wrote the temporary, or redirecting it would change an
		// unrelated result.
		if (!WritesOnlyOperandA(int(last & 0xff)) || int((last >> 8) & 0xff) != value.RegIndex) return false;
		// Swaps operand A alone: with the temporary in register 5 and the variable in register 2,
		// 0x05 in bits 8-15 becomes 0x02 and the other operands stay.
		last = (last & ~uint32_t(0xff00)) | (uint32_t(dest.RegIndex & 0xff) << 8);
		// The temporary is given back before `value` is overwritten, as its register number is
		// lost afterwards. From here on the value of the assignment is the variable's register.
		value.Free(build);
		value = ExpEmit(dest.RegIndex, dest.RegClass, false, true);
		return true;
	}
} // namespace

FxAssign::FxAssign(FxExpression *destination, FxExpression *source, bool isCompound)
    : FxExpression(ExprKind::Assign, destination->Position), Destination(destination), Source(source),
      IsCompound(isCompound)
{
}

FxAssign::~FxAssign()
{
	delete Destination;
	delete Source;
}

// Works out the conversion of the source, applies the container rules, and last asks the
// destination for its address. The node may delete itself or be replaced by a call to Copy, so the
// caller must go on with the returned pointer.
FxExpression *FxAssign::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	auto fail = [&]
	{
		delete this;
		return static_cast<FxExpression *>(nullptr);
	};
	auto error = [&](const char *message)
	{
		// The message comes first, because fail() deletes this node and Position with it.
		Position.Report(MSG_Error, "%s", message);
		return fail();
	};
	// The result overwrites the member even when it is null, so that the destructor does not
	// delete a node that Resolve has already disposed of.
	Destination = Destination->Resolve(ctx);
	if (Destination == nullptr) return fail();
	// Must be set before the source is resolved: an FxAssignSelf inside the source copies its type
	// from here.
	ResultType = Destination->ResultType;
	Source = Source->Resolve(ctx);
	if (Source == nullptr) return fail();

	PType *l = Destination->ResultType, *r = Source->ResultType;
	// For a compound assignment the source is the whole operation, so r is the type of its result.
	// A bool destination accepts it only when that result is a bool as well.
	if (IsCompound && l == BuiltinBool && r != BuiltinBool)
	{
		return error("Invalid modify/assign operation with a boolean operand");
	}
	bool checkContainers = false;
	if (l->IsNumeric() && r->IsNumeric())
	{
		if (l != r)
		{
			// The destination picks the cast: bool first, then anything kept in a float register,
			// else int. A double assigned to an int therefore goes through FxIntCast. Equal types
			// get no cast.
			FxExpression *cast = l == BuiltinBool ? static_cast<FxExpression *>(new FxBoolCast(Source, true))
			                     : l->RegType == REGT_FLOAT
			                         ? static_cast<FxExpression *>(new FxFloatCast(Source))
			                         : new FxIntCast(Source, ctx.IsDecorate);
			Source = cast->Resolve(ctx);
			if (Source == nullptr) return fail();
		}
	}
	else
	{
		auto rstruct = dynamic_cast<PStruct *>(r);
		if (rstruct != nullptr && rstruct->IsNative && IsPlainPointer(l) && Pointee(l) == r)
		{
			// A native struct assigned to a pointer to that struct: the source yields its address
			// and is retyped as the pointer, and the container rules below are skipped.
			Source->TakeAddress(ctx, nullptr);
			Source->ResultType = l;
		}
		else if (r == l || (IsPlainPointer(l) && Pointee(l) == r) || (IsPlainPointer(r) && Pointee(r) == l))
		{
			// Equal types, or a pointer on one side and its pointee on the other, need no
			// conversion. These are the cases in which a whole container could be meant, so they
			// are checked below.
			checkContainers = true;
		}
		else
		{
			Source = (new FxTypeCast(Source, l, false))->Resolve(ctx);
			if (Source == nullptr) return fail();
		}
	}
	if (checkContainers)
	{
		// `kind` looks through a pointer destination, so that an array and a pointer to an array
		// meet the same rules; `bothPointers` tells whether a mere pointer copy is possible.
		const bool bothPointers = IsPlainPointer(l) && IsPlainPointer(Source->ResultType);
		PType *kind = IsPlainPointer(l) ? Pointee(l) : l;
		// True from 4.11.1 on: 4.11.0 fails on its zero revision, while 4.11.1, 4.12.0 and 5.0.0
		// pass.
		const bool newContainers = ctx.LanguageVersion.major > 4 ||
		                           (ctx.LanguageVersion.major == 4 &&
		                            (ctx.LanguageVersion.minor > 11 ||
		                             (ctx.LanguageVersion.minor == 11 && ctx.LanguageVersion.revision != 0)));
		if (l->isArray()) return error("Cannot assign arrays");
		if (!IsVectorType(l) && VectorFamily(l) != 5)
		{
			const bool isDynArray = dynamic_cast<PDynArray *>(kind) != nullptr;
			const bool isMap = dynamic_cast<PMap *>(kind) != nullptr;
			auto kindStruct = dynamic_cast<PStruct *>(kind);
			if (isDynArray || isMap)
			{
				const char *sentence = isDynArray
				                           ? "Dynamic Array assignments not allowed in KScript versions "
				                             "below 4.11.1, use the Copy() or Move() functions instead"
				                           : "Map assignments not allowed in KScript versions below 4.11.1, "
				                             "use the Copy() or Move() functions instead";
				if (newContainers)
				{
					// From 4.11.1 on the assignment copies the container's contents.
					FxExpressionList args;
					args.Push(Source);
					auto copy = new FxMemberFunctionCall(Destination, NAME_Copy, args, Position);
					// The call now holds both operands. They are cleared here so that deleting
					// this node leaves them alive.
					Destination = Source = nullptr;
					delete this;
					return copy->Resolve(ctx);
				}
				// In older versions two pointers may still be assigned, with a warning, and the
				// code goes on to store the pointer. Any other form is an error.
				if (!bothPointers) return error(sentence);
				WarnPointerSwap(Position, sentence, isDynArray ? "array" : "map",
				                " below KScript version 4.11.1");
			}
			else if (dynamic_cast<PMapIterator *>(l) != nullptr)
			{
				return error("Cannot assign map iterators");
			}
			else if (kindStruct != nullptr && !(IsPlainPointer(l) && kindStruct->IsNative))
			{
				if (!bothPointers) return error("Struct assignment not implemented yet");
				WarnPointerSwap(Position, "Struct assignment not implemented yet", "struct", "");
			}
		}
	}
	// Asking for the address changes what the destination's Emit yields, from its value to the
	// place to write. Both the answer and the writable flag must be good.
	if (!Destination->TakeAddress(ctx, &DestinationWritable) || !DestinationWritable)
	{
		return error("Expression must be a modifiable value");
	}
	// A negative index means ordinary storage, 0 to 63 a bit of a word, and 64 or more a
	// deprecated flag. From 65536 on only the low 16 bits count: 65541 becomes bit 5, and 65606
	// becomes 70, the deprecated flag 6.
	BitIndex = Destination->GetBitIndex();
	if (BitIndex >= 65536) BitIndex &= 0xffff;
	return this;
}

ExpEmit FxAssign::Emit(VMFunctionBuilder *build)
{
	// A deprecated flag has no bit to store, so a native function sets it, given the destination,
	// the new value and the flag's number (70 is passed as 6). DestinationAddress stays unset on
	// this path.
	if (BitIndex >= 64)
	{
		VMFunction *native = RequireBuiltinNative(Position, NAME_HandleDeprecatedFlags);
		if (native == nullptr) return ExpEmit();
		FunctionCallEmitter call(native);
		call.AddParameter(build, Destination);
		call.AddParameter(build, Source);
		call.AddParameterIntConst(BitIndex - 64);
		return call.EmitCall(build);
	}
	// The destination is emitted before the source, because an FxAssignSelf in the source reads
	// DestinationAddress while the source is being emitted.
	DestinationAddress = Destination->Emit(build);
	// The storage's own type: a conversion of the assignment's value (a float field read back as
	// a double) retypes this node, and must not widen the store.
	PType *type = Destination->ResultType;

	// An integer constant is held back until the kind of destination is known, so that it can be
	// loaded straight into the register that needs it.
	FxConstant *konst = AsConstant(Source);
	const bool intConstant = konst != nullptr && Source->ResultType->RegType == REGT_INT;
	const int intValue = intConstant ? konst->Value.GetInt() : 0;
	ExpEmit value = intConstant ? ExpEmit() : Source->Emit(build);

	// AddressWanted marks a destination that is itself a register, so it is written by a load, a
	// redirected operation or a move. Otherwise the register holds a memory address and a store is
	// needed.
	if (DestinationAddress.AddressWanted)
	{
		if (intConstant)
		{
			build->EmitLoadInt(DestinationAddress.RegIndex, intValue);
		}
		else if (value.Constant)
		{
			ExpEmit target = DestinationAddress;
			build->EmitBC(LoadConstantOp(value.RegClass), target.RegIndex, value.RegIndex);
		}
		else if (!WriteIntoVariable(build, Source, value, DestinationAddress))
		{
			// Reached when the value could not be computed in place, for instance when it is
			// another variable.
			build->Emit(Source->ResultType->MoveOp, DestinationAddress.RegIndex, value.RegIndex, 0);
		}
	}
	else
	{
		ExpEmit stored;
		if (intConstant)
		{
			stored = ExpEmit(build, REGT_INT);
			build->EmitLoadInt(stored.RegIndex, intValue);
		}
		else
		{
			stored = EmitLoadConstant(build, value);
		}
		// Without a bit index the whole value is stored at offset 0 from the address. With one,
		// the operand is a mask: bit 3 gives 8, and the neighbouring bits keep their state.
		if (BitIndex < 0)
		{
			build->Emit(type->StoreOp, DestinationAddress.RegIndex, stored.RegIndex,
			            build->GetConstantInt(0));
		}
		else
		{
			build->Emit(OP_SBIT, DestinationAddress.RegIndex, stored.RegIndex, 1 << BitIndex);
		}
		// A scratch register that carried a constant goes back after the store.
		if (intConstant || value.Constant) stored.Free(build);
	}
	DestinationAddress.Free(build);
	// The assignment's value is the right side: a constant is that constant again, no code.
	return intConstant ? Source->Emit(build) : value;
}

FxAssignSelf::FxAssignSelf(const FSourceLocation &pos) : FxExpression(ExprKind::AssignSelf, pos) {}

// OwnerAssignment must be set before this runs, and the owner must have its type already;
// FxAssign::Resolve sees to the latter by resolving its destination first.
FxExpression *FxAssignSelf::Resolve(FxCompileContext &)
{
	Resolved = true;
	ResultType = OwnerAssignment->ResultType;
	return this;
}

ExpEmit FxAssignSelf::Emit(VMFunctionBuilder *build)
{
	FxAssign *owner = OwnerAssignment;
	if (owner->BitIndex >= 64)
	{
		VMFunction *native = RequireBuiltinNative(Position, NAME_CheckDeprecatedFlags);
		// A fresh integer register stands in for the flag, so that the surrounding operation still
		// has an operand to work on.
		if (native == nullptr) return ExpEmit(build, REGT_INT);
		FunctionCallEmitter call(native);
		// The destination is emitted anew for this call, as the owner fills no DestinationAddress
		// for a deprecated flag.
		call.AddParameter(build, owner->Destination);
		call.AddParameterIntConst(owner->BitIndex - 64);
		call.AddReturn(REGT_INT);
		return call.EmitCall(build);
	}
	ExpEmit address = owner->DestinationAddress;
	// A register variable already holds its value, so there is nothing to load.
	if (address.AddressWanted) return address;
	// Read as the storage is, whatever type the operation around this node converted it to.
	PType *type = owner->Destination->ResultType;
	// The value gets registers of its own and the address is not freed: the owner still stores
	// through it and frees it afterwards.
	ExpEmit value(build, type->RegType, type->RegCount);
	if (owner->BitIndex < 0)
	{
		build->Emit(type->LoadOp, value.RegIndex, address.RegIndex, build->GetConstantInt(0));
	}
	else
	{
		build->Emit(OP_LBIT, value.RegIndex, address.RegIndex, 1 << owner->BitIndex);
	}
	return value;
}

// ---------------------------------------------------------------------------------------------
// Several results of one call
// ---------------------------------------------------------------------------------------------

namespace
{
	// The resolved call whose results a multi-assignment takes, or null after its message.
	FxVMFunctionCall *ResolveMultiResultCall(FxExpression *&call, unsigned targets, FxCompileContext &ctx)
	{
		call = call->Resolve(ctx);
		if (call == nullptr) return nullptr;
		if (call->Kind != ExprKind::VMFunctionCall)
		{
			call->Position.Report(MSG_Error, "Function call expected on right side of multi-assigment");
			return nullptr;
		}
		auto vmcall = static_cast<FxVMFunctionCall *>(call);
		const char *name = vmcall->Function->SymbolName.GetChars();
		if (targets == 1)
		{
			call->Position.Report(MSG_Error, "Multi-assignment with only one element in function %s", name);
			return nullptr;
		}
		// The call may return more results than are taken: three results fit two targets, but two
		// do not fit three. Variants[0] exists, because a call without variants fails to resolve.
		if (vmcall->Function->Variants[0].Proto->ReturnTypes.Size() < targets)
		{
			call->Position.Report(MSG_Error, "Insufficient returns in function %s", name);
			return nullptr;
		}
		return vmcall;
	}
} // namespace

FxMultiAssign::FxMultiAssign(FxExpressionList &destinations, FxExpression *call, const FSourceLocation &pos)
    : FxExpression(ExprKind::MultiAssign, pos), Temporaries(new FxCompoundStatement(pos)), Call(call)
{
	for (FxExpression *d : destinations)
		Destinations.Push(d);
	// The nodes have moved to this object, so the caller's list must not keep them.
	destinations.Clear();
}

FxMultiAssign::~FxMultiAssign()
{
	delete Call;
	delete Temporaries;
}

// Builds a block of pairs: an unnamed temporary of the result's type, then an assignment from it
// to the destination. The call is resolved first, because its prototype gives the temporaries
// their types.
FxExpression *FxMultiAssign::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	auto fail = [this]() -> FxExpression *
	{
		delete this;
		return nullptr;
	};
	FxVMFunctionCall *call = ResolveMultiResultCall(Call, Destinations.Size(), ctx);
	if (call == nullptr) return fail();
	const TDynArray<PType *> &returns = call->Function->Variants[0].Proto->ReturnTypes;
	for (unsigned i = 0; i < Destinations.Size(); ++i)
	{
		auto temporary = new FxLocalVariableDeclaration(returns[i], NAME_None, nullptr, 0, Position);
		Temporaries->Add(temporary);
		// Resolved ahead of its assignment because the cast needs the destination's type. The slot
		// is cleared, as the node passes to the FxAssign or is already gone.
		FxExpression *destination = Destinations[i]->Resolve(ctx);
		Destinations[i] = nullptr;
		if (destination == nullptr) return fail();
		auto value = new FxTypeCast(new FxLocalVariable(temporary, Position), destination->ResultType, false);
		Temporaries->Add(new FxAssign(destination, value));
	}
	FxExpression *block = Temporaries->Resolve(ctx);
	if (block == nullptr)
	{
		Temporaries = nullptr;
		return fail();
	}
	Temporaries = static_cast<FxCompoundStatement *>(block);
	// Tells the call's Emit to request this many results. The count is at least 2 when it comes
	// from a valid list, which is what makes the call fill ResultRegisters.
	call->WantedResults = int(Destinations.Size());
	ResultType = BuiltinVoid;
	return this;
}

// The call runs first, then its registers are handed to the temporaries, and last the block
// performs the assignments. The destinations' addresses are thus computed after the call has run.
ExpEmit FxMultiAssign::Emit(VMFunctionBuilder *build)
{
	auto call = static_cast<FxVMFunctionCall *>(Call);
	call->Emit(build);
	unsigned i = 0;
	for (FxExpression *statement : Temporaries->Statements)
	{
		// The block mixes declarations and assignments, so `i` counts declarations alone: the
		// second temporary takes the second result.
		if (statement == nullptr || statement->Kind != ExprKind::LocalVariableDeclaration) continue;
		if (i < call->ResultRegisters.Size())
			static_cast<FxLocalVariableDeclaration *>(statement)->SetRegister(call->ResultRegisters[i]);
		++i;
	}
	// The registers belong to the temporaries from here on.
	call->ResultRegisters.Clear();
	return Temporaries->Emit(build);
}

FxMultiAssignDecl::FxMultiAssignDecl(FxExpressionList &declared, FxExpression *call,
                                     const FSourceLocation &pos)
    : FxExpression(ExprKind::MultiAssignDecl, pos), Call(call)
{
	for (FxExpression *d : declared)
		Declared.Push(d);
	declared.Clear();
}

FxMultiAssignDecl::~FxMultiAssignDecl()
{
	delete Call;
}

// Replaces itself by a sequence: one declaration per name, then an FxMultiAssign that uses the
// same identifiers as its destinations. It has no Emit of its own for that reason.
FxExpression *FxMultiAssignDecl::Resolve(FxCompileContext &ctx)
{
	FxVMFunctionCall *call = ResolveMultiResultCall(Call, Declared.Size(), ctx);
	if (call == nullptr)
	{
		delete this;
		return nullptr;
	}
	const TDynArray<PType *> &returns = call->Function->Variants[0].Proto->ReturnTypes;
	auto sequence = new FxSequence(Position);
	for (unsigned i = 0; i < Declared.Size(); ++i)
	{
		// The cast is unchecked, so the list must hold plain identifiers.
		auto id = static_cast<FxIdentifier *>(Declared[i]);
		sequence->Add(new FxLocalVariableDeclaration(returns[i], id->Identifier, nullptr, 0, id->Position));
	}
	sequence->Add(new FxMultiAssign(Declared, Call, Position));
	// The new FxMultiAssign owns the call. It resolves it a second time, which is harmless because
	// a resolved call returns itself.
	Call = nullptr;
	delete this;
	return sequence->Resolve(ctx);
}
