// Resolved function calls (calls.h).
#include "framework/compiler/calls.h"

#include <algorithm>
#include <memory>

#include "framework/compiler/conversions.h"
#include "framework/compiler/functioncalls.h"
#include "framework/compiler/gamecompilerservice.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// Bits of a parameter's flags. ArgReference, like VARF_Out, passes an argument by address, but
	// it does not ask for a modifiable one.
	constexpr uint32_t ArgOptional = VARF_Optional;
	constexpr uint32_t ArgReference = 0x10000;
	// Tested in the callee's VarFlags: such a function is called directly even when it has a
	// virtual index.
	constexpr uint32_t FinalFunction = 0x200;

	bool AtLeast413(const VersionInfo &ver)
	{
		// 4.13.0 itself passes. The answer decides how freely named arguments may be ordered.
		return !(ver < VersionInfo{4, 13, 0});
	}

	FString VersionName(const VersionInfo &ver)
	{
		FString text;
		// 2.3.0 is the first version shown with its number; anything lower is named DECORATE.
		if (ver.major >= 3 || (ver.major == 2 && ver.minor >= 3))
		{
			text.Format("KScript version %d.%d.%d", int(ver.major), int(ver.minor), int(ver.revision));
		}
		else
		{
			text = "DECORATE";
		}
		return text;
	}
} // namespace

// The call counts as a pointer call when `self` already has a function pointer type here, so such
// an expression must carry its type before it is passed in. The arguments move into this node and
// the caller's list is emptied.
FxVMFunctionCall::FxVMFunctionCall(FxExpression *self, PFunction *func, FxExpressionList &args,
                                   const FSourceLocation &pos, bool novirtual)
    : FxExpression(ExprKind::VMFunctionCall, pos), NoVirtual(novirtual), Object(self),
      PointerCall(self != nullptr && self->ResultType != nullptr && self->ResultType->isFunctionPointer()),
      Function(func)
{
	for (FxExpression *arg : args)
		Arguments.Push(arg);
	args.Clear();
}

FxVMFunctionCall::~FxVMFunctionCall()
{
	delete Object;
}

// mVersion has two meanings. For an ordinary function it is the first version that may call it:
// with 4.2.0, a 3.0.0 script gets an error. For a deprecated one it is the version of its
// deprecation: the 3.0.0 script hears nothing, and one of 4.2.0 or later gets a warning but may
// still call.
bool FxVMFunctionCall::CheckAccessibility(const VersionInfo &ver)
{
	const char *name = Function->SymbolName.GetChars();
	const bool deprecated = Function->Variants.Size() > 0 && (Function->Variants[0].Flags & VARF_Deprecated);
	if (ver < Function->mVersion && !deprecated)
	{
		Position.Report(MSG_Error, "%s not accessible to %s", name, VersionName(ver).GetText());
		return false;
	}
	if (deprecated && !(ver < Function->mVersion))
	{
		const char *text = Function->Variants[0].DeprecationMessage.GetText();
		Position.Report(MSG_Warning, "Accessing deprecated function %s - deprecated since %d.%d.%d%s%s", name,
		                int(Function->mVersion.major), int(Function->mVersion.minor),
		                int(Function->mVersion.revision), *text != 0 ? ", " : "", text);
	}
	return true;
}

PPrototype *FxVMFunctionCall::GetReturnPrototype()
{
	// The base answer is the prototype of the call's own result: a body that is this one call
	// (a state's action) still returns something the build queue can type.
	if (HasStringArgs || Function->Variants.Size() == 0) return FxExpression::GetReturnPrototype();
	return Function->Variants[0].Proto;
}

// Answers the function itself when this call needs no code around it: no arguments, no pointer, no
// virtual dispatch, and a known implementation. Null means the call has to be compiled as usual.
VMFunction *FxVMFunctionCall::DirectCallTarget(PFunction *callingfunc, const VersionInfo &ver)
{
	if (Arguments.Size() > 0 || PointerCall || Function->Variants.Size() == 0) return nullptr;
	const FuncVariant &variant = Function->Variants[0];
	if ((variant.Flags & VARF_Virtual) || variant.Implementation == nullptr) return nullptr;
	// Comes after the silent tests, because the accessibility check can print a message.
	if (!CheckAccessibility(ver) || !CheckFunctionCompatibility(Position, callingfunc, Function))
		return nullptr;
	const unsigned implicit = unsigned(Function->GetImplicitArgs());
	// Testing the first explicit parameter is enough to refuse a call that lacks a required
	// argument there. With 3 implicit parameters and 4 types, slot 3 must be optional.
	if (variant.Proto->ArgumentTypes.Size() > implicit &&
	    !(implicit < variant.ArgFlags.Size() && (variant.ArgFlags[implicit] & ArgOptional)))
	{
		return nullptr;
	}
	return variant.Implementation;
}

