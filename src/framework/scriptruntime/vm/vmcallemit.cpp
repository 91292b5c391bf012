// The call emitter (the PARAM sequence, the hidden type list of a variadic callee, the call
// and its RESULTs) and the build queue that emits every queued script body once all classes are
// known. Also the few compiler nodes the queue itself creates (argument declarations, the
// implicit final return) until the script compiler supplies the full node set.
#include <algorithm>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/compilerservice.h"
#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/utility/printf.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/programargs.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmconstantcall.h"
#include "framework/scriptruntime/vm/vmops.h"

// Turns resolved script bodies into VM code. AddFunction hands out a VMScriptFunction at once and
// queues its expression tree, so calls can name a function before its code exists. Build then
// takes the queue in order: BuildItem places the arguments in registers, resolves the tree, adds a
// final return if needed, emits and calls MakeFunction. Resolve must finish before Emit, because
// it settles types, block scopes and frame storage that emission reads. FunctionCallEmitter
// gathers parameters first and writes the call sequence only in EmitCall. Failures are counted in
// ScriptErrorCount, and the next item is still built.
EXTERN_CVAR(Bool, vm_jit);
EXTERN_CVAR(Bool, vm_jit_aot);

namespace
{
	// The cvar pointer is tested before its value, the same order PrepareFirstCall uses. The
	// answer shapes emitted code as well as entry selection, since EmitCall takes more results
	// when it is true.
	bool JitEnabled()
	{
		return vm_jit != nullptr && vm_jit->GetValue();
	}

	// Byte positions a pointer call loads through: the variant array inside a PFunction (its
	// storage pointer comes first in a TDynArray) and the implementation inside a variant. Taken
	// from the actual layout so that they stay right whatever the symbol classes hold.
	_Pragma("GCC diagnostic push")
	    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") constexpr int FunctionVariantsOffset =
	        int(offsetof(PFunction, Variants));
	constexpr int VariantImplementationOffset = int(offsetof(FuncVariant, Implementation));
	_Pragma("GCC diagnostic pop")
} // namespace

FFunctionBuildQueue FunctionBuildList;

// ---------------------------------------------------------------------------------------------
// Compiler nodes
// ---------------------------------------------------------------------------------------------

FxExpression *(*LocalInitializerCastHook)(FxExpression *init, PType *type, FxCompileContext &ctx) = nullptr;
// While this hook is null, Resolve gives a dynamic array local no ClearCall and Emit writes
// nothing for it. Once the hook is set, a null result from it fails the declaration.
FxExpression *(*DynArrayClearCallHook)(FxLocalVariableDeclaration *local, FxCompileContext &ctx) = nullptr;

namespace
{
	// Locals hold the double forms of the float-component vectors.
	PType *LocalVariableType(PType *type)
	{
		// A local declared as BuiltinFVector3 becomes BuiltinVector3 here, before the constructor
		// reads RegCount, so register count and later type comparisons follow the converted type.
		// Types not listed pass through unchanged, null included.
		if (type == BuiltinFVector2) return BuiltinVector2;
		if (type == BuiltinFVector3) return BuiltinVector3;
		if (type == BuiltinFVector4) return BuiltinVector4;
		if (type == BuiltinFQuat) return BuiltinQuat;
		return type;
	}

	// 0x80000 is 524288 bytes, the 512kb named in the error message. The check in Resolve uses a
	// greater-than test, so a local ending exactly at the limit is accepted.
	constexpr int MaxLocalStackSize = 0x80000;

	// `let` of a struct value takes the value's address (and its writability) from 4.12 on.
	bool LetTakesStructAddress(const VersionInfo &ver)
	{
		return ver.major > 4 || (ver.major == 4 && ver.minor >= 12);
	}

	// Calls a struct's constructor or destructor on the local's storage in the extra space.
	void EmitStructLocalCall(VMFunctionBuilder *build, FxLocalVariableDeclaration *local, VMFunction *func)
	{
		// Forms the address as frame pointer plus StackOffset and passes it as the only argument,
		// self. This depends on FramePointer being loaded, which BuildItem does whenever the
		// function has extra space. The address register is not freed here because the PARAM
		// emitter frees it.
		ExpEmit addr(build, REGT_POINTER);
		build->Emit(OP_ADDA_RK, addr.RegIndex, build->FramePointer.RegIndex,
		            int(build->GetConstantInt(local->StackOffset)));
		FunctionCallEmitter call(func);
		call.AddParameter(addr, false);
		call.EmitCall(build);
	}
} // namespace

// Leaving the function destroys every struct local still alive, newest first, so that a return
// out of nested blocks (or a loop) releases what their constructors acquired.
static void EmitLiveStructDestructors(VMFunctionBuilder *build)
{
	// Entries stay in the list, because a return ends only its own path: code after an early
	// return in a branch still has these locals alive and must destroy them itself. CloseScope is
	// what removes them. The unsigned countdown tests before it decrements, so an empty list runs
	// no pass.
	for (unsigned i = build->LiveStructLocals.Size(); i-- > 0;)
	{
		EmitStructLocalDestructor(build, build->LiveStructLocals[i]);
	}
}

FxLocalVariableDeclaration::FxLocalVariableDeclaration(ExprKind kind, PType *type, FName name,
                                                       FxExpression *initval, int flags,
                                                       const FSourceLocation &pos)
    : FxExpression(kind, pos), VariableName(name), Initializer(initval), VariableFlags(flags)
{
	ResultType = LocalVariableType(type);
	RegisterCount = uint8_t(ResultType != nullptr ? ResultType->RegCount : 1);
}

// The declaration owns both trees. Resolve therefore stores whatever a cast or nested Resolve
// returns back into Initializer, so that a replaced or destroyed node is not deleted a second time
// here.
FxLocalVariableDeclaration::~FxLocalVariableDeclaration()
{
	delete Initializer;
	delete ClearCall;
}

