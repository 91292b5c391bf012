// The script JIT's public entry points: compiling a function to native code, its listing, the
// stack trace through compiled frames, and the release of all code. FJitServiceImpl puts them
// behind FJitService, which the VM's first-call preparation and its abort exception use.
#pragma once

#include <cstdint>
#include <cstdio>

#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/fstring.h"

// The native entry of the compiled function, or null when it stays on the interpreter.
VMEntryFunc JIT_CompileFunction(VMScriptFunction *func);
// Appends the function's listing (the code generator's text) to an open file.
void JIT_DumpFunction(FILE *file, VMScriptFunction *func);
// One "Called from" line per compiled frame on the native stack (and per native frame when
// includeNativeFrames), innermost first; maxFrames -1 for no limit.
FString JIT_FormatStackTrace(int framesToSkip, bool includeNativeFrames, int maxFrames);
// The "Called from" line of one native return address, or "".
FString JIT_AddressToScriptLine(bool includeNativeFrames, void *address);
// Deregisters the unwind tables and frees all compiled code and function records.
void JIT_ReleaseAll();

// The line of an address inside the compiled function starting at start, -1 when unknown (for
// tests of the records).
int JIT_LineOfAddress(const void *address);

// What the code installer keeps of one compiled function.
struct VMJitCodeInfo
{
	const uint8_t *Start;
	const uint8_t *End;
	const uint8_t *UnwindTable;  // the block's table (its CIE's first byte)
	const uint8_t *Fde;          // the function's FDE in it
	uint64_t FdeStart, FdeRange; // the FDE's initial location and address range as written
};
// The record of the code at entry, for tests; false when entry is not compiled code.
bool JIT_FindCode(const void *entry, VMJitCodeInfo &info);

class FJitServiceImpl : public FJitService
{
public:
	EntryFunc CompileFunction(VMScriptFunction *func) override { return JIT_CompileFunction(func); }
	void DumpFunction(FILE *file, VMScriptFunction *func) override { JIT_DumpFunction(file, func); }
	// The abort exception asks without native frames; compiled frames add their own lines as
	// an abort passes them (in order with the interpreter's), so it gets none from here.
	FString FormatStackTrace(int framesToSkip, bool includeNativeFrames, int maxFrames) override
	{
		if (!includeNativeFrames) return FString();
		return JIT_FormatStackTrace(framesToSkip, includeNativeFrames, maxFrames);
	}
	void ReleaseAll() override { JIT_ReleaseAll(); }
};

// Fills JitService with the compiler; called at start-up before the first script compile.
void JIT_InstallService();
