// Texts and names: the numbered Sprite and Text sections and the BEX sections [STRINGS], [PARS],
// [SOUNDS], [SPRITES] and [MUSIC]. Changed texts are collected here and handed to the string
// table after the last patch. The original games' texts are matched by digest (the DEHTEXTS
// lump of the base archive), so none of their sentences need be shipped.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/stringtable.h"

namespace
{
	// The DeHackEd sprite list may grow up to this through [SPRITES]; a number beyond is a
	// broken patch, not a mod.
	constexpr int MAX_DEH_SPRITES = 65536;

	// Indexed by the patch's game version, 0 to 4. Deh_PatchSprite subtracts the entry and a
	// further 22044 from a patch's Offset value to reach the start of the sprite name list.
	const int SpriteOffsetBase[5] = {129044, 129044, 129044, 129284, 129380};

	// Ties a pickup's sprite to the actor class that gives it. The fifth byte of the sprite name
	// holds the terminator, so the name can be used as a C string as well as compared by its four
	// bytes.
	struct PickupEntry
	{
		char sprite[5];
		const char *cls;
	};
	// Deh_PickupTypeForSprite searches this table by bisection, so new rows must keep it in byte
	// order of the sprite names, and the array size must follow the row count.
	const std::array<PickupEntry, 36> BuiltinPickups = {{
	    {"AMMO", "ClipBox"},        {"ARM1", "GreenArmor"},
	    {"ARM2", "BlueArmor"},      {"BFUG", "BFG9000"},
	    {"BKEY", "BlueCard"},       {"BON1", "HealthBonus"},
	    {"BON2", "ArmorBonus"},     {"BPAK", "Backpack"},
	    {"BROK", "RocketBox"},      {"BSKU", "BlueSkull"},
	    {"CELL", "Cell"},           {"CELP", "CellPack"},
	    {"CLIP", "Clip"},           {"CSAW", "Chainsaw"},
	    {"LAUN", "RocketLauncher"}, {"MEDI", "Medikit"},
	    {"MEGA", "Megasphere"},     {"MGUN", "Chaingun"},
	    {"PINS", "BlurSphere"},     {"PINV", "InvulnerabilitySphere"},
	    {"PLAS", "PlasmaRifle"},    {"PMAP", "Allmap"},
	    {"PSTR", "Berserk"},        {"PVIS", "Infrared"},
	    {"RKEY", "RedCard"},        {"ROCK", "RocketAmmo"},
	    {"RSKU", "RedSkull"},       {"SBOX", "ShellBox"},
	    {"SGN2", "SuperShotgun"},   {"SHEL", "Shell"},
	    {"SHOT", "Shotgun"},        {"SOUL", "Soulsphere"},
	    {"STIM", "Stimpack"},       {"SUIT", "RadSuit"},
	    {"YKEY", "YellowCard"},     {"YSKU", "YellowSkull"},
	}};
	// The table as the Text sections of this game's patches renamed its sprites.
	std::array<PickupEntry, 36> Pickups = BuiltinPickups;

	// The one order for sorting and searching Pickups; if the two used different orders,
	// lower_bound would miss entries. It compares bytes, so case counts.
	bool PickupLess(const PickupEntry &a, const PickupEntry &b)
	{
		return memcmp(a.sprite, b.sprite, 4) < 0;
	}

	// One row of the DEHTEXTS lump. Length and digest belong to the text as NormalizeText leaves
	// it, not as the game shows it, because Deh_PatchText compares them with its normalised old
	// text.
	struct TextDigest
	{
		FName name;
		uint32_t length;
		uint64_t digest;
	};
	TDynArray<TextDigest> TextDigests;
	// Kept apart from the table's size, so that an empty table also counts as loaded.
	bool TextDigestsLoaded = false;

	void LoadTextDigests()
	{
		if (TextDigestsLoaded) return;
		// Set before the lump is looked for: when it is missing or belongs to another archive,
		// later Text chunks don't search for it again.
		TextDigestsLoaded = true;
		TextDigests.Clear();
		const int lump = fileSystem.CheckNumForName("DEHTEXTS");
		// Only the base archive's table: a mod must not redirect the game's own texts.
		if (lump < 0 || fileSystem.GetLumpFileIndex(lump) != 0) return;
		const FString text = ReadLumpAsString(lump, true);
		const char *p = text.GetText();
		while (*p != 0)
		{
			// A last line without a line feed is still read: end is then null, the rest of the
			// text becomes the line and p moves to the terminator, which ends the loop.
			const char *end = strchr(p, '\n');
			const FString line = end != nullptr ? FString(p, size_t(end - p)) : FString(p);
			p = end != nullptr ? end + 1 : p + strlen(p);
			char name[64];
			unsigned long length;
			unsigned long long digest;
			// The name is cut at 63 characters to leave room for the terminator in the buffer. The
			// length is decimal and the digest hexadecimal: "KEY 22 ff" gives length 22 and digest
			// 255. A line that lacks one of the three fields is passed over.
			if (line[0] == '#' || sscanf(line.GetText(), "%63s %lu %llx", name, &length, &digest) != 3)
				continue;
			TextDigests.Push({FName(name), uint32_t(length), uint64_t(digest)});
		}
	}

