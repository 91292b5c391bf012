// The configuration file: parsing of the ini text (sections, "#" and "//" comments, "<<<"/">>>"
// multi-line values), the section and entry lists, and writing it back. Reads through the
// FileReader handle of files.h and writes through FileSys::FileWriter.
#include "framework/utility/configfile.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "framework/utility/files.h"
#include "framework/utility/memory.h"
#include "framework/utility/printf.h"

namespace
{
	char *CopyText(const char *text)
	{
		if (text == nullptr) text = "";
		const size_t len = strlen(text) + 1;
		char *copy = static_cast<char *>(M_CheckedMalloc(len));
		memcpy(copy, text, len);
		return copy;
	}

	// The index key of a name: names compare as strcasecmp does in the "C" locale the engine
	// runs in, which folds ASCII letters only.
	std::string FoldName(const char *name)
	{
		std::string folded(name != nullptr ? name : "");
		for (char &c : folded)
		{
			if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
		}
		return folded;
	}

	inline bool IsLineBlank(char c)
	{
		const unsigned char u = static_cast<unsigned char>(c);
		return u >= 0x01 && u <= 0x20;
	}

	inline bool IsWhite(char c)
	{
		return isspace(static_cast<unsigned char>(c)) != 0;
	}

	// One line of the file into `line`: carriage returns are dropped, a line feed is kept and
	// ends the line, a NUL byte ends it too. A NUL at the very start of a line is skipped, so
	// that what follows it is read (and saved again) rather than lost. False at the end of the
	// input.
	bool ReadTextLine(FileReader &reader, std::vector<char> &line)
	{
		line.clear();
		char c;
		while (reader.Read(&c, 1) == 1)
		{
			if (c == '\0')
			{
				if (line.empty()) continue;
				break;
			}
			if (c == '\r') continue;
			line.push_back(c);
			if (c == '\n') break;
		}
		if (line.empty()) return false;
		line.push_back('\0');
		return true;
	}
} // namespace

// ---- entries ----

void FConfigFile::Entry::ReplaceValue(const char *value)
{
	char *copy = CopyText(value);
	M_CheckedFree(Value);
	Value = copy;
}

FConfigFile::Entry *FConfigFile::NewEntry(const char *key, const char *value)
{
	if (key == nullptr) key = "";
	const size_t keylen = strlen(key) + 1;
	auto *entry = static_cast<Entry *>(M_CheckedMalloc(offsetof(Entry, Key) + keylen));
	entry->Value = nullptr;
	entry->Next = nullptr;
	memcpy(reinterpret_cast<char *>(entry) + offsetof(Entry, Key), key, keylen);
	entry->Value = CopyText(value);
	return entry;
}

void FConfigFile::FreeEntry(Entry *entry)
{
	M_CheckedFree(entry->Value);
	M_CheckedFree(entry);
}

void FConfigFile::FreeEntries(Section *section)
{
	for (Entry *entry = section->Entries; entry != nullptr;)
	{
		Entry *next = entry->Next;
		FreeEntry(entry);
		entry = next;
	}
	section->Entries = nullptr;
	section->LastEntryLink = &section->Entries;
	section->EntryIndex.clear();
}

// ---- construction ----

FConfigFile::FConfigFile() = default;

FConfigFile::FConfigFile(const char *pathname)
{
	SetPath(pathname);
	Load();
	WriteAllowed = true;
	FileWasRead = true;
}

FConfigFile::FConfigFile(const FConfigFile &other) : FilePath(other.FilePath), ForeignPath(other.ForeignPath)
{
	*this = other;
	WriteAllowed = other.WriteAllowed;
	FileWasRead = other.FileWasRead;
}

FConfigFile::~FConfigFile()
{
	Clear();
}

FConfigFile &FConfigFile::operator=(const FConfigFile &other)
{
	// Clearing first would otherwise empty both sides.
	if (&other == this) return *this;
	Clear();
	for (const Section *from = other.Sections; from != nullptr; from = from->Next)
	{
		Section *to = GetOrAddSection(from->Name.GetText());
		for (const Entry *entry = from->Entries; entry != nullptr; entry = entry->Next)
		{
			AppendEntry(to, entry->Key, entry->Value);
		}
	}
	return *this;
}

void FConfigFile::Clear()
{
	for (Section *section = Sections; section != nullptr;)
	{
		Section *next = section->Next;
		FreeEntries(section);
		delete section;
		section = next;
	}
	Sections = nullptr;
	LastSectionLink = &Sections;
	CurrentSection = nullptr;
	CurrentEntry = nullptr;
	SectionIndex.clear();
}

