// IWAD identification: parses IWADINFO, gathers candidate game-data files from the search
// directories, names each one's game (by its own IWADINFO or by the lumps it holds) and builds
// the start-up load list that FileSystem::Initialize later mounts.
#include "game/iwads.h"

#include <cerrno>
#include <filesystem>
#include <strings.h>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "framework/utility/configfile.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesearch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/console/cvars.h"
#include "framework/platform/steam.h"
#include "framework/platform/system.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/scanner.h"

// Control runs from the IwadCatalog constructor, which fills the game records, to FindIwad, which
// lets ChooseIwad do the search and then copies the chosen record's start-up values into
// StartupSettings. ChooseIwad collects directories, scans them, drops unreadable files, gives each
// candidate a Type and narrows the candidates to one pick. That Type is an index into IwadInfos,
// and -1 takes a candidate out of every later step. Identification must be finished before
// required games are resolved, since a required file may stand anywhere in FoundWads. The load
// list is touched only after a pick is certain.
FStartupInfo StartupSettings;

const char *const NoIwadMessage = "Cannot find a game IWAD (doom.wad, doom2.wad, heretic.wad, etc.).\n"
                                  "Did you install Tarvex properly? You can do either of the following:\n\n"
                                  "1. Place one or more of these wads in ~/.config/tarvex/.\n"
                                  "2. Edit your ~/.config/tarvex/tarvex.ini and add the directories of your\n"
                                  "iwads to the list beneath [IWADSearch.Directories]";

namespace
{

	// The text from the last '.', or empty.
	FString ExtensionOf(const FString &path)
	{
		long slash = path.LastIndexOf('/');
		long dot = path.LastIndexOf('.');
		// A dot in a folder name is no extension: "/home/a.b/doom2" has its last dot before its
		// last slash and gives an empty result, while "doom2.wad" gives ".wad", dot included.
		if (dot < 0 || dot < slash)
		{
			return FString();
		}
		return path.Mid(size_t(dot));
	}

	// These three extensions mark files that describe themselves. ScanDirectory takes them
	// whatever their name, and IdentifyAll sends them to IdentifyByOwnInfo instead of the lump
	// check.
	bool HasIwadExtension(const FString &path)
	{
		FString ext = ExtensionOf(path);
		return ext.CompareNoCase(".iwad") == 0 || ext.CompareNoCase(".ipk3") == 0 ||
		       ext.CompareNoCase(".ipk7") == 0;
	}

	void NormalizeDirectory(FString &dir)
	{
		dir.ReplaceCharacters('\\', '/');
		// Callers append "/" themselves, so trailing slashes go: "/games//" becomes "/games". The
		// length test keeps a bare "/" from becoming empty.
		while (dir.Length() > 1 && dir[dir.Length() - 1] == '/')
		{
			dir.Truncate(dir.Length() - 1);
		}
	}

	bool IsReadableFile(const char *path)
	{
		// A FIFO or a device named as a game file would block start-up or never end.
		FILE *f = FileSys::OpenFileStream(path, "rb");
		if (f == nullptr)
		{
			// Only a path refused for not being a regular file is reported; one that fails to open
			// for another reason leaves the list silently.
			if (errno == FileSys::NotRegularFileError)
				Printf("%s: %s\n", path, FileSys::OpenErrorText(errno));
			return false;
		}
		fclose(f);
		return FileExists(path);
	}

	// A comma-separated list of strings after "=".
	void ParseStringList(FScriptScanner &sc, TDynArray<FString> &list)
	{
		// The body runs before the comma test, so at least one string is required, and a trailing
		// comma demands another.
		do
		{
			sc.MustGetToken(TK_StringConst);
			list.Push(FString(sc.TokenText));
		} while (sc.CheckToken(','));
	}

	// The launcher runs at most once per process; after a restart the remembered choice stands.
	bool LauncherHasRun = false;

	// The choice settings belong to the main unit's CVars; read by name so that this file works
	// (with their defaults) in programs that do not register them.
	bool CVarBool(const char *name, bool fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Bool).Bool != 0 : fallback;
	}

	FString CVarString(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? FString(var->GetValueAs(CVAR_String).String) : FString();
	}

	// "rrggbb" or "rr gg bb" in hexadecimal, as 0xRRGGBB.
	uint32_t ParseColor(const char *text)
	{
		FString digits = text;
		// Removing the blanks makes both spellings one number: "A8 00 00" becomes "A80000" and
		// gives 0xA80000. The mask below keeps the low 24 bits of longer input.
		digits.RemoveChars(' ');
		return uint32_t(digits.AsULong(16) & 0xFFFFFF);
	}

} // namespace

