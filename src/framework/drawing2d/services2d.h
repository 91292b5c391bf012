// Installs the 2D layer's services: FFontService over the font manager and FDrawer2DService over
// the screen's draw list.
#pragma once

void V_Install2DServices();
