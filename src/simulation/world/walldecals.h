// Wall decals: pictures stuck on one side of a line. A placed decal is a thinker that never
// ticks; it is linked into its side's decal list, which only the renderers read. Automatic
// (impact) decals are limited in number per level, and a decal wider than its wall is continued
// on the walls joined to it.
#pragma once

#include <cstdint>

#include "simulation/records/dthinker.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
struct Side;
struct Sector;
struct F3DFloor;
class FDecalTemplate;

// Render-flag fields set when a decal is attached to a wall: the part its height is relative to
// and the part it is clipped to.
enum : uint32_t
{
	DECAL_RelativeMask = 0x0300,
	DECAL_RelativeUpper = 0x0100,
	DECAL_RelativeLower = 0x0200,
	DECAL_RelativeMiddle = 0x0300,
	DECAL_ClipMask = 0x0c00,
	DECAL_ClipUpper = 0x0400,
	DECAL_ClipMiddle = 0x0800,
	DECAL_ClipLower = 0x0c00,
};

class DBaseDecal : public DThinker
{
	DECLARE_CLASS(DBaseDecal, DThinker)
	DECLARE_POINTERS
public:
	DBaseDecal() = default;
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	void PostSerialize() override;

	// Called by a fader when the decal has faded out.
	virtual void OnExpired() {}
	// A copy of this decal on another side, made while spreading; null when it does not stick.
	virtual DBaseDecal *SpreadCopy(const FDecalTemplate *tpl, ::Side *wall, F3DFloor *ffloor, double x,
	                               double y, double z);

	// Finds the wall part at (x, y, WallZ) and makes WallZ relative to its anchor; the part's
	// texture id, 0 when there is no part or its texture takes no decals.
	int AttachToWall(::Side *wall, double x, double y, F3DFloor *ffloor);
	void ComputeLeftDistance(::Side *wall, double x, double y);
	// Where on the map the decal's left distance puts it.
	void GetWallPosition(const ::Side *wall, double &x, double &y) const;
	void SpreadOverWalls(const FDecalTemplate *tpl, ::Side *wall, double x, double y, double z,
	                     F3DFloor *ffloor);
	void SetShadeColor(uint32_t rgb);
	void SetShadeColor(int r, int g, int b);

	DBaseDecal *WallNext = nullptr;
	DBaseDecal *WallPrev = nullptr;
	double LeftDistance = 0;
	double WallZ = 0;
	double ScaleX = 1, ScaleY = 1;
	double Alpha = 1;
	uint32_t AlphaColor = 0;
	FTranslationHandle Translation;
	FTexHandle PicNum;
	uint32_t RenderFlags = 0;
	FBlendStyle RenderStyle = {0, 0, 0, 0};
	::Side *Side = nullptr;     // kept after the decal leaves its side's list
	::Sector *Sector = nullptr; // a 3D floor's model sector when on its side

	// The side's list without this decal (its neighbours joined); Side stays.
	void UnlinkFromSide();
	// Appends the decal at the end of `wall`'s list.
	void LinkToSide(::Side *wall);
};

class DImpactDecal : public DBaseDecal
{
	DECLARE_CLASS(DImpactDecal, DBaseDecal)
public:
	DImpactDecal() = default;
	void OnExpired() override;
	DBaseDecal *SpreadCopy(const FDecalTemplate *tpl, ::Side *wall, F3DFloor *ffloor, double x, double y,
	                       double z) override;

	// Counts this decal and destroys the oldest impact decal when the level holds too many.
	void EnforceDecalLimit();

	// The play simulation's entry: a decal of the template at the position, null when none sticks.
	static DBaseDecal *Create(FLevelLocals *level, const FDecalTemplate *tpl, const DVector3 &pos,
	                          ::Side *wall, F3DFloor *ffloor, uint32_t color = 0,
	                          uint32_t bloodTranslation = 0, bool permanent = false);
	static DBaseDecal *CreateByName(FLevelLocals *level, const char *name, const DVector3 &pos, ::Side *wall,
	                                F3DFloor *ffloor, uint32_t color = 0, uint32_t bloodTranslation = 0);
};

// The colour with the nearest palette index in its top byte (1 without a palette).
uint32_t PackDecalColor(uint32_t rgb);
// Destroys the oldest impact decals of `level` until at most `limit` remain.
void P_TrimImpactDecals(FLevelLocals *level, int limit);
// The impact decals a level holds, counted by walking them (after a savegame is read).
int P_CountImpactDecals(FLevelLocals *level);
