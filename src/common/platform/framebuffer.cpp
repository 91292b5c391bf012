// The render device global (see framebuffer.h).
#include "framebuffer.h"

DFrameBuffer *screen = nullptr;
