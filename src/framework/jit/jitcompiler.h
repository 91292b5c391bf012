// The per-function code generator of the script JIT: the compile driver, the register and frame
// model, calls and one emitter per opcode family (jitcompiler.cpp, jitemit*.cpp). Only the JIT's
// own units include it: asmjit's headers stay out of the rest of the engine.
#pragma once

#include <exception>
#include <vector>

#include <asmjit/x86.h>

#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/fstring.h"

// An asmjit error: ends the compile at once (see ThrowingErrorHandler).
class AsmJitException : public std::exception
{
public:
	AsmJitException(asmjit::Error error, const char *message) : Error(error), Message(message) {}
	const char *what() const noexcept override { return Message.GetText(); }

	asmjit::Error Error;
	FString Message;
};

class ThrowingErrorHandler : public asmjit::ErrorHandler
{
public:
	void handleError(asmjit::Error err, const char *message, asmjit::BaseEmitter *origin) override;
};

struct VMJitLineRecord
{
	int64_t NativeOffset = 0;
	int Line = -1;
	asmjit::Label Label;
};

struct VMJitLabelEntry
{
	asmjit::BaseNode *InsertionPoint = nullptr;
	asmjit::Label Label;
	bool Created = false;
};

// An opcode, cast or function the JIT does not compile: the function stays on the interpreter
// without the error report of a real compile failure.
class VMJitDeclined : public std::exception
{
public:
	explicit VMJitDeclined(FString what) : Text(what) {}
	const char *what() const noexcept override { return Text.GetText(); }
	FString Text;
};

class VMJitCompiler
{
public:
	// With `annotate` the code gets the listing's comments and named registers; without it (the
	// default unless the holder has a logger) it is the same code, unnamed.
	VMJitCompiler(asmjit::CodeHolder *code, VMScriptFunction *sfunc);
	VMJitCompiler(asmjit::CodeHolder *code, VMScriptFunction *sfunc, bool annotate);

	// Emits the whole function; returns its function node (finalised).
	asmjit::FuncNode *GenerateCode();

	std::vector<VMJitLineRecord> LineInfo;
	// Set by GenerateCode: the code is the body that VMJit_RunFullFrame runs on a pushed frame.
	bool FullFrame() const { return fullFrame; }
	// Set by GenerateCode: the body calls natives directly, so it runs under VMJit_RunGuarded
	// (or VMJit_RunFullFrame), which gives it the site slot those calls mark.
	bool HasDirectCalls() const { return hasDirectCalls; }
	asmjit::x86::Compiler cc;
	asmjit::CodeHolder *Code;

private:
	using Gp = asmjit::x86::Gp;
	using Xmm = asmjit::x86::Xmm;
	using Mem = asmjit::x86::Mem;
	using Label = asmjit::Label;

	void Setup();
	void SetupFullVMFrame();
	void SetupSimpleFrame();
	void EmitOpcode();
	void BindLabels();

	// ---- registers, frames, stubs ----
	struct TempPool
	{
		const char *Prefix;
		int Kind; // 0 int32, 1 int64, 2 intptr, 3 xmm sd, 4 xmm ss, 5 xmm pd
		std::vector<asmjit::x86::Reg> Regs;
		int Count = 0;
	};
	asmjit::x86::Reg TakeTemp(TempPool &pool);
	Gp TempDword() { return TakeTemp(PoolDword).as<Gp>(); }
	Gp TempQword() { return TakeTemp(PoolQword).as<Gp>(); }
	Gp TempPtr() { return TakeTemp(PoolPtr).as<Gp>(); }
	Xmm TempXmmSd() { return TakeTemp(PoolXmmSd).as<Xmm>(); }
	Xmm TempXmmSs() { return TakeTemp(PoolXmmSs).as<Xmm>(); }
	Gp ResultDword() { return TakeTemp(PoolResultDword).as<Gp>(); }
	Gp ResultPtr() { return TakeTemp(PoolResultPtr).as<Gp>(); }
	Xmm ResultXmmSd() { return TakeTemp(PoolResultXmmSd).as<Xmm>(); }
	void ResetTemps();

	Gp SourceRegD(int src, int dst);
	Gp SourceRegA(int src, int dst);
	Xmm SourceRegF(int src, int dst);

