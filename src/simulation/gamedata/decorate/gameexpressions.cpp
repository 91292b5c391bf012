// Class defaults, line-special calls and the game compiler service of the game's compiler side
// (gameexpressions.h). The line-special table and the level are the world's: they are reached
// through its service, whose null answers (no specials, no level) hold until a level exists.
#include "simulation/gamedata/decorate/gameexpressions.h"

#include <cstddef>
#include <cstdlib>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/gamecompilerservice.h"
#include "simulation/gamedata/decorate/internal/gameforeach.h"
#include "framework/compiler/objectbuiltins.h"
#include "framework/compiler/operators.h"
#include "simulation/gamedata/decorate/statereferences.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmops.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	// The special number of the named-script form of ACS_ExecuteWithResult.
	constexpr int NamedScriptSpecial = -84;

	// Frees a node and yields the null that stands for a failed resolve. When a node passes
	// itself, its members are gone on return, so the result must be returned at once and the
	// caller must store it over its old pointer.
	FxExpression *Fail(FxExpression *node)
	{
		delete node;
		return nullptr;
	}

	// Null covers two cases, no function being compiled and a function without a self class. A
	// caller that words its errors differently for them has to test CompiledFunction itself, as
	// ResolveDefaultIdentifier does.
	PContainerType *SelfClass(FxCompileContext &ctx)
	{
		if (ctx.CompiledFunction == nullptr || ctx.CompiledFunction->Variants.Size() == 0) return nullptr;
		return ctx.CompiledFunction->Variants[0].SelfClass;
	}

	// Accepts a null type, so callers can pass an expression's ResultType unchecked and test only
	// the class that comes back.
	PClassInfo *ObjectPointerClass(PType *type)
	{
		if (type == nullptr || !type->isObjectPointer()) return nullptr;
		return static_cast<PObjectPointer *>(type)->PointedClass();
	}

	// The load of the default-object pointer out of the class descriptor in `descriptor`.
	void EmitDefaultsLoad(VMFunctionBuilder *build, int to, int descriptor)
	{
		// The field offset is passed as a constant index. Both register arguments may be the same,
		// as they are in FxClassDefaults::Emit, where the descriptor is overwritten by the pointer
		// loaded from it.
		build->Emit(OP_LP, to, descriptor, build->GetConstantInt(int(offsetof(PClassInfo, Defaults))));
	}
} // namespace

bool IsActorClassType(PType *type)
{
	// The cast gives null for a null type and for a type that is not a class, so both count as not
	// being an actor.
	auto *cls = dynamic_cast<PClassType *>(type);
	return cls != nullptr && IsActorClass(cls->ClassInfo);
}

// Admits a single mismatch between an override and the method it overrides: argument index 3 of
// Morph may be a class pointer restricted to MorphedMonster where the overridden method has one
// restricted to Actor. The reverse direction is refused, and so is a class derived from
// MorphedMonster, since the names are compared exactly.
bool AllowMorphOverrideArgument(FName funcname, int argindex, PType *overriding, PType *overridden)
{
	if (funcname != NAME_Morph || argindex != 3) return false;
	if (overriding == nullptr || overridden == nullptr) return false;
	if (!overriding->isClassPointer() || !overridden->isClassPointer()) return false;
	PClassInfo *mine = static_cast<PClassPointer *>(overriding)->RestrictedClass;
	PClassInfo *slot = static_cast<PClassPointer *>(overridden)->RestrictedClass;
	return mine != nullptr && slot != nullptr && slot->TypeName == NAME_Actor &&
	       mine->TypeName == NAME_MorphedMonster;
}

// ---------------------------------------------------------------------------------------------
// Class defaults
// ---------------------------------------------------------------------------------------------

FxClassDefaults::FxClassDefaults(FxExpression *object, const FSourceLocation &pos)
    : FxExpression(ExprKind::ClassDefaults, pos), Object(object)
{
}

