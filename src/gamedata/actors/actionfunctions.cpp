// The implicit arguments of action functions and the anonymous functions that state code and
// damage expressions compile into.
#include "actionfunctions.h"

#include "actor.h"
#include "conversions.h"
#include "dobjtype.h"
#include "kccdoomcompiler.h"
#include "symbols.h"
#include "types.h"
#include "vmbuilder.h"

namespace
{
	// Implicit arguments are read-only and never written by the caller's argument list.
	constexpr uint32_t ImplicitArgFlags = 0x1010;

	// The state information record as scripts see it: a plain struct nobody can look into.
	PType *StateParamInfoPointer()
	{
		return NewPointer(NewStruct(FName("FStateParamInfo"), nullptr, false));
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
		PClassInfo *actor = FindActorBaseClass();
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
	PClassInfo *actor = FindActorBaseClass();
	*function = actor != nullptr ? actor->FindFunctionByName(name) : nullptr;
}
