// Reading one DeHackEd patch: where patches come from (DEHACKED lumps, files, loose lumps), the
// line reader, the header check and the dispatch to the section readers, and includes.
#include "simulation/gamedata/dehacked/dehacked.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/configfile.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "framework/filesystem/filesearch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/states.h"

// Loads DeHackEd patches from lumps, disk files or memory and applies them one after another.
// Deh_ApplyStartupPatches drives the whole run: reset, patches of the game's own files, named or
// configured patches, the remaining lumps, then Deh_PostProcess. Every source ends in
// ProcessBuffer and ProcessPatch, which check the header and call one handler per section heading.
// Reader and handlers share the global DehPatch: the line reader cuts the text in place, and key
// and value point into it, so they last only as long as that text. A handler returns the reader's
// code for the line it stopped on, and that code keeps the dispatch loop going.
CVAR(Int, dehload, 0, CVF_Archive, "Loose .deh/.bex lumps: 0 none, 1 all, 2 the last");

// The single reading state of the patch in progress. An include saves it, overwrites it and puts
// it back, so code that holds a pointer into its text must not outlive the patch.
DehPatchState DehPatch;
ADehInfo deh;

const char *DehackedPlayerSprite()
{
	return deh.PlayerSprite;
}

// Scripts see this very object. ResetLoader assigns new values into it and leaves its address as
// it is.
DEFINE_NATIVE_GLOBAL(deh);
DEFINE_NATIVE_FIELD_X(_DehInfo, ADehInfo, MaxHealth);
DEFINE_NATIVE_FIELD_X(_DehInfo, ADehInfo, BlueAC);
DEFINE_NATIVE_FIELD_X(_DehInfo, ADehInfo, MaxSoulsphere);
DEFINE_NATIVE_FIELD_X(_DehInfo, ADehInfo, ExplosionStyle);
DEFINE_NATIVE_FIELD_X(_DehInfo, ADehInfo, ExplosionAlpha);
DEFINE_NATIVE_FIELD_X(_DehInfo, ADehInfo, NoAutofreeze);
DEFINE_NATIVE_FIELD_X(_DehInfo, ADehInfo, BFGCells);

namespace
{
	// A patch larger than this is not a patch: nothing DeHackEd ever wrote comes near it, and it
	// keeps a hostile file from taking the memory of the whole start-up.
	constexpr int64_t MAX_PATCH_SIZE = 64 * 1024 * 1024;

	// Bytes 1 to 32 count as blank. The cast keeps bytes above 127 from looking negative and so
	// blank, and zero is excluded so that loops skipping blanks stop at the end of the text.
	bool IsBlank(char c)
	{
		return uint8_t(c) <= 32 && c != 0;
	}
	bool IsLeadingSpace(char c)
	{
		return c == ' ' || (c >= '\t' && c <= '\r');
	}

	struct SectionEntry
	{
		const char *key;
		DehSectionHandler handler;
	};
	// Headings are compared without regard to case. A new section needs only an entry here and a
	// handler that returns the code of the first line it did not consume.
	const SectionEntry Sections[] = {
	    {"Thing", Deh_PatchThing},     {"Sound", Deh_PatchSound},
	    {"Frame", Deh_PatchFrame},     {"Sprite", Deh_PatchSprite},
	    {"Ammo", Deh_PatchAmmo},       {"Weapon", Deh_PatchWeapon},
	    {"Pointer", Deh_PatchPointer}, {"Cheat", Deh_PatchCheats},
	    {"Misc", Deh_PatchMisc},       {"Text", Deh_PatchText},
	    {"include", Deh_DoInclude},    {"[STRINGS]", Deh_PatchStrings},
	    {"[PARS]", Deh_PatchPars},     {"[CODEPTR]", Deh_PatchCodePointers},
	    {"[MUSIC]", Deh_PatchMusic},   {"[SPRITES]", Deh_PatchSprites},
	    {"[SOUNDS]", Deh_PatchSounds},
	};

