// The texture manager's start-up: the built-in textures, then file by file in load order the
// sprites, patches, composed wall textures, flats, texture folders, loose graphics, TEXTURES
// definitions and high-resolution replacements, each file's block sorted by use type; then the
// paletted replacements and sprite offsets.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/animtexture.h"
#include "framework/textures/multipatchtexturebuilder.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "framework/filesystem/textlumps.h"
#include "framework/textures/texturemanager.h"

namespace
{
	// TEXTURES lumps may include each other this deep.
	constexpr int MaxIncludeDepth = 16;
	// The includes of the top-level TEXTURES lump being read.
	FIncludeBudget TexturesIncludes;

	// The null at the end stops the loop in IsMapLumpName, so new names have to go before it.
	const char *const MapLumpNames[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",     "SSECTORS",
	                                    "NODES",  "SECTORS",  "REJECT",   "BLOCKMAP", "BEHAVIOR", nullptr};

	bool IsMapLumpName(const char *name)
	{
		for (const char *const *n = MapLumpNames; *n != nullptr; n++)
			if (strcasecmp(name, *n) == 0) return true;
		return false;
	}

	bool IsBaseFontLump(const char *name)
	{
		// Only the first five letters count, in either case: "STCFN033" and "fonta01" both match.
		return strncasecmp(name, "STCFN", 5) == 0 || strncasecmp(name, "FONTA", 5) == 0;
	}

	bool IsBaseGameFile(int file)
	{
		return file >= fileSystem.IwadFirstFile && file <= fileSystem.IwadLastFile;
	}

	// A lump looked up by full name, then by short name in the patches and graphics namespaces.
	int FindDefinitionLump(const char *name)
	{
		int lump = fileSystem.CheckNumForFullName(name, true, FileSys::Patches);
		if (lump < 0) lump = fileSystem.CheckNumForFullName(name, true, FileSys::Graphics);
		return lump;
	}
} // namespace

// Gives the built-in textures fixed ids by the order of the calls: 0 the null texture, 1 the
// dummy, 2 to 5 the bar shaders and 6 and 7 the movie frames. AddTexturesForFile sorts only from
// its own start on, so these ids never move; a texture added in between shifts the ones after it.
void FTextureManager::InitBuiltinTextures()
{
	DeleteAll();
	FGameTexture *null = new FGameTexture(new FImageTexture(CreateEmptyImage()), "");
	null->UseType = ETextureUse::Null;
	AddGameTexture(null);
	FGameTexture *dummy = new FGameTexture(new FImageTexture(CreateEmptyImage()), "");
	dummy->UseType = ETextureUse::Override;
	AddGameTexture(dummy);
	for (int v = 0; v < 2; v++)
		for (int r = 0; r < 2; r++)
			AddGameTexture(CreateBarShaderTexture(v != 0, r != 0));
	// The movie frame textures get their pictures when a movie plays.
	for (const char *name : {"AnimTextureFrame1", "AnimTextureFrame2"})
	{
		FGameTexture *tex = new FGameTexture(new AnimTexture(), name);
		tex->Base->Lump = -1;
		tex->UseType = ETextureUse::Override;
		tex->UpscaleFlag = 2;
		AddGameTexture(tex);
	}
}

