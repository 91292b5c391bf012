// The 3D view's window on the screen in pixels: its offset and size. The view-size step of a
// renderer computes it from the screen, screenblocks and the status bar's top edge when
// ViewSizeChanged is raised; a program without a render device never draws a frame, so the
// window keeps its empty start.
#pragma once

inline int ViewWindowLeft = 0;
inline int ViewWindowTop = 0;
inline int ViewWindowWidth = 0;
inline int ViewWindowHeight = 0;
