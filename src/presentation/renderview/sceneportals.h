// The portal rules both renderers' walks follow: which sector portal a plane shows, and which
// line special makes a one-sided line a mirror.
#pragma once

struct FLevelLocals;
struct FSectorPortal;
struct Sector;

// The line special that makes a one-sided line a mirror.
constexpr int MirrorLineSpecial = 182;

// The sector portal a floor (0) or ceiling (1) shows, null when none is in effect: a sky box only
// while its actor lives, a linked portal only while unobstructed, a sky-flat-only portal only on
// the sky flat.
FSectorPortal *PlanePortalInEffect(FLevelLocals *level, const Sector *sector, int pos, bool skyFlat);