// Expects InitBuiltinTextures to have run. Every step after the tiles looks textures up by name or
// stores ids, so it needs the complete and sorted list.
void FTextureManager::Init(FProgressCallback progress, FFixupHook fixup, void (*tiles)())
{
	ProgressCallback = progress;
	FMultipatchTextureBuilder build(*this, progress, fixup);
	for (int file = 0; file < int(fileSystem.Files.Size()); file++)
		AddTexturesForFile(file, build);
	// Runs once all files are read and before the start of the tiles is recorded, so any texture
	// it adds lies below the tiles' range.
	build.ResolveAndBuildAll();
	// The Build tiles count as one more file, so that their animation ranges stay among them.
	// The range is left open while they are added.
	FirstTextureForFile.Push(NumTextures());
	// The entry after a file's own is the end of its range. With three files the list gets five
	// entries: three starts, the start of the tiles and this end, which stays at INT_MAX until the
	// final count is known.
	FirstTextureForFile.Push(INT_MAX);
	if (tiles != nullptr) tiles();
	FirstTextureForFile.Last() = NumTextures();
	DefaultTexture = LookupTexture("-NOFLAT-", ETextureUse::Override, 0);
	LoadPalettedVersions();
	LoadSpriteOffsets();
	// Most games have no material folders at all: then every search would fail, and is skipped.
	const bool anyMaterials = HasLumpUnder("brightmaps/") || HasLumpUnder("materials/");
	for (int i = 0, count = NumTextures(); i < count; i++)
	{
		if (anyMaterials)
			Textures[i].Texture->AddAutoMaterials();
		else
			Textures[i].Texture->Flags |= GTexf_AutoLayersDone;
	}
	ParticleTexture2 = LookupTexture("glstuff/glpart2.png", ETextureUse::Graphic, TEXMAN_TryAnyType);
	ParticleTexture = LookupTexture("glstuff/glpart.png", ETextureUse::Graphic, TEXMAN_TryAnyType);
	MirrorTexture = LookupTexture("glstuff/mirror.png", ETextureUse::Graphic, TEXMAN_TryAnyType);
	AddLocalizedTextures();
	// The block sorts and replacements have moved textures about; this makes each texture's Id
	// equal to its index again.
	for (int i = 0; i < NumTextures(); i++)
		Textures[i].Texture->Id = i;
}

// A name consists of the base texture, the languages joined by "-", and an extension.
// "title.en-de.png" registers one variant of "title" for "en" and for "de", while "title.png" has
// no language part and is reported. A bad language code is skipped on its own and the others in
// the name still count.
void FTextureManager::AddLocalizedTextures()
{
	TDynArray<FolderEntry> lumps;
	fileSystem.GetFilesInFolder("localized/textures/", lumps, false);
	for (const FolderEntry &lump : lumps)
	{
		const FString name = lump.Name;
		TDynArray<FString> pieces = name.Split(".", false);
		if (pieces.Size() < 2 ||
		    (pieces.Size() == 2 &&
		     (pieces[1].CompareNoCase("png") == 0 || pieces[1].CompareNoCase("jpg") == 0 ||
		      pieces[1].CompareNoCase("gfx") == 0 || pieces[1].CompareNoCase("tga") == 0 ||
		      pieces[1].CompareNoCase("lmp") == 0)))
		{
			Printf("%s contains no language IDs and will be ignored\n", name.GetText());
			continue;
		}
		const FString base = PathFileBase(pieces[0].GetText());
		const int baseId = LookupTexture(base.GetText(), ETextureUse::Graphic, TEXMAN_TryAnyType);
		// Below 1 covers both a failed look-up and the null texture, which cannot have variants.
		if (baseId < 1)
		{
			Printf("Unknown texture %s for localized variant %s\n", pieces[0].GetText(), name.GetText());
			continue;
		}
		const int variantId = LookupTexture(name.GetText(), ETextureUse::Graphic, TEXMAN_TryAnyType);
		if (variantId < 1)
		{
			Printf("%s is not a texture\n", name.GetText());
			continue;
		}
		const FGameTexture *original = GetGameTexture(baseId), *variant = GetGameTexture(variantId);
		if (original->DisplayWidth != variant->DisplayWidth ||
		    original->DisplayHeight != variant->DisplayHeight)
		{
			Printf("Localized texture %s must be the same size as the one it replaces\n", name.GetText());
			continue;
		}
		FString languages = pieces[1];
		languages.ToLower();
		for (const FString &lang : languages.Split("-", false))
		{
			if (lang.Length() != 2 && lang.Length() != 3)
			{
				Printf("Invalid language ID in texture %s\n", name.GetText());
				continue;
			}
			// The key holds the language's letters from bit 32 up, first letter lowest, and the
			// base texture's id below. "de" packs to 0x6564, so with base id 300 the key is
			// 0x65640000012C. Three letters take 24 bits and still fit. A later variant for the
			// same language and texture replaces the earlier one.
			uint64_t id = 0;
			for (size_t i = 0; i < lang.Length(); i++)
				id |= uint64_t(uint8_t(lang[i])) << (8 * i);
			LocalizedTextures[(id << 32) | uint64_t(uint32_t(baseId))] = variantId;
			Textures[baseId].EntryFlags |= TEXENTRY_HasLocalization;
		}
	}
}

