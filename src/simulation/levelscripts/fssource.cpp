// The FraggleScript source of a map: read from its marker lump (or FSGLOBAL), split into the
// script text and the level-information keys, which override MAPINFO for this visit; then the
// preparation of a script's text: comments blanked, labels and brace sections found.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/printf.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/levelscripts/fsbuiltins.h"
#include "simulation/levelscripts/fsscript.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/world/levelsky.h"
#include "framework/music/musicplayer.h"

// Turns the FraggleScript text of a map into a DFsScript that can run. FS_ReadLevelSource walks
// the source line by line: level-information keys act on the level as soon as they are met, while
// script lines pile up and become the LevelScript text of a new thinker. Preprocess later scans
// that text in place, blanking comments and recording labels and brace sections by offset, and
// then reads the statements to give sections their types. FS_IncludeLump puts a temporary copy of
// another lump through the same scan, with shifted offsets, runs it and removes what the scan
// added. Section lookups go through a sorted index that is rebuilt when its valid flag is down.
IMPLEMENT_CLASS(DFsSection, false, false)

namespace
{
	constexpr int FS_ExecuteSpecial = 158;
	// Braces inside braces: far deeper than any script, and shallow enough that scanning and
	// running the sections keep to the stack.
	constexpr int MaxSectionNesting = 128;
	int SectionNesting = 0;

	// State carried from line to line while a source is read. Level must be set before the first
	// line, since keys write straight into it.
	struct FsLevelInfoReader
	{
		FLevelLocals *Level = nullptr;
		// Starting at 2 drops whatever stands before the first known header.
		int Mode = 2; // 0 script text, 1 level information, 2 none
		// -1 means that no drown key was met, so FS_ReadLevelSource picks the default by map
		// format.
		int Drown = -1;
		bool HasScripts = false;
		// Once set, the remaining lines are skipped, including one that would clear it again.
		bool Ignore = false;
		std::string ScriptText;
	};

	// The value of "levelname" and "consolecmd": after the first '=', cut at the first "//".
	bool RestOfLine(const char *line, bool skipSpaces, FString &out)
	{
		const char *eq = strchr(line, '=');
		if (eq == nullptr) return false;
		const char *start = eq + 1;
		if (skipSpaces)
			while (*start == ' ')
				start++;
		// The first "//" ends the value wherever it stands: "levelname = Gate//old" gives "Gate".
		const char *comment = strstr(start, "//");
		out = comment != nullptr ? FString(start, size_t(comment - start)) : FString(start);
		return true;
	}

	// Compares only the start of the name, in any case, so text after "[scripts" does not matter.
	// A header that matches neither name leaves the mode as it was.
	void Header(FsLevelInfoReader &reader, const char *line)
	{
		if (strncasecmp(line + 1, "scripts", 7) == 0)
		{
			reader.Mode = 0;
			reader.HasScripts = true;
		}
		else if (strncasecmp(line + 1, "level info", 10) == 0)
		{
			reader.Mode = 1;
		}
	}