	// The position, key and value point into the text, so they are cleared together with it. The
	// modes and lastsize stay, because later patches and Deh_LoadLumps still read them.
	void FreePatchText()
	{
		DehPatch.name = "";
		delete[] DehPatch.text;
		DehPatch.text = nullptr;
		DehPatch.position = DehPatch.key = DehPatch.value = nullptr;
	}

	// Clamps instead of wrapping: 4294967295 gives 2147483647. Text without leading digits gives
	// 0.
	int ParseDecimal(const char *text)
	{
		const int64_t v = Deh_ReadInt64(text);
		return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int(v);
	}

	// The patch the reading state holds; frees its text on every path.
	bool ProcessPatch(int flags)
	{
		if (!DehPatch.quiet) Printf("Adding dehacked patch %s\n", DehPatch.name.GetText());
		DehPatch.gameversion = DehPatch.patchformat = -1;
		// Set before the header check, so a patch that is refused later still counts as one for
		// the `dehload` test in Deh_LoadLumps.
		DehPatch.lastsize = DehPatch.size;
		auto fail = []()
		{
			FreePatchText();
			return false;
		};

		static const char signature[] = "Patch File for DeHackEd v";
		int cont;
		// The signature is 25 characters long, which puts the major digit at index 25, the dot at
		// 26 and the minor digit at 27.
		if (DehPatch.size < 25 || strncmp(DehPatch.text, signature, 25) != 0)
		{
			DebugPrintf(2, "Patch does not have DeHackEd signature. Assuming .bex\n");
			DehPatch.gameversion = 19;
			DehPatch.patchformat = 6;
			DehPatch.position = DehPatch.text;
			// Key lines before the first heading belong to no section and are dropped.
			do
			{
				cont = Deh_GetLine();
			} while (cont == DEH_KEY);
		}
		else
		{
			const char major = DehPatch.size > 25 ? DehPatch.text[25] : 0;
			const char minor = DehPatch.size > 27 ? DehPatch.text[27] : 0;
			// Accepts 2.3 and later: "2.3" passes because its minor digit is above '2', while
			// "2.2" and "1.9" are refused.
			if (major < '3' && !(major == '2' && minor > '2'))
			{
				PrintfEx(PRINT_HIGHLIGHT, "\"%s\" is an old and unsupported DeHackEd patch\n",
				         DehPatch.name.GetText());
				return fail();
			}
			// The line reader and strchr take a zero byte for the end of the text. Turning
			// embedded ones into blanks keeps the rest of the patch readable; the terminator at
			// text[size] lies outside this loop.
			for (int i = 0; i < DehPatch.size; i++)
			{
				if (DehPatch.text[i] == 0) DehPatch.text[i] = ' ';
			}
			char *lf = strchr(DehPatch.text, '\n');
			if (lf == nullptr)
			{
				PrintfEx(PRINT_HIGHLIGHT, "\"%s\" is not a DeHackEd patch file\n", DehPatch.name.GetText());
				return fail();
			}
			DehPatch.position = lf + 1;
			// The signature line was stepped over by hand, so the count starts at 1 to keep the
			// line numbers in warnings right.
			DehPatch.line = 1;
			while ((cont = Deh_GetLine()) == DEH_KEY)
			{
				if (strcasecmp(DehPatch.key, "Doom version") == 0)
					DehPatch.gameversion = ParseDecimal(DehPatch.value);
				else if (strcasecmp(DehPatch.key, "Patch format") == 0)
					DehPatch.patchformat = ParseDecimal(DehPatch.value);
			}
			// Both keys must come before the first heading, and a heading must follow them.
			if (cont == DEH_END || DehPatch.gameversion == -1 || DehPatch.patchformat == -1)
			{
				PrintfEx(PRINT_HIGHLIGHT, "\"%s\" is not a DeHackEd patch file\n", DehPatch.name.GetText());
				return fail();
			}
			if (DehPatch.patchformat != 5 && DehPatch.patchformat != 6)
			{
				Printf("DeHackEd patch version is %d.\nUnexpected results may occur.\n",
				       DehPatch.patchformat);
			}
		}

		// Turns the number written in the patch into the code the section readers use. 2021 shares
		// the code of 21 but also switches on the extended mode, which stays on for later patches
		// until ResetLoader.
		switch (DehPatch.gameversion)
		{
		case 16:
			DehPatch.gameversion = 0;
			break;
		case 17:
			DehPatch.gameversion = 2;
			break;
		case 19:
			DehPatch.gameversion = 3;
			break;
		case 20:
			DehPatch.gameversion = 1;
			break;
		case 21:
			DehPatch.gameversion = 4;
			break;
		case 2021:
			DehPatch.gameversion = 4;
			DehPatch.extended = true;
			break;
		default:
			Printf("Patch created with unknown DOOM version.\nAssuming version 1.9.\n");
			DehPatch.gameversion = 3;
			break;
		}

		// Only the first patch loads the support data; later ones find StateMap filled. After a
		// failed load the half-read tables are emptied, so the next patch starts the load afresh.
		if (DehData.StateMap.Size() == 0 && !Deh_LoadDEHSUPP())
		{
			Printf("Could not load DEH support data\n");
			Deh_UnloadSupportData();
			return fail();
		}

		while (cont != DEH_END)
		{
			// A handler consumes its own key lines, so a key that arrives here has no section.
			// Reading stops, but what was applied before stays and the patch counts as installed.
			if (cont == DEH_KEY)
			{
				Printf("Key %s encountered out of context\n", DehPatch.key);
				break;
			}
			const SectionEntry *found = nullptr;
			for (const SectionEntry &entry : Sections)
			{
				if (strcasecmp(DehPatch.key, entry.key) == 0)
				{
					found = &entry;
					break;
				}
			}
			if (found == nullptr)
			{
				Printf("Unknown chunk %s encountered. Skipping.\n", DehPatch.key);
				cont = Deh_SkipKeys();
				continue;
			}
			// For "Thing 12 (Imp)" the key is "Thing" and the value "12 (Imp)", so the handler
			// gets 12. Handlers that need the text itself, such as Deh_DoInclude, read
			// DehPatch.value.
			cont = found->handler(ParseDecimal(DehPatch.value), flags);
		}

		FreePatchText();
		if (!DehPatch.quiet) Printf("Patch installed\n");
		return true;
	}