// Settles the type and storage in one of three ways: frame space for a type without registers, a
// cast initializer for a declared register type, or deduction from the initializer. On failure the
// node deletes itself and returns null, so the caller must overwrite its pointer with the result.
// The variable joins the block only at the very end; its own initializer cannot find it, and a
// failed declaration leaves no dangling entry behind.
FxExpression *FxLocalVariableDeclaration::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	auto fail = [this]() -> FxExpression *
	{
		delete this;
		return nullptr;
	};
	if (ctx.CurrentBlock == nullptr)
	{
		Position.Report(MSG_Error, "Variable declaration outside compound statement");
		return fail();
	}
	const char *name = VariableName.GetChars();
	if (ResultType->RegType == REGT_NIL && ResultType != BuiltinAuto)
	{
		VMScriptFunction *sfunc = nullptr;
		if (ctx.CompiledFunction != nullptr && ctx.CompiledFunction->Variants.Size() > 0)
		{
			sfunc = dynamic_cast<VMScriptFunction *>(ctx.CompiledFunction->Variants[0].Implementation);
		}
		if (sfunc == nullptr)
		{
			Position.Report(MSG_Error, "Variable declaration outside compound statement");
			return fail();
		}
		// Aligned as AllocExtraStack will place it, so that the limit is checked on the real end.
		const int align = ResultType->Align > 0 ? int(ResultType->Align) : 1;
		// With ExtraSpace 10, alignment 8 and size 24, the start rounds up to (10 + 7) / 8 * 8 =
		// 16 and the end is 40. Adding the size in 64 bits keeps a very large type from wrapping
		// past the limit test.
		const int64_t end =
		    int64_t((sfunc->ExtraSpace + align - 1) / align * align) + int64_t(ResultType->Size);
		if (end > MaxLocalStackSize)
		{
			Position.Report(
			    MSG_Error, "%s exceeds max. allowed size of 512kb for local variables at variable %s",
			    sfunc->PrintableName != nullptr ? sfunc->PrintableName : sfunc->Name.GetChars(), name);
			return fail();
		}
		// Reserving the space during Resolve matters: BuildItem looks at ExtraSpace after
		// resolving to decide whether the function needs a frame pointer at all.
		StackOffset = sfunc->AllocExtraStack(ResultType);
		if (Initializer != nullptr)
		{
			Position.Report(MSG_Error, "Cannot initialize non-scalar variable %s here", name);
			return fail();
		}
	}
	else if (ResultType != BuiltinAuto)
	{
		if (Initializer != nullptr)
		{
			Initializer = LocalInitializerCastHook != nullptr
			                  ? LocalInitializerCastHook(Initializer, ResultType, ctx)
			                  : Initializer->Resolve(ctx);
			if (Initializer == nullptr) return fail();
		}
	}
	else
	{
		if (Initializer == nullptr)
		{
			Position.Report(MSG_Error, "Automatic type deduction requires an initializer for variable %s",
			                name);
			return fail();
		}
		Initializer = Initializer->Resolve(ctx);
		if (Initializer == nullptr) return fail();
		// A raw function has no definite variable type yet, so the cast hook is asked with
		// BuiltinAuto as target. The type is read from Initializer only afterwards, since the hook
		// may return a different node.
		if (Initializer->ResultType == BuiltinRawFunction && LocalInitializerCastHook != nullptr)
		{
			Initializer = LocalInitializerCastHook(Initializer, BuiltinAuto, ctx);
			if (Initializer == nullptr) return fail();
		}
		PType *type = Initializer->ResultType;
		if (type == nullptr || type->RegType == REGT_NIL)
		{
			auto st = dynamic_cast<PStruct *>(type);
			if (st == nullptr)
			{
				Position.Report(MSG_Error, "Cannot initialize non-scalar variable %s here", name);
				return fail();
			}
			bool writable = true;
			if (!st->IsNative)
			{
				// No conversion turns a script struct into a pointer: the variable refers to the
				// storage the initializer names, so the initializer yields that storage's address.
				bool addressWritable = true;
				if (!Initializer->TakeAddress(ctx, &addressWritable))
				{
					Position.Report(MSG_Error, "Cannot initialize non-scalar variable %s here", name);
					return fail();
				}
				// Before 4.12 writable stays true, so the pointer type is made with NewPointer(st,
				// false) even if the address is read-only. From 4.12 on a read-only address gives
				// NewPointer(st, true).
				if (LetTakesStructAddress(ctx.LanguageVersion)) writable = addressWritable;
				type = NewPointer(st, !writable);
				Initializer->ResultType = type;
			}
			else
			{
				if (LetTakesStructAddress(ctx.LanguageVersion))
				{
					// Here the call serves to learn writability, and its return value is not
					// tested. The conversion to a pointer is left to the cast hook below, unlike
					// the script struct case, where a refused address is an error.
					Initializer->TakeAddress(ctx, &writable);
				}
				type = NewPointer(st, !writable);
				Initializer = LocalInitializerCastHook != nullptr
				                  ? LocalInitializerCastHook(Initializer, type, ctx)
				                  : Initializer;
				if (Initializer == nullptr) return fail();
			}
		}
		// Small integers and floats are storage forms, while a local occupies a whole register. A
		// deduced one-byte integer thus becomes BuiltinSInt32 and a four-byte float becomes
		// BuiltinFloat64; a four-byte integer has Align 4 and keeps its type.
		if (type->IsNumeric() && type->isIntCompatible() && type->Align < 4)
		{
			type = BuiltinSInt32;
		}
		else if (type->isFloat() && type->Align < 8)
		{
			type = BuiltinFloat64;
		}
		ResultType = type;
		RegisterCount = uint8_t(type->RegCount);
	}
	if (VariableName != NAME_None)
	{
		// Only the current block is searched, so a name from an enclosing block may be declared
		// again and hides the outer one. Unnamed variables skip the test and may occur repeatedly.
		// The second report carries the position of the earlier declaration.
		if (FxLocalVariableDeclaration *other = ctx.CurrentBlock->OwnLocalVariable(VariableName))
		{
			Position.Report(MSG_Error, "Local variable %s already defined", name);
			other->Position.Report(MSG_Error, "Original definition is here ");
			return fail();
		}
	}
	if (dynamic_cast<PDynArray *>(ResultType) != nullptr && DynArrayClearCallHook != nullptr)
	{
		ClearCall = DynArrayClearCallHook(this, ctx);
		if (ClearCall == nullptr) return fail();
	}
	ctx.CurrentBlock->AddLocalVariable(this);
	return this;
}

