// UMAPINFO: the reader of map blocks and episodes, and the commit that merges the pending entries
// into the MAPINFO records (level names, exits, end pictures, boss actions, intermission texts).
#include "simulation/gamedata/mapinfo/umapinfo.h"

#include <cctype>
#include <cstring>

#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/listindex.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/utility/scanner.h"
#include "framework/filesystem/textlumps.h"

// Reads UMAPINFO text into pending map entries and later merges them into the level records.
// ParseOpenScanner walks the map blocks and hands each key to ParseKey, which fills one
// UMapInfoEntry through two key tables and a chain of special cases; StoreEntry files the entry
// once its closing brace is reached. CommitUMapInfo then copies the given fields over the
// LevelInfo of the same map and empties this list, so it has to run after the parsing. Episodes do
// not wait for the commit: ApplyEpisode changes EpisodeInfos while the text is still being read.
TDynArray<UMapInfoEntry> UMapInfoEntries;

// The length test comes before any copying, so at most dest[0] to dest[7] are written and dest[8]
// stays zero as the terminator.
void ParseUMapInfoLumpName(FScriptScanner &sc, char (&dest)[9])
{
	sc.MustGetToken(TK_StringConst);
	// Measured after the scanner resolved the escapes, so "\x41" counts as one character.
	if (sc.TokenLength > 8) sc.ScriptError("String too long. Maximum size is 8 characters.");
	// Clears the whole field first, because it may hold a default or the value of an earlier key:
	// "MAP1" written over "FLOOR4_8" must not leave "R4_8" behind.
	memset(dest, 0, sizeof(dest));
	for (int i = 0; i < sc.TokenLength && sc.TokenText[i] != 0; i++)
		dest[i] = char(toupper(static_cast<unsigned char>(sc.TokenText[i])));
}

// The result is one string, in which "-" stands for `clear` and an empty one for nothing given.
// SetExitText and ApplyEpisode both test for these two cases before they use the text.
FString ParseUMapInfoMultiString(FScriptScanner &sc)
{
	sc.MustGetNextToken();
	if (sc.TokenKind == TK_Identifier)
	{
		if (!sc.CurrentEquals("clear")) sc.ScriptError("Either 'clear' or string constant expected");
		return FString("-");
	}
	// The first token was only looked at to tell `clear` from a string; it is put back so that the
	// loop can read every string the same way.
	sc.UnGet();
	FString text;
	do
	{
		sc.MustGetToken(TK_StringConst);
		if (!text.IsEmpty()) text += '\n';
		text += sc.TokenText;
	} while (sc.CheckToken(','));
	return text;
}

namespace
{
	// The Doom-numbered exits, the only specials a boss action may run without a tag.
	bool IsUntaggedExit(int special)
	{
		return special == 11 || special == 51 || special == 52 || special == 124;
	}

	// Marks a special as numbered the Doom way; the line translator converts it when it runs.
	constexpr int32_t DoomSpecialBit = 0x40000000;

	// Takes up to three lines: picture, name and shortcut key. "M_EPI1", "First", "K" gives the
	// picture M_EPI1, the name First and the key 'k'. Lines beyond the third are ignored, and
	// missing ones leave the name empty or the key zero.
	void ApplyEpisode(const FString &text, UMapInfoEntry &entry, int &counter)
	{
		if (text.IsEmpty()) return;
		if (text.Compare("-") == 0)
		{
			// `episode = clear` drops all episodes defined so far, whichever lump they came from,
			// and leaves the map's number and the counter alone.
			EpisodeInfos.Clear();
			return;
		}
		TDynArray<FString> parts;
		const char *line = text.GetText();
		for (;;)
		{
			const char *end = strchr(line, '\n');
			if (end == nullptr)
			{
				parts.Push(FString(line));
				break;
			}
			parts.Push(FString(line, size_t(end - line)));
			line = end + 1;
		}
		EpisodeInfo episode;
		episode.PicName = parts[0];
		// The scanner has resolved the escapes of every string constant already; resolving them
		// again would turn an escaped backslash into the start of another escape.
		episode.Name = parts.Size() > 1 ? parts[1] : FString();
		episode.Key = parts.Size() > 2 && !parts[2].IsEmpty()
		                  ? char(tolower(static_cast<unsigned char>(parts[2][0])))
		                  : char(0);
		episode.MapName = entry.MapName;
		// One episode per starting map: a second definition for the same map takes over the
		// existing slot, so the order of the list does not change.
		const int existing = FindEpisodeIndex(entry.MapName.GetText());
		if (existing >= 0)
			EpisodeInfos[unsigned(existing)] = episode;
		else
			EpisodeInfos.Push(episode);
		// The map that opens an episode is number 1 in it. With the counter also set back to 1,
		// the next map block gets 2, the one after it 3, until another episode starts.
		entry.MapIndex = 1;
		counter = 1;
	}

