// The script VM's function objects, argument and result slots, frames and the call entry.
// Natives (vmnatives.h) and the builder (vmbuilder.h) create these functions, the interpreters in
// vmexec/ run them on the frame stack declared here, and engine code calls any of them through VMCall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/vm/vmops.h"

class PType;
class PPrototype;
class VMFunction;
class VMScriptFunction;
class VMFrameStack;
struct VMFrame;
struct VMValue;
struct VMReturn;
struct VMConstantNativeCall;

// {type, offset} of a local or field that needs construction and destruction: the list that
// PType::SetDefaultValue appends to (the same aliases as in dobjtype.h).
using FTypeAndOffset = std::pair<PType *, int>;
using FSpecialInitList = TDynArray<FTypeAndOffset>;

// How a function is entered: from VMCall, from the interpreter's CALL, or from JIT code.
using VMEntryFunc = int (*)(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret);
// The fixed signature of every native's VM wrapper: returns the number of results written.
using VMNativeCallFunc = int (*)(VMValue *params, int numparams, VMReturn *ret, int numret);

// One 8-byte argument slot. It carries no type: the callee's register type for the slot says what
// it holds. An int lives in the low 4 bytes; a string slot points at an FString the caller owns.
struct VMValue
{
	union
	{
		int32_t i;
		double f;
		const FString *sp;
		void *a;
		uint64_t bits;
	};

	VMValue() : bits(0) {}
	VMValue(int v) : bits(0) { i = v; }
	VMValue(double v) : f(v) {}
	VMValue(const FString *s) : sp(s) {}
	VMValue(const void *p) : a(const_cast<void *>(p)) {}
	VMValue(std::nullptr_t) : a(nullptr) {}
};
static_assert(sizeof(VMValue) == 8);

// One stored default argument; Type is 128 when the argument has no default.
struct VMTypedValue : VMValue
{
	uint8_t Type = 128;

	VMTypedValue() = default;
	VMTypedValue(const VMValue &value, uint8_t type) : VMValue(value), Type(type) {}
};

// One result slot, filled by the callee in the value's natural form at Location. RegType is what
// the caller expects (0 int, 1 float, 2 string, 3 pointer); the checked interpreter verifies it.
struct VMReturn
{
	void *Location = nullptr;
	VM_UBYTE RegType = 0;

	VMReturn() = default;
	VMReturn(int *loc) : Location(loc), RegType(0) {}
	VMReturn(double *loc) : Location(loc), RegType(1) {}
	VMReturn(FString *loc) : Location(loc), RegType(2) {}
	VMReturn(void **loc) : Location(loc), RegType(3) {}

	void SetInt(int v) const { *static_cast<int *>(Location) = v; }
	void SetFloat(double v) const { *static_cast<double *>(Location) = v; }
	// count consecutive doubles (2, 3 or 4 for vectors and quaternions).
	void SetVector(const double *v, int count) const
	{
		double *out = static_cast<double *>(Location);
		for (int n = 0; n < count; n++)
			out[n] = v[n];
	}
	void SetString(const FString &v) const { *static_cast<FString *>(Location) = v; }
	void SetPointer(void *v) const { *static_cast<void **>(Location) = v; }
};

// One line-table entry: the first instruction of a statement and its source line.
struct VMLineEntry
{
	uint16_t InstructionIndex;
	uint16_t LineNumber;
};

// Every function object lives in the class-data arena: `new` takes its storage there and
// `delete` only runs the destructor, the arena being released as a whole at shutdown.
class VMFunction
{
public:
	explicit VMFunction(FName name = NAME_None);
	virtual ~VMFunction();
	VMFunction(const VMFunction &) = delete;
	VMFunction &operator=(const VMFunction &) = delete;

	static void *operator new(size_t size);
	static void operator delete(void *) noexcept {}

	// Builds RegTypes from Proto and ArgFlags; natives and functions without a prototype keep none.
	void InitParamRegTypes();