	// Gives the call's argument at `index` a constant through a register shared by every call of
	// the function, set just before the call.
	void SetImmArg(asmjit::InvokeNode *call, int index, int32_t value);
	void SetImmArg(asmjit::InvokeNode *call, int index, const void *pointer);
	void SetSharedArg(asmjit::InvokeNode *call, int index, const asmjit::Imm &value, bool pointer);
	// After a test or compare: jumps, when the zero flag is set, to the out-of-line call of an
	// abort helper (`helper(first, sfunc, currentLine)`, which never returns); one stub for each
	// helper, first argument and line.
	void JumpToThrowStub(int reason);
	void JumpToStub(const void *helper, uint64_t first, bool firstIsPointer);
	void AssembleThrowStubs();
	void EmitNullCheck(int a, int reason);
	void EmitAbortCall(int reason);
	void EnsureVMFrame();
	Gp CallReturnsArea();
	Mem ScratchArea();
	void EmitPopFrame();
	Label LabelOf(int index);
	int CurrentIndex() const { return int(pc - sfunc->Code); }

	// Calls of engine helpers: target address, signature, the bound argument registers.
	asmjit::InvokeNode *Call(const void *target, const asmjit::FuncSignature &sig);

	// ---- emitter families ----
	void EmitLoad(int op);
	void EmitStore(int op);
	void EmitMove(int op);
	void EmitCast(int op);
	void EmitControl(int op);
	void EmitReturn(int op);
	void EmitString(int op);
	void EmitInt(int op);
	void EmitIntCompare(int op);
	void EmitFloat(int op);
	void EmitFloatCompare(int op);
	void EmitVector(int op);
	void EmitPointer(int op);
	void EmitCall(int op);
	void EmitVMCall(Gp func, VMFunction *known);
	// The native's direct form called with its arguments in machine registers, when its
	// signature is exactly what the call's parameters and results make; false leaves the call to
	// EmitVMCall.
	bool EmitDirectCall(VMFunction *target);
	void EmitBound(Gp size);

	Gp KonstD(int index);
	Xmm KonstF(int index);
	Gp KonstA(int index);
	Gp StringKonstAddress(int index);
	// A float register's frame slot, for helpers that take the registers by address.
	Mem FrameF(int index);
	// Jumps to the instruction after the compare's JMP when test differs from the check bit.
	void EmitCompareJump(Gp test);
	void SpillVector(Mem area, int first, int count);
	void LoadVector(Mem area, int first, int count);
	[[noreturn]] void Decline(const char *what);

	VMScriptFunction *sfunc;
	const int *konstd;
	const double *konstf;
	const FString *konsts;
	void *const *konsta;

	asmjit::FuncNode *func = nullptr;
	Gp argFunc, argArgs, argNumArgs, argRet, argNumRet, argSite;
	bool hasDirectCalls = false;
	// A VM register's virtual register is made at its first use, with its start value (zero, its
	// argument or its frame slot) set at the function's start. Every register of the frame made
	// and zeroed up front gave the allocator registers the code never reads: each of them is
	// work in its liveness and in every assignment of the whole function.
	enum RegisterBankKind
	{
		BankD,
		BankF,
		BankS,
		BankA
	};
	template <typename R, RegisterBankKind Kind> class RegisterBank
	{
	public:
		explicit RegisterBank(VMJitCompiler *owner) : Owner(owner) {}
		R operator[](int index)
		{
			if (!Regs[size_t(index)].isValid()) Owner->MakeRegister(Kind, index);
			return Regs[size_t(index)];
		}
		std::vector<R> Regs;

	private:
		VMJitCompiler *Owner;
	};
	void MakeRegister(RegisterBankKind bank, int index);
	RegisterBank<Gp, BankD> regD{this};
	RegisterBank<Xmm, BankF> regF{this};
	RegisterBank<Gp, BankS> regS{this};
	RegisterBank<Gp, BankA> regA{this};
	// Where the registers' start values go: after the frame's setup, before the first line.
	asmjit::BaseNode *registerInitCursor = nullptr;
	// The argument slot each register of the simple frame takes its start value from, or -1.
	std::vector<int> argSlotD, argSlotF, argSlotA;

