// DECORATE state blocks: labels, frame lines and their flow words, read into the class's state
// builder, with the action of every line queued for compilation as an anonymous function.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/scriptruntime/objects/symbols.h"

class FScriptScanner;
class PClassInfo;
struct FDefinitionBag;

// The language version DECORATE code is compiled for.
constexpr VersionInfo DecorateLanguageVersion = {2, 0, 0};

// Reads a state block from just after the keyword "states" to its closing brace into the bag's
// builder.
void DECORATE_ParseStates(FScriptScanner &sc, PClassInfo *cls, FDefinitionBag &bag);

// A label text as written: an optional scope and "::", a name and dotted sub-names.
FString DECORATE_ParseStateString(FScriptScanner &sc);
