// The localized string table: look-ups through the language fall-back order, the text and
// spreadsheet forms of LANGUAGE lumps, LMACROS macros and the escapes of their texts. The lump
// walk of LoadStrings is with the file system (filesystem/textlumps.cpp).
#include "framework/utility/stringtable.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <strings.h>

#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamesessionservice.h"

// Keeps one map of texts per language id and answers look-ups through LookupOrder, a ranked list
// of pointers into those maps. ParseLanguage and ParseLanguageCSV turn a lump into calls of
// InsertString, DeleteString and DeleteFromOlderFiles. InsertString expands macros while storing,
// so ReadMacros has to run before the texts that use them are parsed. UpdateLanguage ranks only
// the maps that exist when it runs, so it has to run again after loading has created new ones.
// FindString walks the ranking and follows "$$" references, while FindLanguageString and Exists go
// to the maps directly.
FStringTable GStringTable;

namespace
{
	// A macro whose text brings back its own pattern, directly or through other macros, would
	// expand for ever; no honest text needs more rounds than this.
	constexpr int MaxMacroRounds = 100;
	// Far above any real text (the longest in the released games is a few thousand characters).
	constexpr size_t MaxExpandedLength = 1 << 20;
	// Likewise for "$$" references that lead back to a name already passed.
	constexpr int MaxReferenceHops = 32;

	// The language id of a code of 1 to 3 characters, lower-cased.
	uint32_t LowerLanguageId(const char *code, size_t length)
	{
		// Unused places stay zero, so a two-letter code gets the same id as MakeLanguageId with
		// its default third character: "EN" gives 'e' | 'n' << 8 = 0x6E65.
		char c[3] = {0, 0, 0};
		for (size_t i = 0; i < length && i < 3; i++)
		{
			c[i] = char(tolower(uint8_t(code[i])));
		}
		return MakeLanguageId(c[0], c[1], c[2]);
	}

	// The id read as a text: its bytes up to the first zero byte.
	struct FLanguageIdText
	{
		// Three id bytes plus the terminator. LANGID_Default, 0x2A2A, reads as "**" because its
		// third byte is zero.
		char Text[4];
		explicit FLanguageIdText(uint32_t id)
		{
			for (int i = 0; i < 3; i++)
			{
				Text[i] = char((id >> (8 * i)) & 0xFF);
			}
			Text[3] = 0;
		}
	};

	void ProcessEscapesIn(FString &text)
	{
		// A text without a backslash has nothing to resolve, so its buffer is not locked.
		if (text.IsEmpty() || text.IndexOf('\\') < 0)
		{
			return;
		}
		char *buffer = text.LockBuffer();
		size_t length = ::ProcessEscapes(buffer);
		text.UnlockBuffer();
		// Resolving can only shorten the text; the length is set to what ProcessEscapes wrote.
		text.Truncate(length);
	}

	// A name known to the name table, or NAME_None. Names that no text ever used are not added.
	FName KnownName(const char *text)
	{
		FName name(text, true);
		if (name == NAME_None && strcasecmp(text, "None") != 0)
		{
			return NAME_None;
		}
		return name;
	}
} // namespace

// ---- escapes ----

size_t ProcessEscapes(char *text)
{
	if (text == nullptr)
	{
		return 0;
	}
	// Reading and writing share the buffer. Every escape yields at most one character for the two
	// or more it takes up, so out never overtakes in.
	char *out = text;
	const char *in = text;
	while (*in != 0)
	{
		char c = *in++;
		if (c != '\\')
		{
			*out++ = c;
			continue;
		}
		c = *in;
		if (c == 0)
		{
			// A lone backslash at the end is dropped; stepping past it would read beyond the
			// terminator.
			break;
		}
		in++;
		switch (c)
		{
		case '\n':
			// A backslash before a line break joins the two lines: neither character is written.
			break;
		case 'c':
			*out++ = '\x1c';
			break;
		case 'n':
			*out++ = '\n';
			break;
		case 'r':
			*out++ = '\r';
			break;
		case 't':
			*out++ = '\t';
			break;
		case 'x':
		{
			int value = 0;
			// Takes at most two hex digits, and fewer if another character comes first. For "\x4a"
			// the value goes 4, then 4 * 16 + 10 = 74, the letter 'J'; setting bit 0x20 lets 'A'
			// and 'a' count alike.
			for (int i = 0; i < 2 && isxdigit(uint8_t(*in)); i++, in++)
			{
				int d = uint8_t(*in);
				value = value * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
			}
			// A zero byte would end the text early, so "\x00" writes nothing.
			if (value != 0)
			{
				*out++ = char(value);
			}
			break;
		}
		// An unknown escape stands for the character itself, which is how a doubled backslash or
		// an escaped quote comes out.
		default:
			*out++ = c;
			break;
		}
	}
	*out = 0;
	return size_t(out - text);
}

