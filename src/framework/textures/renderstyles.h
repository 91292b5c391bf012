// The render-style checks of the texture system over FBlendStyle (the four-byte style record of
// scriptruntime/objects/serializer.h): whether drawing in a style changes anything on screen, the
// optional-fuzz operations resolved by the user's settings, and the weight of a blend factor.
#pragma once

#include <cstdint>

struct FBlendStyle;

// Whether drawing in this style at this alpha changes anything on screen.
bool IsVisible(const FBlendStyle &style, double alpha);
// The optional-fuzz operations (5 to 7) become translucency (1 to 3) when r_drawtrans is on and
// r_drawfuzz is 0, else shadow (8) with r_drawfuzz 2 and fuzz (4) otherwise.
void CheckFuzz(FBlendStyle &style);
// The weight of blend factor `factor` at this alpha: 0 zero, 1 one, 2 alpha, 3 one minus alpha,
// and one half for the factors only the renderers' own equations define.
double GetBlendFactor(int factor, double alpha);

// Whether things marked KORVATRANS are drawn opaque, as the original games drew them. With
// r_vanillatrans 0 never, 1 always; otherwise, when the loaded files hold a DEHACKED or a
// DECORATE lump, whether they hold a DEHACKED one, and with neither, only in mode 3. A second
// KSCRIPT lump (the first is the base archive's) hides both lumps. The lump scan is kept until
// R_MarkTranslucencyCheckNeeded.
bool R_CheckVanillaTranslucency();
void R_MarkTranslucencyCheckNeeded();
// The frame's answer, which the frame display stores before the view is drawn.
extern bool VanillaTranslucencyInEffect;
// What the renderer that draws the frames can do (the RFF_ bits "r_showcaps" lists), which the
// frame display recomputes every frame from the render mode; things whose RenderRequired asks for
// more, or whose RenderHidden names any of it, are not drawn.
extern uint32_t RendererCapabilityFlags;