// A plain prefix test that ignores case. The folder has to be given with its closing slash, or
// "brightmaps" would also match a folder whose name merely begins that way.
bool FTextureManager::HasLumpUnder(const char *folder) const
{
	const size_t length = strlen(folder);
	for (int lump = 0; lump < int(fileSystem.NumEntries); lump++)
	{
		const char *name = fileSystem.GetLumpFullName(lump);
		if (name != nullptr && strncasecmp(name, folder, length) == 0) return true;
	}
	return false;
}

void FTextureManager::AddTexturesForFile(int file, FMultipatchTextureBuilder &build)
{
	const int start = NumTextures();
	FirstTextureForFile.Push(start);
	// The file's patches go in before its texture directories, so that AddPatchNames finds them in
	// the list and adds only those still missing.
	AddNamespaceGroup(file, FileSys::Sprites, ETextureUse::Sprite);
	AddNamespaceGroup(file, FileSys::Patches, ETextureUse::Patch);
	LoadTextureLumps(file, build);
	AddNamespaceGroup(file, FileSys::Flats, ETextureUse::Flat);
	AddNamespaceGroup(file, FileSys::Textures, ETextureUse::Override);

	const bool baseGame = IsBaseGameFile(file);
	const int first = fileSystem.GetFirstLumpOfFile(file), last = fileSystem.GetLastLumpOfFile(file);
	// A file without lumps may report a negative first lump, which ends the loop at once.
	for (int lump = first; lump >= 0 && lump <= last; lump++)
	{
		const char *name = fileSystem.GetShortName(lump);
		const int ns = fileSystem.GetLumpNamespace(lump);
		ETextureUse type;
		if (ns == FileSys::Global)
		{
			if ((fileSystem.GetLumpFlags(lump) & FileSys::EntryFlagFullPath) || name[0] == 0 ||
			    IsMapLumpName(name))
				continue;
			// A lump outside the graphics markers counts as a graphic when a look-up in that
			// namespace ends at it. It is left out when a patch of the same name exists, since
			// that texture already serves the name.
			if (fileSystem.CheckNumForName(name, FileSys::Graphics) == lump)
			{
				if (CheckForTexture(name, ETextureUse::Patch, 0) >= 0) continue;
			}
			else if (!baseGame || !IsBaseFontLump(name))
			{
				continue;
			}
			type = ETextureUse::Graphic;
		}
		else if (ns == FileSys::Graphics)
		{
			// Only the lump that the name leads to gets a texture, so one overridden by a later
			// lump is passed over. The base game's font characters are exempt and are added even
			// when something replaces them.
			if (fileSystem.CheckNumForName(name, FileSys::Graphics) != lump &&
			    !(baseGame && IsBaseFontLump(name)))
				continue;
			type = ETextureUse::Graphic;
		}
		else if (ns >= FileSys::FirstSkin)
		{
			if (fileSystem.CheckNumForName(name, ns) != lump) continue;
			type = ETextureUse::SkinGraphic;
		}
		else
		{
			continue;
		}
		if (FImageSource *image = GetImageForLump(lump, false))
		{
			FGameTexture *tex = new FGameTexture(new FImageTexture(image), name);
			tex->UseType = type;
			AddGameTexture(tex);
		}
	}

	for (const char *definitions : {"TEXTURES", "HIRESTEX"})
	{
		// FindLump walks the lumps of this name in all files, with lastlump keeping its place, so
		// the ones of other files are filtered out here. All TEXTURES lumps of the file are read
		// before its HIRESTEX lumps.
		int lastlump = 0, lump;
		while ((lump = fileSystem.FindLump(definitions, &lastlump)) >= 0)
		{
			if (fileSystem.GetLumpFileIndex(lump) == file) ParseTextureDefinitions(lump, build);
		}
	}
	AddHiresReplacements(file);
	// Comes last because it renumbers everything the file has added. An id from this block that
	// was kept from before the sort may name another texture afterwards.
	SortTexturesByType(start, NumTextures());
}

