// The texture manager's list, name hash, look-ups and maintenance (start-up is in texturestartup.cpp).
#include "framework/textures/texturemanager.h"
#include "framework/textures/buildtiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <strings.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/multipatchtexturebuilder.h"
#include "framework/textures/texturehooks.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/superfasthash.h"

FTextureManager TexMan;

namespace
{
	// Ignores letter case, as the strcasecmp on the chains does; the result, 0 to 1026, indexes
	// HashFirst.
	int HashBucket(const char *name)
	{
		return int(SuperFastHashNoCase(name, strlen(name)) % 1027);
	}
} // namespace

FTextureManager::FTextureManager()
{
	for (int32_t &head : HashFirst)
		head = -1;
	// One full circle in 2048 steps with an amplitude of 16384: entry 512 is a quarter turn and
	// holds 16384, entry 1536 holds -16384, so the values fit 16 bits.
	for (int i = 0; i < 2048; i++)
		SineTable[i] = int16_t(std::trunc(std::sin(i * std::numbers::pi / 1024) * 16384));
}

FTextureManager::~FTextureManager()
{
	DeleteAll();
}

// Takes ownership of the texture, which lives until DeleteAll, and returns its new id, or -1 for
// null. An unnamed texture, or one added with addToHash false, can be reached by id but not by
// name.
int FTextureManager::AddGameTexture(FGameTexture *tex, bool addToHash)
{
	if (tex == nullptr) return -1;
	tex->UpdateUpscaleFlag();
	const int index = int(Textures.Size());
	const bool hashed = addToHash && !tex->Name.IsEmpty();
	const int bucket = hashed ? HashBucket(tex->Name.GetText()) : -1;
	// The entry links to the old head of its chain before the head is moved to it below. Chains
	// therefore run from the highest id to the lowest, and the latest definition of a name is met
	// first.
	Textures.Push(TextureEntry{tex, -1, -1, -1, hashed ? HashFirst[bucket] : -1, 0});
	// Translation grows in step with Textures; a new texture is shown as itself until
	// SetShownTexture says otherwise.
	Translation.Push(index);
	if (hashed) HashFirst[bucket] = index;
	tex->Id = index;
	Count = int32_t(Textures.Size());
	return index;
}

// Returns -1 for a negative lump or one that yields no image; otherwise the texture is listed and
// hashed under the lump's short name.
int FTextureManager::CreateTexture(int lump, ETextureUse type)
{
	if (lump < 0) return -1;
	const char *name = fileSystem.GetShortName(lump);
	FImageSource *image = GetImageForLump(lump, type == ETextureUse::Flat);
	if (image == nullptr)
	{
		Printf("\x1cIInvalid data encountered for texture %s\n", fileSystem.GetLumpFullPath(lump).GetText());
		return -1;
	}
	FGameTexture *tex = new FGameTexture(new FImageTexture(image), name);
	tex->UseType = type;
	if (type == ETextureUse::Flat && (tex->TexelWidth == 128 || tex->TexelWidth == 256) &&
	    tex->TexelWidth == tex->TexelHeight)
	{
		// High-resolution flats cover the same 64 x 64 world units as the original ones.
		tex->SetDisplaySize(64, 64);
		// FTextureCoordInfo leaves offsets undivided for such textures: an offset of 32 on a 256
		// wide flat stays 32 map units instead of shrinking with the scale.
		tex->Flags |= GTexf_WorldPanning;
	}
	return AddGameTexture(tex);
}

// Puts the new texture under an existing id, so that ids held elsewhere stay valid. The hash link
// belongs to the entry and the name is carried over, so the chain needs no change.
void FTextureManager::ReplaceTexture(int id, FGameTexture *newTex)
{
	if (unsigned(id) >= Textures.Size() || newTex == nullptr) return;
	FGameTexture *old = Textures[id].Texture;
	newTex->UpdateUpscaleFlag();
	newTex->Name = old->Name;
	newTex->UseType = old->UseType;
	Textures[id].Texture = newTex;
	newTex->Id = id;
	// The replaced texture may still be in use, so it is not deleted but moves to the end of the
	// list, nameless and unhashed, with a new id; DeleteAll frees it there.
	old->Name = "";
	AddGameTexture(old, false);
}

// ---- look-ups ----