	// Handles one trimmed key line. The two keys whose values may hold several words are cut from
	// the raw line; the others are read token by token, and there a missing '=' or value is an
	// error. An unknown key does nothing.
	void ApplyKey(FsLevelInfoReader &reader, const char *line)
	{
		FLevelLocals *level = reader.Level;
		FScriptScanner sc;
		sc.OpenMem("LEVELINFO", line, strlen(line));
		if (!sc.GetString()) return;
		const FString key = sc.TokenText;
		if (key.CompareNoCase("levelname") == 0)
		{
			FString value;
			if (RestOfLine(line, true, value)) level->LevelName = value;
			return;
		}
		if (key.CompareNoCase("consolecmd") == 0)
		{
			FString value;
			if (RestOfLine(line, false, value)) FS_EmulateCommand(level, value.GetText());
			return;
		}
		static const char *const stringKeys[] = {"music", "skyname", "interpic", "nextlevel", "nextsecret"};
		// The last else of the chain below takes whatever is left, which is "ignore"; a name added
		// here needs a branch of its own above it.
		static const char *const numberKeys[] = {"partime", "gravity", "drown", "ignore"};
		for (const char *name : stringKeys)
		{
			if (key.CompareNoCase(name) != 0) continue;
			sc.MustGetStringName("=");
			sc.MustGetString();
			const FString value = sc.TokenText;
			if (key.CompareNoCase("skyname") == 0)
			{
				// The renderers' sky set-up (stretching, the double sky's check) was made for
				// MAPINFO's sky when the level was entered.
				const FTexHandle sky = LookupSkyTexture(value.GetText());
				ChangeSky(level, sky, sky);
			}
			else if (key.CompareNoCase("interpic") == 0)
			{
				if (level->info != nullptr) level->info->ExitPic = value;
			}
			else if (key.CompareNoCase("nextlevel") == 0)
			{
				level->NextMap = value;
			}
			else if (key.CompareNoCase("nextsecret") == 0)
			{
				level->NextSecretMap = value;
			}
			else if (key.CompareNoCase("music") == 0)
			{
				// When the named music cannot be started, the level's own music is started
				// instead, if it has one.
				if (!FS_ChangeMusicByName(value.GetText()) && !level->Music.IsEmpty())
					S_ChangeMusic(level->Music.GetText(), level->musicorder, true, false);
			}
			return;
		}
		for (const char *name : numberKeys)
		{
			if (key.CompareNoCase(name) != 0) continue;
			sc.MustGetStringName("=");
			sc.MustGetNumber();
			const int value = sc.Number;
			// Gravity is scaled, so a value of 100 gives 800. For drown and ignore, any number but
			// zero counts as on.
			if (key.CompareNoCase("partime") == 0)
				level->partime = value;
			else if (key.CompareNoCase("gravity") == 0)
				level->gravity = value * 8.0;
			else if (key.CompareNoCase("drown") == 0)
				reader.Drown = value != 0;
			else
				reader.Ignore = value != 0;
			return;
		}
	}

	// Sorts one line by the current mode. Script lines keep their indentation; in the other modes
	// the line is trimmed and its comments are skipped before it is looked at.
	void FS_ParseLevelInfoLine(FsLevelInfoReader &reader, char *line)
	{
		// The signed comparison also catches bytes from 128 up: 0xE9 is -23 and turns into a
		// space, just as tabs and carriage returns do. This applies to script text too, inside
		// strings as well.
		for (char *c = line; *c != 0; c++)
			if (static_cast<signed char>(*c) < 32) *c = ' ';
		if (reader.Mode == 0)
		{
			// In script text a header must have its bracket in the first column; an indented '['
			// stays part of the script. A line that does start with '[' is left out of the text
			// even if Header does not know it.
			if (line[0] == '[')
				Header(reader, line);
			else
			{
				reader.ScriptText += line;
				reader.ScriptText += '\n';
			}
			return;
		}
		// The carriage return of a CR LF line end is a space by now, so it goes here too and does
		// not end up in a level name or console command.
		size_t length = strlen(line);
		while (length > 0 && line[length - 1] == ' ')
			line[--length] = 0;
		while (*line == ' ')
			line++;
		if (*line == 0 || *line == '#' || *line == ';' || (line[0] == '/' && line[1] == '/')) return;
		if (*line == '[')
		{
			Header(reader, line);
			return;
		}
		if (reader.Mode == 1) ApplyKey(reader, line);
	}
} // namespace

