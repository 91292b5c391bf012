// The editor, spawn and conversation number tables, the spawn-number look-up of scripts and
// specials, the MAPINFO sections that fill them with their resolution after the actor load, and
// the console listings of the three tables.
#include "simulation/gamedata/thingnumbers.h"

#include <algorithm>
#include <cstdint>

#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/linespecialnames.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/utility/printf.h"
#include "framework/utility/dynarray.h"

// Collects number-to-class entries in two stages and answers look-ups from the result. The Parse
// functions put class names, with file and line, into the Pending maps; the Resolve functions
// later turn those names into class pointers, fill the public tables and empty the Pending maps.
// Resolving has to wait until the actor classes are loaded, and it clears its table first, so
// numbers from other sources must be entered after it. If a class is unknown, the error is thrown
// before the Pending map is emptied, and ClearPendingNumbers is what discards those records.
const char *const SpecialMapThingNames[27] = {nullptr,
                                              "$Player1Start",
                                              "$Player2Start",
                                              "$Player3Start",
                                              "$Player4Start",
                                              "$Player5Start",
                                              "$Player6Start",
                                              "$Player7Start",
                                              "$Player8Start",
                                              "$DeathmatchStart",
                                              "$SSeqOverride",
                                              "$PolyAnchor",
                                              "$PolySpawn",
                                              "$PolySpawnCrush",
                                              "$PolySpawnHurt",
                                              "$SlopeFloorPointLine",
                                              "$SlopeCeilingPointLine",
                                              "$SetFloorSlope",
                                              "$SetCeilingSlope",
                                              "$VavoomFloor",
                                              "$VavoomCeiling",
                                              "$CopyFloorPlane",
                                              "$CopyCeilingPlane",
                                              "$VertexFloorZ",
                                              "$VertexCeilingZ",
                                              "$EDThing",
                                              nullptr};

TMap<int, MapThingTypeEntry> EditorNumberTable;
TMap<int, PClassInfo *> SpawnNumberTable;
TMap<int, PClassInfo *> ConversationIDTable;

// Leaves the Pending maps alone, so recorded section entries survive and can still be resolved.
void ClearNumberTables()
{
	EditorNumberTable.Clear();
	SpawnNumberTable.Clear();
	ConversationIDTable.Clear();
}

void ClearConversationIDs()
{
	ConversationIDTable.Clear();
}

namespace
{
	// The class of that name when it is an actor class, never creating one.
	PClassInfo *FindActorClass(FName name)
	{
		// A class that exists but is no actor is treated like a missing one.
		PClassInfo *cls = PClassInfo::FindClass(name);
		return cls != nullptr && cls->IsDescendantOf(NAME_Actor) ? cls : nullptr;
	}
} // namespace

PClassInfo *GetSpawnableType(int number)
{
	if (number >= 0)
	{
		// CheckKey does not add an entry for a missing number, as indexing with [] would.
		PClassInfo **cls = SpawnNumberTable.CheckKey(number);
		return cls != nullptr ? *cls : nullptr;
	}
	// Negated in 64 bits because the lowest int has no positive counterpart in 32. -300 becomes
	// name index 300.
	const int64_t index = -int64_t(number);
	// Keeps an index past the end of the name table from being made into a name.
	if (index >= GNameTable.NumNames()) return nullptr;
	return FindActorClass(FName(ENamedName(index)));
}

namespace
{
	// The numbers of a table in ascending order.
	template <class Value> TDynArray<int> SortedNumbers(TMap<int, Value> &table)
	{
		// The keys are copied out first, so the walk does not depend on the map's own order and
		// listings and error messages come out by number.
		TDynArray<int> numbers;
		TMapIterator<int, Value> it(table);
		typename TMapIterator<int, Value>::Pair *pair;
		while (it.Next(pair))
			numbers.Push(pair->Key);
		std::sort(numbers.begin(), numbers.end());
		return numbers;
	}

	void DumpClassTable(TMap<int, PClassInfo *> &table)
	{
		for (int number : SortedNumbers(table))
		{
			PClassInfo *cls = *table.CheckKey(number);
			Printf("%d %s\n", number, cls != nullptr ? cls->GetTypeName() : "none");
		}
	}

	// Where a section entry was defined, for the message about its class.
	struct FNumberSource
	{
		FString File;
		int32_t Line = 0;
	};

	struct FPendingEditorNumber
	{
		FName ClassName = NAME_None; // none for a special entry
		// -1 until something sets it: a "$" name gives its code from 1 to 25, a line special its
		// number, and arguments without a special give 0.
		int16_t Special = -1;
		// How many leading arguments the entry fixes, 0 to 5.
		int8_t ArgsDefined = 0;
		bool NoSkillFlags = false;
		int32_t Args[5] = {};
		FNumberSource Source;
	};

	struct FPendingClassNumber
	{
		FName ClassName = NAME_None;
		FNumberSource Source;
	};

