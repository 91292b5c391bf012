// Conversations end to end on a text-map room: dialogue lumps of both formats built here and
// loaded into the level, a speaker started by the use key, replies sent as the menu sends them
// and run by the net command dispatcher, giving and taking items and turning pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/menu/menu.h"
#include "game/conversation.h"
#include "game/sessionanswers.h"
#include "framework/console/console.h"
#include "framework/utility/services/fontservice.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/gameglobals.h"
#include "game/menurequests.h"
#include "game/gameaction.h"
#include "simulation/maploading/conversationloader.h"
#include "damagetest.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/world/linespecials.h"
#include "framework/console/dispatch.h"
#include "simulation/maploading/maploader.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/actors/playerthink.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/printf.h"
#include "gamesoundrecorder.h"
#include "simulation/actors/sectorcrush.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/thingnumbers.h"
#include "game/ticrunner.h"
#include "framework/music/musicplayer.h"

namespace
{
	// Conversation IDs the tests register for their classes. SetUp enters them in
	// ConversationIDTable and TearDown removes them, so a binary record built here can name its
	// speaker, cost and gift by number. A second speaker ID, 9105, is written out where it is
	// used.
	constexpr int SpeakerID = 9101, CoinID = 9102, GunID = 9103, PassID = 9104;

	// Writes v as four bytes, lowest first. The cast to unsigned keeps the shifts free of sign
	// effects: -3 comes out as FD FF FF FF. The vector must already reach at + 4, as nothing here
	// grows it.
	void PutInt(std::vector<uint8_t> &out, size_t at, int32_t v)
	{
		for (int i = 0; i < 4; i++)
			out[at + i] = uint8_t(uint32_t(v) >> (8 * i));
	}
	// Copies the characters without a terminator. The end of the text comes from the zeros the
	// buffer was filled with, so a text must be shorter than its field or it runs on into the next
	// one.
	void PutText(std::vector<uint8_t> &out, size_t at, const std::string &text)
	{
		memcpy(out.data() + at, text.data(), text.size());
	}

	// The parts of one binary reply that the tests vary. The defaults let a short list such as
	// {"Bye", 0} stand for a reply that gives nothing, costs nothing and says nothing.
	struct FReplyRecord
	{
		FReplyRecord(std::string text, int link, int give = 0, int cost = 0, int amount = 0,
		             std::string yes = "", std::string no = "", int log = 0)
		    : text(std::move(text)), link(link), give(give), cost(cost), amount(amount), yes(std::move(yes)),
		      no(std::move(no)), log(log)
		{
		}
		std::string text;
		// 1-based page to show next, with the sign deciding whether the talk goes on: -3 leads to
		// page 3 and stays open, while 0 leads nowhere and closes.
		int link;
		// A conversation ID rather than a class, like cost; 0 means none. The loader turns it into
		// a class through ConversationIDTable.
		int give;
		int cost, amount;
		std::string yes, no;
		int log;
	};

	// One full-format page record.
	std::vector<uint8_t> PageRecord(int speaker, const std::string &dialogue,
	                                const std::vector<FReplyRecord> &replies, int checkItem = 0, int link = 0)
	{
		// The size leaves room for five replies: 376 + 5 * 228 = 1516. A sixth would be written
		// past the end, so callers must pass five at most. Zero filling also ends the texts and
		// leaves unused reply slots empty.
		std::vector<uint8_t> r(1516, 0);
		PutInt(r, 0, speaker);
		// Fills just the first item-check slot; the bytes from 12 to 19 stay zero. A page loaded
		// from this record still has three item checks.
		PutInt(r, 8, checkItem);
		PutInt(r, 20, link);
		PutText(r, 24, "Trader");
		PutText(r, 56, dialogue);
		for (size_t i = 0; i < replies.size(); i++)
		{
			// Reply 0 starts at 376, reply 1 at 604, reply 2 at 832. The offsets added below are
			// relative to this start.
			const size_t at = 376 + 228 * i;
			PutInt(r, at, replies[i].give);
			PutInt(r, at + 4, replies[i].cost);
			PutInt(r, at + 16, replies[i].amount);
			PutText(r, at + 28, replies[i].text);
			PutText(r, at + 60, replies[i].yes);
			PutInt(r, at + 140, replies[i].link);
			PutInt(r, at + 144, replies[i].log);
			PutText(r, at + 148, replies[i].no);
		}
		return r;
	}

	// Puts records end to end in the given order. That order matters: it sets the page numbers
	// that links refer to, and neighbouring records with the same speaker become one conversation.
	std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
	{
		std::vector<uint8_t> out;
		for (const auto &p : parts)
			out.insert(out.end(), p.begin(), p.end());
		return out;
	}

