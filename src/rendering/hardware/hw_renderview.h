// The hardware renderer's frame entry: the console player's view set up, walked and drawn
// through the render device's scene render state, then handed to the device's post-processing.
#pragma once

#include <cstdint>

class FRenderState;
struct FLevelLocals;
struct FRenderViewpoint;
struct IntRect;
struct player_t;
struct Sector;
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
};
extern HWSceneStats LastSceneStats;

// Walks and draws the level as seen from a viewpoint already set up, into the view window of the
// current scene target.
void HW_RenderScene(FRenderState &state, FRenderViewpoint &vp, FLevelLocals *level, float fov, float ratio,
                    float fovratio);
// Renders one view into the current target: the viewpoint set up for the camera, the scene
// walked and drawn with the given field of view (degrees), aspect ratio and its divisor for the
// vertical field. Returns the view's sector.
Sector *RenderViewpoint(FRenderViewpoint &mainvp, AActor *camera, const IntRect *bounds, float fov,
                        float ratio, float fovratio, bool mainview, bool toscreen);
// The frame's view of a player through the device; null (nothing drawn) without a device that
// has a scene render state, or without a player body.
Sector *RenderView(player_t *player);
