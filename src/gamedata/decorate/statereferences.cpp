// State references in script code (statereferences.h). Until the state records and the label
// storage are in, every cast, addition and call is left to the compiler as it is.
#include "statereferences.h"

FxExpression *ResolveStateCast(FxTypeCast *cast, FxCompileContext &)
{
	return cast;
}

bool ResolveStatePointerAdd(FxAddSub *, FxCompileContext &, FxExpression *)
{
	return false;
}

bool CheckAJumpArguments(FxVMFunctionCall *, FxCompileContext &)
{
	return true;
}
