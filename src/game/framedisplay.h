// The frame display: D_Display draws one frame through the render device. On the headless
// device (the placeholder, no window) nothing is drawn.
#pragma once

#include <cstdint>
#include <functional>

#include "common/platform/framebuffer.h"

// Set by timed demos with "-nodraw".
extern bool nodrawers;
// Set by timed demos with "-noblit": frames are drawn but never shown.
extern bool noblit;

inline bool D_HasRenderDevice()
{
	return V_HasRealRenderDevice();
}

// What the renderer that draws the frames can do (the RFF_ bits "r_showcaps" lists); no bit is
// set while no renderer draws.
extern uint32_t RendererCapabilityFlags;

// Draws one frame; returns at once without a render device or while drawing is switched off.
void D_Display();
// Runs a view's drawing with the level's moving geometry shown where it stands between the last
// tic and the next, and puts it back afterwards.
void D_DrawInterpolatedView(const std::function<void()> &view);
