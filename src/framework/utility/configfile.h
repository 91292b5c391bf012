// FConfigFile: an ini-style text file held in memory as ordered sections of ordered key/value
// entries, loaded from and saved to one path. It knows nothing of what the keys mean: the game's
// configuration class derives from it for CVars, aliases and bindings, and the music module keeps
// its replay-gain values in a separate instance.
#pragma once

#include <string>
#include <unordered_map>

#include "framework/utility/fstring.h"

namespace FileSys
{
	class FileWriter;
}
class FileReader;

class FConfigFile
{
public:
	// One key/value pair; a single allocation with the key stored inline after the fixed fields.
	struct Entry
	{
		char *Value;
		Entry *Next;
		char Key[1]; // NUL-terminated, the allocation extends past the declared size

		void ReplaceValue(const char *value);
	};

	// Names folded to lower case, each to the first section or entry of that name, so that a
	// file with many thousands of them loads in time linear in its size.
	template <class T> using NameIndex = std::unordered_map<std::string, T *>;

	struct Section
	{
		FString Name; // compared case-insensitively
		Entry *Entries = nullptr;
		Entry **LastEntryLink = &Entries; // where the next appended entry is stored
		Section *Next = nullptr;
		FString Note; // written verbatim before the header line; never read from a file
		NameIndex<Entry> EntryIndex;

		Section() = default;
		Section(const Section &) = delete; // LastEntryLink points into the object itself
		Section &operator=(const Section &) = delete;
	};

	// A saved iteration state (current section and entry), for callers that walk another section
	// in the middle of an iteration.
	struct Position
	{
		FConfigFile::Section *Section;
		FConfigFile::Entry *Entry;
	};

	FConfigFile();
	// Sets the path and loads it; both flags end up true whatever the load found.
	explicit FConfigFile(const char *pathname);
	FConfigFile(const FConfigFile &other);
	virtual ~FConfigFile();
	// Replaces the contents by copies of the other's sections and entries (not its notes, path
	// or flags).
	FConfigFile &operator=(const FConfigFile &other);

	void Clear();

	// ---- file ----
	void SetPath(const char *pathname);
	const char *GetPathName() const { return FilePath.GetText(); }
	// Replaces the contents with the file's when it can be opened; FileWasRead tells whether it
	// was opened and parsed. A file that cannot be opened leaves the contents alone.
	void Load();
	// Writes the whole configuration to the path. Skipped (and true) when writing is not allowed
	// and the file had been read, or when the path names a file Load refused as not ours. False when the file
	// cannot be written; the old file then stays as it was, since the text goes to a temporary file that
	// replaces it only when complete.
	bool Save();

	// ---- sections ----
	// Makes the section current with its first entry; a missing one is appended when `create` is
	// set, otherwise false is returned and nothing changes.
	bool SelectSection(const char *name, bool create = false);
	Section *GetOrAddSection(const char *name);
	Section *LookupSection(const char *name) const;
	bool FirstSection();
	bool NextSection();
	const char *CurrentSectionName() const;
	bool CurrentSectionIsEmpty() const;
	void EmptyCurrentSection();
	// Removes the current section; the one after it becomes current. False when none follows
	// (or no section was current).
	bool RemoveCurrentSection();
	void MoveSectionFirst(const char *name);
	void EnsureSectionFirst(const char *name);
	void RenameSection(const char *oldName, const char *newName);
	// Notes are complete comment lines ("# ...\n"), written unchanged; null stores an empty note.
	void SetSectionComment(const char *section, const char *text);
	void SetSectionComment(const char *text);
	void SetSectionComment(Section *section, const char *text);

	// ---- entries of the current section ----
	// The first matching entry's value, or null. Returned texts stay valid until the entry or
	// section is changed or freed.
	const char *GetValue(const char *key) const;
	// Replaces the first entry's value, or appends; with duplicates allowed always appends.
	void SetValue(const char *key, const char *value, bool allowDuplicates = false);
	void RemoveKey(const char *key);
	// Hands out the current entry and advances. Do not remove the entry it would return next.
	bool NextEntry(const char *&key, const char *&value);
	Entry *LookupEntry(const Section *section, const char *key) const;
	Entry *AppendEntry(Section *section, const char *key, const char *value);

	void SavePosition(Position &pos) const;
	void RestorePosition(const Position &pos);

	// Save writes only while this is true or the file was not read. The game's configuration
	// class clears it while it reads its own settings.
	bool WriteAllowed = true;
	// Set by Load: the file was opened and parsed without failure.
	bool FileWasRead = true;

protected:
	// Called by Save with the open writer before any section is written.
	virtual void WriteHeader(FileSys::FileWriter *writer);

	// A terminator for a multi-line value: "EOV-" and 20 random characters, drawn again until it
	// does not occur in the value. Lives in a static buffer the next call overwrites.
	static const char *MakeValueTerminator(const char *value);

	Section *Sections = nullptr;
	Section **LastSectionLink = &Sections;
	Section *CurrentSection = nullptr;
	Entry *CurrentEntry = nullptr;
	FString FilePath;
	NameIndex<Section> SectionIndex;
	// A file Load found but could not read as a configuration (someone's text, say); Save
	// leaves it alone while the path still names it.
	FString ForeignPath;

private:
	bool ReadConfig(FileReader &reader);
	bool WriteSections(FileSys::FileWriter *writer);
	static Entry *NewEntry(const char *key, const char *value);
	static void FreeEntry(Entry *entry);
	static void FreeEntries(Section *section);
	// Points the index at the first section of that name in list order, or drops the name.
	void ReindexSection(const char *name);
};
