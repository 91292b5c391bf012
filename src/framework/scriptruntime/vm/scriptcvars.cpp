// The script-handled console variables: their handler objects, made from the class a mod names,
// the calls of the handlers' ModifyValue through the VM, and the collector's marker that keeps
// the handlers alive. The console core (cvars.cpp) runs the change callback from ForceSet.
#include "framework/scriptruntime/vm/scriptcvars.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	// The base class of the handlers of one value type, with ModifyValue's slot in its virtual
	// table; both are looked up on first use and forgotten with the class registry.
	struct FHandlerBase
	{
		const char *ClassName;
		PClassInfo *Class = nullptr;
		int ModifyIndex = -1;
		bool LookedUp = false;
	};
	FHandlerBase HandlerBases[] = {
	    {"CustomBoolCVar"}, {"CustomIntCVar"}, {"CustomFloatCVar"}, {"CustomStringCVar"}, {"CustomColorCVar"},
	};

	FHandlerBase &BaseOf(ECVarType type)
	{
		FHandlerBase &base = HandlerBases[type];
		if (!base.LookedUp)
		{
			base.Class = PClassInfo::FindClass(base.ClassName);
			base.ModifyIndex = GetVirtualIndex(base.Class, "ModifyValue");
			base.LookedUp = true;
		}
		return base;
	}

	// Every script-handled variable alive, in creation order. Made on first use and released at
	// exit, so that a variable deleted late finds it gone rather than destroyed.
	TDynArray<FBaseCVar *> *ScriptCVarList;

	TDynArray<FBaseCVar *> &ScriptCVars()
	{
		if (ScriptCVarList == nullptr)
		{
			ScriptCVarList = new TDynArray<FBaseCVar *>;
			atexit(
			    []
			    {
				    delete ScriptCVarList;
				    ScriptCVarList = nullptr;
			    });
		}
		return *ScriptCVarList;
	}

	// The variables of the list by their real type, which says which base they extend.
	template <class TFunc> void WithScriptCVar(FBaseCVar *var, TFunc &&func)
	{
		switch (var->GetRealType())
		{
		case CVAR_Bool:
			func(*static_cast<TKSCVar<FBoolCVar> *>(var));
			break;
		case CVAR_Int:
			func(*static_cast<TKSCVar<FIntCVar> *>(var));
			break;
		case CVAR_Float:
			func(*static_cast<TKSCVar<FFloatCVar> *>(var));
			break;
		case CVAR_String:
			func(*static_cast<TKSCVar<FStringCVar> *>(var));
			break;
		case CVAR_Color:
			func(*static_cast<TKSCVar<FColorCVar> *>(var));
			break;
		default:
			break;
		}
	}

	void MarkScriptCVarHandlers()
	{
		for (FBaseCVar *var : ScriptCVars())
		{
			if (var->GetFlags() & CVF_ScriptHandled) var->MarkHandler();
		}
	}

	// A value on its way to or from a handler, in the form the VM passes it: bool, int and colour
	// in Int, float in Float, text in String.
	struct FHandlerValue
	{
		int Int = 0;
		double Float = 0;
		FString String;
	};

	// The handler, when it is still alive; a destroyed one is dropped and, like a missing one,
	// raises the recoverable error.
	DObject *LiveHandler(DObject *&handler, ECVarType type, const char *cvarName, FName className)
	{
		if (handler != nullptr && handler->IsDestroyed()) handler = nullptr;
		if (handler == nullptr)
		{
			ThrowRecoverableError("Handler for %s '%s' of class '%s' was Destroyed",
			                      HandlerBases[type].ClassName, cvarName, className.GetChars());
		}
		return handler;
	}

	// Calls the handler's ModifyValue with `value` and leaves its result there; false, with
	// `value` unchanged, when the handler's class has no function in that slot.
	bool CallModifyValue(DObject *handler, ECVarType type, FName cvarName, FHandlerValue &value)
	{
		const int index = BaseOf(type).ModifyIndex;
		PClassInfo *cls = handler->GetClass();
		if (index < 0 || cls == nullptr || unsigned(index) >= cls->Virtuals.Size()) return false;
		VMFunction *func = cls->Virtuals[index];
		if (func == nullptr) return false;

		VMValue params[3] = {VMValue(static_cast<const void *>(handler)), VMValue(cvarName.GetIndex()),
		                     VMValue()};
		FHandlerValue result;
		VMReturn ret;
		switch (type)
		{
		case CVAR_Float:
			params[2] = VMValue(value.Float);
			ret = VMReturn(&result.Float);
			break;
		case CVAR_String:
			params[2] = VMValue(&value.String);
			ret = VMReturn(&result.String);
			break;
		default:
			params[2] = VMValue(value.Int);
			ret = VMReturn(&result.Int);
			break;
		}
		VMCall(func, params, 3, &ret, 1);
		value = std::move(result);
		return true;
	}

	// `value` of `type` as a value of the variable's own type (`kind`).
	FHandlerValue ConvertedValue(UCVarValue value, ECVarType type, ECVarType kind)
	{
		FHandlerValue out;
		switch (kind)
		{
		case CVAR_Bool:
			out.Int = type == CVAR_Bool ? value.Bool : CVar_ToBool(value, type);
			break;
		case CVAR_Float:
			out.Float = CVar_ToFloat(value, type);
			break;
		case CVAR_String:
			out.String = CVar_ToString(value, type);
			break;
		case CVAR_Color:
			out.Int = type == CVAR_String ? CVar_ColorFromString(value.String) : CVar_ToInt(value, type);
			break;
		default:
			out.Int = CVar_ToInt(value, type);
			break;
		}
		return out;
	}

	// The handler's answer as a value of the variable's type; a text is a new[] copy that the
	// caller frees.
	UCVarValue FilteredValue(const FHandlerValue &value, ECVarType kind)
	{
		UCVarValue out;
		out.Pointer = nullptr;
		switch (kind)
		{
		case CVAR_Bool:
			out.Bool = value.Int != 0;
			break;
		case CVAR_Float:
			out.Float = float(value.Float);
			break;
		case CVAR_String:
		{
			char *text = new char[value.String.Length() + 1];
			memcpy(text, value.String.GetText(), value.String.Length() + 1);
			out.String = text;
			break;
		}
		default:
			out.Int = value.Int;
			break;
		}
		return out;
	}

	// The stored value of each typed base in the VM's form, and back.
	void LoadValue(const FBoolCVar &var, FHandlerValue &value)
	{
		value.Int = var.GetValue();
	}
	void LoadValue(const FIntCVar &var, FHandlerValue &value)
	{
		value.Int = var.GetValue();
	}
	void LoadValue(const FFloatCVar &var, FHandlerValue &value)
	{
		value.Float = var.GetValue();
	}
	void LoadValue(const FStringCVar &var, FHandlerValue &value)
	{
		value.String = var.GetValue();
	}
} // namespace

