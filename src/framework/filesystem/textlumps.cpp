// Opening lumps in the script scanner and loading the string table from the lump directory.
// Both classes are the foundation's (utility/scanner.cpp, utility/stringtable.cpp); what needs
// the directory is here, beside it.
#include "framework/filesystem/textlumps.h"

#include <climits>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/scanner.h"
#include "framework/utility/stringtable.h"

void OpenScannerLump(FScriptScanner &sc, const char *lumpname)
{
	int lump = fileSystem.CheckNumForFullName(lumpname, true, FileSys::Global, false);
	if (lump == -1)
	{
		ThrowRecoverableError("Could not find script lump '%s'\n", lumpname);
	}
	OpenScannerLumpNum(sc, lump);
}

void OpenScannerLumpNum(FScriptScanner &sc, int lumpnum)
{
	sc.Close();
	int length = fileSystem.GetLumpLength(lumpnum);
	if (length == INT_MAX)
	{
		// The directory clamps the sizes of members of 2 GB and more; reading one into a buffer
		// of the clamped size would overrun it.
		ThrowRecoverableError("Script lump '%s' is too large\n",
		                      fileSystem.GetLumpFullPath(lumpnum).GetText());
	}
	FString text;
	if (length > 0)
	{
		char *buffer = text.AllocLockedBuffer(size_t(length));
		try
		{
			fileSystem.W_ReadFile(lumpnum, buffer);
		}
		catch (...)
		{
			text.UnlockBuffer();
			throw;
		}
		text.UnlockBuffer();
	}
	else
	{
		// Lets the directory report a lump number it does not have.
		fileSystem.W_ReadFile(lumpnum, nullptr);
	}
	sc.OpenString(fileSystem.GetLumpFullPath(lumpnum).GetText(), text, lumpnum);
}

void LoadStrings(FStringTable &table, FileSystem &fileSystem, const char *language)
{
	table.Tables.Clear();
	// The search order pointed into the tables just freed.
	table.LookupOrder.Clear();

	int lastlump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("LMACROS", &lastlump, false)) != -1)
	{
		FileData data = fileSystem.ReadFile(lump);
		table.ReadMacros(static_cast<const char *>(data.data()), data.size());
	}

	try
	{
		lastlump = 0;
		while ((lump = fileSystem.FindLump("LANGUAGE", &lastlump, false)) != -1)
		{
			int fileNum = fileSystem.GetLumpFileIndex(lump);
			FileData data = fileSystem.ReadFile(lump);
			const char *text = static_cast<const char *>(data.data());
			if (!table.ParseLanguageCSV(fileNum, text, data.size()))
			{
				table.ParseLanguage(fileNum, text, data.size());
			}
		}
	}
	catch (...)
	{
		// The texts read before the error stay, and stay findable.
		table.UpdateLanguage(language);
		table.Macros.Clear();
		throw;
	}

	table.UpdateLanguage(language);
	table.Macros.Clear();
}
