// Native registration: the records by which engine code offers functions ("areg") and fields or
// globals ("freg") to scripts, the macros that place them in the link-time tables (nativebinder.h
// makes a native's VM wrapper from its direct-call form), and the sorted tables the compiler binds
// against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/autosegs.h"
#include "framework/utility/dynarray.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"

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
	// The machine signature (nativebinder.h's letters) by which compiled code may call
	// MachineEntry in place of the wrapper, else null.
	const char *DirectSignature = nullptr;
	// What compiled code calls: the direct form itself when its parameters are the VM slots'
	// machine forms, else a thunk that converts them as the wrapper does.
	void *MachineEntry = nullptr;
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
bool SetNativeDirectCall(AFuncDesc *desc, void *direct, const char *signature = nullptr,
                         void *machine = nullptr);
template <class F> inline void *NativeDirectAddress(F *func)
{
	return reinterpret_cast<void *>(func);
}

// ---------------------------------------------------------------------------------------------
// Defining natives: nativebinder.h declares a native by its direct-call function and generates
// the VM wrapper from its signature; every native function record comes from the macro below.
// The VMFunction of a native is reachable from engine code through <cls>_<name>_VMPtr.
// ---------------------------------------------------------------------------------------------

// The record of a native whose VM wrapper is `wrapper` and whose direct-call address is `direct`
// or null; the direct address is written into the record before main runs.
#define DEFINE_NATIVE_RECORD_SIGNED(cls, name, wrapper, direct, signature, machine)                          \
	VMFunction *cls##_##name##_VMPtr = nullptr;                                                              \
	static AFuncDesc cls##_##name##_Desc = {#cls,    #name,   wrapper, &cls##_##name##_VMPtr,                \
	                                        nullptr, nullptr, nullptr};                                      \
	TX_REGISTER_IN(areg, &cls##_##name##_Desc);                                                              \
	[[maybe_unused]] static const bool cls##_##name##_DirectSet =                                            \
	    SetNativeDirectCall(&cls##_##name##_Desc, direct, signature, machine)
// A record whose direct form is not the wrapper's own function gets no signature: compiled code
// calls it through the wrapper.
#define DEFINE_NATIVE_RECORD(cls, name, wrapper, direct)                                                     \
	DEFINE_NATIVE_RECORD_SIGNED(cls, name, wrapper, direct, nullptr, nullptr)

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
