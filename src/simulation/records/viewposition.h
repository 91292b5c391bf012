// The view offset object an actor may hold in ViewPos: where a camera's view sits relative to
// the actor's eye, and how it is applied.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/vectors.h"

// The offset is added in world space instead of turning with the view.
constexpr int32_t VIEWPOS_ABSOLUTEOFFSET = 0x2;
// The offset is the eye's position itself.
constexpr int32_t VIEWPOS_ABSOLUTEPOSITION = 0x4;
// The view keeps the camera's own sector and may leave the level; with the hardware renderer
// the offset is then applied without stopping at walls.
constexpr int32_t VIEWPOS_ALLOWOUTSIDE = 0x8;
// The hardware renderer draws the view with an orthographic projection, its scale set by the
// offset's length.
constexpr int32_t VIEWPOS_ORTHOGRAPHIC = 0x10;

class DViewPosition : public DObject
{
	DECLARE_CLASS(DViewPosition, DObject)
public:
	DVector3 ViewOffset;
	int32_t ViewFlags = 0;
};