// Places the given arguments into the declared slots (named ones by name); false after an error.
bool FxVMFunctionCall::PlaceArguments(FxCompileContext &ctx, unsigned implicit, unsigned declared,
                                      bool varargs)
{
	const FuncVariant &variant = Function->Variants[0];
	const char *callee = Function->SymbolName.GetChars();
	// The slots a caller can fill by position or name. A varargs list ends in a marker that is no
	// slot: 5 declared, 1 implicit and varargs leave 3.
	const unsigned explicitSlots = declared - implicit - (varargs ? 1 : 0);
	const bool v413 = AtLeast413(ctx.LanguageVersion);
	auto optional = [&](unsigned slot)
	{
		const unsigned i = implicit + slot;
		return i < variant.ArgFlags.Size() && (variant.ArgFlags[i] & ArgOptional);
	};
	auto argname = [&](unsigned slot)
	{
		const unsigned i = implicit + slot;
		return i < variant.ArgNames.Size() ? variant.ArgNames[i] : FName(NAME_None);
	};
	// An entry still null at the end means that the argument was not given; Resolve then fills in
	// the default or reports it.
	TDynArray<FxExpression *> placed;
	placed.Resize(explicitSlots);
	for (unsigned i = 0; i < explicitSlots; ++i)
		placed[i] = nullptr;
	bool ok = true;
	// The slot the next positional argument goes to. A named argument moves it, so what follows
	// continues after the named slot.
	unsigned pos = 0;
	for (unsigned a = 0; a < Arguments.Size(); ++a)
	{
		FxExpression *arg = Arguments[a];
		// The node is taken out of the list, so each path below must place it or delete it. Errors
		// set `ok` and go on, which lets one call report several of them.
		Arguments[a] = nullptr;
		if (arg->Kind == ExprKind::NamedNode)
		{
			auto named = static_cast<FxNamedNode *>(arg);
			if (PointerCall)
			{
				Position.Report(MSG_Error, "Named arguments not supported in function pointer calls");
				delete arg;
				ok = false;
				continue;
			}
			if (pos >= explicitSlots && varargs)
			{
				Position.Report(MSG_Error,
				                "Cannot use a named argument in the varargs part of the parameter list.");
				delete arg;
				ok = false;
				continue;
			}
			// A name that matches the current slot needs no search. Otherwise the slot is looked
			// up: with parameters a, b, c, the call f(1, c: 3) moves from slot 1 to slot 2 and
			// leaves b null.
			if (pos >= explicitSlots || named->Name != argname(pos))
			{
				unsigned slot = 0;
				while (slot < explicitSlots && argname(slot) != named->Name)
					++slot;
				if (slot == explicitSlots)
				{
					Position.Report(MSG_Error, "Named argument %s not found.", named->Name.GetChars());
					delete arg;
					ok = false;
					continue;
				}
				// Before 4.13 a name may only skip forward and must refer to an optional
				// parameter. From 4.13 on the order is free, and missing required arguments are
				// found later in Resolve.
				if (!v413)
				{
					if (!optional(slot))
					{
						Position.Report(MSG_Error, "Cannot use a named argument here - not all required "
						                           "arguments have been passed.");
						ok = false;
					}
					else if (slot < pos)
					{
						Position.Report(MSG_Error,
						                "Named argument %s comes before current position in argument list.",
						                named->Name.GetChars());
						ok = false;
					}
				}
				pos = slot;
			}
			else if (!v413 && !optional(pos))
			{
				Position.Report(
				    MSG_Error,
				    "Cannot use a named argument here - not all required arguments have been passed.");
				ok = false;
			}
			arg = named->Value;
			// The value is detached first, or deleting the wrapper would delete it too.
			named->Value = nullptr;
			delete named;
		}
		if (pos < explicitSlots)
		{
			// Going back by name can reach a slot that is already filled: f(1, a: 2) drops the 1
			// and keeps the 2.
			delete placed[pos];
			placed[pos++] = arg;
		}
		else if (varargs)
		{
			placed.Push(arg);
			++pos;
		}
		else
		{
			// The count check in Resolve does not catch this case: a name can jump to the last
			// slot with a positional argument still to follow.
			Position.Report(MSG_Error, "Too many arguments in call to %s", callee);
			delete arg;
			ok = false;
		}
	}
	// From here on an index in Arguments is a slot number, with varargs after the slots. This is
	// done after errors too, so that the placed nodes stay owned.
	Arguments.Clear();
	for (FxExpression *arg : placed)
		Arguments.Push(arg);
	return ok;
}