	// Takes ownership of a buffer of size + 1 bytes.
	bool ProcessBuffer(const char *name, char *text, int32_t size, bool fromdisk, int flags)
	{
		// The extra byte holds the terminator that the string searches and the line reader depend
		// on.
		text[size] = 0;
		DehPatch.name = name;
		DehPatch.text = text;
		DehPatch.size = size;
		DehPatch.position = text;
		DehPatch.line = 0;
		DehPatch.fromdisk = fromdisk;
		return ProcessPatch(flags);
	}

	// Reads a whole file into a new buffer; null (and nothing allocated) when it cannot be read
	// or is too large to be a patch.
	char *ReadDiskFile(const char *path, int32_t &size)
	{
		std::error_code ec;
		// The error_code form does not throw, and folders or devices are turned away before they
		// are opened.
		if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
		FILE *f = fopen(path, "rb");
		if (f == nullptr) return nullptr;
		std::unique_ptr<FILE, int (*)(FILE *)> closer(f, fclose);
		if (fseek(f, 0, SEEK_END) != 0) return nullptr;
		const long length = ftell(f);
		if (length < 0 || length > MAX_PATCH_SIZE || fseek(f, 0, SEEK_SET) != 0) return nullptr;
		auto *buffer = new char[size_t(length) + 1];
		if (fread(buffer, 1, size_t(length), f) != size_t(length))
		{
			delete[] buffer;
			return nullptr;
		}
		size = int32_t(length);
		return buffer;
	}