	// Patches differ in line ends, runs of blanks and case from the texts they replace.
	FString NormalizeText(const FString &text)
	{
		// "You  GOT\tit\r\n" becomes "you got it\n": the second blank and the carriage return go,
		// the tab turns into a blank and the letters become lower case. Changing any of these
		// steps means that the digests in the lump have to be made anew.
		FString out;
		bool space = false;
		for (const char *p = text.GetText(); *p != 0; p++)
		{
			// Skipped before the blank flag is touched, so blanks on both sides of a carriage
			// return still shrink to one.
			if (*p == '\r') continue;
			if (*p == ' ' || *p == '\t')
			{
				if (space) continue;
				space = true;
			}
			else
			{
				space = false;
			}
			// The cast to uint8_t keeps bytes above 127 from reaching tolower as negative numbers,
			// which it doesn't accept.
			out += *p == '\t' ? ' ' : char(tolower(uint8_t(*p)));
		}
		return out;
	}

	// Reads up to `length` bytes of the patch, carriage returns dropped and not counted.
	FString ReadChunk(int length)
	{
		// The result is shorter than asked for when the patch ends first, so callers that need an
		// exact length must check it.
		FString out;
		char *end = DehPatch.text + DehPatch.size;
		char *p = DehPatch.position;
		int taken = 0;
		while (taken < length && p < end)
		{
			if (*p != '\r')
			{
				out += *p;
				taken++;
				// Line feeds inside the chunk are counted here, because these bytes don't pass
				// through Deh_GetLine.
				DehPatch.line += *p == '\n';
			}
			p++;
		}
		DehPatch.position = p;
		return out;
	}

	// Matches the first four bytes with case and returns the first hit, or -1. The list searched
	// isn't written to by the renames in this file, so a patch can go on using a sprite's old name
	// after an earlier chunk renamed it.
	int NamedSpritesIndex(const char *name)
	{
		for (unsigned j = 0; j < DehData.UnchangedSpriteNames.Size(); j++)
		{
			if (strncmp(DehData.UnchangedSpriteNames[j].c, name, 4) == 0) return int(j);
		}
		return -1;
	}

	// A 4-character copy of at most the first four bytes, padded with NULs.
	void CopySpriteName(char *dest, const char *src)
	{
		// The destination must have room for five bytes: all five are cleared first, so the copy
		// is terminated even when the source fills four.
		size_t n = strnlen(src, 4);
		memset(dest, 0, 5);
		memcpy(dest, src, n);
	}

	// Turns backslash sequences into characters: up to three octal digits, x with up to two hex
	// digits, n, r and t; another character stands for itself. "\x41\102\q" gives "ABq", since hex
	// 41 is 65 and octal 102 is 66.
	FString Unescape(const char *text)
	{
		FString out;
		for (const char *p = text; *p != 0; p++)
		{
			if (*p != '\\')
			{
				out += *p;
				continue;
			}
			p++;
			// A lone backslash at the end is dropped. Leaving the loop here also keeps its p++
			// from stepping past the terminator.
			if (*p == 0) break;
			if (*p >= '0' && *p <= '7')
			{
				int v = 0;
				for (int i = 0; i < 3 && *p >= '0' && *p <= '7'; i++, p++)
					v = v * 8 + (*p - '0');
				// The digit loop stops one past the last digit, and the outer loop will advance
				// again; without this step back the character after the number would be lost.
				p--;
				out += char(v);
			}
			else if (*p == 'x' || *p == 'X')
			{
				int v = 0;
				int i = 0;
				// Looks one character ahead, so p ends on the last digit used and, unlike the
				// octal case, needs no step back.
				for (; i < 2 && isxdigit(uint8_t(p[1])); i++)
				{
					p++;
					v = v * 16 + (isdigit(uint8_t(*p)) ? *p - '0' : tolower(uint8_t(*p)) - 'a' + 10);
				}
				out += char(v);
			}
			else if (*p == 'n' || *p == 'N')
				out += '\n';
			else if (*p == 'r' || *p == 'R')
				out += '\r';
			else if (*p == 't' || *p == 'T')
				out += '\t';
			else
				out += *p;
		}
		return out;
	}
} // namespace

