// Lock definitions: the LOCKDEFS lumps read into a table of locks by number, the key numbers
// of the key classes, the check whether an actor may pass a lock (lines, doors and scripts ask
// it) and the colours and key list the automap and scripts read.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class AActor;
class FScriptScanner;
class PClassInfo;

// One lock: it opens when every group is satisfied, a group by any one of its keys; a lock
// without groups opens for any key at all.
struct FLock
{
	TDynArray<TDynArray<PClassInfo *>> KeyGroups;
	TDynArray<FString> LockedSounds; // tried in order, the first that resolves plays
	FString Message;                 // a leading "$" names a string-table entry
	FString RemoteMessage;
	uint32_t MapColor = 0; // 0xRRGGBB
};

// The lock table with the key classes it numbers. The engine keeps one (Locks below), made for
// the base archive's "Inventory" and "Key"; tests make their own over fixture classes.
class FLockTable
{
public:
	// `inventory` is the class every key must derive from, `key` the class whose descendants
	// carry key numbers (in special1 of their defaults). Either may be null when the game has
	// no such class: then no class qualifies.
	void SetKeyClasses(PClassInfo *inventory, PClassInfo *key);

	// Empties the table and sets every key number back to 0; the key number counter restarts.
	void Clear();
	// Reads one LOCKDEFS text from the scanner. A script error is thrown by the scanner with its
	// position; what was read before it stays.
	void Parse(FScriptScanner &sc);
	// Rebuilds the key type list (numbered keys by number, then the rest in class-list order)
	// and sets the loaded mark.
	void Finish();
	bool Loaded() const { return IsLoaded; }

	const FLock *Find(int lock) const;
	// Whether the actor opens the lock: its own class or species, or an item it carries.
	bool Opens(const FLock &lock, AActor *actor) const;
	// The whole run-time check: true when the actor may pass; a shut lock tells the local player
	// unless `quiet`. Loads the engine's locks first when they are not loaded.
	bool CheckKeys(AActor *actor, int lock, bool remote, bool quiet);
	// -1 for a number of 0 or less or an undefined lock.
	int GetMapColorForLock(int lock) const;
	// The colour of the lowest-numbered lock this one item opens alone; 0 when none.
	int GetMapColorForKey(AActor *item) const;
	int GetKeyTypeCount() const { return int(KeyTypes.Size()); }
	PClassInfo *GetKeyType(int index) const;
	// The key number of a key class (0 none).
	static int KeyNumber(PClassInfo *key);

private:
	PClassInfo *FindKey(FScriptScanner &sc, bool number);
	void ParseLock(FScriptScanner &sc, int number, bool keep);
	bool IsKeyClass(PClassInfo *cls) const;

	TMap<int, FLock> Table;
	TDynArray<PClassInfo *> KeyTypes;
	PClassInfo *InventoryClass = nullptr;
	PClassInfo *KeyClass = nullptr;
	int KeyCounter = 0;
	bool IsLoaded = false;
};

extern FLockTable Locks;

// Reads every LOCKDEFS lump of the lump directory in order into Locks, with the key classes of
// GameBaseClasses. Run once by the level-table start-up, and
// by CheckKeys when nothing is loaded yet.
void LockDef();
// The engine's locks, as lines, doors and scripts ask.
bool CheckKeys(AActor *actor, int lock, bool remote, bool quiet);
bool IsLockDefined(int lock);
int GetMapColorForLock(int lock);
int GetMapColorForKey(AActor *item);
int GetKeyTypeCount();
PClassInfo *GetKeyType(int index);
