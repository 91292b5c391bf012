// The conversation runtime: starting a talk with a speaker, and the net commands that answer it
// on every node in the same tic. The menus that show the pages come with the menu system; until
// then a started conversation opens nothing and replies arrive through SendConversationReply.
#pragma once

#include <cstdint>

class AActor;
class PClassInfo;
struct FStrifeDialogueNode;
struct FStrifeDialogueReply;
struct player_t;

extern int32_t ConversationSelection;
extern int32_t ConversationMenuY;

void P_StartConversation(AActor *npc, AActor *pc, bool facetalker, bool saveangle);
void P_ResumeConversations();
// Ends every player's conversation on every machine alike: the talkers turn back and are free.
void P_EndAllConversations();
// Net commands 59 (reply chosen), 60 (closed without ending) and 61 (ended); stream points at
// the arguments and must hold them (the dispatcher checks their length first).
void P_ConversationCommand(int command, int player, const uint8_t **stream);
// Page -2 closes, -1 ends, any other page sends the reply's index with it.
void SendConversationReply(int page, int reply);
bool P_CheckReplyItem(player_t *player, PClassInfo *cls, int amount);
bool ShouldSkipReply(const FStrifeDialogueReply *reply, player_t *player);
void P_ClearConversationMenu();
