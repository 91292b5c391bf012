// Sky boxes of the hardware view: a sky plane whose sector's portal is a sky box camera shows the
// level again from that camera. The box seen through the most sky planes is drawn first, as the
// background of the whole view, and the view's own depth starts afresh over it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class FRenderState;
class HWDrawInfo;
struct FSectorPortal;
struct Sector;

// The sky boxes one view reached, with how many sky planes showed each.
struct HWSkyboxChoice
{
	std::vector<std::pair<FSectorPortal *, uint32_t>> seen;

	void Reset() { seen.clear(); }
	void Note(FSectorPortal *portal);
	// The box most planes showed; the first reached among equals. Null when none.
	FSectorPortal *Best() const;
};

// A sky plane (0 floor, 1 ceiling) of `sector` reached by the view: its sky box when the sector
// has a live one, not already being drawn, within three nested boxes and with gl_noskyboxes off;
// the level's own sky otherwise.
void HW_NoteSkyPlane(HWDrawInfo *di, const Sector *sector, int plane);

// Draws the view's chosen sky box from its camera over the whole view window and clears the
// depth behind it, so the view draws over it as over the sky. False when the view reached none.
bool HW_DrawSkyboxBackground(HWDrawInfo *di, FRenderState &state);