// The node owns its object expression. Code that moves an expression in here must clear the
// pointer it came from, or it is deleted twice.
FxClassDefaults::~FxClassDefaults()
{
	delete Object;
}

// The result is typed by the static class of the object, while the defaults read at run time
// belong to the object's actual class.
FxExpression *FxClassDefaults::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Object = Object->Resolve(ctx);
	if (Object == nullptr) return Fail(this);
	// Every creator has checked that the object is an actor pointer.
	ResultType = NewObjectPointer(ObjectPointerClass(Object->ResultType), true);
	return this;
}

// Goes from the object to its class descriptor and from there to the defaults, using one result
// register for both steps. The operand is released before the result is allocated, so both may
// share a register; nothing may be emitted between the two that still needs the object.
ExpEmit FxClassDefaults::Emit(VMFunctionBuilder *build)
{
	ExpEmit object = EmitLoadConstant(build, Object->Emit(build));
	object.Free(build);
	ExpEmit result(build, REGT_POINTER);
	build->Emit(OP_CLSS, result.RegIndex, object.RegIndex, 0);
	EmitDefaultsLoad(build, result.RegIndex, result.RegIndex);
	return result;
}

// Returns the node untouched when the name is not Default, null after an error, and otherwise a
// replacement for the node, which is deleted. The caller must go on with the returned pointer in
// each case.
FxExpression *ResolveDefaultIdentifier(FxIdentifier *node, FxCompileContext &ctx)
{
	if (node->Identifier != NAME_Default) return node;
	const char *message = nullptr;
	PContainerType *self = SelfClass(ctx);
	// The missing function is tested first because SelfClass is null then too, and the message
	// would blame a static function for a constant declaration.
	if (ctx.CompiledFunction == nullptr)
		message = "Unable to access class defaults from constant declaration";
	else if (self == nullptr)
		message = "Unable to access class defaults from static function";
	else if (!IsActorClassType(self))
		message = "'Default' requires an actor type.";
	if (message != nullptr)
	{
		node->Position.Report(MSG_Error, "%s", message);
		return Fail(node);
	}
	// The new nodes copy the position, so they have to be built before the identifier is deleted.
	auto *defaults = new FxClassDefaults(new FxSelf(node->Position), node->Position);
	delete node;
	return defaults->Resolve(ctx);
}

// Handles Default looked up on an object expression. Once the name matches, the object is taken
// from the caller by clearing its reference, and it is then either deleted or owned by the new
// node. The identifier itself is not deleted here, unlike in ResolveDefaultIdentifier. For any
// other name the object stays with the caller.
FxExpression *ResolveDefaultInClassScope(FxIdentifier *node, FxExpression *&object, PContainerType *objtype,
                                         FxCompileContext &ctx)
{
	if (node->Identifier != NAME_Default) return node;
	FxExpression *owner = object;
	object = nullptr;
	if (!IsActorClassType(objtype))
	{
		node->Position.Report(MSG_Error, "'Default' requires an actor type.");
		delete owner;
		return nullptr;
	}
	return (new FxClassDefaults(owner, node->Position))->Resolve(ctx);
}

FxExpression *ResolveDefaultMember(FxStructMember *node, FxCompileContext &ctx)
{
	if (node->Field == nullptr || node->Field->SymbolName != NAME_Default) return node;
	if (!IsActorClass(ObjectPointerClass(node->Object->ResultType)))
	{
		node->Position.Report(MSG_Error, "'Default' requires an actor type");
		return Fail(node);
	}
	FxExpression *owner = node->Object;
	// Detached first, so that deleting the member node does not take the object expression with
	// it.
	node->Object = nullptr;
	auto *defaults = new FxClassDefaults(owner, node->Position);
	delete node;
	return defaults->Resolve(ctx);
}

// ---------------------------------------------------------------------------------------------
// GetDefaultByType
// ---------------------------------------------------------------------------------------------

FxGetDefaultByType::FxGetDefaultByType(FxExpression *operand)
    : FxExpression(ExprKind::GetDefaultByType, operand->Position), Operand(operand)
{
}

