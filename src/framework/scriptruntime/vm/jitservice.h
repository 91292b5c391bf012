// FJitService: native code for script functions. The JIT installs its implementation at
// start-up when the build has one; until then FNullJitService declines every function, so each
// runs in the interpreter, and there are no JIT frames to describe or code to free.
#pragma once

#include <cstdio>

#include "framework/utility/fstring.h"
#include "framework/utility/services/serviceslot.h"

class VMFunction;
class VMScriptFunction;
struct VMValue;
struct VMReturn;

class FJitService
{
public:
	using EntryFunc = int (*)(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret);

	virtual ~FJitService() = default;

	// The native entry of the function, or null when the JIT declines it.
	virtual EntryFunc CompileFunction(VMScriptFunction *func) = 0;
	// Writes the function's native code as text (the "-dumpjit" listing).
	virtual void DumpFunction(FILE *file, VMScriptFunction *func) = 0;
	// The script call stack as text, JIT frames included; empty without a JIT.
	virtual FString FormatStackTrace(int framesToSkip, bool includeNativeFrames, int maxFrames) = 0;
	// Frees all compiled code (the class registry's shutdown).
	virtual void ReleaseAll() = 0;
};

class FNullJitService : public FJitService
{
public:
	EntryFunc CompileFunction(VMScriptFunction *) override { return nullptr; }
	void DumpFunction(FILE *, VMScriptFunction *) override {}
	FString FormatStackTrace(int, bool, int) override { return FString(); }
	void ReleaseAll() override {}
};

inline constinit FNullJitService NullJitService;
inline constinit TServiceSlot<FJitService> JitService{NullJitService};
