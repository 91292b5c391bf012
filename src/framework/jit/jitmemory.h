// The JIT's code installer and its function records (jitmemory.cpp), shared by the driver and
// the stack traces.
#pragma once

#include <cstdint>
#include <vector>

#include <asmjit/x86.h>

#include "framework/jit/jitcompiler.h"
#include "framework/utility/fstring.h"

struct VMJitFunctionLine
{
	int64_t NativeOffset;
	int Line;
};

struct VMJitFunctionRecord
{
	FString Name;
	FString Source;
	std::vector<VMJitFunctionLine> Lines; // sorted by native offset
	const uint8_t *Entry = nullptr;       // Start, or the full-frame entry stub
	const uint8_t *Start = nullptr;
	const uint8_t *End = nullptr;
	const uint8_t *UnwindTable = nullptr; // the block's table, as registered
	const uint8_t *Fde = nullptr;         // this function's FDE in it
	uint64_t FdeStart = 0, FdeRange = 0;
};

// The CIE and FDE of a function whose prolog asmjit laid out as frame; fdeLocationOffset is the
// FDE's initial-location field. With prolog, also the prolog's bytes as the description assumes.
std::vector<uint8_t> JIT_BuildUnwindInfo(const asmjit::FuncFrame &frame, size_t &fdeLocationOffset,
                                         std::vector<uint8_t> *prolog);
// Places the finalised code, registers its unwind table and records it; null on failure. With an
// entry helper, the entry is a stub that hands the body to it (VMJit_RunFullFrame,
// VMJit_RunGuarded).
void *JIT_InstallCode(asmjit::CodeHolder &code, const asmjit::FuncFrame &frame, const char *name,
                      const char *source, const std::vector<VMJitLineRecord> &lines, const void *entryHelper);
// The number of published records (an acquire load), and record i below it.
size_t JIT_RecordCount();
const VMJitFunctionRecord &JIT_Record(size_t index);
size_t JIT_BlockCount();