// Gives the variable its storage and first value, and returns an empty ExpEmit since a declaration
// yields no value. Variables in frame space only get their constructor or clear call. The others
// end with Register set, which CloseScope later uses to tell the two kinds apart.
ExpEmit FxLocalVariableDeclaration::Emit(VMFunctionBuilder *build)
{
	if (ResultType->RegType == REGT_NIL)
	{
		if (auto st = dynamic_cast<PStruct *>(ResultType))
		{
			if (st->Constructor != nullptr) EmitStructLocalCall(build, this, st->Constructor);
			// The local counts as alive only once its constructor call has been written. Returns
			// emitted from here until CloseScope will include its destructor.
			if (st->Destructor != nullptr) build->LiveStructLocals.Push(this);
		}
		else if (ClearCall != nullptr)
		{
			ExpEmit discarded = ClearCall->Emit(build);
			discarded.Free(build);
		}
		return ExpEmit();
	}
	if (Initializer != nullptr)
	{
		ExpEmit value = Initializer->Emit(build);
		if ((value.RegClass & REGT_TYPE) != value.RegClass || value.RegClass >= REGT_NIL)
		{
			Position.Report(MSG_Error, "Attempted to assign a non-value");
			return ExpEmit();
		}
		if (value.Constant)
		{
			// Indexed by register class in the order int, float, string, address. The check above
			// has already turned away flagged classes and REGT_NIL, so the index stays within the
			// four entries.
			static constexpr int loads[4] = {OP_LK, OP_LKF, OP_LKS, OP_LKP};
			ExpEmit reg(build, value.RegClass);
			build->EmitBC(loads[value.RegClass], reg.RegIndex, value.RegIndex);
			Register = reg.RegIndex;
		}
		else if (value.Pinned)
		{
			// A pinned register belongs to something else that goes on using it. Sharing it would
			// let an assignment to the new variable change the other value, so the value is copied
			// into fresh registers, as many as it spans.
			ExpEmit reg(build, value.RegClass, value.RegSpan);
			build->Emit(ResultType->MoveOp, reg.RegIndex, value.RegIndex, 0);
			Register = reg.RegIndex;
		}
		else
		{
			// A temporary has no other user, so the variable takes over its register without a
			// move. It must not be freed here; CloseScope hands it back when the block ends.
			Register = value.RegIndex;
		}
		return ExpEmit();
	}
	if (Register >= 0) return ExpEmit();
	if (VariableFlags & VARF_Out)
	{
		Register = ExpEmit(build, REGT_POINTER).RegIndex;
		return ExpEmit();
	}
	const int regtype = ResultType->RegType;
	Register = ExpEmit(build, regtype, RegisterCount).RegIndex;
	// A register handed back earlier may hold a value of the variable that had it before.
	bool cleared = false;
	for (int i = 0; i < RegisterCount; ++i)
	{
		const int reg = Register + i;
		// Registers are tested one by one: if a three-register vector gets one reused register and
		// two unused ones, a single load is written for the reused one.
		if (!build->Registers[regtype].IsDirty(reg)) continue;
		cleared = true;
		switch (regtype)
		{
		case REGT_INT:
			build->EmitLoadInt(reg, 0);
			break;
		case REGT_FLOAT:
			build->EmitBC(OP_LKF, reg, int(build->GetConstantFloat(0.0)));
			break;
		case REGT_STRING:
			build->EmitBC(OP_LKS, reg, int(build->GetConstantString(FString())));
			break;
		default:
			build->EmitBC(OP_LKP, reg, int(build->GetConstantAddress(nullptr)));
			break;
		}
	}
	if (cleared)
	{
		Position.Report(MSG_DebugMessage, "Implicit initialization of variable %s\n",
		                VariableName.GetChars());
	}
	return ExpEmit();
}

void FxLocalVariableDeclaration::CloseScope(VMFunctionBuilder *build)
{
	if (Register >= 0)
	{
		// Mirrors the choice made when the register was taken: an out variable holds one address
		// register whatever its type spans. Returning a different bank or count would hand out
		// registers still in use or lose some. The returned registers may go to a later variable,
		// which is why Emit checks IsDirty.
		const int regtype = (VariableFlags & VARF_Out) ? int(REGT_POINTER) : int(ResultType->RegType);
		const int count = (VariableFlags & VARF_Out) ? 1 : RegisterCount;
		if (regtype < REGT_NIL) build->Registers[regtype].Return(Register, count);
		return;
	}
	if (auto st = dynamic_cast<PStruct *>(ResultType))
	{
		// The destructor runs here for normal flow off the block's end. The local then leaves
		// LiveStructLocals, since a return emitted later in the function would otherwise destroy
		// the same storage again.
		if (st->Destructor != nullptr) EmitStructLocalCall(build, this, st->Destructor);
		for (unsigned i = 0; i < build->LiveStructLocals.Size(); ++i)
		{
			if (build->LiveStructLocals[i] == this)
			{
				build->LiveStructLocals.Delete(i);
				break;
			}
		}
	}
}

void EmitStructLocalDestructor(VMFunctionBuilder *build, FxLocalVariableDeclaration *local)
{
	auto st = dynamic_cast<PStruct *>(local->ResultType);
	if (st != nullptr && st->Destructor != nullptr) EmitStructLocalCall(build, local, st->Destructor);
}

// A statement's value has no reader, so its registers are given back at once. Without that, each
// expression statement would hold on to registers until the function ends. Results of class
// REGT_NIL or above hold nothing to free.
void FxExpression::EmitStatement(VMFunctionBuilder *build)
{
	build->BeginStatement(this);
	ExpEmit value = Emit(build);
	if (value.RegClass < REGT_NIL) value.Free(build);
	build->EndStatement();
}

FxSequence::~FxSequence()
{
	for (FxExpression *statement : Statements)
	{
		delete statement;
	}
}

FxExpression *FxSequence::Resolve(FxCompileContext &ctx)
{
	return Resolved ? this : ResolveStatements(ctx);
}

FxExpression *FxSequence::ResolveStatements(FxCompileContext &ctx)
{
	Resolved = true;
	bool failed = false;
	// The loop goes on after a failure, so one pass reports errors from all statements. A failed
	// statement has deleted itself and its slot is now null, which makes the later deletion of the
	// whole sequence harmless for that slot.
	for (FxExpression *&statement : Statements)
	{
		if (statement == nullptr) continue;
		statement = statement->Resolve(ctx);
		if (statement == nullptr)
		{
			failed = true;
		}
		else if (statement->ResultType == BuiltinError)
		{
			Position.Report(MSG_Error, "Invalid statement");
			failed = true;
		}
	}
	if (failed)
	{
		delete this;
		return nullptr;
	}
	return this;
}

bool FxSequence::AlwaysReturns()
{
	// Only the last statement decides. An empty body, or one whose last slot is null, answers
	// false, and BuildItem then appends a plain return.
	return Statements.Size() > 0 && Statements.Last() != nullptr && Statements.Last()->AlwaysReturns();
}

VMFunction *FxSequence::DirectCallTarget(PFunction *callingfunc, const VersionInfo &ver)
{
	// A body with exactly one statement passes the question down; a return of one value passes it
	// on to that value. If a function comes back, AddFunction uses it in place of a new one that
	// would only forward the call.
	return Statements.Size() == 1 && Statements[0] != nullptr
	           ? Statements[0]->DirectCallTarget(callingfunc, ver)
	           : nullptr;
}

