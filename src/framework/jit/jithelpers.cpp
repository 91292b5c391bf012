// The engine functions compiled code calls. Aborts raised here carry the "Called from" lines of
// the compiled frames on the native stack, as the interpreter's handlers carry theirs.

#include "framework/jit/jithelpers.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <strings.h>

#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmconvert.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/utility/detmath.h"
#include "framework/utility/engineerrors.h"

namespace
{
	// The message is printed where the abort starts, as the interpreter prints it in the
	// innermost frame; each compiled frame the abort leaves adds its line.
	[[noreturn]] void Rethrow(CVMAbortException &err, VMScriptFunction *caller, int line)
	{
		err.PrintMessageOnce();
		VMAbortTrace.AppendFormat("Called from %s at %s, line %d\n",
		                          caller->PrintableName != nullptr ? caller->PrintableName
		                                                           : caller->Name.GetChars(),
		                          caller->SourceFile.GetText(), line);
		// A bare throw passes on the exception being handled, so this may run only inside a catch
		// block; with no exception in flight it would end in std::terminate.
		throw;
	}
} // namespace

VMFrameStack *VMJit_AllocFrame(VMScriptFunction *func, VMValue *args, int numargs)
{
	VMFrameStack *stack = VMGetThreadFrameStack();
	VMFrame *frame = stack->AllocFrame(func);
	// The frame is already pushed when the parameters are copied, and VMJit_RunFullFrame enters
	// its own try block only after this function returns. An exception from the copy must
	// therefore pop the frame here, or it would stay on the thread's frame stack.
	try
	{
		VMCopyParamsToFrame(args, frame, numargs);
	}
	catch (...)
	{
		stack->PopFrame();
		throw;
	}
	// The caller gets the frame stack, not the new frame, because the stack is what PopFrame is
	// later called on.
	return stack;
}

namespace
{
	// A compiled body: the VM entry's five arguments and the function's direct-call site slot.
	using GuardedBody = int (*)(VMFunction *, VMValue *, int, VMReturn *, int, const VMJitDirectSite **);

	// A deque, because push_back leaves earlier elements where they are: pointers handed out by
	// VMJit_NewDirectSite stay valid while more sites are added. A vector could move them when it
	// grows.
	std::deque<VMJitDirectSite> DirectSites;

	// What the native's VM entry and the caller's call helper add to an abort leaving a native.
	void AddDirectSiteLines(CVMAbortException &err, const VMJitDirectSite &site)
	{
		// The message comes first, then the native, then its caller, so the trace reads from the
		// innermost function outwards.
		err.PrintMessageOnce();
		VMAbortTrace.AppendFormat("Called from %s\n", site.Native->PrintableName != nullptr
		                                                  ? site.Native->PrintableName
		                                                  : site.Native->Name.GetChars());
		VMAbortTrace.AppendFormat("Called from %s at %s, line %d\n",
		                          site.Caller->PrintableName != nullptr ? site.Caller->PrintableName
		                                                                : site.Caller->Name.GetChars(),
		                          site.Caller->SourceFile.GetText(), site.Line);
	}
} // namespace

const VMJitDirectSite *VMJit_NewDirectSite(VMFunction *native, VMScriptFunction *caller, int line)
{
	DirectSites.push_back({native, caller, line});
	return &DirectSites.back();
}

void VMJit_ReleaseDirectSites()
{
	// Every pointer VMJit_NewDirectSite returned dangles after this, so no code that still uses a
	// site may run again. JIT_ReleaseAll calls it after giving back the code blocks.
	DirectSites.clear();
}