// The result is the table position plus one, so "hexen" at index 2 gives 3. FindIwad reads 0 as
// "not set yet", which is why no name may map to it.
int StartupTypeFromName(const char *name)
{
	static const char *const types[] = {"DOOM", "HERETIC", "HEXEN", "STRIFE"};
	for (int i = 0; i < 4; i++)
	{
		if (strcasecmp(name, types[i]) == 0) return i + 1;
	}
	return 0;
}

IwadCatalog::IwadCatalog(const char *basePath, const char *optionalPath)
{
	// This file system is local to the constructor, so looking into the archives leaves the global
	// fileSystem alone. The same pattern serves both identification methods.
	FileSystem check;
	TDynArray<FString> files;
	files.Push(FString(basePath));
	if (optionalPath != nullptr && *optionalPath != 0)
	{
		files.Push(FString(optionalPath));
	}
	// An unreadable base archive mounts nothing: the catalogue stays empty, as without IWADINFO.
	if (!check.Initialize(files))
	{
		return;
	}
	int lump = check.CheckNumForFullName("IWADINFO", true);
	if (lump >= 0)
	{
		// One lump is parsed, the one the lookup returned; records of two archives are not merged.
		FileData data = check.ReadFile(lump);
		ParseIwadInfo("IWADINFO", static_cast<const char *>(data.data()), int(data.size()));
	}
}

// The keys that take one string or one number and nothing else. True when the current keyword
// was one of them and its value has been read.
static bool ParsePlainField(FScriptScanner &sc, FIWADInfo &info)
{
	// Each table pairs a keyword with the member it fills, so a new plain key needs one row here
	// and no parsing code. Keys with lists, flags or several values belong in ParseIwadBlock.
	static const struct
	{
		const char *Key;
		FString FIWADInfo::*Field;
	} strings[] = {
	    {"Name", &FIWADInfo::Name},
	    {"Autoname", &FIWADInfo::Autoname},
	    {"Config", &FIWADInfo::ConfigName},
	    {"SupportWAD", &FIWADInfo::SupportWad},
	    {"StartupSong", &FIWADInfo::StartupSong},
	    {"DiscordAppId", &FIWADInfo::DiscordAppId},
	    {"SteamAppId", &FIWADInfo::SteamAppId},
	    {"Required", &FIWADInfo::RequiredName},
	    {"Mapinfo", &FIWADInfo::MapInfo},
	};
	static const struct
	{
		const char *Key;
		int32_t FIWADInfo::*Field;
	} numbers[] = {
	    {"LoadLights", &FIWADInfo::LoadLights},
	    {"LoadBrightmaps", &FIWADInfo::LoadBrightmaps},
	    {"LoadWidescreen", &FIWADInfo::LoadWidescreen},
	};
	for (auto &field : strings)
	{
		if (sc.CurrentEquals(field.Key))
		{
			sc.MustGetToken('=');
			sc.MustGetToken(TK_StringConst);
			info.*field.Field = sc.TokenText;
			return true;
		}
	}
	for (auto &field : numbers)
	{
		if (sc.CurrentEquals(field.Key))
		{
			sc.MustGetToken('=');
			sc.MustGetValue(false);
			info.*field.Field = sc.Number;
			return true;
		}
	}
	return false;
}