ExpEmit FxSequence::Emit(VMFunctionBuilder *build)
{
	for (FxExpression *statement : Statements)
	{
		if (statement != nullptr) statement->EmitStatement(build);
	}
	return ExpEmit();
}

FxExpression *FxCompoundStatement::Resolve(FxCompileContext &ctx)
{
	// Enclosing is set even for a block that is already resolved, so a body placed inside
	// BuildItem's wrapper gets linked to it. The outer block is kept in a local variable because
	// ResolveStatements may delete this object on failure, after which the member could no longer
	// be read to restore CurrentBlock.
	Enclosing = ctx.CurrentBlock;
	ctx.CurrentBlock = this;
	FxCompoundStatement *outer = Enclosing;
	FxExpression *result = Resolved ? this : ResolveStatements(ctx);
	ctx.CurrentBlock = outer;
	return result;
}

ExpEmit FxCompoundStatement::Emit(VMFunctionBuilder *build)
{
	// Locals are closed after all statements are emitted, so no register of this block is reused
	// while a later statement may still refer to it.
	FxSequence::Emit(build);
	for (FxLocalVariableDeclaration *local : LocalVariables)
	{
		local->CloseScope(build);
	}
	return ExpEmit();
}

namespace
{
	// Up to this many locals a block is searched in order.
	constexpr unsigned LocalsSearchedInOrder = 8;
} // namespace

void FxCompoundStatement::AddLocalVariable(FxLocalVariableDeclaration *local)
{
	LocalVariables.Push(local);
	if (LocalNames == nullptr)
	{
		// The ninth local triggers building the map, which then takes in all nine; later ones are
		// added singly. Each insertion checks for the key first, so that for a repeated name the
		// map gives the first declaration, as the ordered search does.
		if (LocalVariables.Size() <= LocalsSearchedInOrder) return;
		LocalNames = std::make_unique<TMap<FName, FxLocalVariableDeclaration *>>();
		for (FxLocalVariableDeclaration *each : LocalVariables)
		{
			if (LocalNames->CheckKey(each->VariableName) == nullptr)
				LocalNames->Insert(each->VariableName, each);
		}
		return;
	}
	if (LocalNames->CheckKey(local->VariableName) == nullptr) LocalNames->Insert(local->VariableName, local);
}

FxLocalVariableDeclaration *FxCompoundStatement::OwnLocalVariable(FName name) const
{
	if (LocalNames == nullptr)
	{
		// The first of a name is the one found.
		for (FxLocalVariableDeclaration *each : LocalVariables)
		{
			if (each->VariableName == name) return each;
		}
		return nullptr;
	}
	FxLocalVariableDeclaration *const *found = LocalNames->CheckKey(name);
	return found != nullptr ? *found : nullptr;
}

bool FxCompoundStatement::CheckLocalVariable(FName name) const
{
	return OwnLocalVariable(name) != nullptr;
}

FxLocalVariableDeclaration *FxCompoundStatement::FindLocalVariable(FName name) const
{
	// Walks from the innermost block outwards and stops at the first match, so inner declarations
	// hide outer ones. It relies on the Enclosing links set in Resolve.
	for (const FxCompoundStatement *block = this; block != nullptr; block = block->Enclosing)
	{
		if (FxLocalVariableDeclaration *local = block->OwnLocalVariable(name)) return local;
	}
	return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Return types (the return statements and the implicit final return check them here)
// ---------------------------------------------------------------------------------------------

void FxCompileContext::CheckReturn(PPrototype *proto, const FSourceLocation &pos)
{
	// The first return seen fixes the prototype when none was declared; later ones are compared
	// with it, and the longer of two lists is kept. Returning (int) and then (int, int) compares
	// one type and leaves (int, int) as the result. Only the shared leading types are compared.
	if (ReturnPrototype == nullptr)
	{
		ReturnPrototype = proto;
		return;
	}
	PPrototype *existing = ReturnPrototype;
	const unsigned count = std::min(existing->ReturnTypes.Size(), proto->ReturnTypes.Size());
	if (existing->ReturnTypes.Size() < proto->ReturnTypes.Size())
	{
		ReturnPrototype = proto;
	}
	// The type loop has nothing to compare when one side is empty, so this catches a return with
	// no value beside one with a value. Two empty prototypes have equal sizes and pass.
	if (count == 0 && existing->ReturnTypes.Size() != proto->ReturnTypes.Size())
	{
		pos.Report(MSG_Error, "Return type mismatch");
		return;
	}
	// Translation ids were plain ints up to 4.11.
	const bool translationIsInt =
	    LanguageVersion.major < 4 || (LanguageVersion.major == 4 && LanguageVersion.minor <= 11);
	for (unsigned i = 0; i < count; ++i)
	{
		PType *expected = existing->ReturnTypes[i];
		PType *actual = proto->ReturnTypes[i];
		if (translationIsInt)
		{
			// The substitution touches only the local copies used in the comparison.
			// ReturnPrototype keeps its original types.
			if (expected == BuiltinTranslationID) expected = BuiltinSInt32;
			if (actual == BuiltinTranslationID) actual = BuiltinSInt32;
		}
		if (expected != actual && !ScriptCompilerService->ArePointerTypesCompatible(expected, actual, false))
		{
			Printf("Return type %s mismatch with %s\n", expected->DescriptiveName(),
			       actual->DescriptiveName());
			pos.Report(MSG_Error, "Return type mismatch");
			return;
		}
	}
}

FxReturnStatement::FxReturnStatement(FxExpression *value, const FSourceLocation &pos)
    : FxExpression(ExprKind::ReturnStatement, pos)
{
	ResultType = BuiltinVoid;
	if (value != nullptr) Values.Push(value);
}

FxReturnStatement::FxReturnStatement(TDynArray<FxExpression *> &values, const FSourceLocation &pos)
    : FxExpression(ExprKind::ReturnStatement, pos)
{
	ResultType = BuiltinVoid;
	Values = std::move(values);
	// Ownership of the expressions moves to this statement, whose destructor deletes them.
	// Emptying the caller's array ensures that the nodes are listed in one place only.
	values.Clear();
}

FxReturnStatement::~FxReturnStatement()
{
	for (FxExpression *value : Values)
	{
		delete value;
	}
}

namespace
{
	// Versions below which a count mismatch is only a warning.
	bool VersionBelow(const VersionInfo &ver, int major, int minor)
	{
		// The major version decides first: against 3.7, version 3.6 is below, while 4.0 is not
		// although its minor number is smaller.
		return ver.major < major || (ver.major == major && ver.minor < minor);
	}

	// Without a hook the value goes through unconverted. A null result means the conversion
	// failed, and callers store it in place of the old pointer so that the destructor does not
	// touch the earlier node.
	FxExpression *CastReturnValue(FxExpression *value, PType *type, FxCompileContext &ctx)
	{
		if (LocalInitializerCastHook == nullptr) return value;
		return LocalInitializerCastHook(value, type, ctx);
	}

} // namespace

// Resolves the values first, since the casts need their types, then compares their number with the
// expected prototype and converts each one to its declared type. Too many values is an error in
// every version, apart from the single value allowed below for old code. On failure the statement
// deletes itself and returns null.
FxExpression *FxReturnStatement::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	auto fail = [this]() -> FxExpression *
	{
		delete this;
		return nullptr;
	};
	for (FxExpression *&value : Values)
	{
		value = value->Resolve(ctx);
		if (value == nullptr) return fail();
	}
	const unsigned given = Values.Size();
	PPrototype *proto = ctx.ReturnPrototype;
	const unsigned expected = proto != nullptr ? proto->ReturnTypes.Size() : 0;
	static const char *const countMessage = "Incorrect number of return values. Got %u, but expected %u";
	if (proto != nullptr)
	{
		if (expected == 0 && given == 1)
		{
			// Old code returns the result of a call of a function that returns nothing.
			if (!VersionBelow(ctx.LanguageVersion, 3, 7))
			{
				Position.Report(MSG_Error, countMessage, given, expected);
				return fail();
			}
			Position.Report(MSG_Warning, countMessage, given, expected);
			ctx.CheckReturn(Values[0]->GetReturnPrototype(), Position);
			return this;
		}
		if (given < expected)
		{
			if (!VersionBelow(ctx.LanguageVersion, 4, 12))
			{
				Position.Report(MSG_Error, countMessage, given, expected);
				return fail();
			}
			Position.Report(MSG_Warning, countMessage, given, expected);
		}
		else if (given > expected)
		{
			Position.Report(MSG_Error, countMessage, given, expected);
			return fail();
		}
	}
	if (given == 0)
	{
		TDynArray<PType *> none, noargs;
		ctx.CheckReturn(NewPrototype(none, noargs), Position);
		return this;
	}
	if (given == 1)
	{
		// State code and other functions without a symbol name skip the cast: their return type is
		// to follow from the value itself. For the rest, casting before CheckReturn means that the
		// converted type is what gets compared.
		const bool named = ctx.CompiledFunction != nullptr && ctx.CompiledFunction->SymbolName != NAME_None;
		if (proto != nullptr && expected > 0 && named && Values[0]->ResultType != proto->ReturnTypes[0])
		{
			Values[0] = CastReturnValue(Values[0], proto->ReturnTypes[0], ctx);
			if (Values[0] == nullptr) return fail();
		}
		ctx.CheckReturn(Values[0]->GetReturnPrototype(), Position);
		return this;
	}
	if (proto != nullptr)
	{
		// Each value is tried before giving up, so several bad values are reported together.
		// Failed slots become null and can be deleted along with the others.
		bool failed = false;
		for (unsigned i = 0; i < given; ++i)
		{
			if (Values[i]->ResultType == proto->ReturnTypes[i]) continue;
			Values[i] = CastReturnValue(Values[i], proto->ReturnTypes[i], ctx);
			if (Values[i] == nullptr) failed = true;
		}
		if (failed)
		{
			return fail();
		}
	}
	return this;
}

