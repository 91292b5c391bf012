/*
 * Gives a sky box an ordinary picture: the constructor looks up the texture already under its
 * name, and UpdateImage copies image, size and flags from that or the first face, changing none of
 * them when the chosen texture has no image.
 */
#include "framework/textures/skyboxtexture.h"

#include "framework/textures/texturemanager.h"

FSkyBox::FSkyBox(const char *name) : FImageTexture(nullptr)
{
	const int id = TexMan.CheckForTexture(name, ETextureUse::Wall, TEXMAN_TryAnyType);
	if (id > 0 && id < TexMan.NumTextures()) previous = TexMan.GetGameTexture(id);
}

void FSkyBox::UpdateImage()
{
	if (previous == nullptr) previous = faces[0];
	if (previous == nullptr) return;
	FTexture *base = previous->GetTexture();
	FImageSource *image = base != nullptr ? base->GetImageSource() : nullptr;
	if (image == nullptr) return;
	Image = image;
	Lump = image->Lump;
	Width = uint16_t(image->Width);
	Height = uint16_t(image->Height);
	Masked = image->Masked;
	Translucent = image->Translucent;
}