	uint8_t AmbiguousSelf = 0;
	uint8_t ImplicitArgs = 0; // 0 static, 1 method (self), 3 action function
	uint32_t VarFlags = 0;    // VARF_ bits (symbols.h): native, variable arguments, abstract
	uint32_t VirtualIndex = ~0u;
	FName Name = NAME_None;
	uint8_t *RegTypes = nullptr;
	TDynArray<VMTypedValue> DefaultArgs;
	const char *QualifiedName = nullptr;
	const char *PrintableName = nullptr;
	PPrototype *Proto = nullptr;
	TDynArray<uint32_t> ArgFlags; // 0x800: out (reference) argument
	VMEntryFunc EntryPoint = nullptr;
	// Reads user variables through the state's owner: unsafe as the action of a weapon or item
	// state that runs on another actor.
	bool Unsafe = false;
};

// Every function ever constructed, in order of construction.
extern TDynArray<VMFunction *> AllVMFunctions;

class VMNativeFunction : public VMFunction
{
public:
	VMNativeFunction() : VMNativeFunction(nullptr, NAME_None) {}
	VMNativeFunction(VMNativeCallFunc routine, FName name);

	// The entry when a native is reached through EntryPoint (from the interpreter or the JIT):
	// keeps native time out of VM time and adds the native's "Called from" line to an abort.
	static int NativeEntry(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret);

	VMNativeCallFunc NativeRoutine = nullptr;
	void *DirectCall = nullptr; // the same operation with plain parameters, or null
};

class VMScriptFunction : public VMFunction
{
public:
	explicit VMScriptFunction(FName name = NAME_None);
	~VMScriptFunction() override;

	// One block from the class-data arena for the code, line table and the four constant pools;
	// strings are constructed empty, everything else is left for the builder to fill.
	void AllocCode(int numops, int numkonstd, int numkonstf, int numkonsts, int numkonsta,
	               int numlinenumbers);

	// The first EntryPoint of every script function: picks the final entry and calls it.
	static int FirstCall(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret);
	// Chooses JIT code or the interpreter once; abstract functions keep the stub.
	void PrepareFirstCall();

	// Room for a local in the frame's extra area; returns its offset there.
	int AllocExtraStack(PType *type);
	void InitExtra(void *addr);
	void DestroyExtra(void *addr);

	// Source line of an instruction, -1 when the function has no line table.
	int PCToLine(const VMOP *pc);
	// An abort raised at an instruction of this function, with its "Called from" line.
	[[noreturn]] void ThrowAbortAt(const VMOP *pc, int reason, const char *moreinfo, ...)
	    __attribute__((format(printf, 4, 5)));

	VMOP *Code = nullptr;
	VMLineEntry *LineTable = nullptr;
	FString SourceFile;
	int *IntConstants = nullptr;
	double *FloatConstants = nullptr;
	FString *StringConstants = nullptr;
	void **AddressConstants = nullptr;
	int ExtraSpace = 0;
	int CodeSize = 0;
	uint32_t LineCount = 0;
	uint32_t FrameSize = 0;
	uint8_t NumRegD = 0;
	uint8_t NumRegF = 0;
	uint8_t NumRegS = 0;
	uint8_t NumRegA = 0;
	uint16_t NumKonstD = 0;
	uint16_t NumKonstF = 0;
	uint16_t NumKonstS = 0;
	uint16_t NumKonstA = 0;
	uint16_t MaxParam = 0;
	uint8_t NumArgRegs = 0;
	FSpecialInitList SpecialInits; // extra-area locals needing construction
	bool NeverJit = false;
	// Set when the code only calls a native with constant arguments (vmconstantcall.h).
	const VMConstantNativeCall *ConstantCall = nullptr;

	// How the interpreter pushes this function's frame, worked out on its first frame, since every
	// call would otherwise redo it from the counts above; the counts are final once a function has
	// run. FrameBytes is the frame's size rounded up to 16, 0 until then. ArgCopy names the common
	// argument shapes that need no walk over the register types (General until FrameBytes is set).
	enum : uint8_t
	{
		ArgCopy_General,
		ArgCopy_None,
		ArgCopy_OneInt,
		ArgCopy_OnePointer
	};
	uint32_t FrameBytes = 0;
	uint8_t ArgCopy = ArgCopy_General;
	bool FrameNeedsInit = false; // string registers or extra locals to construct
	uint64_t FrameCounts = 0;    // the frame header's register counts and MaxParam, NumParam 0
	// Byte offsets of the float, string, address and int banks from the frame's start.
	uint32_t FrameOffsetF = 0, FrameOffsetS = 0, FrameOffsetA = 0, FrameOffsetD = 0;
	// The frame size from the counts (never below FrameSize), rounded up to 16.
	size_t ComputeFrameBytes() const;
	// Fills the layout fields above from the counts; returns the frame size.
	size_t PrepareFrameLayout();
};

