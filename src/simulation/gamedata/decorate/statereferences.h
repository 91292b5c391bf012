// State references in script code: label texts, jump offsets relative to the running state and
// state pointers plus an integer, compiled into StateLabel values (decoded at run time against
// the class of the actor that runs the code) or into state-pointer arithmetic; and the rewrite of
// A_Jump calls with several targets into one random pick.
#pragma once

#include "framework/compiler/calls.h"
#include "framework/compiler/operators.h"

class PClassInfo;

// The state `Index` records into the compiled class's own states: always a constant label.
class FxStateByIndex : public FxExpression
{
public:
	FxStateByIndex(int index, const FSourceLocation &pos);

	FxExpression *Resolve(FxCompileContext &ctx) override;

	int32_t Index;
};

// An offset only known at run time from the state whose action runs: the state is stored and the
// clamped offset (0 to 32767) is combined with its entry in the emitted code.
class FxRuntimeStateIndex : public FxExpression
{
public:
	explicit FxRuntimeStateIndex(FxExpression *index);
	~FxRuntimeStateIndex() override;

	FxExpression *Resolve(FxCompileContext &ctx) override;
	ExpEmit Emit(VMFunctionBuilder *build) override;

	FxExpression *Index;
	int32_t LabelIndex = 0;
};

// A label text: "Label", "Label.Sub", "Scope::Label" (Scope None, Super or a class name). Scoped
// labels are fixed at compile time; the others are looked up in the running actor's class.
class FxMultiNameState : public FxExpression
{
public:
	FxMultiNameState(const char *text, const FSourceLocation &pos, PClassInfo *scope = nullptr);

	FxExpression *Resolve(FxCompileContext &ctx) override;

	PClassInfo *Scope;
	TDynArray<FName> Names; // the scope name first, then the label's parts
};

// The game compiler's resolvers of state references (gameexpressions.cpp).
// Casts to StateLabel of null, of label texts and of state offsets; other casts pass.
FxExpression *ResolveStateCast(FxTypeCast *cast, FxCompileContext &ctx);
// A non-constant state pointer plus an integer: typed as a state pointer, the integer scaled by
// the size of a state record. True when it handled the addition.
bool ResolveStatePointerAdd(FxAddSub *node, FxCompileContext &ctx, FxExpression *left);
// A_Jump with several targets becomes a call with one target picked at random; false when a
// target could not be converted.
bool CheckAJumpArguments(FxVMFunctionCall *call, FxCompileContext &ctx);