VMFunction *FxReturnStatement::DirectCallTarget(PFunction *callingfunc, const VersionInfo &ver)
{
	return Values.Size() == 1 ? Values[0]->DirectCallTarget(callingfunc, ver) : nullptr;
}

ExpEmit FxReturnStatement::Emit(VMFunctionBuilder *build)
{
	const unsigned count = Values.Size();
	auto emitRet = [build](unsigned slot, bool final, const ExpEmit &value)
	{
		// The slot number and the final mark share one operand. For three values, slots 0 and 1
		// are written plainly and slot 2 carries RET_FINAL, which ends the function.
		const int a = int(slot) | (final ? RET_FINAL : 0);
		// RET names a constant by an 8-bit index: a function returning hundreds of different
		// constants passes the later ones through a register, given back at once.
		if (value.Constant && value.RegIndex > 255 && value.RegSpan == 1)
		{
			ExpEmit loaded = EmitLoadConstant(build, value);
			build->Emit(OP_RET, a, loaded.ParamFlags(), loaded.RegIndex);
			loaded.Free(build);
			return;
		}
		build->Emit(OP_RET, a, value.ParamFlags(), value.RegIndex);
	};
	ExpEmit last;
	if (count == 0)
	{
		EmitLiveStructDestructors(build);
		build->Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
	}
	else if (count == 1)
	{
		// The value is computed while the struct locals are still intact, then their destructors
		// are emitted, then RET. If the value's own code already ended in a return, anything
		// written after it could not be reached, so both steps are left out.
		last = Values[0]->Emit(build);
		if (!last.EndsInReturn)
		{
			EmitLiveStructDestructors(build);
			if (Values[0]->ResultType == BuiltinVoid || last.RegClass == REGT_NIL)
				build->Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
			else
				emitRet(0, true, last);
		}
	}
	else if (build->LiveStructLocals.Size() > 0)
	{
		// The values are read before the destructors may change what they depend on.
		TDynArray<ExpEmit> kept;
		for (FxExpression *value : Values)
		{
			kept.Push(value->Emit(build));
		}
		EmitLiveStructDestructors(build);
		for (unsigned i = 0; i < count; ++i)
		{
			emitRet(i, i + 1 == count, kept[i]);
		}
		last = kept.Last();
	}
	else
	{
		for (unsigned i = 0; i < count; ++i)
		{
			last = Values[i]->Emit(build);
			emitRet(i, i + 1 == count, last);
		}
	}
	// Tells an enclosing emitter that control does not continue past this code, the same mark this
	// method tests on its own single value.
	last.EndsInReturn = true;
	return last;
}

// ---------------------------------------------------------------------------------------------
// Call emitter
// ---------------------------------------------------------------------------------------------

FunctionCallEmitter::FunctionCallEmitter(VMFunction *func)
    : Target(func), IsVararg(func != nullptr && (func->VarFlags & VARF_VarArg) != 0)
{
}

FunctionCallEmitter::FunctionCallEmitter(PFunctionPointer *func) : PointerType(func) {}

FunctionCallEmitter::~FunctionCallEmitter() = default;

void FunctionCallEmitter::AddParameter(VMFunctionBuilder *build, FxExpression *operand)
{
	// A non-value is reported and still pushed as one nil slot (PARAM of REGT_NIL), so that the
	// slot count stays right for the rest of the call.
	ExpEmit where = operand->Emit(build);
	if (where.RegClass == REGT_NIL)
	{
		operand->Position.Report(MSG_Error, "Attempted to pass a non-value");
	}
	AddParameter(where, false);
}