int VMJit_RunFullFrame(VMFunction *func, VMValue *args, int numargs, VMReturn *ret, int numret, void *body)
{
	VMFrameStack *stack = VMJit_AllocFrame(static_cast<VMScriptFunction *>(func), args, numargs);
	// The slot lives in this function's frame, not in the body's, so the handler can still read it
	// once the body's frame has been unwound. It starts null, meaning no direct native call is in
	// progress.
	const VMJitDirectSite *site = nullptr;
	int result;
	try
	{
		// The second argument carries the frame stack in place of the argument array, whose values
		// VMJit_AllocFrame has already copied into the frame.
		result = reinterpret_cast<GuardedBody>(body)(func, reinterpret_cast<VMValue *>(stack), numargs, ret,
		                                             numret, &site);
	}
	catch (CVMAbortException &err)
	{
		stack->PopFrame();
		// With a null site the abort did not come out of a direct native call, and no lines are
		// added here.
		if (site != nullptr) AddDirectSiteLines(err, *site);
		throw;
	}
	catch (...)
	{
		// Other C++ exceptions get no trace lines, but the frame must still be popped.
		stack->PopFrame();
		throw;
	}
	stack->PopFrame();
	return result;
}

int VMJit_RunGuarded(VMFunction *func, VMValue *args, int numargs, VMReturn *ret, int numret, void *body)
{
	// Same slot as in VMJit_RunFullFrame, but no frame was pushed, so exceptions other than aborts
	// need no handler and simply pass through.
	const VMJitDirectSite *site = nullptr;
	try
	{
		return reinterpret_cast<GuardedBody>(body)(func, args, numargs, ret, numret, &site);
	}
	catch (CVMAbortException &err)
	{
		if (site != nullptr) AddDirectSiteLines(err, *site);
		throw;
	}
}

void VMJit_ThrowNullSelf(VMFunction *native, VMScriptFunction *caller, int line)
{
	// The abort is thrown and caught on the spot so that its trace lines can be added. The
	// temporary site is enough, as it is read only during that call.
	try
	{
		ThrowNullParamError("\"self\"");
	}
	catch (CVMAbortException &err)
	{
		AddDirectSiteLines(err, VMJitDirectSite{native, caller, line});
		throw;
	}
}

void VMJit_ClearString(FString *s)
{
	*s = FString();
}

void VMJit_PopFrame(VMFrameStack *stack)
{
	stack->PopFrame();
}

void VMJit_ThrowAbort(int reason, VMScriptFunction *caller, int line)
{
	try
	{
		ThrowAbortException(reason, nullptr);
	}
	catch (CVMAbortException &err)
	{
		Rethrow(err, caller, line);
	}
}

namespace
{
	// A counted call of a script function whose count has been made; uncounted again however
	// the call ends.
	__attribute__((always_inline)) inline int CountedCall(VMFunction *func, VMValue *params, int numparams,
	                                                      VMReturn *ret, int numret, VMScriptFunction *caller,
	                                                      int line)
	{
		try
		{
			const int n = func->EntryPoint(func, params, numparams, ret, numret);
			VMLeaveScriptCall();
			return n;
		}
		catch (CVMAbortException &err)
		{
			// The count is taken back before Rethrow, which does not return; placed after it, the
			// call would stay counted.
			VMLeaveScriptCall();
			Rethrow(err, caller, line);
		}
		catch (...)
		{
			VMLeaveScriptCall();
			throw;
		}
	}

	// The rare call whose count or stack position needs a closer look.
	__attribute__((noinline)) int CheckedCall(VMFunction *func, VMValue *params, int numparams, VMReturn *ret,
	                                          int numret, VMScriptFunction *caller, int line)
	{
		try
		{
			// If this returns, the call goes ahead with the count VMJit_CallFunction has already
			// made, which CountedCall then takes back.
			VMCheckCallNesting(func);
		}
		catch (CVMAbortException &err)
		{
			Rethrow(err, caller, line);
		}
		return CountedCall(func, params, numparams, ret, numret, caller, line);
	}
} // namespace

