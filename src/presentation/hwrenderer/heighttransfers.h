// Sector substitutes: a sector with a height-transfer sector is drawn with the planes, textures
// and light of that sector as the eye's height places it (below the transfer floor, between the
// planes, above the transfer ceiling); the substitute is a per-frame copy that the walk, walls
// and flats read instead of the sector itself. Also the two tests of a back sector the walk
// asks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct Sector;
struct Side;
struct Vertex;
struct FLevelLocals;

// Where the eye is against the height-transfer sector of its own sector.
enum HWViewArea : int
{
	AreaNormal = 0,
	AreaBelowTransferFloor = 1,
	AreaAboveTransferCeiling = 2,
	AreaForced = 3,
};

// The substitutes of one frame: one copy per sector, shared by every view and by both threads of
// the walk (look-up and creation under one lock).
class HWSectorSubstitutes
{
public:
	// The sector itself or its substitute for the view area; `back` when it lies behind a seg.
	Sector *SubstituteSector(Sector *sector, int area, bool back);
	// Starts a new frame: every substitute is forgotten, the storage kept.
	void ReleaseFakeSectors();

private:
	Sector *NewFakeSector(Sector *sector);
	Sector *Make(Sector *sector, int area, bool back);

	std::mutex Lock;
	std::vector<Sector *> Table; // by sector number
	std::vector<std::unique_ptr<Sector[]>> Blocks;
	size_t Used = 0;
};

// The area the eye at `z` over (x, y) is in for the view sector `sector`; AreaForced when the
// sector has no transfer of its own but its level has transfers, which the walk then settles
// with R_CheckTransferFloorCover.
int HW_ClassifyViewArea(const Sector *sector, double x, double y, double z);

// Whether a back sector closes the view through `side`: its opening is shut or lies wholly above
// or below the front's, and the part that would show there has a texture to show.
bool R_BackSectorCloses(const FLevelLocals *level, const Side *side, const Sector *front, const Sector *back,
                        const Vertex *v1, const Vertex *v2);
// 3 when `front` has no height transfer to test (or `back` has its own), 1 when the transfer
// floor covers the back ceiling at both ends, 0 otherwise.
int R_CheckTransferFloorCover(const Vertex *p, const Vertex *q, const Sector *back, const Sector *front);
