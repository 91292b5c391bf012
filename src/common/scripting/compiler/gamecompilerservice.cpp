// The null game compiler service: every node stays the compiler's.
#include "common/scripting/compiler/gamecompilerservice.h"

#include "common/scripting/compiler/conversions.h"
#include "common/scripting/compiler/functioncalls.h"
#include "common/scripting/compiler/identifiers.h"
#include "common/scripting/compiler/variables.h"

// Leaves every lookup to the compiler by returning the node or call it was handed, the same
// pointer, without reading or changing it. Nothing is allocated, freed or reported on the way, and
// the two reference and pointer arguments of ResolveMember are not written, so whatever the caller
// passed in them stays as it was.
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

FxExpression *FNullGameCompilerService::ResolveTypeCast(FxTypeCast *cast, FxCompileContext &)
{
	return cast;
}
