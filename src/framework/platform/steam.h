// Finds the game folders of IWADs installed through Steam: the libraries listed in the Steam
// client's config.vdf plus its default library, searched for a fixed list of supported games.
// The IWAD search of the game start-up adds the folders this returns.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FScriptScanner;

TDynArray<FString> I_GetSteamPaths();

// Valve key-value helpers: the scanner is in C mode and inside a block.
void SkipVdfBlock(FScriptScanner &sc);
bool FindVdfSection(FScriptScanner &sc, const char *name);
