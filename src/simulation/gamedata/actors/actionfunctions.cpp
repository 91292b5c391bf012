// The implicit arguments of action functions and the anonymous functions that state code and
// damage expressions compile into.
#include "simulation/gamedata/actors/actionfunctions.h"

#include <vector>

#include "simulation/records/actor.h"
#include "framework/compiler/conversions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/systemclock.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmconstantcall.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	// Implicit arguments are read-only and never written by the caller's argument list.
	constexpr uint32_t ImplicitArgFlags = 0x1010;

	// The state information record as scripts see it: a plain struct nobody can look into.
	PType *StateParamInfoPointer()
	{
		return NewPointer(NewStruct(FName("FStateParamInfo"), nullptr, false));
	}

	// Accumulates the time spent in state actions, also when the action aborts. Two clock reads
	// cost more than a cheap action itself, so actions are timed only while the thinker
	// profiler runs its tic.
	struct FActionTimer
	{
		const bool On = ThinkStats.ProfileMode != 0;
		double Start = 0;
		FActionTimer()
		{
			if (On) Start = I_CycleSeconds();
		}
		~FActionTimer()
		{
			if (!On) return;
			const double spent = I_CycleSeconds() - Start;
			StateActionSeconds += spent;
			ThinkStats.ActionTime += spent;
		}
		FActionTimer(const FActionTimer &) = delete;
		FActionTimer &operator=(const FActionTimer &) = delete;
	};

	const char *FunctionName(const VMFunction *func)
	{
		return func->PrintableName != nullptr ? func->PrintableName : func->Name.GetChars();
	}

	template <class T> void Insert(TDynArray<T> *list, unsigned at, const T &value)
	{
		if (list != nullptr) list->Insert(at, value);
	}
	template <class T> void Append(TDynArray<T> *list, const T &value)
	{
		if (list != nullptr) list->Push(value);
	}
} // namespace

double StateActionSeconds = 0;

void SetImplicitArgs(TDynArray<PType *> *args, TDynArray<uint32_t> *argflags, TDynArray<FName> *argnames,
                     PContainerType *cls, uint32_t funcflags, int useflags)
{
	if (funcflags & VARF_Method)
	{
		Append<PType *>(args, NewPointer(cls, (funcflags & VARF_ReadOnly) != 0));
		Append<uint32_t>(argflags, ImplicitArgFlags);
		Append<FName>(argnames, NAME_self);
	}
	if (funcflags & VARF_Action)
	{
		PClassInfo *actor = GetActorBaseClass();
		if ((useflags & (SUF_WEAPON | SUF_ITEM)) && actor != nullptr)
		{
			// A weapon's or item's state runs on whoever holds it: self is any actor, and the
			// class pointer above is the invoker.
			Insert<PType *>(args, 0, NewObjectPointer(actor));
		}
		else
		{
			Append<PType *>(args, NewPointer(cls));
		}
		Append<PType *>(args, StateParamInfoPointer());
		Append<uint32_t>(argflags, ImplicitArgFlags);
		Append<uint32_t>(argflags, ImplicitArgFlags);
		Append<FName>(argnames, NAME_invoker);
		Append<FName>(argnames, NAME_stateinfo);
	}
}

PFunction *CreateAnonymousFunction(PContainerType *cls, PType *returntype, int useflags)
{
	uint32_t flags = VARF_Method | VARF_Play;
	if (useflags & (SUF_OVERLAY | SUF_WEAPON | SUF_ITEM)) flags |= VARF_Action;

	TDynArray<PType *> rets;
	if (returntype != nullptr) rets.Push(returntype);
	TDynArray<PType *> args;
	TDynArray<uint32_t> argflags;
	TDynArray<FName> argnames;
	SetImplicitArgs(&args, &argflags, &argnames, cls, flags, useflags);

	// The class's table keeps the function alive as long as the class; its key starts with a
	// character no script name can hold, so no look-up ever finds it.
	static unsigned Counter = 0;
	FString key;
	key.Format("@anonymous@%u", ++Counter);
	auto *sym = new PFunction(cls, FName(key.GetText()));
	sym->AddVariant(NewPrototype(rets, args), argflags, argnames, nullptr, int(flags), useflags);
	cls->Symbols.AddSymbol(sym);
	// Nameless once it is kept: the build queue lets the return statements of a nameless body
	// decide its return types (a state's code may return a state or nothing).
	sym->SymbolName = NAME_None;
	return sym;
}

