// The named colorizations map loading and scripts copy onto walls and planes: the texture
// manager keeps them as GLDEFS "colorization" blocks define them (gldefstextures.cpp).
#pragma once

#include "framework/textures/texturemanager.h"

// The record of that name, or the zeroed record when none is defined.
inline TextureColorization FindColorization(FName name)
{
	const TextureColorization *found = TexMan.TextureManipulations.CheckKey(name);
	return found != nullptr ? *found : TextureColorization{};
}
