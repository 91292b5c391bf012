// ALTHUDCF: each entry is a key ("Health", "Berserk" or an inventory class) and a graphic name.
#include "simulation/gamedata/althudconfig.h"

#include <strings.h>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/propertyhelpers.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/filesystem/textlumps.h"

namespace
{
	// The use types of the texture look-ups.
	constexpr int UseTypeSprite = 3;
	constexpr int UseTypeGraphic = 8;

	int LookUpGraphic(const char *name)
	{
		return TextureService->CheckForTexture(name, UseTypeGraphic, 1);
	}

	// The key's icon is replaced only by a graphic that exists.
	void SetGameIcon(FScriptScanner &sc, int32_t &icon)
	{
		// The graphic name is read before the look-up, so the entry is consumed whole even when
		// the icon stays as it was.
		sc.MustGetString();
		const int texid = LookUpGraphic(sc.TokenText);
		if (texid > 0) icon = texid;
	}

	// Called with the class name as the current text. The graphic name is read before the class is
	// checked, so a rejected entry leaves the scanner at the next key.
	void SetItemIcon(FScriptScanner &sc, PClassInfo *inventory)
	{
		// A copy, because reading the graphic name below replaces TokenText.
		const FString classname = sc.TokenText;
		PClassInfo *cls = PClassInfo::FindClass(FName(classname.GetText()));
		sc.MustGetString();
		const bool none =
		    sc.TokenText[0] == 0 || strcmp(sc.TokenText, "0") == 0 || strcasecmp(sc.TokenText, "NULL") == 0;
		// An empty text, "0" or "NULL" stores -1. Other names store the look-up's result as it is,
		// without the test for a found graphic that SetGameIcon makes.
		const int texid = none ? -1 : LookUpGraphic(sc.TokenText);
		if (cls == nullptr)
		{
			Printf("Unknown item class '%s' in ALTHUDCF\n", classname.GetText());
			return;
		}
		if (inventory == nullptr || !cls->IsDescendantOf(inventory))
		{
			Printf("Invalid item class '%s' in ALTHUDCF\n", classname.GetText());
			return;
		}
		// Checked before the write, which goes straight into the class defaults by variable name.
		if (cls->FindSymbol(FName("AltHUDIcon"), true) == nullptr || cls->Defaults == nullptr)
			ThrowRecoverableError("Variable %s not found in %s", "AltHUDIcon", cls->TypeName.GetChars());
		SetScriptInt(reinterpret_cast<AActor *>(cls->Defaults), cls, "AltHUDIcon", texid);
	}
} // namespace

void LoadAltHUDIcons()
{
	// The defaults come first so that the lumps read below can replace them.
	switch (gameinfo.gametype)
	{
	case GAMETYPE_HERETIC:
	case GAMETYPE_HEXEN:
		gameinfo.healthpic = LookUpGraphic("ARTIPTN2");
		gameinfo.berserkpic = -1;
		break;
	case GAMETYPE_STRIFE:
		gameinfo.healthpic = LookUpGraphic("I_MDKT");
		gameinfo.berserkpic = -1;
		break;
	default:
		gameinfo.healthpic = TextureService->CheckForTexture("MEDIA0", UseTypeSprite, 1);
		gameinfo.berserkpic = TextureService->CheckForTexture("PSTRA0", UseTypeSprite, 1);
		break;
	}

	// If this is null, SetItemIcon reports known classes as invalid and skips them.
	PClassInfo *inventory = PClassInfo::FindClass(FName("Inventory"));
	// Carries the search position from one FindLump call to the next, so a later lump's entry
	// overrides an earlier one's.
	int lastlump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("ALTHUDCF", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		while (sc.GetString())
		{
			if (sc.CurrentEquals("Health"))
				SetGameIcon(sc, gameinfo.healthpic);
			else if (sc.CurrentEquals("Berserk"))
				SetGameIcon(sc, gameinfo.berserkpic);
			else
				SetItemIcon(sc, inventory);
		}
	}
}