void FunctionCallEmitter::AddParameter(ExpEmit &emitted, bool reference)
{
	// A reference is one address slot however many registers the value spans; a vector by value
	// is pushed with its vector flags so that PARAM pushes exactly the slots counted here.
	const int slots = reference ? 1 : emitted.RegSpan;
	// A value spanning three float registers adds three slots and, for a variadic callee, three
	// REGT_FLOAT entries; the same value by reference adds one slot and one REGT_POINTER. Slot
	// count and type list must grow together, because the callee matches the list to its
	// parameters.
	NumParamSlots += slots;
	if (IsVararg)
	{
		if (reference)
		{
			VarargTypes.Push(REGT_POINTER);
		}
		else
		{
			for (int i = 0; i < emitted.RegSpan; ++i)
			{
				VarargTypes.Push(uint8_t(emitted.RegClass & REGT_TYPE));
			}
		}
	}
	ExpEmit value = emitted;
	// PARAM is delayed until EmitCall, although the operand's code is already written. An argument
	// that itself contains a call thus completes its own PARAM and CALL sequence before the first
	// PARAM of this one, and the two parameter lists do not mix. The lambda keeps its own copy of
	// the value, whose register stays taken until it is pushed.
	Emitters.push_back(
	    [=](VMFunctionBuilder *build) mutable -> int
	    {
		    const int flags =
		        reference ? (value.RegClass & REGT_TYPE) + (value.Constant ? REGT_KONST : 0) + REGT_ADDROF
		                  : value.ParamFlags();
		    build->EmitBC(OP_PARAM, flags, value.RegIndex);
		    value.Free(build);
		    return slots;
	    });
}

void FunctionCallEmitter::AddParameterPointer(int index, bool konst)
{
	NumParamSlots++;
	if (IsVararg) VarargTypes.Push(REGT_POINTER);
	Emitters.push_back(
	    [=](VMFunctionBuilder *build) -> int
	    {
		    build->EmitBC(OP_PARAM, konst ? REGT_POINTER | REGT_KONST : REGT_POINTER, index);
		    return 1;
	    });
}

void FunctionCallEmitter::AddParameterPointerConst(void *konst)
{
	NumParamSlots++;
	if (IsVararg) VarargTypes.Push(REGT_POINTER);
	Emitters.push_back(
	    [=](VMFunctionBuilder *build) -> int
	    {
		    build->EmitBC(OP_PARAM, REGT_POINTER | REGT_KONST, build->GetConstantAddress(konst));
		    return 1;
	    });
}

void FunctionCallEmitter::AddParameterIntConst(int konst)
{
	NumParamSlots++;
	if (IsVararg) VarargTypes.Push(REGT_INT);
	Emitters.push_back(
	    [=](VMFunctionBuilder *build) -> int
	    {
		    // PARAMI carries a signed 24-bit immediate; anything wider goes through the pool.
		    if (konst >= -(1 << 23) && konst < (1 << 23))
		    {
			    // The range runs from -8388608 to 8388607. Thus 8388607 travels in the instruction
			    // itself, while 8388608 takes a slot in the integer constant pool.
			    build->EmitABC(OP_PARAMI, konst);
		    }
		    else
		    {
			    build->EmitBC(OP_PARAM, REGT_INT | REGT_KONST, build->GetConstantInt(konst));
		    }
		    return 1;
	    });
}

void FunctionCallEmitter::AddParameterFloatConst(double konst)
{
	NumParamSlots++;
	if (IsVararg) VarargTypes.Push(REGT_FLOAT);
	Emitters.push_back(
	    [=](VMFunctionBuilder *build) -> int
	    {
		    build->EmitBC(OP_PARAM, REGT_FLOAT | REGT_KONST, build->GetConstantFloat(konst));
		    return 1;
	    });
}

void FunctionCallEmitter::AddParameterStringConst(const FString &konst)
{
	NumParamSlots++;
	if (IsVararg) VarargTypes.Push(REGT_STRING);
	Emitters.push_back(
	    [=](VMFunctionBuilder *build) -> int
	    {
		    build->EmitBC(OP_PARAM, REGT_STRING | REGT_KONST, build->GetConstantString(konst));
		    return 1;
	    });
}

// Writes the PARAMs, the call and then one RESULT per wanted value, in that order. Parameter
// registers are freed as they are pushed, so result registers may reuse them. With ret given, the
// registers are appended to it and the returned ExpEmit is empty; without it, the last result's
// register is returned, so a caller wanting several must pass ret.
ExpEmit FunctionCallEmitter::EmitCall(VMFunctionBuilder *build, TDynArray<ExpEmit> *ret)
{
	int paramcount = 0;
	for (auto &emitter : Emitters)
	{
		paramcount += emitter(build);
	}
	if (IsVararg)
	{
		// The type list outlives the builder: natives read it on every call.
		auto types = static_cast<uint8_t *>(ClassDataAllocator.Alloc(VarargTypes.Size() + 1));
		// The extra byte in the allocation keeps the request above zero for an empty list; it is
		// not filled in. The list is passed as one more address argument after the visible ones,
		// so three one-slot arguments make a parameter count of four.
		if (VarargTypes.Size() > 0)
		{
			memcpy(types, VarargTypes.Data(), VarargTypes.Size());
		}
		build->EmitBC(OP_PARAM, REGT_POINTER | REGT_KONST, build->GetConstantAddress(types));
		paramcount++;
	}

	// With the JIT every return value of the callee is taken, the unwanted ones into registers
	// that are given back at once.
	PPrototype *proto = nullptr;
	if (PointerType != nullptr)
	{
		proto = static_cast<PPrototype *>(PointerType->PointedType);
	}
	else if (Target != nullptr)
	{
		proto = Target->Proto;
	}
	// If a callee returns two values and the caller wants one, the count is 2 with the JIT on and
	// 1 with it off. A call without a known prototype falls back to the wanted results alone.
	const bool jit = JitEnabled() && proto != nullptr;
	// Never fewer results than RESULT instructions follow, whatever the prototype says.
	const int resultcount =
	    jit ? std::max(int(proto->ReturnTypes.Size()), int(ReturnSlots.Size())) : int(ReturnSlots.Size());
	// The interpreter keeps room for MAX_RETURNS result records per call and nothing more.
	if (resultcount > MAX_RETURNS)
	{
		ThrowRecoverableError("Too many return values");
	}

	if (PointerType != nullptr)
	{
		// The value is a PFunction: its first variant's implementation is the callee.
		ExpEmit funcreg(build, REGT_POINTER);
		// VirtualSelfReg holds the function pointer here, not an object. The first load fetches
		// the start of the variant array, the second the implementation in its first element; one
		// register serves both because the first address is not needed again.
		build->Emit(OP_LP, funcreg.RegIndex, VirtualSelfReg, build->GetConstantInt(FunctionVariantsOffset));
		build->Emit(OP_LP, funcreg.RegIndex, funcreg.RegIndex,
		            build->GetConstantInt(VariantImplementationOffset));
		build->Emit(OP_CALL, funcreg.RegIndex, paramcount, resultcount);
		funcreg.Free(build);
	}
	else if (VirtualSelfReg == -1)
	{
		// A register of -1 means no dynamic lookup: the callee's address is a constant. Otherwise
		// the callee is fetched through the object in that register by Target's VirtualIndex, so
		// an override is reached.
		build->Emit(OP_CALL_K, build->GetConstantAddress(Target), paramcount, resultcount);
	}
	else
	{
		ExpEmit funcreg(build, REGT_POINTER);
		build->Emit(OP_VTBL, funcreg.RegIndex, VirtualSelfReg, int(Target->VirtualIndex));
		build->Emit(OP_CALL, funcreg.RegIndex, paramcount, resultcount);
		funcreg.Free(build);
	}

	ExpEmit result;
	for (const auto &slot : ReturnSlots)
	{
		ExpEmit reg(build, slot.first, slot.second);
		build->Emit(OP_RESULT, 0, reg.ParamFlags(), reg.RegIndex);
		if (ret != nullptr)
		{
			ret->Push(reg);
		}
		else
		{
			result = reg;
		}
	}
	if (jit)
	{
		// Continues where ReturnSlots ended, so the RESULT instructions add up to the count given
		// to the call. Each register is freed before the next is taken, which keeps unwanted
		// values from raising the register need by their sum.
		for (int i = int(ReturnSlots.Size()); i < resultcount; ++i)
		{
			PType *type = proto->ReturnTypes[i];
			ExpEmit reg(build, type->RegType, type->RegCount);
			build->Emit(OP_RESULT, 0, reg.ParamFlags(), reg.RegIndex);
			reg.Free(build);
		}
	}
	return result;
}

