// The actor load driver: the start-up step that compiles every KSCRIPT lump with the game compiler,
// builds the queued functions, finishes and checks every actor class, and counts the errors of each
// phase, stopping the load with a recoverable error after a phase that had any.
#pragma once

#include "tarray.h"

class PClassInfo;

// The whole start-up step; raises CRecoverableError ("%d errors, %d warnings while compiling %s",
// "%d errors while parsing DECORATE scripts", "%d errors during actor postprocessing") when a
// phase counted errors. The native tables must be built first.
void LoadActors();

// Compiles every KSCRIPT lump (global namespace, lump order), one KCCDoomCompiler each; raises for
// the first lump whose compile counted errors. Returns the number of lumps compiled.
int ParseScripts();

// Every actor class (the class named "Actor" and its descendants) in registry order, as the last
// LoadActors found them.
extern TDynArray<PClassInfo *> AllActorClasses;