	// A lump by full name (short-name fallback), else by the file name without folder and
	// extension; -1 when none.
	int FindPatchLump(const char *path)
	{
		int lump = fileSystem.CheckNumForFullName(path, true);
		if (lump >= 0) return lump;
		FString base = path;
		const char *slash = strrchr(path, '/');
		if (slash != nullptr) base = slash + 1;
		const char *dot = strrchr(base.GetText(), '.');
		if (dot != nullptr) base.Truncate(size_t(dot - base.GetText()));
		// Short lump names have at most 8 characters, so a longer base name cannot match.
		// "mods/foo.deh" is looked up as "foo".
		if (base.IsEmpty() || base.Length() > 8) return -1;
		return fileSystem.CheckNumForName(base.GetText());
	}

	FString SlashedPath(const char *path)
	{
		FString out;
		for (const char *p = path; *p != 0; p++)
			out += *p == '\\' ? '/' : *p;
		return out;
	}

	// The patch ends at such a line, as DeHackEd's own reader did; the author is told where.
	int EndAtEmptyKeyOrValue()
	{
		Printf("Warning: %s, line %d: a line without a key or a value ends the patch\n",
		       DehPatch.name.GetText(), DehPatch.line);
		return DEH_END;
	}

	// An include name that stays inside the including file's folder: relative, no "..".
	bool IsSafeRelativeName(const char *name)
	{
		if (name[0] == '/' || name[0] == '\\' || name[0] == '~') return false;
		if (strchr(name, ':') != nullptr) return false;
		const FString copy = SlashedPath(name);
		const char *p = copy.GetText();
		while (*p != 0)
		{
			const char *end = strchr(p, '/');
			const size_t len = end != nullptr ? size_t(end - p) : strlen(p);
			if (len == 2 && p[0] == '.' && p[1] == '.') return false;
			if (end == nullptr) break;
			p = end + 1;
		}
		return true;
	}
} // namespace

void Deh_StripRight(char *text)
{
	size_t len = strlen(text);
	while (len > 0 && uint8_t(text[len - 1]) <= 32)
		text[--len] = 0;
}

// The range covers signed and unsigned 32-bit notation, so a full flag word may be written as -1
// or as 4294967295. On false the message is already printed, and the caller only has to skip the
// value.
bool Deh_CheckInt32(int64_t value, bool ok, const char *text, const char *key)
{
	if (ok && value >= -2147483648LL && value <= 4294967295LL) return true;
	Printf("Bad numeric constant %s for %s\n", text, key);
	return false;
}

// Only overflow clears `ok`. Text without a number gives 0 with `ok` still true, and trailing
// characters are ignored: "12 (Imp)" gives 12.
int64_t Deh_ReadInt64(const char *text, bool *ok)
{
	errno = 0;
	char *end = nullptr;
	long long v = strtoll(text, &end, 10);
	if (ok != nullptr) *ok = errno != ERANGE;
	if (end == text) return 0;
	return int64_t(v);
}

// Writes a zero over the line feed, so the returned line is a string inside the patch text and is
// not to be freed. A last line without a line feed leaves the position on the terminator, and the
// next call returns null. A carriage return stays on the line.
char *Deh_NextRawLine()
{
	if (DehPatch.position == nullptr || *DehPatch.position == 0 ||
	    DehPatch.position >= DehPatch.text + DehPatch.size)
		return nullptr;
	char *line = DehPatch.position;
	DehPatch.line++;
	char *p = line;
	while (*p != 0 && *p != '\n')
		p++;
	if (*p == '\n')
	{
		*p = 0;
		DehPatch.position = p + 1;
	}
	else
	{
		DehPatch.position = p;
	}
	return line;
}

