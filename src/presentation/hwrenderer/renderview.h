// The hardware renderer's frame entry: the console player's view set up, walked and drawn
// through the render device's scene render state, then handed to the device's post-processing.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FRenderState;
class PClassInfo;
struct FLevelLocals;
namespace FileSys
{
	class FileWriter;
}
struct FRenderViewpoint;
struct IntRect;
struct player_t;
struct Sector;
struct StereoEye;
struct StereoMode;
class AActor;

// The 4 x 4 matrices of a view (column by column, OpenGL's clip conventions): a perspective
// projection with its vertical field of view, aspect ratio and the near and far planes 5 and
// 65536; the view matrix of an eye with its yaw and pitch in degrees, the height scaled by the
// level's pixel stretch. Positions are (x, height, y).
void HW_PerspectiveMatrix(float *m, double fovy, double aspect);
void HW_ViewMatrix(float *m, double x, double y, double z, double yaw, double pitch, double stretch);

// What the last scene walked: leaves reached, walls and sectors processed.
struct HWSceneStats
{
	uint32_t subsectors = 0, walls = 0, flats = 0;
	uint32_t sprites = 0, weaponLayers = 0; // queued things and drawn weapon layers
	uint32_t eyes = 0;                      // the eyes the last screen view drew
};
extern HWSceneStats LastSceneStats;
// The special colour map the last scene's camera saw through, for the colour map pass (0 none).
extern int LastSpecialColormap;

// Walks and draws the level as seen from a viewpoint already set up, into the current scene
// target: into `area` (rows counted from the target's bottom), or without one into the screen's
// view window; from a stereo eye beside the viewpoint with its own projection when one is given.
// Only the player's own view (`mainview`) sees through the player's powers.
void HW_RenderScene(FRenderState &state, FRenderViewpoint &vp, FLevelLocals *level, float fov, float ratio,
                    float fovratio, const IntRect *area = nullptr, const StereoEye *eye = nullptr,
                    bool mainview = true, const StereoMode *stereo = nullptr, bool toscreen = true);
// Renders one view into the current target: the viewpoint set up for the camera, the scene
// walked and drawn with the given field of view (degrees), aspect ratio and its divisor for the
// vertical field. Returns the view's sector.
Sector *RenderViewpoint(FRenderViewpoint &mainvp, AActor *camera, const IntRect *bounds, float fov,
                        float ratio, float fovratio, bool mainview, bool toscreen);
// The savegame picture: the player's view drawn into the device's save buffers, scaled to the
// asked size and written as a 24-bit PNG; without a device that draws, the 1 x 1 stand-in.
bool RenderSavePicture(player_t *player, FileSys::FileWriter *file, int width, int height);
// Writes the picture (format 1: red, green, blue per pixel; 0: palette indices) as a PNG, rows
// bottom-up when `upsideDown`.
bool EncodeSavePicture(FileSys::FileWriter *file, int format, const uint8_t *pixels, int width, int height,
                       Sector *viewSector, bool upsideDown);
// Draws the view of every camera texture of the level that was seen into the texture, through
// the device's texture views; before the screen's view, so its walls show this frame's pictures.
void HW_RenderCameraTextures(FLevelLocals *level);
// A level's precache: the device gives back its copies of the pictures, and the models their
// buffers, that the level's hit list and actor classes do not use; then, with `gl_precache` on,
// every picture the list marks (a sky box's faces with it), every sprite picture of the classes
// under each class's translation, their models' skins and the models' buffers are made.
void R_PrecacheLevelTextures(const TDynArray<uint8_t> &hits, const TMap<PClassInfo *, bool> &classes);
// The frame's view of a player through the device (the game calls it in mode 4, the software
// renderer's R_RenderSoftwareView in the others); null (nothing drawn) without a device that has
// a scene render state, or without a player body.
Sector *RenderView(player_t *player);
