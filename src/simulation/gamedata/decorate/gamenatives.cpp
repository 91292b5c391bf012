// The Object natives that the game's compiled code calls: `new` of the game (BuiltinNewDoom) and
// line specials called like functions (BuiltinCallLineSpecial). The level and its special table
// are the world's; they are reached through its service.
#include <cstdarg>

#include "framework/scriptruntime/vm/builtinnatives.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/objects/worldservice.h"

CVAR(Bool, vm_warnthinkercreation, false, 0, "warn when scripts create thinkers with 'new'");

DObject *BuiltinNewDoom(PClassInfo *cls, int outerside, int compatible)
{
	BuiltinNewCheckClass(cls);
	if (cls->IsDescendantOf(NAME_Actor))
	{
		ThrowAbortException(X_OTHER, "Cannot create actors with 'new'");
	}
	if (cls->IsDescendantOf(NAME_VisualThinker))
	{
		ThrowAbortException(X_OTHER, "Cannot create VisualThinker or inheriting classes with 'new'. Use "
		                             "'VisualThinker.Spawn' instead.");
	}
	const bool thinker = cls->IsDescendantOf(NAME_Thinker);
	if (thinker && ((vm_warnthinkercreation != nullptr && *vm_warnthinkercreation) || compatible == 0))
	{
		Printf("Using 'new' to create thinkers is deprecated.\n");
	}
	if (outerside != 0)
	{
		ScopeBarrier_CheckNew(cls, outerside - 1);
	}
	if (thinker)
	{
		if (DObject *linked = WorldService->NewLevelThinker(cls)) return linked;
		// No level to link into: the thinker stays unlinked until a level adopts it.
		DObject *unlinked = cls->CreateNew();
		unlinked->ObjectFlags |= OF_JustSpawned;
		return unlinked;
	}
	return cls->CreateNew();
}

int BuiltinCallLineSpecial(int special, DObject *activator, int arg1, int arg2, int arg3, int arg4, int arg5)
{
	const int args[5] = {arg1, arg2, arg3, arg4, arg5};
	return WorldService->ExecuteSpecial(special, activator, args);
}

DEFINE_NATIVE_STATIC(DObject, BuiltinNewDoom, BuiltinNewDoom);
DEFINE_NATIVE_STATIC(DObject, BuiltinCallLineSpecial, BuiltinCallLineSpecial);