int FTextureManager::LookupTexture(const char *name, ETextureUse type, int flags)
{
	if (name == nullptr || name[0] == 0) return -1;
	// The best match of another type met so far, used only with TEXMAN_TryAnyType. Type Any never
	// sets it, since the first name match that passes the filter returns.
	int candidate = -1;
	for (int i = HashFirst[HashBucket(name)]; i != -1; i = Textures[i].HashNext)
	{
		const FGameTexture *tex = Textures[i].Texture;
		if (strcasecmp(tex->Name.GetText(), name) != 0) continue;
		if ((flags & TEXMAN_ShortNameOnly) && (tex->Flags & GTexf_PathName)) continue;
		const ETextureUse use = tex->UseType;
		if (type == ETextureUse::Any)
		{
			if (flags & TEXMAN_ReturnRawMatch) return i;
			// Id 0 stands for no texture here: these types answer 0 rather than -1 unless the
			// caller's flag asks for the real id.
			if (use == ETextureUse::FirstDefined) return (flags & TEXMAN_ReturnFirstDefined) ? i : 0;
			if (use == ETextureUse::SkinGraphic) return (flags & TEXMAN_AllowSkinGraphics) ? i : 0;
			if (use == ETextureUse::Null) return 0;
			return i;
		}
		if ((flags & TEXMAN_AcceptOverride) && use == ETextureUse::Override) return i;
		if (use == type) return i;
		if (use == ETextureUse::FirstDefined && type == ETextureUse::Wall)
			return (flags & TEXMAN_ReturnFirstDefined) ? i : 0;
		if (use == ETextureUse::Null && type == ETextureUse::Wall) return 0;
		// A Null candidate gives way to whatever follows, and a Graphic one to anything but Null;
		// other candidates stay. With a Graphic first and an older Sprite behind it, a search for
		// a Flat ends with the Sprite.
		if (candidate == -1 || Textures[candidate].Texture->UseType == ETextureUse::Null)
			candidate = i;
		else if (Textures[candidate].Texture->UseType == ETextureUse::Graphic && use != ETextureUse::Null)
			candidate = i;
	}
	if (candidate != -1 && (flags & TEXMAN_TryAnyType))
	{
		// A raw match has to be of the requested type, so a candidate of another type counts as
		// not found.
		if (flags & TEXMAN_ReturnRawMatch) return -1;
		const ETextureUse use = Textures[candidate].Texture->UseType;
		if (use == ETextureUse::Null) return 0;
		if (use == ETextureUse::FirstDefined) return (flags & TEXMAN_ReturnFirstDefined) ? candidate : 0;
		return candidate;
	}
	// Reached when no texture of that name was accepted: the name is tried as a full file path,
	// and a texture is made on first use unless TEXMAN_NoCreate forbids it.
	if (!(flags & TEXMAN_ShortNameOnly) && (strchr(name, '/') != nullptr || (flags & TEXMAN_ForcePathLookup)))
	{
		const int lump = fileSystem.CheckNumForFullName(name);
		if (lump >= 0)
		{
			FGameTexture *known = FindTextureForLump(lump);
			// The mark is not a real texture; it must be compared before anything reads through
			// the pointer.
			if (known == NoImageMark()) return -1;
			if (known != nullptr) return known->Id;
			if (flags & TEXMAN_NoCreate) return -1;
			FImageSource *image = GetImageForLump(lump, false);
			if (image == nullptr)
			{
				// Remembers the failure, so that later look-ups of this path don't try to decode
				// the lump again.
				SetTextureForLump(lump, NoImageMark());
				return -1;
			}
			FGameTexture *tex = new FGameTexture(new FImageTexture(image), "");
			tex->UseType = ETextureUse::Override;
			// The link lets the next look-up by path find this texture, which has no name and so
			// is not in the hash.
			SetTextureForLump(lump, tex);
			const int id = AddGameTexture(tex);
			tex->AddAutoMaterials();
			return id;
		}
	}
	// Aliases come last, so a texture accepted above hides an alias of the same name.
	if (!(flags & TEXMAN_SkipAliases))
	{
		if (const int *alias = Aliases.CheckKey(FName(name, true))) return *alias;
	}
	return -1;
}

// Tells "no texture" from "not found": "-" gives 0, while an empty or unknown name gives -1.
int FTextureManager::CheckForTexture(const char *name, ETextureUse type, int flags)
{
	if (name == nullptr || name[0] == 0) return -1;
	if (name[0] == '-' && name[1] == 0) return 0;
	return LookupTexture(name, type, flags);
}

