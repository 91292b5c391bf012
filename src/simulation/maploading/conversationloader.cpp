// Which dialogue lumps a level loads, and the binary page records of the game's own data.
#include "simulation/maploading/conversationloader.h"

#include <cctype>
#include <cstring>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/thingnumbers.h"

// Loads a level's dialogue pages and answers lookups from conversation numbers or classes to
// speakers and pages. LoadConversations picks the lumps, LoadConversationLump finds each one, and
// LoadConversationData tells text from binary records. Binary records become nodes with up to five
// replies each, appended to the level's DialogueNodes. The root tables hold indices into that
// array, so a root must be noted before its node is pushed. Texts from certain game files are
// exchanged for string table keys where such keys exist.
PClassInfo *P_FindConversationByID(int id)
{
	PClassInfo **cls = ConversationIDTable.CheckKey(id);
	return cls != nullptr ? *cls : nullptr;
}

// Returns the index of the conversation's first page in DialogueNodes, or -1 when the number has
// no root in this level.
int P_GetConversationIndex(FLevelLocals *level, int id)
{
	const int32_t *index = level->DialogueIDRoots.CheckKey(id);
	return index != nullptr ? *index : -1;
}

int P_GetConversationIndexByClass(FLevelLocals *level, FName typeName)
{
	const int32_t *index = level->DialogueClassRoots.CheckKey(typeName);
	return index != nullptr ? *index : -1;
}

void P_SetConversationForClass(FLevelLocals *level, int id, PClassInfo *cls, int index)
{
	// An id of -1 or a null class leaves its own table untouched, so a conversation can be
	// registered under either one alone.
	if (id != -1) level->DialogueIDRoots.Insert(id, index);
	if (cls != nullptr) level->DialogueClassRoots.Insert(cls->TypeName, index);
}

int P_DialoguePageIndex(FLevelLocals *level, const FStrifeDialogueNode *page)
{
	// Pages are compared by address, so an equal copy of a page is not found.
	for (unsigned i = 0; i < level->DialogueNodes.Size(); i++)
		if (level->DialogueNodes[i] == page) return int(i);
	return -1;
}

FString MakeStringTableFragment(const char *text)
{
	// Built in place: a level's lumps make tens of thousands of these.
	char fragment[5];
	size_t n = 0;
	for (const char *p = text; *p != 0 && n < sizeof(fragment); p++)
	{
		switch (*p)
		{
		case ' ':
		case '.':
		case ',':
		case '-':
		case '+':
		case '!':
		case '?':
		case '\'':
			continue;
		default:
			fragment[n++] = char(toupper(uint8_t(*p)));
		}
	}
	// The length is passed along because the buffer has no terminator.
	return FString(fragment, n);
}

namespace
{
	// The sizes follow from the layout: a head of 376 bytes, or 348 in the short form, followed by
	// five replies of 228 bytes, 1140 in all.
	constexpr int FullRecordSize = 1516;
	constexpr int ShortRecordSize = 1488;
	constexpr int ReplyRecordSize = 228;

	int32_t ReadLE(const uint8_t *p)
	{
		// Assembling single bytes works at any alignment and on any byte order. Each is widened to
		// unsigned first, since shifting a high byte by 24 could overflow an int.
		return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
	}

	// A text field that need not end in a NUL ends at the field's end.
	FString FieldText(const uint8_t *p, size_t size)
	{
		size_t n = 0;
		while (n < size && p[n] != 0)
			n++;
		return FString(reinterpret_cast<const char *>(p), n);
	}

	// The key when the string table has it, else the text itself.
	FString Localized(const FString &key, const FString &text)
	{
		// Keys start with "$", which is not part of the name in the string table, so the lookup
		// skips it.
		return GStringTable.Exists(key.GetText() + 1) ? key : text;
	}

	PClassInfo *InventoryClass(int id)
	{
		PClassInfo *cls = P_FindConversationByID(id);
		// A known number whose class is not an inventory item gives null, just like an unknown
		// number.
		return cls != nullptr && cls->IsDescendantOf(NAME_Inventory) ? cls : nullptr;
	}

