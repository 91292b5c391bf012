// The GAMEINFO reader, run by D_EngineMain on the user's files before the IWAD is chosen.
#include "game/gameinfolump.h"

#include <cstdint>

#include "framework/console/cvars.h"
#include "game/iwads.h"
#include "game/enginemain.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"

// Walks the text as a run of "key = value" entries, in whatever order they come and with keys
// matched regardless of case. A repeated key overwrites its earlier value, while repeated LOAD
// entries add up.
FString D_ParseGameInfo(const char *lumpName, const char *text, size_t length, const char *resourceFileName,
                        TDynArray<FString> &loadFiles)
{
	FString iwad;
	FString folder = resourceFileName != nullptr ? resourceFileName : "";
	// The folder part of the path: "mods/pack.wad" gives "mods/". A path with neither separator
	// leaves the folder empty, and LOAD names are then passed on as written.
	long cut = folder.LastIndexOf('/');
	if (cut < 0) cut = folder.LastIndexOf(':');
	bool haveFolder = cut >= 0;
	folder = haveFolder ? folder.Left(cut) + "/" : FString();

	FScriptScanner sc;
	sc.OpenMem(lumpName, text, length);
	// A reference to the shared settings, written as each key is read: an error thrown halfway
	// leaves the earlier keys applied.
	FStartupInfo &settings = StartupSettings;
	while (sc.GetToken())
	{
		sc.RequireToken(TK_Identifier);
		FString key = sc.TokenText;
		sc.MustGetToken('=');
		if (key.CompareNoCase("IWAD") == 0)
		{
			sc.MustGetString();
			iwad = sc.TokenText;
		}
		else if (key.CompareNoCase("LOAD") == 0)
		{
			do
			{
				sc.MustGetString();
				// An add-on names files the way the user's "-file" does. A downloaded mod must
				// not reach the rest of the disk: no absolute paths, no way up out of its folder.
				FString name = sc.TokenText;
				name.ReplaceCharacters('\\', '/');
				// With a slash at both ends one search finds ".." as a whole component anywhere:
				// "../a" becomes "/../a/" and is refused, "a..b" becomes "/a..b/" and passes.
				// Backslashes must be turned first, or "..\a" would slip by.
				FString padded = "/" + name + "/";
				if (name.IsEmpty() || name[0] == '/' || padded.IndexOf("/../") >= 0)
				{
					Printf("\x1cG%s: GAMEINFO LOAD entry \"%s\" refused: only files inside the add-on's "
					       "folder or the search directories can be loaded\n",
					       resourceFileName != nullptr ? resourceFileName : lumpName, sc.TokenText);
					// In a do-while this jumps to the comma test, so the names after a refused one
					// are still read.
					continue;
				}
				FString joined = folder + name;
				// A file beside the add-on wins; otherwise the bare name is left for the caller to
				// resolve.
				if (haveFolder && PathExists(joined.GetText()))
					loadFiles.Push(joined);
				else
					loadFiles.Push(name);
			} while (sc.CheckToken(','));
		}
		else if (key.CompareNoCase("NOSPRITERENAME") == 0)
		{
			sc.MustGetString();
			NoSpriteRename = FString(sc.TokenText).CompareNoCase("true") == 0;
		}
		else if (key.CompareNoCase("STARTUPTITLE") == 0)
		{
			sc.MustGetString();
			settings.Name = sc.TokenText;
		}
		else if (key.CompareNoCase("STARTUPCOLORS") == 0)
		{
			sc.MustGetString();
			settings.FgColor = uint32_t(CVar_ColorFromString(sc.TokenText));
			sc.MustGetToken(',');
			sc.MustGetString();
			settings.BkColor = uint32_t(CVar_ColorFromString(sc.TokenText));
		}
		else if (key.CompareNoCase("STARTUPTYPE") == 0)
		{
			sc.MustGetString();
			settings.Type = StartupTypeFromName(sc.TokenText);
		}
		else if (key.CompareNoCase("STARTUPSONG") == 0)
		{
			sc.MustGetString();
			settings.Song = sc.TokenText;
		}
		else if (key.CompareNoCase("LOADLIGHTS") == 0 || key.CompareNoCase("LOADBRIGHTMAPS") == 0 ||
		         key.CompareNoCase("LOADWIDESCREEN") == 0)
		{
			sc.MustGetNumber();
			// Any non-zero number counts as 1.
			int32_t value = sc.Number != 0 ? 1 : 0;
			if (key.CompareNoCase("LOADLIGHTS") == 0)
				settings.LoadLights = value;
			else if (key.CompareNoCase("LOADBRIGHTMAPS") == 0)
				settings.LoadBrightmaps = value;
			else
				settings.LoadWidescreen = value;
		}
		else if (key.CompareNoCase("DISCORDAPPID") == 0)
		{
			sc.MustGetString();
			settings.DiscordAppId = sc.TokenText;
		}
		else if (key.CompareNoCase("STEAMAPPID") == 0)
		{
			sc.MustGetString();
			settings.SteamAppId = sc.TokenText;
		}
		else
		{
			// An unknown key is skipped with its whole comma-separated list, one token per value,
			// so the loop resumes at the next key.
			do
			{
				sc.MustGetNextToken();
			} while (sc.CheckToken(','));
		}
	}
	return iwad;
}