// Returns whether a scripts section was met. Level-information keys take effect either way, so a
// false result does not mean that the level is unchanged.
bool FS_ReadLevelSource(FLevelLocals *level, const char *marker, size_t markerSize)
{
	FsLevelInfoReader reader;
	reader.Level = level;
	std::vector<char> text;
	bool fromGlobal = false;
	if (markerSize != 0)
	{
		text.assign(marker, marker + markerSize);
	}
	else
	{
		// An empty or absent marker falls back to the shared lump. If that is missing or empty as
		// well, the function leaves before the drown default, and the air supply stays as it was.
		const int lump = fileSystem.CheckNumForName("FSGLOBAL");
		if (lump < 0) return false;
		FileData data = fileSystem.ReadFile(lump);
		if (data.size() == 0) return false;
		text.assign(static_cast<const char *>(data.data()),
		            static_cast<const char *>(data.data()) + data.size());
		fromGlobal = true;
	}
	// Checked before any line is read, so a refused source changes nothing in the level.
	if (text.size() > FS_MAXSOURCESIZE)
	{
		Printf("FraggleScript source of %zu bytes refused: sources are limited to %zu bytes\n", text.size(),
		       FS_MAXSOURCESIZE);
		return false;
	}
	// The added newline closes a last line that has none, and the zero stops strchr. A zero byte
	// inside the source ends the reading there, because strchr does not look past it.
	text.push_back('\n');
	text.push_back('\r');
	text.push_back(0);

	char *at = text.data();
	while (char *feed = strchr(at, '\n'))
	{
		*feed = 0;
		if (!reader.Ignore) FS_ParseLevelInfoLine(reader, at);
		at = feed + 1;
	}

	if (reader.HasScripts)
	{
		if (FS_LevelThinker(level) != nullptr)
			ThrowRecoverableError("Only one FraggleThinker is allowed to exist at a time.\nCheck your code.");
		auto *thinker =
		    static_cast<DFraggleThinker *>(level->NewThinker(RUNTIME_CLASS(DFraggleThinker), FS_STATNUM));
		// The thinker's constructor makes only GlobalScript; LevelScript exists from this call on.
		FS_InitThinkerScripts(thinker);
		DFsScript *ls = thinker->LevelScript;
		// The extra byte is the terminating zero. Preprocess counts on it when it takes the length
		// as the size less one.
		ls->data.assign(reader.ScriptText.c_str(), reader.ScriptText.c_str() + reader.ScriptText.size() + 1);
		level->FraggleThinker = thinker;
	}
	// Without a drown key, a map not in Doom format gets 1, and so does a Doom-format map read
	// from FSGLOBAL; a Doom-format map with its own source gets 0, which sets the air supply to 0.
	if (reader.Drown == -1) reader.Drown = level->maptype != MAPTYPE_DOOM ? 1 : fromGlobal ? 1 : 0;
	if (reader.Drown == 0) level->airsupply = 0;
	return reader.HasScripts;
}

void FS_LoadLevelScript(FLevelLocals *level, int markerLump)
{
	FileData marker;
	if (markerLump >= 0) marker = fileSystem.ReadFile(markerLump);
	const bool hasScripts = FS_ReadLevelSource(
	    level, marker.size() ? static_cast<const char *>(marker.data()) : "", marker.size());

	if (gameinfo.gametype != 1 && gameinfo.gametype != 2) return;
	if ((level->info != nullptr && !level->info->Translator.IsEmpty()) || level->maptype != MAPTYPE_DOOM)
		return;
	auto *translator = const_cast<FLineTranslator *>(level->translator);
	// Both 270 and 272 are indexed below, so the table needs at least 273 entries.
	if (translator == nullptr || translator->lineTypes.Size() <= 272) return;
	// Probing first keeps repeated loads from toggling the entries. When one of the two holds the
	// special, a map with scripts ends with it at 272 and a map without scripts ends with it at
	// 270; a second load of the same kind finds nothing to swap.
	const unsigned probe = hasScripts ? 270 : 272;
	if (translator->lineTypes[probe].newspecial == FS_ExecuteSpecial)
		std::swap(translator->lineTypes[270], translator->lineTypes[272]);
}

// ---- preprocessing ----

void DFsScript::Preprocess(FLevelLocals *level)
{
	// The terminating zero is not part of the length.
	len = data.empty() ? 0 : int32_t(data.size() - 1);
	if (len == 0) return;
	try
	{
		// With a terminator of 0 the scan runs to the end of the text, and its null result carries
		// no news here.
		ScanText(Text(), 0, Text(), Text() + len, 0);
	}
	catch (CFsError &error)
	{
		FString message;
		message.Format("Script %d, line 0: %s", scriptnum, error.Message);
		throw CFraggleScriptError(message.GetText());
	}
	// Has to follow the scan, which creates the sections that are given types here.
	AssignSectionTypes(level);
}

