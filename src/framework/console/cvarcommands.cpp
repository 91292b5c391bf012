// The console commands that work on CVars: "set", "unset", "resetcvar", "get", "toggle", the
// "cvarlist" family, "archivecvar" and "listcvarswithoutdescription". They register through the
// command table of dispatch.h and act through cvars.h.
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/printf.h"

CCMD(set)
{
	if (argv.argc() != 3)
	{
		Printf("usage: set <variable> <value>\n");
		return;
	}
	// Lookup comes first, so an existing CVar keeps its type: text set on a float CVar is
	// converted, and only an unknown name becomes a new string CVar.
	FBaseCVar *var = FindConsoleVariable(argv[1]);
	// The base constructor enters the object in the registry, so no pointer is kept here;
	// CVF_Unsettable is what later lets "unset" delete it.
	if (var == nullptr) var = new FStringCVar(argv[1], nullptr, CVF_Created | CVF_Unsettable);
	var->SetFromConsole(argv[2]);
}

CCMD(unset)
{
	if (argv.argc() != 2)
	{
		Printf("usage: unset <variable>\n");
		return;
	}
	FBaseCVar *var = FindConsoleVariable(argv[1]);
	if (var == nullptr) return;
	// The destructor takes the name out of the registry and the completion list and drops pending
	// latched changes, so the delete needs no further cleanup.
	if (var->GetFlags() & CVF_Unsettable)
		delete var;
	else
		Printf("Cannot unset %s\n", argv[1]);
}

CCMD(resetcvar)
{
	if (argv.argc() != 2)
	{
		Printf("usage: resetcvar <variable>\n");
		return;
	}
	FBaseCVar *var = FindConsoleVariable(argv[1]);
	if (var == nullptr)
		Printf("No such variable: %s\n", argv[1]);
	else
		var->ResetToDefault();
}

CCMD(get)
{
	if (argv.argc() < 2)
	{
		Printf("get: need variable name\n");
		return;
	}
	FBaseCVar *var = FindConsoleVariable(argv[1]);
	if (var == nullptr)
		Printf("\"%s\" is unset\n", argv[1]);
	else
		Printf("\"%s\" is \"%s\"\n", var->GetName(), var->GetValueAs(CVAR_String).String);
}

CCMD(toggle)
{
	if (argv.argc() < 2) return;
	FBaseCVar *var = FindConsoleVariable(argv[1]);
	if (var != nullptr) C_ToggleCVar(var);
}

CCMD(cvarlist)
{
	C_ListCVars(argv.argc() >= 2 ? argv[1] : nullptr, 0);
}

CCMD(cvarlistplain)
{
	// Mode 1 ignores the filter and skips CVars flagged CVF_Unsettable.
	C_ListCVars(nullptr, 1);
}

CCMD(cvarsearch)
{
	// Mode 2 wraps the filter in asterisks and also matches descriptions, where mode 0 matches
	// names only.
	C_ListCVars(argv.argc() >= 2 ? argv[1] : nullptr, 2);
}

CCMD(archivecvar)
{
	if (argv.argc() == 1)
	{
		Printf("Usage: archivecvar <cvar>\n");
		return;
	}
	FBaseCVar *var = FindConsoleVariable(argv[1]);
	// A CVar without CVF_Created, or an unknown name, is left alone without a message.
	if (var != nullptr && (var->GetFlags() & CVF_Created)) var->SetFlags(var->GetFlags() | CVF_Archive);
}

CCMD(listcvarswithoutdescription)
{
	C_ListCVarsWithoutDescription();
}
