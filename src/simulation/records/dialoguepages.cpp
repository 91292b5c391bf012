/*
 * Pages free their own choices when deleted, and freeing a level's conversations deletes the pages
 * before emptying the root maps that lead to them.
 */
#include "simulation/records/dialoguepages.h"

#include "simulation/records/levellocals.h"

FStrifeDialogueNode *LastConversationPage = nullptr;

FStrifeDialogueNode::~FStrifeDialogueNode()
{
	FStrifeDialogueReply *reply = Children;
	while (reply != nullptr)
	{
		FStrifeDialogueReply *next = reply->Next;
		delete reply;
		reply = next;
	}
}

void FStrifeDialogueNode::AddReply(FStrifeDialogueReply *reply)
{
	// Walking the addresses of the links spares an empty chain a special case.
	FStrifeDialogueReply **link = &Children;
	while (*link != nullptr)
		link = &(*link)->Next;
	reply->Next = nullptr;
	*link = reply;
}

unsigned FStrifeDialogueNode::ReplyCount() const
{
	unsigned count = 0;
	for (const FStrifeDialogueReply *reply = Children; reply != nullptr; reply = reply->Next)
		count++;
	return count;
}

void P_FreeConversations(FLevelLocals *level)
{
	for (unsigned i = level->DialogueNodes.Size(); i-- > 0;)
		delete level->DialogueNodes[i];
	level->DialogueNodes.Clear();
	level->DialogueIDRoots.Clear();
	level->DialogueClassRoots.Clear();
	// A new page could reuse a freed address and match a stale pointer.
	LastConversationPage = nullptr;
}