// ---- the search order ----

void FStringTable::UpdateLanguage(const char *language)
{
	if (language != nullptr)
	{
		LanguageCode = language;
	}
	const char *code = LanguageCode.GetText();
	size_t length = LanguageCode.Length();
	// "auto", the CVar's default, and every other code that cannot be one select "enu".
	uint32_t id = (length == 2 || length == 3) ? MakeLanguageId(code[0], code[1], length == 3 ? code[2] : 0)
	                                           : MakeLanguageId('e', 'n', 'u');

	// The order of the add calls below is the search priority. Languages without a table are left
	// out, and a table created later does not enter the list until the next call.
	LookupOrder.Clear();
	auto add = [this](uint32_t langId)
	{
		LangMap *table = Tables.CheckKey(langId);
		if (table == nullptr)
		{
			return;
		}
		// The same id can be offered twice: for a two-letter code, id and id & 0xFFFF are equal.
		for (const FLookupEntry &entry : LookupOrder)
		{
			if (entry.Id == langId)
			{
				return;
			}
		}
		LookupOrder.Push({langId, table});
	};
	add(LANGID_Override);
	add(LANGID_Global);
	add(id);
	// Without its third character the id names the general language: "enu" (0x756E65) falls back
	// to "en" (0x6E65).
	add(id & 0xFFFF);
	add(LANGID_Default);
}

// Looks every pointer up again by id, keeping the order. An id whose table is gone gets null,
// which FindEntry skips.
void FStringTable::RefreshLookupOrder()
{
	for (FLookupEntry &entry : LookupOrder)
	{
		entry.Table = Tables.CheckKey(entry.Id);
	}
}

// Returns the table of a language and creates it if needed. The reference holds only until another
// table is created, because that may move this one.
FStringTable::LangMap &FStringTable::TableFor(uint32_t langId)
{
	LangMap *table = Tables.CheckKey(langId);
	if (table == nullptr)
	{
		table = &Tables[langId];
		RefreshLookupOrder();
	}
	return *table;
}

// ---- look-ups ----

const FLocalizedText *FStringTable::FindEntry(FName name, uint32_t *langId) const
{
	for (const FLookupEntry &entry : LookupOrder)
	{
		if (entry.Table == nullptr)
		{
			continue;
		}
		const FLocalizedText *text = entry.Table->CheckKey(name);
		if (text != nullptr)
		{
			if (langId != nullptr)
			{
				*langId = entry.Id;
			}
			return text;
		}
	}
	return nullptr;
}

// The result points into the stored text, so it must not be kept across changes to the tables. An
// entry with an empty text yields "", not null; null means that no text was found or that a
// reference led nowhere.
const char *FStringTable::FindString(const char *name, uint32_t *langId, int variant) const
{
	if (name == nullptr || *name == 0)
	{
		return nullptr;
	}
	if (variant == -1)
	{
		variant = DefaultVariant;
	}
	// This comes after the default is filled in, so a DefaultVariant out of range also ends up as
	// 0.
	if (variant < 0 || variant > 3)
	{
		variant = 0;
	}
	const char *wanted = name;
	// Each pass looks up one name. A text such as "$$OTHER" makes OTHER the next name, searched
	// again from the top of the order with the same variant.
	for (int hops = 0;; hops++)
	{
		FName key = KnownName(wanted);
		if (key == NAME_None)
		{
			return nullptr;
		}
		// langId is rewritten on every hop, so it reports the table of the last name found, not
		// that of the name asked for.
		const FLocalizedText *entry = FindEntry(key, langId);
		if (entry == nullptr)
		{
			return nullptr;
		}
		const FString &text = entry->Variants[variant];
		if (text.Length() < 2 || text[0] != '$' || text[1] != '$')
		{
			return text.GetText();
		}
		wanted = text.GetText() + 2;
		if (*wanted == 0)
		{
			return nullptr;
		}
		// hops counts the references already followed, so 32 are followed and the next one gives
		// up. This is what ends a circle such as A = "$$B", B = "$$A".
		if (hops >= MaxReferenceHops)
		{
			DebugPrintf(1, "String '%s' leads to more than %d '$$' references; giving up at '%s'\n", name,
			            MaxReferenceHops, wanted);
			return nullptr;
		}
	}
}

