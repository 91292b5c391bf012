// FTextureManager: owns every texture of the engine and hands them out by id (0 the null texture,
// -1 none). It keeps the textures in the order they were added, a case-insensitive name hash with
// look-up by use type, the links from lumps to their textures, the aliases and the animation
// translation table (which texture each id shows now). TexMan is the one instance.
#pragma once

#include <cstdint>

#include "framework/textures/gametexture.h"
#include "framework/textures/texturecolorization.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/name.h"
#include "framework/utility/tmap.h"

class FScriptScanner;
class FMultipatchTextureBuilder;
struct FTextureBuildRecord;

enum ETextureLookupFlags
{
	TEXMAN_TryAnyType = 0x1,
	TEXMAN_AcceptOverride = 0x2,
	TEXMAN_ReturnFirstDefined = 0x4,
	TEXMAN_AllowSkinGraphics = 0x8,
	TEXMAN_ShortNameOnly = 0x10,
	TEXMAN_NoCreate = 0x20,
	TEXMAN_ForcePathLookup = 0x80,
	TEXMAN_SkipAliases = 0x100,
	TEXMAN_ReturnRawMatch = 0x200,
};

class FTextureManager
{
public:
	using FProgressCallback = void (*)();
	using FFixupHook = void (*)(FTextureBuildRecord &record);

	struct TextureEntry
	{
		FGameTexture *Texture;
		int32_t PalettedId;
		int32_t SkyFrontId;
		int32_t RawId;
		int32_t HashNext;
		uint64_t EntryFlags;
	};

	FTextureManager();
	~FTextureManager();

	// ---- adding and replacing ----
	int AddGameTexture(FGameTexture *tex, bool addToHash = true);
	// A texture of the lump's image named by its short name; -1 (reported) for a lump without
	// a usable image.
	int CreateTexture(int lump, ETextureUse type);
	// The new texture takes the old one's name, use type and id; the old one lives on, nameless,
	// at a new id.
	void ReplaceTexture(int id, FGameTexture *newTex);

	// ---- look-ups ----
	int LookupTexture(const char *name, ETextureUse type, int flags);
	int CheckForTexture(const char *name, ETextureUse type, int flags = 0);
	int GetTextureID(const char *name, ETextureUse type, int flags = 0);
	FGameTexture *FindGameTexture(const char *name, ETextureUse type = ETextureUse::Any, int flags = 0);
	int ListTextures(const char *name, TDynArray<int> &list, bool listAll = false);
	FGameTexture *FindTextureForLump(int lump);
	void SetTextureForLump(int lump, FGameTexture *tex);
	void AddTextureAlias(const char *name, int id);
	void SetShownTexture(int from, int to);
	// The id an id shows now (the animation translation); the id itself outside the list.
	int ShownTexture(int id) const { return unsigned(id) < Translation.Size() ? Translation[id] : id; }
	bool SameTypeAndFile(int a, int b) const;
	// Ids <= 0 stay; others move by `offset` when that stays inside the list, else -1.
	int OffsetId(int id, int offset) const;

	// Whether a texture at index `start` or later has this name (its first 8 characters).
	bool HasNameFrom(const char *name, int start) const;

	FGameTexture *GetGameTexture(int id) const
	{
		return unsigned(id) < Textures.Size() ? Textures[id].Texture : nullptr;
	}
	int NumTextures() const { return int(Textures.Size()); }
	// The texture count at a fixed address (compiled scripts bounds-check ids with it).
	const int32_t *CountAddress() const { return &Count; }
	TextureEntry &Entry(int id) { return Textures[id]; }

	// ---- derived textures ----
	// The unscaled picture of a wall made of one patch (its own id otherwise); with
	// `dontLookup`, only an answer decided before.
	int GetRawTexture(int id, bool dontLookup = false);
	// The version of a wall used as a sky's front layer, in which palette index 0 stays clear.
	int GetSkyFrontLayer(int id);

	// ---- localisation ----
	// The variant of a texture for the current language (CVar "language"), or the index itself.
	int FindLocalizedVariant(int index);
	// Whether the text `text` (a "$" string-table name) may stand in for the graphic; `mode` is
	// the graphic localisation setting (2: only user graphics, 4: never replace).
	bool OkForLocalization(int id, const char *text, int mode);
	TMap<uint64_t, int> LocalizedTextures;

	// ---- start-up ----
	void DeleteAll();
	void InitBuiltinTextures();
	// `tiles` adds the Build tiles after every file's textures (R_LoadArtTiles).
	void Init(FProgressCallback progress = nullptr, FFixupHook fixup = nullptr, void (*tiles)() = nullptr);
	int CountTextureFiles();
	void ParseTextureDefinitions(int lump, FMultipatchTextureBuilder &build, int depth = 0);

	// ---- maintenance ----
	void FlushAllTextures();
	void PrintTextureAliases();

	int32_t DefaultTexture = -1;
	// Counts the times every texture was deleted: from then on the ids name other textures, and
	// whatever was kept by texture id is stale.
	uint32_t ResetCount = 0;
	int32_t ParticleTexture2 = -1;
	int32_t ParticleTexture = -1;
	int32_t MirrorTexture = -1;
	TDynArray<int32_t> FirstTextureForFile;
	TDynArray<int32_t> Translation;
	TMap<int, FGameTexture *> LumpTextures;
	TMap<FName, int> Aliases;
	// The colorizations GLDEFS defines, per texture name; emptied with the textures.
	TMap<FName, TextureColorization> TextureManipulations;
	// One turn in 2048 steps at 1.14 fixed point, truncated toward zero, for the effects that
	// animate pictures by table.
	int16_t SineTable[2048];
	FProgressCallback ProgressCallback = nullptr;

private:
	void AddTexturesForFile(int file, FMultipatchTextureBuilder &build);
	void AddNamespaceGroup(int file, int ns, ETextureUse type);
	void LoadTextureLumps(int file, FMultipatchTextureBuilder &build);
	void AddPatchNames(int lump);
	void AddHiresReplacements(int file);
	void SortTexturesByType(int start, int end);
	void ReplaceWithImage(const TDynArray<int> &ids, FImageSource *image, ETextureUse asked, bool anyType);
	void LoadPalettedVersions();
	void LoadSpriteOffsets();
	void AddLocalizedTextures();
	bool HasLumpUnder(const char *folder) const;
	void UnlinkHashFrom(int start);
	void Progress()
	{
		if (ProgressCallback != nullptr) ProgressCallback();
	}

	TDynArray<TextureEntry> Textures;
	int32_t HashFirst[1027];
	int32_t Count = 0;
};

extern FTextureManager TexMan;

// Bits of TextureEntry::EntryFlags.
enum ETextureEntryFlags : uint64_t
{
	TEXENTRY_HasLocalization = 1, // LocalizedTextures holds variants of this texture
};
// The texture that marks a lump as holding no usable image in LumpTextures.
inline FGameTexture *NoImageMark()
{
	return reinterpret_cast<FGameTexture *>(intptr_t(-1));
}
