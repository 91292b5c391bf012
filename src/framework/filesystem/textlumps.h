// Text lumps read into the foundation's text readers: the script scanner and the string table
// belong to the foundation library, which cannot see the lump directory, so opening a lump in a
// scanner and loading the string table from the directory are functions of this library.
#pragma once

class FileSystem;
class FScriptScanner;
class FStringTable;

// FScriptScanner::Open: looks the full lump name up (a short name is tried too) and opens that
// lump; "Could not find script lump '%s'\n" (CRecoverableError) when there is none.
void OpenScannerLump(FScriptScanner &sc, const char *lumpname);
// FScriptScanner::OpenLumpNum: reads the lump whole and opens it under its full path, with its
// lump number as the scanner's LumpIndex.
void OpenScannerLumpNum(FScriptScanner &sc, int lumpnum);

// FStringTable::LoadStrings: reads every LMACROS and LANGUAGE lump of the directory into fresh
// tables, then UpdateLanguage. A script error in a lump propagates; the texts read before it stay.
void LoadStrings(FStringTable &table, FileSystem &fileSystem, const char *language);