// ---- sections ----

FConfigFile::Section *FConfigFile::LookupSection(const char *name) const
{
	auto found = SectionIndex.find(FoldName(name));
	return found != SectionIndex.end() ? found->second : nullptr;
}

void FConfigFile::ReindexSection(const char *name)
{
	const std::string key = FoldName(name);
	for (Section *section = Sections; section != nullptr; section = section->Next)
	{
		if (strcasecmp(section->Name.GetText(), key.c_str()) == 0)
		{
			SectionIndex[key] = section;
			return;
		}
	}
	SectionIndex.erase(key);
}

FConfigFile::Section *FConfigFile::GetOrAddSection(const char *name)
{
	Section *section = LookupSection(name);
	if (section == nullptr)
	{
		section = new Section;
		section->Name = name;
		*LastSectionLink = section;
		LastSectionLink = &section->Next;
		SectionIndex.emplace(FoldName(name), section);
	}
	return section;
}

bool FConfigFile::SelectSection(const char *name, bool create)
{
	Section *section = create ? GetOrAddSection(name) : LookupSection(name);
	if (section == nullptr) return false;
	CurrentSection = section;
	CurrentEntry = section->Entries;
	return true;
}

bool FConfigFile::FirstSection()
{
	CurrentSection = Sections;
	CurrentEntry = Sections != nullptr ? Sections->Entries : nullptr;
	return Sections != nullptr;
}

bool FConfigFile::NextSection()
{
	if (CurrentSection == nullptr) return false;
	CurrentSection = CurrentSection->Next;
	CurrentEntry = CurrentSection != nullptr ? CurrentSection->Entries : nullptr;
	return CurrentSection != nullptr;
}

const char *FConfigFile::CurrentSectionName() const
{
	return CurrentSection != nullptr ? CurrentSection->Name.GetText() : nullptr;
}

bool FConfigFile::CurrentSectionIsEmpty() const
{
	return CurrentSection == nullptr || CurrentSection->Entries == nullptr;
}

void FConfigFile::EmptyCurrentSection()
{
	if (CurrentSection != nullptr) FreeEntries(CurrentSection);
	CurrentEntry = nullptr;
}

bool FConfigFile::RemoveCurrentSection()
{
	if (CurrentSection == nullptr) return false;
	Section *doomed = CurrentSection;
	Section **link = &Sections;
	while (*link != doomed)
		link = &(*link)->Next;
	*link = doomed->Next;
	if (LastSectionLink == &doomed->Next) LastSectionLink = link;

	Section *next = doomed->Next;
	const FString name = doomed->Name;
	FreeEntries(doomed);
	delete doomed;
	ReindexSection(name.GetText());
	CurrentSection = next;
	CurrentEntry = next != nullptr ? next->Entries : nullptr;
	return next != nullptr;
}

void FConfigFile::MoveSectionFirst(const char *name)
{
	if (name == nullptr) name = "";
	Section **link = &Sections;
	while (*link != nullptr && strcasecmp((*link)->Name.GetText(), name) != 0)
		link = &(*link)->Next;
	Section *section = *link;
	if (section == nullptr || link == &Sections) return;

	*link = section->Next;
	if (LastSectionLink == &section->Next) LastSectionLink = link;
	section->Next = Sections;
	Sections = section;
	SectionIndex[FoldName(name)] = section;
}

void FConfigFile::EnsureSectionFirst(const char *name)
{
	GetOrAddSection(name);
	MoveSectionFirst(name);
}

void FConfigFile::RenameSection(const char *oldName, const char *newName)
{
	Section *section = LookupSection(oldName);
	if (section == nullptr) return;
	section->Name = newName;
	ReindexSection(oldName);
	ReindexSection(newName);
}

void FConfigFile::SetSectionComment(const char *section, const char *text)
{
	SetSectionComment(LookupSection(section), text);
}

void FConfigFile::SetSectionComment(const char *text)
{
	SetSectionComment(CurrentSection, text);
}

void FConfigFile::SetSectionComment(Section *section, const char *text)
{
	if (section != nullptr) section->Note = text;
}

// ---- entries ----

FConfigFile::Entry *FConfigFile::LookupEntry(const Section *section, const char *key) const
{
	if (section == nullptr || key == nullptr) return nullptr;
	auto found = section->EntryIndex.find(FoldName(key));
	return found != section->EntryIndex.end() ? found->second : nullptr;
}