	// A conversation's root is recorded where a new speaker's records begin.
	void NoteSpeaker(FLevelLocals *level, FStrifeDialogueNode *node, int speaker, int &prevSpeaker)
	{
		// With no pages loaded yet, speakers 5, 5, 7 record root 0 for 5 and root 2 for 7. The
		// index is the current size of DialogueNodes, which is right only while the caller has not
		// yet pushed the node.
		if (speaker < 0 || speaker == prevSpeaker) return;
		const int index = int(level->DialogueNodes.Size());
		if (node->SpeakerType != nullptr)
			level->DialogueClassRoots.Insert(node->SpeakerType->TypeName, index);
		level->DialogueIDRoots.Insert(speaker, index);
		prevSpeaker = speaker;
	}

	// Blanks and apostrophes become underscores and the case is kept: "Weapon Smith" gives
	// "$TXT_SPEAKER_Weapon_Smith".
	FString SpeakerKey(const FString &name)
	{
		FString spelled = name;
		spelled.ReplaceCharacters(' ', '_');
		spelled.ReplaceCharacters('\'', '_');
		FString key;
		key.Format("$TXT_SPEAKER_%s", spelled.GetText());
		return key;
	}
} // namespace

// Expects a whole record of 1516 bytes at rec, as the fields are read at fixed offsets without a
// length. The position is the record's byte offset in the lump and becomes part of the string
// keys.
FStrifeDialogueNode *MapLoader::ReadConversationRecord(const char *prefix, const uint8_t *rec, int position,
                                                       int &prevSpeaker)
{
	auto *node = new FStrifeDialogueNode;
	const int speaker = ReadLE(rec);
	node->SpeakerType = P_FindConversationByID(speaker);
	NoteSpeaker(Level, node, speaker, prevSpeaker);
	const FString dialogue = FieldText(rec + 56, 320);
	// Text beginning with "RANDOM_" is kept as it stands. Otherwise prefix SCRIPT01, position 1516
	// and "Hello there" try the key "$TXT_DLG_SCRIPT01_d1516_HELLO".
	if (prefix != nullptr && strncmp(dialogue.GetText(), "RANDOM_", 7) != 0)
	{
		FString key;
		key.Format("$TXT_DLG_%s_d%d_%s", prefix, position,
		           MakeStringTableFragment(dialogue.GetText()).GetText());
		node->Dialogue = Localized(key, dialogue);
	}
	else
	{
		node->Dialogue = dialogue;
	}
	node->Backdrop = FieldText(rec + 48, 8);
	node->SpeakerVoice = SoundService->FindSound(
	    FString::MakeFormatted("svox/%s", FieldText(rec + 40, 8).GetText()).GetText());
	const FString name = FieldText(rec + 24, 16);
	node->SpeakerName = prefix != nullptr && !name.IsEmpty() ? Localized(SpeakerKey(name), name) : name;
	node->DropType = P_FindConversationByID(ReadLE(rec + 4));
	for (int i = 0; i < 3; i++)
		node->ItemChecks.Push({InventoryClass(ReadLE(rec + 8 + 4 * i)), -1});
	node->ItemCheckNode = ReadLE(rec + 20);
	ReadConversationReplies(node, prefix, rec + 376, position);
	return node;
}

// Reads the 1488-byte form, which has no backdrop, item checks or item check page, and puts its
// fields at other offsets. The replies have the same layout in both forms and share one reader.
FStrifeDialogueNode *MapLoader::ReadShortConversationRecord(const char *prefix, const uint8_t *rec,
                                                            int position, int &prevSpeaker)
{
	auto *node = new FStrifeDialogueNode;
	const int speaker = ReadLE(rec);
	node->SpeakerType = P_FindConversationByID(speaker);
	NoteSpeaker(Level, node, speaker, prevSpeaker);
	const FString dialogue = FieldText(rec + 28, 320);
	if (prefix != nullptr && strncmp(dialogue.GetText(), "RANDOM_", 7) != 0)
	{
		FString key;
		key.Format("$TXT_DLG_%s_d%d_%s", prefix, position,
		           MakeStringTableFragment(dialogue.GetText()).GetText());
		node->Dialogue = Localized(key, dialogue);
	}
	else
	{
		node->Dialogue = dialogue;
	}
	const uint32_t voice = uint32_t(ReadLE(rec + 8));
	// The voice is a number here instead of a lump name: 7 looks up "svox/voc7", and 0 means no
	// voice.
	node->SpeakerVoice =
	    voice != 0 ? SoundService->FindSound(FString::MakeFormatted("svox/voc%u", voice).GetText()) : 0;
	const FString name = FieldText(rec + 12, 16);
	node->SpeakerName = prefix != nullptr && !name.IsEmpty() ? Localized(SpeakerKey(name), name) : name;
	node->DropType = P_FindConversationByID(ReadLE(rec + 4));
	// Three empty checks are still added, so nodes from both forms have item lists of equal
	// length.
	for (int i = 0; i < 3; i++)
		node->ItemChecks.Push({nullptr, -1});
	node->ItemCheckNode = 0;
	ReadConversationReplies(node, prefix, rec + 348, position);
	return node;
}

