// What the conversation menu's script (ConversationMenu in the base archive) sees of the level's
// dialogue pages and their replies, and its way to send the chosen reply, through the game flow.
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "presentation/menus/gamemenuflow.h"
#include "simulation/records/dialoguepages.h"
#include "simulation/records/player.h"

// Opens the fields of dialogue pages and replies to script under their own names, and gives script
// two functions that work through GameMenuFlow. ShouldSkipReply tells the menu whether to leave a
// reply out for a player, and SendConversationReply passes the choice on. Both manage without
// their hook: a reply with text is then shown, and nothing is sent.
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, DropType);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, ThisNodeNum);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, ItemCheckNode);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, SpeakerType);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, SpeakerName);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, Backdrop);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, Dialogue);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, Goodbye);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, Children);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, MenuClassName);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueNode, FStrifeDialogueNode, UserData);

DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, Next);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, GiveType);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, ActionSpecial);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, PrintAmount);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, Reply);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, QuickYes);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, QuickNo);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, LogString);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, NextNode);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, LogNumber);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, NeedsGold);
DEFINE_NATIVE_FIELD_X(FStrifeDialogueReply, FStrifeDialogueReply, CloseDialog);

// True leaves the reply out. An empty reply or a null player is settled here, before the game is
// asked, so the hook receives a reply with text and a player that is not null.
static bool DialogueReply_ShouldSkipReply(FStrifeDialogueReply *self, player_t *player)
{
	if (self->Reply.IsEmpty() || player == nullptr) return true;
	return GameMenuFlow.ShouldSkipReply != nullptr && GameMenuFlow.ShouldSkipReply(self, player);
}
DEFINE_NATIVE_METHOD(FStrifeDialogueReply, ShouldSkipReply, DialogueReply_ShouldSkipReply);

// Both numbers go on unchanged, which lets script send the negative page values that have a
// meaning of their own to the hook.
static void ConversationMenu_SendConversationReply(int page, int reply)
{
	if (GameMenuFlow.SendConversationReply != nullptr) GameMenuFlow.SendConversationReply(page, reply);
}
DEFINE_NATIVE_STATIC(DConversationMenu, SendConversationReply, ConversationMenu_SendConversationReply);
