// libFuzzer harness for the string table: the input is an LMACROS text, then after a zero byte a
// LANGUAGE text and after another a LANGUAGE spreadsheet; the macros are read, both texts are read
// into the tables (every text expands the macros it uses), and each language's strings are
// looked up in every variant as the game would. Script errors may be raised; nothing may crash,
// hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/utility/engineerrors.h"
#include "framework/utility/stringtable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string input(reinterpret_cast<const char *>(data), size);
	const size_t first = input.find('\0');
	const std::string macros = input.substr(0, first);
	const std::string rest = first == std::string::npos ? std::string() : input.substr(first + 1);
	const size_t second = rest.find('\0');
	const std::string text = rest.substr(0, second);
	const std::string sheet = second == std::string::npos ? std::string() : rest.substr(second + 1);
	FStringTable table;
	try
	{
		table.ReadMacros(macros.data(), macros.size());
		table.ParseLanguage(1, text.data(), text.size());
	}
	catch (const CRecoverableError &)
	{
	}
	try
	{
		table.ParseLanguageCSV(2, sheet.data(), sheet.size());
	}
	catch (const CRecoverableError &)
	{
	}
	for (const char *language : {"enu", "en", "de", "fr"})
	{
		table.UpdateLanguage(language);
		for (const FStringTable::FLookupEntry &entry : table.LookupOrder)
		{
			TMapIterator<FName, FLocalizedText> it(*entry.Table);
			TMapIterator<FName, FLocalizedText>::Pair *pair;
			while (it.Next(pair))
				for (int variant = 0; variant < 4; variant++)
					table.FindString(pair->Key.GetChars(), nullptr, variant);
		}
	}
	return 0;
}