void MapLoader::ReadConversationReplies(FStrifeDialogueNode *node, const char *prefix, const uint8_t *replies,
                                        int position)
{
	for (int r = 0; r < 5; r++)
	{
		const uint8_t *rec = replies + r * ReplyRecordSize;
		const FString text = FieldText(rec + 28, 32);
		const int32_t link = ReadLE(rec + 140);
		// A slot is unused only when both text and link are empty. The slot number r still counts
		// it, so the string keys of later replies do not shift.
		if (text.IsEmpty() && link == 0) continue;
		auto *reply = new FStrifeDialogueReply;
		const int32_t amount0 = ReadLE(rec + 16);
		reply->CloseDialog = true;
		reply->NeedsGold = amount0 > 0;
		// The sign of the link says whether the dialogue stays open: -3 leads to page 3 and keeps
		// it open, while 3 sets page 3 and closes it.
		if (link < 0)
		{
			reply->CloseDialog = false;
			// INT_MIN has no 32-bit negation: it is held at the largest page number.
			const int64_t next = -int64_t(link);
			reply->NextNode = next > INT32_MAX ? INT32_MAX : int32_t(next);
		}
		else
		{
			reply->NextNode = link;
		}
		reply->LogNumber = ReadLE(rec + 144);
		reply->GiveType = P_FindConversationByID(ReadLE(rec));
		// Three item numbers at offset 4 pair up with three amounts at offset 16. An entry is
		// added even when its class is null, so CostItems[0] below exists.
		for (int i = 0; i < 3; i++)
			reply->CostItems.Push({InventoryClass(ReadLE(rec + 4 + 4 * i)), ReadLE(rec + 16 + 4 * i)});
		reply->PrintAmount = amount0;
		FString key;
		if (prefix != nullptr)
		{
			key.Format("$TXT_RPLY%d_%s_d%d_%s", r, prefix, position,
			           MakeStringTableFragment(text.GetText()).GetText());
			reply->Reply = Localized(key, text);
		}
		else
		{
			reply->Reply = text;
		}
		const FString yes = FieldText(rec + 60, 80);
		// A lone "." or "_" is treated like an empty field and leaves QuickYes unset.
		if (!yes.IsEmpty() && yes.Compare(".") != 0 && yes.Compare("_") != 0)
		{
			if (prefix != nullptr)
			{
				key.Format("$TXT_RYES%d_%s_d%d_%s", r, prefix, position,
				           MakeStringTableFragment(yes.GetText()).GetText());
				reply->QuickYes = Localized(key, yes);
			}
			else
			{
				reply->QuickYes = yes;
			}
		}
		// The refusal text is read only if the first cost is a real inventory item.
		if (reply->CostItems[0].Item != nullptr)
		{
			const FString no = FieldText(rec + 148, 80);
			if (prefix != nullptr)
			{
				key.Format("$TXT_RNO%d_%s_d%d_%s", r, prefix, position,
				           MakeStringTableFragment(no.GetText()).GetText());
				reply->QuickNo = Localized(key, no);
			}
			else
			{
				reply->QuickNo = no;
			}
		}
		node->AddReply(reply);
	}
}