// ---- the variables ----

template <class TBase> void TKSCVar<TBase>::Register()
{
	ScriptCVars().Push(this);
}

template <class TBase> TKSCVar<TBase>::~TKSCVar()
{
	if (ScriptCVarList == nullptr) return;
	unsigned index = ScriptCVarList->Find(static_cast<FBaseCVar *>(this));
	if (index < ScriptCVarList->Size()) ScriptCVarList->Delete(index);
}

template <class TBase> void TKSCVar<TBase>::InstantiateHandler()
{
	FHandlerBase &base = BaseOf(this->GetRealType());
	PClassInfo *cls = PClassInfo::FindClass(HandlerClassName);
	FString reason;
	if (cls == nullptr || cls->IsPlaceholder())
		reason = "does not exist";
	else if (base.Class == nullptr || !cls->IsDescendantOf(base.Class))
		reason.Format("is not a descendant of %s", base.ClassName);
	if (!reason.IsEmpty())
	{
		ThrowRecoverableError("Instantiating CVar '%s': Class '%s' %s", this->GetName(),
		                      HandlerClassName.GetChars(), reason.GetText());
	}
	Handler = cls->CreateNew();
	// The collector may be between marking the roots and sweeping: the new object must not be
	// left white behind them.
	GC::WriteBarrier(Handler);
	this->Callback = &ChangeCallback;

	// A value set before there was a handler (the configuration, "+set" on the command line) has
	// not been through it: it goes through once now, so that no value the handler refuses stays.
	// The archive text follows when it holds that value.
	if (!C_CVarCallbacksEnabled()) return;
	const FString before = this->GetValueAs(CVAR_String).String;
	const bool archived = this->ArchivedTextSet && this->ArchivedText.Compare(before.GetText()) == 0;
	this->RunCallback();
	if (archived) this->ArchivedText = this->GetValueAs(CVAR_String).String;
}