void CreateDamageFunction(PSymbolTable *space, const VersionInfo &version, PClassInfo *cls, AActor *defaults,
                          FxExpression *expr, bool fromDecorate, int lump)
{
	if (expr == nullptr)
	{
		defaults->DamageFunc = nullptr;
		return;
	}
	// Damage is a whole number: the fraction is dropped as by an explicit int(), without the
	// truncation warning that a constant would otherwise give.
	auto *body = new FxReturnStatement(new FxIntCast(expr, true, true), expr->Position);
	PFunction *func = CreateAnonymousFunction(cls->VMType, BuiltinSInt32, 0);
	FString name;
	name.Format("%s.DamageFunction", cls->GetTypeName());
	defaults->DamageFunc =
	    FunctionBuildList.AddFunction(space, version, func, body, name, fromDecorate, -1, 0, lump);
}

void FindActorFunction(VMFunction **function, FName name)
{
	PClassInfo *actor = GetActorBaseClass();
	*function = actor != nullptr ? actor->FindFunctionByName(name) : nullptr;
}

void FState::CheckActionCallerTypes(AActor *self, AActor *stateowner) const
{
	const VMFunction *func = ActionFunc;
	if (func->ImplicitArgs == 0) return;
	auto check = [&](unsigned index, AActor *caller)
	{
		PType *type = func->Proto != nullptr && func->Proto->ArgumentTypes.Size() > index
		                  ? func->Proto->ArgumentTypes[index]
		                  : nullptr;
		if (type == nullptr || !type->isObjectPointer())
			ThrowAbortException(X_OTHER, "Bad function prototype in function call to %s", FunctionName(func));
		PClassInfo *expected = static_cast<PObjectPointer *>(type)->PointedClass();
		if (caller == nullptr)
			ThrowAbortException(X_OTHER, "%s called without valid caller. %s expected", FunctionName(func),
			                    expected->GetTypeName());
		// A DeHackEd patch may move a code pointer to another actor's state: it runs all the same.
		// The caller's own class and its parent are by far the usual cases and need no walk up
		// the ancestry.
		PClassInfo *callerClass = caller->GetClass();
		if (callerClass != expected && callerClass->ParentClass != expected && !(StateFlags & STF_DEHACKED) &&
		    !callerClass->IsDescendantOf(expected))
		{
			ThrowAbortException(X_OTHER, "Invalid class %s in function call to %s. %s expected",
			                    caller->GetClass()->GetTypeName(), FunctionName(func),
			                    expected->GetTypeName());
		}
	};
	check(0, self);
	if (func->ImplicitArgs > 1) check(1, stateowner);
}

bool FState::CallActionFunction(AActor *self, AActor *stateowner, FStateParamInfo *info, FState **stateret)
{
	VMFunction *func = ActionFunc;
	if (func == nullptr) return false;
	FActionTimer timer;

	int numret = 0;
	if (stateret != nullptr)
	{
		*stateret = nullptr;
		const PPrototype *proto = func->Proto;
		if (proto != nullptr && proto->ReturnTypes.Size() > 0 && proto->ReturnTypes[0] == BuiltinState)
			numret = 1;
	}
	try
	{
		CheckActionCallerTypes(self, stateowner);
		VMReturn ret(reinterpret_cast<void **>(stateret));
		const unsigned count = func->DefaultArgs.Size();
		if (count == 0)
		{
			VMValue params[3] = {VMValue(self), VMValue(stateowner), VMValue(info)};
			const VMConstantNativeCall *direct = (func->VarFlags & VARF_Native)
			                                         ? nullptr
			                                         : static_cast<VMScriptFunction *>(func)->ConstantCall;
			if (direct != nullptr)
				VMRunConstantNativeCall(*direct, params, &ret, numret);
			else
				VMCall(func, params, func->ImplicitArgs, &ret, numret);
		}
		else
		{
			// The arguments live in this frame, not in a shared stack: an action that changes
			// state runs further actions before its own arguments are read, and a shared array
			// growing under it would move them away.
			VMValue local[16];
			std::vector<VMValue> more;
			VMValue *params = local;
			if (count > 16)
			{
				more.resize(count);
				params = more.data();
			}
			for (unsigned i = 0; i < count; i++)
				params[i] = func->DefaultArgs[i];
			params[0] = VMValue(self);
			if (func->ImplicitArgs == 3 && count >= 3)
			{
				params[1] = VMValue(stateowner);
				params[2] = VMValue(info);
			}
			VMCall(func, params, int(count), &ret, numret);
		}
	}
	catch (CVMAbortException &err)
	{
		err.PrintMessageOnce();
		FString name = GetPrintableName(this);
		if (stateowner != nullptr)
		{
			const char *caller = "";
			if (info != nullptr && info->StateKind == STATE_Psprite)
			{
				caller = stateowner != self && stateowner->GetClass()->IsDescendantOf(NAME_Weapon)
				             ? "weapon "
				             : "overlay ";
			}
			VMAbortTrace.AppendFormat("Called from %sstate %s in %s\n", caller, name.GetText(),
			                          stateowner->GetClass()->GetTypeName());
		}
		else
		{
			VMAbortTrace.AppendFormat("Called from state %s\n", name.GetText());
		}
		throw;
	}
	return true;
}