// Scans from p for the terminator outside strings and comments and returns its place, or null if
// the text ends first. Each '{' calls it again for the matching '}'. It overwrites characters but
// does not move any, so offsets already recorded stay right.
char *DFsScript::ScanText(char *p, char terminator, char *start, char *end, int32_t offset)
{
	while (p < end && *p != 0)
	{
		if (*p == terminator) return p;
		// Strings are stepped over whole, so a brace, colon or comment mark inside one has no
		// effect. An unclosed string returns null, which inside a section surfaces as the missing
		// ending brace.
		if (*p == '"')
		{
			p++;
			while (p < end && *p != '"')
			{
				if (*p == 0) return nullptr;
				// A backslash takes the next character with it, so an escaped quote does not end
				// the string.
				if (*p == '\\' && p + 1 < end) p++;
				p++;
			}
			if (p >= end) return nullptr;
			p++;
			continue;
		}
		if (p[0] == '/' && p + 1 < end && p[1] == '*')
		{
			char *c = p;
			// The opening asterisk may also close: "/*/" is a whole comment.
			char *close = p + 1;
			while (close + 1 < end && !(close[0] == '*' && close[1] == '/'))
				close++;
			if (close + 1 >= end) FS_Error("script terminated inside comment\n");
			// Blanking instead of deleting keeps the text length, and with it the offset of
			// everything behind the comment.
			for (; c <= close + 1; c++)
				*c = ' ';
			p = close + 2;
			continue;
		}
		if (p[0] == '/' && p + 1 < end && p[1] == '/')
		{
			while (p < end && *p != '\n' && *p != 0)
				*p++ = ' ';
			continue;
		}
		if (*p == ':')
		{
			// In the script numbered -1 a colon is passed over and no label is made.
			if (scriptnum != -1)
			{
				// Walks back from the colon over letters, digits and underscores, but not past the
				// start of the text.
				char *nameStart = p;
				while (nameStart > start && (isalnum(uint8_t(nameStart[-1])) || nameStart[-1] == '_'))
					nameStart--;
				if (nameStart == p)
					PrintfEx(200, "Script %d: ':' encountrered in incorrect position!\n", scriptnum);
				const FString name(nameStart, size_t(p - nameStart));
				DFsVariable *label = NewVariable(name.GetText(), svt_label);
				// The value is one less than the offset of the label's first letter. With offset
				// 0, "loop:" at 10 gives 9, and a label at the very start gives -1, which the
				// savegame check allows for.
				label->value = int32_t(nameStart - start) + offset - 1;
			}
			p++;
			continue;
		}
		if (*p == '{')
		{
			// Lives to the end of this block and so spans the recursive call below, which makes
			// the count one of open braces.
			const FNestingGuard nesting(SectionNesting, MaxSectionNesting);
			if (nesting.TooDeep) FS_Error("sections nested more than %d deep\n", MaxSectionNesting);
			DFsSection *section = NewSection(int32_t(p - start) + offset);
			// Start and offset are passed on unchanged, so inner sections are counted from the
			// same origin: "{a{b}}" at 0 gives an outer section 0 to 5 and an inner one 2 to 4.
			char *close = ScanText(p + 1, '}', start, end, offset);
			if (close == nullptr)
				ThrowRecoverableError("Script %d: section error: no ending brace\n", scriptnum);
			section->end_index = int32_t(close - start) + offset;
			// The end offset is known only now, so an index built since NewSection would hold the
			// old one.
			SectionIndexValid = false;
			p = close + 1;
			continue;
		}
		p++;
	}
	return nullptr;
}

// The script marks the head of each bucket; marking next carries the collector down the rest of
// the chain.
size_t DFsSection::PropagateMark()
{
	GC::Mark(next);
	return Super::PropagateMark();
}

void DFsSection::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", type)("start_index", start_index)("end_index", end_index)("loop_index", loop_index)("next",
	                                                                                                next);
}

// Puts the section at the head of its bucket. FS_IncludeLump relies on this: whatever stands
// before a remembered head is new.
DFsSection *DFsScript::NewSection(int32_t offset)
{
	auto *section = new DFsSection;
	section->start_index = offset;
	SectionIndexValid = false;
	const int bucket = int(uint32_t(offset) % FS_SECTIONSLOTS);
	section->next = sections[bucket];
	sections[bucket] = section;
	// The collector may already have finished with this script; the barrier keeps it from missing
	// the new section.
	GC::WriteBarrier(this, section);
	return section;
}