// For callers that need some id: an empty name gives 0 like "-", any type is accepted, and an
// unknown name is reported and replaced by DefaultTexture.
int FTextureManager::GetTextureID(const char *name, ETextureUse type, int flags)
{
	if (name == nullptr || name[0] == 0 || (name[0] == '-' && name[1] == 0)) return 0;
	const int id = LookupTexture(name, type, flags | TEXMAN_TryAnyType);
	if (id >= 0) return id;
	Printf("Unknown texture: \"%s\"\n", name);
	return DefaultTexture;
}

FGameTexture *FTextureManager::FindGameTexture(const char *name, ETextureUse type, int flags)
{
	if (name == nullptr || name[0] == 0) return nullptr;
	if (name[0] == '-' && name[1] == 0) return GetGameTexture(0);
	return GetGameTexture(LookupTexture(name, type, flags));
}

// Appends to the list without clearing it, and the result counts entries that were there before.
// Without listAll, a texture is skipped when the list already holds one of its use type, which
// leaves the newest of each type.
int FTextureManager::ListTextures(const char *name, TDynArray<int> &list, bool listAll)
{
	if (name == nullptr || name[0] == 0 || (name[0] == '-' && name[1] == 0)) return 0;
	for (int i = HashFirst[HashBucket(name)]; i != -1; i = Textures[i].HashNext)
	{
		const FGameTexture *tex = Textures[i].Texture;
		if (strcasecmp(tex->Name.GetText(), name) != 0 || tex->UseType == ETextureUse::Null) continue;
		bool skip = false;
		if (!listAll)
			for (int id : list)
				if (Textures[id].Texture->UseType == tex->UseType) skip = true;
		if (!skip) list.Push(i);
	}
	return int(list.Size());
}

// Null means nothing is linked to the lump yet; the result can also be NoImageMark, which callers
// must test for.
FGameTexture *FTextureManager::FindTextureForLump(int lump)
{
	if (lump < 0 || uint32_t(lump) >= fileSystem.NumEntries) return nullptr;
	FGameTexture **found = LumpTextures.CheckKey(lump);
	return found != nullptr ? *found : nullptr;
}

void FTextureManager::SetTextureForLump(int lump, FGameTexture *tex)
{
	if (lump < 0 || uint32_t(lump) >= fileSystem.NumEntries) return;
	LumpTextures[lump] = tex;
}

void FTextureManager::AddTextureAlias(const char *name, int id)
{
	if (id < 0 || id >= NumTextures()) return;
	Aliases[FName(name)] = id;
}

void FTextureManager::SetShownTexture(int from, int to)
{
	if (unsigned(from) >= Translation.Size()) return;
	// A target outside the list, such as -1, makes the texture show itself again.
	Translation[from] = unsigned(to) < Textures.Size() ? to : from;
}

bool FTextureManager::SameTypeAndFile(int a, int b) const
{
	if (unsigned(a) >= Textures.Size() || unsigned(b) >= Textures.Size()) return false;
	const FGameTexture *ta = Textures[a].Texture, *tb = Textures[b].Texture;
	if (ta == nullptr || tb == nullptr || ta->UseType != tb->UseType) return false;
	// Each pair of neighbouring entries bounds one file's ids, the end excluded. With 0, 100, 250,
	// ids 120 and 200 share a file but 99 and 100 don't; ids from 250 on belong to none.
	for (unsigned i = 0; i + 1 < FirstTextureForFile.Size(); i++)
	{
		if (a >= FirstTextureForFile[i] && a < FirstTextureForFile[i + 1])
			return b >= FirstTextureForFile[i] && b < FirstTextureForFile[i + 1];
	}
	return false;
}

bool FTextureManager::HasNameFrom(const char *name, int start) const
{
	// Chains run newest first, so the walk ends at the first older texture.
	for (int i = HashFirst[HashBucket(name)]; i != -1 && i >= start; i = Textures[i].HashNext)
	{
		if (strncasecmp(Textures[i].Texture->Name.GetText(), name, 8) == 0) return true;
	}
	return false;
}

int FTextureManager::OffsetId(int id, int offset) const
{
	if (id <= 0) return id;
	// The sum is made in 64 bits so that a large offset can't wrap around into a valid id. With 10
	// textures, id 7 moved by 5 gives 12 and so -1.
	const int64_t moved = int64_t(id) + offset;
	return moved >= 0 && moved < int64_t(Textures.Size()) ? int(moved) : -1;
}

// ---- maintenance ----