int VMJit_CallFunction(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret,
                       VMScriptFunction *caller, int line)
{
	// Counted as the interpreter counts its calls. The check comes before the call with nothing
	// else between, so that the common call keeps its arguments in their registers.
	if (!(func->VarFlags & VARF_Native))
	{
		// The depth is raised before it is compared, so with a limit of 100 the 100th nested call
		// goes straight on and the 101st takes CheckedCall. The native stack grows downwards, so a
		// pointer below the floor means its space is running short. Native functions skip both
		// tests and the count.
		if (++VMCallDepth > VMMaxCallDepth || VMStackPointer() < VMStackFloor) [[unlikely]]
			return CheckedCall(func, params, numparams, ret, numret, caller, line);
		return CountedCall(func, params, numparams, ret, numret, caller, line);
	}
	try
	{
		return func->EntryPoint(func, params, numparams, ret, numret);
	}
	catch (CVMAbortException &err)
	{
		Rethrow(err, caller, line);
	}
}

void VMJit_ReportBounds(int index, int size, VMScriptFunction *caller, int line)
{
	try
	{
		// The caller must already have found the index to be out of range, since whatever is not
		// at or above size is reported as negative. For size 5, index 5 gives "Size = 5, current
		// index = 5" and index -1 gives "Negative current index = -1".
		if (index >= size)
		{
			ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "Size = %u, current index = %u\n", unsigned(size),
			                    unsigned(index));
		}
		ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "Negative current index = %i\n", index);
	}
	catch (CVMAbortException &err)
	{
		Rethrow(err, caller, line);
	}
}

void VMJit_CheckScope(DObject *self, VMFunction *func, int side, VMScriptFunction *caller, int line)
{
	try
	{
		// The side arrives one higher than ScopeBarrier_CheckCall takes it: 1 is passed on as 0,
		// and 0 as -1. self is dereferenced first, so it must not be null.
		ScopeBarrier_CheckCall(self->GetClass(), func, side - 1);
	}
	catch (CVMAbortException &err)
	{
		Rethrow(err, caller, line);
	}
}

void VMJit_ThrowVectorAddress()
{
	ThrowRecoverableError("REGT_ADDROF not implemented for vectors\n");
}

void VMJit_SetReturnString(VMReturn *ret, const FString *value)
{
	*static_cast<FString *>(ret->Location) = *value;
}

void VMJit_AssignString(FString *dst, const FString *src)
{
	*dst = *src;
}

void VMJit_LoadCString(FString *dst, const char *const *src)
{
	// A null C string is loaded as empty text rather than handed to FString.
	const char *text = *src;
	*dst = text != nullptr ? text : "";
}

void VMJit_Concat(FString *dst, const FString *b, const FString *c)
{
	*dst = *b + *c;
}

int VMJit_StringLength(const FString *s)
{
	return int32_t(s->Length());
}

int VMJit_CompareStrings(const FString *b, const FString *c, int mode)
{
	// Both functions stop at the first zero byte, and only the sign of the result counts. With
	// CMP_APPROX and CMP_LT, "Abc" against "abd" is negative without regard to case, so the result
	// is 1.
	const int res =
	    (mode & CMP_APPROX) ? strcasecmp(b->GetText(), c->GetText()) : strcmp(b->GetText(), c->GetText());
	// The mask drops CMP_APPROX and other flags, leaving the bare method; anything but CMP_EQ and
	// CMP_LT is tested as less or equal.
	const int method = mode & CMP_METHOD_MASK;
	if (method == CMP_EQ) return res == 0;
	if (method == CMP_LT) return res < 0;
	return res <= 0;
}

int VMJit_StringIsNotEmpty(const FString *s)
{
	return s->Length() != 0;
}

DObject *VMJit_ReadBarrier(DObject **slot)
{
	DObject *p = *slot;
	// A reference to a destroyed object reads as null, and the slot itself is cleared so that it
	// no longer holds the dead pointer.
	if (p != nullptr && (p->ObjectFlags & OF_Destroyed))
	{
		*slot = nullptr;
		return nullptr;
	}
	return p;
}

