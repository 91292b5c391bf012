// 3D middle textures: a two-sided line's middle texture made solid (line flag 0x200000), which
// actors stand on and bump their heads under, and which can ride on a sector's floor or ceiling
// carrying the things standing on it. Where the texture is lives on Line; this is the riding.
#pragma once

struct Sector;
class DInterpolation;
template <class T> class TDynArray;

// Attaches to the floor or ceiling of `sector` the 3D-middle-texture lines with `lineid` (with
// tag 0), or those of the sectors with `tag` (and `lineid` when not 0), with their sectors.
// Lines and sectors already attached stay, each once; both 0 does nothing.
void Attach3dMidtexLinesToSector(Sector *sector, int lineid, int tag, bool ceiling);
// Moves the textures attached to the plane by `move` and re-fits the things of their sectors;
// false when any of them blocked.
bool Scroll3dMidtex(Sector *sector, int crush, bool ceiling, bool instant, double move);
// Adds to `list` the middle-texture interpolations of both sides of every line attached to the
// plane, each with one more reference.
void Start3dMidtexInterpolations(TDynArray<DInterpolation *> &list, Sector *sector, bool ceiling);