void FTextureManager::DeleteAll()
{
	// Each texture sits in exactly one entry, replaced ones included, so each is deleted once.
	for (TextureEntry &entry : Textures)
		delete entry.Texture;
	Textures.Clear();
	Translation.Clear();
	// The links would name deleted textures, and lump numbers change with a restart.
	LumpTextures.Clear();
	FirstTextureForFile.Clear();
	DeleteAllImageSources();
	// The heads must go back to -1 with the list, or the next look-up would index entries that no
	// longer exist.
	R_DeinitArtTiles();
	for (int32_t &head : HashFirst)
		head = -1;
	DefaultTexture = -1;
	TextureManipulations.Clear();
	Count = 0;
	// A changed count tells whoever kept the old value that ids from before are void.
	ResetCount++;
}

void FTextureManager::FlushAllTextures()
{
	// What each renderer made of the pixels was made under the old upscaling settings (a device
	// texture keeps its size and its factor, a software texture its physical scale): both go,
	// and the next draw makes them again under the new ones.
	for (int i = int(Textures.Size()) - 1; i >= 0; i--)
	{
		FGameTexture *tex = Textures[i].Texture;
		if (tex == nullptr) continue;
		if (ReleaseHardwareDataHook != nullptr) ReleaseHardwareDataHook(tex);
		// The exchange empties the slot in one step before the deletion, so a reader finds null
		// there and not a deleted object.
		delete tex->SoftwareTexture.exchange(nullptr);
		tex->UpdateUpscaleFlag();
	}
}

void FTextureManager::PrintTextureAliases()
{
	TDynArray<FString> lines;
	TMapIterator<FName, int> it(Aliases);
	TMap<FName, int>::Pair *pair;
	while (it.Next(pair))
	{
		const FGameTexture *tex = GetGameTexture(pair->Value);
		FString line;
		line.Format("%s -> %s%s", pair->Key.GetChars(), tex != nullptr ? tex->Name.GetText() : "(null)",
		            tex != nullptr && tex->UseType == ETextureUse::Null ? ", null" : "");
		lines.Push(line);
	}
	// The map yields its pairs in no useful order, so the finished lines are sorted, ignoring
	// case.
	std::sort(lines.begin(), lines.end(),
	          [](const FString &a, const FString &b) { return strcasecmp(a.GetText(), b.GetText()) < 0; });
	for (const FString &line : lines)
		Printf("%s\n", line.GetText());
}

CCMD(flushtextures)
{
	TexMan.FlushAllTextures();
}

CCMD(listtexturealiases)
{
	TexMan.PrintTextureAliases();
}

// Bit 0 picks the software renderer's offset pair, bit 1 the hardware renderer's; sprites whose
// two pairs differ are placed again.
CUSTOM_CVAR(Int, r_spriteadjust, 2, CVF_Archive | CVF_GlobalConfig, "which sprite offsets the renderers use")
{
	// Both values end up as 0 or 1; the default of 2 gives 0 for software and 1 for hardware.
	SpriteAdjustSoftware = self & 1;
	SpriteAdjustHardware = (self & 2) ? 1 : 0;
	for (int i = 0; i < TexMan.NumTextures(); i++)
	{
		FGameTexture *tex = TexMan.GetGameTexture(i);
		if (tex != nullptr &&
		    (tex->LeftOffset[0] != tex->LeftOffset[1] || tex->TopOffset[0] != tex->TopOffset[1]))
			tex->UpdateSpriteRects();
	}
}

EXTERN_CVAR(String, language);