	// Reads either `clear` or a class name, a special and a tag, separated by commas. Each key
	// adds one action, so several `bossaction` lines in a block build up a list, and `clear`
	// empties what the block has gathered up to there.
	void ParseBossAction(FScriptScanner &sc, UMapInfoEntry &entry)
	{
		sc.MustGetToken(TK_Identifier);
		if (sc.CurrentEquals("clear"))
		{
			entry.BossActions.Clear();
			// Needed besides the empty list, since the commit could not otherwise tell `clear`
			// from a block without any boss action.
			entry.BossActionsCleared = true;
			return;
		}
		FName type(sc.TokenText);
		sc.MustGetToken(',');
		sc.MustGetValue(false);
		const int special = sc.Number;
		sc.MustGetToken(',');
		sc.MustGetValue(false);
		const int tag = sc.Number;
		// An action that needs a tag but has none is dropped without a message, after its tokens
		// were read, so parsing goes on at the next key.
		if (tag == 0 && !IsUntaggedExit(special)) return;
		SpecialAction action;
		action.Type = type;
		// Special 11, for example, is stored as 0x4000000B; the low bits keep the number as
		// written.
		action.Action = special | DoomSpecialBit;
		action.Args[0] = tag;
		entry.BossActions.Push(action);
	}

	// One value of a key this reader does not know.
	void SkipUnknownValue(FScriptScanner &sc)
	{
		sc.MustGetNextToken();
		// A sign is a token of its own, so -5 takes two reads.
		if (sc.TokenKind == '-' || sc.TokenKind == '+') sc.MustGetNextToken();
		switch (sc.TokenKind)
		{
		case TK_IntConst:
		case TK_UIntConst:
		case TK_FloatConst:
		case TK_Identifier:
		case TK_StringConst:
		case TK_True:
		case TK_False:
			return;
		default:
			sc.ScriptError("Identifier or value expected");
		}
	}

	// `true` or `false`; a false one of the end-picture keys stores "-", an end picture that
	// names no picture, so that it still takes the exits away.
	void ParseEndFlag(FScriptScanner &sc, char (&endpic)[9], const char *picture)
	{
		// The end-picture keys share one field with `endpic`, so the last of them in a block
		// decides. The field is nine bytes; the pictures passed in are at most six characters
		// long.
		sc.MustGetBoolToken();
		memset(endpic, 0, sizeof(endpic));
		strcpy(endpic, sc.Number ? picture : "-");
	}

	// Pairs a key with the member it fills, so ParseKey needs only one loop for all keys of this
	// kind. A new lump-name key needs just a new row, provided its field is also a char[9].
	struct LumpNameKey
	{
		const char *Key;
		char (UMapInfoEntry::*Field)[9];
	};
	const LumpNameKey LumpNameKeys[] = {
	    {"next", &UMapInfoEntry::NextMap},
	    {"nextsecret", &UMapInfoEntry::NextSecret},
	    {"levelpic", &UMapInfoEntry::LevelPic},
	    {"skytexture", &UMapInfoEntry::SkyTexture},
	    {"music", &UMapInfoEntry::Music},
	    {"endpic", &UMapInfoEntry::EndPic},
	    {"exitpic", &UMapInfoEntry::ExitPic},
	    {"enterpic", &UMapInfoEntry::EnterPic},
	    {"exitanim", &UMapInfoEntry::ExitAnim},
	    {"enteranim", &UMapInfoEntry::EnterAnim},
	    {"interbackdrop", &UMapInfoEntry::InterBackdrop},
	    {"intermusic", &UMapInfoEntry::InterMusic},
	};

	// `Multi` selects the reader: true accepts `clear` and comma-separated strings, false exactly
	// one string constant.
	struct StringKey
	{
		const char *Key;
		FString UMapInfoEntry::*Field;
		bool Multi;
	};
	const StringKey StringKeys[] = {
	    {"levelname", &UMapInfoEntry::LevelName, false},
	    {"author", &UMapInfoEntry::Author, false},
	    {"label", &UMapInfoEntry::Label, false},
	    {"intertext", &UMapInfoEntry::InterText, true},
	    {"intertextsecret", &UMapInfoEntry::InterTextSecret, true},
	};

