// The game's number tables: editor numbers (map things), spawn numbers (thing-spawning specials
// and scripts) and conversation IDs (Strife dialogues), each mapping a number to its actor
// class. The actor classes enter their own numbers after the definitions are loaded; the
// MAPINFO number sections resolve into the same tables.
#pragma once

#include <cstdint>

#include "framework/utility/tmap.h"

class FMapInfoParser;
class PClassInfo;

// What an editor number stands for. Entries made by a class definition carry the special
// ClassDefinedSpecial; entries of the map-number sections carry a line special, or for an entry
// without a class one of the special map thing codes below.
struct MapThingTypeEntry
{
	PClassInfo *Type = nullptr; // null for the special map things
	int16_t Special = -1;
	int8_t ArgsDefined = 0;
	uint8_t NoSkillFlags = 0; // nonzero: the thing ignores the skill filter
	int32_t Args[5] = {};
};

// The special of an editor-number entry that a class definition made.
constexpr int16_t ClassDefinedSpecial = -2;

// The names of the special map things, by code: entry 0 is unused, codes run from 1
// ("$Player1Start") to 25 ("$EDThing"); entry 26 is null and ends the table for look-ups.
extern const char *const SpecialMapThingNames[27];

extern TMap<int, MapThingTypeEntry> EditorNumberTable;
extern TMap<int, PClassInfo *> SpawnNumberTable;
extern TMap<int, PClassInfo *> ConversationIDTable;

// Empties the three tables; the game start-up does so before a game's numbers are entered.
void ClearNumberTables();
// Empties the conversation-ID table (at the start of actor loading).
void ClearConversationIDs();

// The actor class of a spawn number, or null. A negative number -n names the class whose type
// name has name index n.
PClassInfo *GetSpawnableType(int number);

// ---- the MAPINFO number sections ----
// MAPINFO is read before the actor classes exist, so its sections only record class names; the
// start-up turns them into the tables above once the classes are loaded.

// The section readers the MAPINFO reader calls, the scanner just past the section keyword.
void ParseDoomEdNums(FMapInfoParser &parser);
void ParseSpawnNums(FMapInfoParser &parser);
void ParseConversationIDs(FMapInfoParser &parser);

// Fill the editor-number table, then the spawn and conversation tables, from what the sections
// recorded. Every unknown class is listed; then CRecoverableError "%d unknown actor classes
// found". The class definitions' own numbers are entered afterwards.
void ResolveEditorNumbers();
void ResolveSpawnAndConversationNumbers();

// Forgets what the sections recorded and not yet resolved.
void ClearPendingNumbers();
