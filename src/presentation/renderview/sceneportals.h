// The portal rules both renderers' walks follow: which sector portal a plane shows, which line
// special makes a one-sided line a mirror, and when a line portal's view leaves the camera out.
#pragma once

struct FLevelLocals;
struct FRenderViewpoint;
struct FSectorPortal;
struct Line;
struct Sector;

// The line special that makes a one-sided line a mirror.
constexpr int MirrorLineSpecial = 182;

// The sector portal a floor (0) or ceiling (1) shows, null when none is in effect: a sky box only
// while its actor lives, a linked portal only while unobstructed, a sky-flat-only portal only on
// the sky flat.
FSectorPortal *PlanePortalInEffect(FLevelLocals *level, const Sector *sector, int pos, bool skyFlat);

// Whether the camera of `vp`, its eye carried through a line portal whose far line is `exit`, has
// crossed that portal in this tic while the eye still lies on the piece of path that crosses it:
// its body then stands just past the far line, right before the carried eye. A camera that asks
// to be drawn is never counted.
bool R_CameraCrossesPortalExit(const FRenderViewpoint &vp, const Line *exit);
