// The SBARINFO reader as far as the face states: `mugshot` blocks are parsed, everything else at
// top level is stepped over (a command to its semicolon, a block to its closing brace).
#include "hud/sbarinfo.h"

#include "common/utility/printf.h"
#include "common/filesystem/filesystem.h"
#include "common/filesystem/textlumps.h"
#include "common/utility/scanner.h"
#include "gamedata/mapinfo/gameinfo.h"
#include "hud/mugshot.h"

namespace
{
	// Game types of the IWAD descriptions (the game library's numbering).
	constexpr int GameDoom = 1, GameHeretic = 2, GameHexen = 4, GameChex = 16;

	int LastSBarInfoLump = -1;

	void SkipCommand(FScriptScanner &sc)
	{
		int depth = 0;
		while (sc.GetToken())
		{
			if (sc.TokenKind == '{')
			{
				depth++;
			}
			else if (sc.TokenKind == '}')
			{
				if (--depth <= 0) return;
			}
			else if (sc.TokenKind == ';' && depth == 0)
			{
				return;
			}
		}
	}

	// Includes nest at most this deep; a lump including itself would recurse without end.
	constexpr int MaxIncludeDepth = 16;

	void ParseScript(FScriptScanner &sc, int depth);

	void ParseInclude(FScriptScanner &sc, int depth)
	{
		sc.MustGetToken(TK_StringConst);
		const FString name = sc.TokenText;
		if (depth >= MaxIncludeDepth)
			sc.ScriptError("SBARINFO includes nest deeper than %d.", MaxIncludeDepth);
		const int lump = fileSystem.CheckNumForFullName(name.GetText(), true);
		if (lump < 0) sc.ScriptError("Lump '%s' not found", name.GetText());
		FScriptScanner inner;
		OpenScannerLumpNum(inner, lump);
		ParseScript(inner, depth + 1);
	}

	void ParseScript(FScriptScanner &sc, int depth)
	{
		sc.SetCMode(true);
		while (sc.GetToken())
		{
			if (sc.TokenKind == TK_Identifier && sc.CurrentEquals("mugshot"))
			{
				ParseMugShotBlock(sc);
			}
			else if (sc.CurrentEquals("#include"))
			{
				ParseInclude(sc, depth);
			}
			else if (sc.TokenKind == '#')
			{
				sc.MustGetToken(TK_Identifier);
				if (!sc.CurrentEquals("include")) sc.ScriptError("Unknown command '#%s'.", sc.TokenText);
				ParseInclude(sc, depth);
			}
			else
			{
				SkipCommand(sc);
			}
		}
	}
} // namespace

void ParseSBarInfoText(const char *name, const char *text, int length)
{
	FScriptScanner sc;
	sc.OpenMem(name, text, size_t(length));
	ParseScript(sc, 0);
}

void ParseSBarInfo()
{
	SBarInfo_Unload();
	const char *standard = nullptr;
	switch (gameinfo.gametype)
	{
	case GameDoom:
	case GameChex:
		standard = "sbarinfo/doom.txt";
		break;
	case GameHeretic:
		standard = "sbarinfo/heretic.txt";
		break;
	case GameHexen:
		standard = "sbarinfo/hexen.txt";
		break;
	default:
		break;
	}
	// The Doom faces are the standard set for any game whose own file does not exist.
	int lump = standard != nullptr ? fileSystem.CheckNumForFullName(standard) : -1;
	if (lump < 0) lump = fileSystem.CheckNumForFullName("sbarinfo/doom.txt");
	if (lump >= 0)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		ParseScript(sc, 0);
	}
	int last = 0;
	while ((lump = fileSystem.FindLump("SBARINFO", &last)) != -1)
	{
		Printf("ParseSBarInfo: Loading custom status bar definition.\n");
		LastSBarInfoLump = lump;
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		ParseScript(sc, 0);
	}
}

void SBarInfo_Unload()
{
	ClearFaceStates();
	LastSBarInfoLump = -1;
}

int SBarInfo_LumpFile()
{
	return LastSBarInfoLump >= 0 ? fileSystem.GetLumpFileIndex(LastSBarInfoLump) : -1;
}

bool SBarInfo_HasCustomScript()
{
	return false;
}

DBaseStatusBar *SBarInfo_CreateCustomStatusBar()
{
	return nullptr;
}
