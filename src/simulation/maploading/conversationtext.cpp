// The text form of the dialogue lumps: namespace, includes and conversation blocks of pages and
// choices, read with the text-map tokenizer and key layer.
#include <cstring>

#include "simulation/maploading/conversationloader.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linespecialnames.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/tmap.h"
#include "simulation/maploading/internal/udmf.h"

namespace
{
	// The namespace a lump declares decides which keys it may use and whether actors are given by
	// number or by class name. Extended() treats every value except NS_STRIFE as extended, so a
	// namespace added here gets the extended keys unless that test changes too.
	enum EDialogueNamespace
	{
		NS_STRIFE,
		NS_KORVA,  // classes by name
		NS_SELKAN, // the extended keys and page names
	};

	// The length is compared before the characters, so a key that merely begins with the word does
	// not match: "linked" is not "link". Case is ignored.
	bool KeyIs(const TextMapReaderBase::Key &key, const char *word)
	{
		return key.text.size() == strlen(word) && strncasecmp(key.text.data(), word, key.text.size()) == 0;
	}

	// One reader handles one lump. Read takes the namespace, then the block readers nest:
	// conversation, page, choice, item, each consuming its block up to the closing brace and
	// giving the result to its caller. Pages go straight into the level's shared list, so a
	// conversation is identified by the index at which its first page landed.
	class ConversationTextReader : public TextMapReaderBase
	{
	public:
		ConversationTextReader(MapLoader *loader) : loader(loader), level(loader->Level) {}

		void Read(const char *text, size_t length, const char *lumpName);

	private:
		bool Extended() const { return ns != NS_STRIFE; }
		void SkipBlock();
		void Unknown(const Key &key, bool isBlock);
		PClassInfo *ActorClassValue(const char *keyName);
		bool ReadConversation();
		FStrifeDialogueNode *ReadPage();
		FStrifeDialogueReply *ReadChoice();
		void ReadChoiceKeys(FStrifeDialogueReply *reply);
		FStrifeDialogueItemCheck ReadItem();
		void LinkPageNames(unsigned first);
		void ReadVoice(FStrifeDialogueNode *node, const char *name);

		MapLoader *loader;
		FLevelLocals *level;
		int ns = NS_STRIFE;
	};

	// Expects the opening brace to be consumed already, hence the starting depth of 1, and returns
	// just after the matching close. For "{ a { b } }" the depth runs 1, 2, 1, 0.
	void ConversationTextReader::SkipBlock()
	{
		int depth = 1;
		while (depth > 0)
		{
			sc.MustGetAny();
			if (sc.IsPunct('{'))
				depth++;
			else if (sc.IsPunct('}'))
				depth--;
		}
	}

	// A plain key's value has already been read along with the key, so nothing more is needed for
	// it. A block's body is still ahead and must be skipped, or its keys would be taken for keys
	// of the enclosing block.
	void ConversationTextReader::Unknown(const Key &key, bool isBlock)
	{
		if (DeveloperLevel > 1)
			sc.Message("Ignoring unknown UDMF key \"%.*s\".", int(key.text.size()), key.text.data());
		if (isBlock) SkipBlock();
	}

	// Strife's voices live under "svox/"; the extended namespaces also take any sound by its own
	// name.
	void ConversationTextReader::ReadVoice(FStrifeDialogueNode *node, const char *name)
	{
		// An empty name leaves SpeakerVoice as the node was created.
		if (name[0] == 0) return;
		int sound = SoundService->FindSound(FString::MakeFormatted("svox/%s", name).GetText());
		if (sound == 0 && Extended()) sound = SoundService->FindSound(name);
		node->SpeakerVoice = sound;
	}

