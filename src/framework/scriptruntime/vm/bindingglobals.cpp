// The script globals Bindings and AutomapBindings: the console's normal and automap tables,
// which the key-binding natives (enginenatives.cpp) reach through the binding service.
#include "framework/console/bindings.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	FKeyBindings *BindingsTable = &Bindings;
	FKeyBindings *AutomapBindingsTable = &AutomapBindings;
} // namespace

DEFINE_NATIVE_GLOBAL_NAMED(BindingsTable, Bindings);
DEFINE_NATIVE_GLOBAL_NAMED(AutomapBindingsTable, AutomapBindings);
