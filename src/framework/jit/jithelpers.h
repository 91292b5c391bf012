// The small engine functions that compiled script code calls by absolute address (host calling
// convention). Each does what the interpreter's handler does for the same instruction, through
// the same engine functions, so that the two engines cannot drift apart.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/vm/vm.h"

class DObject;
class PClassInfo;

VMFrameStack *VMJit_AllocFrame(VMScriptFunction *func, VMValue *args, int numargs);
// The entry of a full-frame function (reached by a jump from its entry stub, with the body in the
// sixth argument): pushes the frame, runs the compiled body, pops the frame, also when an
// exception leaves the body.
int VMJit_RunFullFrame(VMFunction *func, VMValue *args, int numargs, VMReturn *ret, int numret, void *body);
void VMJit_PopFrame(VMFrameStack *stack);

// A direct call of a native from compiled code: while it runs, the function's site slot points at
// it, so that an abort leaving the native gets the native's and the caller's "Called from" lines,
// as it does through the native's VM entry and VMJit_CallFunction.
struct VMJitDirectSite
{
	VMFunction *Native;
	VMScriptFunction *Caller;
	int Line;
};
// A site that lives until JIT_ReleaseAll.
const VMJitDirectSite *VMJit_NewDirectSite(VMFunction *native, VMScriptFunction *caller, int line);
void VMJit_ReleaseDirectSites();
// The entry of a simple-frame function that makes direct native calls (reached from its entry
// stub, body in the sixth argument): runs the body with a site slot of its own.
int VMJit_RunGuarded(VMFunction *func, VMValue *args, int numargs, VMReturn *ret, int numret, void *body);
// The null self of a direct native call: the abort its VM wrapper gives, with the native's line.
[[noreturn]] void VMJit_ThrowNullSelf(VMFunction *native, VMScriptFunction *caller, int line);
// A string result of a direct call starts empty, as the wrapper's own result string does.
void VMJit_ClearString(FString *s);
// Helpers that can abort take the compiled function and the line of the instruction: an abort
// leaving them gets that frame's "Called from" line, as an abort passing an interpreted frame does.
[[noreturn]] void VMJit_ThrowAbort(int reason, VMScriptFunction *caller, int line);
[[noreturn]] void VMJit_ReportBounds(int index, int size, VMScriptFunction *caller, int line);
void VMJit_CheckScope(DObject *self, VMFunction *func, int side, VMScriptFunction *caller, int line);
// Every call compiled code makes: through the callee's entry, adding the caller's line to an abort.
int VMJit_CallFunction(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret,
                       VMScriptFunction *caller, int line);
// The run-time refusal of a vector's address as a parameter (a recoverable error).
[[noreturn]] void VMJit_ThrowVectorAddress();
void VMJit_SetReturnString(VMReturn *ret, const FString *value);

void VMJit_AssignString(FString *dst, const FString *src);
void VMJit_LoadCString(FString *dst, const char *const *src);
void VMJit_Concat(FString *dst, const FString *b, const FString *c);
int VMJit_StringLength(const FString *s);
int VMJit_CompareStrings(const FString *b, const FString *c, int mode);
int VMJit_StringIsNotEmpty(const FString *s);

DObject *VMJit_ReadBarrier(DObject **slot);
void VMJit_StoreObject(DObject **slot, DObject *value);
void *VMJit_ObjectClass(DObject *o);
void *VMJit_ObjectMeta(DObject *o);
void *VMJit_DynCast(void *obj, PClassInfo *target);
void *VMJit_DynCastClass(void *cls, PClassInfo *target);
// The virtual function of VTBL: aborts for a null object or a class without virtuals.
VMFunction *VMJit_VirtualFunction(DObject *o, int index, VMScriptFunction *caller, int line);

// CAST of the kinds the JIT hands out: the source and destination banks point at the value.
void VMJit_Cast(int cast, int32_t *d, double *f, FString *s, void **a);
int32_t VMJit_DoubleToInt(double v);
int32_t VMJit_DoubleToUInt(double v);
double VMJit_Flop(int flop, double v);
double VMJit_FloatMod(double x, double y);
double VMJit_Pow(double x, double y);
double VMJit_Atan2Degrees(double x, double y);
double VMJit_Sqrt(double v);
// Approximate float compares: kind 0 "==", 1 "<", 2 "<="; returns the test as 0 or 1.
int VMJit_ApproxCompare(int kind, double x, double y);
void VMJit_QuatMul(double *out, const double *q1, const double *q2);
void VMJit_QuatRotate(double *out, const double *q, const double *v);
