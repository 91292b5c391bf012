/*
 * Runs a talk between a player and a speaking actor, from the first page to the last reply.
 * P_StartConversation sets both sides up, follows the page checks and opens the menu for the
 * console player alone. SendConversationReply writes a choice as a net command, and
 * P_ConversationCommand reads it back and applies it to the player it names. The state lies in the
 * player's Conversation fields and in the speaker's AF5_INCONVERSATION flag and Conversation page,
 * so ending a talk has to settle both sides. A reply's next page goes through P_StartConversation
 * again, unless a slideshow is pending; then the fields stay set for P_ResumeConversations.
 */
#include "game/conversation.h"

#include "game/conversationmenu.h"
#include "simulation/records/gameglobals.h"

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/cvars.h"
#include "simulation/actors/conversationhooks.h"
#include "simulation/records/dialoguepages.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "game/gameaction.h"
#include "game/gameflow.h"
#include "simulation/actors/actorsound.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/actors/monsterai.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/random.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/music/musicplayer.h"
#include "framework/platform/screengeometry.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "framework/utility/services/statusbarservice.h"
#include "presentation/hud/statusbar.h"

// The reply number last passed to SendConversationReply, stored even when that call closed the
// talk.
int32_t ConversationSelection = 0;
// P_ShowReplyMessage adds this to the message's vertical position, so the text moves with it.
int32_t ConversationMenuY = 0;

// The music's share of its volume while a speaker talks; the sound engine applies it.
CUSTOM_CVAR(Float, dlg_musicvolume, 1.f, CVF_Archive, "music volume while a speaker talks (0 to 1)")
{
	// Comparisons with NaN are false, so the negated test catches it together with negative
	// values; a plain self < 0 would let it through.
	if (!(self >= 0.f)) // not a number too
		self = 0.f;
	else if (self > 1.f)
		self = 1.f;
}

namespace
{
	// Never drawn from, but part of the saved list of sources that games and demos carry.
	FNamedRNG pr_randomspeech("RandomSpeech");

	// Moves the caller's pointer on by one byte and checks no length, so the command must be
	// complete. The result is 0 to 255, hence a reply index is never negative.
	int ReadUInt8(const uint8_t **stream)
	{
		return *(*stream)++;
	}

	int ReadInt16BE(const uint8_t **stream)
	{
		// High byte first, then signed: 0xFF 0xFE gives 65534, which becomes -2.
		const int v = int16_t(uint16_t((*stream)[0] << 8 | (*stream)[1]));
		*stream += 2;
		return v;
	}

	// Tests whether the object still exists, not its health: a killed actor that has not been
	// destroyed passes.
	bool Alive(AActor *actor)
	{
		return actor != nullptr && !actor->IsDestroyed();
	}

	// The answer to a reply fades on the status bar above the menu, and goes to the console
	// without cluttering its notify lines; with no bar the console alone shows it.
	void P_ShowReplyMessage(const char *text)
	{
		// A leading '$' marks a string table key: "$txt_haveenough" is looked up as
		// "txt_haveenough".
		if (*text == '$') text = GStringTable.GetString(text + 1);
		if (StatusBar == nullptr)
		{
			Printf("%s\n", text);
			return;
		}
		PrintfEx(PRINT_NONOTIFY | PRINT_DEFAULT, "%s\n", text);
		FHudMessageRecord message;
		message.Kind = FHudMessageRecord::FadeOut;
		message.Text = text;
		message.X = CleanWidth / 2 + 0.4;
		message.Y = ConversationMenuY + CleanHeight / 2 - 110;
		message.HudWidth = CleanWidth;
		message.HudHeight = -CleanHeight;
		message.Color = 11;
		message.HoldTime = 3;
		message.FadeOutTime = 1;
		constexpr uint32_t idTalk = 0x4B4C4154; // "TALK"
		StatusBarService->AttachHudMessage(message, idTalk, 0);
	}

	// Must run before ClearConversationFields, which zeroes the saved angle. Speakers with
	// AF8_DONTFACETALKER are left out here because P_StartConversation does not turn them either.
	void RestoreAngle(player_t *player, AActor *npc)
	{
		if (!(npc->flags8 & AF8_DONTFACETALKER)) npc->angle = player->ConversationNPCAngle;
	}

