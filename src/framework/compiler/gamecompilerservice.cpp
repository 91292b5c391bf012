// The null game compiler service: every node stays the compiler's.
#include "framework/compiler/gamecompilerservice.h"

#include "framework/compiler/conversions.h"
#include "framework/compiler/functioncalls.h"
#include "framework/compiler/identifiers.h"
#include "framework/compiler/variables.h"

FxExpression *FNullGameCompilerService::ResolveIdentifier(FxIdentifier *node, FxCompileContext &)
{
	return node;
}

FxExpression *FNullGameCompilerService::ResolveUndeclaredName(FxIdentifier *node, FxCompileContext &)
{
	return node;
}

FxExpression *FNullGameCompilerService::ResolveMember(FxIdentifier *node, FxExpression *&, PContainerType *,
                                                      FxCompileContext &)
{
	return node;
}

FxExpression *FNullGameCompilerService::ResolveStructMember(FxStructMember *node, FxCompileContext &)
{
	return node;
}

FxExpression *FNullGameCompilerService::ResolveFunctionCall(FxFunctionCall *call, FxCompileContext &)
{
	return call;
}

// Without a game's label table a state label can still stand as a parameter's default: none, or
// one name the game looks up at run time (this plus the name's index, the game's own encoding).
FxExpression *FNullGameCompilerService::ResolveTypeCast(FxTypeCast *cast, FxCompileContext &)
{
	constexpr int NamedLabel = 0x10000000;
	if (cast->ResultType != BuiltinStateLabel || cast->Operand == nullptr) return cast;
	FxConstant *konst = AsConstant(cast->Operand);
	if (konst == nullptr) return cast;
	const PType *from = konst->ResultType;
	int value;
	if (from == BuiltinNullPtr)
		value = 0;
	else if (from == BuiltinName)
		value = NamedLabel + konst->GetValue().GetName().GetIndex();
	else
		return cast;
	auto *label = new FxConstant(BuiltinStateLabel, value, cast->Position);
	label->Resolved = true;
	delete cast;
	return label;
}
