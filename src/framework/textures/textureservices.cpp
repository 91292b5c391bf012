// The services of the texture system (see textureservices.h).
#include "framework/textures/textureservices.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/translationtables.h"
#include "framework/textures/buildtiles.h"
#include "framework/textures/upscaling.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "framework/textures/animations.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/utility/sourcelocation.h"
#include "framework/textures/spriteframes.h"
#include "framework/utility/stringtable.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/texturemanager.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// The sky flat's texture id as scripts compare a plane's picture with it.
int32_t skyflatnum = -1;
DEFINE_NATIVE_GLOBAL(skyflatnum);

namespace
{
	// Filled at the end of R_InitTextureSystem together with skyflatnum, which then holds the same
	// id. It stays -1 when the game definition gives an empty sky flat name.
	int SkyFlatId = -1;

	class FTextureManagerService : public FNullTextureService
	{
	public:
		const int32_t *CountAddress() override { return TexMan.CountAddress(); }
		DObject *GetCanvas(const char *name) override
		{
			return CanvasLookupHook != nullptr ? CanvasLookupHook(name) : nullptr;
		}
		// Null for the null texture, for an id outside the list and for a texture that is no
		// canvas, since the dynamic_cast then fails. SetCameraToTexture relies on this to test the
		// result of its look-up.
		FCanvasFlags *CanvasFlags(int texnum) override
		{
			if (texnum <= 0 || texnum >= *TexMan.CountAddress()) return nullptr;
			FGameTexture *tex = TexMan.GetGameTexture(texnum);
			return tex != nullptr ? dynamic_cast<FCanvasTexture *>(tex->GetTexture()) : nullptr;
		}
		void SetCameraToTexture(AActor *viewpoint, const char *texture, double fov) override
		{
			if (texture == nullptr) return;
			// A failed look-up gives -1, which CanvasFlags turns into null, so the hook only ever
			// gets the id of a canvas texture.
			const int id = TexMan.CheckForTexture(texture, ETextureUse::Wall, TEXMAN_AcceptOverride);
			if (CanvasFlags(id) != nullptr && CameraTextureAddHook != nullptr)
				CameraTextureAddHook(viewpoint, id, fov);
		}
		bool SetCanvasAspectRatio(int texnum, double aspect, bool usetextureratio) override
		{
			if (texnum <= 0 || texnum >= *TexMan.CountAddress()) return false;
			FGameTexture *tex = TexMan.GetGameTexture(texnum);
			FTexture *base = tex != nullptr ? tex->GetTexture() : nullptr;
			float *ratio = base != nullptr ? base->CanvasAspectRatio() : nullptr;
			if (ratio == nullptr) return false;
			// The given aspect is then multiplied by the picture's own ratio: a 256x128 canvas
			// with an aspect of 1.0 stores 2.0. Without a positive height the aspect is stored as
			// given, which avoids a division by zero.
			if (usetextureratio && base->Height > 0) aspect *= double(base->Width) / double(base->Height);
			*ratio = float(aspect);
			return true;
		}
		int CheckForTexture(const char *name, int usetype, int flags) override
		{
			return TexMan.CheckForTexture(name, ETextureUse(usetype), flags);
		}
		int GetTextureID(const char *name, int usetype) override
		{
			return TexMan.GetTextureID(name, ETextureUse(usetype));
		}
		const char *SaveName(int texnum, int *usetype) override
		{
			FGameTexture *tex = TexMan.GetGameTexture(texnum);
			if (tex == nullptr) return nullptr;
			if (usetype != nullptr) *usetype = int(tex->UseType);
			// The full lump name is used only when the lump leads back to this very texture.
			// Several textures can be made from one lump, and the name of the lump would then load
			// as a different one.
			if (tex->Base != nullptr && fileSystem.ValidLump(tex->Base->Lump) &&
			    TexMan.FindTextureForLump(tex->Base->Lump) == tex)
				return fileSystem.GetLumpFullName(tex->Base->Lump);
			// A nameless raw version (a double sky's front layer) is saved as the texture it was
			// made from, which a loaded level turns into its raw version again.
			if (tex->Name.IsEmpty())
			{
				// With dontLookup set, GetRawTexture only reports raw versions decided before, so
				// saving makes no new textures while this loop walks the list.
				for (int i = 0; i < TexMan.NumTextures(); i++)
					if (i != texnum && TexMan.GetRawTexture(i, true) == texnum) return SaveName(i, usetype);
			}
			return tex->Name.GetText();
		}
		const char *Name(int texnum) override
		{
			FGameTexture *tex = TexMan.GetGameTexture(texnum);
			return tex != nullptr ? tex->Name.GetText() : nullptr;
		}
		bool GetInfo(int texnum, FNativeTextureInfo *info) override
		{
			FGameTexture *tex = TexMan.GetGameTexture(texnum);
			if (tex == nullptr || info == nullptr) return false;
			info->Name = tex->Name;
			info->DisplayWidth = tex->DisplayWidth;
			info->DisplayHeight = tex->DisplayHeight;
			// These are the offsets of the first set. The ones a SPROFS lump gives are in the
			// second set, at index 1, and are not reported here.
			info->LeftOffset = tex->LeftOffset[0];
			info->TopOffset = tex->TopOffset[0];
			info->ScaleX = tex->ScaleX;
			info->ScaleY = tex->ScaleY;
			info->SourceLump = tex->Base != nullptr ? tex->Base->Lump : -1;
			FImageSource *image = tex->GetImageSource();
			info->HasImageSource = image != nullptr;
			info->UseGamePalette = image != nullptr && image->UsesGamePalette;
			info->RealHeight = tex->Base != nullptr ? tex->Base->CheckRealHeight() : 0;
			info->NoDecals = tex->NoDecals;
			return true;
		}
		int FindForLump(int lump) override
		{
			FGameTexture *tex = TexMan.FindTextureForLump(lump);
			// The mark for a lump without an image is a pointer of value -1, not a texture, so it
			// has to be ruled out before Id is read.
			return tex != nullptr && tex != NoImageMark() ? tex->Id : -1;
		}
		FString LookupColorName(const char *name) override { return V_LookupColorName(name); }
		int DefaultTexture() override { return TexMan.DefaultTexture; }
		int SkyFlat() override { return SkyFlatId; }
		int FindColormapByName(const char *name) override { return int(R_FindColormapByName(name)); }
		int GuessTranslucency(const uint8_t *table) override { return GetTranslucencyMapAlpha(table); }
	};