// Undoes sprite renames by copying the whole built-in table, which restores its sorted order too.
void Deh_ResetPickupTable()
{
	Pickups = BuiltinPickups;
}

// Dropping the flag along with the rows makes the next text search read the lump again.
void Deh_ClearTextDigests()
{
	TextDigests.Clear();
	TextDigestsLoaded = false;
}

// Gives a sprite the name of another one, found through the Offset key. The keys are read even for
// a number out of range, so that the parser still gets past the section, and the result that ended
// the loop goes back to the caller.
int Deh_PatchSprite(int number, int)
{
	const bool valid = number >= 0 && number < DehData.NumSprites;
	if (valid)
		DebugPrintf(4, "Sprite %d\n", number);
	else
		Printf("Sprite %d out of range.\n", number);
	int64_t offset = 0;
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		if (strcasecmp(DehPatch.key, "Offset") == 0)
			offset = Deh_ReadInt64(DehPatch.value);
		else
			Printf("Unknown key %s encountered in %s %d.\n", DehPatch.key, "Sprite", number);
	}
	if (offset > 0 && valid && !DehPatch.extended)
	{
		// A version outside the offset table falls back to entry 3.
		const int version = DehPatch.gameversion >= 0 && DehPatch.gameversion < 5 ? DehPatch.gameversion : 3;
		// Name entries are 8 bytes apart in these offsets. With version 3, Offset 151344 gives
		// (151344 - 129284 - 22044) / 8 = 2, the third name.
		const int64_t index = (offset - SpriteOffsetBase[version] - 22044) / 8;
		if (index < 0 || index >= DehData.NumSprites)
		{
			// The index is 64 bits wide and is clamped to fit the int that the message prints.
			Printf("Sprite name %d out of range.\n", int(index < INT32_MIN   ? INT32_MIN
			                                             : index > INT32_MAX ? INT32_MAX
			                                                                 : index));
		}
		else
		{
			const int j = NamedSpritesIndex(DehData.OrgSprNames[number].c);
			if (j >= 0) RenameSprite(j, DehData.OrgSprNames[unsigned(index)].c);
		}
	}
	return result;
}

// Replaces one text, tried in turn as a sprite name, as the music name "Doom" and as a string
// table text. The two texts follow the header line as raw bytes, so their sizes alone tell where
// they end.
int Deh_PatchText(int oldsize, int)
{
	// The value holds both sizes, as in "10 12": the loop steps over the first word and strtol
	// skips the blank before the second.
	const char *second = DehPatch.value;
	while (*second != 0 && !isspace(uint8_t(*second)))
		second++;
	char *end = nullptr;
	const long newsize = strtol(second, &end, 10);
	if (end == second)
	{
		Printf("Text chunk is missing size of new string.\n");
		return Deh_SkipKeys();
	}
	// A negative length reads nothing; a huge one stops at the end of the patch.
	const FString oldtext = ReadChunk(oldsize < 0 ? 0 : oldsize);
	// The texts lie back to back, so the old one must be read first. Both are read before the
	// notext test, since otherwise a skipped chunk's text would be taken for keys.
	const FString newtext = ReadChunk(newsize < 0 ? 0 : newsize > INT32_MAX ? INT32_MAX : int(newsize));

	if (DehPatch.notext)
	{
		Printf("Skipping text chunk in included patch.\n");
		return Deh_SkipKeys();
	}
	DebugPrintf(4, "Searching for text:\n%s\n", oldtext.GetText());

	// The second length test catches a chunk cut short by the end of the patch. A four-letter text
	// that is no sprite name falls through to the string searches.
	if (oldsize == 4 && oldtext.Length() == 4)
	{
		const int j = NamedSpritesIndex(oldtext.GetText());
		if (j >= 0)
		{
			RenameSprite(j, newtext.GetText());
			// Sections that look a sprite up by number read this list, so it has to carry the new
			// name too.
			for (DehSprName &s : DehData.OrgSprNames)
			{
				if (strncasecmp(s.c, oldtext.GetText(), 4) == 0) CopySpriteName(s.c, newtext.GetText());
			}
			if (strcmp(oldtext.GetText(), "PLAY") == 0) CopySpriteName(deh.PlayerSprite, newtext.GetText());
			for (PickupEntry &p : Pickups)
			{
				if (memcmp(p.sprite, oldtext.GetText(), 4) == 0)
				{
					CopySpriteName(p.sprite, newtext.GetText());
					// The new name may belong elsewhere in the order, and lower_bound needs a
					// sorted table. The break must follow, because sorting moves entries under the
					// running loop.
					std::sort(std::begin(Pickups), std::end(Pickups), PickupLess);
					break;
				}
			}
			return Deh_SkipKeys();
		}
	}

	if (strcasecmp(oldtext.GetText(), "Doom") == 0)
	{
		Deh_ChangeString(FName("MUSIC_DOOM"), newtext);
		return Deh_SkipKeys();
	}

	bool found = false;
	LoadTextDigests();
	if (TextDigests.Size() > 0)
	{
		const FString norm = NormalizeText(oldtext);
		// 64-bit FNV-1a: a byte is xored in before the multiplication, which wraps modulo 2^64.
		// The lump's digests must be computed in the same way to match.
		uint64_t digest = 0xcbf29ce484222325ull;
		for (const char *p = norm.GetText(); *p != 0; p++)
			digest = (digest ^ uint8_t(*p)) * 0x100000001b3ull;
		// The loop doesn't stop at a match, since several keys can share one text and all of them
		// take the new one.
		for (const TextDigest &d : TextDigests)
		{
			if (d.length == norm.Length() && d.digest == digest)
			{
				Deh_ChangeString(d.name, newtext);
				found = true;
			}
		}
	}
	FString search = oldtext;
	search.CollapseChars(' ', ' ');
	// Each pass changes one key with this text and takes it out of EnglishStrings. Without the
	// removal the search would find the same key for ever.
	for (;;)
	{
		const char *name = FindKeyForText(DehTables.EnglishStrings, search.GetText());
		if (name == nullptr) break;
		const FName key(name);
		Deh_ChangeString(key, newtext);
		DehTables.EnglishStrings.Remove(key);
		found = true;
	}
	if (!found) DebugPrintf(4, "   (Unmatched)\n");
	return Deh_SkipKeys();
}