// `slot` counts registers, not arguments, because a vector takes one default entry per component.
// After a one-register self and a three-register vector, the next parameter's default is entry 4.
// Without an entry the value is zero, an empty string or null.
FxExpression *FxVMFunctionCall::DefaultArgument(unsigned slot, PType *type, uint32_t argflags)
{
	// The default of a reference parameter is the null pointer, whatever type it refers to.
	if (argflags & ArgReference) type = BuiltinNullPtr;
	auto value = [&](unsigned i) -> const VMTypedValue *
	{ return Defaults != nullptr && i < Defaults->Size() ? &(*Defaults)[i] : nullptr; };
	if (type->RegCount > 1)
	{
		FxExpression *parts[4] = {};
		for (int i = 0; i < type->RegCount && i < 4; ++i)
		{
			const VMTypedValue *v = value(slot + unsigned(i));
			parts[i] = new FxConstant(v != nullptr ? v->f : 0.0, Position);
		}
		return new FxVectorValue(parts[0], parts[1], parts[2], parts[3], Position);
	}
	const VMTypedValue *v = value(slot);
	FxConstant *konst;
	switch (type->RegType)
	{
	case REGT_FLOAT:
		konst = new FxConstant(v != nullptr ? v->f : 0.0, Position);
		break;
	case REGT_STRING:
		konst = new FxConstant(v != nullptr && v->sp != nullptr ? *v->sp : FString(), Position);
		break;
	case REGT_POINTER:
		konst = new FxConstant(type, v != nullptr ? v->a : nullptr, Position);
		break;
	default:
		konst = new FxConstant(type, v != nullptr ? v->i : 0, Position);
		break;
	}
	// Not every constructor above takes the type, so it is set here. Marking the constant resolved
	// keeps it as built.
	konst->SetType(type);
	konst->Resolved = true;
	return konst;
}

