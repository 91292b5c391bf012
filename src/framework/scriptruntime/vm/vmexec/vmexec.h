// The two interpreters of script functions: the unchecked engine (the default, for speed) and the
// checked engine, which verifies every operand and call invariant first. Both are built from the
// one set of opcode handlers in vmexec_body.h; vm.h's VMEngineEntry points at one of the Exec entries.
#pragma once

#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmconvert.h"

struct VMExec_Checked
{
	// The engine entry (the EntryPoint of interpreted script functions): counts the call, pushes
	// a frame, copies the arguments in, runs the function and pops the frame again, also when an
	// exception leaves the interpreter.
	static int Exec(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret);
	// Runs the function of the top frame of the stack until its final return.
	static int ExecScriptFunc(VMFrameStack *stack, VMReturn *ret, int numret);
	// The result records of a call, from the RESULT words that follow it.
	static void FillReturns(const VMRegisters &reg, VMFrame *frame, VMReturn *returns, const VMOP *retval,
	                        int numret);
	// Stores the value named by regtype and regnum (a register, or a constant with REGT_KONST).
	static void SetReturn(const VMRegisters &reg, VMFrame *frame, VMReturn *ret, VM_UBYTE regtype,
	                      int regnum);
	static void DoCast(const VMRegisters &reg, const VMFrame *f, int a, int b, int cast);
	static double DoFLOP(int flop, double v);
};

struct VMExec_Unchecked
{
	static int Exec(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret);
	static int ExecScriptFunc(VMFrameStack *stack, VMReturn *ret, int numret);
	static void FillReturns(const VMRegisters &reg, VMFrame *frame, VMReturn *returns, const VMOP *retval,
	                        int numret);
	static void SetReturn(const VMRegisters &reg, VMFrame *frame, VMReturn *ret, VM_UBYTE regtype,
	                      int regnum);
	static void DoCast(const VMRegisters &reg, const VMFrame *f, int a, int b, int cast);
	static double DoFLOP(int flop, double v);
};