int Deh_PatchStrings(int, int flags)
{
	DebugPrintf(4, "[Strings]\n");
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		FString value = DehPatch.value;
		value.StripLeftRight();
		// A backslash at the end joins the next raw line, without its leading blanks: "Hello \"
		// and "   world" give "Hello world". The blank before the backslash stays, as only the
		// backslash is cut off.
		while (value.Length() > 0 && value[value.Length() - 1] == '\\')
		{
			value.Truncate(value.Length() - 1);
			char *line = Deh_NextRawLine();
			if (line == nullptr || *line == 0) break;
			while (*line != 0 && isspace(uint8_t(*line)))
				line++;
			value += line;
			// Trailing blanks must go before the loop tests for another backslash at the end.
			value.StripRight();
		}
		// Bit 0 of the flags discards the entry, but only after its continuation lines are read,
		// so they aren't mistaken for keys.
		if (flags & 1) continue;
		// Escapes are resolved after the lines are joined; done earlier, an escaped character
		// could be confused with the continuation mark.
		const FString text = Unescape(value.GetText());
		const char *key = strcasecmp(DehPatch.key, "GOTREDSKULL") == 0 ? "GOTREDSKUL" : DehPatch.key;
		Deh_ChangeString(FName(key), text);
		DebugPrintf(4, "%s set to:\n%s\n", DehPatch.key, text.GetText());
	}
	return result;
}

int Deh_PatchPars(int, int)
{
	DebugPrintf(4, "[Pars]\n");
	int result;
	// Unlike the other sections this one reads on until DEH_END, because a "par" line has no key
	// result; a different word in such a line goes back to the caller as the start of something
	// else.
	while ((result = Deh_GetLine()) != DEH_END)
	{
		if (result == DEH_KEY)
		{
			Printf("Unknown key in [PARS] section: %s\n", DehPatch.key);
			continue;
		}
		if (strcasecmp(DehPatch.key, "par") != 0) return result;
		// Patches comment their lines ("par 1 1 30 # Hangar"): only the leading numbers count.
		TDynArray<FString> words;
		const char *p = DehPatch.value;
		while (*p != 0)
		{
			while (*p == ' ' || *p == '\t')
				p++;
			const char *start = p;
			while (*p != 0 && !isspace(uint8_t(*p)))
				p++;
			if (p == start) break;
			const FString word(start, size_t(p - start));
			char *end = nullptr;
			strtol(word.GetText(), &end, 10);
			// A word that isn't wholly a number ends the list, so "1 1 30 # Hangar" leaves three
			// words and "30s" would not count.
			if (*end != 0) break;
			words.Push(word);
		}
		if (words.Size() < 2)
		{
			Printf("Need data after par.\n");
			continue;
		}
		FString mapname;
		const FString *time;
		// Three numbers mean episode, map and time: "1 1 30" is E1M1 with 30. Two mean map and
		// time: "7 120" is MAP07 with 120. Further numbers are ignored.
		if (words.Size() >= 3)
		{
			mapname.Format("E%cM%c", words[0][0], words[1][0]);
			time = &words[2];
		}
		else
		{
			mapname.Format("MAP%02d", int(strtol(words[0].GetText(), nullptr, 10) % 100));
			time = &words[1];
		}
		LevelInfo *info = FindLevelInfo(mapname.GetText(), false);
		if (info == nullptr)
		{
			Printf("No map %s\n", mapname.GetText());
			continue;
		}
		info->partime = int32_t(strtol(time->GetText(), nullptr, 10));
		DebugPrintf(4, "Par for %s changed to %d\n", mapname.GetText(), info->partime);
	}
	return result;
}

