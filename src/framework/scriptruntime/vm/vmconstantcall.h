// State code that does nothing but call a native with constant arguments, such as a frame's
// `A_Jump(128, "Other")`, is run by calling the native straight from the engine: the arguments
// its VM code would pass are read off the built code once, and a call then needs no VM frame.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/vm/vm.h"

struct VMConstantNativeCall
{
	static constexpr int MaxArgs = 24;

	VMNativeFunction *Target = nullptr;
	// The function whose code this stands for, and its call instruction: an abort's trace names
	// both as the VM would.
	VMScriptFunction *Caller = nullptr;
	const VMOP *CallPC = nullptr;
	uint8_t NumArgs = 0;
	// The results the code asks of the native, by register type, in the native's order.
	uint8_t NumResults = 0;
	uint8_t ResultTypes[MAX_RETURNS] = {};
	// The code returns the native's first result; otherwise it returns nothing.
	bool ReturnsResult = false;
	// Per argument slot: the index of the caller's own argument passed on there, or -1 for the
	// constant in Args.
	int8_t Source[MaxArgs] = {};
	VMValue Args[MaxArgs];
};

// The record of a built function whose code is only PARAMs of constants and of its own arguments,
// a CALL_K of a native, its RESULTs and a final RET of nothing or of the first result; null for
// any other code.
const VMConstantNativeCall *VMFindConstantNativeCall(VMScriptFunction *func);

// Runs the record as the function's code would run: `args` are the function's own arguments
// (at least its ImplicitArgs of them). Returns the number of results written to `ret`.
int VMRunConstantNativeCall(const VMConstantNativeCall &call, const VMValue *args, VMReturn *ret, int numret);
