// The presenter's palette texture: an image source of the game palette's 256 colours.
#include "presentation/swrenderer/swpalettetexture.h"

#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"

// CopyPixels reads GamePalette afresh on each call, while SW_FindOrCreatePaletteTexture registers
// one such source by name and returns its id.
FSWPaletteTexture::FSWPaletteTexture() : FImageSource(-1)
{
	Width = 256;
	Height = 1;
}

int FSWPaletteTexture::CopyPixels(FPixelBuffer &out, int)
{
	if (out.Pixels.size() < 256) out.Pixels.resize(256);
	// The OR forces alpha to 255 whatever the entry holds: 0x00102030 becomes 0xFF102030.
	for (int i = 0; i < 256; i++)
		out.Pixels[size_t(i)] = GamePalette.BaseColors[i] | 0xFF000000u;
	return 0;
}

int SW_FindOrCreatePaletteTexture()
{
	int id = TexMan.CheckForTexture("@@palette@@", ETextureUse::Any, TEXMAN_TryAnyType);
	// Zero counts as found; only a negative id leads to a new texture.
	if (id >= 0) return id;
	auto *game = new FGameTexture(new FImageTexture(NewImageSource<FSWPaletteTexture>()), "@@palette@@");
	game->UseType = ETextureUse::Special;
	return TexMan.AddGameTexture(game, true);
}
