// What the textures call back in later subsystems, filled by those at start-up: the font
// system's luminosity ramps for text colours, the 2D layer's canvases of canvas textures and the
// render device's copies of changing textures.
#pragma once

#include <cstdint>

class DObject;
class FGameTexture;
class FTexture;

// Maps `count` pixels (bytes B, G, R, A) in place through the luminosity translation
// `translation` (bit 30 set). CreateTexBuffer calls it on its own copy of the pixels; null leaves
// the glyph's colours as they are.
extern void (*LuminosityTranslationHook)(int translation, uint8_t *pixels, int count);

// The script canvas of the canvas texture of that name (TexMan.GetCanvas); null for any other
// name and while the hook is null.
extern DObject *(*CanvasLookupHook)(const char *name);
// A canvas texture is being destroyed: its canvas must forget it.
extern void (*CanvasTextureDestroyedHook)(FTexture *texture);
// The render device forgets its copy of the texture's pixels, so that the next draw uploads them
// anew (a movie frame texture after each frame); null while no device keeps copies.
extern void (*ReleaseHardwareDataHook)(FGameTexture *texture);
