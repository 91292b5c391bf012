// The DECORATE lumps and their top-level statements.
#include "decorate.h"

#include "sc_man.h"
#include "sourcelocation.h"

// Answers the DECORATE entry points without building a class or expression. Tokens of a lump and
// the constant, enum, actor and old-style statements go to ScriptError, while the calls that yield
// a class or an expression return null, so their callers have to cope with null. The one state
// changed directly here is ScriptErrorCount, raised beside the message of a counted error.
void DECORATE_CountedError(FScriptScanner &sc, const char *format, ...)
{
	sc.ScriptMessage("%s", format);
	ScriptErrorCount++;
}

void DECORATE_ParseAll() {}

void DECORATE_ParseLump(FScriptScanner &sc, PNamespace *)
{
	// A lump without tokens passes silently; the first token found is already reported as
	// unexpected.
	while (sc.GetString())
		sc.ScriptError("Unexpected '%s'", sc.TokenText);
}

void DECORATE_ParseConstant(FScriptScanner &sc, PSymbolTable *, PClassInfo *, PNamespace *)
{
	sc.ScriptError("Numeric type required for constant");
}

void DECORATE_ParseEnum(FScriptScanner &sc, PSymbolTable *, PClassInfo *, PNamespace *)
{
	sc.ScriptError("Unexpected enum");
}

void DECORATE_ParseActor(FScriptScanner &sc, PNamespace *)
{
	sc.ScriptError("Unexpected actor");
}

PClassInfo *DECORATE_ParseActorHeader(const FSourceLocation &, FName, FName)
{
	return nullptr;
}

PClassInfo *DECORATE_CreateNewActor(const FSourceLocation &, PClassInfo *, FName)
{
	return nullptr;
}

void DECORATE_HandleFlag(FScriptScanner &, FDefinitionBag &, const char *, const char *, bool) {}

int DECORATE_ParseFlagCombination(FScriptScanner &sc, const char *const *, const int *)
{
	// Only a plain number is read; the name and value tables passed in are not consulted.
	sc.MustGetNumber();
	return sc.Number;
}

void DECORATE_ParseOldDecoration(FScriptScanner &sc, EOldDecorationKind, PNamespace *)
{
	sc.ScriptError("Unexpected old-style definition");
}

// The null entry ends the name list, and the value array runs parallel to it by index.
const char *const MorphFlagNames[] = {nullptr};
const int MorphFlagValues[] = {0};
const char *const ActivationFlagNames[] = {nullptr};
const int ActivationFlagValues[] = {0};

FxExpression *DECORATE_ParseResolvedExpression(FScriptScanner &, PClassInfo *, PNamespace *)
{
	return nullptr;
}

FxExpression *DECORATE_ParseExpressionTree(FScriptScanner &, PClassInfo *)
{
	return nullptr;
}