void IwadCatalog::ParseIwadBlock(FScriptScanner &sc, FIWADInfo &info)
{
	sc.MustGetToken('{');
	while (!sc.CheckToken('}'))
	{
		sc.MustGetToken(TK_Identifier);
		// The plain keys are tried first. On false no token has been consumed, so the current
		// token is still the keyword that the chain below compares.
		if (ParsePlainField(sc, info))
		{
			continue;
		}
		if (sc.CurrentEquals("IWadname"))
		{
			sc.MustGetToken('=');
			sc.MustGetToken(TK_StringConst);
			info.IwadName = sc.TokenText;
			// The priority after the comma is optional and stays 0 without it. ChooseIwad uses it
			// to decide between several games that share one IwadName.
			if (sc.CheckToken(','))
			{
				sc.MustGetValue(false);
				info.IwadNamePriority = sc.Number;
			}
		}
		else if (sc.CurrentEquals("Game"))
		{
			sc.MustGetToken('=');
			sc.MustGetToken(TK_StringConst);
			static const char *const games[] = {"Doom", "Heretic", "Hexen", "Strife", "Chex", nullptr};
			static const int32_t gameTypes[] = {1, 2, 4, 8, 16};
			// The index links the two tables, so their order must agree: "Hexen" at index 2 gives
			// 4. The closing nullptr belongs to the name table alone.
			int index = sc.MustFindInTable(games);
			info.GameType = gameTypes[index];
		}
		else if (sc.CurrentEquals("StartupType"))
		{
			sc.MustGetToken('=');
			sc.MustGetToken(TK_StringConst);
			info.StartupType = StartupTypeFromName(sc.TokenText);
		}
		else if (sc.CurrentEquals("Compatibility"))
		{
			sc.MustGetToken('=');
			static const char *const words[] = {"Shareware", "Extended",       "Teaser2",
			                                    "Shorttex",  "Stairs",         "Poly1",
			                                    "Poly2",     "nosectionmerge", nullptr};
			static const uint32_t bits[] = {GI_SHAREWARE,      GI_COMPATEXTENDED, GI_COMPATTEASER2,
			                                GI_COMPATSHORTTEX, GI_COMPATSTAIRS,   GI_COMPATPOLY1,
			                                GI_COMPATPOLY2,    GI_NOSECTIONMERGE};
			do
			{
				sc.MustGetToken(TK_StringConst);
				// Words add up by OR: "Shorttex", "Stairs" gives 16 | 32 = 48. Both tables must
				// keep the same order, since the word's index selects the bit.
				info.Flags |= bits[sc.MustFindInTable(words)];
			} while (sc.CheckToken(','));
		}
		else if (sc.CurrentEquals("IgnoreTitlePatches"))
		{
			sc.MustGetToken('=');
			sc.MustGetValue(false);
			if (sc.Number != 0)
			{
				info.Flags |= GI_IGNORETITLEPATCHES;
			}
			else
			{
				// A zero clears the bit, so a later IgnoreTitlePatches in the same block overrides
				// an earlier one, unlike the Compatibility words, which can only add bits.
				info.Flags &= ~uint32_t(GI_IGNORETITLEPATCHES);
			}
		}
		else if (sc.CurrentEquals("Load"))
		{
			sc.MustGetToken('=');
			ParseStringList(sc, info.Load);
		}
		else if (sc.CurrentEquals("MustContain"))
		{
			sc.MustGetToken('=');
			ParseStringList(sc, info.MustContain);
		}
		else if (sc.CurrentEquals("BannerColors"))
		{
			sc.MustGetToken('=');
			sc.MustGetToken(TK_StringConst);
			info.ForegroundColor = ParseColor(sc.TokenText);
			sc.MustGetToken(',');
			sc.MustGetToken(TK_StringConst);
			info.BackgroundColor = ParseColor(sc.TokenText);
		}
		else if (sc.CurrentEquals("NoKeyboardCheats"))
		{
			// This keyword and SkipBexStringsIfLanguage are switched on by being present. They
			// read no "=" or value, so whatever follows must be the next keyword or the closing
			// brace.
			info.NoKeyboardCheats = true;
		}
		else if (sc.CurrentEquals("SkipBexStringsIfLanguage"))
		{
			info.SkipBexStringsIfLanguage = true;
		}
		else if (sc.CurrentEquals("DeleteLumps"))
		{
			sc.MustGetToken('=');
			ParseStringList(sc, info.DeleteLumps);
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
	// The default is set after the whole block has been read, so a parsed record always leaves
	// with a MapInfo name.
	if (info.MapInfo.IsEmpty())
	{
		info.MapInfo = "mapinfo/mindefaults.txt";
	}
}

void IwadCatalog::ParseIwadInfo(const char *lumpName, const char *text, int length, FIWADInfo *single)
{
	FScriptScanner sc;
	// A negative length is read as an empty text; without the test the conversion to size_t would
	// turn it into a huge one.
	sc.OpenMem(lumpName, text, length < 0 ? 0 : size_t(length));
	sc.SetCMode(true);
	bool haveRecord = false;
	while (sc.GetToken())
	{
		if (sc.TokenKind == TK_Identifier && sc.CurrentEquals("IWAD"))
		{
			if (single != nullptr)
			{
				// In single mode a second record ends the parse with a message and the first one
				// stands. NAMES and ORDER are catalogue keywords only and end in the unknown
				// keyword error here.
				if (haveRecord)
				{
					sc.ScriptMessage("Multiple IWAD records ignored");
					return;
				}
				ParseIwadBlock(sc, *single);
				haveRecord = true;
			}
			else
			{
				FIWADInfo info;
				ParseIwadBlock(sc, info);
				IwadInfos.Push(std::move(info));
			}
		}
		else if (single == nullptr && sc.TokenKind == TK_Identifier && sc.CurrentEquals("NAMES"))
		{
			sc.MustGetToken('{');
			// Each NAMES block opens with an empty entry, which ScanDirectory has to skip when it
			// compares file names.
			IwadNames.Push(FString());
			while (!sc.CheckToken('}'))
			{
				sc.MustGetToken(TK_StringConst);
				IwadNames.Push(FString(sc.TokenText));
			}
		}
		else if (single == nullptr && sc.TokenKind == TK_Identifier && sc.CurrentEquals("ORDER"))
		{
			sc.MustGetToken('{');
			while (!sc.CheckToken('}'))
			{
				sc.MustGetToken(TK_StringConst);
				IwadOrder.Push(FString(sc.TokenText));
			}
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
}

void IwadCatalog::CollectSearchDirectories(FConfigFile *config)
{
	// The paths are rebuilt from nothing, and their order is a precedence: FindInSearchDirectories
	// returns the first hit, so the configured directories win over the Steam ones.
	SearchPaths.Clear();
	if (config != nullptr && config->SelectSection("IWADSearch.Directories"))
	{
		const char *key;
		const char *value;
		while (config->NextEntry(key, value))
		{
			if (strcasecmp(key, "Path") == 0)
			{
				FString dir = ExpandPath(value);
				if (!dir.IsEmpty())
				{
					NormalizeDirectory(dir);
					SearchPaths.Push(dir);
				}
			}
		}
	}
	TDynArray<FString> steam = I_GetSteamPaths();
	for (unsigned i = 0; i < steam.Size(); i++)
	{
		FString dir = steam[i];
		NormalizeDirectory(dir);
		SearchPaths.Push(dir);
	}
}

void IwadCatalog::AddCandidate(const FString &path)
{
	IwadCandidate candidate;
	candidate.Path = path;
	FoundWads.Push(candidate);
}

void IwadCatalog::ScanDirectory(const char *directory)
{
	std::error_code ec;
	std::filesystem::directory_iterator it(directory, ec);
	// A directory that is missing or cannot be opened is normal for a configured list and is
	// passed over without a message.
	if (ec)
	{
		return;
	}
	for (const auto &entry : it)
	{
		std::error_code fec;
		if (!entry.is_regular_file(fec))
		{
			continue;
		}
		FString name = entry.path().filename().string().c_str();
		FString full = FString(directory) + "/" + name;
		if (HasIwadExtension(name))
		{
			AddCandidate(full);
		}
		for (unsigned i = 0; i < IwadNames.Size(); i++)
		{
			// The names are compared without regard to case, so DOOM2.WAD is found under
			// "doom2.wad". The break below keeps a name listed twice from adding the file twice in
			// this loop.
			if (!IwadNames[i].IsEmpty() && name.CompareNoCase(IwadNames[i].GetText()) == 0)
			{
				AddCandidate(full);
				break;
			}
		}
	}
}

namespace
{
	// A name as the case-blind comparison of the names sees it: ASCII letters folded, every other
	// byte as it is.
	std::string FoldedName(const char *name)
	{
		std::string folded(name);
		for (char &c : folded)
		{
			if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
		}
		return folded;
	}
} // namespace

// Builds one bit mask per game, where bit j means that the game's j-th MustContain name was seen
// in the file. The first game with a complete mask wins, so a record whose names are a subset of
// another's must stand after it in IWADINFO.
int IwadCatalog::IdentifyByContent(const char *path)
{
	FileSystem check;
	if (!check.InitializeSingleFile(path))
	{
		return -1;
	}
	// The masks are sized anew for each file because IdentifyByOwnInfo may have added a record
	// since the last call, and cleared because the array is reused from file to file.
	FoundNameMasks.Resize(IwadInfos.Size());
	for (unsigned i = 0; i < FoundNameMasks.Size(); i++)
	{
		FoundNameMasks[i] = 0;
	}
	// Every lump of every file found is checked against every name of every game: looked up in
	// one table of the names instead of compared with each, a few milliseconds a start-up less
	// where several game files are installed.
	struct NameBit
	{
		unsigned Info, Bit;
	};
	std::unordered_map<std::string, std::vector<NameBit>> wanted;
	for (unsigned i = 0; i < IwadInfos.Size(); i++)
	{
		const TDynArray<FString> &names = IwadInfos[i].MustContain;
		for (unsigned j = 0; j < names.Size() && j < 32; j++)
		{
			// Several games may ask for the same lump, so a name leads to a list of bits. Keys are
			// folded here and names again before lookup; both sides must use FoldedName or matches
			// are lost.
			wanted[FoldedName(names[j].GetText())].push_back({i, j});
		}
	}
	auto mark = [&](const std::string &name)
	{
		auto found = wanted.find(name);
		if (found == wanted.end()) return;
		for (const NameBit &bit : found->second)
		{
			FoundNameMasks[bit.Info] |= 1u << bit.Bit;
		}
	};
	for (uint32_t lump = 0; lump < check.NumEntries; lump++)
	{
		const std::string shortName = FoldedName(check.GetShortName(int(lump)));
		mark(shortName);
		FString fullName = check.GetLumpFullName(int(lump), false);
		FString mapName;
		if (fullName.Length() >= 5 && fullName.Left(5).CompareNoCase("maps/") == 0)
		{
			// A map stored as a file counts under its map name: "maps/map01.wad" loses five
			// characters and everything from the first dot, which leaves "map01" and satisfies a
			// MustContain entry "MAP01".
			mapName = fullName.Mid(5);
			long dot = mapName.IndexOf('.');
			if (dot >= 0)
			{
				mapName.Truncate(size_t(dot));
			}
		}
		if (!mapName.IsEmpty())
		{
			const std::string folded = FoldedName(mapName.GetText());
			// When the short name is already the map name, its bits were set above and a second
			// lookup would change nothing.
			if (folded != shortName) mark(folded);
		}
	}
	for (unsigned i = 0; i < IwadInfos.Size(); i++)
	{
		// The shift wraps at 32 names, as the mask is one word wide.
		uint32_t full = (1u << (IwadInfos[i].MustContain.Size() % 32)) - 1u;
		// For three required names the complete mask is (1 << 3) - 1 = 7. A file holding only the
		// first and third has 5 and does not match.
		if (FoundNameMasks[i] == full)
		{
			DebugPrintf(1, "Identified %s as %s\n", path, IwadInfos[i].Name.GetText());
			return int(i);
		}
	}
	return -1;
}

int IwadCatalog::IdentifyByOwnInfo(const char *path)
{
	FileSystem check;
	if (!check.InitializeSingleFile(path))
	{
		Printf("\x1cG%s: Unable to open as resource file.\nFile has been removed from the list of IWADs\n",
		       path);
		return -1;
	}
	int lump = check.CheckNumForFullName("IWADINFO", true);
	if (lump < 0)
	{
		Printf("\x1cG%s: Unable to find IWADINFO\nFile has been removed from the list of IWADs\n", path);
		return -1;
	}
	// The record is parsed into a local, so a script error halfway through leaves the catalogue
	// unchanged. The error costs this one file its place; in the constructor it would be passed on
	// to the caller.
	FIWADInfo info;
	try
	{
		FileData data = check.ReadFile(lump);
		ParseIwadInfo(path, static_cast<const char *>(data.data()), int(data.size()), &info);
	}
	catch (const CRecoverableError &err)
	{
		Printf("\x1cG%s: %s\nFile has been removed from the list of IWADs\n", path, err.what());
		return -1;
	}
	for (unsigned i = 0; i < IwadInfos.Size(); i++)
	{
		// When the catalogue already has a game of this name, its record is used and the file's
		// own is discarded.
		if (IwadInfos[i].Name == info.Name)
		{
			return int(i);
		}
	}
	// The name is copied into the order before the record is moved from, since the move may empty
	// it. A game added this way therefore ranks behind those already in ORDER.
	IwadOrder.Push(info.Name);
	IwadInfos.Push(std::move(info));
	return int(IwadInfos.Size() - 1);
}

void IwadCatalog::IdentifyAll()
{
	for (unsigned i = 0; i < FoundWads.Size(); i++)
	{
		if (HasIwadExtension(FoundWads[i].Path))
		{
			FoundWads[i].Type = IdentifyByOwnInfo(FoundWads[i].Path.GetText());
		}
		else
		{
			FoundWads[i].Type = IdentifyByContent(FoundWads[i].Path.GetText());
		}
	}
}

FString IwadCatalog::FindInSearchDirectories(const char *fileName) const
{
	for (unsigned i = 0; i < SearchPaths.Size(); i++)
	{
		FString path = SearchPaths[i] + "/" + fileName;
		if (FileExists(path.GetText()))
		{
			return path;
		}
	}
	return FString();
}

int IwadCatalog::ChooseIwad(TDynArray<FString> &files, const char *iwadOption, const char *requestedIwadName,
                            const char *basePath, const char *optionalPath, FConfigFile *config)
{
	CollectSearchDirectories(config);
	for (unsigned i = 0; i < SearchPaths.Size(); i++)
	{
		ScanDirectory(SearchPaths[i].GetText());
	}

	// Candidates from this index on come from the "-iwad" option, those before it from the
	// directory scan. The option is served first below by starting the search here.
	unsigned firstOptionCandidate = FoundWads.Size();
	bool haveOption = iwadOption != nullptr && *iwadOption != 0;
	if (haveOption)
	{
		FString custom = iwadOption;
		custom.ReplaceCharacters('\\', '/');
		bool hasExtension = !ExtensionOf(custom).IsEmpty();
		static const char *const extensions[] = {".wad", ".pk3", ".iwad", ".ipk3", ".ipk7"};
		// Without an extension each one is tried in turn, so "doom2" is looked for as "doom2.wad"
		// in all directories before "doom2.pk3" is. The first extension that finds anything ends
		// the search. A relative name is looked up under the search directories only.
		for (const char *ext : extensions)
		{
			FString name = hasExtension ? custom : custom + ext;
			unsigned before = FoundWads.Size();
			if (name[0] == '/')
			{
				if (FileExists(name.GetText()))
				{
					AddCandidate(name);
				}
			}
			else
			{
				for (unsigned i = 0; i < SearchPaths.Size(); i++)
				{
					FString path = FString::MakeFormatted("%s/%s", SearchPaths[i].GetText(), name.GetText());
					if (FileExists(path.GetText()))
					{
						AddCandidate(path);
					}
				}
			}
			if (FoundWads.Size() > before)
			{
				break;
			}
		}
	}

	// Drop what cannot be read, keeping the "-iwad" candidates' starting point in step.
	for (unsigned i = FoundWads.Size(); i-- > 0;)
	{
		// Going backwards keeps the indices still to be visited valid after a deletion. With the
		// option's candidates starting at 5, deleting entry 2 moves them to 4, and the marker
		// follows.
		if (!IsReadableFile(FoundWads[i].Path.GetText()))
		{
			FoundWads.Delete(i);
			if (i < firstOptionCandidate)
			{
				firstOptionCandidate--;
			}
		}
	}
	IdentifyAll();

	for (unsigned i = 0; i < FoundWads.Size(); i++)
	{
		if (FoundWads[i].Type < 0)
		{
			continue;
		}
		// A game that needs another one takes the path of the first candidate identified as that
		// game. If there is none, its Type becomes -1, so it can neither be offered nor loaded.
		const FString &required = IwadInfos[FoundWads[i].Type].RequiredName;
		if (required.IsEmpty())
		{
			continue;
		}
		bool found = false;
		for (unsigned j = 0; j < FoundWads.Size(); j++)
		{
			if (FoundWads[j].Type >= 0 && IwadInfos[FoundWads[j].Type].Name == required)
			{
				FoundWads[i].RequiredPath = FoundWads[j].Path;
				found = true;
				break;
			}
		}
		if (!found)
		{
			FoundWads[i].Type = -1;
		}
	}

	TDynArray<IwadCandidate> picks;
	bool explicitChoice = false;
	// One identified file is enough, even if the option matched in several directories. If none is
	// identified, the choice falls through to the requested name and then to all games found.
	for (unsigned i = firstOptionCandidate; i < FoundWads.Size(); i++)
	{
		if (FoundWads[i].Type >= 0)
		{
			picks.Push(FoundWads[i]);
			break;
		}
	}
	if (picks.Size() == 0 && requestedIwadName != nullptr && *requestedIwadName != 0)
	{
		int bestPriority = INT32_MIN;
		for (unsigned i = 0; i < FoundWads.Size(); i++)
		{
			int type = FoundWads[i].Type;
			// The comparison is strict, so among equal priorities the file found first stays:
			// priorities 0, 5, 5 select the second file. Clearing picks keeps it at one entry.
			if (type >= 0 && IwadInfos[type].IwadName.CompareNoCase(requestedIwadName) == 0 &&
			    IwadInfos[type].IwadNamePriority > bestPriority)
			{
				bestPriority = IwadInfos[type].IwadNamePriority;
				picks.Clear();
				picks.Push(FoundWads[i]);
				explicitChoice = true;
			}
		}
	}
	if (picks.Size() == 0)
	{
		// Works on a copy, since entries are removed while they are sorted. For each name in ORDER
		// the first file is offered and further copies of that game are dropped; games without a
		// place in ORDER follow in the order found.
		TDynArray<IwadCandidate> remaining = FoundWads;
		for (unsigned o = 0; o < IwadOrder.Size(); o++)
		{
			bool taken = false;
			for (unsigned i = 0; i < remaining.Size();)
			{
				int type = remaining[i].Type;
				if (type >= 0 && IwadInfos[type].Name == IwadOrder[o])
				{
					if (!taken)
					{
						picks.Push(remaining[i]);
						taken = true;
					}
					remaining.Delete(i);
				}
				else
				{
					i++;
				}
			}
		}
		for (unsigned i = 0; i < remaining.Size(); i++)
		{
			if (remaining[i].Type >= 0)
			{
				picks.Push(remaining[i]);
			}
		}
	}
	if (picks.Size() == 0)
	{
		ThrowFatalError("%s", NoIwadMessage);
	}

	unsigned pick = 0;
	bool queryIwad = CVarBool("queryiwad", true);
	// Several picks always need a decision. A single one is still shown when queryiwad is on,
	// unless "-iwad" was given or the name request selected it.
	if (picks.Size() > 1 || (queryIwad && !haveOption && !explicitChoice))
	{
		FString defaultName = CVarString("defaultiwad");
		int defaultIndex = 0;
		for (unsigned i = 0; i < picks.Size(); i++)
		{
			if (IwadInfos[picks[i].Type].Name.CompareNoCase(defaultName.GetText()) == 0)
			{
				defaultIndex = int(i);
				break;
			}
		}
		if (LauncherHasRun)
		{
			// After a restart nobody is asked again: the game stored in defaultiwad is taken, or
			// the first pick when that name is not among them.
			pick = unsigned(defaultIndex);
		}
		else
		{
			// Packs the four settings into bits that the launcher may change and that are unpacked
			// in the same places below. The defaults give 0 | 2 | 4 | 8 = 14; the first bit has
			// the opposite sense, as it disables loading.
			int flags = (CVarBool("disableautoload", false) ? 1 : 0) |
			            (CVarBool("autoloadlights", true) ? 2 : 0) |
			            (CVarBool("autoloadbrightmaps", true) ? 4 : 0) |
			            (CVarBool("autoloadwidescreen", true) ? 8 : 0);
			FString extraArgs;
			TDynArray<WadStuff> wads;
			for (unsigned i = 0; i < picks.Size(); i++)
			{
				// The launcher shows the file's name without its folder and extension.
				wads.Push({PathFileBase(picks[i].Path.GetText()), IwadInfos[picks[i].Type].Name});
			}
			// The result is an index into picks, so wads must be filled in the same order. Its
			// first element exists because an empty picks has already thrown.
			int result = I_PickGame(&wads[0], int(wads.Size()), queryIwad, defaultIndex, &flags, &extraArgs);
			if (result < 0 || unsigned(result) >= picks.Size())
			{
				// Leaving here keeps the caller's list, the CVars and LauncherHasRun as they were,
				// so a later call can ask again.
				return -1;
			}
			extraArgs.StripLeftRight();
			if (!extraArgs.IsEmpty())
			{
				ProgramArgs.InsertArgsText(extraArgs);
			}
			C_SetCVarFromString("disableautoload", (flags & 1) ? "true" : "false");
			C_SetCVarFromString("autoloadlights", (flags & 2) ? "true" : "false");
			C_SetCVarFromString("autoloadbrightmaps", (flags & 4) ? "true" : "false");
			C_SetCVarFromString("autoloadwidescreen", (flags & 8) ? "true" : "false");
			pick = unsigned(result);
			// This is the name the restart branch above searches for, which is how the choice
			// survives.
			C_SetCVarFromString("defaultiwad", IwadInfos[picks[pick].Type].Name.GetText());
			LauncherHasRun = true;
		}
	}
	const IwadCandidate &chosen = picks[pick];
	const FIWADInfo &info = IwadInfos[chosen.Type];

	files.Clear();
	AddFileToLoadList(files, basePath, true, -1, config);
	bool haveOptional = optionalPath != nullptr && *optionalPath != 0;
	if (haveOptional)
	{
		AddFileToLoadList(files, optionalPath, true, -1, config);
	}
	// The numbers count one list entry per added archive. With an optional archive and a required
	// game the list is base 0, optional 1, required 2, chosen 3, so the first IWAD file is 2 and
	// the last is 3.
	fileSystem.IwadFirstFile = haveOptional ? 2 : 1;
	int lastFile = fileSystem.IwadFirstFile;
	if (!chosen.RequiredPath.IsEmpty())
	{
		AddFileToLoadList(files, chosen.RequiredPath.GetText(), true, -1, config);
		lastFile++;
	}
	AddFileToLoadList(files, chosen.Path.GetText(), true, -1, config);
	fileSystem.IwadLastFile = lastFile;

	if (!info.SupportWad.IsEmpty())
	{
		FString support = FindInSearchDirectories(info.SupportWad.GetText());
		// A support archive that is in none of the directories is left out without a message, and
		// the game starts without it.
		if (!support.IsEmpty())
		{
			AddFileToLoadList(files, support.GetText(), true, -1, config);
		}
	}
	// The slash is kept, so entries can be appended directly: "/games/doom2.wad" gives "/games/".
	FString iwadDir = chosen.Path.Left(size_t(chosen.Path.LastIndexOf('/') + 1));
	for (unsigned i = 0; i < info.Load.Size(); i++)
	{
		const FString &entry = info.Load[i];
		// A leading colon sends the name, without the colon, through the general file search, and
		// a miss is skipped. Other entries are taken relative to the chosen IWAD's own folder.
		if (entry[0] == ':')
		{
			const char *found = FindFileInSearchPath(entry.GetText() + 1, nullptr, false, config);
			if (found != nullptr)
			{
				AddFileToLoadList(files, found, true, -1, config);
			}
		}
		else
		{
			AddFileToLoadList(files, (iwadDir + entry).GetText(), true, -1, config);
		}
	}
	return chosen.Type;
}

// Values already in StartupSettings win over the record, with an empty string, 0 or -1 meaning
// unset. The settings outlive the call, so a second call keeps what the first one filled in unless
// they are reset between. The returned pointer refers into IwadInfos and holds only while the
// catalogue lives and gains no record.
const FIWADInfo *IwadCatalog::FindIwad(TDynArray<FString> &files, const char *iwadOption,
                                       const char *requestedIwadName, const char *basePath,
                                       const char *optionalPath, FConfigFile *config)
{
	int index = ChooseIwad(files, iwadOption, requestedIwadName, basePath, optionalPath, config);
	if (index < 0)
	{
		return nullptr;
	}
	const FIWADInfo &info = IwadInfos[index];
	FStartupInfo &s = StartupSettings;
	if (s.Name.IsEmpty())
	{
		s.Name = info.Name;
	}
	// The two colours count as a pair: setting either one beforehand keeps the record's colours
	// out of both.
	if (s.FgColor == 0 && s.BkColor == 0)
	{
		s.FgColor = info.ForegroundColor;
		s.BkColor = info.BackgroundColor;
	}
	if (s.LoadWidescreen == -1)
	{
		s.LoadWidescreen = info.LoadWidescreen;
	}
	if (s.LoadLights == -1)
	{
		s.LoadLights = info.LoadLights;
	}
	if (s.LoadBrightmaps == -1)
	{
		s.LoadBrightmaps = info.LoadBrightmaps;
	}
	if (s.Type == 0)
	{
		s.Type = info.StartupType;
	}
	if (s.Song.IsEmpty())
	{
		s.Song = info.StartupSong;
	}
	if (s.DiscordAppId.IsEmpty())
	{
		s.DiscordAppId = info.DiscordAppId;
	}
	if (s.SteamAppId.IsEmpty())
	{
		s.SteamAppId = info.SteamAppId;
	}
	return &info;
}
