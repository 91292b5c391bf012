// The lightmap setting of the game side: the texel size of new tiles (lm_scale). How the
// hardware scene asks for tiles to be baked and what the baker computes are the render back
// ends' (cvars.cpp).
#include "framework/console/cvars.h"

CVAR(Float, lm_scale, 1.0f, CVF_Archive, "lightmap texels per world unit, against the map's sample distance");