// A format of 0 accepts both kinds of data, 1 only binary and 2 only text. A mismatch is reported
// as a debug message and returns false, which lets LoadConversations go on to its next candidate.
bool MapLoader::LoadConversationData(const char *prefix, const char *lumpName, const uint8_t *data,
                                     size_t length, bool include, int format)
{
	// A lump under four bytes has no all-non-zero head and goes the binary way.
	const bool text = length >= 4 && data[0] != 0 && data[1] != 0 && data[2] != 0 && data[3] != 0;
	if (text)
	{
		if (format == 1)
		{
			DebugPrintf(1, "Incorrect data format for conversation script in %s.\n", lumpName);
			return false;
		}
		ParseConversationText(reinterpret_cast<const char *>(data), length, lumpName);
		return true;
	}
	if (format == 2)
	{
		DebugPrintf(1, "Incorrect data format for conversation script in %s.\n", lumpName);
		return false;
	}
	// Binary lumps loaded on their own bring in the pages of SCRIPT00 first. Passing include as
	// true there stops that call from asking for SCRIPT00 again.
	if (!include) LoadConversationLump("SCRIPT00", true, 1);
	const size_t recordSize = (gameinfo.flags & GAMEFLAG_SHAREWARE) ? ShortRecordSize : FullRecordSize;
	// Records have no count or end mark, so a length that is not a whole number of records is the
	// sign of a wrong format.
	if (length % recordSize != 0)
	{
		DebugPrintf(1, "Incorrect data format for conversation script in %s.\n", lumpName);
		return false;
	}
	// Starting at 0 means that leading records with speaker 0 note no root.
	int prevSpeaker = 0;
	// In the short form the third record lies at 2976 and gets position 2976 * 1516 / 1488 = 3032,
	// the same as in the full form, so both find the same string keys.
	for (size_t at = 0; at < length; at += recordSize)
	{
		// Both formats number their records as the full format would.
		const int position = int(recordSize == FullRecordSize ? at : at * FullRecordSize / ShortRecordSize);
		FStrifeDialogueNode *node =
		    recordSize == FullRecordSize
		        ? ReadConversationRecord(prefix, data + at, position, prevSpeaker)
		        : ReadShortConversationRecord(prefix, data + at, position, prevSpeaker);
		// The node's own number is its index in DialogueNodes, counted across all lumps loaded for
		// the level.
		node->ThisNodeNum = int32_t(Level->DialogueNodes.Push(node));
	}
	return true;
}

bool MapLoader::LoadConversationLump(const char *name, bool include, int format)
{
	int lump = fileSystem.CheckNumForName(name);
	if (lump < 0) lump = fileSystem.CheckNumForFullName(name);
	if (lump < 0)
	{
		// Only a lump asked for with format 0 is reported as missing. The other formats are used
		// for guesses whose absence is normal.
		if (format == 0)
			Printf("\x1cG"
			       "Could not find dialog file %s\n",
			       name);
		return false;
	}
	// Without a prefix the readers keep the lump's own text. Only lumps from the three files named
	// below get one, and it is the lump name that their string keys contain.
	const char *prefix = nullptr;
	const char *file = fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(lump));
	if (file != nullptr)
	{
		const char *base = strrchr(file, '/');
		base = base != nullptr ? base + 1 : file;
		if (strcasecmp(base, "STRIFE0.WAD") == 0 || strcasecmp(base, "STRIFE1.WAD") == 0 ||
		    strcasecmp(base, "SVE.WAD") == 0)
			prefix = name;
	}
	FileData data = fileSystem.ReadFile(lump);
	return LoadConversationData(prefix, fileSystem.GetLumpFullName(lump), data.bytes(), data.size(), include,
	                            format);
}

void MapLoader::LoadConversations(FOpenedMap &map, const char *mapname)
{
	// Dialogue supplied with the map itself ends the search, even if its data turns out to be
	// unusable.
	if (map.HasData(MAPLUMP_DIALOGUE))
	{
		FileData data = map.Read(MAPLUMP_DIALOGUE);
		LoadConversationData(nullptr, "DIALOGUE", data.bytes(), data.size(), false, 0);
		return;
	}
	bool added = false;
	// Loaded as includes, so binary ones among them do not pull in SCRIPT00.
	for (const FString &name : gameinfo.addDialogues)
		if (LoadConversationLump(name.GetText(), true, 0)) added = true;
	// Five characters guarantee two after "MAP": "MAP01" tries DIALOG01 as text, then SCRIPT01 as
	// binary, and the first that loads ends the search.
	if (strncasecmp(mapname, "MAP", 3) == 0 && strlen(mapname) >= 5)
	{
		FString name;
		name.Format("DIALOG%.2s", mapname + 3);
		if (LoadConversationLump(name.GetText(), false, 2)) return;
		name.Format("SCRIPT%.2s", mapname + 3);
		if (LoadConversationLump(name.GetText(), false, 1)) return;
	}
	if (!gameinfo.dialogue.IsEmpty() && LoadConversationLump(gameinfo.dialogue.GetText(), false, 0))
	{
		if (added)
			Printf("\x1cG"
			       "Warning! Dialogue was mixed with AddDialogues! Previous AddDialogues have been "
			       "overwritten\n");
		return;
	}
	// The last resort, reached when none of the earlier candidates loaded. A missing lump is
	// silent here and leaves the level without these pages.
	LoadConversationLump("SCRIPT00", false, 1);
}