FConfigFile::Entry *FConfigFile::AppendEntry(Section *section, const char *key, const char *value)
{
	Entry *entry = NewEntry(key, value);
	*section->LastEntryLink = entry;
	section->LastEntryLink = &entry->Next;
	section->EntryIndex.emplace(FoldName(entry->Key), entry);
	return entry;
}

const char *FConfigFile::GetValue(const char *key) const
{
	const Entry *entry = LookupEntry(CurrentSection, key);
	return entry != nullptr ? entry->Value : nullptr;
}

void FConfigFile::SetValue(const char *key, const char *value, bool allowDuplicates)
{
	if (CurrentSection == nullptr) return;
	Entry *entry = allowDuplicates ? nullptr : LookupEntry(CurrentSection, key);
	if (entry != nullptr)
		entry->ReplaceValue(value);
	else
		AppendEntry(CurrentSection, key, value);
}

void FConfigFile::RemoveKey(const char *key)
{
	if (CurrentSection == nullptr || key == nullptr) return;
	Entry **link = &CurrentSection->Entries;
	while (*link != nullptr && strcasecmp((*link)->Key, key) != 0)
		link = &(*link)->Next;
	Entry *entry = *link;
	if (entry == nullptr) return;

	*link = entry->Next;
	if (CurrentSection->LastEntryLink == &entry->Next) CurrentSection->LastEntryLink = link;
	// An iteration standing on the removed entry moves on rather than keep a freed pointer.
	if (CurrentEntry == entry) CurrentEntry = entry->Next;
	// A later duplicate of the key, if any, is now the first.
	const std::string folded = FoldName(key);
	CurrentSection->EntryIndex.erase(folded);
	for (Entry *later = entry->Next; later != nullptr; later = later->Next)
	{
		if (strcasecmp(later->Key, folded.c_str()) == 0)
		{
			CurrentSection->EntryIndex.emplace(folded, later);
			break;
		}
	}
	FreeEntry(entry);
}

bool FConfigFile::NextEntry(const char *&key, const char *&value)
{
	if (CurrentEntry == nullptr) return false;
	key = CurrentEntry->Key;
	value = CurrentEntry->Value;
	CurrentEntry = CurrentEntry->Next;
	return true;
}

void FConfigFile::SavePosition(Position &pos) const
{
	pos.Section = CurrentSection;
	pos.Entry = CurrentEntry;
}

void FConfigFile::RestorePosition(const Position &pos)
{
	CurrentSection = pos.Section;
	CurrentEntry = pos.Entry;
}

// ---- reading ----

void FConfigFile::SetPath(const char *pathname)
{
	FilePath = pathname;
}

void FConfigFile::Load()
{
	FileWasRead = false;
	FileReader reader;
	if (reader.OpenFile(FilePath.GetText()))
	{
		FileWasRead = ReadConfig(reader);
		if (!FileWasRead)
		{
			// Something else lives under this name; saving must never replace it.
			ForeignPath = FilePath;
			Printf("%s is not a configuration file: it is left untouched and settings are not saved to it.\n",
			       FilePath.GetText());
		}
	}
}

bool FConfigFile::ReadConfig(FileReader &reader)
{
	Clear();
	Section *section = nullptr;
	std::vector<char> buffer;

	while (ReadTextLine(reader, buffer))
	{
		char *line = buffer.data();
		while (IsLineBlank(*line))
			line++;
		if (line[0] == '#' || (line[0] == '/' && line[1] == '/')) continue;

		size_t len = strlen(line);
		while (len > 0 && IsLineBlank(line[len - 1]))
			len--;
		line[len] = '\0';
		if (len < 2) continue;

		if (line[0] == '[')
		{
			if (line[len - 1] == ']') line[len - 1] = '\0';
			section = GetOrAddSection(line + 1);
			continue;
		}
		// Anything meaningful before the first section header means this is not our file.
		if (section == nullptr) return false;

		char *equals = strchr(line, '=');
		if (equals == nullptr || equals == line) continue;
		char *keyEnd = equals;
		while (keyEnd > line && IsWhite(keyEnd[-1]))
			keyEnd--;
		*keyEnd = '\0';
		const char *value = equals + 1;
		while (IsWhite(*value))
			value++;

		if (strncmp(value, "<<<", 3) != 0 || value[3] == '\0')
		{
			AppendEntry(section, line, value);
			continue;
		}

		// Multi-line value: verbatim lines up to ">>>" and the tag alone on a line. Only that
		// exact line ends the value; a line that merely starts with it is part of the value, so
		// no text is ever dropped.
		const FString key(line);
		const FString terminator = FString(">>>") + (value + 3);
		FString collected;
		bool ended = false;
		while (ReadTextLine(reader, buffer))
		{
			const char *text = buffer.data();
			if (strncmp(text, terminator.GetText(), terminator.Length()) == 0 &&
			    (text[terminator.Length()] == '\0' || strcmp(text + terminator.Length(), "\n") == 0))
			{
				ended = true;
				break;
			}
			collected += text;
		}
		if (ended)
		{
			size_t keep = collected.Length();
			while (keep > 0 && (collected[keep - 1] == '\n' || collected[keep - 1] == '\r'))
				keep--;
			collected.Truncate(keep);
		}
		AppendEntry(section, key.GetText(), collected.GetText());
	}
	return true;
}

