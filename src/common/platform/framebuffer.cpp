// The render device global (see framebuffer.h).
#include "common/platform/framebuffer.h"

DFrameBuffer *screen = nullptr;