	// Called with the key as the current token. Key names are compared without regard to case,
	// first against the tables and then one by one.
	void ParseKey(FScriptScanner &sc, UMapInfoEntry &entry, int &counter)
	{
		// Copied before the next read, which replaces the scanner's token text.
		const FString key = sc.TokenText;
		sc.MustGetToken('=');
		for (const LumpNameKey &name : LumpNameKeys)
		{
			if (key.CompareNoCase(name.Key) == 0)
			{
				ParseUMapInfoLumpName(sc, entry.*name.Field);
				return;
			}
		}
		for (const StringKey &text : StringKeys)
		{
			if (key.CompareNoCase(text.Key) == 0)
			{
				if (text.Multi)
				{
					entry.*text.Field = ParseUMapInfoMultiString(sc);
				}
				else
				{
					sc.MustGetToken(TK_StringConst);
					entry.*text.Field = sc.TokenText;
				}
				return;
			}
		}
		if (key.CompareNoCase("endcast") == 0)
			ParseEndFlag(sc, entry.EndPic, "$CAST");
		else if (key.CompareNoCase("endbunny") == 0)
			ParseEndFlag(sc, entry.EndPic, "$BUNNY");
		else if (key.CompareNoCase("endgame") == 0)
			ParseEndFlag(sc, entry.EndPic, "!");
		else if (key.CompareNoCase("nointermission") == 0)
		{
			sc.MustGetBoolToken();
			entry.NoIntermission = sc.Number;
		}
		else if (key.CompareNoCase("partime") == 0)
		{
			sc.MustGetValue(false);
			entry.ParTime = sc.Number;
		}
		else if (key.CompareNoCase("episode") == 0)
			ApplyEpisode(ParseUMapInfoMultiString(sc), entry, counter);
		else if (key.CompareNoCase("bossaction") == 0)
			ParseBossAction(sc, entry);
		else
		{
			// An unknown key may carry a list, so values are skipped for as long as commas follow.
			do
			{
				SkipUnknownValue(sc);
			} while (sc.CheckToken(','));
		}
	}

	// Entries by their map name as written: a later entry replaces one of exactly that name.
	TListIndex<FString> EntryIndex;

	// Replacing is whole, not a merge: keys given only in the earlier block are lost. The new
	// entry keeps the old one's place in the list.
	void StoreEntry(UMapInfoEntry &&entry)
	{
		const int existing =
		    EntryIndex.Find(UMapInfoEntries, entry.MapName, [](const UMapInfoEntry &e) { return e.MapName; });
		if (existing >= 0)
			UMapInfoEntries[unsigned(existing)] = static_cast<UMapInfoEntry &&>(entry);
		else
			UMapInfoEntries.Push(static_cast<UMapInfoEntry &&>(entry));
	}

	void ParseOpenScanner(FScriptScanner &sc)
	{
		// Maps read before the lump's first episode are numbered from 2 on.
		int counter = 1;
		while (sc.GetToken())
		{
			sc.RequireToken(TK_Map);
			UMapInfoEntry entry;
			sc.MustGetToken(TK_Identifier);
			entry.MapName = sc.TokenText;
			// Provisional: an `episode` key inside the block sets it back to 1.
			entry.MapIndex = ++counter;
			sc.MustGetToken('{');
			for (;;)
			{
				sc.MustGetNextToken();
				if (sc.TokenKind == '}') break;
				sc.RequireToken(TK_Identifier);
				ParseKey(sc, entry, counter);
			}
			// Done after the whole block is read, so that an end picture beats `next` and
			// `nextsecret` whatever the order of the keys. The "!" of `endgame` has then served
			// its purpose and is blanked, so the commit does not take it for a picture name.
			if (entry.EndPic[0] != 0)
			{
				entry.NextMap[0] = 0;
				entry.NextSecret[0] = 0;
				if (entry.EndPic[0] == '!') entry.EndPic[0] = 0;
			}
			StoreEntry(static_cast<UMapInfoEntry &&>(entry));
		}
	}

	// An empty text leaves the level's record for this exit as it is. "-" replaces it with a blank
	// one whose flags define nothing, while a real text also brings its music and backdrop.
	void SetExitText(LevelInfo &level, const char *destination, const FString &text,
	                 const UMapInfoEntry &entry)
	{
		if (text.IsEmpty()) return;
		ExitMapText &exit = level.ExitMapTexts[FName(destination)];
		// Resets a record that an earlier definition may have left, so none of its fields mix with
		// the new ones.
		exit = ExitMapText{};
		exit.musicorder = 0;
		if (text.Compare("-") == 0) return;
		exit.text = text;
		exit.music = entry.InterMusic[0] != 0 ? FString(entry.InterMusic) : gameinfo.intermissionMusic;
		exit.backdrop = entry.InterBackdrop;
		exit.flags = ExitMapText::TextDefined | ExitMapText::MusicDefined | ExitMapText::BackdropDefined;
	}