// ---------------------------------------------------------------------------------------------
// Build queue
// ---------------------------------------------------------------------------------------------

namespace
{
	// State code and damage expressions: their return statements decide what they return. The
	// class tables hold those functions under keys that begin with '@', which no script name can.
	bool IsNamelessFunction(const PFunction *func)
	{
		return func->SymbolName == NAME_None || func->SymbolName.GetChars()[0] == '@';
	}
} // namespace

// Takes ownership of code. It is deleted right away when the body merely forwards to another
// function, which is then returned in place of a new object; otherwise it lives in the queue until
// Build or Discard. Callers must therefore use the returned function.
VMFunction *FFunctionBuildQueue::AddFunction(PSymbolTable *curglobals, const VersionInfo &ver,
                                             PFunction *func, FxExpression *code, const FString &name,
                                             bool fromdecorate, int currentstate, int statecnt, int lumpnum)
{
	if (code != nullptr)
	{
		if (VMFunction *direct = code->DirectCallTarget(func, ver))
		{
			delete code;
			return direct;
		}
	}

	auto sfunc = new VMScriptFunction;
	sfunc->Name = func->SymbolName;
	// Both name fields point to one copy in ClassDataAllocator, so they do not depend on the queue
	// item's string, which goes away when the queue is cleared.
	const char *printable = ClassDataAllocator.CopyString(name.GetText());
	sfunc->QualifiedName = printable;
	sfunc->PrintableName = printable;
	sfunc->ImplicitArgs = uint8_t(func->GetImplicitArgs());
	if (func->Variants.Size() > 0)
	{
		func->Variants[0].Implementation = sfunc;
		// A named function has its declared prototype from the start, so bodies built earlier can
		// already call it with the right results. For a nameless one Proto stays null until
		// BuildItem fills it in from the return statements.
		if (!IsNamelessFunction(func))
		{
			sfunc->Proto = func->Variants[0].Proto;
			sfunc->ArgFlags = func->Variants[0].ArgFlags;
		}
	}

	Item it;
	it.Func = func;
	it.Code = code;
	it.Function = sfunc;
	it.CurGlobals = curglobals;
	it.PrintableName = name;
	it.StateIndex = currentstate;
	it.StateCount = statecnt;
	it.Lump = lumpnum;
	it.Version = ver;
	it.FromDecorate = fromdecorate;
	mItems.Push(it);
	return sfunc;
}

