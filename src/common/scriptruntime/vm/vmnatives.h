// Native registration: the records by which engine code offers functions ("areg") and fields or
// globals ("freg") to scripts, the macros that define a native's VM wrapper (and its optional
// direct-call form) together with its record, and the sorted tables the compiler binds against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "autosegs.h"
#include "tarray.h"
#include "vm.h"
#include "vmerrors.h"

class PContainerType;

// One native function record. The class name carries a one-letter kind prefix ("A", "D", "F",
// "I" or "_") that is not part of the script-side name: "AActor" is Actor, "_Sector" is Sector.
struct AFuncDesc
{
	const char *ClassName;
	const char *FuncName;
	VMNativeCallFunc Function; // the VM wrapper
	VMFunction **VMPointer;    // receives the VMNativeFunction made by InitNativeTables
	void *DirectNative;        // the plain-parameter form, set by its unit's static initialiser
};

// One native field record; an empty class name marks a global variable, whose address then
// stands in FieldOffset.
struct FieldDesc
{
	const char *ClassName;
	const char *FieldName;
	size_t FieldOffset;
	unsigned FieldSize;
	int BitValue; // 0 for a whole field, else the flag's mask inside the integer field
};

// Copies of every record, sorted by class name (without its prefix) and member name, both
// compared ignoring case. Unchanged after InitNativeTables.
extern TDynArray<AFuncDesc> NativeFunctionTable;
extern TDynArray<FieldDesc> NativeFieldTable;

// Creates the VMNativeFunction of every function record and builds both tables from empty. Run
// once per engine start-up, before any script is compiled (the game's native-struct set-up).
void InitNativeTables();
// Null when nothing matches; the type's TypeName is the class part of the key.
AFuncDesc *FindNativeFunction(PContainerType *cls, const char *name);
// A null type searches the global variables.
FieldDesc *FindNativeField(PContainerType *cls, const char *name);
// "Class.Function": the implementation of that class's function, or null.
VMFunction *FindFunctionByQualifiedName(const char *name);

// Used by the definition macros below.
bool SetNativeDirectCall(AFuncDesc *desc, void *direct);
template <class F> inline void *NativeDirectAddress(F *func)
{
	return reinterpret_cast<void *>(func);
}

// ---------------------------------------------------------------------------------------------
// Defining natives
//
//   DEFINE_NATIVE_FUNCTION(DObject, GetClassName)
//   {
//       NATIVE_PARAM_SELF_PROLOGUE(DObject);
//       NATIVE_RETURN_INT(self->GetClass()->TypeName.GetIndex());
//   }
//
// The wrapper reads its arguments in declaration order, self first. A variadic native finds the
// register type of each preceding slot in the byte list of its last slot (NATIVE_PARAM_VA_TYPES).
// The VMFunction of a native is reachable from engine code through <cls>_<name>_VMPtr.
// ---------------------------------------------------------------------------------------------

#define NATIVE_ARGS                                                                                          \
	[[maybe_unused]] VMValue *param, [[maybe_unused]] int numparam, [[maybe_unused]] VMReturn *ret,          \
	    [[maybe_unused]] int numret