	// These maps gather entries across sections, so a number given again in a later section
	// replaces the earlier entry without a message.
	TMap<int, FPendingEditorNumber> PendingEditorNumbers;
	TMap<int, FPendingClassNumber> PendingSpawnNumbers;
	TMap<int, FPendingClassNumber> PendingConversationIDs;

	// Reads the head of the next entry, "number = name", leaving the name as the current token;
	// false at the section's closing brace. A number already given in this section is reported
	// as `what`.
	bool NextEntry(FScriptScanner &sc, TMap<int, bool> &seen, const char *what, int &number, int32_t &line)
	{
		// The duplicate check covers one section, since the caller makes a new `seen` for each. A
		// repeated number is reported but still returned, and the later entry wins.
		if (sc.CheckString("}")) return false;
		if (!sc.CheckNumber())
		{
			sc.MustGetString();
			sc.ScriptError("Number expected");
		}
		number = sc.Number;
		// Taken before the name is read, so that messages point to the line of the number even if
		// the name stands on another.
		line = sc.Line;
		if (seen.CheckKey(number) != nullptr) sc.ScriptMessage("%s %d defined more than once", what, number);
		seen[number] = true;
		sc.MustGetStringName("=");
		sc.MustGetString();
		return true;
	}

	// The rest of an editor-number line after the comma that follows the class: `noskillflags`,
	// then a line special with arguments or the arguments alone; "+" ends the arguments and leaves
	// the others to the map thing.
	void ParseEditorNumberRest(FScriptScanner &sc, int number, FPendingEditorNumber &entry)
	{
		if (sc.CheckString("noskillflags"))
		{
			entry.NoSkillFlags = true;
			// With `noskillflags` alone, Special and ArgsDefined stay as they were.
			if (!sc.CheckString(",")) return;
		}
		// Arguments without a special need a special of 0 in place of -1; the code of a "$" entry
		// is kept here.
		if (entry.Special < 0) entry.Special = 0;
		// Arguments left out count as defined zeros: "1, 2" gives 1, 2, 0, 0, 0 with ArgsDefined
		// 5, while "1, 2, +" gives ArgsDefined 2.
		entry.ArgsDefined = 5;

		FString special;
		int minargs = 0, maxargs = 5;
		bool readargs = true;
		if (!sc.CheckNumber())
		{
			sc.MustGetString();
			if (sc.CurrentEquals("+"))
			{
				entry.ArgsDefined = 0;
				return;
			}
			special = sc.TokenText;
			const int found = FindLineSpecialByName(special.GetText(), &minargs, &maxargs);
			if (found <= 0)
			{
				// The entry is kept with special 0, and the limits are widened to 0 to 5 so that
				// the argument check at the end does not add a second message.
				sc.ScriptMessage("Invalid special %s for Editor Number %d", special.GetText(), number);
				minargs = 0;
				maxargs = 5;
			}
			// Only the look-up's 16 bits are kept; no line special is numbered above them.
			entry.Special = int16_t(found > 0 ? found : 0);
			// A special may stand without arguments; the loop below is then skipped.
			readargs = sc.CheckString(",");
		}
		else
		{
			// CheckNumber has already consumed the first argument, so it is handed back for the
			// loop to read.
			sc.UnGet();
		}

		int count = 0;
		bool open = false;
		while (readargs && count < 5)
		{
			if (sc.CheckString("+"))
			{
				entry.ArgsDefined = int8_t(count);
				open = true;
				break;
			}
			sc.MustGetNumber();
			entry.Args[count++] = sc.Number;
			// After the fifth argument a comma is not consumed. It is left to NextEntry, which
			// stops there with "Number expected".
			readargs = count < 5 && sc.CheckString(",");
		}
		// The count is checked just for a named special with a closed list, since "+" leaves the
		// rest to the map thing.
		if (special.IsEmpty() || open) return;
		// With limits of 2 and 4, one argument is reported and three pass. Without arguments, the
		// minimum alone decides. The message does not drop the entry.
		if (count == 0 ? minargs > 0 : (count < minargs || count > maxargs))
		{
			sc.ScriptMessage("Incorrect number of args for special %s, min = %d, max = %d, found = %d",
			                 special.GetText(), minargs, maxargs, count);
		}
	}

	void ParseClassNumbers(FMapInfoParser &parser, TMap<int, FPendingClassNumber> &pending, const char *what)
	{
		FScriptScanner &sc = parser.sc;
		TMap<int, bool> seen;
		int number;
		int32_t line;
		parser.ParseOpenBrace();
		while (NextEntry(sc, seen, what, number, line))
		{
			// The message does not stop the entry from being recorded. GetSpawnableType takes
			// negative numbers as name indices and does not look them up in the table.
			if (number < 0) sc.ScriptMessage("%s must be positive, got %d", what, number);
			FPendingClassNumber &entry = pending[number];
			entry.ClassName = FName(sc.TokenText);
			entry.Source = {sc.SourceName, line};
		}
	}

