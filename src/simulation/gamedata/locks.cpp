// The LOCKDEFS reader, the lock table and the lock check (locks.h).
#include "simulation/gamedata/locks.h"

#include <algorithm>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/actorlinkservice.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/stringtable.h"
#include "framework/filesystem/textlumps.h"

// Reads lock definitions into a table and decides from it whether an actor may pass a lock.
// LockDef sets the key classes, clears the table, parses each lump and calls Finish, which builds
// the key list and marks the table loaded. Key numbers live in special1 of the key classes'
// defaults, outside the table, so Clear has to reset them there. The free functions at the end
// forward to this one table.
FLockTable Locks;

namespace
{
	// Callers make sure that Defaults is not null before they use the result, through IsKeyClass
	// or a test of their own.
	AActor *DefaultsOf(PClassInfo *cls)
	{
		return reinterpret_cast<AActor *>(cls->Defaults);
	}

	// A new lock record starts with the generic key-try sounds.
	FLock FreshLock()
	{
		// CheckKeys also uses this record's sounds when a lock number has no definition.
		FLock lock;
		lock.LockedSounds.Push(FString("*keytry"));
		lock.LockedSounds.Push(FString("misc/keytry"));
		return lock;
	}

	// Whether the class is the key, or the species one of the actor's stands for it.
	bool MatchesKey(AActor *actor, PClassInfo *key)
	{
		return actor->GetClass() == key || actor->Species == key->TypeName;
	}

	// Whether the actor, or an item it carries, is the key. A destroyed item is cut out of the
	// chain as it is met, and nothing after it is looked at.
	bool HasKey(AActor *actor, PClassInfo *key)
	{
		if (MatchesKey(actor, key)) return true;
		for (AActor *item = AActor::Checked(actor->Inv); item != nullptr; item = AActor::Checked(item->Inv))
		{
			if (MatchesKey(item, key)) return true;
		}
		return false;
	}

	const char *LookUpText(const FString &text)
	{
		// For "$NAME" the string table is asked for "NAME"; other text is shown as written. The
		// callers' messages are not empty here.
		return text[0] == '$' ? GStringTable.GetString(text.GetText() + 1) : text.GetText();
	}

	void PlayFirstSound(AActor *actor, const TDynArray<FString> &sounds)
	{
		for (const FString &sound : sounds)
		{
			// A list holding just "none" therefore makes the lock silent. A sound that fails to
			// start lets the next one have its turn.
			if (sound.IsEmpty() || sound.CompareNoCase("none") == 0) continue;
			if (SoundService->StartLockSound(actor, sound.GetText())) return;
		}
	}
} // namespace

void FLockTable::SetKeyClasses(PClassInfo *inventory, PClassInfo *key)
{
	InventoryClass = inventory;
	KeyClass = key;
}

bool FLockTable::IsKeyClass(PClassInfo *cls) const
{
	// The defaults are required because the key number is stored in them.
	return KeyClass != nullptr && cls->IsDescendantOf(KeyClass) && cls->Defaults != nullptr;
}

int FLockTable::KeyNumber(PClassInfo *key)
{
	return key->Defaults != nullptr ? DefaultsOf(key)->special1 : 0;
}

void FLockTable::Clear()
{
	// This walks the descendants of the present KeyClass, so SetKeyClasses has to come first. A
	// number left over from an earlier load would keep FindKey from numbering that key again.
	for (PClassInfo *cls : PClassInfo::AllClasses)
	{
		if (IsKeyClass(cls)) DefaultsOf(cls)->special1 = 0;
	}
	Table.Clear();
	KeyCounter = 0;
}

PClassInfo *FLockTable::FindKey(FScriptScanner &sc, bool number)
{
	PClassInfo *cls = FindActorClass(sc.TokenText);
	// ScriptError throws, so cls is not null in the tests that follow.
	if (cls == nullptr) sc.ScriptError("Unknown item '%s'", sc.TokenText);
	if (InventoryClass == nullptr || !cls->IsDescendantOf(InventoryClass))
		sc.ScriptError("'%s' is not an inventory item", sc.TokenText);
	// Keys are numbered in the order kept locks first name them; a discarded lock numbers none.
	if (number && IsKeyClass(cls) && DefaultsOf(cls)->special1 == 0)
	{
		// Counting up before storing makes the first number 1, which leaves 0 to mean a key
		// without a number.
		DefaultsOf(cls)->special1 = ++KeyCounter;
	}
	return cls;
}

