// FScriptCompilerService: the rules of the script compiler that the type system and the class
// registry apply (function-pointer casts, pointer compatibility in override matching) and the
// origin of compiled code. The script compiler installs its implementation at start-up; until
// then FNullScriptCompilerService refuses what only the compiler can allow.
#pragma once

#include "framework/utility/services/serviceslot.h"

class PType;
class PFunction;
class PFunctionPointer;
class VMScriptFunction;

class FScriptCompilerService
{
public:
	virtual ~FScriptCompilerService() = default;

	// Whether `func` may be stored in a pointer of type `type`: the function when it may, else
	// null.
	virtual PFunction *CheckFunctionPointerCast(PFunction *func, PFunctionPointer *type) = 0;
	// Whether a value of the source pointer type may stand where the destination type is declared.
	virtual bool ArePointerTypesCompatible(PType *dest, PType *source, bool forcompare) = 0;
	// True when the function was compiled from the engine's own base archive.
	virtual bool IsBaseArchiveFunction(VMScriptFunction *func) = 0;
};

class FNullScriptCompilerService : public FScriptCompilerService
{
public:
	PFunction *CheckFunctionPointerCast(PFunction *, PFunctionPointer *) override { return nullptr; }
	bool ArePointerTypesCompatible(PType *, PType *, bool) override { return false; }
	// Without the compiler's record, the function's SourceFile is looked up as a full lump name,
	// and the lump must come from resource file 0.
	bool IsBaseArchiveFunction(VMScriptFunction *func) override;
};

inline constinit FNullScriptCompilerService NullScriptCompilerService;
inline constinit TServiceSlot<FScriptCompilerService> ScriptCompilerService{NullScriptCompilerService};
