// The scope barrier between plain data, the ui side and the play side: side encodings in field,
// function and class flags, the access record the compiler fills along a member chain, and the
// run-time checks the VM makes when it creates objects and guards calls.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"

class PClassInfo;
class VMFunction;

enum EScopeSide : int
{
	Side_Undetermined = -1, // in the record: not known yet; in a function-pointer type: any side
	Side_PlainData = 0,
	Side_UI = 1,
	Side_Play = 2,
	Side_Virtual = 3,
	Side_Clear = 4,
};

// Field and function flag encodings of the sides (the same bits as VARF_UI... in symbols.h).
enum : uint32_t
{
	ScopeFieldFlag_UI = 0x100000,
	ScopeFieldFlag_Play = 0x200000,
	ScopeFieldFlag_Virtual = 0x400000,
	ScopeFieldFlag_Clear = 0x800000,
	ScopeFieldFlag_Mask = 0x00F00000,
};

// Side encodings in the scope flag word of a class or struct type.
enum : uint32_t
{
	ScopeObjectFlag_UI = 0x1,
	ScopeObjectFlag_Play = 0x2,
};

// The result of checking one access path: what the accessing context may do with the member
// reached last, and the messages the compiler reports when it may not.
struct ScopeBarrier
{
	bool callable = true;
	bool readable = true;
	bool writable = true;
	FString callerror;
	FString readerror;
	FString writeerror;
	int sidefrom = Side_Undetermined; // side of the accessing context
	int sidelast = Side_Undetermined; // last side met along the path
};

int ScopeBarrier_SideFromFieldFlags(uint32_t flags);
int ScopeBarrier_SideFromObjectFlags(uint32_t flags);
uint32_t ScopeBarrier_FlagForSide(int side);
uint32_t ScopeBarrier_ObjectFlagForSide(int side);
uint32_t ScopeBarrier_ChangeSideInFieldFlags(uint32_t flags, int side);
uint32_t ScopeBarrier_SetSide(uint32_t flags, int side);
const char *ScopeBarrier_SideName(int side);
// Whether a function of side `funcside` may be stored in a function pointer of scope `pointerscope`.
bool ScopeBarrier_CanAccess(int funcside, int pointerscope);

// A fresh record with the first member of a path added. `name` may be null: then only the
// booleans are worked out.
ScopeBarrier ScopeBarrier_Construct(uint32_t contextflags, uint32_t memberflags, const char *name);
// Adds the next member of the access path.
void ScopeBarrier_AddFlags(ScopeBarrier &barrier, uint32_t contextflags, uint32_t memberflags,
                           const char *name);
void ScopeBarrier_AddFlagsIfReadable(ScopeBarrier &barrier, uint32_t contextflags, uint32_t memberflags,
                                     const char *name);

// Run-time checks; both abort the script with the VM's abort exception.
void ScopeBarrier_CheckNew(PClassInfo *cls, int contextside);
void ScopeBarrier_CheckCall(PClassInfo *cls, VMFunction *func, int contextside);