FxGetDefaultByType::~FxGetDefaultByType()
{
	delete Operand;
}

// Takes a class given as a constant string or name, or as a class pointer. The constant forms are
// looked up now and give a result of exactly that class; a class pointer gives its restricted
// class as the static type, and the class itself is read at run time.
FxExpression *FxGetDefaultByType::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	Operand = Operand->Resolve(ctx);
	if (Operand == nullptr) return Fail(this);
	PType *type = Operand->ResultType;
	if (type == BuiltinString || type == BuiltinName)
	{
		FxConstant *konst = AsConstant(Operand);
		FName name = NAME_None;
		FString text;
		// A string or name that is not constant leaves the name at NAME_None, so it ends in the
		// same error as an unknown class, with no class name in the message.
		if (konst != nullptr)
		{
			text = konst->Value.GetString();
			if (type == BuiltinName)
				name = konst->Value.GetName();
			else if (text.Length() > 0)
				name = FName(text.GetText());
		}
		PClassInfo *cls = name != NAME_None ? PClassInfo::FindClass(name) : nullptr;
		if (!IsActorClass(cls))
		{
			Position.Report(MSG_Error, "GetDefaultByType() requires an actor class type, but got %s",
			                text.GetText());
			return Fail(this);
		}
		// The text operand is replaced by a class pointer constant, so Emit only ever meets class
		// pointers. The old operand is deleted once its replacement exists.
		auto *classConstant = new FxConstant(NewClassPointer(cls), static_cast<void *>(cls), Position);
		delete Operand;
		Operand = classConstant;
		ResultType = NewObjectPointer(cls, true);
		return this;
	}
	if (type != nullptr && type->isClassPointer() &&
	    IsActorClass(static_cast<PClassPointer *>(type)->RestrictedClass))
	{
		ResultType = NewObjectPointer(static_cast<PClassPointer *>(type)->RestrictedClass, true);
		return this;
	}
	Position.Report(MSG_Error, "GetDefaultByType() requires an actor class type");
	return Fail(this);
}

ExpEmit FxGetDefaultByType::Emit(VMFunctionBuilder *build)
{
	ExpEmit operand = Operand->Emit(build);
	operand.Free(build);
	ExpEmit result(build, REGT_POINTER);
	int descriptor = operand.RegIndex;
	// A constant operand carries a constant index instead of a register, so it is first loaded
	// into the result register, which then serves as the descriptor. Otherwise the operand's own
	// register is read, which still holds its value although it has been released.
	if (operand.Constant)
	{
		build->EmitBC(OP_LKP, result.RegIndex, operand.RegIndex);
		descriptor = result.RegIndex;
	}
	EmitDefaultsLoad(build, result.RegIndex, descriptor);
	return result;
}

// ---------------------------------------------------------------------------------------------
// Line specials
// ---------------------------------------------------------------------------------------------

FxExpression *ResolveLineSpecialName(FxIdentifier *node, FxCompileContext &ctx)
{
	int minargs, maxargs;
	const int special = WorldService->FindLineSpecialByName(node->Identifier.GetChars(), minargs, maxargs);
	// Zero or less means there is no such special, and the name goes back for the caller to deal
	// with. A match turns the name into its plain number, which can then be used like any integer
	// constant.
	if (special <= 0) return node;
	node->Position.Report(MSG_DebugLogMessage, "Resolving name '%s' as line special %d\n",
	                      node->Identifier.GetChars(), special);
	auto *number = new FxConstant(special, node->Position);
	delete node;
	return number->Resolve(ctx);
}