// Returns DEH_KEY for "name = value", DEH_HEADER for any other line with text, and DEH_END when
// the text is used up. Key and value are set only for the first two.
int Deh_GetLine()
{
	char *line;
	for (;;)
	{
		do
		{
			line = Deh_NextRawLine();
			// The comment sign counts only in the first column, because this test runs before
			// leading space is skipped.
			if (line == nullptr) return DEH_END;
		} while (line[0] == '#');
		while (IsLeadingSpace(*line))
			line++;
		if (*line != 0) break;
	}

	char *eq = strchr(line, '=');
	if (eq != nullptr)
	{
		// Walks back from the equals sign over blanks, so "Initial frame = 3" gives the key
		// "Initial frame". If nothing is left, `end` stands before the line's start and the patch
		// ends.
		char *end = eq - 1;
		while (end >= line && IsBlank(*end))
			end--;
		if (end < line) return EndAtEmptyKeyOrValue();
		end[1] = 0;
		char *val = eq + 1;
		while (IsBlank(*val))
			val++;
		if (*val == 0) return EndAtEmptyKeyOrValue();
		// The value keeps its trailing blanks, including a carriage return; a handler that
		// compares or opens it uses Deh_StripRight first.
		DehPatch.key = line;
		DehPatch.value = val;
		return DEH_KEY;
	}

	char *p = line + 1;
	while (*p != 0 && !IsBlank(*p))
		p++;
	if (*p != 0)
	{
		*p++ = 0;
		while (IsBlank(*p))
			p++;
	}
	// A heading of one word gets an empty value, not a null one, so ParseDecimal can read it as 0.
	DehPatch.key = line;
	DehPatch.value = p;
	return DEH_HEADER;
}

int Deh_SkipKeys()
{
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
	}
	return result;
}

// Runs another patch in the middle of this one and then goes on with the next line of the outer
// patch. Includes go one level deep.
int Deh_DoInclude(int, int flags)
{
	if (DehPatch.including)
	{
		Printf("Sorry, can't nest includes\n");
		return Deh_GetLine();
	}
	char *data = DehPatch.value;
	// White space must follow the word, so a file called "notext.deh" is still taken as a name.
	if (strncasecmp(data, "notext", 6) == 0 && data[6] != 0 && isspace(uint8_t(data[6])))
	{
		data += 6;
		while (*data != 0 && isspace(uint8_t(*data)))
			data++;
		DehPatch.notext = true;
	}
	Deh_StripRight(data);
	if (*data == '"')
	{
		data++;
		char *close = strchr(data, '"');
		if (close != nullptr) *close = 0;
	}
	if (*data == 0)
	{
		Printf("Include directive is missing filename\n");
	}
	else
	{
		DebugPrintf(4, "Including %s\n", data);
		// The included patch overwrites nearly the whole reading state, hence the full copy. The
		// name is copied too, since `data` points into the outer text.
		const DehPatchState saved = DehPatch;
		const FString include = data;
		// The outer text is still needed after the include. With the pointer cleared, the freeing
		// at the end of the included patch cannot reach it; `saved` holds it meanwhile.
		DehPatch.text = nullptr;
		DehPatch.including = true;

		bool done = false;
		// A patch that came from a lump or from memory finds its includes among the lumps only.
		if (saved.fromdisk && IsSafeRelativeName(include.GetText()))
		{
			// Only files beside the including file: a downloaded patch must not read the host's
			// other files. A patch named without a folder lies in the working folder, where its
			// neighbours are found by their names as given.
			const char *slash = strrchr(saved.name.GetText(), '/');
			FString path;
			// The slash is kept: "mods/a.deh" including "b.deh" gives "mods/b.deh".
			if (slash != nullptr)
				path = FString(saved.name.GetText(), size_t(slash - saved.name.GetText()) + 1);
			path += include;
			if (FileExists(path.GetText()))
			{
				Deh_LoadFile(path.GetText(), flags);
				done = true;
			}
		}
		if (!done)
		{
			const int lump = FindPatchLump(include.GetText());
			if (lump >= 0)
				Deh_LoadLump(lump, flags);
			else
				Printf("Could not open DeHackEd patch \"%s\"\n", include.GetText());
		}
		DebugPrintf(4, "Done with include\n");
		// These two outlive the include: the extended mode holds for what follows, and lastsize
		// records that a patch was read. All else returns to the outer patch's values.
		const bool extended = DehPatch.extended;
		const int32_t lastsize = DehPatch.lastsize;
		DehPatch = saved;
		DehPatch.extended = extended;
		DehPatch.lastsize = lastsize;
	}
	DehPatch.including = false;
	DehPatch.notext = false;
	return Deh_GetLine();
}

