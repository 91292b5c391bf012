// FStringTable: every translatable text of the engine by string name and language, with four
// gender variants each, read from LANGUAGE lumps (text and spreadsheet forms) with LMACROS
// macros. Reading the lumps themselves needs the lump directory, which this library cannot see:
// LoadStrings (filesystem/textlumps.h) reads them into a table; the "language" CVar lives with
// the console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

// Language ids pack up to three characters of a code, first character in the low byte.
constexpr uint32_t MakeLanguageId(char c0, char c1, char c2 = 0)
{
	return uint32_t(uint8_t(c0)) | (uint32_t(uint8_t(c1)) << 8) | (uint32_t(uint8_t(c2)) << 16);
}

// The three special tables.
enum : uint32_t
{
	LANGID_Override = MakeLanguageId('*', '*', '*'), // texts that replace all others; searched first
	LANGID_Global = MakeLanguageId('*', 0),          // texts for every language; searched second
	LANGID_Default = MakeLanguageId('*', '*'),       // default texts; searched last
};
static_assert(LANGID_Override == 2763306 && LANGID_Global == 42 && LANGID_Default == 10794);

struct FLocalizedText
{
	int32_t SourceFile;  // resource file the text came from; higher is newer
	FString Variants[4]; // by gender 0 to 3
};

struct FStringMacro
{
	FString Variants[4];
};

class FStringTable
{
public:
	using LangMap = TMap<FName, FLocalizedText>;
	struct FLookupEntry
	{
		uint32_t Id;
		LangMap *Table;
	};

	FStringTable() = default;
	FStringTable(const FStringTable &) = delete;
	FStringTable &operator=(const FStringTable &) = delete;
	~FStringTable() = default;

	// Rebuilds the search order for a language code; null keeps the current one.
	void UpdateLanguage(const char *language);

	// Null when the name has no text in the current search order. variant -1 is DefaultVariant.
	const char *FindString(const char *name, uint32_t *langId = nullptr, int variant = -1) const;
	// The text, or the name itself when there is none.
	const char *GetString(const char *name) const;
	const char *FindLanguageString(const char *name, uint32_t langId, int variant = -1) const;
	bool Exists(const char *name) const;
	bool MatchDefaultString(const char *name, const char *text) const;

	void InsertString(int fileNum, uint32_t langId, FName name, const FString &text);
	void DeleteString(uint32_t langId, FName name);
	void DeleteFromOlderFiles(int fileNum, FName name);

	void ParseLanguage(int fileNum, const char *text, size_t length);
	bool ParseLanguageCSV(int fileNum, const char *text, size_t length);
	static TDynArray<TDynArray<FString>> ReadCSVRows(const char *text, size_t length);
	void ReadMacros(const char *text, size_t length);

	FString LanguageCode;
	TMap<FName, FStringMacro> Macros;
	TMap<uint32_t, LangMap> Tables;
	TDynArray<FLookupEntry> LookupOrder;
	int32_t DefaultVariant = 0;

private:
	// A new table may move the others inside Tables: the search order is re-pointed.
	LangMap &TableFor(uint32_t langId);
	void RefreshLookupOrder();
	const FLocalizedText *FindEntry(FName name, uint32_t *langId) const;
};

extern FStringTable GStringTable;

// Resolves the escapes of LANGUAGE texts in place and returns the new length.
size_t ProcessEscapes(char *text);

// The name (as a text) of the first entry, in node order, whose value equals the text ignoring
// case; null when none does.
const char *FindKeyForText(const TMap<FName, FString> &map, const char *text);