	// Touches the player alone. It forgets who the speaker is, so callers first restore the
	// speaker's angle and clear its flag.
	void ClearConversationFields(player_t *player)
	{
		player->ConversationFaceTalker = false;
		player->ConversationNPC = nullptr;
		player->ConversationPC = nullptr;
		player->ConversationNPCAngle = 0;
		player->ConversationPage = nullptr;
	}

	// Calls the script function TakeInventory with the pawn as its first argument. The function is
	// looked up once and kept; if it is not found, nothing is taken and the result is false.
	bool TakeCost(AActor *pawn, PClassInfo *cls, int amount)
	{
		static VMFunction *take = PClassInfo::FindFunction(NAME_Actor, NAME_TakeInventory);
		if (take == nullptr) return false;
		int result = 0;
		VMValue params[5] = {VMValue(static_cast<const void *>(pawn)),
		                     VMValue(static_cast<const void *>(cls)), VMValue(amount), VMValue(0),
		                     VMValue(0)};
		VMReturn ret(&result);
		VMCall(take, params, 5, &ret, 1);
		return result != 0;
	}

	// The give of a reply: true when nothing was to be given or the item was picked up.
	bool GiveReplyItem(int playerNumber, AActor *pawn, PClassInfo *type)
	{
		if (type == nullptr) return true;
		if (!type->IsDescendantOf(NAME_Inventory))
		{
			if (playerNumber == consoleplayer)
				Printf("Attempting to give non-inventory item %s\n", type->TypeName.GetChars());
			return false;
		}
		// A weapon the pawn already holds counts as a failed give, so ReplyChosen takes no payment
		// unless the reply's special succeeds.
		if (type->IsDescendantOf(NAME_Weapon) && pawn->FindInventory(type) != nullptr) return false;
		AActor *item = AActor::Spawn(pawn->Level, type, DVector3(0, 0, 0), false);
		// An actor can be destroyed during its own spawning, so a non-null pointer is not enough.
		if (item == nullptr || item->IsDestroyed()) return false;
		item->ClearCounters();
		// Matches this exact class, not its descendants. The ammo amount is changed before the
		// pickup call so that the pickup already sees 40.
		if (type->TypeName == NAME_FlameThrower)
		{
			if (int32_t *give = static_cast<int32_t *>(item->GetScriptVariable(NAME_AmmoGive1, nullptr)))
				*give = 40;
		}
		item->flags |= AF1_DROPPED;
		static const FName nameCallTryPickup("CallTryPickup");
		VMFunction *pickup = ScriptVirtualOverride(item, nameCallTryPickup);
		int accepted = 0;
		if (pickup != nullptr)
		{
			VMValue params[2] = {VMValue(static_cast<const void *>(item)),
			                     VMValue(static_cast<const void *>(pawn))};
			VMReturn ret(&accepted);
			VMCall(pickup, params, 2, &ret, 1);
		}
		if (accepted) return true;
		// A refused item would otherwise stay in the level at the origin where it was spawned.
		// This also covers an item without a pickup function, since accepted is then still 0.
		item->Destroy();
		return false;
	}

	// Text wins over a number when a reply has both; with neither, the player's log stays as it
	// was.
	void SetReplyLog(player_t *player, const FStrifeDialogueReply *reply)
	{
		if (!reply->LogString.IsEmpty())
			player->SetLogText(reply->LogString.GetText());
		else if (reply->LogNumber != 0)
			player->SetLogNumber(reply->LogNumber);
	}

	// A slideshow started by a reply waits for the game's next action to begin.
	bool SlideshowPending()
	{
		return gameaction == GameAction_StartCutscene;
	}

	// A page number of a conversation as an index into the level's pages; -1 when outside.
	int64_t PageIndex(FLevelLocals *level, int64_t number, int32_t root)
	{
		// Page numbers count from 1 within a conversation, and root is the index of its first
		// page: number 3 with root 10 gives 12. The sum is made in 64 bits so that large numbers
		// cannot wrap into the valid range.
		const int64_t index = number + int64_t(root) - 1;
		return index >= 0 && index < int64_t(level->DialogueNodes.Size()) ? index : -1;
	}