	// Strife: a conversation ID; the extended namespaces: a class name that must name an actor.
	PClassInfo *ConversationTextReader::ActorClassValue(const char *keyName)
	{
		if (!Extended()) return P_FindConversationByID(ExpectInt(keyName));
		const char *name = ExpectString(keyName);
		PClassInfo *cls = PClassInfo::FindClass(name);
		// Null is a normal result here: loading goes on after the message, and callers store it as
		// "no class".
		if (cls == nullptr || !cls->IsDescendantOf(NAME_Actor))
		{
			sc.Message("Unknown actor class '%s'", name);
			return nullptr;
		}
		return cls;
	}

	FStrifeDialogueItemCheck ConversationTextReader::ReadItem()
	{
		FStrifeDialogueItemCheck check;
		bool isBlock;
		for (;;)
		{
			const Key key = ReadKey(true, &isBlock);
			if (key.text.empty()) break;
			if (!isBlock && KeyIs(key, "item"))
				check.Item = ActorClassValue("item");
			else if (!isBlock && KeyIs(key, "amount"))
				check.Amount = ExpectInt("amount");
			else
				Unknown(key, isBlock);
		}
		// An item that is no inventory class is reduced to null, but the check keeps its amount
		// and is still pushed by the caller. ReadChoiceKeys depends on this, since it takes the
		// printed price from the first cost whether or not that cost has a class.
		if (check.Item != nullptr && !check.Item->IsDescendantOf(NAME_Inventory)) check.Item = nullptr;
		return check;
	}

	FStrifeDialogueReply *ConversationTextReader::ReadChoice()
	{
		auto *reply = new FStrifeDialogueReply;
		// Until AddReply links it to a page, the reply belongs to this function alone, so a parse
		// error must free it here before passing on.
		try
		{
			ReadChoiceKeys(reply);
		}
		catch (...)
		{
			delete reply;
			throw;
		}
		return reply;
	}

	// Keys may come in any order, so whatever depends on several of them is settled after the
	// loop.
	void ConversationTextReader::ReadChoiceKeys(FStrifeDialogueReply *reply)
	{
		FString noMessage;
		bool isBlock;
		for (;;)
		{
			const Key key = ReadKey(true, &isBlock);
			if (key.text.empty()) break;
			if (isBlock)
			{
				if (KeyIs(key, "cost"))
					reply->CostItems.Push(ReadItem());
				else if (Extended() && KeyIs(key, "require"))
					reply->RequireItems.Push(ReadItem());
				else if (Extended() && KeyIs(key, "exclude"))
					reply->ExcludeItems.Push(ReadItem());
				else
					Unknown(key, true);
				continue;
			}
			if (KeyIs(key, "text"))
				reply->Reply = ExpectString("text");
			else if (KeyIs(key, "displaycost"))
				reply->NeedsGold = ExpectBool("displaycost");
			else if (KeyIs(key, "yesmessage"))
				reply->QuickYes = ExpectString("yesmessage");
			else if (KeyIs(key, "nomessage"))
				noMessage = ExpectString("nomessage");
			else if (KeyIs(key, "log"))
			{
				const char *text = ExpectString("log");
				// The extended namespaces keep the text itself, while Strife keeps only a number:
				// "LOG12" stores 12. A bare "LOG" has no room for a number and is refused with a
				// message.
				if (Extended())
					reply->LogString = text;
				else if (strlen(text) <= 3 || strncasecmp(text, "LOG", 3) != 0)
					sc.Message("Log must be in the format of LOG# to compile, ignoring.");
				else
					reply->LogNumber = int32_t(strtol(text + 3, nullptr, 10));
			}
			else if (KeyIs(key, "giveitem"))
				reply->GiveType = ActorClassValue("giveitem");
			else if (KeyIs(key, "special"))
			{
				const int32_t special = ExpectInt("special");
				// A negative number becomes 0, just as a name that yields no positive number does
				// below.
				reply->ActionSpecial = special < 0 ? 0 : special;
			}
			else if (Extended() && KeyIs(key, "specialname"))
			{
				const int special = FindLineSpecialByName(ExpectString("specialname"));
				reply->ActionSpecial = special > 0 ? special : 0;
			}
			else if (key.text.size() == 4 && strncasecmp(key.text.data(), "arg", 3) == 0 &&
			         key.text[3] >= '0' && key.text[3] <= '4')
				reply->Args[key.text[3] - '0'] = ExpectInt("arg");
			else if (KeyIs(key, "nextpage"))
			{
				// A page name can't be resolved yet, because the page it refers to may come later
				// in the conversation. It is kept as text for LinkPageNames; a number is stored
				// directly.
				if (ns == NS_SELKAN && valueKind == TMTOK_STRING)
					reply->NextPageName = lastString;
				else
					reply->NextNode = ExpectInt("nextpage");
			}
			else if (KeyIs(key, "closedialog"))
				reply->CloseDialog = ExpectBool("closedialog");
			else
				Unknown(key, false);
		}
		// The refusal message is kept only if some cost names a real item class; otherwise QuickNo
		// is left as it was constructed.
		bool costWithClass = false;
		for (const FStrifeDialogueItemCheck &cost : reply->CostItems)
			if (cost.Item != nullptr) costWithClass = true;
		if (costWithClass) reply->QuickNo = noMessage;
		// Only the first cost supplies the printed amount. Without a cost, or with a first amount
		// below 1, displaycost is overridden.
		reply->PrintAmount = reply->CostItems.Size() > 0 ? reply->CostItems[0].Amount : 0;
		if (reply->CostItems.Size() == 0 || reply->CostItems[0].Amount < 1) reply->NeedsGold = false;
		// A negative page number means the same page with the closing behaviour flipped: -3 gives
		// page 3 and inverts CloseDialog. Doing this after the loop makes the result independent
		// of whether closedialog came before or after nextpage.
		if (reply->NextNode < 0)
		{
			// The negation is done in 64 bits because -2147483648 has no positive 32-bit
			// counterpart; it ends up as 2147483647.
			const int64_t next = -int64_t(reply->NextNode);
			reply->NextNode = next > INT32_MAX ? INT32_MAX : int32_t(next);
			reply->CloseDialog = !reply->CloseDialog;
		}
	}