void FTextureManager::AddNamespaceGroup(int file, int ns, ETextureUse type)
{
	const int first = fileSystem.GetFirstLumpOfFile(file), last = fileSystem.GetLastLumpOfFile(file);
	for (int lump = first; lump >= 0 && lump <= last; lump++)
	{
		const char *name = fileSystem.GetShortName(lump);
		// Nested markers (F1_START and the like) sit inside the namespace but hold no picture.
		if (fileSystem.GetLumpLength(lump) == 0) continue;
		if (fileSystem.GetLumpNamespace(lump) == ns)
		{
			// The name has to lead back to this lump; a lump overridden by a later one of the same
			// name gets no texture, but still counts as a progress step.
			if (fileSystem.CheckNumForName(name, ns) == lump) CreateTexture(lump, type);
			Progress();
		}
		else if (ns == FileSys::Flats && (fileSystem.GetLumpFlags(lump) & FileSys::EntryFlagMaybeFlat))
		{
			// This lump lies outside the flats namespace and is only possibly a flat. It is used
			// when the name has no real flat (a negative result) or only an earlier one: lump 120
			// is taken when the look-up gives 40 and passed over when it gives 300.
			if (fileSystem.CheckNumForName(name, ns) < lump) CreateTexture(lump, type);
			Progress();
		}
	}
}

void FTextureManager::LoadTextureLumps(int file, FMultipatchTextureBuilder &build)
{
	const int pnames = fileSystem.CheckNumForNameInFile("PNAMES", FileSys::Global, file);
	if (pnames < 0) return;
	// The PNAMES found may belong to another file. Its names are added only by the file that holds
	// it, yet the directories below still use it to turn patch numbers into names.
	if (fileSystem.GetLumpFileIndex(pnames) == file) AddPatchNames(pnames);
	const int texture1 = fileSystem.CheckNumForNameInFile("TEXTURE1", FileSys::Global, file, true);
	const int texture2 = fileSystem.CheckNumForNameInFile("TEXTURE2", FileSys::Global, file, true);
	build.AddTextureDirectories(texture1, texture2, pnames);
}

// The lump is a 32-bit little-endian count followed by names of eight bytes each. The count is put
// together byte by byte, so the result does not depend on the machine's byte order.
void FTextureManager::AddPatchNames(int lump)
{
	FileData data = fileSystem.ReadFile(lump);
	if (data.size() < 4) return;
	const uint8_t *p = data.bytes();
	const uint32_t count =
	    uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	// The count is not relied on: a name is read only when all of its eight bytes are there. A
	// 20-byte lump that claims five names yields two, as 4 + 8 * 2 = 20. The 64-bit index keeps
	// the sum from wrapping for huge counts.
	for (uint64_t i = 0; i < count && 4 + 8 * (i + 1) <= data.size(); i++)
	{
		// One byte more than a name, because a name of eight letters has no terminator in the
		// lump.
		char name[9] = {};
		memcpy(name, p + 4 + 8 * i, 8);
		if (name[0] != 0 && strcmp(name, "-") != 0 && LookupTexture(name, ETextureUse::Patch, 0) == -1)
		{
			const int patch = fileSystem.CheckNumForName(name, FileSys::Patches);
			if (patch >= 0) CreateTexture(patch, ETextureUse::Patch);
		}
		Progress();
	}
}

