// The parts of a model every format shares: its renderer buffers, and the skin look-ups under
// the names modellers give them.
#include "framework/models/model.h"

#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"

FModel::~FModel()
{
	DestroyVertexBuffers();
}

void FModel::DestroyVertexBuffers()
{
	// The slots are taken by reference so that the null lands in mBuffers itself;
	// BuildVertexBuffer of the MD3 model skips a slot that is still filled.
	for (IModelVertexBuffer *&buffer : mBuffers)
	{
		delete buffer;
		buffer = nullptr;
	}
}

FTexHandle LoadModelSkin(const char *path, const char *name)
{
	// Joined as they stand, so a directory path must end in its own slash.
	FString fullName;
	fullName.Format("%s%s", path != nullptr ? path : "", name);
	int lump = fileSystem.CheckNumForFullName(fullName.GetText());
	if (lump < 0)
	{
		FString base = fullName;
		const long dot = base.LastIndexOf('.'), slash = base.LastIndexOf('/');
		// Only a dot after the last slash starts an extension: "a.b/skin" stays whole,
		// "a/skin.pcx" becomes "a/skin".
		if (dot >= 0 && dot > slash) base.Truncate(size_t(dot));
		for (const char *extension : {".png", ".jpg", ".tga", ".pcx"})
		{
			const int found = fileSystem.CheckNumForFullName((base + extension).GetText());
			// The highest lump number wins, whatever the extension's place in the list: .png at 12
			// and .tga at 40 give 40.
			if (found > lump) lump = found;
		}
	}
	const FString textureName = lump >= 0 ? FString(fileSystem.GetLumpFullName(lump)) : FString(name);
	return FTexHandle(TexMan.CheckForTexture(textureName.GetText(), ETextureUse::Any,
	                                         TEXMAN_TryAnyType | TEXMAN_ForcePathLookup));
}

FGameTexture *ChooseModelSkin(FGameTexture *skin, const FTexHandle *surfaceSkins, int surface, FTexHandle own)
{
	if (skin != nullptr) return skin;
	int id = own.texnum;
	// The table holds 32 entries, so surfaces from 32 on keep their own skin.
	if (surfaceSkins != nullptr && surface >= 0 && surface < 32 && surfaceSkins[surface].texnum > 0)
		id = surfaceSkins[surface].texnum;
	if (id <= 0 || id >= TexMan.NumTextures()) return nullptr;
	return TexMan.GetGameTexture(id);
}