	// What the definitions read before the texture manager exists (MAPINFO's colours) can ask of
	// it: the colour-name table is a lump, not a texture.
	class FColorNameService : public FNullTextureService
	{
	public:
		FString LookupColorName(const char *name) override { return V_LookupColorName(name); }
	};
	FColorNameService TheColorNameService;

	class FPaletteTranslationService : public FNullTranslationService
	{
	public:
		int FindTranslation(FName name) override { return R_FindCustomTranslation(name); }
		int32_t RemapSavedTranslation(int32_t translation) override
		{
			return R_RemapLoadedTranslation(translation);
		}
		int32_t CreateBloodTranslation(uint32_t color) override { return R_CreateBloodTranslation(color); }
		int AddSpecialColormap(float r1, float g1, float b1, float r2, float g2, float b2) override
		{
			return ::AddSpecialColormap(r1, g1, b1, r2, g2, b2);
		}
		int NearestPaletteIndex(int r, int g, int b) override
		{
			// Without a loaded palette there is nothing to compare with, and the answer is -1.
			return GamePalette.Loaded ? GamePalette.BestColor(r, g, b) : -1;
		}
		// Works on a full copy that has the palette's colours, because the caller's remap may
		// still have colour 0 in its untouched entries. The copy's remap part is written back
		// afterwards.
		bool AddToTranslation(FTranslationRemap &remap, const char *text, FString &error) override
		{
			FColorRemap full = WithPaletteColors(remap);
			bool ok;
			try
			{
				ok = full.AddToTranslation(text);
			}
			catch (const CRecoverableError &err)
			{
				error = err.what();
				// A thrown error leaves before the copy below, so the caller's remap stays as it
				// was. When the parser merely returns false, whatever it wrote up to then is still
				// handed back, along with the error text.
				return false;
			}
			static_cast<FTranslationRemap &>(remap) = full;
			if (!ok) error = "A palette index is out of range.";
			return ok;
		}
		int32_t StoreTranslation(int table, const FTranslationRemap &remap) override
		{
			const FColorRemap full = WithPaletteColors(remap);
			return Translations.AddTranslation(table, &full);
		}
		void ClearTable(int table) override { Translations.ClearTable(table); }