#define DEFINE_NATIVE_FUNCTION_RECORD(cls, name, direct)                                                     \
	static int Native_##cls##_##name(NATIVE_ARGS);                                                           \
	VMFunction *cls##_##name##_VMPtr = nullptr;                                                              \
	static AFuncDesc cls##_##name##_Desc = {#cls, #name, Native_##cls##_##name, &cls##_##name##_VMPtr,       \
	                                        nullptr};                                                        \
	TX_REGISTER_IN(areg, &cls##_##name##_Desc);                                                              \
	[[maybe_unused]] static const bool cls##_##name##_DirectSet =                                            \
	    SetNativeDirectCall(&cls##_##name##_Desc, direct)

// A native with only its VM wrapper.
#define DEFINE_NATIVE_FUNCTION(cls, name)                                                                    \
	DEFINE_NATIVE_FUNCTION_RECORD(cls, name, nullptr);                                                       \
	static int Native_##cls##_##name(NATIVE_ARGS)

// A native with a direct-call form: `direct` is the same operation with plain parameters (self
// first for methods), written into the record before main runs.
#define DEFINE_NATIVE_FUNCTION_DIRECT(cls, name, direct)                                                     \
	DEFINE_NATIVE_FUNCTION_RECORD(cls, name, NativeDirectAddress(direct));                                   \
	static int Native_##cls##_##name(NATIVE_ARGS)

// Fields: `rec` is the record's class name (prefix included), `type` the C++ type holding the
// member. Offsets of members of polymorphic classes are what the compiler lays out, which is what
// scripts address, so the offsetof warning is silenced for the record only.
#define DEFINE_NATIVE_FIELD_RECORD(rec, type, member, scriptname, bit)                                       \
	_Pragma("GCC diagnostic push") _Pragma(                                                                  \
	    "GCC diagnostic ignored \"-Winvalid-offsetof\"") static FieldDesc VMField_##rec##_##scriptname = {   \
	    #rec, #scriptname, offsetof(type, member), unsigned(sizeof(static_cast<type *>(nullptr)->member)),   \
	    bit};                                                                                                \
	_Pragma("GCC diagnostic pop") TX_REGISTER_IN(freg, &VMField_##rec##_##scriptname)

#define DEFINE_NATIVE_FIELD(cls, member) DEFINE_NATIVE_FIELD_RECORD(cls, cls, member, member, 0)
#define DEFINE_NATIVE_FIELD_NAMED(cls, member, scriptname)                                                   \
	DEFINE_NATIVE_FIELD_RECORD(cls, cls, member, scriptname, 0)
#define DEFINE_NATIVE_FIELD_X(rec, type, member) DEFINE_NATIVE_FIELD_RECORD(rec, type, member, member, 0)
#define DEFINE_NATIVE_FIELD_NAMED_X(rec, type, member, scriptname)                                           \
	DEFINE_NATIVE_FIELD_RECORD(rec, type, member, scriptname, 0)
// A flag inside an integer field, `bit` being its mask.
#define DEFINE_NATIVE_FIELD_BIT(rec, type, member, scriptname, bit)                                          \
	DEFINE_NATIVE_FIELD_RECORD(rec, type, member, scriptname, bit)

// Global variables: the record holds the variable's address.
#define DEFINE_NATIVE_GLOBAL_NAMED(var, scriptname)                                                          \
	static FieldDesc VMGlobal_##scriptname = {"", #scriptname, 0, unsigned(sizeof(var)), 0};                 \
	[[maybe_unused]] static const bool VMGlobal_##scriptname##_Set =                                         \
	    (VMGlobal_##scriptname.FieldOffset = reinterpret_cast<size_t>(&(var)), true);                        \
	TX_REGISTER_IN(freg, &VMGlobal_##scriptname)
#define DEFINE_NATIVE_GLOBAL(var) DEFINE_NATIVE_GLOBAL_NAMED(var, var)

// ---- argument unpacking inside a wrapper ----

#define NATIVE_PARAM_PROLOGUE [[maybe_unused]] int paramnum = -1
#define NATIVE_PARAM_INT(x)                                                                                  \
	++paramnum;                                                                                              \
	int x = param[paramnum].i
#define NATIVE_PARAM_UINT(x)                                                                                 \
	++paramnum;                                                                                              \
	unsigned x = unsigned(param[paramnum].i)
#define NATIVE_PARAM_BOOL(x)                                                                                 \
	++paramnum;                                                                                              \
	bool x = param[paramnum].i != 0
#define NATIVE_PARAM_NAME(x)                                                                                 \
	++paramnum;                                                                                              \
	FName x = ENamedName(param[paramnum].i)
#define NATIVE_PARAM_FLOAT(x)                                                                                \
	++paramnum;                                                                                              \
	double x = param[paramnum].f
#define NATIVE_PARAM_STRING(x)                                                                               \
	++paramnum;                                                                                              \
	const FString &x = *param[paramnum].sp
#define NATIVE_PARAM_POINTER(x, type)                                                                        \
	++paramnum;                                                                                              \
	type *x = static_cast<type *>(param[paramnum].a)
#define NATIVE_PARAM_OBJECT(x, type) NATIVE_PARAM_POINTER(x, type)
#define NATIVE_PARAM_POINTER_NOT_NULL(x, type)                                                               \
	NATIVE_PARAM_POINTER(x, type);                                                                           \
	if (x == nullptr) ThrowNullParamError("\"" #x "\"")
#define NATIVE_PARAM_OBJECT_NOT_NULL(x, type) NATIVE_PARAM_POINTER_NOT_NULL(x, type)
// self must not be null: "In function parameter "self"".
#define NATIVE_PARAM_SELF_PROLOGUE(type)                                                                     \
	NATIVE_PARAM_PROLOGUE;                                                                                   \
	NATIVE_PARAM_POINTER_NOT_NULL(self, type)
#define NATIVE_PARAM_SELF_STRUCT_PROLOGUE(type) NATIVE_PARAM_SELF_PROLOGUE(type)
// The register types (0 int, 1 float, 2 string, 3 pointer) of the slots before the last one.
#define NATIVE_PARAM_VA_TYPES(x) const uint8_t *x = static_cast<const uint8_t *>(param[numparam - 1].a)

// ---- results: written only when the caller asked for one; the value is computed either way ----

#define NATIVE_RETURN_VALUE(setter, v)                                                                       \
	do                                                                                                       \
	{                                                                                                        \
		auto &&native_result_ = (v);                                                                         \
		if (numret > 0)                                                                                      \
		{                                                                                                    \
			ret[0].setter(native_result_);                                                                   \
			return 1;                                                                                        \
		}                                                                                                    \
		return 0;                                                                                            \
	} while (0)
#define NATIVE_RETURN_INT(v) NATIVE_RETURN_VALUE(SetInt, int(v))
#define NATIVE_RETURN_BOOL(v) NATIVE_RETURN_VALUE(SetInt, int(bool(v)))
#define NATIVE_RETURN_FLOAT(v) NATIVE_RETURN_VALUE(SetFloat, double(v))
#define NATIVE_RETURN_STRING(v) NATIVE_RETURN_VALUE(SetString, FString(v))
#define NATIVE_RETURN_POINTER(v) NATIVE_RETURN_VALUE(SetPointer, (void *)(v))
#define NATIVE_RETURN_OBJECT(v) NATIVE_RETURN_POINTER(v)