// Checks access, places the arguments into their slots, fills the gaps and converts what was
// given. On failure the node deletes itself and returns null.
FxExpression *FxVMFunctionCall::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	auto fail = [this]() -> FxExpression *
	{
		delete this;
		return nullptr;
	};
	if (Object != nullptr)
	{
		Object = Object->Resolve(ctx);
		if (Object == nullptr) return fail();
	}
	if (Function->Variants.Size() == 0) return fail();
	const FuncVariant &variant = Function->Variants[0];
	VMFunction *impl = variant.Implementation;
	// A function pointer's target is unknown while compiling, so its defaults cannot be looked up.
	Defaults = !PointerCall && impl != nullptr ? &impl->DefaultArgs : nullptr;
	const unsigned implicit = unsigned(Function->GetImplicitArgs());
	const char *callee = Function->SymbolName.GetChars();

	if (!CheckAccessibility(ctx.LanguageVersion)) return fail();
	if ((variant.Flags & VARF_Method) && Object == nullptr)
	{
		Position.Report(MSG_Error, "Call to non-static function without a self pointer");
		return fail();
	}
	// The game sees the call before the arguments are placed, so they are still in the order
	// written, with names in their wrappers. It can refuse the call.
	if (!GameCompilerService->ResolveVMCall(this, ctx)) return fail();
	// Without virtual dispatch no override would be found, and an abstract function has no body to
	// run.
	if (NoVirtual && impl != nullptr && (impl->VarFlags & VARF_Abstract))
	{
		Position.Report(MSG_Error, "Cannot call abstract function %s", impl->PrintableName);
		return fail();
	}
	// Kept for Emit, which is not given the compile context.
	CallingFunction = ctx.CompiledFunction;
	CallerSide = ScopeSideOfCaller(CallingFunction, ctx.OwnerClass);

	const TDynArray<PType *> &argtypes = variant.Proto->ArgumentTypes;
	const unsigned declared = argtypes.Size();
	// A null type at the end of the list marks varargs.
	const bool varargs = declared > 0 && argtypes.Last() == nullptr;
	auto optional = [&](unsigned i)
	{ return i < variant.ArgFlags.Size() && (variant.ArgFlags[i] & ArgOptional); };
	const unsigned given = Arguments.Size();

	if (given == 0)
	{
		// A call without arguments is fine when there is no explicit parameter, or the first one
		// is the varargs marker or optional. Arguments then stays empty and Emit supplies the
		// defaults.
		if (!(implicit >= declared || argtypes[implicit] == nullptr || optional(implicit)))
		{
			Position.Report(MSG_Error, "Insufficient arguments in call to %s", callee);
			return fail();
		}
	}
	else
	{
		// Implicit parameters take up places too: with 3 declared and 1 implicit, a third argument
		// is too many, since 3 < 3 + 1.
		if (declared == 0 || (!varargs && declared < given + implicit))
		{
			Position.Report(MSG_Error, "Too many arguments in call to %s", callee);
			return fail();
		}
		if (!PlaceArguments(ctx, implicit, declared, varargs)) return fail();
	}

	if (given > 0)
	{
		// The register position of the current parameter, starting after the implicit ones. It
		// must advance by RegCount for every declared slot, or later defaults would be read from
		// the wrong entry.
		unsigned regslot = 0;
		for (unsigned i = 0; i < implicit && i < declared; ++i)
			regslot += argtypes[i] != nullptr ? argtypes[i]->RegCount : 1;
		bool failed = false;
		const unsigned explicitSlots = declared - implicit - (varargs ? 1 : 0);
		// Both outlive an iteration on purpose: extra arguments to a callee without VARF_VarArg
		// are treated like the last declared parameter.
		PType *type = nullptr;
		uint32_t flags = 0;
		// Declared slots after the given arguments are filled from the defaults, but only when
		// the first of them is optional (else the call is short of arguments).
		unsigned last = Arguments.Size();
		while (last > 0 && last <= explicitSlots && Arguments[last - 1] == nullptr)
			--last;
		if (last < explicitSlots && given > 0 && !optional(implicit + last))
		{
			Position.Report(MSG_Error, "Insufficient arguments in call to %s", callee);
			return fail();
		}
		while (Arguments.Size() < explicitSlots)
			Arguments.Push(nullptr);
		for (unsigned i = 0; i < Arguments.Size(); ++i)
		{
			FxExpression *&arg = Arguments[i];
			const bool declaredSlot = i < explicitSlots;
			if (declaredSlot)
			{
				type = argtypes[implicit + i];
				flags = implicit + i < variant.ArgFlags.Size() ? variant.ArgFlags[implicit + i] : 0;
				if (arg == nullptr)
				{
					if (!(flags & ArgOptional))
					{
						const FName argname = implicit + i < variant.ArgNames.Size()
						                          ? variant.ArgNames[implicit + i]
						                          : FName(NAME_None);
						Position.Report(MSG_Error, "Required argument %s has not been passed in call to %s",
						                argname.GetChars(), callee);
						failed = true;
						// The position advances even after an error, and the loop goes on so that
						// further missing arguments are reported as well.
						regslot += type->RegCount;
						continue;
					}
					arg = DefaultArgument(regslot, type, flags);
				}
				regslot += type->RegCount;
			}
			else if (impl != nullptr && (impl->VarFlags & VARF_VarArg))
			{
				// Extra arguments keep their own types, except that names and sounds are turned
				// into strings.
				arg = arg->Resolve(ctx);
				if (arg != nullptr && (arg->ResultType == BuiltinName || arg->ResultType == BuiltinSound))
				{
					arg = (new FxStringCast(arg))->Resolve(ctx);
				}
				if (arg == nullptr)
					failed = true;
				else if (arg->ResultType == BuiltinString)
					HasStringArgs = true;
				continue;
			}
			if (type == nullptr)
			{
				failed = true;
				continue;
			}
			// Passed by address. A null pointer, or a value that is already the wanted pointer to
			// a struct, goes through unchanged; anything else has its address taken.
			if (flags & (VARF_Out | ArgReference))
			{
				arg = arg->Resolve(ctx);
				if (arg == nullptr)
				{
					failed = true;
					continue;
				}
				PType *at = arg->ResultType;
				if (at->isPointer() && !at->isClassPointer() && !at->isFunctionPointer())
				{
					PType *pointed = static_cast<PPointer *>(at)->PointedType;
					if (pointed != nullptr &&
					    (pointed->Kind == NAME_Map || pointed->Kind == NAME_MapIterator ||
					     pointed->Kind == NAME_DynArray))
					{
						// A pointer to a container is dereferenced first, so that the address
						// taken below is that of the container and not of the pointer.
						arg = (new FxOutVarDereference(arg, arg->Position))->Resolve(ctx);
						if (arg == nullptr) return fail();
						at = arg->ResultType;
					}
				}
				if (at != BuiltinNullPtr)
				{
					const bool structPointer = at == type && at->isPointer() &&
					                           static_cast<PPointer *>(at)->PointedType != nullptr &&
					                           static_cast<PPointer *>(at)->PointedType->Kind == NAME_Struct;
					if (!structPointer)
					{
						bool writable = false;
						arg->TakeAddress(ctx, &writable);
						// A flag kept as one bit of a shared word has no storage of its own: the
						// callee would write the whole word, and with it the other flags.
						if ((flags & VARF_Out) && (!writable || arg->GetBitIndex() >= 0))
						{
							Position.Report(MSG_Error, "Argument must be a modifiable value");
							return fail();
						}
						if (flags & ArgReference)
						{
							// The parameter's type is a pointer, so the argument is retyped to
							// match before the two are compared.
							arg->ResultType = NewPointer(arg->ResultType, false);
						}
						// An out argument is written through its address at the callee's type, so
						// its storage must have exactly that type too.
						if (arg->ResultType != type)
						{
							Position.Report(MSG_Error, "Type mismatch in reference argument %s", callee);
							return fail();
						}
					}
				}
			}
			else
			{
				// Passed by value, so the usual conversion to the parameter's type applies.
				arg = (new FxTypeCast(arg, type, false))->Resolve(ctx);
				if (arg == nullptr)
				{
					failed = true;
					continue;
				}
			}
			// GetReturnPrototype gives a different answer once this is set.
			if (arg->ResultType == BuiltinString) HasStringArgs = true;
		}
		if (failed) return fail();
	}

	const TDynArray<PType *> &rets = variant.Proto->ReturnTypes;
	// As an expression the call has its first result's type; further results are reached through
	// FxMultiAssign.
	ResultType = rets.Size() > 0 ? rets[0] : static_cast<PType *>(BuiltinVoid);
	return this;
}