const char *FStringTable::GetString(const char *name) const
{
	const char *text = FindString(name, nullptr, -1);
	// The fallback is the caller's own pointer, so a null name comes back as null.
	return text != nullptr ? text : name;
}

// Searches this one table only, without falling back to others, and returns a "$$" reference as it
// is stored instead of following it.
const char *FStringTable::FindLanguageString(const char *name, uint32_t langId, int variant) const
{
	if (name == nullptr || *name == 0)
	{
		return nullptr;
	}
	if (variant == -1)
	{
		variant = DefaultVariant;
	}
	FName key = KnownName(name);
	if (key == NAME_None)
	{
		return nullptr;
	}
	const LangMap *table = Tables.CheckKey(langId);
	const FLocalizedText *entry = table != nullptr ? table->CheckKey(key) : nullptr;
	if (entry == nullptr)
	{
		return nullptr;
	}
	if (variant < 0 || variant > 3)
	{
		variant = 0;
	}
	return entry->Variants[variant].GetText();
}

bool FStringTable::Exists(const char *name) const
{
	if (name == nullptr || *name == 0)
	{
		return false;
	}
	FName key = KnownName(name);
	if (key == NAME_None)
	{
		return false;
	}
	// Independent of the current language: a name that has only, say, an "enu" text does not count
	// as existing.
	for (uint32_t id : {LANGID_Default, LANGID_Global, LANGID_Override})
	{
		const LangMap *table = Tables.CheckKey(id);
		if (table != nullptr && table->CheckKey(key) != nullptr)
		{
			return true;
		}
	}
	return false;
}

bool FStringTable::MatchDefaultString(const char *name, const char *text) const
{
	if (name == nullptr || *name == 0 || text == nullptr)
	{
		return false;
	}
	const char *stored = FindLanguageString(name, LANGID_Default, DefaultVariant);
	if (stored == nullptr)
	{
		return false;
	}
	// An entry named with the suffix "_CHECK" takes the place of the text itself in the
	// comparison, so the default text can be reworded while the older wording still matches.
	FString checkName = FString::MakeFormatted("%s_CHECK", name);
	const char *check = FindLanguageString(checkName.GetText(), LANGID_Default, DefaultVariant);
	if (check != nullptr)
	{
		stored = check;
	}
	// Only the part before the first line break or tab takes part: for "Entryway\n" the length is
	// 8.
	size_t length = strcspn(text, "\n\r\t");
	return strncasecmp(stored, text, length) == 0;
}

// Walks the whole map, so the cost grows with its size.
const char *FindKeyForText(const TMap<FName, FString> &map, const char *text)
{
	if (text == nullptr)
	{
		return nullptr;
	}
	TMapConstIterator<FName, FString> it(map);
	TMapConstIterator<FName, FString>::Pair *pair;
	while (it.Next(pair))
	{
		if (pair->Value.CompareNoCase(text) == 0)
		{
			return pair->Key.GetChars();
		}
	}
	return nullptr;
}

// ---- changing the tables ----