namespace
{
	// Sorts by offset keeping, of equal offsets, the one met first.
	void SortSectionIndex(std::vector<std::pair<int32_t, DFsSection *>> &index)
	{
		// The sort must be stable, or unique could keep the wrong entry. Entries (5,a), (3,b),
		// (5,c) become (3,b), (5,a).
		std::stable_sort(index.begin(), index.end(),
		                 [](const auto &a, const auto &b) { return a.first < b.first; });
		index.erase(std::unique(index.begin(), index.end(),
		                        [](const auto &a, const auto &b) { return a.first == b.first; }),
		            index.end());
	}

	DFsSection *FindInSectionIndex(const std::vector<std::pair<int32_t, DFsSection *>> &index, int32_t offset)
	{
		auto found = std::lower_bound(index.begin(), index.end(), offset,
		                              [](const auto &entry, int32_t value) { return entry.first < value; });
		// lower_bound gives the first entry not below the offset, which may belong to a later
		// section, hence the test for equality.
		if (found == index.end() || found->first != offset || found->second->IsDestroyed()) return nullptr;
		return found->second;
	}
} // namespace

void DFsScript::IndexSections()
{
	// Walked in bucket order with the first of each offset kept: the section a walk of the
	// buckets would meet first. A big source has thousands of sections in each of the 17.
	SectionStarts.clear();
	SectionEnds.clear();
	for (DFsSection *bucket : sections)
		for (DFsSection *s = bucket; s != nullptr; s = s->next)
		{
			SectionStarts.emplace_back(s->start_index, s);
			SectionEnds.emplace_back(s->end_index, s);
		}
	SortSectionIndex(SectionStarts);
	SortSectionIndex(SectionEnds);
	// Code that changes a chain or an offset must lower this flag again. The index holds plain
	// pointers that PropagateMark does not mark; the bucket chains keep the sections alive.
	SectionIndexValid = true;
}

// The offset is that of the opening brace itself; null means that no live section starts there.
DFsSection *DFsScript::FindSectionByStart(int32_t offset)
{
	if (!SectionIndexValid) IndexSections();
	return FindInSectionIndex(SectionStarts, offset);
}

DFsSection *DFsScript::FindSectionByEnd(int32_t offset)
{
	if (!SectionIndexValid) IndexSections();
	return FindInSectionIndex(SectionEnds, offset);
}

// Destroys the sections of all buckets, included text's as well if an include is still running.
void DFsScript::ClearSections()
{
	for (DFsSection *&bucket : sections)
	{
		for (DFsSection *s = bucket; s != nullptr;)
		{
			// Read before Destroy, after which the section should not be used.
			DFsSection *following = s->next;
			s->Destroy();
			s = following;
		}
		bucket = nullptr;
	}
	SectionStarts.clear();
	SectionEnds.clear();
	SectionIndexValid = false;
}

// Reads the text statement by statement without executing it. A section whose statement does not
// begin with one of the words below keeps the type it was created with.
void DFsScript::AssignSectionTypes(FLevelLocals *level)
{
	FFsInterpreter reader(this, level, size_t(len));
	char *p = Text();
	char *end = Text() + len;
	try
	{
		while (p < end && *p != 0)
		{
			p = reader.ReadStatement(p);
			if (reader.TokenCount == 0 || reader.Section == nullptr || reader.BraceKind != 0) continue;
			if (reader.TokenKinds[0] != tk_function) continue;
			const char *name = reader.Tokens[0];
			DFsSection *section = reader.Section;
			if (strcmp(name, "if") == 0)
				section->type = st_if;
			else if (strcmp(name, "elseif") == 0)
				section->type = st_elseif;
			else if (strcmp(name, "else") == 0)
				section->type = st_else;
			else if (strcmp(name, "while") == 0 || strcmp(name, "for") == 0)
			{
				section->type = st_loop;
				// Remembers where the loop's statement begins, not its brace: for "while(x){"
				// starting at 20, loop_index is 20 and start_index 28.
				section->loop_index = int32_t(reader.StatementStart - Text());
			}
		}
	}
	catch (CFsError &error)
	{
		int line = 0;
		for (const char *c = Text(); c < reader.StatementStart && c < end; c++)
			if (*c == '\n') line++;
		FString message;
		message.Format("Script %d, line %d: %s", scriptnum, line, error.Message);
		throw CFraggleScriptError(message.GetText());
	}
}

// ---- include ----

namespace
{
	// Counts includes running inside one another, so that a lump including itself ends in an error
	// and not in endless recursion.
	int IncludeDepth = 0;
	constexpr int MaxIncludeDepth = 16;

