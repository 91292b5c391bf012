// The frame display: D_Display draws one frame through the render device, in a fixed order: the
// wipe decision, the view or the game state's page, the 2D layers over it (blends, automap,
// status bar, chat, pause sign), the console, the menus and the diagnostics, then the present.
// Each drawing layer is a step of FDisplaySteps; the frame calls the engine's own (the renderers,
// the HUD, the console and the menus), and tests hand D_DisplayWith steps that record.
// On the headless device (the placeholder, no window) nothing is drawn.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/platform/framebuffer.h"
#include "framework/textures/renderstyles.h"
#include "framework/utility/fstring.h"

// Set by timed demos with "-nodraw".
extern bool nodrawers;
// Set by timed demos with "-noblit": frames are drawn but never shown.
extern bool noblit;

inline bool D_HasRenderDevice()
{
	return V_HasRealRenderDevice();
}

// The renderer's capability flags for the current render mode (RendererCapabilityFlags).
uint32_t D_ComputeCapabilityFlags();
// vid_rendermode names one of the software renderer's modes (0 paletted, 1 true colour).
bool D_SoftwareModeActive();
struct FLevelLocals;
// The level mesh and the lights' shadow tree, which the hardware renderer reads and a level
// entered in a software mode goes without, made for `level` when it lacks them; nothing in a run
// that never draws.
void D_MakeHardwareLevelData(FLevelLocals *level);

// While not 0 no wipe starts (a positive value counts down per frame); the game state of the frame
// that last considered a wipe, or a forced wipe code -2 to -5.
extern int32_t nowipe_frames;
// A picture drawn centred over the next frame and then forgotten, as a level exit asks.
extern FString D_OneShotPicture;
extern int32_t wipe_from_state;
// Stores a forced wipe code (-5 gives type 4, -4 type 1, -3 type 2, -2 type 3) or a game state as
// the state the next frame is compared with: how the intermissions and the title cycle ask a wipe.
void D_SetWipeState(int code);
// A cutscene's transition by wipe type (1 melt, 2 burn, 3 crossfade, 4 fizzle fade), forced on the
// next frame through its wipe code; 0 and unknown types ask none.
void D_SetWipeRequest(int type);
// The wipe this frame starts (0 none), moving the wipe state on; `cutsceneAllowsWipe` is the
// running cutscene's answer.
int D_WipeDecision(bool cutsceneAllowsWipe);

// The frame-time statistics of vid_fps and the "fps" page, from the device's nanosecond clock.
struct FFrameTimeStats
{
	uint64_t lastSample = 0, windowStart = 0, frames = 0, sum = 0, maximum = 0, minimum = 0;
	uint64_t average = 0, publishedMaximum = 0, publishedMinimum = 0, fps = 0;
};
extern FFrameTimeStats FrameTimeStats;
void D_UpdateFrameTimeStats(uint64_t sampleNs);
// "%2llu.%llu ms avg (%4llu fps), %2llu.%llu ms max, %2llu.%llu ms min"
FString D_FrameTimeText();

// The drawing steps of a frame; an empty step is skipped.
struct FDisplaySteps
{
	void (*DrawView)() = nullptr;            // the level's view (the renderer)
	void (*DrawCanvases)() = nullptr;        // script canvases the view's renderer draws itself,
	                                         // before the device's frame starts
	void (*DrawPage)() = nullptr;            // the title page (the title cycle)
	void (*RunScreenJob)() = nullptr;        // a cutscene's frame
	void (*ScreenBlend)() = nullptr;         // damage, pickup and colormap blends
	void (*DrawAutomap)() = nullptr;         // the automap and the view border
	void (*DrawStatusBar)() = nullptr;       // the status bar or HUD
	void (*DrawChat)() = nullptr;            // the chat line
	void (*DrawPauseSign)() = nullptr;       // the pause sign
	void (*DrawOverlays)() = nullptr;        // the one-shot picture and the sound output view
	void (*DrawConsole)() = nullptr;         // the console
	void (*DrawMenus)() = nullptr;           // the menus
	void (*DrawDiagnostics)() = nullptr;     // frame time, tic bar and palette grid
	void (*DrawStatPages)() = nullptr;       // the active statistics pages
	void (*PerformWipe)(int type) = nullptr; // the wipe from the start picture, presenting its frames
};
// The screen as it was when a wipe was decided, taken before the frame is drawn; the wipe step
// takes it over (and sets this back to null).
class FTexture;
extern FTexture *WipeStartPicture;
// The wipe step of a window: the end picture from the frame just drawn, then the wipe's frames
// with the console and the menus over each.
void D_PerformWipe(int type);

// Draws one frame with the engine's steps; returns at once without a render device or while
// drawing is switched off.
void D_Display();
// The same frame drawn with other steps.
void D_DisplayWith(const FDisplaySteps &steps);
// Runs a view's drawing with the level's moving geometry shown where it stands between the last
// tic and the next, and puts it back afterwards.
void D_DrawInterpolatedView(const std::function<void()> &view);
