// From the things of the sectors the BSP walk reaches to visible sprites: which things may show,
// which sprite frame and rotation each shows, where it stands this frame, its light, and the
// billboard projection to screen columns and heights that fills its record.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

class AActor;
class FSoftwareTexture;
struct Sector;
struct SectorColormap;
struct FLevelLocals;
struct FBlendStyle;
struct FLightColormap;
struct FVoxelBinding;
struct FLightNode;

namespace swrenderer
{
	class SceneThreadContext;
	struct SpriteLight;

	// What R_ProjectSprite chose for a thing.
	struct ThingSpriteChoice
	{
		DVector3 Position;
		int32_t SpriteNumber = 0;
		FSoftwareTexture *Texture = nullptr;
		int32_t TextureId = 0;
		DVector2 Scale;
		uint32_t RenderFlags = 0;
		const ::FVoxelBinding *Voxel = nullptr; // drawn in place of the picture when set
	};

	// What a billboard without a thing takes in place of the thing's own look.
	struct BillboardLook
	{
		float Alpha = 1;
		int LegacyStyle = 1; // a legacy render style number
		int32_t TranslationId = 0;
		double OffsetX = 0;            // the picture's shift to the right of its position
		Sector *ThingSector = nullptr; // the sector whose planes and 3D floors clip it
	};

	// The visibility filter of the walk: hidden flags, styles that draw nothing, the renderer's
	// capabilities, mirrors, the distance cull.
	bool ThingMayBeVisible(SceneThreadContext *thread, AActor *thing);
	// Whether the thing's class hides it at its distance from the view (R_ThingBeyondClassDistance).
	bool ThingBeyondClassDistance(SceneThreadContext *thread, AActor *thing);
	// The frame, rotation, position, scale and flips of a thing; false when it has nothing to draw.
	bool R_ProjectSprite(SceneThreadContext *thread, AActor *thing, ThingSpriteChoice &out);
	// Every thing touching `sector` not yet collected in this slice, as sprites of the thread's list.
	void CollectThingSprites(SceneThreadContext *thread, Sector *sector, int lightLevel, bool foggy,
	                         FLightColormap *baseColormap);
	// The summed colour (0xRRGGBB) the dynamic lights of a thing's section give a sprite centred
	// at `centre`: each full at the centre and nothing from twice its radius, owners' flags kept.
	uint32_t SpriteDynamicLightColor(const AActor *thing, const DVector3 &centre, const ::FLightNode *lights);
	// The particles of a subsector the walk reached, as particle records of the thread's list;
	// `controlSide` is the side of the sector's control sector the view is on (0 between its
	// planes, 1 below its floor, 2 above its ceiling).
	void CollectSubsectorParticles(SceneThreadContext *thread, int subsectorIndex, Sector *sector,
	                               int lightLevel, int controlSide, bool foggy);
	// The visual thinkers of a subsector the walk reached, as billboards of the thread's list.
	void CollectSubsectorVisualThinkers(SceneThreadContext *thread, int subsectorIndex, Sector *sector,
	                                    bool foggy);
	// A sprite's light-table row and colormap for its light level and depth.
	void SetSpriteLight(SpriteLight &out, SceneThreadContext *thread, int lightLevel, bool foggy,
	                    FLightColormap *baseColormap, bool fullBright, double depth, bool invert,
	                    bool fadeToBlack, bool weaponSprite, bool particle);
	// A projected thing's light: its render style's additive and inverting bits decide the
	// colormap and the ramp, full brightness unless in fog. For sprites and voxels alike.
	void SetThingLight(SpriteLight &out, SceneThreadContext *thread, const FBlendStyle &style, int lightLevel,
	                   bool foggy, FLightColormap *baseColormap, uint32_t renderFlags, double depth);
	// The colormap of a thing in another sector than the one being walked (its light colour with
	// the sprite colour, grey under "nocoloredspritelighting").
	FLightColormap *SpriteSectorColormap(const Sector *sector);
	// The same for a light's colours (a 3D floor's light band) with a sector's sprite colour.
	FLightColormap *SpriteColormapOf(const SectorColormap &colors, uint32_t spriteColor,
	                                 const FLevelLocals *level);
} // namespace swrenderer