void FLockTable::ParseLock(FScriptScanner &sc, int number, bool keep)
{
	// The block is read in full even when keep is false, so that the scanner ends up behind its
	// closing brace; errors inside it still count.
	FLock lock = FreshLock();
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("ANY"))
		{
			sc.MustGetStringName("{");
			TDynArray<PClassInfo *> group;
			while (!sc.CheckString("}"))
			{
				sc.MustGetString();
				group.Push(FindKey(sc, keep));
			}
			// An empty group is dropped because Opens could never satisfy it and the lock would
			// stay shut for everyone.
			if (group.Size() > 0) lock.KeyGroups.Push(std::move(group));
		}
		else if (sc.CurrentEquals("MESSAGE"))
		{
			sc.MustGetString();
			lock.Message = sc.TokenText;
		}
		else if (sc.CurrentEquals("REMOTEMESSAGE"))
		{
			sc.MustGetString();
			lock.RemoteMessage = sc.TokenText;
		}
		else if (sc.CurrentEquals("MAPCOLOR"))
		{
			sc.MustGetNumber();
			// Each component keeps its low eight bits: 255 128 0 becomes 0xFF8000.
			const uint32_t red = uint32_t(sc.Number) & 0xFF;
			sc.MustGetNumber();
			const uint32_t green = uint32_t(sc.Number) & 0xFF;
			sc.MustGetNumber();
			const uint32_t blue = uint32_t(sc.Number) & 0xFF;
			lock.MapColor = red << 16 | green << 8 | blue;
		}
		else if (sc.CurrentEquals("LOCKEDSOUND"))
		{
			// The first explicit sound list replaces the generic sounds, and a later one in the
			// same block replaces the earlier.
			lock.LockedSounds.Clear();
			do
			{
				sc.MustGetString();
				lock.LockedSounds.Push(FString(sc.TokenText));
			} while (sc.CheckString(","));
		}
		else
		{
			// A word that names no class is tolerated: old lumps carry words of other engines.
			if (FindActorClass(sc.TokenText) != nullptr)
			{
				// A key named outside ANY forms a group of its own, so two such keys are both
				// needed.
				TDynArray<PClassInfo *> group;
				group.Push(FindKey(sc, keep));
				lock.KeyGroups.Push(std::move(group));
			}
		}
	}
	// Either message stands in for a missing one. With neither given both stay empty, and
	// CheckKeys then prints nothing.
	if (lock.Message.IsEmpty()) lock.Message = lock.RemoteMessage;
	if (lock.RemoteMessage.IsEmpty()) lock.RemoteMessage = lock.Message;
	if (keep) Table.Insert(number, std::move(lock));
}

void FLockTable::Parse(FScriptScanner &sc)
{
	while (sc.GetString())
	{
		if (sc.CurrentEquals("CLEARLOCKS"))
		{
			// This also drops locks read from earlier lumps, and key numbering starts again at 1.
			Clear();
		}
		else if (sc.CurrentEquals("LOCK"))
		{
			sc.MustGetNumber();
			const int number = sc.Number;
			if (number == 0 || number < -1) sc.ScriptError("Lock index %d out of range", number);
			// Lock -1 is accepted but never stored: its block is parsed and thrown away, as is one
			// meant for another game.
			bool keep = number != -1;
			sc.MustGetString();
			const bool hasGame = !sc.CurrentEquals("{");
			if (hasGame && !CheckGameName(sc.TokenText, false)) keep = false;
			// The brace was read only to see whether a game name stands before it; ParseLock
			// expects to read it itself.
			if (!hasGame) sc.UnGet();
			ParseLock(sc, number, keep);
		}
		else
		{
			sc.ScriptError("Unknown command %s in LockDef", sc.TokenText);
		}
	}
}

void FLockTable::Finish()
{
	KeyTypes.Clear();
	// Keys numbered 2, 0 and 1 in class order end up as 1, 2, 0: the numbered ones are sorted, and
	// the rest are appended unsorted.
	TDynArray<PClassInfo *> unnumbered;
	for (PClassInfo *cls : PClassInfo::AllClasses)
	{
		if (!IsKeyClass(cls)) continue;
		(KeyNumber(cls) > 0 ? KeyTypes : unnumbered).Push(cls);
	}
	std::stable_sort(KeyTypes.begin(), KeyTypes.end(),
	                 [](PClassInfo *a, PClassInfo *b) { return KeyNumber(a) < KeyNumber(b); });
	for (PClassInfo *cls : unnumbered)
		KeyTypes.Push(cls);
	// The mark is set even when no lock was defined, which keeps CheckKeys from loading again at
	// each call.
	IsLoaded = true;
}