void FStringTable::InsertString(int fileNum, uint32_t langId, FName name, const FString &text)
{
	FLocalizedText entry;
	entry.SourceFile = fileNum;
	// All four variants start out equal; only macros, which carry a text for each variant, make
	// them differ.
	for (FString &variant : entry.Variants)
	{
		variant = text;
	}

	// Each round replaces every use of one macro, so a name met again was brought back by its own
	// expansion: it reaches itself and would never end.
	TDynArray<FName> expanded;
	// The first variant steers the loop: the pattern found there is replaced in all four. The text
	// a macro brings in is searched in the next round, which is how macros inside macros are
	// expanded.
	for (int rounds = 0;; rounds++)
	{
		long open = entry.Variants[0].IndexOf("@[");
		if (open < 0)
		{
			break;
		}
		if (rounds >= MaxMacroRounds)
		{
			Printf("Macros in %s : %s expand more than %d levels deep; the rest is left unexpanded\n",
			       FLanguageIdText(langId).Text, name.GetChars(), MaxMacroRounds);
			break;
		}
		long close = entry.Variants[0].IndexOf(']', open + 2);
		if (close < 0)
		{
			Printf("Bad macro in %s : %s\n", FLanguageIdText(langId).Text, name.GetChars());
			break;
		}
		// The two characters of "@[" are skipped. In "Hi @[who]!" open is 3 and close is 8, so the
		// name starts at 5 and is 8 - 3 - 2 = 3 long.
		FString macroName = entry.Variants[0].Mid(size_t(open + 2), size_t(close - open - 2));
		FString pattern = FString::MakeFormatted("@[%s]", macroName.GetText());
		const FStringMacro *macro = nullptr;
		if (!macroName.IsEmpty())
		{
			FName key = KnownName(macroName.GetText());
			if (key != NAME_None)
			{
				macro = Macros.CheckKey(key);
			}
			if (macro != nullptr)
			{
				if (expanded.Find(key) < expanded.Size())
				{
					Printf("Macro %s in %s : %s reaches itself; the rest is left unexpanded\n",
					       macroName.GetText(), FLanguageIdText(langId).Text, name.GetChars());
					break;
				}
				expanded.Push(key);
			}
		}
		size_t longest = 0;
		for (int i = 0; i < 4; i++)
		{
			// An unknown or empty macro name is replaced by nothing. The pattern has to go either
			// way, or the next round would find it again.
			entry.Variants[i].Substitute(pattern, macro != nullptr ? macro->Variants[i] : FString());
			longest = std::max(longest, entry.Variants[i].Length());
		}
		// Macros that each use the next twice double the text every round without reaching
		// themselves.
		if (longest > MaxExpandedLength)
		{
			Printf("Macros in %s : %s expand past %zu characters; the text is left as it stands\n",
			       FLanguageIdText(langId).Text, name.GetChars(), MaxExpandedLength);
			break;
		}
	}

	// The table is fetched only now, when the entry is complete, and is used at once, as the
	// reference from TableFor requires.
	TableFor(langId).Insert(name, std::move(entry));
}

void FStringTable::DeleteString(uint32_t langId, FName name)
{
	// Goes through TableFor, so a language without a table gets an empty one.
	TableFor(langId).Remove(name);
}

// Removes the name from the tables of all languages where its text came from a lower file number.
// Texts from the same file stay, so a file may give its translations before its default text.
void FStringTable::DeleteFromOlderFiles(int fileNum, FName name)
{
	TMapIterator<uint32_t, LangMap> it(Tables);
	TMapIterator<uint32_t, LangMap>::Pair *pair;
	while (it.Next(pair))
	{
		const FLocalizedText *text = pair->Value.CheckKey(name);
		if (text != nullptr && text->SourceFile < fileNum)
		{
			pair->Value.Remove(name);
		}
	}
}

// ---- LMACROS and the spreadsheet form ----

TDynArray<TDynArray<FString>> FStringTable::ReadCSVRows(const char *text, size_t length)
{
	// Cells collect in row and rows in rows; the two lambdas close them. For the line a,"b ""c"",
	// d" the cells are a and b "c", d.
	TDynArray<TDynArray<FString>> rows;
	TDynArray<FString> row;
	std::string cell;
	bool inQuotes = false;
	bool atCellStart = true;

	auto finishCell = [&]()
	{
		FString value(cell.data(), cell.size());
		// Escapes are resolved once the cell is complete, so an escape cannot produce a quote or
		// comma that the splitter would act on.
		ProcessEscapesIn(value);
		row.Push(std::move(value));
		cell.clear();
		atCellStart = true;
	};
	auto finishRow = [&]()
	{
		rows.Push(std::move(row));
		// The row was moved from, so it is given a fresh, empty array before the next cell is
		// pushed.
		row = TDynArray<FString>();
	};

	for (size_t i = 0; i < length; i++)
	{
		char c = text[i];
		switch (c)
		{
		case '"':
			if (inQuotes)
			{
				// Inside quotes a doubled quote stands for one quote character, and the second is
				// skipped; a single one ends the quoted part.
				if (i + 1 < length && text[i + 1] == '"')
				{
					cell += '"';
					i++;
				}
				else
				{
					inQuotes = false;
				}
			}
			else if (atCellStart)
			{
				inQuotes = true;
			}
			atCellStart = false;
			break;

		case ',':
			if (inQuotes)
			{
				cell += c;
			}
			else
			{
				finishCell();
			}
			break;

		// Dropped everywhere, inside quotes too, so "\r\n" and "\n" line ends give the same rows.
		case '\r':
			break;

		case '\n':
			if (inQuotes)
			{
				cell += c;
			}
			else
			{
				finishCell();
				finishRow();
			}
			break;

		default:
			cell += c;
			atCellStart = false;
			break;
		}
	}
	// Closes a last line that has no line break. After a final "\n" both are empty and no extra
	// row appears.
	if (!cell.empty() || row.Size() > 0)
	{
		finishCell();
		finishRow();
	}
	return rows;
}

