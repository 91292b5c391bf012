/*
 * Keeps one id per name, misses included, so list positions match the names given, and resolves
 * the shown texture afresh at each read.
 */
#include "framework/textures/textureidlist.h"

#include "framework/textures/texturemanager.h"

void FTextureIdList::Add(const char *const *names, int count, ETextureUse type)
{
	for (int i = 0; i < count; i++)
		Ids.Push(TexMan.CheckForTexture(names[i], type, TEXMAN_TryAnyType));
}

FGameTexture *FTextureIdList::Get(int index) const
{
	if (index < 0 || unsigned(index) >= Ids.Size()) return nullptr;
	const int id = Ids[unsigned(index)];
	// Stored ids can outlast a DeleteAll, so the range is tested at each read.
	if (id < 0 || id >= TexMan.NumTextures()) return nullptr;
	const int shown = TexMan.ShownTexture(id);
	return shown < 0 ? nullptr : TexMan.GetGameTexture(shown);
}