	private:
		// Callers start from FTranslationRemap::MakeIdentity, which cannot see the palette and
		// leaves the colours 0: an entry still mapping to itself with colour 0 was never written
		// (every written entry above 0 is opaque) and gets the game palette's colour.
		static FColorRemap WithPaletteColors(const FTranslationRemap &remap)
		{
			FColorRemap full;
			static_cast<FTranslationRemap &>(full) = remap;
			// Only untouched identity entries are filled in. Entry 5 still mapping to 5 with
			// colour 0 gets base colour 5 with full alpha, so 0x102030 becomes 0xFF102030; an
			// entry that has a colour keeps it. Entry 0 takes the base colour without the alpha
			// being forced.
			for (int i = 0; i < 256; i++)
				if (full.Remap[i] == i && full.Palette[i] == 0)
					full.Palette[i] =
					    i == 0 ? GamePalette.BaseColors[0] : GamePalette.BaseColors[i] | 0xFF000000u;
			return full;
		}
	};

	FTextureManagerService TheTextureService;
	FPaletteTranslationService TheTranslationService;

	// The colour-name table read under a hold: its lump number and text.
	int ColorNameHolds = 0;
	int HeldColorNameLump = -1;
	FString HeldColorNames;

	void ColorNameMessage(const FSourceLocation *where, const char *text)
	{
		if (where != nullptr)
			where->Report(MSG_Warning, "%s", text);
		else
			Printf("%s\n", text);
	}
} // namespace

// Scans the table from the top, one "red green blue name" entry after another, and stops at the
// first name that matches, so the first of several equal names wins. A damaged entry ends the
// search with an empty result, but only when it comes before the match.
FString V_LookupColorName(const char *name, const FSourceLocation *where)
{
	FString result;
	const int lump = fileSystem.CheckNumForName("X11R6RGB");
	if (lump < 0)
	{
		ColorNameMessage(where, "X11R6RGB lump not found");
		return result;
	}
	FString read;
	// Held text is reused only while the name still leads to the same lump. If the look-up finds
	// another lump, that one is read and takes the place of the held text.
	if (ColorNameHolds == 0 || HeldColorNameLump != lump)
	{
		read = ReadLumpAsString(lump, false);
		if (ColorNameHolds > 0)
		{
			HeldColorNameLump = lump;
			HeldColorNames = read;
		}
	}
	const FString &text = ColorNameHolds > 0 ? HeldColorNames : read;
	const char *p = text.GetText(), *end = p + text.Length();
	// A null name counts as length 0. It can match no entry, because entries with an empty name
	// are turned away before the comparison.
	const size_t wanted = name != nullptr ? strlen(name) : 0;
	auto skipSpace = [&]()
	{
		while (p < end && uint8_t(*p) <= ' ')
			p++;
	};
	for (;;)
	{
		skipSpace();
		if (p >= end) return result;
		if (*p == '!')
		{
			while (p < end && *p != '\n')
				p++;
			continue;
		}
		int rgb[3];
		for (int &c : rgb)
		{
			// This also skips line ends, so the three numbers may stand on separate lines. Text
			// that ends in the middle of them ends the search without a message.
			skipSpace();
			if (p >= end) return result;
			if (!isdigit(uint8_t(*p)))
			{
				ColorNameMessage(where, "X11R6RGB lump is corrupt");
				return result;
			}
			c = 0;
			// The cap keeps a long run of digits from overflowing: the largest value before the
			// minimum is taken is 100000 * 10 + 9.
			while (p < end && isdigit(uint8_t(*p)))
				c = std::min(c * 10 + (*p++ - '0'), 100000);
		}
		// Only blanks and tabs are skipped here, not line ends. Otherwise an entry without a name
		// would take the next line as its name instead of being reported as corrupt.
		while (p < end && (*p == ' ' || *p == '\t'))
			p++;
		const char *start = p;
		while (p < end && *p != '\n')
			p++;
		const char *stop = p;
		// Drops trailing blanks and the carriage return of a CR LF line end. Blanks inside the
		// name stay, so a name of several words has to match as a whole.
		while (stop > start && uint8_t(stop[-1]) <= ' ')
			stop--;
		if (stop == start)
		{
			if (p >= end) return result;
			ColorNameMessage(where, "X11R6RGB lump is corrupt");
			return result;
		}
		// The lengths are compared first, so that "red" does not match an entry named "red1".
		if (size_t(stop - start) == wanted && strncasecmp(start, name, wanted) == 0)
		{
			// The mask keeps each part at two digits: 255 250 250 gives "#fffafa", and an
			// oversized 300 becomes 44, written 2c.
			result.Format("#%02x%02x%02x", rgb[0] & 255, rgb[1] & 255, rgb[2] & 255);
			return result;
		}
	}
}