	// The boss-death specials a boss action list replaces: the map07, baron, cyberdemon and
	// spider specials, the boss-death action field, the Heretic and Hexen boss specials and
	// kill-monsters in `flags`, the E1M8 to E4M6 specials in `flags3`.
	constexpr uint32_t BossSpecialFlags = 0x00F003F0;
	constexpr uint32_t BossSpecialFlags3 = 0xF800;
} // namespace

void ParseUMapInfo(int lump)
{
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	ParseOpenScanner(sc);
}

void ParseUMapInfoText(const char *name, const char *text, size_t length)
{
	FScriptScanner sc;
	sc.OpenMem(name, text, length);
	ParseOpenScanner(sc);
}

// Fields not given keep what the level already has, which is why each copy is guarded by a test
// for empty or zero.
void CommitUMapInfo(const LevelInfo &gamedefaults)
{
	for (const UMapInfoEntry &entry : UMapInfoEntries)
	{
		LevelInfo *found = FindLevelIndexed(entry.MapName.GetText());
		LevelInfo &level = found != nullptr ? *found : AddLevelInfo(entry.MapName.GetText(), &gamedefaults);

		if (!entry.MapName.IsEmpty()) level.MapName = entry.MapName;
		if (!entry.LevelName.IsEmpty())
		{
			level.LevelName = entry.LevelName;
			// A new name makes the old title picture stale. The `levelpic` test has to come after
			// this, or its picture would be wiped too.
			level.TitlePatch = "";
		}
		if (!entry.Author.IsEmpty()) level.AuthorName = entry.Author;
		if (!entry.Label.IsEmpty()) level.MapLabel = entry.Label;
		if (entry.LevelPic[0] != 0) level.TitlePatch = entry.LevelPic;

		if (entry.NextMap[0] != 0)
		{
			level.NextMap = entry.NextMap;
		}
		else if (entry.EndPic[0] != 0)
		{
			FName sequence = strcmp(entry.EndPic, "$CAST") == 0    ? FName("Inter_Cast")
			                 : strcmp(entry.EndPic, "$BUNNY") == 0 ? FName("Inter_Bunny")
			                                                       : CreateEndPicIntermission(entry.EndPic);
			// The end sequence travels in the next-map name as the hex index of its name: index
			// 0x2a gives "enDSeQ002a". Without a sequence the level keeps its former next map.
			if (sequence != NAME_None) level.NextMap.Format("enDSeQ%04x", unsigned(sequence.GetIndex()));
		}
		if (entry.NextSecret[0] != 0) level.NextSecretMap = entry.NextSecret;
		if (entry.Music[0] != 0)
		{
			level.Music = entry.Music;
			level.musicorder = 0;
		}
		if (entry.SkyTexture[0] != 0)
		{
			level.SkyPic1 = entry.SkyTexture;
			level.skyspeed1 = 0;
			level.SkyPic2 = "";
			level.skyspeed2 = 0;
		}
		if (entry.ParTime > 0) level.partime = entry.ParTime;
		if (entry.EnterPic[0] != 0) level.EnterPic = entry.EnterPic;
		if (entry.ExitPic[0] != 0) level.ExitPic = entry.ExitPic;
		if (entry.EnterAnim[0] != 0) level.EnterAnim = entry.EnterAnim;
		if (entry.ExitAnim[0] != 0) level.ExitAnim = entry.ExitAnim;
		level.interlevelnum = entry.MapIndex;

		// An empty list after `clear` also gets here, so that it removes the level's boss actions
		// and the built-in boss specials alike.
		if (entry.BossActions.Size() > 0 || entry.BossActionsCleared)
		{
			level.SpecialActions = entry.BossActions;
			level.flags &= ~BossSpecialFlags;
			level.flags3 &= ~BossSpecialFlags3;
		}
		SetExitText(level, "Normal", entry.InterText, entry);
		SetExitText(level, "Secret", entry.InterTextSecret, entry);
		if (entry.NoIntermission) level.flags |= LEVEL_NOINTERMISSION;
		if (!(level.flags2 & LEVEL2_NEEDCLUSTERTEXT)) level.flags2 |= LEVEL2_NOCLUSTERTEXT;
	}
	// Without this a later commit would apply the same entries again, over whatever was defined in
	// between.
	UMapInfoEntries.Clear();
}
