// Console variables whose values a script object checks or rewrites: a mod names a handler class
// derived from one of the base archive's "Custom<type>CVar" classes, and the variable passes each
// new value through that class's ModifyValue and keeps what it returns. The typed variables they
// extend are the console's (cvars.h); the handler is a collected object kept alive by a marker.
#pragma once

#include <utility>

#include "framework/console/cvars.h"
#include "framework/utility/name.h"

class DObject;

// What the five script-handled variables share; TBase is the typed variable they extend.
template <class TBase> class TKSCVar : public TBase
{
public:
	// The typed constructor's arguments follow the name; the variable starts without a callback.
	template <class... TArgs>
	TKSCVar(FName handlerClass, const char *name, TArgs &&...args)
	    : TBase(name, std::forward<TArgs>(args)...), CVarName(name != nullptr ? FName(name) : FName()),
	      HandlerClassName(handlerClass)
	{
		Register();
	}
	~TKSCVar() override;

	UCVarValue FilterNewValue(UCVarValue value, ECVarType type) override;
	void InstantiateHandler() override;
	void MarkHandler() override;

	DObject *GetHandler() const { return Handler; }
	FName GetHandlerClassName() const { return HandlerClassName; }
	// Back to the state before InstantiateHandler, for the class registry's shutdown.
	void ForgetHandler();

protected:
	DObject *Handler = nullptr;
	FName CVarName;
	FName HandlerClassName;

private:
	void Register();
	// The change callback: the new value is already stored, and the handler's answer replaces it.
	static void ChangeCallback(FBaseCVar &var);
	void ModifyStoredValue();
};

class FKSBoolCVar : public TKSCVar<FBoolCVar>
{
public:
	FKSBoolCVar(const char *name, bool def, uint32_t flags, FName handlerClass,
	            const char *description = nullptr)
	    : TKSCVar(handlerClass, name, def, flags, nullptr, description)
	{
	}
};

class FKSIntCVar : public TKSCVar<FIntCVar>
{
public:
	FKSIntCVar(const char *name, int def, uint32_t flags, FName handlerClass,
	           const char *description = nullptr)
	    : TKSCVar(handlerClass, name, def, flags, nullptr, description)
	{
	}
};

class FKSFloatCVar : public TKSCVar<FFloatCVar>
{
public:
	FKSFloatCVar(const char *name, float def, uint32_t flags, FName handlerClass,
	             const char *description = nullptr)
	    : TKSCVar(handlerClass, name, flags, nullptr, description, def)
	{
	}
};

class FKSStringCVar : public TKSCVar<FStringCVar>
{
public:
	FKSStringCVar(const char *name, const char *def, uint32_t flags, FName handlerClass,
	              const char *description = nullptr)
	    : TKSCVar(handlerClass, name, def, flags, nullptr, description)
	{
	}
};

class FKSColorCVar : public TKSCVar<FColorCVar>
{
public:
	FKSColorCVar(const char *name, int def, uint32_t flags, FName handlerClass,
	             const char *description = nullptr)
	    : TKSCVar(handlerClass, name, def, flags, nullptr, description)
	{
	}
};

// A new script-handled variable of type 0-4 (default false, 0, 0.0, "" or colour 0) whose flags
// get CVF_ScriptHandled and CVF_Created; other types give null. The handler is made later, by
// C_InitScriptCVarHandlers; until then the variable acts as its typed base.
FBaseCVar *C_CreateCustomCVar(const char *name, ECVarType type, uint32_t flags, FName handlerClass);

// Once per game initialisation, after the scripts are compiled: makes the handler of every
// script-handled variable (an unknown or unrelated class stops with a recoverable error) and has
// the collector mark the handlers from then on. A value set before (the configuration, "+set")
// is passed through its new handler once.
void C_InitScriptCVarHandlers();

// Called by the class registry's shutdown before it collects everything: the handlers and the
// remembered classes go with the registry, and the variables act as their typed bases until the
// next C_InitScriptCVarHandlers.
void C_ReleaseScriptCVarHandlers();