	// The nodes put at the heads of hash chains since `before` was taken: what one scan added.
	template <class T, size_t N> std::vector<T *> AddedSince(T *const (&heads)[N], T *const (&before)[N])
	{
		std::vector<T *> added;
		// Works because new nodes go in at the head: a chain that was B, C and is now A, B, C
		// yields A. A chain that was empty yields all its nodes.
		for (size_t b = 0; b < N; b++)
			for (T *node = heads[b]; node != nullptr && node != before[b]; node = node->next)
				added.push_back(node);
		return added;
	}

	// Unlinks and destroys the given nodes wherever they stand in the chains.
	template <class T, size_t N> void DropNodes(T *(&heads)[N], const std::vector<T *> &drop)
	{
		if (drop.empty()) return;
		for (size_t b = 0; b < N; b++)
			for (T **link = &heads[b]; *link != nullptr;)
			{
				// link points at the pointer that leads to the node, so a chain's head and its
				// later nodes are unlinked alike. After a removal it stays put, as it already
				// leads to the next node.
				T *node = *link;
				if (std::find(drop.begin(), drop.end(), node) != drop.end())
				{
					*link = node->next;
					node->Destroy();
				}
				else
				{
					link = &node->next;
				}
			}
	}
} // namespace

// Copies the lump, scans the copy, runs it and drops the sections and labels found. The failures
// before IncludeDepth is raised need no undoing.
void FS_IncludeLump(DFsScript *script, FLevelLocals *level, const char *name)
{
	const int lump = fileSystem.CheckNumForName(name);
	if (lump < 0) ThrowRecoverableError("include lump '%s' not found!\n", name);
	if (IncludeDepth >= MaxIncludeDepth) FS_Error("include nested too deeply: '%s'\n", name);
	FileData data = fileSystem.ReadFile(lump);
	if (data.size() > FS_MAXSOURCESIZE) FS_Error("include lump '%s' is too large\n", name);
	// The scan writes into the text, so it gets its own copy; the zero bytes behind it terminate
	// it.
	std::vector<char> buffer(data.size() + 10, 0);
	if (data.size()) memcpy(buffer.data(), static_cast<const char *>(data.data()), data.size());
	char *start = buffer.data();
	char *end = start + data.size();
	// Sections and labels of the included text are counted from past the script's own text, so
	// they never meet the script's.
	const int32_t offset = script->len + 1;
	// The sections and labels the scan finds point into this call's copy of the text, so they go
	// with it when the include ends: an include run again and again (in a loop, say) would
	// otherwise pile them up without end.
	DFsSection *sectionHeads[FS_SECTIONSLOTS];
	DFsVariable *variableHeads[FS_VARIABLESLOTS];
	std::copy(std::begin(script->sections), std::end(script->sections), sectionHeads);
	std::copy(std::begin(script->variables), std::end(script->variables), variableHeads);
	std::vector<DFsSection *> sections;
	std::vector<DFsVariable *> labels;
	auto forget = [&]()
	{
		DropNodes(script->sections, sections);
		DropNodes(script->variables, labels);
		// The index may still point to sections just destroyed.
		script->SectionIndexValid = false;
	};
	FFsInterpreter included(script, level, data.size());
	// The interpreter gets the same start, end and offset as the scan, so that both count
	// positions alike.
	included.RangeStart = start;
	included.RangeEnd = end;
	included.RangeOffset = offset;
	IncludeDepth++;
	try
	{
		try
		{
			script->ScanText(start, 0, start, end, offset);
		}
		catch (...)
		{
			// A scan that fails halfway has already linked nodes pointing into the buffer; they
			// are gathered here for the outer handler to drop.
			sections = AddedSince(script->sections, sectionHeads);
			labels = AddedSince(script->variables, variableHeads);
			throw;
		}
		// Taken before the run, so variables that the included code creates while running are not
		// in the lists and are not dropped with the labels.
		sections = AddedSince(script->sections, sectionHeads);
		labels = AddedSince(script->variables, variableHeads);
		included.RunRange(start, end);
	}
	catch (...)
	{
		IncludeDepth--;
		forget();
		throw;
	}
	IncludeDepth--;
	forget();
}
