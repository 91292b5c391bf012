// The Steam library finder. config.vdf is Valve's text key-value format: a quoted key followed
// by a quoted value or by a braced block of further keys; the engine's tokenizer reads it in C
// mode, and any malformed content abandons the search (nothing found rather than half found).
#include "framework/platform/steam.h"

#include <cstdlib>
#include <strings.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/paths.h"
#include "framework/utility/scanner.h"

namespace
{

	// Game folders below a library's steamapps/common, in search order.
	const char *const SteamGameFolders[] = {
	    "Doom 2/base",
	    "Final Doom/base",
	    "Heretic Shadow of the Serpent Riders/base",
	    "Hexen/base",
	    "Hexen Deathkings of the Dark Citadel/base",
	    "Ultimate Doom/base",
	    "DOOM 3 BFG Edition/base/wads",
	    "Strife",
	    "Ultimate Doom/rerelease/DOOM_Data/StreamingAssets",
	    "Doom 2/rerelease/DOOM II_Data/StreamingAssets",
	    "Doom 2/finaldoombase",
	    "Master Levels of Doom/doom2",
	};

	// Reads the library folders from the Steam section; throws on malformed content.
	void ReadSteamLibraries(FScriptScanner &sc, TDynArray<FString> &libraries)
	{
		static const char *const sections[] = {"InstallConfigStore", "Software", "Valve", "Steam"};
		int entered = 0;
		for (const char *section : sections)
		{
			if (!FindVdfSection(sc, section)) break;
			entered++;
		}
		if (entered == 4)
		{
			while (sc.GetToken())
			{
				if (sc.TokenKind == '}')
				{
					sc.UnGet();
					break;
				}
				sc.RequireToken(TK_StringConst);
				if (strncasecmp(sc.TokenText, "BaseInstallFolder_", 18) == 0)
				{
					sc.MustGetToken(TK_StringConst);
					FString library = sc.TokenText;
					library += "/steamapps/common";
					libraries.Push(library);
				}
				else if (!sc.CheckToken(TK_StringConst))
				{
					sc.MustGetToken('{');
					SkipVdfBlock(sc);
				}
			}
		}
		for (int i = 0; i < entered; i++)
		{
			SkipVdfBlock(sc);
		}
	}

} // namespace

void SkipVdfBlock(FScriptScanner &sc)
{
	int depth = 1;
	while (depth > 0 && sc.GetToken())
	{
		if (sc.TokenKind == '{')
			depth++;
		else if (sc.TokenKind == '}')
			depth--;
	}
}

bool FindVdfSection(FScriptScanner &sc, const char *name)
{
	while (sc.GetToken())
	{
		if (sc.TokenKind == '}')
		{
			sc.UnGet();
			return false;
		}
		sc.RequireToken(TK_StringConst);
		if (strcasecmp(sc.TokenText, name) == 0)
		{
			sc.MustGetToken('{');
			return true;
		}
		if (!sc.CheckToken(TK_StringConst))
		{
			sc.MustGetToken('{');
			SkipVdfBlock(sc);
		}
	}
	return false;
}

TDynArray<FString> I_GetSteamPaths()
{
	TDynArray<FString> result;
	const char *home = getenv("HOME");
	if (home == nullptr || *home == 0) return result;

	FString config;
	config.Format("%s/.steam/config/config.vdf", home);
	if (!FileExists(config.GetText()))
	{
		config.Format("%s/.steam/steam/config/config.vdf", home);
	}

	TDynArray<FString> libraries;
	FScriptScanner sc;
	if (sc.OpenFile(config.GetText()))
	{
		sc.SetCMode(true);
		try
		{
			ReadSteamLibraries(sc, libraries);
		}
		catch (const CRecoverableError &)
		{
			return result;
		}
	}

	FString defaultLibrary;
	defaultLibrary.Format("%s/.steam/steam/steamapps/common", home);
	libraries.Push(defaultLibrary);

	for (unsigned i = 0; i < libraries.Size(); i++)
	{
		for (const char *folder : SteamGameFolders)
		{
			FString path = libraries[i];
			path += "/";
			path += folder;
			if (DirExists(path.GetText()))
			{
				result.Push(path);
			}
		}
	}
	return result;
}
