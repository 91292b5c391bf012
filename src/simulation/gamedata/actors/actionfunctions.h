// Action functions of states: the implicit arguments (self, invoker, stateinfo) that the game
// compiler declares for action functions and for the anonymous functions of state code, and the
// record that tells a state's action where the call comes from.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/utility/dynarray.h"

class AActor;
class FxExpression;
class PClassInfo;
class PContainerType;
class PFunction;
class PSymbolTable;
class PType;
class VMFunction;
struct VersionInfo;

// Where a state's action is called from; scripts see it only as an opaque pointer.
enum EStateCallerKind : int32_t
{
	STATE_Actor = 0,      // an actor's own state
	STATE_Psprite = 1,    // a player sprite layer (weapon or overlay)
	STATE_StateChain = 2, // an inventory item's state chain run for its owner
};

// Filled by the caller of a state's action (the actor state machine, the player sprite layers).
struct FStateParamInfo
{
	FState *CallingState = nullptr;
	int32_t StateKind = STATE_Actor;
	int32_t LayerIndex = 0;
};

// Seconds spent in state actions (FState::CallActionFunction) since start-up.
extern double StateActionSeconds;

// Appends the implicit parameters of a function of `cls` with the given function and use flags:
// "self" for methods, and for action functions "invoker" and "stateinfo" too. Must run before
// any declared parameter is added; each list is skipped when null.
void SetImplicitArgs(TDynArray<PType *> *args, TDynArray<uint32_t> *argflags, TDynArray<FName> *argnames,
                     PContainerType *cls, uint32_t funcflags, int useflags);

// A new nameless function of `cls` (one variant, no implementation yet) for state code or a
// damage expression; the return type may be null. The class's symbol table owns it.
PFunction *CreateAnonymousFunction(PContainerType *cls, PType *returntype, int useflags);

// Compiles a damage expression of `cls` into the defaults' damage function: a function returning
// the expression as an integer, queued for building; without an expression the defaults have
// none.
void CreateDamageFunction(PSymbolTable *space, const VersionInfo &version, PClassInfo *cls, AActor *defaults,
                          FxExpression *expr, bool fromDecorate, int lump);

// Stores into `function` the base actor class's script function `name`, or null.
void FindActorFunction(VMFunction **function, FName name);