// Parameters are added in the callee's order: the implicit ones, the arguments, then defaults for
// what is left. After that come the dispatch register and the results.
ExpEmit FxVMFunctionCall::Emit(VMFunctionBuilder *build)
{
	const FuncVariant &variant = Function->Variants[0];
	VMFunction *impl = variant.Implementation;
	// Whether the target is fixed at compile time. An index of ~0u means that the function has no
	// virtual slot.
	const bool staticCall = PointerCall || impl == nullptr || (impl->VarFlags & FinalFunction) ||
	                        impl->VirtualIndex == ~0u || NoVirtual;
	std::unique_ptr<FunctionCallEmitter> emitter =
	    PointerCall
	        ? std::make_unique<FunctionCallEmitter>(static_cast<PFunctionPointer *>(Object->ResultType))
	        : std::make_unique<FunctionCallEmitter>(impl);
	FunctionCallEmitter &emitters = *emitter;
	int selfReg = -1;
	if (variant.Flags & VARF_Method)
	{
		ExpEmit self = Object->Emit(build);
		// A virtual-scope function runs on its object's side; when the object's class has no
		// side of its own, a subclass may have one, which only the run can tell.
		if (!PointerCall && ScopeBarrier_SideFromFieldFlags(variant.Flags) == Side_Virtual &&
		    self.RegClass == REGT_POINTER && !self.Constant && Object->ResultType->isObjectPointer() &&
		    ScopeBarrier_SideFromObjectFlags(
		        static_cast<PPointer *>(Object->ResultType)->PointedType->ScopeFlags) == Side_PlainData)
		{
			build->Emit(OP_SCOPE, self.RegIndex, CallerSide + 1, build->GetConstantAddress(impl));
		}
		// A string self goes by address; a constant one already does as a plain constant
		// parameter (the VM hands over the pool entry's address), and the address of a pool
		// entry is no operand the VM knows.
		const bool byRef =
		    (self.Pinned && self.AddressWanted) || (self.RegClass == REGT_STRING && !self.Constant);
		// Needed again below, where a virtual call finds its target through this register.
		selfReg = self.RegIndex;
		emitters.AddParameter(self, byRef);
		if (variant.Flags & VARF_Action)
		{
			// An action function takes two more pointers after self. When the caller has three
			// implicit parameters too and passes its own self (pointer register 0), its registers
			// 1 and 2 are handed on. Otherwise self is repeated and the third is null.
			if (CallingFunction != nullptr && CallingFunction->GetImplicitArgs() == 3 && self.RegIndex == 0 &&
			    self.RegClass == REGT_POINTER)
			{
				emitters.AddParameterPointer(1, false);
				emitters.AddParameterPointer(2, false);
			}
			else
			{
				ExpEmit again = self;
				emitters.AddParameter(again, byRef);
				emitters.AddParameterPointerConst(nullptr);
			}
		}
	}
	else if (PointerCall)
	{
		ExpEmit pointer = Object->Emit(build);
		// The null check comes before the arguments are evaluated. The pointer is not a parameter;
		// it only selects the target.
		build->Emit(OP_NULLCHECK, pointer.RegIndex, 0, 0);
		selfReg = pointer.RegIndex;
	}
	for (unsigned index = 0; index < Arguments.Size(); ++index)
	{
		FxExpression *arg = Arguments[index];
		if (arg == nullptr) continue;
		const unsigned implicit = unsigned(Function->GetImplicitArgs());
		const uint32_t flags =
		    implicit + index < variant.ArgFlags.Size() ? variant.ArgFlags[implicit + index] : 0;
		if (flags & (VARF_Out | ArgReference))
		{
			ExpEmit where = arg->Emit(build);
			// A register variable is passed by its address; anything else already is an address.
			emitters.AddParameter(where, where.Pinned && where.AddressWanted);
		}
		else
		{
			emitters.AddParameter(build, arg);
		}
	}
	if (!PointerCall && impl != nullptr)
	{
		// Count() is the number of register slots passed so far, so the defaults continue from
		// there: with 5 entries and 3 passed, entries 3 and 4 are added.
		for (unsigned slot = emitters.Count(); slot < impl->DefaultArgs.Size(); ++slot)
		{
			const VMTypedValue &v = impl->DefaultArgs[slot];
			switch (v.Type)
			{
			case REGT_STRING:
				emitters.AddParameterStringConst(v.sp != nullptr ? *v.sp : FString());
				break;
			case REGT_POINTER:
				emitters.AddParameterPointerConst(v.a);
				break;
			case REGT_FLOAT:
				emitters.AddParameterFloatConst(v.f);
				break;
			default:
				emitters.AddParameterIntConst(v.i);
				break;
			}
		}
	}
	// A virtual call needs the object's register here, a pointer call the register of the pointer
	// itself.
	if (!staticCall || PointerCall) emitters.SetVirtualSelf(selfReg);
	PPrototype *proto =
	    PointerCall
	        ? static_cast<PPrototype *>(static_cast<PFunctionPointer *>(Object->ResultType)->PointedType)
	        : variant.Proto;
	if (proto != nullptr && proto->ReturnTypes.Size() > 0)
	{
		// A plain call takes one result, a multi-assignment as many as it asked for, and neither
		// more than the prototype has.
		const unsigned wanted = std::max(unsigned(WantedResults), 1u);
		for (unsigned i = 0; i < wanted && i < proto->ReturnTypes.Size(); ++i)
		{
			emitters.AddReturn(proto->ReturnTypes[i]->RegType, proto->ReturnTypes[i]->RegCount);
		}
	}
	if (WantedResults >= 2)
	{
		// Several results do not fit one operand, so their registers are left in ResultRegisters
		// for FxMultiAssign::Emit and the returned operand is empty.
		emitters.EmitCall(build, &ResultRegisters);
		return ExpEmit();
	}
	return emitters.EmitCall(build);
}

// The function's own flags decide, unless they say virtual. Then the class that owns the function
// decides, or `owner` when it has none. Without a function `owner` is asked directly, and without
// either the answer is plain data.
int ScopeSideOfCaller(PFunction *func, PContainerType *owner)
{
	if (func != nullptr && func->Variants.Size() > 0)
	{
		const int side = ScopeBarrier_SideFromFieldFlags(func->Variants[0].Flags);
		if (side != Side_Virtual) return side;
		if (func->OwningClass != nullptr) owner = func->OwningClass;
	}
	return owner != nullptr ? ScopeBarrier_SideFromObjectFlags(owner->ScopeFlags) : Side_PlainData;
}