namespace
{
	// Emits one queued body; the caller destroys it afterwards.
	void BuildItem(FFunctionBuildQueue::Item &item, VMDisassemblyDumper &disasmdump, bool strictdecorate)
	{
		VMScriptFunction *sfunc = item.Function;
		FuncVariant *variant = item.Func->Variants.Size() > 0 ? &item.Func->Variants[0] : nullptr;
		if (variant != nullptr && variant->Implementation != nullptr &&
		    (variant->Implementation->VarFlags & VARF_Abstract) != 0)
		{
			// Nothing is emitted for an abstract function. It keeps the FirstCall entry, which
			// raises the abort if it is ever called.
			return;
		}
		PPrototype *argproto = variant != nullptr ? variant->Proto : nullptr;

		FxCompileContext ctx(item.CurGlobals, item.Func, IsNamelessFunction(item.Func) ? nullptr : argproto,
		                     item.FromDecorate, item.StateIndex, item.StateCount, item.Lump, item.Version);
		// The context owns the argument declarations, which the body refers to until it has been
		// emitted.
		VMFunctionBuilder buildit(item.Func->GetImplicitArgs());

		// Arguments take the first registers of each bank in argument order, which is the order in
		// which the engine entry copies them into a new frame.
		int numargregs = 0;
		if (argproto != nullptr)
		{
			for (unsigned i = 0; i < argproto->ArgumentTypes.Size(); ++i)
			{
				PType *type = argproto->ArgumentTypes[i];
				// The marker of a variable argument list names no argument and takes no register.
				if (type == nullptr) continue;
				const uint32_t flags = i < variant->ArgFlags.Size() ? variant->ArgFlags[i] : 0;
				const FName name = i < variant->ArgNames.Size() ? variant->ArgNames[i] : FName(NAME_None);
				auto local =
				    new FxLocalVariableDeclaration(type, name, nullptr, int(flags), FSourceLocation());
				// For an int, an out float and a value of three float registers, this takes one
				// int register, one address register and three float registers, and numargregs
				// ends at 5. No other register may be taken before this loop, or the arguments
				// would no longer sit at the start of their banks.
				if (flags & VARF_Out)
				{
					local->Register = ExpEmit(&buildit, REGT_POINTER).RegIndex;
					numargregs += 1;
				}
				else
				{
					ExpEmit reg(&buildit, type->RegType, type->RegCount);
					local->Register = reg.RegIndex;
					numargregs += type->RegCount;
				}
				ctx.ArgumentDeclarations.Push(local);
			}
		}

		// This global is read while code is resolved, so it is set anew for each item. Build saved
		// the caller's setting beforehand and puts it back after the loop.
		ScriptStrictDeclarations = item.FromDecorate ? strictdecorate : true;

		item.Code = item.Code->Resolve(ctx);
		if (item.Code == nullptr)
		{
			return;
		}

		if (sfunc->ExtraSpace > 0)
		{
			// Taken after the arguments so that their register numbers stay as the entry code
			// expects. Pinning makes consumers copy the address instead of taking the register
			// over. LFP is pushed before any statement is emitted, since each struct local's
			// address is computed from it.
			buildit.FramePointer = ExpEmit(&buildit, REGT_POINTER);
			buildit.FramePointer.Pinned = true;
			buildit.Code.Push(VMEncode(OP_LFP, buildit.FramePointer.RegIndex, 0, 0).word);
		}

		if (!item.Code->AlwaysReturns())
		{
			const FSourceLocation pos = item.Code->Position;
			// The body moves into the wrapper, which then owns it; its own statements are not
			// resolved twice because the Resolved flag stops that. The appended return goes
			// through the same checks as a written one, so it can still be refused in a function
			// that must return a value.
			auto wrapper = new FxCompoundStatement(pos);
			wrapper->Add(item.Code);
			wrapper->Add(new FxReturnStatement(nullptr, pos));
			item.Code = wrapper->Resolve(ctx);
			if (item.Code == nullptr)
			{
				return;
			}
		}

		item.Proto = ctx.ReturnPrototype;
		if (item.Proto == nullptr)
		{
			item.Code->Position.Report(MSG_Error, "Function %s without prototype",
			                           item.PrintableName.GetText());
			return;
		}

		// Reached for nameless functions, whose returns have by now agreed on a prototype. The
		// return types come from there and the argument types from the declared variant, if there
		// is one.
		if (sfunc->Proto == nullptr)
		{
			TDynArray<PType *> noargs;
			sfunc->Proto =
			    NewPrototype(item.Proto->ReturnTypes, argproto != nullptr ? argproto->ArgumentTypes : noargs);
			if (variant != nullptr)
			{
				sfunc->ArgFlags = variant->ArgFlags;
			}
		}

		try
		{
			sfunc->SourceFile = item.Code->Position.FileName.GetChars();
			buildit.BeginStatement(item.Code);
			item.Code->Emit(&buildit);
			buildit.EndStatement();
			buildit.MakeFunction(sfunc);

			sfunc->NumArgRegs = uint8_t(numargregs);

			disasmdump.Write(sfunc, item.PrintableName);
			sfunc->AmbiguousSelf = ctx.SelfAmbiguous;
			sfunc->Unsafe = ctx.SelfAmbiguous;
			// Chooses the final entry now instead of at the first call. It has to follow
			// MakeFunction, since PrepareFirstCall reads the register totals and hands the
			// function to the JIT.
			if (JitEnabled() && vm_jit_aot != nullptr && vm_jit_aot->GetValue())
			{
				sfunc->PrepareFirstCall();
			}
		}
		catch (const CRecoverableError &err)
		{
			// An error thrown during emission becomes an ordinary script error naming the
			// function, and Build goes on with the next item. The tree is still owned by the item
			// at this point, so its position can be read.
			item.Code->Position.Report(MSG_Error, "%s in %s", err.what(), item.PrintableName.GetText());
		}
	}
} // namespace

void FFunctionBuildQueue::Build()
{
	VMDisassemblyDumper disasmdump(false);
	const bool strictdecorate = ScriptStrictDeclarations;

	KScriptBodyErrors = 0;
	for (Item &item : mItems)
	{
		if (item.Code != nullptr)
		{
			// The difference in the error count before and after gives the errors of this body
			// alone. For a count going from 4 to 6, KScriptBodyErrors rises by 2; items from
			// Decorate add nothing to it.
			const int before = ScriptErrorCount;
			BuildItem(item, disasmdump, strictdecorate);
			if (!item.FromDecorate) KScriptBodyErrors += ScriptErrorCount - before;
		}
		delete item.Code;
		item.Code = nullptr;
		disasmdump.Flush();
	}

	// Covers every registered function, not just the queued ones. It waits until all bodies are
	// built because nameless functions may receive their prototype only in BuildItem, and
	// InitParamRegTypes does nothing without one.
	for (VMFunction *func : AllVMFunctions)
	{
		func->InitParamRegTypes();
	}
	// Read once the register types are known: a constant call's own arguments are matched to them.
	for (Item &item : mItems)
	{
		if (item.Function != nullptr) item.Function->ConstantCall = VMFindConstantNativeCall(item.Function);
	}

	ScriptStrictDeclarations = strictdecorate;

	// Dumps are written only when no script error has been counted, and before the queue is
	// cleared, because DumpJit walks the same items. If both options are given, the full dump
	// wins.
	if (ScriptErrorCount == 0)
	{
		if (ProgramArgs.FindOption("-dumpjit") != 0)
		{
			DumpJit(true);
		}
		else if (ProgramArgs.FindOption("-dumpjitmod") != 0)
		{
			DumpJit(false);
		}
	}
	// The trees were deleted one by one in the loop above, so the expression memory can be
	// released as a whole once the items are gone.
	mItems.Clear();
	FxAlloc.FreeMemory();
}

void FFunctionBuildQueue::Discard()
{
	// Drops the pending trees without emitting them. The function objects are left alone, because
	// AddFunction has already handed them to callers and stored them in variants.
	for (Item &item : mItems)
	{
		delete item.Code;
		item.Code = nullptr;
	}
	mItems.Clear();
}

void FFunctionBuildQueue::DumpJit(bool dumpall)
{
	// An existing dump is overwritten. If the file can't be opened the dump is skipped without a
	// message, and the build result is unaffected.
	FILE *dump = fopen("dumpjit.txt", "w");
	if (dump == nullptr)
	{
		return;
	}
	for (Item &item : mItems)
	{
		if (dumpall || fileSystem.GetLumpFileIndex(item.Lump) > 0)
		{
			JitService->DumpFunction(dump, item.Function);
		}
	}
	fclose(dump);
}
