// The level's conversation roots: which page a conversation ID or an actor class starts at.
// Filled while the dialogue lumps load; read by spawning and the conversation runtime.
#pragma once

#include <cstdint>

#include "simulation/records/dialoguepages.h"
#include "framework/utility/name.h"

class PClassInfo;
struct FLevelLocals;

// The actor class a conversation ID names, or null.
PClassInfo *P_FindConversationByID(int id);
// The first page's index, or -1.
int P_GetConversationIndex(FLevelLocals *level, int id);
int P_GetConversationIndexByClass(FLevelLocals *level, FName typeName);
// Stores the index under the ID (unless -1) and under the class's name (unless null).
void P_SetConversationForClass(FLevelLocals *level, int id, PClassInfo *cls, int index);
// The page's index in the level's page list, -1 when it is none of them.
int P_DialoguePageIndex(FLevelLocals *level, const FStrifeDialogueNode *page);
// The fragment of a text that goes into a string-table key: upper case, without . , - + ! ? '
// and spaces, at most five characters.
FString MakeStringTableFragment(const char *text);
