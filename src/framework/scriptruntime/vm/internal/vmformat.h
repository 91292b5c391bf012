// The VM string formatter: printf-style formatting of a variadic native's argument slots, with
// explicit argument numbers ("%2$s"). Used by the string natives (stringnatives.cpp), the console
// and scanner natives and DObject.ThrowAbortException; errors are VM aborts with X_FORMAT_ERROR.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/scriptruntime/vm/vm.h"

// param and numparam are a variadic native's argument slots as the call emitter lays them out:
// the last slot holds the register-type byte list of the slots before it. formatslot is the
// index of the slot holding the format string; the values follow it. Aborts the script on a
// malformed conversion or a missing or mistyped value, leaving nothing half-done.
FString FormatString(VMValue *param, int numparam, int formatslot);