void FTextureManager::ReplaceWithImage(const TDynArray<int> &ids, FImageSource *image, ETextureUse asked,
                                       bool anyType)
{
	for (int id : ids)
	{
		FGameTexture *old = Textures[id].Texture;
		// Without the any-type form, the use type has to match, with two exceptions: a request for
		// a wall or flat also takes an Override texture, and one for a sprite also takes a Graphic
		// whose lump lies between the sprite markers.
		if (!anyType && old->UseType != asked)
		{
			const bool wallOrFlat = asked == ETextureUse::Wall || asked == ETextureUse::Flat;
			const bool overrideOk = wallOrFlat && old->UseType == ETextureUse::Override;
			const bool spriteOk = asked == ETextureUse::Sprite && old->UseType == ETextureUse::Graphic &&
			                      old->Base != nullptr && fileSystem.ValidLump(old->Base->Lump) &&
			                      fileSystem.GetLumpNamespace(old->Base->Lump) == FileSys::Sprites;
			if (!overrideOk && !spriteOk) continue;
		}
		// Each id gets a texture of its own around the same image. It starts without a name,
		// because ReplaceTexture hands it the old one's name, use type and id.
		FGameTexture *tex = new FGameTexture(new FImageTexture(image), "");
		tex->UseType = ETextureUse::Override;
		tex->Flags |= GTexf_WorldPanning;
		const float oldScaleX = old->ScaleX, oldScaleY = old->ScaleY;
		// The new picture keeps the old size in the world, and only its scale differs.
		tex->SetDisplaySize(old->DisplayWidth, old->DisplayHeight);
		for (int k = 0; k < 2; k++)
		{
			// Offsets count in picture pixels, so they grow with the scale: an offset of 32 at
			// scale 1 becomes 128 at scale 4. Both sets start from the old first set; SPROFS
			// values are loaded only after all files.
			tex->LeftOffset[k] = int16_t(std::lround(old->LeftOffset[0] * tex->ScaleX / oldScaleX));
			tex->TopOffset[k] = int16_t(std::lround(old->TopOffset[0] * tex->ScaleY / oldScaleY));
		}
		ReplaceTexture(id, tex);
	}
}

void FTextureManager::AddHiresReplacements(int file)
{
	const int first = fileSystem.GetFirstLumpOfFile(file), last = fileSystem.GetLastLumpOfFile(file);
	for (int lump = first; lump >= 0 && lump <= last; lump++)
	{
		if (fileSystem.GetLumpNamespace(lump) != FileSys::Hires) continue;
		const char *name = fileSystem.GetShortName(lump);
		if (fileSystem.CheckNumForName(name, FileSys::Hires) != lump) continue;
		TDynArray<int> list;
		FImageSource *image = GetImageForLump(lump, false);
		// A name that no texture has yet becomes a new texture in its own size. Otherwise every
		// texture of that name takes over the image and keeps its old display size.
		if (ListTextures(name, list) == 0)
		{
			if (image != nullptr)
			{
				FGameTexture *tex = new FGameTexture(new FImageTexture(image), name);
				tex->UseType = ETextureUse::Override;
				AddGameTexture(tex);
			}
		}
		else if (image != nullptr)
		{
			ReplaceWithImage(list, image, ETextureUse::Any, true);
		}
		Progress();
	}
}

// Relies on each chain running from the newest index to the oldest, so dropping heads is enough.
// With start 100, a chain 120, 105, 40 is left with 40 as its head; the negative end mark stops
// the loop for a chain that runs empty.
void FTextureManager::UnlinkHashFrom(int start)
{
	for (int32_t &head : HashFirst)
		while (head >= start)
			head = Textures[head].HashNext;
}

// Takes the block out of the list and adds it again type by type, keeping the order of addition
// within a type: wall A, sprite B, wall C become B, A, C.
void FTextureManager::SortTexturesByType(int start, int end)
{
	// Has to come before the list is cut, since it follows HashNext through the entries about to
	// go.
	UnlinkHashFrom(start);
	TDynArray<FGameTexture *> block;
	for (int i = start; i < end; i++)
		block.Push(Textures[i].Texture);
	// Only the entries go; the textures live on through the pointers in block. What an entry holds
	// besides its texture, such as PalettedId, is lost, so such values may be set only after the
	// sort.
	Textures.Resize(start);
	Translation.Resize(start);
	Count = start;
	static const ETextureUse order[] = {
	    ETextureUse::Sprite,   ETextureUse::Null,    ETextureUse::FirstDefined,
	    ETextureUse::Patch,    ETextureUse::Wall,    ETextureUse::Flat,
	    ETextureUse::Override, ETextureUse::Graphic, ETextureUse::SkinGraphic};
	for (ETextureUse type : order)
	{
		for (FGameTexture *&tex : block)
		{
			if (tex != nullptr && tex->UseType == type)
			{
				AddGameTexture(tex);
				tex = nullptr;
			}
		}
	}
	// What is left has a use type that the order above does not name. It is reported but still
	// added, so that no texture drops out of the list.
	for (FGameTexture *tex : block)
	{
		if (tex == nullptr) continue;
		Printf("Texture %s has unknown type!\n", tex->Name.GetText());
		AddGameTexture(tex);
	}
}

