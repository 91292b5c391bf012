// The lightmap settings: how the renderer asks for tiles to be baked (lm_dynamic,
// lm_max_updates, lm_background_updates), the texel size of new tiles (lm_scale) and what the
// baker computes (lm_softshadows, lm_ao, lm_sunlight, lm_bounce, lm_blur).
#include "common/console/c_cvars.h"

CVAR(Bool, lm_dynamic, true, CVF_Archive, "bake again the lightmap tiles of surfaces dynamic lights reach");
CVAR(Int, lm_max_updates, 128, CVF_NotSaved, "lightmap tiles a view may ask to bake beyond the ones it must");
CVAR(Int, lm_background_updates, 8, CVF_NotSaved,
     "lightmap tiles baked per view while nothing asks for them");
CVAR(Float, lm_scale, 1.0f, CVF_Archive, "lightmap texels per world unit, against the map's sample distance");
CVAR(Bool, lm_softshadows, true, CVF_Archive, "lightmaps: soft shadows");
CVAR(Bool, lm_ao, false, CVF_Archive, "lightmaps: ambient occlusion");
CVAR(Bool, lm_sunlight, true, CVF_Archive, "lightmaps: sunlight");
CVAR(Bool, lm_bounce, false, CVF_Archive, "lightmaps: bounced light");
CVAR(Bool, lm_blur, true, CVF_Archive, "lightmaps: blur the baked tiles");
