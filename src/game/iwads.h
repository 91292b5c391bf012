// IWAD identification: the IWADINFO descriptions of the supported games, the search of the IWAD
// directories, identification of each candidate file, and the filling of the start-up load list
// (base archive, the IWAD with what it requires, its support archive and extra loads).
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FConfigFile;

// One game description, as an IWADINFO "IWAD" block gives it.
struct FIWADInfo
{
	FString Name;
	FString Autoname;
	FString IwadName;
	FString SupportWad;
	int32_t IwadNamePriority = 0;
	FString ConfigName;
	FString RequiredName;
	uint32_t ForegroundColor = 0;
	uint32_t BackgroundColor = 0xC0C0C0;
	FString StartupSong;
	int32_t GameType = 1;
	int32_t StartupType = 0;
	FString MapInfo;
	bool NoKeyboardCheats = false;
	bool SkipBexStringsIfLanguage = false;
	uint32_t Flags = 0;
	TDynArray<FString> Load;
	TDynArray<FString> MustContain;
	TDynArray<FString> DeleteLumps;
	int32_t LoadWidescreen = -1;
	int32_t LoadBrightmaps = -1;
	int32_t LoadLights = -1;
	FString DiscordAppId;
	FString SteamAppId;
};

// The GAMEINFO flag bits IWADINFO can set.
enum
{
	GI_SHAREWARE = 2,
	GI_COMPATEXTENDED = 4,
	GI_COMPATTEASER2 = 8,
	GI_COMPATSHORTTEX = 16,
	GI_COMPATSTAIRS = 32,
	GI_COMPATPOLY1 = 64,
	GI_COMPATPOLY2 = 128,
	GI_IGNORETITLEPATCHES = 512,
	GI_NOSECTIONMERGE = 1024,
};

struct IwadCandidate
{
	FString Path;
	FString RequiredPath;
	int32_t Type = -1;
};

// What the chosen IWAD tells the rest of start-up; FindIwad fills only what is still unset.
struct FStartupInfo
{
	FString Name;
	uint32_t FgColor = 0;
	uint32_t BkColor = 0;
	int32_t LoadWidescreen = -1;
	int32_t LoadLights = -1;
	int32_t LoadBrightmaps = -1;
	int32_t Type = 0;
	FString Song;
	FString DiscordAppId;
	FString SteamAppId;
};
extern FStartupInfo StartupSettings;

// FStartupInfo::Type of a start-up type name ("DOOM", "HERETIC", "HEXEN", "STRIFE", any case): 1 to 4,
// 0 for any other name.
int StartupTypeFromName(const char *name);

class IwadCatalog
{
public:
	TDynArray<FIWADInfo> IwadInfos;
	TDynArray<FString> IwadNames;
	TDynArray<FString> SearchPaths;
	TDynArray<FString> IwadOrder;
	TDynArray<IwadCandidate> FoundWads;
	TDynArray<uint32_t> FoundNameMasks;

	// An empty catalogue; fill it with ParseIwadInfo.
	IwadCatalog() = default;
	// Reads the "IWADINFO" lump of the base archive (and the optional second archive). A script
	// error in it is thrown; a missing lump leaves the catalogue empty.
	IwadCatalog(const char *basePath, const char *optionalPath);

	// Catalogue mode when `single` is null: every record is appended, NAMES and ORDER are read.
	// Single mode fills `single` with the first record only.
	void ParseIwadInfo(const char *lumpName, const char *text, int length, FIWADInfo *single = nullptr);

	// The "Path" entries of [IWADSearch.Directories] (config may be null), then the Steam folders.
	void CollectSearchDirectories(FConfigFile *config);
	void ScanDirectory(const char *directory);
	void IdentifyAll();
	int IdentifyByContent(const char *path);
	int IdentifyByOwnInfo(const char *path);
	FString FindInSearchDirectories(const char *fileName) const;

	// Chooses the game and fills `files`; -1 when the choice was cancelled. Throws the fatal
	// "Cannot find a game IWAD" error when no candidate is identified. `iwadOption` is the
	// "-iwad" value or null.
	int ChooseIwad(TDynArray<FString> &files, const char *iwadOption, const char *requestedIwadName,
	               const char *basePath, const char *optionalPath, FConfigFile *config);
	const FIWADInfo *FindIwad(TDynArray<FString> &files, const char *iwadOption,
	                          const char *requestedIwadName, const char *basePath, const char *optionalPath,
	                          FConfigFile *config);

private:
	void ParseIwadBlock(class FScriptScanner &sc, FIWADInfo &info);
	void AddCandidate(const FString &path);
};

// The fatal message of a start without any game data.
extern const char *const NoIwadMessage;
