// VM function objects and the call paths into them: VMCall for engine code, the first-call stub
// that picks a script function's final entry, and the "no JIT" seam that stub asks first.
// Frames are vmframe.cpp's, aborts and timing vmerrors.cpp's, the interpreter loops vmexec/'s.

#include "framework/scriptruntime/vm/vm.h"

#include <pthread.h>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"

EXTERN_CVAR(Bool, vm_jit);

namespace
{
	// Register totals from here on are refused native code.
	constexpr int JitRegisterLimit = 200;

	// First instruction words of bodies VMCall answers without a frame.
	constexpr uint32_t RetNothingFinal = VMEncode(OP_RET, RET_FINAL, REGT_NIL, 0).word;
	constexpr uint32_t RetIntKonst0Final = VMEncode(OP_RET, RET_FINAL, REGT_INT | REGT_KONST, 0).word;
} // namespace

TDynArray<VMFunction *> AllVMFunctions;
VMEntryFunc VMEngineEntry = VMExec_Unchecked::Exec;

// ---- function objects ----

VMFunction::VMFunction(FName name) : Name(name)
{
	AllVMFunctions.Push(this);
}

VMFunction::~VMFunction() = default;

void *VMFunction::operator new(size_t size)
{
	return ClassDataAllocator.Alloc(size);
}

void VMFunction::InitParamRegTypes()
{
	if ((VarFlags & VARF_Native) || Proto == nullptr) return;

	const TDynArray<PType *> &args = Proto->ArgumentTypes;
	size_t count = 0;
	for (unsigned i = 0; i < args.Size(); i++)
	{
		count += args[i] != nullptr ? args[i]->RegCount : 1;
	}
	uint8_t *regtypes = static_cast<uint8_t *>(ClassDataAllocator.Alloc(count > 0 ? count : 1));
	uint8_t *out = regtypes;
	for (unsigned i = 0; i < args.Size(); i++)
	{
		PType *type = args[i];
		if (type == nullptr)
		{
			*out++ = REGT_NIL;
		}
		else if (i < ArgFlags.Size() && (ArgFlags[i] & VARF_Out) && !(type->Flags & TypeFlag_Pointer))
		{
			// A reference argument travels as the address of the caller's variable.
			*out++ = REGT_POINTER;
		}
		else
		{
			for (int n = 0; n < type->RegCount; n++)
				*out++ = type->RegType;
		}
	}
	RegTypes = regtypes;
}

VMNativeFunction::VMNativeFunction(VMNativeCallFunc routine, FName name) : VMFunction(name)
{
	VarFlags = VARF_Native;
	EntryPoint = NativeEntry;
	NativeRoutine = routine;
}

VMScriptFunction::VMScriptFunction(FName name) : VMFunction(name)
{
	EntryPoint = FirstCall;
}

VMScriptFunction::~VMScriptFunction()
{
	// The string pool is constructed by AllocCode; a function whose code was never allocated has none.
	if (StringConstants != nullptr)
	{
		for (unsigned i = 0; i < NumKonstS; i++)
			StringConstants[i].~FString();
	}
}

void VMScriptFunction::AllocCode(int numops, int numkonstd, int numkonstf, int numkonsts, int numkonsta,
                                 int numlinenumbers)
{
	// Counts are kept in 16 bits (constants) and a signed int (code); the layout math is done in
	// size_t so that no product can wrap.
	auto count = [](int n) { return n > 0 ? size_t(n) : size_t(0); };
	size_t ops = count(numops), kd = count(numkonstd), kf = count(numkonstf), ks = count(numkonsts);
	size_t ka = count(numkonsta), lines = count(numlinenumbers);

	// The 4-byte parts come first; they are padded to 8 so that the doubles, strings and pointers
	// after them stay naturally aligned.
	size_t small = (ops + lines + kd) * 4;
	size_t smallPadded = (small + 7) & ~size_t(7);
	size_t total = smallPadded + (kf + ks + ka) * 8;
	char *mem = static_cast<char *>(ClassDataAllocator.Alloc(total > 0 ? total : 1));

	Code = ops > 0 ? reinterpret_cast<VMOP *>(mem) : nullptr;
	char *p = mem + ops * 4;
	LineTable = lines > 0 ? reinterpret_cast<VMLineEntry *>(p) : nullptr;
	p += lines * 4;
	IntConstants = kd > 0 ? reinterpret_cast<int *>(p) : nullptr;
	p = mem + smallPadded;
	FloatConstants = kf > 0 ? reinterpret_cast<double *>(p) : nullptr;
	p += kf * 8;
	StringConstants = ks > 0 ? reinterpret_cast<FString *>(p) : nullptr;
	for (size_t i = 0; i < ks; i++)
		new (&StringConstants[i]) FString;
	p += ks * 8;
	AddressConstants = ka > 0 ? reinterpret_cast<void **>(p) : nullptr;

	CodeSize = int(ops);
	LineCount = uint32_t(lines);
	NumKonstD = uint16_t(kd);
	NumKonstF = uint16_t(kf);
	NumKonstS = uint16_t(ks);
	NumKonstA = uint16_t(ka);
}