void FTextureManager::ParseTextureDefinitions(int lump, FMultipatchTextureBuilder &build, int depth)
{
	// Reset for a top-level lump only, so all the includes below it draw on one budget.
	if (depth == 0) TexturesIncludes = FIncludeBudget();
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	while (sc.GetString())
	{
		if (sc.CurrentEquals("remap"))
		{
			ETextureUse type = ETextureUse::Any;
			bool anyType = true;
			// The use type is optional: "remap flat NAME lump" limits the replacement to flats,
			// while "remap NAME lump" takes every texture of the name.
			sc.MustGetString();
			if (sc.CurrentEquals("wall") || sc.CurrentEquals("flat") || sc.CurrentEquals("sprite"))
			{
				type = sc.CurrentEquals("wall")   ? ETextureUse::Wall
				       : sc.CurrentEquals("flat") ? ETextureUse::Flat
				                                  : ETextureUse::Sprite;
				anyType = false;
				sc.MustGetString();
			}
			// Names are cut to eight characters; the zeroed ninth byte ends a name that strncpy
			// fills completely.
			char name[9] = {};
			strncpy(name, sc.TokenText, 8);
			sc.MustGetString();
			const FString source = sc.TokenText;
			TDynArray<int> list;
			ListTextures(name, list);
			const int imagelump = FindDefinitionLump(source.GetText());
			if (list.Size() == 0)
				Printf("Attempting to remap non-existent texture %s to %s\n", name, source.GetText());
			else if (imagelump < 0)
				Printf("Attempting to remap texture %s to non-existent lump %s\n", name, source.GetText());
			else if (FImageSource *image = GetImageForLump(imagelump, false))
				ReplaceWithImage(list, image, type, anyType);
		}
		else if (sc.CurrentEquals("define"))
		{
			sc.MustGetString();
			const FString base = PathFileBase(sc.TokenText);
			if (base.IsEmpty()) continue;
			// Copied because the next scanner call overwrites TokenText. The texture is named by
			// the file's base name, so "hires/WALL01.png" defines WALL01, while the image is
			// looked up by the full text.
			const FString source = sc.TokenText;
			char name[9] = {};
			strncpy(name, base.GetText(), 8);
			// The word is accepted and has no effect.
			sc.CheckString("force32bit");
			sc.MustGetNumber();
			const int width = sc.Number;
			sc.MustGetNumber();
			const int height = sc.Number;
			const int imagelump = FindDefinitionLump(source.GetText());
			FImageSource *image = imagelump >= 0 ? GetImageForLump(imagelump, false) : nullptr;
			// Both numbers are read by now, so a missing image skips just this definition and the
			// scanner stands at the next one.
			if (image == nullptr) continue;
			FGameTexture *tex = new FGameTexture(new FImageTexture(image), name);
			tex->UseType = ETextureUse::Override;
			tex->Flags |= GTexf_WorldPanning;
			tex->SetDisplaySize(float(width), float(height));
			const int old = LookupTexture(name, ETextureUse::Graphic, TEXMAN_TryAnyType);
			if (old > 0)
			{
				ReplaceTexture(old, tex);
				// ReplaceTexture has given the new texture the old one's use type, so Override has
				// to be set again.
				tex->UseType = ETextureUse::Override;
			}
			else
			{
				AddGameTexture(tex);
			}
		}
		else if (sc.CurrentEquals("notrim"))
		{
			sc.MustGetString();
			const int id = LookupTexture(sc.TokenText, ETextureUse::Sprite, TEXMAN_TryAnyType);
			if (id > 0 && GetGameTexture(id) != nullptr)
				GetGameTexture(id)->Flags |= GTexf_NoTrim;
			else if (id > 0)
				sc.ScriptError("NoTrim: %s not found", sc.TokenText);
			else
				sc.ScriptError("NoTrim: %s is not a sprite", sc.TokenText);
		}
		else if (sc.CurrentEquals("texture"))
			build.ReadTextureDefinition(sc, ETextureUse::Override, lump);
		else if (sc.CurrentEquals("sprite"))
			build.ReadTextureDefinition(sc, ETextureUse::Sprite, lump);
		else if (sc.CurrentEquals("walltexture"))
			build.ReadTextureDefinition(sc, ETextureUse::Wall, lump);
		else if (sc.CurrentEquals("flat"))
			build.ReadTextureDefinition(sc, ETextureUse::Flat, lump);
		else if (sc.CurrentEquals("graphic"))
			build.ReadTextureDefinition(sc, ETextureUse::Graphic, lump);
		else if (sc.CurrentEquals("#include"))
		{
			sc.MustGetString();
			const int included = fileSystem.CheckNumForFullName(sc.TokenText, true);
			if (included < 0) sc.ScriptError("Lump '%s' not found", sc.TokenText);
			// Including deeper than this is a loop or a mistake; either way it would never end.
			if (depth + 1 >= MaxIncludeDepth) sc.ScriptError("Too many nested includes");
			// The depth limit alone would let a lump that includes itself twice be read 65535
			// times over depths 0 to 15, so each include is also charged to the shared budget.
			TexturesIncludes.Take(sc, sc.TokenText);
			ParseTextureDefinitions(included, build, depth + 1);
		}
		else
		{
			sc.ScriptError("Texture definition expected, found '%s'", sc.TokenText);
		}
	}
}

