// The scope barrier: side encodings, the access rules the compiler applies along a member chain,
// and the run-time construction and call checks of the VM.
#include "framework/scriptruntime/objects/scopebarrier.h"

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"

// The tests run in a fixed order, so flags carrying several side bits yield the first match: ui
// wins over play, play over virtual, virtual over clear. No bit at all means plain data.
int ScopeBarrier_SideFromFieldFlags(uint32_t flags)
{
	if (flags & ScopeFieldFlag_UI) return Side_UI;
	if (flags & ScopeFieldFlag_Play) return Side_Play;
	if (flags & ScopeFieldFlag_Virtual) return Side_Virtual;
	if (flags & ScopeFieldFlag_Clear) return Side_Clear;
	return Side_PlainData;
}

int ScopeBarrier_SideFromObjectFlags(uint32_t flags)
{
	if (flags & ScopeObjectFlag_UI) return Side_UI;
	if (flags & ScopeObjectFlag_Play) return Side_Play;
	return Side_PlainData;
}

// Plain data has no bit of its own, so it shares the zero answer with values that name no side.
uint32_t ScopeBarrier_FlagForSide(int side)
{
	switch (side)
	{
	case Side_UI:
		return ScopeFieldFlag_UI;
	case Side_Play:
		return ScopeFieldFlag_Play;
	case Side_Virtual:
		return ScopeFieldFlag_Virtual;
	case Side_Clear:
		return ScopeFieldFlag_Clear;
	default:
		return 0;
	}
}

// Objects can only be marked ui or play; virtual and clear scope give 0 here, unlike in the field
// version.
uint32_t ScopeBarrier_ObjectFlagForSide(int side)
{
	switch (side)
	{
	case Side_UI:
		return ScopeObjectFlag_UI;
	case Side_Play:
		return ScopeObjectFlag_Play;
	default:
		return 0;
	}
}

// The old side has to be cleared before the new one is merged in: a ui field moved to play would
// otherwise hold both bits and still be read back as ui.
uint32_t ScopeBarrier_ChangeSideInFieldFlags(uint32_t flags, int side)
{
	return (flags & ~uint32_t(ScopeFieldFlag_Mask)) | ScopeBarrier_FlagForSide(side);
}

// Passing any side other than ui or play leaves the object without a side, and its other flags are
// untouched.
uint32_t ScopeBarrier_SetSide(uint32_t flags, int side)
{
	return (flags & ~uint32_t(ScopeObjectFlag_UI | ScopeObjectFlag_Play)) |
	       ScopeBarrier_ObjectFlagForSide(side);
}

const char *ScopeBarrier_SideName(int side)
{
	switch (side)
	{
	case Side_PlainData:
		return "data";
	case Side_UI:
		return "ui";
	case Side_Play:
		return "play";
	case Side_Virtual:
		return "virtualscope";
	case Side_Clear:
		return "clearscope";
	default:
		return "unknown";
	}
}

// The test is not symmetric: a data or clear function is reachable through any pointer, but a play
// function needs a play pointer or one whose side is undetermined, so a data pointer is refused.
bool ScopeBarrier_CanAccess(int funcside, int pointerscope)
{
	return pointerscope == Side_Undetermined || funcside == Side_Clear || funcside == Side_PlainData ||
	       funcside == pointerscope;
}