bool Deh_ProcessText(const char *name, const char *text, size_t size, int flags, int sourcefile)
{
	if (int64_t(size) > MAX_PATCH_SIZE) return false;
	auto *buffer = new char[size + 1];
	// The reader writes zeros into its text, so it works on a copy and the caller's text stays as
	// it was.
	memcpy(buffer, text, size);
	const int32_t oldsource = DehPatch.sourcefile;
	DehPatch.sourcefile = sourcefile;
	const bool result = ProcessBuffer(name, buffer, int32_t(size), false, flags);
	DehPatch.sourcefile = oldsource;
	return result;
}

bool Deh_LoadLump(int lump, int flags)
{
	if (!fileSystem.ValidLump(lump)) return false;
	const int length = fileSystem.GetLumpLength(lump);
	if (length < 0 || length > MAX_PATCH_SIZE) return false;
	// Deh_ChangeString tags strings with this file index. It is put back afterwards because an
	// include can run this inside another patch.
	const int32_t oldsource = DehPatch.sourcefile;
	DehPatch.sourcefile = fileSystem.GetLumpFileIndex(lump);
	auto *buffer = new char[size_t(length) + 1];
	fileSystem.W_ReadFile(lump, buffer);
	const FString name = fileSystem.GetLumpFullPath(lump);
	const bool result = ProcessBuffer(name.GetText(), buffer, length, false, flags);
	DehPatch.sourcefile = oldsource;
	return result;
}

// A file on disk goes before a lump of the same name.
bool Deh_LoadFile(const char *path, int flags)
{
	int32_t size = 0;
	if (char *buffer = ReadDiskFile(path, size))
	{
		const FString name = SlashedPath(path);
		return ProcessBuffer(name.GetText(), buffer, size, true, flags);
	}
	const int lump = FindPatchLump(path);
	if (lump >= 0) return Deh_LoadLump(lump, flags);
	Printf("Could not open DeHackEd patch \"%s\"\n", path);
	return false;
}

// Only names without a folder count, and the last dot decides: "a.txt.deh" is a patch,
// "docs/a.deh" is not.
bool Deh_IsPatchFileLump(int lump)
{
	const char *name = fileSystem.GetLumpFullName(lump, true);
	if (name == nullptr || strchr(name, '/') != nullptr) return false;
	const char *dot = strrchr(name, '.');
	if (dot == nullptr) return false;
	return strcasecmp(dot, ".deh") == 0 || strcasecmp(dot, ".bex") == 0;
}

