// Builds the two interpreters from the one set of handlers in vmexec_body.h: first the checked
// engine, then the unchecked one. The helpers here are shared by both and kept out of line where
// they only run on the way to an abort, so the handlers stay small.
#include "framework/scriptruntime/vm/vmexec/vmexec.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/internal/vmfloatorder.h"
#include "framework/scriptruntime/vm/internal/vmquat.h"

// A failed consistency check of the checked engine: the C library's assertion format, then stop.
// Written out here so that it does not depend on NDEBUG.
[[noreturn]] __attribute__((noinline, cold)) static void VMAssertFail(const char *expr, const char *file,
                                                                      unsigned line, const char *func)
{
	fflush(stdout);
	fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", program_invocation_short_name, file, line,
	        func, expr);
	fflush(stderr);
	abort();
}

[[noreturn]] __attribute__((noinline, cold)) static void VMThrowRead()
{
	ThrowAbortException(X_READ_NIL, nullptr);
}

[[noreturn]] __attribute__((noinline, cold)) static void VMThrowWrite()
{
	ThrowAbortException(X_WRITE_NIL, nullptr);
}

[[noreturn]] __attribute__((noinline, cold)) static void VMThrowDivZero()
{
	ThrowAbortException(X_DIVISION_BY_ZERO, nullptr);
}

[[noreturn]] __attribute__((noinline, cold)) static void VMThrowNoVirtuals(PClassInfo *cls)
{
	ThrowAbortException(X_OTHER, "Attempted to call an invalid virtual function in class %s",
	                    cls->TypeName.GetChars());
}

[[noreturn]] __attribute__((noinline, cold)) static void VMThrowBound(int index, int size)
{
	if (index >= size)
	{
		ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "Size = %u, current index = %u\n", unsigned(size),
		                    unsigned(index));
	}
	ThrowAbortException(X_ARRAY_OUT_OF_BOUNDS, "Negative current index = %i\n", index);
}

static inline void VMCheckBound(int index, int size)
{
	// One unsigned compare covers both the too-large and the negative index.
	if (unsigned(index) >= unsigned(size) || index >= size)
	{
		VMThrowBound(index, size);
	}
}

static inline PClassInfo *VMObjectClass(DObject *o)
{
	return o->GetClass();
}

// The read barrier of LO: a pointer to a destroyed object reads as null and is cleared in place.
static inline DObject *VMReadBarrier(DObject **slot)
{
	DObject *p = *slot;
	if (p != nullptr && (p->ObjectFlags & OF_Destroyed))
	{
		*slot = nullptr;
		return nullptr;
	}
	return p;
}

// The write barrier of SO: storing a white object while the collector propagates must gray it,
// or the sweep would free an object that is still referenced.
static inline void VMStoreObject(DObject **slot, DObject *v)
{
	*slot = v;
	if (v != nullptr && GC::State == GC::GCS_Propagate && (v->ObjectFlags & OF_WhiteBits))
	{
		GC::WriteBarrier(v);
	}
}

static inline void *VMDynCast(void *obj, PClassInfo *target)
{
	if (obj != nullptr && VMObjectClass(static_cast<DObject *>(obj))->IsDescendantOf(target))
	{
		return obj;
	}
	return nullptr;
}

static inline void *VMDynCastClass(void *cls, PClassInfo *target)
{
	if (cls != nullptr && static_cast<PClassInfo *>(cls)->IsDescendantOf(target))
	{
		return cls;
	}
	return nullptr;
}

// Integer division and remainder. The minimum value divided by -1 does not fit: the quotient wraps
// to the minimum value and the remainder is 0, instead of trapping the processor.
static inline int32_t VMIntDiv(int32_t x, int32_t y)
{
	if (y == 0)
	{
		VMThrowDivZero();
	}
	if (y == -1)
	{
		return int32_t(0u - uint32_t(x));
	}
	return x / y;
}

static inline int32_t VMIntMod(int32_t x, int32_t y)
{
	if (y == 0)
	{
		VMThrowDivZero();
	}
	if (y == -1)
	{
		return 0;
	}
	return x % y;
}

static inline int32_t VMUIntDiv(int32_t x, int32_t y)
{
	if (y == 0)
	{
		VMThrowDivZero();
	}
	return int32_t(uint32_t(x) / uint32_t(y));
}

static inline int32_t VMUIntMod(int32_t x, int32_t y)
{
	if (y == 0)
	{
		VMThrowDivZero();
	}
	return int32_t(uint32_t(x) % uint32_t(y));
}

// A native called from script code: its time is kept out of the VM time, and an abort leaving it
// gets the native's "Called from" line.
__attribute__((always_inline)) static inline int VMCallNative(VMNativeFunction *native, VMValue *args,
                                                              int numargs, VMReturn *returns, int numres)
{
	const bool timed = VMTimeIsKept();
	if (timed) VMCycleStop();
	int n;
	try
	{
		n = native->NativeRoutine(args, numargs, returns, numres);
	}
	catch (CVMAbortException &err)
	{
		err.PrintMessageOnce();
		VMAbortTrace.AppendFormat("Called from %s\n", native->PrintableName);
		throw;
	}
	if (timed) VMCycleStart();
	return n;
}

// The unchecked engine's FillReturns, on the banks as the interpreter holds them.
static inline void VMFillReturn(VMReturn &ret, VMOP retval, int32_t *regd, double *regf, FString *regs,
                                void **rega)
{
	const int type = retval.b;
	const int regnum = retval.c;
	ret.RegType = VM_UBYTE(type);
	switch (type & REGT_TYPE)
	{
	case REGT_INT:
		ret.Location = &regd[regnum];
		break;
	case REGT_FLOAT:
		ret.Location = &regf[regnum];
		break;
	case REGT_STRING:
		ret.Location = &regs[regnum];
		break;
	default:
		ret.Location = &rega[regnum];
		break;
	}
}

static inline void VMFillReturns(VMReturn *returns, const VMOP *retval, int count, int32_t *regd,
                                 double *regf, FString *regs, void **rega)
{
	// Most calls want one result or none.
	if (count == 1)
	{
		VMFillReturn(returns[0], retval[0], regd, regf, regs, rega);
		return;
	}
	for (int i = 0; i < count; i++)
	{
		VMFillReturn(returns[i], retval[i], regd, regf, regs, rega);
	}
}

// Script-to-script calls one interpreter run follows without recursing (vmexec_body.h). Deep
// enough for the recursion scripts commonly do, since re-entering the interpreter costs more
// than the call itself; each record is about 200 bytes of the machine stack.
constexpr int VMInlineCallDepth = 64;

#define VMEXEC_CHECKED 1
#define VMEXEC_CLASS VMExec_Checked
#define VMEXEC_ENTER VMEnterChecked
#include "framework/scriptruntime/vm/vmexec/internal/vmexec_body.h"
#undef VMEXEC_ENTER
#undef VMEXEC_CLASS
#undef VMEXEC_CHECKED

#define VMEXEC_CHECKED 0
#define VMEXEC_CLASS VMExec_Unchecked
#define VMEXEC_ENTER VMEnterUnchecked
#include "framework/scriptruntime/vm/vmexec/internal/vmexec_body.h"
#undef VMEXEC_ENTER
#undef VMEXEC_CLASS
#undef VMEXEC_CHECKED