void VMJit_StoreObject(DObject **slot, DObject *v)
{
	*slot = v;
	// The barrier matters only while the collector is propagating marks: a still white object
	// stored into one already scanned could otherwise be missed and freed while in use. Testing
	// here spares other stores the call.
	if (v != nullptr && GC::State == GC::GCS_Propagate && (v->ObjectFlags & OF_WhiteBits))
	{
		GC::WriteBarrier(v);
	}
}

void *VMJit_ObjectClass(DObject *o)
{
	return o->GetClass();
}

void *VMJit_ObjectMeta(DObject *o)
{
	return o->GetClass()->Meta;
}

void *VMJit_DynCast(void *obj, PClassInfo *target)
{
	// Null is tested before the class is read, so casting null gives null, as does a failed cast.
	if (obj != nullptr && static_cast<DObject *>(obj)->GetClass()->IsDescendantOf(target)) return obj;
	return nullptr;
}

void *VMJit_DynCastClass(void *cls, PClassInfo *target)
{
	if (cls != nullptr && static_cast<PClassInfo *>(cls)->IsDescendantOf(target)) return cls;
	return nullptr;
}

VMFunction *VMJit_VirtualFunction(DObject *o, int index, VMScriptFunction *caller, int line)
{
	try
	{
		if (o == nullptr) ThrowAbortException(X_READ_NIL, nullptr);
		PClassInfo *p = o->GetClass();
		// Tested before the index, so a class without virtuals gets the message with its name
		// instead of a bounds abort.
		if (p->Virtuals.Size() == 0)
		{
			ThrowAbortException(X_OTHER, "Attempted to call an invalid virtual function in class %s",
			                    p->TypeName.GetChars());
		}
		// The unsigned conversion lets one test catch both ends: index -1 becomes 4294967295 and
		// fails like one that is too large.
		if (unsigned(index) >= p->Virtuals.Size()) ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, nullptr);
		return p->Virtuals[index];
	}
	catch (CVMAbortException &err)
	{
		Rethrow(err, caller, line);
	}
}

void VMJit_Cast(int cast, int32_t *d, double *f, FString *s, void **a)
{
	// Each pointer serves as a register bank of its own, and source and destination are both
	// register 0. A cast within one bank thus overwrites its input.
	VMConvertCast(VMRegisters{d, f, s, a}, 0, 0, cast);
}

int32_t VMJit_DoubleToInt(double v)
{
	return VMDoubleToInt(v);
}

int32_t VMJit_DoubleToUInt(double v)
{
	return VMDoubleToUInt(v);
}

double VMJit_Flop(int flop, double v)
{
	bool known;
	return VMConvertFlop(flop, v, known);
}

double VMJit_FloatMod(double x, double y)
{
	return VMFloatMod(x, y);
}

double VMJit_Pow(double x, double y)
{
	return det_pow(x, y);
}

double VMJit_Atan2Degrees(double x, double y)
{
	// The factor is 180 divided by pi, turning radians into degrees: for 1 and 1 the angle is pi /
	// 4, giving 45.
	return det_atan2(x, y) * 57.29577951308232;
}

double VMJit_Sqrt(double v)
{
	return det_sqrt(v);
}

int VMJit_ApproxCompare(int kind, double x, double y)
{
	// The bound is strict, so values exactly VM_EPSILON apart are not equal. A NaN operand makes
	// each of the three tests false, giving 0.
	if (kind == 0) return std::fabs(y - x) < VM_EPSILON;
	// x must lie below y by more than VM_EPSILON; a gap of half that counts as equal under kind 0
	// and not as less here.
	if (kind == 1) return x - y < -VM_EPSILON;
	return x - y <= -VM_EPSILON;
}

void VMJit_QuatMul(double *out, const double *q1, const double *q2)
{
	VMQuatProduct(out, q1, q2);
}

void VMJit_QuatRotate(double *out, const double *q, const double *v)
{
	VMQuatRotateVector(out, q, v);
}