// Stage 0 loads the DEHACKED lumps of files up to the last IWAD file, stage 1 those of the files
// after it. Returns how many patches were installed.
int Deh_LoadLumps(int stage, int flags)
{
	int count = 0;
	const int iwadlast = fileSystem.IwadLastFile;
	for (int lump = 0; lump < int(fileSystem.NumEntries); lump++)
	{
		if (!fileSystem.CheckLumpName(lump, "DEHACKED")) continue;
		if (fileSystem.GetLumpNamespace(lump) != FileSys::Global) continue;
		const int file = fileSystem.GetLumpFileIndex(lump);
		int lumpflags = flags;
		if (stage == 0)
		{
			// Stopping here needs lumps numbered in the order of their files.
			if (file > iwadlast) break;
			// Bit 0 survives only if the first LANGUAGE lump from the IWAD's first lump onward
			// belongs to the IWAD itself; if it comes from a later file, or there is none, the bit
			// is dropped.
			if (flags & 1)
			{
				lumpflags &= ~1;
				const int iwadfile = fileSystem.IwadFirstFile;
				if (iwadfile >= 0 && fileSystem.GetResourceFileName(iwadfile) != nullptr)
				{
					for (int l = fileSystem.GetFirstLumpOfFile(iwadfile); l < int(fileSystem.NumEntries); l++)
					{
						if (fileSystem.CheckLumpName(l, "LANGUAGE"))
						{
							if (fileSystem.GetLumpFileIndex(l) == iwadfile) lumpflags |= 1;
							break;
						}
					}
				}
			}
		}
		else if (file <= iwadlast)
		{
			continue;
		}
		count += Deh_LoadLump(lump, lumpflags) ? 1 : 0;
	}
	// Loose patch lumps only when no real patch came from outside the game's own files: the
	// IWAD's lump must not turn the option off.
	if (stage == 1 && DehPatch.lastsize == 0 && dehload != nullptr && *dehload > 0)
	{
		int last = -1;
		for (int lump = 0; lump < int(fileSystem.NumEntries); lump++)
		{
			// With 1 every loose patch is applied in lump order; with a higher value only the last
			// one found is.
			if (!Deh_IsPatchFileLump(lump)) continue;
			if (*dehload == 1)
				count += Deh_LoadLump(lump, 0) ? 1 : 0;
			else
				last = lump;
		}
		if (last >= 0) count += Deh_LoadLump(last, 0) ? 1 : 0;
	}
	return count;
}

namespace
{
	// The loader's state before any patch. Every game starts there: a restart builds the classes
	// again without the last game's patches, so their misc values, extended mode and extra states
	// (whose actions were compiled for the classes that went) must go with them.
	void ResetLoader()
	{
		// The map owns these states, so they are deleted before the map forgets them.
		TMapIterator<int32_t, FState *> it(DehExtraStateMap);
		TMap<int32_t, FState *>::Pair *pair;
		while (it.Next(pair))
			delete pair->Value;
		DehExtraStateMap.Clear();
		Deh_UnloadSupportData();
		// Cleared separately, because Deh_UnloadSupportData leaves the weapon list for
		// Deh_PostProcess.
		DehData.WeaponNames.Clear();
		DehTables = DehWork();
		// The text must be freed before the state is replaced, or its pointer would be lost.
		FreePatchText();
		DehPatch = DehPatchState();
		deh = ADehInfo();
		Deh_ResetPickupTable();
	}
} // namespace

// Later patches are applied on top of earlier ones, so the order of the stages decides which
// change holds. Deh_PostProcess runs once, after the last patch, since it gives up the tables the
// patches need.
void Deh_ApplyStartupPatches(bool skipBexStringsIfLanguage, bool isDoom, FConfigFile *config,
                             const std::function<bool()> &loadArgs, bool quiet)
{
	ResetLoader();
	DehPatch.quiet = quiet;
	Deh_LoadLumps(0, skipBexStringsIfLanguage ? 1 : 0);
	// Patches of the game's own files do not count for `dehload`: Freedoom ships one.
	DehPatch.lastsize = 0;
	// A patch named by the arguments turns off only the configured defaults; the lumps of stage 1
	// are still loaded.
	const bool named = loadArgs ? loadArgs() : false;
	if (!named && isDoom && config != nullptr && config->SelectSection("Doom.DefaultDehacked"))
	{
		TDynArray<FString> paths;
		const char *key;
		const char *value;
		while (config->NextEntry(key, value))
		{
			if (strcasecmp(key, "Path") == 0 && FileExists(value)) paths.Push(FString(value));
		}
		for (const FString &path : paths)
		{
			if (!quiet) Printf("Applying patch %s\n", path.GetText());
			Deh_LoadFile(path.GetText(), 0);
		}
	}
	Deh_LoadLumps(1, 0);
	Deh_PostProcess();
}

void Deh_ResetForTests()
{
	ResetLoader();
}
