// FTextureIdList: texture ids looked up once by name, as a status bar's image list keeps them;
// each read shows the texture that animations currently put in the id's place.
#pragma once

#include <cstdint>

#include "framework/textures/gametexture.h"
#include "framework/utility/dynarray.h"

class FTextureIdList
{
public:
	FTextureIdList() = default;
	FTextureIdList(const char *const *names, int count) { Add(names, count, ETextureUse::Any); }

	// Appends each name's id (-1 for a name that is not found), any type accepted when none of
	// `type` exists.
	void Add(const char *const *names, int count, ETextureUse type);
	void Reset(const char *const *names, int count, ETextureUse type)
	{
		Clear();
		Add(names, count, type);
	}
	void Clear() { Ids.Clear(); }

	int Size() const { return int(Ids.Size()); }
	int Id(int index) const { return unsigned(index) < Ids.Size() ? Ids[unsigned(index)] : -1; }
	// The texture shown now for entry `index`; none outside the list or for a name not found.
	FGameTexture *Get(int index) const;

private:
	TDynArray<int32_t> Ids;
};