// The colour table is asked first. A string it does not have, or any string when the lump is
// missing, goes to V_ParseColorString unchanged, so "#ff0000" works as well as a name.
int V_ColorFromScanner(FScriptScanner &sc)
{
	const FSourceLocation where(sc);
	const FString named = V_LookupColorName(sc.TokenText, &where);
	return V_ParseColorString(named.IsEmpty() ? sc.TokenText : named.GetText(), &where);
}

FColorNameTableHold::FColorNameTableHold()
{
	// Holds are counted, so they may be nested; the text is read at the first look-up under a hold
	// and not here.
	ColorNameHolds++;
}

FColorNameTableHold::~FColorNameTableHold()
{
	// Only the end of the last hold drops the text, so the next hold reads the lump afresh.
	if (--ColorNameHolds > 0) return;
	HeldColorNameLump = -1;
	HeldColorNames = FString();
}

void R_InstallTextureServices()
{
	TextureService.Install(&TheTextureService);
	TranslationService.Install(&TheTranslationService);
}

void R_InstallColorNameService()
{
	// Does nothing when a service is already there, so a late call cannot replace the full texture
	// service with this smaller one.
	if (TextureService.IsNull()) TextureService.Install(&TheColorNameService);
}

void R_UninstallTextureServices()
{
	TextureService.Install(nullptr);
	TranslationService.Install(nullptr);
}

void R_InitTextureSystem(FTextureManager::FFixupHook fixup)
{
	R_InitTextureSystem(fixup, nullptr);
}

void R_InitTextureSystem(FTextureManager::FFixupHook fixup, FTextureManager::FProgressCallback progress)
{
	// The stock translations come first in their table: the tiles' palettes follow them.
	R_InitTranslationTables();
	// TEXTURES patches store their "Translation" remaps while the manager reads the definitions.
	TranslationService.Install(&TheTranslationService);
	// Has to come before Init: it empties the manager and gives the null texture id 0, which the
	// look-ups depend on.
	TexMan.InitBuiltinTextures();
	// The tiles' animations are made during the start-up: the old ones go first.
	TexAnim.DeleteAll();
	TexMan.Init(progress, fixup, R_LoadArtTiles);
	// Hexen's empty wall stands for no texture.
	if (GameDefinitionService->GameType() == GAMETYPE_HEXEN)
	{
		const int blank = TexMan.CheckForTexture("BLANK", ETextureUse::Wall, 0);
		// The texture keeps its id and picture and only changes its use type. The test for blank >
		// 0 leaves out a failed look-up as well as the null texture.
		if (FGameTexture *tex = blank > 0 ? TexMan.GetGameTexture(blank) : nullptr)
			tex->UseType = ETextureUse::Null;
	}
	// From here on the textures of every file and the tiles are in the list, and the sorting that
	// renumbers each file's block is over, so ids looked up now stay valid.
	TexAnim.InitAnimated();
	TexAnim.ParseAnimDefs();
	TexAnim.SpreadDecalFlags();
	TexAnim.InitSwitches();
	R_ParseTrnslateLumps();
	GetEffectiveUpscaleMode();
	R_InstallTextureServices();
	const char *skyflat = GameDefinitionService->SkyFlatName();
	// An empty name means that the game has no sky flat; it gives -1 without a look-up.
	SkyFlatId = skyflat[0] == 0 ? -1 : TexMan.GetTextureID(skyflat, ETextureUse::Flat, TEXMAN_AcceptOverride);
	skyflatnum = SkyFlatId;
}

void R_InitSpriteFrames()
{
	R_BuildSpriteFrames();
}