// Finds the bare picture behind a wall texture composed of one part of the same size, making a
// texture for it on first use. For anything else the answer is the id itself. Either answer is
// kept in RawId, where -1 means undecided.
int FTextureManager::GetRawTexture(int id, bool dontLookup)
{
	if (unsigned(id) >= Textures.Size()) return id;
	TextureEntry &entry = Textures[id];
	if (entry.RawId != -1) return entry.RawId;
	// Returned without being stored, so a later call may still do the search.
	if (dontLookup) return id;
	FGameTexture *tex = entry.Texture;
	FImageSource *image = tex->GetImageSource();
	FImageSource *part = nullptr;
	// A scaled wall is left alone, since the bare picture would be shown at another size.
	if (image != nullptr && !image->HasOwnPixels() && tex->UseType == ETextureUse::Wall &&
	    tex->Base->Width == tex->DisplayWidth && tex->Base->Height == tex->DisplayHeight)
	{
		// Only a composed texture of a single part has no pixels of its own.
		const auto *composed = dynamic_cast<FMultiPatchTexture *>(image);
		FTexture *single =
		    composed != nullptr && composed->Parts.Size() == 1 ? composed->Parts[0].Image : nullptr;
		part = single != nullptr ? single->GetImageSource() : nullptr;
		if (part != nullptr && (part->Width != tex->Base->Width || part->Height != tex->Base->Height))
			part = nullptr;
	}
	if (part == nullptr)
	{
		entry.RawId = id;
		return id;
	}
	FGameTexture *raw = new FGameTexture(new FImageTexture(part), "");
	raw->UseType = ETextureUse::Wall;
	const int rawId = AddGameTexture(raw);
	// Adding a texture can move the list's storage, which would leave `entry` dangling, so the
	// entry is indexed anew.
	Textures[id].RawId = rawId;
	// The raw texture is its own raw form, so asking again with its id ends at once.
	Textures[rawId].RawId = rawId;
	return rawId;
}

// Makes a second texture over the same image with KeepIndexZero set, which selects the
// ConvertKeepIndex0 conversion. Textures that don't qualify are their own front layer; the answer
// is cached either way.
int FTextureManager::GetSkyFrontLayer(int id)
{
	if (unsigned(id) >= Textures.Size()) return id;
	TextureEntry &entry = Textures[id];
	if (entry.SkyFrontId != -1) return entry.SkyFrontId;
	FGameTexture *tex = entry.Texture;
	FImageSource *image = tex->GetImageSource();
	if (image == nullptr || !image->SupportsRemap0() || tex->UseType != ETextureUse::Wall ||
	    (tex->Flags & GTexf_WorldPanning) || tex->TopOffset[0] != 0 ||
	    tex->Base->Width != tex->DisplayWidth || tex->Base->Height != tex->DisplayHeight)
	{
		entry.SkyFrontId = id;
		return id;
	}
	FImageTexture *front = new FImageTexture(image);
	front->KeepIndexZero = true;
	FGameTexture *layer = new FGameTexture(front, tex->Name.GetText());
	layer->UseType = tex->UseType;
	// The layer shares the original's name but stays out of the hash, so look-ups by name go on
	// finding the original.
	const int layerId = AddGameTexture(layer, false);
	Textures[id].SkyFrontId = layerId;
	Textures[layerId].SkyFrontId = layerId;
	return layerId;
}

// Returns the texture registered for the current language in place of `index`, or `index` itself
// when there is none.
int FTextureManager::FindLocalizedVariant(int index)
{
	const char *lang = language != nullptr ? language->GetText() : "auto";
	const size_t length = strlen(lang);
	uint64_t id = 0;
	// Packs the letters with the first in the lowest byte: "de" becomes 0x6564. Settings of any
	// other length, "auto" among them, count as "enu".
	if (length == 2 || length == 3)
		for (size_t i = 0; i < length; i++)
			id |= uint64_t(uint8_t(lang[i])) << (8 * i);
	else
		id = uint64_t('e') | (uint64_t('n') << 8) | (uint64_t('u') << 16);
	if (const int *variant = LocalizedTextures.CheckKey((id << 32) + uint64_t(uint32_t(index))))
		return *variant;
	// Falls back from three letters to the first two: "deu" is 0x756564, and its low 16 bits are
	// the key of "de".
	if (const int *variant = LocalizedTextures.CheckKey(((id & 0xFFFF) << 32) + uint64_t(uint32_t(index))))
		return *variant;
	return index;
}

// Decides whether a picture may stand for a text. Text that is no "$" reference, or names no known
// string, passes, as does a picture with a variant for the current language. The order of the
// tests below matters.
bool FTextureManager::OkForLocalization(int id, const char *text, int mode)
{
	if (text == nullptr || text[0] != '$') return true;
	uint32_t table = 0;
	if (GStringTable.FindString(text + 1, &table) == nullptr) return true;
	if (FindLocalizedVariant(id) != id) return true;
	// Mode 4 accepts nothing beyond those cases; mode 2 also accepts strings whose table value has
	// '*' in its low byte.
	if (mode == 4) return false;
	if ((table & 255) == '*') return true;
	if (mode == 2) return false;
	// In the remaining modes the picture passes only if it comes from a user file.
	FGameTexture *tex = GetGameTexture(id);
	return tex != nullptr && tex->IsFromUserFile();
}
