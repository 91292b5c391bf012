// DECORATE code: expressions (constants, array sizes, property values and call arguments), the
// action of a state line (one call or an anonymous block of statements) and the arguments of
// calls, read into the script compiler's expression nodes. Trees of state code stay unresolved:
// they are queued with their anonymous function and resolved when the queue is built.
#pragma once

#include "framework/utility/fstring.h"

class FScriptScanner;
class FStateDefinitions;
class FxExpression;
class FxExpressionList;
class FxIfStatement;
class PClassInfo;
class PFunction;
class PType;
struct FDefinitionBag;
struct PNamespace;

// One full expression. With a namespace the tree is resolved at once in class scope and the
// resolved node returned (null when resolution failed); without one the tree comes back
// unresolved.
FxExpression *DECORATE_ParseExpression(FScriptScanner &sc, PClassInfo *cls, PNamespace *ns);

// One argument of the declared type `type`; null for a type DECORATE cannot pass.
FxExpression *DECORATE_ParseParameter(FScriptScanner &sc, PClassInfo *cls, PType *type);

// The argument list of a call of `func` into `args`. On a state line `statedef` is the class's
// state builder and `statestring` the line's frame text, so that a number given for a state label
// jumps that many states ahead; elsewhere `statedef` is null.
void DECORATE_ParseFunctionParameters(FScriptScanner &sc, PClassInfo *cls, FxExpressionList &args,
                                      PFunction *func, const FString &statestring,
                                      FStateDefinitions *statedef);

// One action call starting at the current string: a line special or a function of the class.
FxExpression *DECORATE_ParseAction(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag);

// The current string as a line special called through A_CallSpecial; null when it names none.
FxExpression *DECORATE_ParseLineSpecial(FScriptScanner &sc, FDefinitionBag &bag);

// The action part of a state line starting at the current string: one call, returned as a return
// statement, or a "{ ... }" block. `endswithret` tells whether the code ends with a return.
FxExpression *DECORATE_ParseActions(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag,
                                    bool &endswithret);

// An "if" statement of a block, after the keyword.
FxIfStatement *DECORATE_ParseIf(FScriptScanner &sc, const FString &statestring, FDefinitionBag &bag,
                                bool &endswithret);