// Called once per member along a chain, with the barrier carrying the state between calls.
// Permissions are only ever withdrawn here, never given back, so one foreign link restricts
// everything after it. A null name still updates the permissions but writes no message.
void ScopeBarrier_AddFlags(ScopeBarrier &barrier, uint32_t contextflags, uint32_t memberflags,
                           const char *name)
{
	// The context only ever is ui, play or data; virtual and clear scope are resolved before.
	if (barrier.sidefrom < 0)
	{
		// Settled on the first call only; the context flags of later calls are ignored.
		if (contextflags & ScopeFieldFlag_UI)
			barrier.sidefrom = Side_UI;
		else if (contextflags & ScopeFieldFlag_Play)
			barrier.sidefrom = Side_Play;
		else
			barrier.sidefrom = Side_PlainData;
	}
	// A first member without a side therefore counts as belonging to the context itself.
	if (barrier.sidelast < 0) barrier.sidelast = barrier.sidefrom;

	// A member without a side of its own takes that of the object it is reached through.
	int memberside;
	// Example: from ui, a play member sets sidelast to play, so a following member with no side is
	// play too, readable but not writable.
	if (memberflags & ScopeFieldFlag_UI)
		memberside = barrier.sidelast = Side_UI;
	else if (memberflags & ScopeFieldFlag_Play)
		memberside = barrier.sidelast = Side_Play;
	else
		memberside = barrier.sidelast;

	const char *member = ScopeBarrier_SideName(memberside);
	const char *context = ScopeBarrier_SideName(barrier.sidefrom);

	// Only ui members are barred from reading; play members can be read from ui and data contexts.
	if (memberside == Side_UI && barrier.sidefrom != Side_UI)
	{
		barrier.readable = false;
		if (name != nullptr)
			barrier.readerror.Format("Can't read %s field %s from %s context", member, name, context);
	}

	if (!barrier.readable)
	{
		barrier.writable = false;
		barrier.callable = false;
		if (name != nullptr)
		{
			barrier.writeerror.Format("Can't write %s field %s from %s context (not readable)", member, name,
			                          context);
			barrier.callerror.Format("Can't call %s function %s from %s context (not readable)", member, name,
			                         context);
		}
		return;
	}

	// Skipped once writing is lost, which keeps the message about the first offending member,
	// while the call check below still runs for later members.
	if (barrier.writable)
	{
		if (memberside == barrier.sidefrom) return;
		barrier.writable = false;
		if (name != nullptr)
			barrier.writeerror.Format("Can't write %s field %s from %s context", member, name, context);
	}

	// Read-only functions change nothing, so they may be called across sides.
	if (barrier.callable && memberside != barrier.sidefrom && !(memberflags & VARF_ReadOnly))
	{
		barrier.callable = false;
		if (name != nullptr)
			barrier.callerror.Format("Can't call %s function %s from %s context", member, name, context);
	}
}

// Stops at the first unreadable member, so its messages are not overwritten by those of members
// further along.
void ScopeBarrier_AddFlagsIfReadable(ScopeBarrier &barrier, uint32_t contextflags, uint32_t memberflags,
                                     const char *name)
{
	if (barrier.readable) ScopeBarrier_AddFlags(barrier, contextflags, memberflags, name);
}

ScopeBarrier ScopeBarrier_Construct(uint32_t contextflags, uint32_t memberflags, const char *name)
{
	ScopeBarrier barrier;
	ScopeBarrier_AddFlags(barrier, contextflags, memberflags, name);
	return barrier;
}

// A class without a side can be constructed from any context; a ui or play class needs exactly its
// own, so even a data context is refused.
void ScopeBarrier_CheckNew(PClassInfo *cls, int contextside)
{
	// The throw must leave the function, because the side is read through VMType next.
	if (cls == nullptr || cls->VMType == nullptr)
	{
		ThrowAbortException(X_OTHER, "Cannot instantiate invalid class %s",
		                    cls != nullptr ? cls->GetTypeName() : "None");
	}
	int side = ScopeBarrier_SideFromObjectFlags(cls->VMType->ScopeFlags);
	if ((side == Side_UI || side == Side_Play) && side != contextside)
	{
		ThrowAbortException(X_OTHER, "Cannot construct %s class %s from %s context",
		                    ScopeBarrier_SideName(side), cls->GetTypeName(),
		                    ScopeBarrier_SideName(contextside));
	}
}

// The side comes from the class, not from the function, which only supplies a name for the
// message. A missing class or type passes silently here, whereas CheckNew aborts.
void ScopeBarrier_CheckCall(PClassInfo *cls, VMFunction *func, int contextside)
{
	if (cls == nullptr || cls->VMType == nullptr) return;
	int side = ScopeBarrier_SideFromObjectFlags(cls->VMType->ScopeFlags);
	if ((side == Side_UI || side == Side_Play) && side != contextside)
	{
		const char *funcname =
		    func != nullptr && func->PrintableName != nullptr ? func->PrintableName : "None";
		ThrowAbortException(X_OTHER, "Cannot call %s function %s from %s context",
		                    ScopeBarrier_SideName(side), funcname, ScopeBarrier_SideName(contextside));
	}
}