	FStrifeDialogueNode *ConversationTextReader::ReadPage()
	{
		auto *node = new FStrifeDialogueNode;
		node->ItemCheckNode = -1;
		// This is the index the page is about to get: ReadConversation pushes it right after this
		// function returns, and nothing read inside a page adds to the list.
		node->ThisNodeNum = int32_t(level->DialogueNodes.Size());
		bool isBlock;
		try
		{
			for (;;)
			{
				const Key key = ReadKey(true, &isBlock);
				if (key.text.empty()) break;
				if (isBlock)
				{
					if (KeyIs(key, "ifitem"))
						node->ItemChecks.Push(ReadItem());
					else if (KeyIs(key, "choice"))
						node->AddReply(ReadChoice());
					else
						Unknown(key, true);
					continue;
				}
				if (KeyIs(key, "name"))
					node->SpeakerName = ExpectString("name");
				else if (KeyIs(key, "voice"))
					ReadVoice(node, ExpectString("voice"));
				else if (KeyIs(key, "drop"))
					node->DropType = ActorClassValue("drop");
				else if (KeyIs(key, "panel"))
					node->Backdrop = ExpectString("panel");
				else if (KeyIs(key, "dialog"))
					node->Dialogue = ExpectString("dialog");
				else if (KeyIs(key, "link"))
				{
					// As with nextpage, a quoted link waits for LinkPageNames and a number is used
					// as it stands.
					if (ns == NS_SELKAN && valueKind == TMTOK_STRING)
						node->LinkName = lastString;
					else
						node->ItemCheckNode = ExpectInt("link");
				}
				else if (Extended() && KeyIs(key, "goodbye"))
					node->Goodbye = ExpectString("goodbye");
				else if (Extended() && KeyIs(key, "userstring"))
					node->UserData = ExpectString("userstring");
				else if (KeyIs(key, "pagename"))
				{
					if (ns == NS_SELKAN)
						node->PageName = ExpectString("pagename");
					else
						sc.Message("'PageName' keyword only supported in the Selkan namespace!");
				}
				else
					Unknown(key, false);
			}
		}
		catch (...)
		{
			// The page is not in the level's list yet, so nobody else could free it.
			delete node;
			throw;
		}
		return node;
	}