	// Fixture that makes player 0 the console player in a running level and registers the
	// conversation IDs. What it changes is global, so whatever SetUp replaces or inserts has to be
	// undone in TearDown, or it would leak into the next test.
	class Conversations : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			// The base runs first here and last in TearDown, so the base fixture's room exists for
			// as long as the code of this class uses it.
			FDamageTest::SetUp();
			consoleplayer = 0;
			playeringame[0] = true;
			OldLevel = CurrentLevel;
			CurrentLevel = Level;
			OldState = gamestate;
			gamestate = GameState_Level;
			// The table has to be filled before a test calls Load, because the loader resolves the
			// numbers in a lump while it reads them.
			ConversationIDTable.Insert(SpeakerID, PClassInfo::FindClass("TalkSpeaker"));
			ConversationIDTable.Insert(CoinID, PClassInfo::FindClass("TalkCoin"));
			ConversationIDTable.Insert(GunID, PClassInfo::FindClass("Shotgun"));
			ConversationIDTable.Insert(PassID, PClassInfo::FindClass("TalkPass"));
			// Two IDs share one class so that a test can tell a lookup by ID from a lookup by
			// class.
			ConversationIDTable.Insert(9105, PClassInfo::FindClass("TalkSpeaker"));
		}
		void TearDown() override
		{
			// A conversation a test left open closes with its level.
			M_ClearMenus();
			for (int id : {SpeakerID, CoinID, GunID, PassID, 9105})
				ConversationIDTable.Remove(id);
			gamestate = OldState;
			CurrentLevel = OldLevel;
			playeringame[0] = false;
			FDamageTest::TearDown();
		}

		// Loads a lump as a level's own dialogue lump would be, without the shared base lump.
		std::string Load(const std::string &text)
		{
			// The text goes in without a terminating zero; the loader has to go by the size it is
			// given.
			return Load(std::vector<uint8_t>(text.begin(), text.end()));
		}
		std::string Load(const std::vector<uint8_t> &bytes)
		{
			// The capture is set up before the loader so that messages printed during the load end
			// up in the returned string.
			ObjTest::FCapture capture;
			MapLoader loader(Level);
			// The return value is kept in LastLoad because the function already returns the
			// printed text. Pages of earlier loads are not freed by this helper; tests that load
			// in a loop and count pages call P_FreeConversations first.
			LastLoad = loader.LoadConversationData(nullptr, "TESTLUMP", bytes.data(), bytes.size(), true, 0);
			return capture.Take();
		}
		// Takes a 0-based index, whereas links in lumps and NextNode count from 1: a NextNode of 2
		// means Page(1). The index is not checked here, so tests assert the page count first.
		FStrifeDialogueNode *Page(unsigned i) { return Level->DialogueNodes[i]; }
		// Follows n links from the page's first reply. The result is null when the chain is
		// shorter than that, so Reply(0, 2) on a page with two replies gives null.
		FStrifeDialogueReply *Reply(unsigned page, int n)
		{
			FStrifeDialogueReply *r = Page(page)->Children;
			while (n-- > 0 && r != nullptr)
				r = r->Next;
			return r;
		}

		// A speaker facing the pawn 64 units ahead, spawned after the lumps so that its class's
		// conversation applies.
		AActor *Speaker()
		{
			// The pawns of player 0 stand at (128, 128), so x = 192 is 64 units east of them, and
			// 180 degrees looks west, back at the pawn.
			AActor *npc = Spawn("TalkSpeaker", 192, 128);
			npc->angle = 180;
			return npc;
		}
		// Reads the script field Amount by name. An item that is not carried and one with an
		// amount of 0 both give 0, so tests that care about the difference call FindInventory
		// themselves.
		int Held(AActor *pawn, const char *cls)
		{
			AActor *item = pawn->FindInventory(PClassInfo::FindClass(cls));
			return item != nullptr ? *static_cast<int *>(item->GetScriptVariable(FName("Amount"), nullptr))
			                       : 0;
		}
		// Sets the number of coins rather than adding to it: after GiveCoins(pawn, 9),
		// GiveCoins(pawn, 25) leaves 25, not 34.
		void GiveCoins(AActor *pawn, int n)
		{
			PClassInfo *coin = PClassInfo::FindClass("TalkCoin");
			// The item is handed out once and then reused, since the amount is overwritten below
			// in either case.
			if (pawn->FindInventory(coin) == nullptr) pawn->GiveInventoryType(coin);
			AActor *coins = pawn->FindInventory(coin);
			// Inside a helper a failed ASSERT returns from the helper alone; the calling test
			// carries on with a recorded failure.
			ASSERT_NE(coins, nullptr);
			*static_cast<int *>(coins->GetScriptVariable(FName("Amount"), nullptr)) = n;
		}
		// The bytes SendConversationReply queues, run for player 0 by the dispatcher.
		std::string Answer(int page, int reply, std::vector<uint8_t> *sent = nullptr)
		{
			// Page and reply are 0-based here. The page also takes two special values: -1 ends the
			// talk, and -2 releases the speaker but keeps the player's conversation fields.
			return Sending([=] { SendConversationReply(page, reply); }, sent);
		}
		// What `send` queues, run as the dispatcher runs it; what that printed.
		std::string Sending(const std::function<void()> &send, std::vector<uint8_t> *sent = nullptr)
		{
			// dupfactor is a global of the net code, so it is put back as soon as the bytes have
			// been collected.
			const int oldDup = dupfactor;
			dupfactor = 1;
			// Drops whatever an earlier step queued, so that the bytes read below come from this
			// send alone.
			Net_ResetOutgoing();
			Net_NewOutTic();
			send();
			int length = 0;
			const uint8_t *bytes = Net_OutgoingBytes(0, &length);
			// The bytes are copied before the reset below, because the pointer refers to the net
			// code's own buffer.
			std::vector<uint8_t> out(bytes, bytes + length);
			Net_ResetOutgoing();
			dupfactor = oldDup;
			if (sent != nullptr) *sent = out;
			// The capture begins after the send, so the returned text holds what running the
			// commands printed and not what queueing them printed.
			ObjTest::FCapture capture;
			const uint8_t *stream = out.data();
			const uint8_t *end = stream + out.size();
			while (stream < end)
			{
				// Each command is an ID byte followed by its payload. The dispatcher gets the
				// address of the stream pointer and moves it past what it reads, which is how the
				// loop reaches the next command.
				const int id = *stream++;
				Net_ExecuteCommand(id, &stream, end, 0);
			}
			// The loop would also stop if a command had read too far; this check catches a payload
			// whose written and read lengths differ.
			EXPECT_EQ(stream, end);
			return capture.Take();
		}
		void PressUse(AActor *pawn)
		{
			// The use key acts when it goes down, so the held state is cleared first. This lets a
			// test press it more than once.
			players[0].usedown = false;
			players[0].cmd.ucmd.buttons = 0x2;
			P_CheckUse(pawn);
			players[0].cmd.ucmd.buttons = 0;
		}

		FLevelLocals *OldLevel = nullptr;
		int OldState = 0;
		// Result of the latest Load call. Tests that load several lumps must look at it before the
		// next load overwrites it.
		bool LastLoad = false;
	};

	// A binary lump is taken or refused as a whole: its size must be a multiple of the record
	// size, and a bad size adds no pages, not even from the records that are complete.
	TEST_F(Conversations, BinaryLumpsMustHoldWholeRecords)
	{
		const auto one = PageRecord(SpeakerID, "Hello.", {{"Bye", 0}});
		const auto two = Join({one, PageRecord(SpeakerID, "Again.", {})});
		ASSERT_EQ(two.size(), 3032u);
		Load(two);
		EXPECT_TRUE(LastLoad);
		ASSERT_EQ(Level->DialogueNodes.Size(), 2u);
		EXPECT_EQ(Page(1)->ThisNodeNum, 1);

		// The message is looked for at developer level 1, and the old level is put back before the
		// checks.
		const int oldDev = DeveloperLevel;
		DeveloperLevel = 1;
		// 3000 bytes are one full record of 1516 and 1484 bytes of the second. The page count
		// below stays at 2, so the complete first record was not added either.
		const std::string out = Load(std::vector<uint8_t>(two.begin(), two.begin() + 3000));
		DeveloperLevel = oldDev;
		EXPECT_FALSE(LastLoad);
		EXPECT_NE(out.find("Incorrect data format for conversation script in TESTLUMP."), std::string::npos)
		    << out;
		EXPECT_EQ(Level->DialogueNodes.Size(), 2u);

		// Under four bytes: no text head, no whole record, nothing read past the end.
		Load(std::vector<uint8_t>{1, 2});
		EXPECT_FALSE(LastLoad);
		// Zero bytes are zero whole records: the load succeeds and adds nothing.
		Load(std::vector<uint8_t>{});
		EXPECT_TRUE(LastLoad);
		EXPECT_EQ(Level->DialogueNodes.Size(), 2u);
	}

	// Four records, three speakers: page 0 has speaker 0, pages 1 and 2 share SpeakerID, and page
	// 3 belongs to 9105. The checks follow single fields of page 1 from their bytes to the loaded
	// page.
	TEST_F(Conversations, BinaryRecordsFillPagesChoicesAndRoots)
	{
		const auto lump =
		    Join({PageRecord(0, "Nobody.", {}),
		          PageRecord(SpeakerID, "Buy something?",
		                     {{"A gun", -3, GunID, CoinID, 10, ".", "No money."},
		                      {"", 0},
		                      {"Leave", 0, 0, 0, 0, "Bye then", "ignored", 7}},
		                     CoinID, 2),
		          PageRecord(SpeakerID, "Same speaker.", {}), PageRecord(9105, "Another.", {})});
		Load(lump);
		ASSERT_EQ(Level->DialogueNodes.Size(), 4u);
		// Speaker 0 starts no conversation; consecutive records of one speaker form one.
		EXPECT_EQ(P_GetConversationIndex(Level, 0), -1);
		EXPECT_EQ(P_GetConversationIndex(Level, 9105), 3);
		// The index is that of the conversation's first page, so the record at index 2 gets no
		// entry of its own.
		EXPECT_EQ(P_GetConversationIndex(Level, SpeakerID), 1);
		// The class map holds the last conversation of the class.
		EXPECT_EQ(P_GetConversationIndexByClass(Level, FName("TalkSpeaker")), 3);

		FStrifeDialogueNode *page = Page(1);
		EXPECT_STREQ(page->Dialogue.GetText(), "Buy something?");
		EXPECT_STREQ(page->SpeakerName.GetText(), "Trader");
		EXPECT_EQ(page->SpeakerType, PClassInfo::FindClass("TalkSpeaker"));
		// A binary page carries three checks however many were filled in, so callers have to
		// expect entries without an item.
		ASSERT_EQ(page->ItemChecks.Size(), 3u);
		EXPECT_EQ(page->ItemChecks[0].Item, PClassInfo::FindClass("TalkCoin"));
		EXPECT_EQ(page->ItemCheckNode, 2);
		ASSERT_EQ(page->ReplyCount(), 2u) << "an empty reply with link 0 makes no choice";

		// Built from link -3: the number without its sign is the next page, and the negative sign
		// keeps the dialogue open.
		FStrifeDialogueReply *gun = Reply(1, 0);
		EXPECT_EQ(gun->NextNode, 3);
		EXPECT_FALSE(gun->CloseDialog);
		EXPECT_TRUE(gun->NeedsGold);
		EXPECT_EQ(gun->PrintAmount, 10);
		EXPECT_TRUE(gun->QuickYes.IsEmpty()) << "a yes message of \".\" is none";
		EXPECT_STREQ(gun->QuickNo.GetText(), "No money.");
		EXPECT_EQ(gun->GiveType, PClassInfo::FindClass("Shotgun"));

		// Third in the record but second in the chain, because the empty reply before it was
		// dropped. Reply numbers count the choices that were kept, not the slots in the lump.
		FStrifeDialogueReply *leave = Reply(1, 1);
		EXPECT_EQ(leave->NextNode, 0);
		EXPECT_TRUE(leave->CloseDialog);
		EXPECT_STREQ(leave->QuickYes.GetText(), "Bye then");
		EXPECT_TRUE(leave->QuickNo.IsEmpty()) << "no cost item: no no-message";
		EXPECT_EQ(leave->LogNumber, 7);
	}

	// The game's own lumps carry string-table keys for the texts the table knows.
	TEST_F(Conversations, GameLumpTextsBecomeKeysNumberedAsFullRecords)
	{
		EXPECT_STREQ(MakeStringTableFragment("Hi, I'm here!").GetText(), "HIIMH");
		EXPECT_STREQ(MakeStringTableFragment("o.k").GetText(), "OK");
		EXPECT_STREQ(MakeStringTableFragment("").GetText(), "");
		// The last key is one that the random greeting on page 0 would form. It is in the table on
		// purpose, so the plain text expected there shows that random texts are skipped and not
		// merely missing.
		for (const char *key : {"TXT_DLG_SCRIPT01_d1516_AGAIN", "TXT_RPLY0_SCRIPT01_d1516_BYE",
		                        "TXT_SPEAKER_OLD_MAN", "TXT_DLG_SCRIPT01_d0_RANDO"})
			GStringTable.InsertString(0, LANGID_Default, FName(key), FString("translated"));
		GStringTable.UpdateLanguage("enu");

		// Where the two record formats keep the same fields. Both have room for five replies of
		// 228 bytes: 376 + 1140 = 1516 and 348 + 1140 = 1488.
		struct
		{
			bool shortFormat;
			size_t size, speakerAt, dialogueAt, repliesAt;
		} formats[] = {{false, 1516, 24, 56, 376}, {true, 1488, 12, 28, 348}};
		for (const auto &f : formats)
		{
			// Without this the second round would find the first round's pages still in the level,
			// and both the count and the page numbers would be off.
			P_FreeConversations(Level);
			std::vector<uint8_t> lump(2 * f.size, 0);
			PutText(lump, f.dialogueAt, "RANDOM_GREETING");
			PutText(lump, f.size + f.speakerAt, "Old Man");
			PutText(lump, f.size + f.dialogueAt, "Again?");
			PutText(lump, f.size + f.repliesAt + 28, "Bye!");
			// The second reply slot lies 228 bytes after the first. No key for this text was
			// inserted above, so it must come through unchanged.
			PutText(lump, f.size + f.repliesAt + 28 + 228, "Unknown");
			const uint32_t oldFlags = gameinfo.flags;
			// This flag is what makes the loader expect the short record. It is set for the load
			// alone and restored straight after it.
			if (f.shortFormat) gameinfo.flags |= GAMEFLAG_SHAREWARE;
			MapLoader loader(Level);
			EXPECT_TRUE(
			    loader.LoadConversationData("SCRIPT01", "SCRIPT01", lump.data(), lump.size(), true, 1));
			gameinfo.flags = oldFlags;
			ASSERT_EQ(Level->DialogueNodes.Size(), 2u);
			EXPECT_STREQ(Page(0)->Dialogue.GetText(), "RANDOM_GREETING") << "random texts stay plain";
			// In the short format the second record really starts at byte 1488, yet the key still
			// says 1516. Keys count in full records, so one set of translations serves both
			// formats.
			EXPECT_STREQ(Page(1)->Dialogue.GetText(), "$TXT_DLG_SCRIPT01_d1516_AGAIN") << f.shortFormat;
			// Speaker keys keep the whole name and its case, with the space turned into an
			// underscore. The key was inserted in capitals and is still found, so the lookup
			// ignores case.
			EXPECT_STREQ(Page(1)->SpeakerName.GetText(), "$TXT_SPEAKER_Old_Man");
			EXPECT_STREQ(Reply(1, 0)->Reply.GetText(), "$TXT_RPLY0_SCRIPT01_d1516_BYE");
			EXPECT_STREQ(Reply(1, 1)->Reply.GetText(), "Unknown") << "a key the table lacks keeps the text";
			EXPECT_TRUE(Page(1)->Backdrop.IsEmpty());
		}
	}

	// Reads one conversation with most of the keys a text lump can hold, plus an unknown key and
	// an unknown block. Those two must not stop the load, and the page after them must still be
	// read.
	TEST_F(Conversations, KorvaTextLumpReadsClassesCostsAndNextPages)
	{
		const std::string out = Load(R"(namespace = "Korva";
conversation
{
	actor = "TalkSpeaker";
	id = 77;
	class = "SomeMenu";
	page
	{
		name = "Trader";
		dialog = "Want a gun?";
		goodbye = "Later.";
		ifitem { item = "TalkCoin"; amount = 50; }
		link = 2;
		choice
		{
			text = "Yes";
			displaycost = true;
			cost { item = "TalkCoin"; amount = 10; }
			giveitem = "Shotgun";
			nomessage = "Too poor.";
			yesmessage = "Enjoy.";
			log = "$SOMELOG";
			nextpage = -3;
		}
		choice { text = "Hurt me"; specialname = "Thing_Damage"; arg1 = 5; nomessage = "dropped"; }
		choice { text = "Not a thing"; cost { item = "Nonsense"; } require { item = "TalkSpeaker"; } }
		frobnicate = 3;
		unknownblock { x = 1; }
	}
	page { dialog = "Second"; }
}
)");
		EXPECT_TRUE(LastLoad);
		ASSERT_EQ(Level->DialogueNodes.Size(), 2u) << out;
		// One conversation is reachable in two ways: by the number in its id key and by the class
		// in its actor key.
		EXPECT_EQ(P_GetConversationIndex(Level, 77), 0);
		EXPECT_EQ(P_GetConversationIndexByClass(Level, FName("TalkSpeaker")), 0);
		FStrifeDialogueNode *page = Page(0);
		EXPECT_EQ(page->MenuClassName, FName("SomeMenu"));
		// The second page names no speaker; the actor belongs to the conversation and is handed to
		// each of its pages.
		EXPECT_EQ(Page(1)->SpeakerType, PClassInfo::FindClass("TalkSpeaker"));
		// A page of a text lump without a link key has -1 here, so no jump can follow from it.
		EXPECT_EQ(Page(1)->ItemCheckNode, -1);
		EXPECT_STREQ(page->Goodbye.GetText(), "Later.");
		ASSERT_EQ(page->ItemChecks.Size(), 1u);
		EXPECT_EQ(page->ItemChecks[0].Amount, 50);
		ASSERT_EQ(page->ReplyCount(), 3u);
		FStrifeDialogueReply *yes = Reply(0, 0);
		EXPECT_EQ(yes->NextNode, 3);
		// The sign works the other way round than in a binary record. There -3 keeps the dialogue
		// open; here nextpage = -3 leads to page 3 and closes it, as no closedialog key was given.
		EXPECT_TRUE(yes->CloseDialog) << "a negative next page inverts the close flag";
		EXPECT_TRUE(yes->NeedsGold);
		EXPECT_EQ(yes->PrintAmount, 10);
		EXPECT_STREQ(yes->QuickNo.GetText(), "Too poor.");
		EXPECT_STREQ(yes->LogString.GetText(), "$SOMELOG");
		FStrifeDialogueReply *hurt = Reply(0, 1);
		// The special was given by name in the lump and is stored by its number.
		EXPECT_EQ(hurt->ActionSpecial, 119);
		EXPECT_EQ(hurt->Args[1], 5);
		EXPECT_TRUE(hurt->QuickNo.IsEmpty()) << "a no-message needs a cost item";
		FStrifeDialogueReply *odd = Reply(0, 2);
		EXPECT_NE(out.find("Unknown actor class 'Nonsense'"), std::string::npos) << out;
		// An item that cannot be resolved keeps its entry with a null class instead of being
		// dropped. Code that walks the cost or require lists has to allow for a null Item.
		ASSERT_EQ(odd->CostItems.Size(), 1u);
		EXPECT_EQ(odd->CostItems[0].Item, nullptr);
		ASSERT_EQ(odd->RequireItems.Size(), 1u);
		EXPECT_EQ(odd->RequireItems[0].Item, nullptr) << "an actor that is no inventory";
	}

	// In this namespace the actor is a conversation ID instead of a class name. Values that are
	// not accepted leave the field at 0, and the rest of the lump is still read.
	TEST_F(Conversations, StrifeTextLumpTakesIDsAndLogNumbers)
	{
		const std::string out = Load(R"(namespace = "Strife";
conversation
{
	actor = 9101;
	page
	{
		choice { text = "a"; log = "LOG12"; nextpage = 0; }
		choice { text = "b"; log = "LG1"; special = -4; }
		pagename = "x";
	}
}
)");
		ASSERT_EQ(Level->DialogueNodes.Size(), 1u) << out;
		EXPECT_EQ(P_GetConversationIndex(Level, SpeakerID), 0);
		// The number is what follows the LOG prefix: "LOG12" gives 12. "LG1" in the second choice
		// lacks the prefix, so its number stays 0 and a message is printed.
		EXPECT_EQ(Reply(0, 0)->LogNumber, 12);
		EXPECT_EQ(Reply(0, 0)->NextNode, 0);
		// A next page of 0 does not close the dialogue here, unlike a link of 0 in a binary
		// record.
		EXPECT_FALSE(Reply(0, 0)->CloseDialog);
		EXPECT_EQ(Reply(0, 1)->LogNumber, 0);
		// The lump asked for special -4; a negative special is stored as 0, which means none.
		EXPECT_EQ(Reply(0, 1)->ActionSpecial, 0);
		EXPECT_NE(out.find("Log must be in the format of LOG# to compile, ignoring."), std::string::npos)
		    << out;
		EXPECT_NE(out.find("'PageName' keyword only supported in the Selkan namespace!"), std::string::npos);
	}

	// Pages are linked by name here. Names are compared without regard to case, so "SHOP", "shop"
	// and "Shop" are one name, and the second page using it is the duplicate.
	TEST_F(Conversations, SelkanPageNamesLinkAndTheFirstOfTwoWins)
	{
		const int oldDev = DeveloperLevel;
		// The linker's notes about names and indexes are looked for at this developer level, so it
		// stays raised during the load.
		DeveloperLevel = 3;
		const std::string out = Load(R"(namespace = "Selkan";
conversation
{
	actor = "TalkSpeaker";
	page { pagename = "Start"; link = "shop"; choice { text = "go"; nextpage = "SHOP"; } choice { text = "x"; nextpage = "nowhere"; } }
	page { pagename = "shop"; }
	page { pagename = "Shop"; }
}
)");
		DeveloperLevel = oldDev;
		ASSERT_EQ(Level->DialogueNodes.Size(), 3u) << out;
		// The name belongs to the page at index 1, stored as 1 + 1 = 2 because links count from 1.
		// A 3 here would mean that the duplicate had won.
		EXPECT_EQ(Page(0)->ItemCheckNode, 2);
		EXPECT_EQ(Reply(0, 0)->NextNode, 2);
		// A name no page has leaves the choice with no next page, and the load still goes on to
		// report it.
		EXPECT_EQ(Reply(0, 1)->NextNode, 0);
		EXPECT_NE(out.find("Warning! Duplicate page name 'shop'!"), std::string::npos) << out;
		EXPECT_NE(out.find("SKSDF linker: Assigning pagename 'start' to node 0"), std::string::npos) << out;
		EXPECT_NE(out.find("SKSDF linker: Nextpage Link 'shop' in node 0 was index 1"), std::string::npos)
		    << out;
		EXPECT_NE(out.find("Reference to non-existent reply-linked dialogue page name 'nowhere' in page 0!"),
		          std::string::npos)
		    << out;
	}

	// Each case pairs a broken lump with part of its message and the number of pages that must
	// survive. Pages finished before the error stay, while a page cut off in the middle is not
	// added.
	TEST_F(Conversations, MalformedTextLumpsPrintTheirMessagesAndKeepWhatWasRead)
	{
		struct
		{
			const char *text;
			const char *message;
			// Pages left in the level after the load. The third case expects 1: the conversation
			// without an actor is skipped and the one after it is still read.
			unsigned pages;
		} cases[] = {
		    {"conversation { }", "Dialog script does not define a namespace.", 0},
		    {"namespace = \"Doom\"; conversation { actor = 9101; page { } }",
		     "Unknown namespace Doom. Ignoring dialogue lump.", 0},
		    {"namespace = \"Korva\"; conversation { page { } } conversation { actor = \"TalkSpeaker\"; page "
		     "{} }",
		     "No valid actor type defined in conversation.", 1},
		    {"namespace = \"Strife\"; conversation { actor = 9101; page { } } conversation { actor = 9101; "
		     "page { "
		     "dialog = \"unterminated",
		     "Unterminated string", 1},
		    {"namespace = \"Strife\"; conversation { actor = 9101; page { dialog = 5; } }",
		     "String value expected for key 'dialog'", 1},
		    {"namespace = \"Strife\"; conversation { actor = 9101; page {", "unexpected end of file", 0},
		};
		for (const auto &c : cases)
		{
			// Each case counts from an empty level; otherwise pages kept from the case before
			// would be added in.
			P_FreeConversations(Level);
			const std::string out = Load(c.text);
			EXPECT_NE(out.find(c.message), std::string::npos) << c.text << "\n" << out;
			EXPECT_EQ(Level->DialogueNodes.Size(), c.pages) << c.text;
		}
	}

	// The shop: page 1 sells the gun for 10 coins and goes on to page 2; page 2 ends the talk.
	std::vector<uint8_t> ShopLump()
	{
		// The first reply uses link -2, so a purchase turns to page 2 and keeps the talk open. The
		// links of 0 in the other two replies end it. In the 0-based calls of the tests the
		// purchase is Answer(0, 0) and the goodbye Answer(0, 1).
		return Join({PageRecord(SpeakerID, "Buy a gun?",
		                        {{"Gun please", -2, GunID, CoinID, 10, "Here you go.", "Come back richer."},
		                         {"Goodbye", 0, 0, 0, 0, "Farewell."}}),
		             PageRecord(SpeakerID, "Anything else?", {{"No", 0}})});
	}

	TEST_F(Conversations, UsingASpeakerStartsItsConversation)
	{
		Load(ShopLump());
		AActor *npc = Speaker();
		// The speaker got its conversation while spawning, from the class map filled by the load
		// above. Spawning it before the load would leave it without one.
		ASSERT_EQ(npc->Conversation, Page(0));
		EXPECT_EQ(npc->ConversationRoot, 0);
		AActor *pawn = Pawn(0, 128, 128);
		pawn->angle = 0;
		// The speaker starts out facing north, away from the player. That makes both effects
		// visible: the turn to 180 degrees, and the old angle of 90 saved for turning back.
		npc->angle = 90;
		PressUse(pawn);
		EXPECT_EQ(players[0].ConversationNPC, npc);
		EXPECT_EQ(players[0].ConversationPC, pawn);
		EXPECT_TRUE(npc->flags5 & AF5_INCONVERSATION);
		EXPECT_DOUBLE_EQ(players[0].ConversationNPCAngle, 90);
		EXPECT_NEAR(npc->angle, 180, 1e-9) << "the speaker faces the talker";

		// A second player gets no conversation with a speaker already talking.
		AActor *other = Pawn(1, 128, 160);
		// Player 1 counts as present just for the length of this call, so the rest of the test
		// runs as a one-player game.
		playeringame[1] = true;
		P_StartConversation(npc, other, true, true);
		playeringame[1] = false;
		EXPECT_EQ(players[1].ConversationNPC, nullptr);

		// Facing away from it, the use goes to the lines.
		players[0] = player_t();
		players[0].mo = pawn;
		pawn->player = &players[0];
		// Wiping the player did not release the speaker. With the flag still set, a busy speaker
		// could explain the refusal below, and the check would say nothing about facing.
		npc->flags5 &= ~AF5_INCONVERSATION;
		pawn->angle = 180;
		PressUse(pawn);
		EXPECT_EQ(players[0].ConversationNPC, nullptr);
	}

	// One speaker is taken through a chain of talks. The order matters, since each step builds on
	// the coins, the gun and the shown page left by the one before.
	TEST_F(Conversations, AReplyTakesCostsGivesItemsAndTurnsThePage)
	{
		Load(ShopLump());
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		// One coin short of the price of 10, so the purchase has to fail and leave the 9 coins
		// alone.
		GiveCoins(pawn, 9);
		P_StartConversation(npc, pawn, true, true);

		std::vector<uint8_t> sent;
		std::string out = Answer(0, 0, &sent);
		// The command byte and three payload bytes, here zero for page 0 and reply 0.
		EXPECT_EQ(sent, (std::vector<uint8_t>{NetConversationReply, 0, 0, 0}));
		EXPECT_NE(out.find("Come back richer."), std::string::npos) << out;
		EXPECT_EQ(Held(pawn, "TalkCoin"), 9);
		EXPECT_EQ(pawn->FindInventory(PClassInfo::FindClass("Shotgun")), nullptr);
		EXPECT_EQ(players[0].ConversationNPC, nullptr) << "a missing cost ends the talk";
		EXPECT_FALSE(npc->flags5 & AF5_INCONVERSATION);
		// The test's speaker class counts refusals and acceptances in its script fields nos and
		// yeses. This tells whether the speaker reacted, apart from what was printed.
		EXPECT_EQ(*static_cast<int *>(npc->GetScriptVariable(FName("nos"), nullptr)), 1);

		GiveCoins(pawn, 25);
		P_StartConversation(npc, pawn, true, true);
		out = Answer(0, 0);
		EXPECT_NE(out.find("Here you go."), std::string::npos) << out;
		// 25 coins less the price of 10.
		EXPECT_EQ(Held(pawn, "TalkCoin"), 15);
		EXPECT_NE(pawn->FindInventory(PClassInfo::FindClass("Shotgun")), nullptr);
		EXPECT_EQ(npc->Conversation, Page(1)) << "link -2: page 2, and the talk goes on";
		EXPECT_EQ(players[0].ConversationNPC, npc);
		EXPECT_EQ(*static_cast<int *>(npc->GetScriptVariable(FName("yeses"), nullptr)), 1);

		// An answer to the first page while the second is shown, as a net game's player could
		// send: it is not taken (the speaker hears no yes, nothing is said) and the talk stays.
		out = Answer(0, 0);
		EXPECT_EQ(out.find("txt_haveenough"), std::string::npos) << out;
		EXPECT_EQ(*static_cast<int *>(npc->GetScriptVariable(FName("yeses"), nullptr)), 1);
		EXPECT_EQ(Held(pawn, "TalkCoin"), 15);
		EXPECT_EQ(npc->Conversation, Page(1));
		EXPECT_EQ(players[0].ConversationNPC, npc);

		// Buying the gun again: already held, nothing taken, the have-enough text.
		npc->Conversation = Page(0);
		P_StartConversation(npc, pawn, true, true);
		out = Answer(0, 0);
		EXPECT_EQ(Held(pawn, "TalkCoin"), 15);
		EXPECT_NE(out.find("txt_haveenough"), std::string::npos) << out;

		// A reply past the shown page's chain ends the talk; a page past the list does nothing.
		P_StartConversation(npc, pawn, true, true);
		// The repeated purchase took no coins but still turned the page. Page 1 has a single
		// reply, which is why reply 5 below lies past its chain.
		ASSERT_EQ(npc->Conversation, Page(1));
		out = Answer(1, 5);
		EXPECT_EQ(players[0].ConversationNPC, nullptr);
		P_StartConversation(npc, pawn, true, true);
		// The list holds two pages, so index 400 is out of range. In contrast to a bad reply
		// number, the talk stays as it was.
		out = Answer(400, 0);
		EXPECT_EQ(players[0].ConversationNPC, npc);
	}

	// Copies the lines out of the menu's script array, so the strings stay usable after the menu
	// is gone. A menu without that field gives an empty list, and callers should check the size
	// before indexing.
	std::vector<std::string> ReplyTexts(DMenu *menu)
	{
		std::vector<std::string> texts;
		auto *lines =
		    static_cast<TDynArray<FString> *>(menu->GetScriptVariable(FName("mReplyTexts"), nullptr));
		if (lines != nullptr)
			for (const FString &line : *lines)
				texts.push_back(line.GetText());
		return texts;
	}

	TEST_F(Conversations, TheMenuShowsThePageAndSendsTheChosenReply)
	{
		// The menus reach the net commands through the game's own wiring.
		G_InstallMenus();
		Load(ShopLump());
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		pawn->angle = 0;
		GiveCoins(pawn, 25);
		PressUse(pawn);
		// Kept so that the menu opened after the purchase can be told from this one. Later it is
		// just compared, not used.
		DMenu *menu = CurrentMenu;
		ASSERT_NE(menu, nullptr);
		EXPECT_STREQ(menu->GetClass()->TypeName.GetChars(), "ConversationMenu");
		EXPECT_EQ(menuactive, MENU_OnNoPause) << "the game runs on under a conversation";
		const std::vector<std::string> texts = ReplyTexts(menu);
		// The page has two replies; the third line is the one the menu adds itself for leaving the
		// talk.
		ASSERT_EQ(texts.size(), 3u);
		EXPECT_EQ(texts[0], "1. Gun please");
		EXPECT_EQ(texts[1], "2. Goodbye");
		EXPECT_EQ(ConversationMenuY, *static_cast<int *>(menu->GetScriptVariable(FName("mYpos"), nullptr)));
		EXPECT_GT(ConversationMenuY, 0);

		// Enter on the first reply buys the gun as the net command does, and the next page opens.
		std::vector<uint8_t> sent;
		// The key press merely queues the reply. The purchase and the page change happen when
		// Sending runs the queued bytes, so the coins and the new menu are checked after it.
		Sending([] { CurrentMenu->CallMenuEvent(MKEY_Enter, false); }, &sent);
		EXPECT_EQ(sent, (std::vector<uint8_t>{NetConversationReply, 0, 0, 0}));
		EXPECT_EQ(Held(pawn, "TalkCoin"), 15);
		ASSERT_NE(CurrentMenu, nullptr);
		EXPECT_NE(CurrentMenu, menu);
		EXPECT_EQ(ReplyTexts(CurrentMenu).front(), "1. No");

		// Down to the line that leaves, and Enter: the talk ends and the menu goes.
		Sending(
		    []
		    {
			    // The second page has one reply, so one step down reaches the leaving line below
			    // it.
			    CurrentMenu->CallMenuEvent(MKEY_Down, false);
			    CurrentMenu->CallMenuEvent(MKEY_Enter, false);
		    },
		    &sent);
		// Leaving sends the one-byte end command, not a reply number, since that line has no reply
		// in the page.
		EXPECT_EQ(sent, (std::vector<uint8_t>{NetConversationNull}));
		EXPECT_EQ(CurrentMenu, nullptr);
		EXPECT_EQ(players[0].ConversationNPC, nullptr);
		EXPECT_FALSE(npc->flags5 & AF5_INCONVERSATION);

		// The level's end closes an open conversation menu.
		npc->Conversation = Page(0);
		P_StartConversation(npc, pawn, true, true);
		ASSERT_NE(CurrentMenu, nullptr);
		P_ClearConversationMenu();
		EXPECT_EQ(CurrentMenu, nullptr);
		M_ClearMenus();
	}

	// Starts from an open conversation and changes one condition at a time, setting it back before
	// the next. An answer of true can then be put down to that single condition.
	TEST_F(Conversations, TheGenericFontIsInUseForAnOpenMenuButNotForAConversation)
	{
		G_InstallMenus();
		Load(ShopLump());
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		EXPECT_FALSE(D_UsesSpecialUiFont()) << "no menu, console up, one player";
		P_StartConversation(npc, pawn, true, true);
		ASSERT_NE(CurrentMenu, nullptr);
		EXPECT_FALSE(D_UsesSpecialUiFont()) << "a conversation leaves the menu state at 3";
		const int oldMenuActive = menuactive;
		// Raises the menu state by hand to the value of an ordinary menu, so that the answer below
		// depends on the class of the open menu and not on the state.
		menuactive = MENU_On;
		EXPECT_FALSE(D_UsesSpecialUiFont()) << "the conversation keeps the game's font";

		// Any other menu class over the conversation: the generic font.
		DMenu *conversation = CurrentMenu;
		PClassInfo *listMenu = PClassInfo::FindClass("ListMenu");
		ASSERT_NE(listMenu, nullptr);
		// The list menu is created and put in place directly, without opening it the usual way.
		// The conversation menu is held in a local meanwhile and set back after the list menu is
		// destroyed.
		CurrentMenu = static_cast<DMenu *>(listMenu->CreateNew());
		EXPECT_TRUE(D_UsesSpecialUiFont());
		CurrentMenu->Destroy();
		CurrentMenu = conversation;

		// Each setting alone, with the conversation open.
		ConsoleState = ConsoleDown;
		EXPECT_TRUE(D_UsesSpecialUiFont()) << "the console is down";
		ConsoleState = ConsoleUp;
		multiplayer = true;
		EXPECT_TRUE(D_UsesSpecialUiFont()) << "a multiplayer game";
		multiplayer = false;
		generic_ui = true;
		EXPECT_TRUE(D_UsesSpecialUiFont()) << "the generic fonts";
		generic_ui = false;
		FBaseCVar *vgaLog = FindConsoleVariable("log_vgafont");
		ASSERT_NE(vgaLog, nullptr);
		vgaLog->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
		EXPECT_TRUE(D_UsesSpecialUiFont()) << "the log popup's VGA font";
		vgaLog->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
		// With each setting back at its old value the answer is false again, so none of the checks
		// above relied on something left over from an earlier one.
		EXPECT_FALSE(D_UsesSpecialUiFont());
		menuactive = oldMenuActive;
		M_ClearMenus();
	}

	// Compares the two special page numbers. -2 sends the close command, which frees the speaker
	// but leaves the player's fields; -1 sends the end command, which clears them too.
	TEST_F(Conversations, EndingReleasesTheSpeakerEverywhereClosingOnlyTheSpeaker)
	{
		Load(ShopLump());
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		P_StartConversation(npc, pawn, true, true);
		std::vector<uint8_t> sent;
		Answer(-2, 3, &sent);
		EXPECT_EQ(sent, std::vector<uint8_t>{NetConversationClose});
		// The selection is kept on this side: the queued command was a single byte and did not
		// carry the 3.
		EXPECT_EQ(ConversationSelection, 3);
		EXPECT_FALSE(npc->flags5 & AF5_INCONVERSATION);
		EXPECT_DOUBLE_EQ(npc->angle, 180) << "the speaker turns back";
		EXPECT_EQ(players[0].ConversationNPC, npc) << "-2 keeps the player's fields";

		Answer(-1, 0, &sent);
		EXPECT_EQ(sent, std::vector<uint8_t>{NetConversationNull});
		EXPECT_EQ(players[0].ConversationNPC, nullptr);
		EXPECT_EQ(players[0].ConversationPC, nullptr);
		EXPECT_FALSE(players[0].ConversationFaceTalker);

		// The goodbye reply ends the talk with its yes message.
		P_StartConversation(npc, pawn, true, true);
		const std::string out = Answer(0, 1);
		EXPECT_NE(out.find("Farewell."), std::string::npos) << out;
		EXPECT_EQ(players[0].ConversationNPC, nullptr);
	}

	// What a conversation asks of the sound: the chat sound for the console player, the speaker's
	// voice and the music turned down under it, and the level's music volume after a reply. The
	// sounds play on the game's sound engine over a recording back end; the music volume is the
	// player's own.
	struct FTalkSounds
	{
		FGameSoundRecorder engine{"misc/chat"};
		const int voice = engine.Define("talk/voice");
		const float oldMusicVolume = S_GetRelativeMusicVolume();
		FTalkSounds() { S_SetMusicVolume(1.f); }
		// Runs before the members are destroyed, so the volume is restored while the recording
		// engine still exists.
		~FTalkSounds() { S_SetRelativeMusicVolume(oldMusicVolume); }
	};

	TEST_F(Conversations, TheConsolePlayerHearsTheChatAndTheSpeakersVoiceOverQuieterMusic)
	{
		Load(ShopLump());
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		GiveCoins(pawn, 25);
		// The chat sound and the dialogue volume are global settings. They are put back at the end
		// of the test, after the inner block has taken the sound engine down.
		const FString oldChat = gameinfo.chatSound;
		gameinfo.chatSound = "misc/chat";
		Level->MusicVolume = 0.8f;
		C_DoCommand("dlg_musicvolume 0.25");
		{
			FTalkSounds sounds;
			// The record builder leaves the voice empty, so the sound is set on the loaded page.
			// It has to happen before the talk starts, because the voice is played then.
			Page(0)->SpeakerVoice = sounds.voice;
			P_StartConversation(npc, pawn, true, true);
			std::vector<FGameSoundRecorder::FStart> starts = sounds.engine.Starts();
			// An ASSERT, as the lines below index into the list and would read past a shorter one.
			ASSERT_EQ(starts.size(), 2u);
			EXPECT_EQ(starts[0].Sound, sounds.engine.FindSound("misc/chat"));
			EXPECT_EQ(starts[0].SourceType, SOURCE_None);
			EXPECT_EQ(starts[0].Channel, 2);
			EXPECT_EQ(starts[0].Flags, 0x20u);
			EXPECT_EQ(starts[1].Sound, sounds.voice);
			EXPECT_EQ(starts[1].Source, npc);
			EXPECT_EQ(starts[1].Channel, 2);
			EXPECT_EQ(starts[1].Flags, 64u);
			EXPECT_EQ(S_GetRelativeMusicVolume(), 0.25f);

			// The bought gun ends on the next page, the goodbye on no page: the level's volume.
			Answer(0, 1);
			// The goodbye has no next page, so the volume returns from the dialogue's 0.25 to the
			// 0.8 set on the level.
			EXPECT_EQ(S_GetRelativeMusicVolume(), 0.8f);

			// Another player's talk is heard by nobody here, and turns no music down.
			sounds.engine.Clear();
			AActor *other = Pawn(1, 128, 160);
			playeringame[1] = true;
			P_StartConversation(npc, other, true, true);
			playeringame[1] = false;
			starts = sounds.engine.Starts();
			ASSERT_EQ(starts.size(), 1u) << "the voice comes from the speaker, heard where it is";
			EXPECT_EQ(starts[0].Sound, sounds.voice);
			EXPECT_EQ(starts[0].Source, npc);
			EXPECT_EQ(S_GetRelativeMusicVolume(), 0.8f);
		}
		C_DoCommand("dlg_musicvolume 1");
		gameinfo.chatSound = oldChat;
	}

	// The end of a slideshow ends every conversation, as a goodbye would.
	// A reply that gives the slideshow starter runs the level's slideshow; with no pages the show is
	// over at once, and every conversation ends with it.
	TEST_F(Conversations, AReplyGivingTheSlideshowStarterStartsTheSlideshow)
	{
		// Registered before the load so that the reply's number can be resolved. TearDown does not
		// know this ID, so the test removes it itself.
		ConversationIDTable.Insert(9106, PClassInfo::FindClass("SlideshowStarter"));
		Load(Join({PageRecord(SpeakerID, "Watch this.", {{"Show me", 0, 9106, 0, 0, "There."}})}));
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		P_StartConversation(npc, pawn, true, true);
		// Cleared first, so that the action found afterwards must come from the reply.
		gameaction = GameAction_None;
		Answer(0, 0);
		EXPECT_EQ(gameaction, GameAction_EndConversations);
		// Takes the requested action back, so that nothing is left pending for a later test.
		gameaction = GameAction_None;
		ConversationIDTable.Remove(9106);
	}

	TEST_F(Conversations, EndingAllConversationsFreesEveryTalker)
	{
		Load(ShopLump());
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		P_StartConversation(npc, pawn, true, true);
		ASSERT_TRUE(npc->flags5 & AF5_INCONVERSATION);
		P_EndAllConversations();
		EXPECT_FALSE(npc->flags5 & AF5_INCONVERSATION);
		EXPECT_DOUBLE_EQ(npc->angle, 180) << "the speaker turns back";
		EXPECT_EQ(players[0].ConversationNPC, nullptr);
		EXPECT_EQ(players[0].ConversationPC, nullptr);
		// A second call with no talk open must leave things as they are.
		P_EndAllConversations();
		EXPECT_EQ(players[0].ConversationNPC, nullptr) << "nothing to end is no fault";
	}

	// A page's item check can send the talk to another page before anything is shown, and that
	// page's own check is looked at in turn. The tests read the page finally shown from
	// LastConversationPage.
	TEST_F(Conversations, ItemChecksJumpAheadRepeatedlyAndStopAtACycle)
	{
		// Page 1 jumps to 2 with a coin, page 2 to 3 with a coin, page 3 back to 1 with a coin.
		Load(Join({PageRecord(SpeakerID, "one", {{"a", 0}}, CoinID, 2),
		           PageRecord(SpeakerID, "two", {{"b", 0}}, CoinID, 3),
		           PageRecord(SpeakerID, "three", {{"c", 0}}, PassID, 99)}));
		AActor *npc = Speaker();
		AActor *pawn = Pawn(0, 128, 128);
		P_StartConversation(npc, pawn, true, true);
		EXPECT_EQ(LastConversationPage, Page(0)) << "no coin: no jump";
		// Ends the talk directly, without the dispatcher. A null stream is enough because this
		// command has no payload.
		P_ConversationCommand(NetConversationNull, 0, nullptr);

		GiveCoins(pawn, 1);
		P_StartConversation(npc, pawn, true, true);
		// One coin satisfies two checks in a row: page 0 links to 2, which is index 1, and that
		// page links to 3, which is index 2. The third page asks for a pass the pawn lacks, so it
		// is shown.
		EXPECT_EQ(LastConversationPage, Page(2));
		P_ConversationCommand(NetConversationNull, 0, nullptr);

		// A pass sends page 3 past the end of the list: the jump stops there.
		pawn->GiveInventoryType(PClassInfo::FindClass("TalkPass"));
		P_StartConversation(npc, pawn, true, true);
		// Link 99 in a list of three pages is not followed, and the page holding the check is
		// shown.
		EXPECT_EQ(LastConversationPage, Page(2));
		P_ConversationCommand(NetConversationNull, 0, nullptr);

		// A cycle of satisfied checks ends at the first page met again.
		Page(2)->ItemChecks[0].Item = PClassInfo::FindClass("TalkCoin");
		Page(2)->ItemCheckNode = 1;
		P_StartConversation(npc, pawn, true, true);
		EXPECT_EQ(LastConversationPage, Page(2));
	}
	// Runs special 18, whose first argument is the thing ID. The refusals return 0 and must not
	// start a talk; the call that succeeds comes last.
	TEST_F(Conversations, TheStartConversationSpecialTalksToTheFirstActorOfItsThingID)
	{
		Load(ShopLump());
		AActor *npc = Speaker();
		npc->ChangeTid(42);
		AActor *pawn = Pawn(0, 128, 128);
		// Installed for this test and taken out again on its last line, so that no other test runs
		// with it.
		Actors_InstallPlaySimService();
		EXPECT_EQ(ExecuteSpecial(Level, 18, nullptr, pawn, false, 0, 1, 0, 0, 0), 0) << "thing id 0";
		EXPECT_EQ(ExecuteSpecial(Level, 18, nullptr, nullptr, false, 42, 1, 0, 0, 0), 0) << "no activator";
		// Set just for this one call and cleared after it, so the later success shows that the
		// flag was the reason for the refusal.
		npc->flags4 |= AF4_INCOMBAT;
		EXPECT_EQ(ExecuteSpecial(Level, 18, nullptr, pawn, false, 42, 1, 0, 0, 0), 0) << "a fighting speaker";
		npc->flags4 &= ~AF4_INCOMBAT;
		EXPECT_EQ(players[0].ConversationNPC, nullptr);
		// The second argument is 0 here, which is why the player is not made to face the speaker,
		// as checked below.
		EXPECT_EQ(ExecuteSpecial(Level, 18, nullptr, pawn, false, 42, 0, 0, 0, 0), 1);
		EXPECT_EQ(players[0].ConversationNPC, npc);
		EXPECT_FALSE(players[0].ConversationFaceTalker);
		EXPECT_EQ(npc->curstate, npc->GetClass()->FindStateByString("Greetings"));
		PlaySimService.Install(nullptr);
	}
	// Runs special 79 with a thing ID and a conversation ID. It works on each actor with that
	// thing ID and swaps its conversation, with no talk being started.
	TEST_F(Conversations, SetConversationGivesTheActorsOfAThingIDTheDialogueOfAnID)
	{
		const std::string out = Load(R"(namespace = "Strife";
conversation { actor = 9101; page { name = "First"; choice { text = "a"; } } }
conversation { actor = 9102; page { name = "Second"; choice { text = "b"; } } }
)");
		ASSERT_EQ(Level->DialogueNodes.Size(), 2u) << out;
		// Both are spawned after the load and so begin with the conversation of their class, at
		// index 0. The later change to index 1 is therefore the special's doing.
		AActor *a = Speaker(), *b = Speaker();
		a->ChangeTid(42);
		b->ChangeTid(42);
		// CoinID serves purely as a dialogue number here: the second conversation in the lump was
		// declared for 9102.
		EXPECT_EQ(ExecuteSpecial(Level, 79, nullptr, nullptr, false, 42, CoinID, 0, 0, 0), 1);
		for (AActor *npc : {a, b})
		{
			EXPECT_EQ(npc->ConversationRoot, 1);
			EXPECT_EQ(npc->Conversation, Level->DialogueNodes[1]);
		}
		// An ID with no conversation changes nothing; 0 takes the dialogue away.
		EXPECT_EQ(ExecuteSpecial(Level, 79, nullptr, nullptr, false, 42, 555, 0, 0, 0), 0);
		EXPECT_EQ(a->Conversation, Level->DialogueNodes[1]);
		EXPECT_EQ(ExecuteSpecial(Level, 79, nullptr, nullptr, false, 42, 0, 0, 0, 0), 1);
		// -1 marks an actor without a conversation, since 0 is a valid root index.
		EXPECT_EQ(a->ConversationRoot, -1);
		EXPECT_EQ(b->Conversation, nullptr);
		// Thing ID 0 is the activator, and without one nothing happens.
		EXPECT_EQ(ExecuteSpecial(Level, 79, nullptr, nullptr, false, 0, SpeakerID, 0, 0, 0), 0);
		EXPECT_EQ(ExecuteSpecial(Level, 79, nullptr, a, false, 0, SpeakerID, 0, 0, 0), 1);
		EXPECT_EQ(a->Conversation, Level->DialogueNodes[0]);
		// The other speaker keeps its empty conversation, so the activator alone was changed.
		EXPECT_EQ(b->Conversation, nullptr);
	}
	// Damaged copies of good lumps of both formats: every read ends with a message or pages, and
	// the pages' links stay whatever numbers the lump gave.
	TEST_F(Conversations, DamagedLumpsOfBothFormatsNeverCrash)
	{
		// Starts from a lump that already strains the reader: an include that names a lump which
		// does not exist, links by name, and the smallest 32-bit integer as a next page, whose
		// positive counterpart does not fit in an int.
		const std::string text = R"(namespace = "Selkan"; include = "NOSUCHLUMP";
conversation { actor = "TalkSpeaker"; id = 3;
 page { pagename = "a"; link = "b"; ifitem { item = "TalkCoin"; amount = 2; }
  choice { text = "x"; cost { item = "TalkCoin"; amount = 1; } nextpage = "b"; nomessage = "n"; arg4 = 9; } }
 page { pagename = "b"; choice { text = "y"; nextpage = -2147483648; closedialog = true; } } }
)";
		const std::vector<uint8_t> binary = ShopLump();
		// The fixed seed gives the same sequence of edits on each run, so a failure can be
		// repeated.
		std::mt19937 rng(1234);
		// Holds the messages of the 3000 loads, which would otherwise flood the test's output.
		ObjTest::FCapture capture;
		for (int round = 0; round < 3000; round++)
		{
			std::vector<uint8_t> lump = round % 2 ? binary : std::vector<uint8_t>(text.begin(), text.end());
			const int edits = 1 + int(rng() % 8);
			// The loop also ends once the lump is empty, because the remainder by a size of 0
			// below would be undefined.
			for (int e = 0; e < edits && !lump.empty(); e++)
			{
				const size_t at = rng() % lump.size();
				switch (rng() % 4)
				{
				case 0:
					lump[at] = uint8_t(rng());
					break;
				case 1:
					// Removes up to 63 bytes. The end is limited to the lump's size, and a length
					// of 0 is a valid erase that changes nothing.
					lump.erase(lump.begin() + long(at),
					           lump.begin() + long(std::min(lump.size(), at + rng() % 64)));
					break;
				case 2:
					// Inserts a character that has meaning in the text format. The literal holds
					// seven characters counting the written zero, so index 6 puts in a zero byte.
					lump.insert(lump.begin() + long(at), uint8_t("{}=;\"-\0"[rng() % 7]));
					break;
				default:
					// Cuts the lump off at this point; with at = 0 nothing is left.
					lump.resize(at);
					break;
				}
			}
			P_FreeConversations(Level);
			MapLoader loader(Level);
			// The name is given in rounds divisible by 3 while the format alternates every round,
			// so both formats are loaded with and without it: round 0 is text with the name, round
			// 3 binary with it. The last argument varies between 0 and 2.
			loader.LoadConversationData(round % 3 ? nullptr : "SCRIPT01", "FUZZ", lump.data(), lump.size(),
			                            true, int(rng() % 3));
			// Whatever was loaded is walked to its end, so a broken chain would show up here as
			// well as a negative link.
			for (FStrifeDialogueNode *page : Level->DialogueNodes)
				for (FStrifeDialogueReply *reply = page->Children; reply != nullptr; reply = reply->Next)
					EXPECT_GE(reply->NextNode, 0);
		}
	}
} // namespace