// The result is negative to mark specials whose first argument is a script name: ACS_NamedExecute
// gives -80 with one to five arguments. FxActionSpecialCall tests the sign and drops it when
// emitting. On 0 the two limits are left as they were.
int NamedScriptSpecialByName(FName name, int &minargs, int &maxargs)
{
	static const struct
	{
		const char *Name;
		int Special, MaxArgs;
	} named[] = {
	    {"ACS_NamedExecute", 80, 5},           {"ACS_NamedSuspend", 81, 2},
	    {"ACS_NamedTerminate", 82, 2},         {"ACS_NamedLockedExecute", 83, 5},
	    {"ACS_NamedLockedExecuteDoor", 85, 5}, {"ACS_NamedExecuteWithResult", 84, 5},
	    {"ACS_NamedExecuteAlways", 226, 5},
	};
	for (const auto &n : named)
	{
		if (name != FName(n.Name)) continue;
		minargs = 1;
		maxargs = n.MaxArgs;
		return -n.Special;
	}
	return 0;
}

// Turns a call by name into a default lookup or a line special, and returns the call itself when
// it is neither. Names are tried in order: GetDefaultByType, the named-script table, CallACS, then
// the world's table, so a name in the script table is never looked up in the world's.
FxExpression *ResolveActionSpecialCall(FxFunctionCall *call, FxCompileContext &ctx)
{
	FName name = call->MethodName;
	if (name == NAME_GetDefaultByType && CheckArgumentCount(name, call->Arguments, 1, 1, call->Position))
	{
		auto *node = new FxGetDefaultByType(call->Arguments[0]);
		// The argument now belongs to the new node, so its slot is cleared before the call is
		// deleted.
		call->Arguments[0] = nullptr;
		delete call;
		return node->Resolve(ctx);
	}
	int minargs = 0, maxargs = 0;
	int special = NamedScriptSpecialByName(name, minargs, maxargs);
	// CallACS becomes the same special as ACS_NamedExecuteWithResult, -84, with the same limits.
	if (name == NAME_CallACS)
	{
		special = NamedScriptSpecial;
		minargs = 1;
		maxargs = 5;
	}
	else if (special == 0)
	{
		if (name == NAME_TeleportSpecial)
		{
			name = NAME_Teleport;
			// The rename is written into the call as well, so it persists when the call is handed
			// back unresolved below.
			call->MethodName = name;
		}
		special = WorldService->FindLineSpecialByName(name.GetChars(), minargs, maxargs);
		// An entry with a negative minimum is treated like a missing one: the call is returned
		// unchanged for ordinary resolution.
		if (special == 0 || minargs < 0) return call;
	}

	const int given = int(call->Arguments.Size());
	// Checked only now that the name is known to be a special, so that other calls are returned
	// without an error from here.
	if (ctx.CompiledFunction == nullptr || ctx.OwnerClass == nullptr)
	{
		call->Position.Report(MSG_Error, "Unable to call action special %s from constant declaration",
		                      name.GetChars());
		return Fail(call);
	}
	if (given < minargs)
	{
		call->Position.Report(MSG_Error, "Not enough parameters for '%s' (expected %d, got %d)",
		                      name.GetChars(), minargs, given);
		return Fail(call);
	}
	if (given > maxargs)
	{
		call->Position.Report(MSG_Error, "too many parameters for '%s' (expected %d, got %d)",
		                      name.GetChars(), maxargs, given);
		return Fail(call);
	}
	// Self becomes the activator only in a method of an actor class. In static functions and in
	// other classes a null pointer takes its place, so the emitted call has the same number of
	// parameters either way.
	const bool actorMethod =
	    (ctx.CompiledFunction->Variants[0].Flags & VARF_Method) && IsActorClassType(SelfClass(ctx));
	FxExpression *activator = actorMethod ? static_cast<FxExpression *>(new FxSelf(call->Position))
	                                      : new FxConstant(BuiltinNullPtr, nullptr, call->Position);
	// The constructor empties the argument list it is given, which is why the call can be deleted
	// right after.
	auto *node = new FxActionSpecialCall(activator, special, call->Arguments, call->Position);
	delete call;
	return node->Resolve(ctx);
}

