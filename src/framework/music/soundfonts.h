// The instrument data the music library's synthesisers ask for: the list of SoundFonts and patch
// sets found in the search folders, and the readers that open a font's files for the library.
// The library finds nothing itself; every file a font names is opened through one of these.
#pragma once

#include <cstdint>

#include "framework/utility/files.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

struct KMusicCustomReader;

enum
{
	SF_SF2 = 1,
	SF_GUS = 2,
	SF_WOPL = 4,
	SF_WOPN = 8,
};

// The library's reader over an engine file reader; the library owns it and closes it.
KMusicCustomReader *S_MakeMusicReader(FileReader &&reader);

class FSoundFontReader
{
public:
	virtual ~FSoundFontReader() = default;
	virtual FileReader OpenConfigFile() = 0;
	virtual FString ConfigFileName() { return BaseDirectory() + "timidity.cfg"; }
	virtual FileReader OpenFile(const char *name) = 0;
	virtual FString BaseDirectory() { return ""; }
	virtual FileReader OpenNamed(const char *name, FString &filename);
	virtual void Close() { delete this; }

	void AddSearchPath(const char *path);
	// The first search folder (latest first) in which the name opens, then the name itself.
	FileReader FindFile(const char *name, FString &fullname);
	KMusicCustomReader *MakeLibraryReader(const char *name);

	bool AllowAbsolutePaths = false;
	bool CaseSensitivePaths = false;
	TDynArray<FString> Paths;
};

// A SoundFont 2 on disk: its configuration is one line naming it.
class FSF2Reader : public FSoundFontReader
{
public:
	explicit FSF2Reader(const char *filename);
	FileReader OpenConfigFile() override;
	FileReader OpenFile(const char *name) override;

private:
	FString FileName;
	FString Config;
};

// A Timidity configuration on disk and the patches beside it.
class FPatchSetReader : public FSoundFontReader
{
public:
	explicit FPatchSetReader(const char *path);
	FileReader OpenConfigFile() override;
	FileReader OpenFile(const char *name) override;
	FString BaseDirectory() override { return BaseDir; }

	FString ConfigPath;

private:
	FString BaseDir;
};

namespace FileSys
{
	class FResourceFile;
}

// A patch set in a zip archive: its timidity.cfg and the patches it names are the archive's
// entries; names it does not hold are opened from disk.
class FZipPatReader : public FSoundFontReader
{
public:
	explicit FZipPatReader(const char *filename);
	~FZipPatReader() override;
	bool IsOpen() const { return Archive != nullptr; }
	// A patch set: more than one entry, one of them timidity.cfg.
	bool IsPatchSet() const;
	FileReader OpenConfigFile() override;
	FileReader OpenFile(const char *name) override;

private:
	FileSys::FResourceFile *Archive = nullptr;
};

// A Timidity configuration lump and the lumps beside it in the resource files.
class FLumpPatchSetReader : public FSoundFontReader
{
public:
	explicit FLumpPatchSetReader(const char *name);
	FileReader OpenConfigFile() override;
	FileReader OpenFile(const char *name) override;
	FString BaseDirectory() override { return BaseDir; }

private:
	int Lump;
	FString BaseDir;
};

struct FSoundFontInfo
{
	FString Name;     // without folder and extension
	FString FileName; // without folder
	FString Path;
	int32_t Kind;
};

class FSoundFontRegistry
{
public:
	void ScanFonts();
	// Checks one file and lists it when it is a font of a known kind and no font of its name is
	// listed yet.
	void CheckFile(const char *path);
	const FSoundFontInfo *FindFont(const char *name, int kinds) const;
	FSoundFontReader *OpenFont(const char *name, int kinds);
	const TDynArray<FSoundFontInfo> &GetList() const { return Fonts; }
	void Clear() { Fonts.Clear(); }

private:
	TDynArray<FSoundFontInfo> Fonts;
};

extern FSoundFontRegistry SoundFonts;

// The directories a relative patch-set path is tried in, in order; the last that has it wins.
extern const char *const PatchSetFolders[3];