// Reads pairs of names, the texture and its paletted replacement. Ids are stored, which is why
// this waits until the sorting is done. A later pair for the same texture replaces the earlier
// one.
void FTextureManager::LoadPalettedVersions()
{
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("PALVERS", &lastlump)) >= 0)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		while (sc.GetString())
		{
			const int replace = LookupTexture(sc.TokenText, ETextureUse::Any, TEXMAN_TryAnyType);
			const FString first = sc.TokenText;
			sc.MustGetString();
			const int with = LookupTexture(sc.TokenText, ETextureUse::Any, TEXMAN_TryAnyType);
			// Both names of the pair are read before either is judged, so skipping a bad pair
			// leaves the scanner at the start of the next.
			if (replace < 1 || first.IsEmpty() || first == "-")
			{
				sc.ScriptMessage("Unknown texture %s to replace", first.GetText());
				continue;
			}
			if (with < 1 || strcmp(sc.TokenText, "-") == 0)
			{
				sc.ScriptMessage("Unknown texture %s to use as paletted replacement", sc.TokenText);
				continue;
			}
			Textures[replace].PalettedId = with;
		}
	}
}

// First notes which of the base game's sprites now come from a later file, then applies the
// entries of every SPROFS lump, each of the form name, x, y and an optional "iwad" or
// "iwadforced".
void FTextureManager::LoadSpriteOffsets()
{
	// Sprite names a later file replaced, at least partly: plain "iwad" offsets leave them alone.
	TMap<uint32_t, bool> replaced;
	const int baseEnd = fileSystem.IwadLastFile;
	// The loop stops at the first lump past the base game's files, which works because lumps are
	// numbered in file order.
	for (int lump = 0; lump < int(fileSystem.NumEntries) && fileSystem.GetLumpFileIndex(lump) <= baseEnd;
	     lump++)
	{
		if (fileSystem.GetLumpNamespace(lump) != FileSys::Sprites) continue;
		const char *name = fileSystem.GetShortName(lump);
		if (name[0] == 0 || strcmp(name, "-") == 0) continue;
		FGameTexture *tex = GetGameTexture(LookupTexture(name, ETextureUse::Sprite, 0));
		if (tex != nullptr && tex->Id > 0 && tex->Base != nullptr && fileSystem.ValidLump(tex->Base->Lump) &&
		    fileSystem.GetLumpFileIndex(tex->Base->Lump) > baseEnd)
		{
			// The key is the first four letters, so one replaced frame marks the whole sprite: a
			// new TROOA1 shields all TROO frames. Starting from 0 gives shorter names a defined
			// key.
			uint32_t key = 0;
			memcpy(&key, name, std::min<size_t>(4, strlen(name)));
			replaced[key] = true;
		}
	}
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("SPROFS", &lastlump)) >= 0)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		sc.SetCMode(true);
		const int ofsfile = fileSystem.GetLumpFileIndex(lump);
		while (sc.GetString())
		{
			const FString name = sc.TokenText;
			const int id = LookupTexture(name.GetText(), ETextureUse::Sprite, TEXMAN_TryAnyType);
			sc.MustGetStringName(",");
			sc.MustGetNumber();
			const int x = sc.Number;
			sc.MustGetStringName(",");
			sc.MustGetNumber();
			const int y = sc.Number;
			int iwad = 0;
			if (sc.CheckString(","))
			{
				sc.MustGetString();
				if (sc.CurrentEquals("iwad"))
					iwad = 1;
				else if (sc.CurrentEquals("iwadforced"))
					iwad = 2;
			}
			// The whole entry is read before it is judged, so one that does not apply is passed
			// over cleanly.
			FGameTexture *tex = id > 0 ? GetGameTexture(id) : nullptr;
			if (tex == nullptr || tex->Base == nullptr || !fileSystem.ValidLump(tex->Base->Lump)) continue;
			const int texfile = fileSystem.GetLumpFileIndex(tex->Base->Lump);
			// Without a flag, offsets apply only to textures from the same file as the SPROFS
			// lump. With either flag they apply only to textures from the base game's files, and
			// plain "iwad" also leaves out sprites noted as replaced.
			if (iwad != 0 ? !IsBaseGameFile(texfile) : texfile != ofsfile) continue;
			if (iwad == 1)
			{
				uint32_t key = 0;
				memcpy(&key, tex->Name.GetText(), std::min<size_t>(4, tex->Name.Length()));
				if (replaced.CheckKey(key) != nullptr) continue;
			}
			// Only the second offset set is changed; the first keeps the picture's own values.
			tex->LeftOffset[1] = int16_t(x);
			tex->TopOffset[1] = int16_t(y);
		}
	}
}