// Takes over the arguments and fills up to five with zeros, so a call with two arguments gets
// three constants added. The special thus receives a full set however few were written.
FxActionSpecialCall::FxActionSpecialCall(FxExpression *self, int special, FxExpressionList &args,
                                         const FSourceLocation &pos)
    : FxExpression(ExprKind::ActionSpecialCall, pos), Self(self), Special(special)
{
	for (FxExpression *arg : args)
		Arguments.Push(arg);
	args.Clear();
	while (Arguments.Size() < 5)
		Arguments.Push(new FxConstant(0, pos));
}

FxActionSpecialCall::~FxActionSpecialCall()
{
	delete Self;
}

// Converts the arguments to what the special takes: integers, except for a script name in front
// when the special is negative. Most errors only set a flag, so that several bad arguments can be
// reported in one pass, and the node fails after the loop.
FxExpression *FxActionSpecialCall::Resolve(FxCompileContext &ctx)
{
	if (Resolved) return this;
	Resolved = true;
	if (Self != nullptr)
	{
		Self = Self->Resolve(ctx);
		if (Self == nullptr) return Fail(this);
	}
	bool failed = false;
	for (unsigned i = 0; i < Arguments.Size(); i++)
	{
		// A reference to the slot, so a failed or replaced argument is written back into the list
		// and no pointer to a deleted node remains there.
		FxExpression *&arg = Arguments[i];
		arg = arg->Resolve(ctx);
		if (arg == nullptr)
		{
			failed = true;
			continue;
		}
		PType *type = arg->ResultType;
		// In CallACS("Open", 1) the string becomes a name here, while the 1 goes through the
		// integer checks below. A number in front is an error for these specials.
		if (Special < 0 && i == 0)
		{
			if (type == BuiltinString)
			{
				arg = (new FxNameCast(arg))->Resolve(ctx);
				if (arg == nullptr) failed = true;
			}
			else if (type != BuiltinName)
			{
				arg->Position.Report(MSG_Error, "Name expected for parameter %d", int(i));
				failed = true;
			}
			continue;
		}
		if (type->isIntCompatible()) continue;
		// Floats are cast rather than refused, and the cast is told whether DECORATE code is being
		// compiled.
		if (type->isFloat())
		{
			arg = (new FxIntCast(arg, ctx.IsDecorate))->Resolve(ctx);
			if (arg == nullptr) return Fail(this);
			continue;
		}
		arg->Position.Report(MSG_Error, "Integer expected for parameter %d", int(i));
		failed = true;
	}
	if (failed) return Fail(this);
	ResultType = BuiltinSInt32;
	return this;
}

// Calls the native with the special's number, the activator and the arguments, in that order, and
// returns its integer result. The arguments are deleted at the end, so a node can be emitted only
// once.
ExpEmit FxActionSpecialCall::Emit(VMFunctionBuilder *build)
{
	VMFunction *native = RequireBuiltinNative(Position, NAME_BuiltinCallLineSpecial);
	// The error path still returns an integer register, because the surrounding expression goes on
	// to use the result.
	if (native == nullptr) return ExpEmit(build, REGT_INT);
	FunctionCallEmitter call(native);
	// The sign has done its work by now: -84 is passed as 84, and the script name is marked by its
	// own negative value instead.
	call.AddParameterIntConst(std::abs(Special));
	call.AddParameter(build, Self);
	for (unsigned i = 0; i < Arguments.Size(); i++)
	{
		FxExpression *arg = Arguments[i];
		FxConstant *konst = AsConstant(arg);
		const bool scriptName = Special < 0 && i == 0;
		if (konst != nullptr && scriptName)
		{
			FName name = konst->Value.Type == BuiltinName || konst->Value.Type == BuiltinString
			                 ? konst->Value.GetName()
			                 : FName(NAME_None);
			// A name travels as its negated index, so index 300 is passed as -300, which keeps it
			// apart from a positive script number.
			call.AddParameterIntConst(-name.GetIndex());
		}
		else if (konst != nullptr)
		{
			call.AddParameterIntConst(konst->Value.GetInt());
		}
		else if (scriptName)
		{
			// A name only known at run time is negated there, so that the special receives the
			// same form as for a constant name.
			ExpEmit value = EmitLoadConstant(build, arg->Emit(build));
			// Released before the next register is allocated, so the negation may write into the
			// register it reads from.
			value.Free(build);
			ExpEmit negated(build, REGT_INT);
			build->Emit(OP_NEG, negated.RegIndex, value.RegIndex, 0);
			call.AddParameter(negated, false);
		}
		else
		{
			call.AddParameter(build, arg);
		}
	}
	call.AddReturn(REGT_INT);
	ExpEmit result = call.EmitCall(build);
	for (FxExpression *&arg : Arguments)
	{
		delete arg;
		arg = nullptr;
	}
	Arguments.Clear();
	return result;
}