const FLock *FLockTable::Find(int lock) const
{
	// The result points into the table, so it must not be kept across a Clear or another parse. It
	// is null for an undefined number.
	return Table.CheckKey(lock);
}

bool FLockTable::Opens(const FLock &lock, AActor *actor) const
{
	if (lock.KeyGroups.Size() == 0)
	{
		for (AActor *item = AActor::Checked(actor->Inv); item != nullptr; item = AActor::Checked(item->Inv))
		{
			if (IsKeyClass(item->GetClass())) return true;
		}
		return false;
	}
	for (const TDynArray<PClassInfo *> &group : lock.KeyGroups)
	{
		// One unsatisfied group is enough to refuse. With groups {A, B} and {C}, carrying A and C
		// opens the lock, while A and B do not.
		if (std::none_of(group.begin(), group.end(), [&](PClassInfo *key) { return HasKey(actor, key); }))
			return false;
	}
	return true;
}

bool FLockTable::CheckKeys(AActor *actor, int lock, bool remote, bool quiet)
{
	if (actor == nullptr) return false;
	// Numbers of 0 or less mean no lock, but a null actor has already been refused above.
	if (lock <= 0) return true;
	// LockDef fills only the engine's table, so a table made elsewhere must not trigger it. The
	// load has to precede Find.
	if (!IsLoaded && this == &Locks) LockDef();
	const FLock *found = Find(lock);
	if (found != nullptr && Opens(*found, actor)) return true;
	// A shut lock tells only whoever views through the actor: the mid-screen message and the
	// sound are presentation, and a quiet check says nothing at all.
	if (quiet || !ActorLinkService->IsLocalView(actor)) return false;
	if (found != nullptr)
	{
		const FString &message = remote ? found->RemoteMessage : found->Message;
		if (!message.IsEmpty()) StatusBarService->MidPrint(LookUpText(message));
		PlayFirstSound(actor, found->LockedSounds);
	}
	else
	{
		// An undefined lock number is shut to every actor, whatever it carries.
		StatusBarService->MidPrint(GStringTable.GetString("TXT_DOES_NOT_WORK"));
		PlayFirstSound(actor, FreshLock().LockedSounds);
	}
	return false;
}

int FLockTable::GetMapColorForLock(int lock) const
{
	if (lock <= 0) return -1;
	const FLock *found = Find(lock);
	return found != nullptr ? int(found->MapColor) : -1;
}

int FLockTable::GetMapColorForKey(AActor *item) const
{
	if (item == nullptr) return 0;
	int best = 0;
	int color = 0;
	TMapConstIterator<int, FLock> it(Table);
	TMapConstIterator<int, FLock>::Pair *pair;
	// The map is not walked in number order, so the lowest match is tracked: if locks 5 and 2 both
	// open, the colour of 2 is returned. Zero can stand for "none yet" because Parse refuses lock
	// 0.
	while (it.Next(pair))
	{
		if ((best == 0 || pair->Key < best) && Opens(pair->Value, item))
		{
			best = pair->Key;
			color = int(pair->Value.MapColor);
		}
	}
	return color;
}

PClassInfo *FLockTable::GetKeyType(int index) const
{
	return index >= 0 && unsigned(index) < KeyTypes.Size() ? KeyTypes[index] : nullptr;
}

void LockDef()
{
	// The classes must be set before Clear, which uses them to find the key numbers to reset.
	Locks.SetKeyClasses(GameBaseClasses.Inventory, GameBaseClasses.Key);
	Locks.Clear();
	int lastlump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("LOCKDEFS", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		Locks.Parse(sc);
	}
	Locks.Finish();
}

bool CheckKeys(AActor *actor, int lock, bool remote, bool quiet)
{
	return Locks.CheckKeys(actor, lock, remote, quiet);
}

bool IsLockDefined(int lock)
{
	// Unlike CheckKeys this does not load the locks, so it answers false for every number until
	// LockDef has run.
	return Locks.Find(lock) != nullptr;
}

int GetMapColorForLock(int lock)
{
	return Locks.GetMapColorForLock(lock);
}

int GetMapColorForKey(AActor *item)
{
	return Locks.GetMapColorForKey(item);
}

int GetKeyTypeCount()
{
	return Locks.GetKeyTypeCount();
}

PClassInfo *GetKeyType(int index)
{
	return Locks.GetKeyType(index);
}
