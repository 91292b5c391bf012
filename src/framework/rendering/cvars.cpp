// The hardware renderer's settings that every render back end reads: texture filtering, the
// display adjustments of the present pass, the dither depth, the lights' shadows and what the
// lightmap baker computes.
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"

CUSTOM_CVAR(Int, gl_texture_filter, 6, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "changes the texture filtering settings")
{
	if (self < 0 || self > 6) self = 4;
	if (RenderDevice != nullptr) RenderDevice->SetTextureFilterMode();
}
CUSTOM_CVAR(Float, gl_texture_filter_anisotropic, 0.0f, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "changes the texture anisotropy setting")
{
	if (RenderDevice != nullptr) RenderDevice->SetTextureFilterMode();
}
// Past these the present pass's gamma ramp only clips the picture to black or white.
CUSTOM_CVAR(Float, vid_saturation, 1.0f, CVF_Archive | CVF_GlobalConfig,
            "adjusts saturation component of gamma ramp")
{
	if (self < -3.0f)
		self = -3.0f;
	else if (self > 3.0f)
		self = 3.0f;
}
CUSTOM_CVAR(Float, vid_brightness, 0.0f, CVF_Archive | CVF_GlobalConfig,
            "adjusts brightness component of gamma ramp")
{
	if (self < -2.0f)
		self = -2.0f;
	else if (self > 2.0f)
		self = 2.0f;
}
CUSTOM_CVAR(Float, vid_contrast, 1.0f, CVF_Archive | CVF_GlobalConfig,
            "adjusts contrast component of gamma ramp")
{
	if (self < 0.0f)
		self = 0.0f;
	else if (self > 5.0f)
		self = 5.0f;
}
CVAR(Int, gl_satformula, 1, CVF_Archive | CVF_GlobalConfig, nullptr);
CVAR(Int, gl_dither_bpc, 0, CVF_Archive | CVF_GlobalConfig,
     "dither the output to this many bits per channel");
CVAR(Int, gl_multisample, 4, CVF_Archive | CVF_GlobalConfig, "the scene's multisample count");
// Extra vertices where other geometry meets a wall's edges, so that no crack shows between them.
CVAR(Bool, gl_seamless, true, 0, nullptr);
// Mirrors also draw their reflective sheen over what they show.
CVAR(Bool, gl_mirror_envmap, true, CVF_Archive | CVF_GlobalConfig, nullptr);
// Lines with the mirror special show the room reflected; off, they are plain walls.
CVAR(Bool, gl_mirrors, true, 0, nullptr);
// 0 draws no fog boundaries; the scene and the walls know no mode above 2.
CUSTOM_CVAR(Int, gl_fogmode, 2, CVF_Archive | CVF_NoInitCall, nullptr)
{
	if (self < 0)
		self = 0;
	else if (self > 2)
		self = 2;
}
CUSTOM_CVAR(Int, gl_light_shadows, 1, CVF_Archive | CVF_GlobalConfig,
            "1 shadow maps, 2 ray-traced shadows for dynamic lights")
{
	if (self < 0 || self > 3) self = 1;
}
// The shadow map's texels a light row; the map is always 1024 rows, one a light.
CUSTOM_CVAR(Int, gl_shadowmap_quality, 512, CVF_Archive | CVF_GlobalConfig, "")
{
	if (self != 128 && self != 256 && self != 512 && self != 1024) self = 128;
}
// How many shadow-map texels to either side soften a shadow's edge (0: the nearest alone).
CUSTOM_CVAR(Int, gl_light_shadow_filter, 1, CVF_Archive | CVF_GlobalConfig, "the shadow-map filter")
{
	if (self < 0 || self > 8) self = 1;
}
// Which lightmap tiles a view asks to be baked: those that must (always, or with lm_dynamic those
// of sectors that ask for it), up to lm_max_updates more of those it sees waiting, and while it
// asks for fewer than lm_background_updates, waiting ones it does not see.
CVAR(Bool, lm_dynamic, true, CVF_Archive, "bake again the lightmap tiles of sectors that always update");
CVAR(Bool, lm_always_update, false, 0, "bake every lightmap tile a view sees, every frame");
CVAR(Int, lm_max_updates, 128, CVF_NotSaved, "lightmap tiles a view may ask to bake beyond the ones it must");
CVAR(Int, lm_background_updates, 8, CVF_NotSaved,
     "lightmap tiles baked per view while nothing asks for them");
// What the lightmap baker computes: soft shadows and ambient occlusion need ray queries.
CVAR(Bool, lm_softshadows, true, CVF_Archive, "lightmaps: soft shadows");
CVAR(Bool, lm_ao, false, CVF_Archive, "lightmaps: ambient occlusion");
CVAR(Bool, lm_sunlight, true, CVF_Archive, "lightmaps: sunlight");
CVAR(Bool, lm_bounce, false, CVF_Archive, "lightmaps: bounced light");
CVAR(Bool, lm_blur, true, CVF_Archive, "lightmaps: blur the baked tiles");
