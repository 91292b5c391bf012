// The actor load driver: the start-up step that compiles every KSCRIPT lump with the game compiler,
// builds the queued functions, finishes and checks every actor class, and counts the errors of each
// phase, stopping the load with a recoverable error after a phase that had any.
#pragma once

#include "framework/utility/dynarray.h"

class FStateDefinitions;
class PClassInfo;

// The whole start-up step; raises CRecoverableError ("%d errors, %d warnings while compiling %s",
// "%d errors while parsing DECORATE scripts", "%d errors during actor postprocessing") when a
// phase counted errors. The native tables must be built first.
void LoadActors();

// Compiles every KSCRIPT lump (global namespace, lump order), one KCCDoomCompiler each; raises for
// the first lump whose compile counted errors, then declares the actor class's flag fields. Returns
// the number of lumps compiled.
int ParseScripts();

// Installs the states `statedef` holds as the class's own and runs the weapon checks; raises
// CRecoverableError ("Weapon %s doesn't define a ready state." and the like) on a bad class. The
// builder is reset either way. Classes not derived from Actor are left alone.
void FinalizeClass(PClassInfo *cls, FStateDefinitions &statedef);

// The checks after loading, on one actor class: its labels against the use flags of the states
// they name ("Bad state label %s in actor %s" raises), state chains with incompatible use flags,
// user-variable reads reachable from a weapon's or item's states, undefined drop items
// (warnings). Errors are counted; CheckStateLabels takes a null-terminated list of label names.
void CheckStates(PClassInfo *cls);
void CheckStateLabels(PClassInfo *cls, const char *const *names, int usebit, const char *description);
void CheckForUnsafeStates(PClassInfo *cls);
void CheckDropItems(PClassInfo *cls);

// Every actor class (the class named "Actor" and its descendants) in registry order, as the last
// LoadActors found them.
extern TDynArray<PClassInfo *> AllActorClasses;