void FStringTable::ReadMacros(const char *text, size_t length)
{
	TDynArray<TDynArray<FString>> rows = ReadCSVRows(text, length);
	// The new lump replaces the whole set. Texts already stored keep the expansion they got when
	// they were inserted.
	Macros.Clear();
	// Row 0 is the header. Column 0 holds the name and columns 2 to 5 the four variants; column 1
	// is not read.
	for (unsigned i = 1; i < rows.Size(); i++)
	{
		const TDynArray<FString> &row = rows[i];
		// Rows without the name and all four variants carry no usable macro.
		if (row.Size() < 6 || row[0].IsEmpty())
		{
			continue;
		}
		FStringMacro macro;
		for (int v = 0; v < 4; v++)
		{
			macro.Variants[v] = row[2 + v];
		}
		Macros.Insert(FName(row[0].GetText()), std::move(macro));
	}
}

bool FStringTable::ParseLanguageCSV(int fileNum, const char *text, size_t length)
{
	// False tells the caller that this is not the spreadsheet form. The length is tested first
	// because the second comparison may read 11 characters.
	if (length < 11 || (strncasecmp(text, "default,", 8) != 0 && strncasecmp(text, "identifier,", 11) != 0))
	{
		return false;
	}
	TDynArray<TDynArray<FString>> rows = ReadCSVRows(text, length);
	if (rows.Size() <= 1)
	{
		return true;
	}

	// One language fed by one column. A header cell may list several codes: "en eng" gives two
	// entries with the same Index, so each text is stored under both.
	struct FColumn
	{
		unsigned Index;
		uint32_t Id;
	};
	TDynArray<FColumn> columns;
	int filterColumn = -1;
	int identifierColumn = -1;
	bool hasDefault = false;
	const TDynArray<FString> &header = rows[0];
	for (unsigned col = 0; col < header.Size(); col++)
	{
		const FString &cell = header[col];
		if (cell.CompareNoCase("filter") == 0)
		{
			filterColumn = int(col);
		}
		else if (cell.CompareNoCase("identifier") == 0)
		{
			identifierColumn = int(col);
		}
		else
		{
			for (const FString &code : cell.Split(" "))
			{
				if (code.CompareNoCase("default") == 0)
				{
					columns.Push({col, LANGID_Default});
					hasDefault = true;
				}
				else if (code.Length() >= 1 && code.Length() <= 3)
				{
					columns.Push({col, LowerLanguageId(code.GetText(), code.Length())});
				}
			}
		}
	}
	// Without an identifier column no row names a text.
	if (identifierColumn < 0)
	{
		return true;
	}

	for (unsigned r = 1; r < rows.Size(); r++)
	{
		const TDynArray<FString> &row = rows[r];
		// A row with an empty or missing filter cell applies to every game; otherwise one accepted
		// game in the list is enough.
		if (filterColumn >= 0 && unsigned(filterColumn) < row.Size() && !row[filterColumn].IsEmpty())
		{
			bool accepted = false;
			for (const FString &game : row[filterColumn].Split(" "))
			{
				if (GameSessionService->CheckGame(game.GetText()))
				{
					accepted = true;
					break;
				}
			}
			if (!accepted)
			{
				continue;
			}
		}
		if (unsigned(identifierColumn) >= row.Size())
		{
			continue;
		}
		FString identifier = row[identifierColumn];
		identifier.StripLeftRight();
		if (identifier.IsEmpty())
		{
			continue;
		}
		FName name(identifier.GetText());
		// A new default text makes translations from older files stale. They are removed before
		// this row's own cells are stored.
		if (hasDefault)
		{
			DeleteFromOlderFiles(fileNum, name);
		}
		for (const FColumn &column : columns)
		{
			// A row shorter than the header: its missing cells count as empty.
			if (column.Index < row.Size() && !row[column.Index].IsEmpty())
			{
				InsertString(fileNum, column.Id, name, row[column.Index]);
			}
			else
			{
				// An empty cell removes the text this language had, so look-ups fall through to
				// the next table in the order.
				DeleteString(column.Id, name);
			}
		}
	}
	return true;
}