	// Checks every cost first, then gives, runs the special, takes payment, and finally moves to
	// the next page or ends the talk. The order matters: payment depends on whether the give or
	// the special succeeded.
	void ReplyChosen(int playerNumber, int pageIndex, int replyIndex)
	{
		player_t *player = &players[playerNumber];
		AActor *npc = player->ConversationNPC;
		AActor *pawn = player->ConversationPC;
		if (!Alive(npc) || !Alive(pawn)) return;
		FLevelLocals *level = npc->Level;
		if (pageIndex < 0 || unsigned(pageIndex) >= level->DialogueNodes.Size()) return;
		// Only the page shown is answered: every machine of a net game knows which page that is.
		if (level->DialogueNodes[unsigned(pageIndex)] != player->ConversationPage) return;
		// Replies form a linked list, so index 2 means two steps from the first. An index past the
		// end leaves null, which is handled like a reply the player cannot pay for.
		FStrifeDialogueReply *reply = level->DialogueNodes[unsigned(pageIndex)]->Children;
		for (int i = 0; i < replyIndex && reply != nullptr; i++)
			reply = reply->Next;

		bool missing = reply == nullptr;
		if (reply != nullptr)
		{
			for (const FStrifeDialogueItemCheck &cost : reply->CostItems)
			{
				if (!P_CheckReplyItem(player, cost.Item, cost.Amount))
				{
					if (playerNumber == consoleplayer && !reply->QuickNo.IsEmpty())
						P_ShowReplyMessage(reply->QuickNo.GetText());
					// A refusal passes 2 here; a reply whose costs are all met passes 1 further
					// down.
					npc->SetConversationState(2);
					missing = true;
					break;
				}
			}
		}
		if (missing)
		{
			RestoreAngle(player, npc);
			npc->flags5 &= ~AF5_INCONVERSATION;
			// With a slideshow pending the fields must survive, since P_ResumeConversations finds
			// the talk through them.
			if (!SlideshowPending()) ClearConversationFields(player);
			return;
		}

		npc->SetConversationState(1);
		bool success = GiveReplyItem(playerNumber, pawn, reply->GiveType);
		// The talk is put aside while the slideshow plays, and taken up again after it.
		static const FName nameSlideshowStarter("SlideshowStarter");
		if (reply->GiveType != nullptr && reply->GiveType->IsDescendantOf(nameSlideshowStarter))
			G_StartSlideshow(G_PrimaryLevel(), NAME_None);
		if (reply->ActionSpecial != 0)
		{
			// A nonzero result makes the reply succeed even if the give failed, while zero does
			// not undo a give that worked.
			if (ExecuteSpecial(level, reply->ActionSpecial, nullptr, pawn, false, reply->Args[0],
			                   reply->Args[1], reply->Args[2], reply->Args[3], reply->Args[4]) != 0)
				success = true;
		}
		const char *message;
		if (success)
		{
			for (const FStrifeDialogueItemCheck &cost : reply->CostItems)
			{
				PClassInfo *cls = cost.Item;
				// P_CheckReplyItem counts such entries as met, so there is nothing to take for
				// them.
				if (cls == nullptr || cost.Amount == 0) continue;
				// These items are required but not used up: the player keeps them after the reply.
				// Descendants of the first two classes count, but the last must match by exact
				// name.
				if (cls->IsDescendantOf(NAME_QuestItem) || cls->IsDescendantOf(NAME_Key) ||
				    cls->TypeName == NAME_Sigil)
					continue;
				TakeCost(pawn, cls, cost.Amount);
			}
			SetReplyLog(player, reply);
			message = reply->QuickYes.GetText();
		}
		else
		{
			// A failed give still updates the log and still goes on to the next page; what it
			// skips is the payment.
			SetReplyLog(player, reply);
			message = "$txt_haveenough";
		}
		if (*message != 0 && playerNumber == consoleplayer) P_ShowReplyMessage(message);

		if (reply->NextNode != 0)
		{
			const int64_t index = PageIndex(level, reply->NextNode, npc->ConversationRoot);
			if (index < 0)
			{
				if (!reply->NextPageName.IsEmpty())
					Printf("Next node %u ('%s') is invalid, no such dialog page\n", unsigned(reply->NextNode),
					       reply->NextPageName.GetText());
				else
					Printf("Next node %u is invalid, no such dialog page\n", unsigned(reply->NextNode));
			}
			else
			{
				// Stored on the speaker even when the reply closes the dialog, so the next talk
				// with it begins at this page.
				npc->Conversation = level->DialogueNodes[unsigned(index)];
				if (!reply->CloseDialog)
				{
					// The next page is not opened under a pending slideshow. P_ResumeConversations
					// starts it later from npc->Conversation, set just above.
					if (SlideshowPending())
						S_StopActorSound(npc, CHAN_VOICE);
					else
						P_StartConversation(npc, pawn, player->ConversationFaceTalker, false);
					// Leaves before the clean-up below because the talk goes on, and the angle
					// saved at its start is still needed.
					return;
				}
			}
		}
		// Reached when there is no next page, its number is invalid, or the reply closes the
		// dialog.
		RestoreAngle(player, npc);
		if (!SlideshowPending())
		{
			npc->flags5 &= ~AF5_INCONVERSATION;
			ClearConversationFields(player);
		}
		// The speaker is done: the level's own music volume again.
		if (playerNumber == consoleplayer && level != nullptr) S_SetMusicVolume(level->MusicVolume);
	}
} // namespace