// ---------------------------------------------------------------------------------------------
// Installation
// ---------------------------------------------------------------------------------------------

namespace
{
	// Connects the compiler's hooks to the functions of the game side. It holds no state and adds
	// no checks, so the rules on ownership and on returned nodes are those of the function each
	// hook forwards to.
	class FGameCompiler final : public FGameCompilerService
	{
	public:
		FxExpression *ResolveIdentifier(FxIdentifier *node, FxCompileContext &ctx) override
		{
			return ResolveDefaultIdentifier(node, ctx);
		}
		FxExpression *ResolveUndeclaredName(FxIdentifier *node, FxCompileContext &ctx) override
		{
			return ResolveLineSpecialName(node, ctx);
		}
		FxExpression *ResolveMember(FxIdentifier *node, FxExpression *&object, PContainerType *objtype,
		                            FxCompileContext &ctx) override
		{
			return ResolveDefaultInClassScope(node, object, objtype, ctx);
		}
		FxExpression *ResolveStructMember(FxStructMember *node, FxCompileContext &ctx) override
		{
			return ResolveDefaultMember(node, ctx);
		}
		FxExpression *ResolveFunctionCall(FxFunctionCall *call, FxCompileContext &ctx) override
		{
			return ResolveActionSpecialCall(call, ctx);
		}
		FxExpression *ResolveTypeCast(FxTypeCast *cast, FxCompileContext &ctx) override
		{
			return ResolveStateCast(cast, ctx);
		}
		// Unlike the hooks that return an expression, this one and ResolveVMCall answer with a
		// bool, so they cannot hand back a replacement node.
		bool ResolveAddition(FxAddSub *node, FxCompileContext &ctx, FxExpression *left) override
		{
			return ResolveStatePointerAdd(node, ctx, left);
		}
		bool ResolveVMCall(FxVMFunctionCall *call, FxCompileContext &ctx) override
		{
			return CheckAJumpArguments(call, ctx);
		}
		FxExpression *MakeOneVariableLoop(FxForEachLoop *loop) override
		{
			return MakeGameOneVariableLoop(loop);
		}
		FxExpression *MakeTwoVariableLoop(FxTwoArgForEachLoop *loop) override
		{
			return MakeGameTwoVariableLoop(loop);
		}
		FxExpression *MakeThreeVariableLoop(FxThreeArgForEachLoop *loop) override
		{
			return MakeGameThreeVariableLoop(loop);
		}
		FxExpression *MakeTypedLoop(FxTypedForEachLoop *loop) override { return MakeGameTypedLoop(loop); }
		const char *TwoVariableIteratorNames() override { return GameTwoVariableIteratorNames; }
		const char *ThreeVariableIteratorNames() override { return GameThreeVariableIteratorNames; }
		const char *TypedIteratorNames() override { return GameTypedIteratorNames; }
		FName NewNativeName() override { return FName("BuiltinNewDoom"); }
	} GameCompiler;
} // namespace

void GameCompiler_InstallService()
{
	// The address of a static object is installed, so nothing has to be freed.
	GameCompilerService.Install(&GameCompiler);
}
