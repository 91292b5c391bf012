// The texture system's start-up as the game calls it, and the services it installs for the
// earlier libraries: FTextureService (the texture manager, colour names, colormaps and
// translucency) and the palette answers of FTranslationService.
#pragma once

#include "framework/textures/texturemanager.h"

#include "framework/utility/fstring.h"

class FScriptScanner;
class FSourceLocation;

// V_LookupColorName: "#rrggbb" of a name in the X11R6RGB lump, empty when it is not there.
FString V_LookupColorName(const char *name, const FSourceLocation *where = nullptr);
// V_ColorFromScanner: the scanner's current string as a colour name or colour text, 0xRRGGBB;
// what goes wrong is a warning at the scanner's lump and line.
int V_ColorFromScanner(FScriptScanner &sc);
// While one lives, V_LookupColorName reads the X11R6RGB lump once instead of at every call: the
// start-up's text colours name some hundred colours, and each read inflates the whole table.
// Nothing may remount the files meanwhile.
class FColorNameTableHold
{
public:
	FColorNameTableHold();
	~FColorNameTableHold();
	FColorNameTableHold(const FColorNameTableHold &) = delete;
	FColorNameTableHold &operator=(const FColorNameTableHold &) = delete;
};

// The texture manager's start-up step: the built-in textures, every file's textures (each
// composite definition through the game's `fixup` first, when given), the animations and
// switches; installs the services.
void R_InitTextureSystem(FTextureManager::FFixupHook fixup = nullptr);
// The same, with `progress` called for every texture made (the start-up screens' steps).
void R_InitTextureSystem(FTextureManager::FFixupHook fixup, FTextureManager::FProgressCallback progress);
// After the actor definitions have named their sprites.
void R_InitSpriteFrames();
// Drops the services again (tests, shutdown).
void R_UninstallTextureServices();
// Colour names for what is read before the texture system starts (the whole texture service
// replaces it then); nothing when a texture service is installed.
void R_InstallColorNameService();
void R_InstallTextureServices();
