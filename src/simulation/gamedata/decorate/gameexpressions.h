// The game's side of the script compiler: the expression nodes of class defaults ("Default",
// GetDefaultByType) and of line specials called like functions, the game compiler service that
// puts them (and the state references of statereferences.h and the foreach loops of
// gameforeach.h) into the engine-neutral compiler, and the game's natives behind `new` and
// special calls.
#pragma once

#include "framework/compiler/functioncalls.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"

class DObject;
class PClassInfo;
class PType;

// The type is a class type whose class derives from Actor.
bool IsActorClassType(PType *type);

// Installs the game compiler service (gamecompilerservice.h): the game's resolvers, its foreach
// loops and `new` calling "BuiltinNewDoom". The actor load runs it before any script is
// compiled; running it again changes nothing.
void GameCompiler_InstallService();

// Lets an override of Morph narrow its argument 3 (the implicit self being 0) from a class
// pointer restricted to Actor to one restricted to MorphedMonster; the virtual-slot matching
// asks it before it rejects a differing argument type.
bool AllowMorphOverrideArgument(FName funcname, int argindex, PType *overriding, PType *overridden);

// `new` of the game: the checks of the plain one, then actors and visual thinkers refused and
// thinkers linked into the current level. Raises script aborts.
DObject *BuiltinNewDoom(PClassInfo *cls, int outerside, int compatible);
// Runs a line special with five arguments for an activator (may be null); its result.
int BuiltinCallLineSpecial(int special, DObject *activator, int arg1, int arg2, int arg3, int arg4, int arg5);

// The default object of an object's class.
class FxClassDefaults : public FxExpression
{
public:
	FxClassDefaults(FxExpression *object, const FSourceLocation &pos);
	~FxClassDefaults() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Object;
};

// GetDefaultByType(class): the default object of a class given by a class pointer or a constant
// class name.
class FxGetDefaultByType : public FxExpression
{
public:
	FxGetDefaultByType(FxExpression *operand);
	~FxGetDefaultByType() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Operand;
};

// A line special called like a function: BuiltinCallLineSpecial with the special's number, the
// activator and five int arguments (missing ones 0). A negative number is the named-script form,
// whose first argument is a script name passed as its negated name index.
class FxActionSpecialCall : public FxExpression
{
public:
	FxActionSpecialCall(FxExpression *self, int special, FxExpressionList &args, const FSourceLocation &pos);
	~FxActionSpecialCall() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Self;
	int Special;
	FxExpressionList Arguments;
};

// The game compiler's resolvers; each returns its argument node when it leaves the node to the
// compiler.
FxExpression *ResolveDefaultIdentifier(FxIdentifier *node, FxCompileContext &ctx);
FxExpression *ResolveLineSpecialName(FxIdentifier *node, FxCompileContext &ctx);
FxExpression *ResolveDefaultInClassScope(FxIdentifier *node, FxExpression *&object, PContainerType *objtype,
                                         FxCompileContext &ctx);
FxExpression *ResolveDefaultMember(FxStructMember *node, FxCompileContext &ctx);
FxExpression *ResolveActionSpecialCall(FxFunctionCall *call, FxCompileContext &ctx);
// The special a named-script call stands for, negated (its first argument is the script's name):
// ACS_NamedExecute, ...Suspend, ...Terminate, ...LockedExecute, ...LockedExecuteDoor,
// ...ExecuteWithResult, ...ExecuteAlways; 0 for any other name.
int NamedScriptSpecialByName(FName name, int &minargs, int &maxargs);