// ---- writing ----

void FConfigFile::WriteHeader(FileSys::FileWriter *writer)
{
	(void)writer;
}

const char *FConfigFile::MakeValueTerminator(const char *value)
{
	static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
	static char terminator[25];

	do
	{
		uint8_t bytes[16];
		for (int i = 0; i < 8; i++)
		{
			const unsigned r = static_cast<unsigned>(rand());
			bytes[i * 2] = static_cast<uint8_t>(r & 0xff);
			bytes[i * 2 + 1] = static_cast<uint8_t>((r >> 8) & 0xff);
		}
		memcpy(terminator, "EOV-", 4);
		char *out = terminator + 4;
		for (int group = 0; group < 5; group++)
		{
			const uint32_t bits = (uint32_t(bytes[group * 3]) << 16) | (uint32_t(bytes[group * 3 + 1]) << 8) |
			                      bytes[group * 3 + 2];
			*out++ = alphabet[(bits >> 18) & 63];
			*out++ = alphabet[(bits >> 12) & 63];
			*out++ = alphabet[(bits >> 6) & 63];
			*out++ = alphabet[bits & 63];
		}
		*out = '\0';
	} while (strstr(value, terminator) != nullptr);
	return terminator;
}

bool FConfigFile::WriteSections(FileSys::FileWriter *writer)
{
	bool ok = true;
	auto put = [&](const char *text)
	{
		const size_t len = strlen(text);
		if (len > 0 && writer->Write(text, len) != len) ok = false;
	};

	for (const Section *section = Sections; section != nullptr && ok; section = section->Next)
	{
		if (!section->Note.IsEmpty()) put(section->Note.GetText());
		put("[");
		put(section->Name.GetText());
		put("]\n");
		for (const Entry *entry = section->Entries; entry != nullptr; entry = entry->Next)
		{
			put(entry->Key);
			put("=");
			// A single-line value that starts with "<<<" and more would read back as the start
			// of a block, so it is written as a block too.
			const char *value = entry->Value;
			const bool block =
			    strpbrk(value, "\r\n") != nullptr || (strncmp(value, "<<<", 3) == 0 && value[3] != '\0');
			if (!block)
			{
				put(value);
				put("\n");
				continue;
			}
			const char *terminator = MakeValueTerminator(value);
			put("<<<");
			put(terminator);
			put("\n");
			put(value);
			put("\n>>>");
			put(terminator);
			put("\n");
		}
		put("\n");
	}
	return ok;
}

bool FConfigFile::Save()
{
	if (!WriteAllowed && FileWasRead) return true;
	if (!ForeignPath.IsEmpty() && ForeignPath.Compare(FilePath.GetText()) == 0) return true;

	// The text goes to a temporary file beside the real one, which it replaces only once it is
	// complete: a full disk or a crash mid-write must not cost the user the old settings. When
	// no temporary file can be made the save fails; the only copy is never rewritten in place.
	// A symbolic link is followed so that the file it names is the one replaced. Write errors
	// make the result false rather than pass for success.
	FString target = FilePath;
	if (char *resolved = realpath(FilePath.GetText(), nullptr))
	{
		target = resolved;
		free(resolved);
	}
	FString temporary = target + ".tmp";

	FileSys::FileWriter *writer = FileSys::FileWriter::Open(temporary.GetText());
	if (writer == nullptr) return false;

	WriteHeader(writer);
	bool ok = WriteSections(writer);

	FILE *file = writer->File;
	writer->File = nullptr;
	delete writer;
	if (file == nullptr)
		ok = false;
	else
	{
		if (ferror(file) != 0) ok = false;
		if (fclose(file) != 0) ok = false;
	}

	if (ok && rename(temporary.GetText(), target.GetText()) != 0) ok = false;
	if (!ok)
	{
		const int error = errno; // what the caller reports, not the clean-up's
		unlink(temporary.GetText());
		errno = error;
	}
	return ok;
}