	bool ConversationTextReader::ReadConversation()
	{
		// Remembers where this conversation's pages start; the list may already hold pages of
		// earlier conversations.
		const unsigned first = level->DialogueNodes.Size();
		PClassInfo *cls = nullptr;
		int id = 0;
		bool idGiven = false;
		FName menuClass = NAME_None;
		bool isBlock;
		for (;;)
		{
			const Key key = ReadKey(true, &isBlock);
			if (key.text.empty()) break;
			if (isBlock)
			{
				if (KeyIs(key, "page"))
				{
					FStrifeDialogueNode *node = ReadPage();
					level->DialogueNodes.Push(node);
				}
				else
					Unknown(key, true);
				continue;
			}
			if (KeyIs(key, "actor"))
			{
				if (Extended())
					cls = ActorClassValue("actor");
				else
				{
					id = ExpectInt("actor");
					idGiven = true;
					cls = P_FindConversationByID(id);
				}
			}
			else if (Extended() && KeyIs(key, "id"))
			{
				id = ExpectInt("id");
				idGiven = true;
			}
			else if (Extended() && KeyIs(key, "class"))
				menuClass = FName(ExpectString("class"));
			else
				Unknown(key, false);
		}
		// A nonzero ID is enough even when it names no class: the conversation is then filed under
		// the ID alone. Returning false makes Read give up the rest of the lump.
		if (cls == nullptr && id == 0)
		{
			sc.Message("No valid actor type defined in conversation.");
			return false;
		}
		P_SetConversationForClass(level, idGiven ? id : -1, cls, int(first));
		// Done after the block is complete, because the actor and class keys may follow the pages
		// they apply to.
		for (unsigned i = first; i < level->DialogueNodes.Size(); i++)
		{
			level->DialogueNodes[i]->SpeakerType = cls;
			level->DialogueNodes[i]->MenuClassName = menuClass;
		}
		if (ns == NS_SELKAN) LinkPageNames(first);
		return true;
	}

	// Works in two passes so that links can point forward. Names are matched in lower case and
	// only within this conversation. Stored link numbers count from 1 at the conversation's first
	// page: with first at 10, a name on page 12 is kept as 2 and a link to it becomes 3.
	void ConversationTextReader::LinkPageNames(unsigned first)
	{
		TMap<FString, int> names;
		auto &pages = level->DialogueNodes;
		for (unsigned i = first; i < pages.Size(); i++)
		{
			if (pages[i]->PageName.IsEmpty()) continue;
			FString name = pages[i]->PageName;
			name.ToLower();
			if (names.CheckKey(name) != nullptr)
			{
				// The first page with a name keeps it; links never reach the later one by that
				// name.
				Printf("Warning! Duplicate page name '%s'!\n", name.GetText());
				continue;
			}
			names.Insert(name, int(i - first));
			DebugPrintf(3, "SKSDF linker: Assigning pagename '%s' to node %i\n", name.GetText(), int(i));
		}
		for (unsigned i = first; i < pages.Size(); i++)
		{
			FStrifeDialogueNode *page = pages[i];
			if (!page->LinkName.IsEmpty())
			{
				FString name = page->LinkName;
				name.ToLower();
				if (const int *at = names.CheckKey(name))
				{
					page->ItemCheckNode = *at + 1;
					DebugPrintf(3, "SKSDF linker: Item Link '%s' in node %i was index %i\n", name.GetText(),
					            int(i), *at);
				}
				else
				{
					// The link keeps its earlier value, which is -1 unless a numeric link was also
					// given.
					Printf("Warning! Reference to non-existent item-linked dialogue page name '%s' in page "
					       "%i!\n",
					       name.GetText(), int(i));
				}
			}
			for (FStrifeDialogueReply *reply = page->Children; reply != nullptr; reply = reply->Next)
			{
				if (reply->NextPageName.IsEmpty()) continue;
				FString name = reply->NextPageName;
				name.ToLower();
				if (const int *at = names.CheckKey(name))
				{
					reply->NextNode = *at + 1;
					DebugPrintf(3, "SKSDF linker: Nextpage Link '%s' in node %i was index %i\n",
					            name.GetText(), int(i), *at);
				}
				else
				{
					Printf("Warning! Reference to non-existent reply-linked dialogue page name '%s' in page "
					       "%i!\n",
					       name.GetText(), int(i));
				}
			}
		}
	}

