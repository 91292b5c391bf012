// The script drawing natives of Screen and Canvas, each operation written once on a draw list
// and bound to both classes (drawnatives.cpp). What a native of another library that draws on
// the screen needs of them is the check of the frame's 2D pass.
#pragma once

// Aborts the running script with "Attempt to draw to screen outside a draw function" unless the
// frame's 2D pass of the screen's list is open.
void CheckScreenDrawing();
