// The engine services behind the engine-library natives (enginenatives.cpp): the service-class
// registry. Key bindings, sound and music, translations and the menu-code depth come from the
// service interfaces of their subsystems, which answer neutrally until those subsystems exist.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/containertypes.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FBaseCVar;
class VMScriptFunction;

// ---- service classes ----

// One instance of every class derived from "Service", by class name.
extern KSMapI32_Obj AllServices;

// Called once at the end of actor-definition loading; the class registry's shutdown calls
// ClearServiceClasses.
void InitServiceClasses();
void ClearServiceClasses();