int FTextureManager::CountTextureFiles()
{
	int count = 0;
	for (int lump = 0; lump < int(fileSystem.NumEntries); lump++)
	{
		const int ns = fileSystem.GetLumpNamespace(lump);
		if (ns == 1 || ns == 2 || ns == 5 || ns == 10 || ns == 14 || ns == 15 ||
		    (fileSystem.GetLumpFlags(lump) & FileSys::EntryFlagMaybeFlat))
			count++;
	}
	// Each file's composed walls: the patch names its own PNAMES adds and its TEXTURE1/2 entries.
	for (int file = 0; file < int(fileSystem.Files.Size()); file++)
	{
		const int pnames = fileSystem.CheckNumForNameInFile("PNAMES", FileSys::Global, file, false);
		if (pnames < 0) continue;
		// Reads the little-endian count at the head of a lump; a missing lump or one shorter than
		// four bytes counts as 0.
		auto firstCount = [](int lump)
		{
			if (lump < 0) return 0;
			FileData data = fileSystem.ReadFile(lump);
			if (data.size() < 4) return 0;
			const uint8_t *p = data.bytes();
			return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
			               (uint32_t(p[3]) << 24));
		};
		// Counted only for the file that holds the PNAMES, as in LoadTextureLumps. A count with
		// its top bit set comes out negative and adds nothing.
		if (fileSystem.GetLumpFileIndex(pnames) == file) count += std::max(firstCount(pnames), 0);
		count += firstCount(fileSystem.CheckNumForNameInFile("TEXTURE1", FileSys::Global, file, true)) - 1;
		count += firstCount(fileSystem.CheckNumForNameInFile("TEXTURE2", FileSys::Global, file, true)) - 1;
	}
	return count;
}