	TempPool PoolDword{"tmpDword", 0, {}, 0};
	TempPool PoolQword{"tmpQword", 1, {}, 0};
	TempPool PoolPtr{"tmpPtr", 2, {}, 0};
	TempPool PoolXmmSd{"tmpXmmSd", 3, {}, 0};
	TempPool PoolXmmSs{"tmpXmmSs", 4, {}, 0};
	TempPool PoolXmmPd{"tmpXmmPd", 5, {}, 0};
	TempPool PoolResultDword{"resultDword", 0, {}, 0};
	TempPool PoolResultPtr{"resultPtr", 2, {}, 0};
	TempPool PoolResultXmmSd{"resultXmmSd", 3, {}, 0};

	bool fullFrame = false;
	Gp stack;
	Gp vmframe;
	bool vmframeReady = false;
	asmjit::BaseNode *simpleFrameCursor = nullptr;
	asmjit::BaseNode *functionStartCursor = nullptr;
	Gp callReturns;
	bool callReturnsCreated = false;
	Mem scratch;
	bool scratchCreated = false;

	int OffsetParams = 0, OffsetF = 0, OffsetS = 0, OffsetA = 0, OffsetD = 0, OffsetExtra = 0;

	std::vector<VMJitLabelEntry> labels;
	// The stubs are assembled after the register allocation, after the function's code: they take
	// constants alone and never return, so the allocator has nothing to give them, and a call,
	// a label and its block each for every null check and division were a large share of its
	// work.
	// Until then each check's jump is bytes the allocator passes over (a JZ to nowhere), aimed at
	// its stub once the stubs are assembled.
	struct ThrowStub
	{
		const void *Helper;
		uint64_t First;
		bool FirstIsPointer;
		int Line;
	};
	struct StubJump
	{
		// Bound right after the jump, whose 32-bit displacement ends there.
		Label After;
		size_t Stub;
	};
	std::vector<ThrowStub> throwStubs;
	std::vector<StubJump> stubJumps;
	// The parameters stored since the calls that will take them, innermost last: each was
	// written into its argument slot when it was reached, as the interpreter writes them.
	struct PendingParam
	{
		const VMOP *Op;
		int Slots;
	};
	std::vector<PendingParam> ParamOpcodes;
	int ParamSlots = 0;
	void EmitParam();
	Mem FrameRegister(int type, int r);
	// Loads a result the callee wrote into the frame back into the register the code keeps it in.
	void LoadResultFromFrame(int type, int r);
	const VMOP *pc = nullptr;
	int op = 0;
	int currentLine = -1;
	// Names and comments are read only by a listing or a failure's log. Formatting them for every
	// instruction of every function was a large share of the compile that start-up makes of
	// each script function, so a compile nobody lists leaves them out.
	bool annotate;
	void Comment(const char *text)
	{
		if (annotate) cc.comment(text);
	}
	const char *Name(const char *name) const { return annotate ? name : nullptr; }
	template <typename Make, typename... Args> auto NewReg(Make make, Args... args)
	{
		if (!annotate) return make();
		return make(args...);
	}
	template <typename... Args> Gp NewInt32(Args... args)
	{
		return NewReg([this](auto... a) { return cc.newInt32(a...); }, args...);
	}
	template <typename... Args> Gp NewInt64(Args... args)
	{
		return NewReg([this](auto... a) { return cc.newInt64(a...); }, args...);
	}
	template <typename... Args> Gp NewIntPtr(Args... args)
	{
		return NewReg([this](auto... a) { return cc.newIntPtr(a...); }, args...);
	}
	template <typename... Args> Xmm NewXmmSd(Args... args)
	{
		return NewReg([this](auto... a) { return cc.newXmmSd(a...); }, args...);
	}
	template <typename... Args> Xmm NewXmmSs(Args... args)
	{
		return NewReg([this](auto... a) { return cc.newXmmSs(a...); }, args...);
	}
	template <typename... Args> Xmm NewXmmPd(Args... args)
	{
		return NewReg([this](auto... a) { return cc.newXmmPd(a...); }, args...);
	}
	// Registers for the calls' constant arguments, by argument position and width (see SetImmArg).
	Gp immArgs[8][2];
};