template <class TBase> void TKSCVar<TBase>::MarkHandler()
{
	GC::Mark(Handler);
}

template <class TBase> void TKSCVar<TBase>::ForgetHandler()
{
	Handler = nullptr;
	this->Callback = nullptr;
}

template <class TBase> void TKSCVar<TBase>::ChangeCallback(FBaseCVar &var)
{
	static_cast<TKSCVar &>(var).ModifyStoredValue();
}

template <class TBase> void TKSCVar<TBase>::ModifyStoredValue()
{
	const ECVarType type = this->GetRealType();
	DObject *handler = LiveHandler(Handler, type, this->GetName(), HandlerClassName);
	FHandlerValue value;
	LoadValue(*this, value);
	if (!CallModifyValue(handler, type, CVarName, value)) return;
	// Straight into the value: no second callback, no archive text, no flags.
	if constexpr (std::is_same_v<TBase, FBoolCVar>)
		this->Value = value.Int != 0;
	else if constexpr (std::is_same_v<TBase, FFloatCVar>)
		this->Value = float(value.Float);
	else if constexpr (std::is_same_v<TBase, FStringCVar>)
		this->Value = value.String;
	else
		this->Value = value.Int;
}

template <class TBase> UCVarValue TKSCVar<TBase>::FilterNewValue(UCVarValue value, ECVarType type)
{
	const ECVarType kind = this->GetRealType();
	FHandlerValue converted = ConvertedValue(value, type, kind);
	DObject *handler = LiveHandler(Handler, kind, this->GetName(), HandlerClassName);
	CallModifyValue(handler, kind, CVarName, converted);
	return FilteredValue(converted, kind);
}

template class TKSCVar<FBoolCVar>;
template class TKSCVar<FIntCVar>;
template class TKSCVar<FFloatCVar>;
template class TKSCVar<FStringCVar>;
template class TKSCVar<FColorCVar>;

// ---- creation and start-up ----

FBaseCVar *C_CreateCustomCVar(const char *name, ECVarType type, uint32_t flags, FName handlerClass)
{
	flags |= CVF_ScriptHandled | CVF_Created;
	switch (type)
	{
	case CVAR_Bool:
		return new FKSBoolCVar(name, false, flags, handlerClass);
	case CVAR_Int:
		return new FKSIntCVar(name, 0, flags, handlerClass);
	case CVAR_Float:
		return new FKSFloatCVar(name, 0.0f, flags, handlerClass);
	case CVAR_String:
		return new FKSStringCVar(name, nullptr, flags, handlerClass);
	case CVAR_Color:
		return new FKSColorCVar(name, 0, flags, handlerClass);
	default:
		return nullptr;
	}
}

void C_InitScriptCVarHandlers()
{
	// The marker goes in first: should one instantiation fail, the handlers made before it stay
	// reachable rather than being freed under their variables.
	GC::AddMarkerFunc(MarkScriptCVarHandlers);
	// By index into the live list: a handler's script code may make or delete variables.
	TDynArray<FBaseCVar *> &list = ScriptCVars();
	for (unsigned i = 0; i < list.Size(); i++)
	{
		if (list[i]->GetFlags() & CVF_ScriptHandled) list[i]->InstantiateHandler();
	}
}

void C_ReleaseScriptCVarHandlers()
{
	for (FBaseCVar *var : ScriptCVars())
	{
		WithScriptCVar(var, [](auto &cvar) { cvar.ForgetHandler(); });
	}
	for (FHandlerBase &base : HandlerBases)
	{
		base = FHandlerBase{base.ClassName};
	}
}