// ---- entry selection ----

int VMScriptFunction::FirstCall(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret)
{
	auto sfunc = static_cast<VMScriptFunction *>(func);
	if (sfunc->VarFlags & VARF_Abstract)
	{
		ThrowAbortException(X_OTHER, "attempt to call abstract function %s.",
		                    sfunc->PrintableName != nullptr ? sfunc->PrintableName : sfunc->Name.GetChars());
	}
	sfunc->PrepareFirstCall();
	return sfunc->EntryPoint(func, params, numparams, ret, numret);
}

void VMScriptFunction::PrepareFirstCall()
{
	if (VarFlags & VARF_Abstract) return;

	if (vm_jit != nullptr && vm_jit->GetValue() && !NeverJit)
	{
		int regs = NumRegD + NumRegF + NumRegS + NumRegA;
		if (regs < JitRegisterLimit)
		{
			VMEntryFunc native = JitService->CompileFunction(this);
			if (native != nullptr)
			{
				EntryPoint = native;
				return;
			}
		}
		else
		{
			Printf("\034I%s is using too many registers (%d of max %d)! Function will not use native code.\n",
			       PrintableName != nullptr ? PrintableName : Name.GetChars(), regs, JitRegisterLimit);
		}
	}
	EntryPoint = VMEngineEntry;
}

// ---- call nesting ----

constinit thread_local int VMCallDepth = 0;
constinit thread_local uintptr_t VMStackFloor = UINTPTR_MAX;

namespace
{
	// What a native called at the deepest script call, and the abort's own unwinding, may still
	// need of the machine stack.
	constexpr size_t StackReserve = 256 * 1024;

	uintptr_t ThreadStackFloor()
	{
		pthread_attr_t attr;
		if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
		void *low = nullptr;
		size_t size = 0;
		const int got = pthread_attr_getstack(&attr, &low, &size);
		pthread_attr_destroy(&attr);
		if (got != 0 || size <= StackReserve * 2) return 0;
		return uintptr_t(low) + StackReserve;
	}

	const char *NameOf(VMFunction *func)
	{
		return func->PrintableName != nullptr ? func->PrintableName : func->Name.GetChars();
	}

	[[noreturn]] void RefuseForTheStack(VMFunction *callee)
	{
		ThrowAbortException(X_OTHER, "Calls nest too deep for the machine stack: the call of %s is refused.",
		                    NameOf(callee));
	}
} // namespace

void VMCheckCallNesting(VMFunction *callee)
{
	if (VMStackFloor == UINTPTR_MAX) VMStackFloor = ThreadStackFloor();
	const bool tooMany = VMCallDepth > VMMaxCallDepth;
	if (!tooMany && VMStackPointer() >= VMStackFloor) return;
	VMCallDepth--;
	if (tooMany)
		ThrowAbortException(X_OTHER, "Calls nest more than %d deep: the call of %s is refused.",
		                    VMMaxCallDepth, NameOf(callee));
	RefuseForTheStack(callee);
}

void VMCheckMachineStack(VMFunction *callee)
{
	if (VMStackFloor == UINTPTR_MAX) VMStackFloor = ThreadStackFloor();
	if (VMStackPointer() < VMStackFloor) RefuseForTheStack(callee);
}

// ---- calls from engine code ----

int VMCall(VMFunction *func, VMValue *params, int numparams, VMReturn *results, int numresults)
{
	if (func->VarFlags & VARF_Native)
	{
		return static_cast<VMNativeFunction *>(func)->NativeRoutine(params, numparams, results, numresults);
	}

	auto sfunc = static_cast<VMScriptFunction *>(func);
	if (sfunc->Code == nullptr) return 0;

	// Empty virtual callbacks are common; answering them here saves a frame per call.
	uint32_t first = sfunc->Code[0].word;
	if (first == RetNothingFinal) return 0;
	if (first == RetIntKonst0Final && sfunc->IntConstants != nullptr)
	{
		if (numresults <= 0) return 0;
		results[0].SetInt(sfunc->IntConstants[0]);
		return 1;
	}

	// Engine code entered from script code (an action that sets its own state) nests without
	// being counted.
	if (VMStackPointer() < VMStackFloor) VMCheckMachineStack(func);
	if (VMTimeIsKept())
	{
		VMCycleStart();
		int written = func->EntryPoint(func, params, numparams, results, numresults);
		VMCycleStop();
		return written;
	}
	return func->EntryPoint(func, params, numparams, results, numresults);
}

int VMCallWithDefaultArgs(VMFunction *func, TDynArray<VMValue> &params, VMReturn *results, int numresults)
{
	unsigned defaults = func->DefaultArgs.Size();
	unsigned given = params.Size();
	if (given < defaults)
	{
		params.Resize(defaults);
		for (unsigned i = given; i < defaults; i++)
		{
			params[i] = static_cast<const VMValue &>(func->DefaultArgs[i]);
		}
	}
	return VMCall(func, params.Data(), int(params.Size()), results, numresults);
}