// ---- frames ----

// One activation: a 24-byte header, then (from 32 bytes in) the outgoing argument slots and the
// float, string, address and int registers, then the extra area for locals needing construction.
struct VMFrame
{
	VMFrame *Parent;
	VMScriptFunction *Func;
	uint8_t NumRegD;
	uint8_t NumRegF;
	uint8_t NumRegS;
	uint8_t NumRegA;
	uint16_t MaxParam;
	uint16_t NumParam; // argument slots pushed so far for the next outgoing call

	static constexpr int HeaderSize = 32;

	// Bytes of a frame with these counts; computed in int so that 255 registers cannot wrap.
	static int FrameSize(int numregd, int numregf, int numregs, int numrega, int maxparam, int extraspace);
	// Offset of the extra area from the frame start.
	static int ExtraOffset(int numregd, int numregf, int numregs, int numrega, int maxparam);

	VMValue *GetParam() const
	{
		return reinterpret_cast<VMValue *>(reinterpret_cast<char *>(const_cast<VMFrame *>(this)) +
		                                   HeaderSize);
	}
	double *GetRegF() const { return reinterpret_cast<double *>(GetParam() + MaxParam); }
	FString *GetRegS() const { return reinterpret_cast<FString *>(GetRegF() + NumRegF); }
	void **GetRegA() const { return reinterpret_cast<void **>(GetRegS() + NumRegS); }
	int *GetRegD() const { return reinterpret_cast<int *>(GetRegA() + NumRegA); }
	void *GetExtra() const
	{
		return reinterpret_cast<char *>(const_cast<VMFrame *>(this)) +
		       ExtraOffset(NumRegD, NumRegF, NumRegS, NumRegA, MaxParam);
	}

	// Every string register becomes the empty string (the frame memory was zeroed).
	void InitRegS();
	void DestroyRegS();
};
static_assert(sizeof(VMFrame) == 24);
// AllocFrame writes the counts, MaxParam and NumParam as one word.
static_assert(offsetof(VMFrame, NumRegD) == 16 && offsetof(VMFrame, NumParam) == 22);

// A thread's stack of frames, carved upwards from a chain of blocks that are recycled, not freed.
class VMFrameStack
{
public:
	struct BlockHeader
	{
		BlockHeader *Next;
		VMFrame *LastFrame; // newest frame in this block, null when none
		char *FreeSpace;    // first free byte
		int BlockSize;      // bytes of the whole block, header included

		static constexpr int HeaderSize = 32; // frames start at the first 16-byte boundary from here
		char *Start() { return reinterpret_cast<char *>(this); }
		char *FirstFrame()
		{
			return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(this) + HeaderSize + 15) &
			                                ~uintptr_t(15));
		}
	};

	VMFrameStack() = default;
	~VMFrameStack();
	VMFrameStack(const VMFrameStack &) = delete;
	VMFrameStack &operator=(const VMFrameStack &) = delete;

	// Pushes a zeroed frame of size bytes (rounded up to 16) linked to the current top frame.
	VMFrame *Alloc(int size);
	// Pushes and initialises a frame for the function (registers counts, strings, extra locals).
	// Every script call does this, so the common case (room in the current block) is inline.
	VMFrame *AllocFrame(VMScriptFunction *func);
	// Pops the newest frame; returns its parent, or null when the stack is (now) empty. Inline for
	// the common case: nothing to destroy and the parent in the same block.
	VMFrame *PopFrame();
	VMFrame *TopFrame() const { return Blocks != nullptr ? Blocks->LastFrame : nullptr; }

	// The out-of-line remainders of AllocFrame and PopFrame: a new or recycled block, strings and
	// extra locals to destroy, a parent in an older block, an empty stack.
	VMFrame *AllocFrameSlow(VMScriptFunction *func, size_t size);
	VMFrame *PopFrameSlow();

	BlockHeader *Blocks = nullptr;     // in use, newest first
	BlockHeader *FreeBlocks = nullptr; // kept for reuse
};