	void ConversationTextReader::Read(const char *text, size_t length, const char *lumpName)
	{
		sc.Open(text, length, lumpName);
		if (!sc.Next() || !sc.WordIs("namespace"))
		{
			Printf("Dialog script does not define a namespace.\n");
			return;
		}
		sc.MustGetPunct('=');
		sc.MustGetAny();
		if (sc.kind != TMTOK_STRING)
		{
			Printf("Dialog script does not define a namespace.\n");
			return;
		}
		// Copied before the semicolon is read, since the scanner's text describes only the current
		// token.
		const FString name = sc.text;
		sc.MustGetPunct(';');
		if (name.CompareNoCase("Korva") == 0)
			ns = NS_KORVA;
		else if (name.CompareNoCase("Selkan") == 0)
			ns = NS_SELKAN;
		else if (name.CompareNoCase("Strife") == 0)
			ns = NS_STRIFE;
		else
		{
			Printf("Unknown namespace %s. Ignoring dialogue lump.\n", name.GetText());
			return;
		}
		while (sc.Next())
		{
			if (sc.kind != TMTOK_WORD) sc.Error("Key expected");
			const bool isConversation = sc.WordIs("conversation");
			const bool isInclude = sc.WordIs("include");
			// The key and the two tests above it must be taken now, because the next call replaces
			// the current token.
			const FString keyText(sc.text, sc.length);
			sc.MustGetAny();
			if (sc.IsPunct('{'))
			{
				if (isConversation)
				{
					if (!ReadConversation()) return;
				}
				else
				{
					if (DeveloperLevel > 1)
						sc.Message("Ignoring unknown UDMF key \"%s\".", keyText.GetText());
					SkipBlock();
				}
				continue;
			}
			if (!sc.IsPunct('='))
				sc.Error("Expected '=' but got '%.*s' instead.", int(sc.length > 64 ? 64 : sc.length),
				         sc.text);
			sc.MustGetAny();
			if (isInclude && sc.kind == TMTOK_STRING)
			{
				const FString lump = sc.text;
				sc.MustGetPunct(';');
				loader->LoadConversationLump(lump.GetText(), true, 0);
				continue;
			}
			if (DeveloperLevel > 1) sc.Message("Ignoring unknown UDMF key \"%s\".", keyText.GetText());
			// Skips the rest of an unknown assignment, so that the next token read is a key again.
			while (!sc.IsPunct(';'))
				sc.MustGetAny();
		}
	}
} // namespace

void MapLoader::ParseConversationText(const char *text, size_t length, const char *lumpName)
{
	// Includes may name each other; past this depth they are refused rather than recursing on.
	if (conversationIncludeDepth >= 16)
	{
		Printf("Dialogue includes nest too deeply in %s\n", lumpName);
		return;
	}
	// The count lives on the loader because every call creates its own reader, and nested includes
	// have to share one depth.
	conversationIncludeDepth++;
	ConversationTextReader reader(this);
	try
	{
		reader.Read(text, length, lumpName);
	}
	catch (const CRecoverableError &error)
	{
		// A broken lump loses what follows the fault; the pages read before it stay.
		Printf("%s", error.what());
	}
	conversationIncludeDepth--;
}
