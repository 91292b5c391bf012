// FSkyBox: a sky made of six face textures. As a texture it shows the picture the name had before
// (or its first face), so code that knows nothing of sky boxes still draws a sensible sky.
#pragma once

#include "framework/textures/gametexture.h"

class FSkyBox : public FImageTexture
{
public:
	// The texture already called `name` becomes the stand-in picture, when there is one.
	explicit FSkyBox(const char *name);

	// Takes the stand-in's picture (the first face's without one) as this texture's own, with its
	// size; once the faces are set.
	void UpdateImage();

	FGameTexture *previous = nullptr;
	FGameTexture *faces[6] = {};
	bool fliptop = false;
};
