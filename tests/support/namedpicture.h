// A picture of a given size that the texture manager knows by its name, with no pixels behind
// it: what the 2D tests draw and then find again in the draw list by its texture.
#pragma once

#include <cstdint>

#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"

namespace testsupport
{
	// The new picture's id; the null texture is made first when the manager holds nothing, so
	// that no picture takes the id that means none.
	inline int AddNamedPicture(const char *name, float width, float height)
	{
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"));
		auto *texture = new FGameTexture(nullptr, name);
		texture->UseType = ETextureUse::Graphic;
		texture->DisplayWidth = width;
		texture->DisplayHeight = height;
		texture->TexelWidth = uint16_t(width);
		texture->TexelHeight = uint16_t(height);
		return TexMan.AddGameTexture(texture);
	}
} // namespace testsupport