// ---- the text form ----

void FStringTable::ParseLanguage(int fileNum, const char *text, size_t length)
{
	FScriptScanner sc;
	sc.OpenMem("LANGUAGE", text, length);
	sc.SetCMode(true);

	// The languages of the latest "[...]" header; they apply to every string until the next
	// header.
	TDynArray<uint32_t> languages;
	bool defaultSection = false;
	// Resolves the escapes of the current token by itself, so an escape cannot reach across two
	// quoted parts that are joined later.
	auto escaped = [&sc]()
	{
		FString part(sc.TokenText, size_t(sc.TokenLength));
		ProcessEscapesIn(part);
		return part;
	};

	while (sc.GetString())
	{
		if (sc.CurrentEquals("["))
		{
			languages.Clear();
			defaultSection = false;
			for (;;)
			{
				sc.MustGetString();
				if (sc.CurrentEquals("]"))
				{
					break;
				}
				size_t codeLength = size_t(sc.TokenLength);
				if (codeLength == 2 || codeLength == 3)
				{
					// Once "*" or "default" stands in the list, further codes are ignored; those
					// read before it were cleared. Both "[enu default]" and "[default enu]"
					// therefore fill only the default table.
					bool special = languages.Size() == 1 &&
					               (languages[0] == LANGID_Global || languages[0] == LANGID_Default);
					if (!special)
					{
						languages.Push(LowerLanguageId(sc.TokenText, codeLength));
					}
				}
				else if (sc.CurrentEquals("~"))
				{
					sc.ScriptMessage("Deprecated option '~' found in language list");
				}
				else if (sc.CurrentEquals("*"))
				{
					languages.Clear();
					languages.Push(LANGID_Global);
				}
				else if (codeLength == 7 && sc.CurrentEquals("default"))
				{
					languages.Clear();
					languages.Push(LANGID_Default);
					defaultSection = true;
				}
				else
				{
					sc.ScriptError(
					    "The language code must be 2 or 3 characters long.\n'%s' is %zu characters long.",
					    sc.TokenText, codeLength);
				}
			}
			continue;
		}

		if (languages.Size() == 0)
		{
			if (!sc.isText())
			{
				Printf("Skipping binary 'LANGUAGE' lump.\n");
				return;
			}
			sc.ScriptError("Found a string without a language specified.");
			continue;
		}

		// The condition covers just the one string that follows. That string is still read up to
		// its ";" when the game does not match, so the scanner stands at the next entry.
		bool skip = false;
		if (sc.CurrentEquals("$"))
		{
			sc.MustGetStringName("ifgame");
			sc.MustGetStringName("(");
			sc.MustGetString();
			skip = !GameSessionService->CheckGame(sc.TokenText);
			sc.MustGetStringName(")");
			sc.MustGetString();
		}
		FName name(sc.TokenText);
		sc.MustGetStringName("=");
		sc.MustGetString();
		FString value = escaped();
		// Quoted parts up to the ";" are joined with nothing between them: "one " "two"; gives
		// "one two".
		for (;;)
		{
			sc.MustGetString();
			if (sc.CurrentEquals(";"))
			{
				break;
			}
			value += escaped();
		}
		if (!skip)
		{
			if (defaultSection)
			{
				// Runs once, before the loop stores the new text, and clears the name from the
				// tables of all languages.
				DeleteFromOlderFiles(fileNum, name);
			}
			for (uint32_t id : languages)
			{
				InsertString(fileNum, id, name, value);
			}
		}
	}
}
