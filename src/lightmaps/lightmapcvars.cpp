// The lightmap settings of the game side: how the renderer asks for tiles to be baked
// (lm_dynamic, lm_max_updates, lm_background_updates) and the texel size of new tiles (lm_scale).
// What the baker computes is the render back ends' (hw_cvars.cpp).
#include "common/console/c_cvars.h"

CVAR(Bool, lm_dynamic, true, CVF_Archive, "bake again the lightmap tiles of surfaces dynamic lights reach");
CVAR(Int, lm_max_updates, 128, CVF_NotSaved, "lightmap tiles a view may ask to bake beyond the ones it must");
CVAR(Int, lm_background_updates, 8, CVF_NotSaved,
     "lightmap tiles baked per view while nothing asks for them");
CVAR(Float, lm_scale, 1.0f, CVF_Archive, "lightmap texels per world unit, against the map's sample distance");