// A null class or an amount of 0 is always met, and a negative amount asks just for possession.
// Otherwise the held amount must reach it: 30 held against 50 fails, 50 against 50 passes. The
// pawn comes from ConversationPC, which must be set before the call.
bool P_CheckReplyItem(player_t *player, PClassInfo *cls, int amount)
{
	if (cls == nullptr || amount == 0) return true;
	AActor *pawn = player->ConversationPC;
	AActor *item = pawn != nullptr ? pawn->FindInventory(cls) : nullptr;
	if (item == nullptr) return false;
	if (amount < 0) return true;
	const int32_t *held = static_cast<int32_t *>(item->GetScriptVariable(NAME_Amount, nullptr));
	return held != nullptr && *held >= amount;
}

// Hides a reply that has no text, lacks a required item or finds an excluded one. Costs are not
// looked at, so a reply the player cannot afford is still shown and is refused when chosen.
bool ShouldSkipReply(const FStrifeDialogueReply *reply, player_t *player)
{
	if (reply->Reply.IsEmpty()) return true;
	for (const FStrifeDialogueItemCheck &check : reply->RequireItems)
		if (!P_CheckReplyItem(player, check.Item, check.Amount)) return true;
	for (const FStrifeDialogueItemCheck &check : reply->ExcludeItems)
		if (P_CheckReplyItem(player, check.Item, check.Amount)) return true;
	return false;
}

void P_StartConversation(AActor *npc, AActor *pc, bool facetalker, bool saveangle)
{
	if (npc == nullptr || pc == nullptr || pc->player == nullptr) return;
	player_t *player = pc->player;
	// A speaker talks to one player at a time. The same player is let through, which is what
	// allows a next page or a resumed talk to call this function again.
	for (int i = 0; i < MAXPLAYERS; i++)
		if (playeringame[i] && &players[i] != player && players[i].ConversationNPC == npc) return;

	pc->Vel = DVector3(0, 0, 0);
	player->Vel = DVector2(0, 0);
	pc->CallPlayIdle();
	player->ConversationPC = pc;
	player->ConversationNPC = npc;
	npc->flags5 |= AF5_INCONVERSATION;
	if (player == &players[consoleplayer] && !gameinfo.chatSound.IsEmpty())
		S_StartUnattachedSound(gameinfo.chatSound.GetText(), 2, 0x20, 1, 0);

	npc->reactiontime = 2;
	player->ConversationFaceTalker = facetalker;
	// Later pages pass false: by then the speaker may have turned to the player, and saving again
	// would lose the angle it had before the talk.
	if (saveangle) player->ConversationNPCAngle = npc->angle;

	AActor *oldtarget = npc->target;
	// FaceTarget turns the speaker towards its target, so the pawn has to be the target first.
	// Friendly speakers and those with AF4_NOHATEPLAYERS get their old target back below; others
	// keep the pawn.
	npc->target = pc;
	if (facetalker)
	{
		if (!(npc->flags8 & AF8_DONTFACETALKER)) npc->FaceTarget();
		pc->angle = AngleTo(pc, npc);
	}
	if ((npc->flags & AF1_FRIENDLY) || (npc->flags4 & AF4_NOHATEPLAYERS)) npc->target = oldtarget;

	FStrifeDialogueNode *page = npc->Conversation;
	FLevelLocals *level = npc->Level;
	// A page may send the talk on to another and so on; a page met twice ends the chain, since a
	// cycle of satisfied checks would never end.
	TDynArray<FStrifeDialogueNode *> seen;
	// The first check's item decides whether the page has checks at all, and a target page below 1
	// means there is nowhere to go.
	while (page != nullptr && page->ItemChecks.Size() > 0 && page->ItemChecks[0].Item != nullptr &&
	       page->ItemCheckNode >= 1)
	{
		bool holdsAll = true;
		for (const FStrifeDialogueItemCheck &check : page->ItemChecks)
			if (!P_CheckReplyItem(player, check.Item, check.Amount)) holdsAll = false;
		if (!holdsAll) break;
		const int64_t index = PageIndex(level, page->ItemCheckNode, npc->ConversationRoot);
		if (index < 0) break;
		// Pushed before the comparison, so a page that leads to itself is caught too. With A
		// leading to B and B back to A, the walk stops at B and shows it.
		seen.Push(page);
		FStrifeDialogueNode *next = level->DialogueNodes[unsigned(index)];
		bool again = false;
		for (FStrifeDialogueNode *old : seen)
			if (old == next) again = true;
		if (again) break;
		page = next;
	}
	if (page != nullptr && page->SpeakerVoice > 0)
	{
		constexpr int CHANF_SPEECH = 64;
		S_StartActorSound(npc, 2, CHANF_SPEECH, page->SpeakerVoice, 1, 1, 0, 0);
		if (player == &players[consoleplayer]) S_SetMusicVolume(*dlg_musicvolume);
	}
	// Set for every player, not just the console player, because ReplyChosen compares each answer
	// with it. The speaker's own Conversation page is unchanged, so the next talk walks the checks
	// afresh.
	player->ConversationPage = page;
	if (player != &players[consoleplayer] || page == nullptr) return;
	P_OpenConversationMenu(page, player);
}