	// The actor class a section entry names, or null after listing it as unknown.
	PClassInfo *ResolveClass(FName name, const FNumberSource &source, int &unknown)
	{
		PClassInfo *cls = FindActorClass(name);
		if (cls == nullptr)
		{
			Printf("\x1c"
			       "GScript error, \"%s\" line %d:\nUnknown actor class %s\n",
			       source.File.GetText(), source.Line, name.GetChars());
			// Counted instead of thrown at once, so that the caller can list the other unknown
			// classes of its table too.
			unknown++;
		}
		return cls;
	}

	void ResolveClassTable(TMap<int, FPendingClassNumber> &pending, TMap<int, PClassInfo *> &table)
	{
		table.Clear();
		int unknown = 0;
		for (int number : SortedNumbers(pending))
		{
			const FPendingClassNumber &entry = *pending.CheckKey(number);
			// An entry whose class name is none leaves its number without a table entry.
			if (entry.ClassName == NAME_None)
				table.Remove(number);
			else
				table[number] = ResolveClass(entry.ClassName, entry.Source, unknown);
		}
		// Throws with the table already filled, null standing for the unknown classes, and with
		// `pending` untouched.
		if (unknown > 0) ThrowRecoverableError("%d unknown actor classes found", unknown);
		pending.Clear();
	}
} // namespace

void ParseDoomEdNums(FMapInfoParser &parser)
{
	FScriptScanner &sc = parser.sc;
	TMap<int, bool> seen;
	int number;
	int32_t line;
	parser.ParseOpenBrace();
	while (NextEntry(sc, seen, "Editor Number", number, line))
	{
		FPendingEditorNumber entry;
		// The look-up starts at the second entry because the first is null and would end it;
		// adding 1 turns the position back into the code: "$Player1Start" is found at 0 and
		// becomes 1.
		if (sc.TokenText[0] == '$')
			entry.Special = int16_t(sc.MustFindInTable(SpecialMapThingNames + 1) + 1);
		else
			entry.ClassName = FName(sc.TokenText);
		if (sc.CheckString(",")) ParseEditorNumberRest(sc, number, entry);
		entry.Source = {sc.SourceName, line};
		// Stored once the whole line is read, replacing the complete earlier entry for the number;
		// nothing of the old arguments remains.
		PendingEditorNumbers[number] = entry;
	}
}

void ParseSpawnNums(FMapInfoParser &parser)
{
	ParseClassNumbers(parser, PendingSpawnNumbers, "Spawn number");
}

void ParseConversationIDs(FMapInfoParser &parser)
{
	ParseClassNumbers(parser, PendingConversationIDs, "Conversation ID");
}

void ResolveEditorNumbers()
{
	// Would also wipe numbers that class definitions had entered, so those must come later.
	EditorNumberTable.Clear();
	int unknown = 0;
	for (int number : SortedNumbers(PendingEditorNumbers))
	{
		const FPendingEditorNumber &pending = *PendingEditorNumbers.CheckKey(number);
		MapThingTypeEntry entry;
		// A "$" entry has no class name; its Type stays null and Special alone tells what it is.
		if (pending.ClassName != NAME_None)
			entry.Type = ResolveClass(pending.ClassName, pending.Source, unknown);
		entry.Special = pending.Special;
		entry.ArgsDefined = pending.ArgsDefined;
		entry.NoSkillFlags = pending.NoSkillFlags;
		std::copy(std::begin(pending.Args), std::end(pending.Args), entry.Args);
		EditorNumberTable[number] = entry;
	}
	if (unknown > 0) ThrowRecoverableError("%d unknown actor classes found", unknown);
	PendingEditorNumbers.Clear();
}

void ResolveSpawnAndConversationNumbers()
{
	// An unknown spawn class throws here, and the conversation IDs are then not resolved.
	ResolveClassTable(PendingSpawnNumbers, SpawnNumberTable);
	ResolveClassTable(PendingConversationIDs, ConversationIDTable);
}

void ClearPendingNumbers()
{
	// Without this, records left by a failed resolve would mix with those of the next MAPINFO
	// reading.
	PendingEditorNumbers.Clear();
	PendingSpawnNumbers.Clear();
	PendingConversationIDs.Clear();
}

CCMD(dumpmapthings)
{
	if (EditorNumberTable.CountUsed() == 0)
	{
		Printf("No map things registered\n");
		return;
	}
	for (int number : SortedNumbers(EditorNumberTable))
	{
		const MapThingTypeEntry &entry = *EditorNumberTable.CheckKey(number);
		// The class is tested first because Special can hold a line special for an entry with a
		// class, and such a number may also lie between 1 and 25.
		if (entry.Type != nullptr)
			Printf("%6d %s\n", number, entry.Type->GetTypeName());
		else if (entry.Special >= 1 && entry.Special <= 25)
			Printf("%6d %s\n", number, SpecialMapThingNames[entry.Special]);
		else
			Printf("%6d none\n", number);
	}
}

CCMD(dumpspawnables)
{
	DumpClassTable(SpawnNumberTable);
}

CCMD(dumpconversationids)
{
	DumpClassTable(ConversationIDTable);
}