// The calling thread's stack, created empty on first use and destroyed at thread exit.
VMFrameStack *VMGetThreadFrameStack();

// The string arguments of a call, for VMCopyParamsToFrame: they are copied in a pass of their own
// so that the common pass over the other arguments makes no call.
void VMCopyStringParamsToFrame(const VMValue *values, VMFrame *frame, int slots);

// Copies a call's arguments into the registers of its new frame, whose banks the caller has
// already worked out, walking the function's first NumArgRegs register types. The caller supplies
// exactly that many slots; count only keeps a short array from being overread.
inline void VMCopyArgsToBanks(const VMValue *values, int count, const VMScriptFunction *func, VMFrame *frame,
                              int32_t *regd, double *regf, void **rega)
{
	// Most calls pass nothing, a single int or a single pointer (self): no walk for them.
	switch (func->ArgCopy)
	{
	case VMScriptFunction::ArgCopy_None:
		return;
	case VMScriptFunction::ArgCopy_OneInt:
		if (count > 0) regd[0] = values[0].i;
		return;
	case VMScriptFunction::ArgCopy_OnePointer:
		if (count > 0) rega[0] = values[0].a;
		return;
	default:
		break;
	}
	const uint8_t *types = func->RegTypes;
	if (types == nullptr) return;

	// Never read more slots than the caller passed, nor fill a register the frame does not have.
	const int slots = func->NumArgRegs < count ? func->NumArgRegs : count;
	int d = 0, f = 0, a = 0;
	bool strings = false;
	for (int i = 0; i < slots; i++)
	{
		switch (types[i])
		{
		case REGT_INT:
			if (d < frame->NumRegD) regd[d++] = values[i].i;
			break;
		case REGT_FLOAT:
			if (f < frame->NumRegF) regf[f++] = values[i].f;
			break;
		case REGT_STRING:
			strings = true;
			break;
		default:
			// Pointers, and arguments of a missing type, travel as plain addresses.
			if (a < frame->NumRegA) rega[a++] = values[i].a;
			break;
		}
	}
	if (strings) VMCopyStringParamsToFrame(values, frame, slots);
}

// The same for a frame of which only the address is known.
inline void VMCopyParamsToFrame(const VMValue *values, VMFrame *frame, int count)
{
	VMCopyArgsToBanks(values, count, frame->Func, frame, frame->GetRegD(), frame->GetRegF(),
	                  frame->GetRegA());
}

inline VMFrame *VMFrameStack::AllocFrame(VMScriptFunction *func)
{
	// The frame is at least as large as the function's register counts say, so that a stale or
	// hand-made FrameSize can never let the registers run past the frame.
	size_t size = func->FrameBytes;
	if (size == 0) size = func->PrepareFrameLayout();

	BlockHeader *block = Blocks;
	if (block == nullptr || size > size_t(block->Start() + block->BlockSize - block->FreeSpace))
	{
		return AllocFrameSlow(func, size);
	}
	auto frame = reinterpret_cast<VMFrame *>(block->FreeSpace);
	frame->Parent = block->LastFrame;
	frame->Func = func;
	// The counts, MaxParam and a NumParam of 0 are one word, made when the size was, and the
	// header's tail is padding: only the registers past it need clearing.
	memcpy(reinterpret_cast<char *>(frame) + offsetof(VMFrame, NumRegD), &func->FrameCounts, 8);
	memset(reinterpret_cast<char *>(frame) + sizeof(VMFrame), 0, VMFrame::HeaderSize - sizeof(VMFrame));
	// Frames are 16-byte aligned and sized, so short ones are zeroed in a few stores instead of a
	// library call, which costs more than the rest of pushing a small frame. The empty asm keeps
	// the compiler from turning the loop back into that call.
	if (size <= 256)
	{
		typedef long long Zero16 __attribute__((vector_size(16)));
		Zero16 *p = reinterpret_cast<Zero16 *>(reinterpret_cast<char *>(frame) + VMFrame::HeaderSize);
		Zero16 *const end = reinterpret_cast<Zero16 *>(reinterpret_cast<char *>(frame) + size);
		while (p < end)
		{
			*p++ = Zero16{};
			asm("" : "+r"(p));
		}
	}
	else
	{
		memset(reinterpret_cast<char *>(frame) + VMFrame::HeaderSize, 0, size - VMFrame::HeaderSize);
	}
	block->FreeSpace += size;
	block->LastFrame = frame;
	if (func->FrameNeedsInit)
	{
		if (func->NumRegS != 0) frame->InitRegS();
		if (func->SpecialInits.Size() > 0) func->InitExtra(frame->GetExtra());
	}
	return frame;
}