int Deh_PatchSounds(int, int)
{
	DebugPrintf(4, "[Sounds]\n");
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		FString name = DehPatch.value;
		name.StripLeftRight();
		const int64_t number = Deh_ReadInt64(DehPatch.key);
		// Tested while the number is still 64 bits wide; after the cast a huge one would look like
		// another sound.
		if (number < INT32_MIN || number > INT32_MAX) continue;
		// The sound plays the lump "ds" + name from now on.
		const int sound = Deh_FindSound(int(number) - 1, false);
		// Sound numbers in the patch count from 1 and Deh_FindSound's from 0, so key 5 asks for
		// index 4. An answer of 0 means no sound, and nothing is replaced.
		if (sound > 0) SoundService->ReplaceSoundLump(sound, (FString("ds") + name).GetText());
		DebugPrintf(4, "Sound %d set to:\n%s\n", int(number), name.GetText());
	}
	return result;
}

int Deh_PatchSprites(int, int)
{
	DebugPrintf(4, "[Sprites]\n");
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		FString name = DehPatch.value;
		name.StripLeftRight();
		const int64_t number = Deh_ReadInt64(DehPatch.key);
		if (name.Length() != 4)
		{
			Printf("Sprite name must be 4 characters long, got '%s'\n", name.GetText());
			continue;
		}
		if (number < 0) continue;
		if (number >= MAX_DEH_SPRITES)
		{
			Printf("Sprite number %lld is too large (at most %d)\n", (long long)number, MAX_DEH_SPRITES - 1);
			continue;
		}
		// Fills the gap with empty names: with 10 entries, number 12 adds 10, 11 and 12. The limit
		// above bounds this growth.
		while (DehData.OrgSprNames.Size() <= uint64_t(number))
			DehData.OrgSprNames.Push(DehSprName{});
		const int index = FindOrAddSprite(name.GetText(), true);
		// The sprite table's own spelling is preferred, so that the entry matches the sprite it
		// refers to; the patch's text serves when no sprite could be added.
		CopySpriteName(DehData.OrgSprNames[unsigned(number)].c,
		               index >= 0 ? SpriteDefTable[index].name : name.GetText());
		DebugPrintf(4, "Sprite %d set to:\n%s\n", int(number), name.GetText());
	}
	return result;
}

int Deh_PatchMusic(int, int)
{
	DebugPrintf(4, "[Music]\n");
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		const char *value = DehPatch.value;
		while (*value != 0 && isspace(uint8_t(*value)))
			value++;
		// The key is the part after "MUSIC_": a line for RUNNIN changes the string MUSIC_RUNNIN,
		// which then holds the new music name.
		const FString name("MUSIC_", DehPatch.key);
		Deh_ChangeString(FName(name.GetText()), FString(value));
		DebugPrintf(4, "Music %s set to:\n%s\n", name.GetText(), value);
	}
	return result;
}

// The argument must have four readable bytes; a terminator isn't needed. The class is looked up by
// name on every call, and the answer is null when it doesn't exist or isn't an actor.
PClassInfo *Deh_PickupTypeForSprite(const char *sprite)
{
	PickupEntry key = {};
	memcpy(key.sprite, sprite, 4);
	const PickupEntry *found = std::lower_bound(std::begin(Pickups), std::end(Pickups), key, PickupLess);
	// lower_bound gives the first entry that isn't smaller, which may be a different sprite or the
	// end, so the name is compared again.
	if (found == std::end(Pickups) || memcmp(found->sprite, sprite, 4) != 0) return nullptr;
	PClassInfo *cls = PClassInfo::FindClass(found->cls);
	PClassInfo *actor = GetActorBaseClass();
	return cls != nullptr && actor != nullptr && cls->IsDescendantOf(actor) ? cls : nullptr;
}
