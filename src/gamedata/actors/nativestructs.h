// The engine records that scripts see as native structs (sectors, lines, players, ...): their
// sizes and alignments and how pointers to them are saved, registered before any script is
// compiled; and the savegame form of CVar pointers, whose per-player user CVars can only be
// resolved once the savegame's players have been read.
#pragma once

class FBaseCVar;

// Declares the native structs, prepares the flag and property tables and the native tables. Run once per
// start-up of the actor system, first thing before any definition is parsed.
void InitGameNativeStructs();

// Empties the list of user-CVar pointers still waiting for their player. Called at the start of
// reading a savegame.
void ClearDeferredUserCVarPointers();
// Fills every waiting pointer with that player's copy of the CVar (none for hidden ones), in
// the order they were read. Called by the savegame reader once the players are in place; the
// list stays until the next clear.
void ResolveDeferredUserCVarPointers();
