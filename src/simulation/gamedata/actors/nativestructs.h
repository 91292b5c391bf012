// The engine records that scripts see as native structs (sectors, lines, players, ...): their
// sizes and alignments and how pointers to them are saved, registered before any script is
// compiled; and the savegame form of CVar pointers, whose per-player user CVars can only be
// resolved once the savegame's players have been read.
#pragma once

class FBaseCVar;
class FSerializer;

// The size of a native struct whose record belongs to a later library, which fills it in before
// main runs; 0 (a struct scripts can only point to) when that library is not linked.
struct FNativeStructLayout
{
	unsigned Size = 0;
	unsigned Align = 8;
};
extern FNativeStructLayout CheckPositionLayout;

// Declares the native structs, prepares the flag and property tables and the native tables. Run once per
// start-up of the actor system, first thing before any definition is parsed.
void InitGameNativeStructs();

// Gives the native structs that scripts keep as locals (the position-check record) the
// constructor and destructor their script declarations name. Run after the scripts' declarations
// are compiled and before any function body is built.
void InstallNativeStructLifetimes();

// Empties the list of user-CVar pointers still waiting for their player. Called at the start of
// reading a savegame.
void ClearDeferredUserCVarPointers();
// Fills every waiting pointer with that player's copy of the CVar (none for hidden ones), in
// the order they were read. Called by the savegame reader once the players are in place; the
// list stays until the next clear.
void ResolveDeferredUserCVarPointers();

// A reference to a record the game has only one of (its settings, the music playing): written as
// true, null for none, and read back as that record.
void WriteSingleRecordPointer(FSerializer &ar, const char *key, const void *addr);
bool ReadSingleRecordMark(FSerializer &ar, const char *key, void **addr, void *record);
template <class T, T &Record> bool ReadSingleRecordPointer(FSerializer &ar, const char *key, void *addr)
{
	return ReadSingleRecordMark(ar, key, static_cast<void **>(addr), &Record);
}