// Starts each unfinished talk again from the speaker's current page. The saved angle is kept, so
// the speaker can still turn back at the end.
void P_ResumeConversations()
{
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		player_t &p = players[i];
		if (Alive(p.ConversationPC) && Alive(p.ConversationNPC))
			P_StartConversation(p.ConversationNPC, p.ConversationPC, p.ConversationFaceTalker, false);
	}
}

void P_EndAllConversations()
{
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		player_t &p = players[i];
		// A destroyed speaker has nothing to restore, but the player's fields are cleared all the
		// same.
		if (AActor *npc = p.ConversationNPC; Alive(npc))
		{
			RestoreAngle(&p, npc);
			npc->flags5 &= ~AF5_INCONVERSATION;
		}
		ClearConversationFields(&p);
	}
}

void P_ConversationCommand(int command, int playerNumber, const uint8_t **stream)
{
	// The cast turns a negative number into a huge one, so a single comparison rejects both ends.
	if (unsigned(playerNumber) >= MAXPLAYERS) return;
	// A demo's replies were chosen when it was recorded; the menu it reopens is not the player's.
	if (demoplayback) P_CloseConversationMenu();
	player_t *player = &players[playerNumber];
	// Both commands release the speaker, but the close command keeps the player's fields while the
	// null command clears them. Neither reads further bytes from the stream.
	if (command == NetConversationClose || command == NetConversationNull)
	{
		AActor *npc = player->ConversationNPC;
		if (Alive(npc))
		{
			RestoreAngle(player, npc);
			npc->flags5 &= ~AF5_INCONVERSATION;
		}
		if (command == NetConversationNull) ClearConversationFields(player);
		return;
	}
	if (command != NetConversationReply) return;
	// The cast undoes the sign of the 16-bit read: page 40000 arrives as -25536 and becomes 40000
	// again. Page comes before reply, in the order SendConversationReply writes them.
	const int page = uint16_t(ReadInt16BE(stream));
	const int reply = ReadUInt8(stream);
	ReplyChosen(playerNumber, page, reply);
}

// Page -2 sends a close and -1 a null command, both without arguments. Other values are an index
// into the level's pages, sent in 16 bits, followed by the reply in 8, so reply indexes above 255
// do not fit.
void SendConversationReply(int page, int reply)
{
	if (page == -2)
		Net_WriteInt8(NetConversationClose);
	else if (page == -1)
		Net_WriteInt8(NetConversationNull);
	else
	{
		Net_WriteInt8(NetConversationReply);
		Net_WriteInt16(page);
		Net_WriteInt8(reply);
	}
	ConversationSelection = reply;
}

// Goes further than the plain close used during demo playback: the last page is forgotten as well.
void P_ClearConversationMenu()
{
	LastConversationPage = nullptr;
	P_CloseConversationMenu();
}

namespace
{
	// The use code of the actors library talks through this hook; this file is linked whenever
	// the net commands are, so the hook is set before any game runs.
	const bool conversationHookInstalled = (StartConversationHook = P_StartConversation, true);
} // namespace