inline VMFrame *VMFrameStack::PopFrame()
{
	BlockHeader *block = Blocks;
	if (block == nullptr || block->LastFrame == nullptr) return nullptr;
	VMFrame *frame = block->LastFrame;
	if (frame->NumRegS != 0 || (frame->Func != nullptr && frame->Func->SpecialInits.Size() > 0))
	{
		return PopFrameSlow();
	}
	// Frames are carved upwards from a block's first frame, so any frame above that one has its
	// parent right below it in the same block; only the first frame's parent is elsewhere (in an
	// older block) or absent (the bottom frame: the block is then reset to empty).
	VMFrame *parent = frame->Parent;
	char *first = block->FirstFrame();
	if (reinterpret_cast<char *>(frame) == first)
	{
		if (parent != nullptr)
		{
			return PopFrameSlow();
		}
		block->LastFrame = nullptr;
		block->FreeSpace = first;
		return nullptr;
	}
	block->LastFrame = parent;
	block->FreeSpace = reinterpret_cast<char *>(frame);
	return parent;
}

// Pops every frame of the calling thread's stack (error recovery after an abort).
void VMPopAllFrames();

// ---- calls ----

// Calls any function from engine code with exactly its argument slots (implicit arguments first)
// and as many result slots as wanted (0 with null is fine); returns the number of results written.
int VMCall(VMFunction *func, VMValue *params, int numparams, VMReturn *results, int numresults);
// The same, after appending the stored default of every argument slot the caller left out.
int VMCallWithDefaultArgs(VMFunction *func, TDynArray<VMValue> &params, VMReturn *results, int numresults);

// ---- call nesting ----

// Calls from script code to script functions that have not returned yet, on this thread. The
// interpreter's CALL and compiled code's calls count them alike, so a recursion without end
// aborts at the same call with the JIT on or off instead of overflowing the machine stack. Calls
// from engine code are not counted: they start no recursion of their own.
constexpr int VMMaxCallDepth = 10000;
extern constinit thread_local int VMCallDepth;
// No call from script code starts below this machine-stack address: calls that pass through
// natives, or compiled frames larger than most, can use the stack up before the count does.
// The first counted call on a thread finds it.
extern constinit thread_local uintptr_t VMStackFloor;

inline uintptr_t VMStackPointer()
{
	uintptr_t sp;
	asm("mov %%rsp, %0" : "=r"(sp));
	return sp;
}

// A counted call found the nesting too deep, or the thread's stack floor not yet known: aborts
// the script with the callee's name, undoing the call's count, or sets the floor and returns.
void VMCheckCallNesting(VMFunction *callee);
// The same for a call from engine code, which is not counted: only the machine stack is checked.
void VMCheckMachineStack(VMFunction *callee);

// Counts a call from script code to the script function `callee`, before it is entered; each
// counted call that returns or is left by an exception is uncounted by VMLeaveScriptCall.
inline void VMEnterScriptCall(VMFunction *callee)
{
	if (++VMCallDepth > VMMaxCallDepth || VMStackPointer() < VMStackFloor) VMCheckCallNesting(callee);
}
inline void VMLeaveScriptCall()
{
	VMCallDepth--;
}

// The engine entries VMExec_Unchecked::Exec and VMExec_Checked::Exec live with the interpreter
// (vmexec/vmexec.h): each counts the call, pushes a frame, copies the arguments in, runs the loop
// and pops the frame again, also when an exception passes.

// The entry of script functions that run in the interpreter; chosen by VMSelectEngine.
extern VMEntryFunc VMEngineEntry;
