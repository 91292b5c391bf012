// The conversations of a level: pages of dialogue with their choices, as the dialogue lumps give
// them (src/simulation/maploading/conversationloader.cpp) and the conversation runtime answers them
// (src/simulation/actors/conversation.cpp). The level owns the pages; a page owns its chain of choices.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class PClassInfo;
struct FLevelLocals;

// One item a page or a choice tests for: the class (null: none) and the amount (-1 unset).
struct FStrifeDialogueItemCheck
{
	PClassInfo *Item = nullptr;
	int32_t Amount = -1;
};

// One choice of a page; the choices of a page form a chain through Next, in source order.
struct FStrifeDialogueReply
{
	FStrifeDialogueReply *Next = nullptr;
	PClassInfo *GiveType = nullptr;
	int32_t ActionSpecial = 0;
	int32_t Args[5] = {};
	int32_t PrintAmount = 0;
	TDynArray<FStrifeDialogueItemCheck> CostItems;
	TDynArray<FStrifeDialogueItemCheck> RequireItems;
	TDynArray<FStrifeDialogueItemCheck> ExcludeItems;
	FString Reply;
	FString QuickYes;
	FString QuickNo;
	FString LogString;
	int32_t NextNode = 0; // 1-based within the conversation; 0 stays on the page
	int32_t LogNumber = 0;
	FString NextPageName;
	bool NeedsGold = false;
	bool CloseDialog = false;
};

// One page; its own number is its index in the level's list of dialogue pages.
struct FStrifeDialogueNode
{
	FStrifeDialogueNode() = default;
	FStrifeDialogueNode(const FStrifeDialogueNode &) = delete;
	FStrifeDialogueNode &operator=(const FStrifeDialogueNode &) = delete;
	~FStrifeDialogueNode();

	// Appends a choice to the end of the chain; the page takes ownership.
	void AddReply(FStrifeDialogueReply *reply);
	unsigned ReplyCount() const;

	PClassInfo *DropType = nullptr;
	TDynArray<FStrifeDialogueItemCheck> ItemChecks;
	int32_t ThisNodeNum = 0;
	int32_t ItemCheckNode = 0; // 1-based within the conversation; -1 or 0 for none
	FString PageName;
	FString LinkName;
	PClassInfo *SpeakerType = nullptr;
	FString SpeakerName;
	int32_t SpeakerVoice = 0; // sound id, 0 for none
	FString Backdrop;
	FString Dialogue;
	FString Goodbye;
	FStrifeDialogueReply *Children = nullptr;
	FName MenuClassName;
	FString UserData;
};

// Deletes every page of the level and empties both root maps.
void P_FreeConversations(FLevelLocals *level);

// The page the conversation menu last opened; cleared with the level's pages and at level
// completion. Only compared, never read through.
extern FStrifeDialogueNode *LastConversationPage;
