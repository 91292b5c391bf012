// The members of the script scanner and the string table that read lumps: they need the lump
// directory, which the foundation library cannot see, so they are defined here, beside it. The
// rest of both classes is in the foundation (utility/sc_man.cpp, utility/stringtable.cpp).
#include <climits>

#include "engineerrors.h"
#include "filesystem.h"
#include "sc_man.h"
#include "stringtable.h"

FScriptScanner::FScriptScanner(int lumpnum) : FScriptScanner()
{
	OpenLumpNum(lumpnum);
}

void FScriptScanner::Open(const char *lumpname)
{
	int lump = fileSystem.CheckNumForFullName(lumpname, true, FileSys::Global, false);
	if (lump == -1)
	{
		ThrowRecoverableError("Could not find script lump '%s'\n", lumpname);
	}
	OpenLumpNum(lump);
}

void FScriptScanner::OpenLumpNum(int lumpnum)
{
	Close();
	int length = fileSystem.GetLumpLength(lumpnum);
	if (length == INT_MAX)
	{
		// The directory clamps the sizes of members of 2 GB and more; reading one into a buffer
		// of the clamped size would overrun it.
		ThrowRecoverableError("Script lump '%s' is too large\n",
			fileSystem.GetLumpFullPath(lumpnum).GetText());
	}
	if (length > 0)
	{
		char *buffer = SourceText.AllocLockedBuffer(size_t(length));
		try
		{
			fileSystem.W_ReadFile(lumpnum, buffer);
		}
		catch (...)
		{
			SourceText.UnlockBuffer();
			SourceText = FString();
			throw;
		}
		SourceText.UnlockBuffer();
	}
	else
	{
		// Lets the directory report a lump number it does not have.
		fileSystem.W_ReadFile(lumpnum, nullptr);
	}
	SourceName = fileSystem.GetLumpFullPath(lumpnum);
	LumpIndex = lumpnum;
	BeginScript();
}

void FStringTable::LoadStrings(FileSystem &fileSystem, const char *language)
{
	Tables.Clear();
	// The search order pointed into the tables just freed.
	LookupOrder.Clear();

	int lastlump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("LMACROS", &lastlump, false)) != -1)
	{
		FileData data = fileSystem.ReadFile(lump);
		ReadMacros(static_cast<const char *>(data.data()), data.size());
	}

	try
	{
		lastlump = 0;
		while ((lump = fileSystem.FindLump("LANGUAGE", &lastlump, false)) != -1)
		{
			int fileNum = fileSystem.GetLumpFileIndex(lump);
			FileData data = fileSystem.ReadFile(lump);
			const char *text = static_cast<const char *>(data.data());
			if (!ParseLanguageCSV(fileNum, text, data.size()))
			{
				ParseLanguage(fileNum, text, data.size());
			}
		}
	}
	catch (...)
	{
		// The texts read before the error stay, and stay findable.
		UpdateLanguage(language);
		Macros.Clear();
		throw;
	}

	UpdateLanguage(language);
	Macros.Clear();
}
