// The frame of a particle's own texture animation (particle flag 0x200), shared by both
// renderers so that a visual thinker or particle shows the same frame in each.
#pragma once

struct FParticle;

// The texture id of the frame the particle's own animation shows at level time `time` (tics
// with the frame's fraction), or -1 when it has none: no flag, no texture, or a texture
// without an animation. Either renderer's walk may ask from its own thread.
int R_ParticleAnimationFrame(const FParticle &particle, double time);
