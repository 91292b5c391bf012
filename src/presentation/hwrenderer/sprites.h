// HWSpritePiece: one thing of the level as the view draws it: the frame and rotation it shows,
// its quad's corners, its light, colour, translation and style, made by the BSP walk's thing
// processing and drawn from the view's draw lists.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/vectors.h"

class AActor;
class DVisualThinker;
class FGameTexture;
class FRenderState;
class HWDrawInfo;
struct FParticle;
struct HWFogball;
struct FRenderViewpoint;
struct Line;
struct ModelFrameDef;
struct Sector;
struct Subsector;

// Where a thing seen across a portal is drawn: its current and previous positions moved by
// `shift` and its angles turned by `turn` degrees, in the drawing's copy only. `through` says
// why: 0 the thing stands where it is drawn, 1 it is seen across a linked floor or ceiling
// portal, 2 it is carried through a line portal into that portal's view.
struct HWThingPlacement
{
	int through = 0;
	DVector3 shift = {0, 0, 0};
	double turn = 0;
};

// The fog ball record of a thing of the "Fogball" class, at its current place moved by `shift`.
HWFogball HW_FogballOf(const AActor *actor, const DVector3 &shift);

struct HWSpritePiece
{
	// Blend modes of a piece.
	enum EBlendMode : uint8_t
	{
		BlendAlphaOpaque = 0, // opaque texels, blended by their alpha
		BlendOpaque = 1,
		BlendTranslucent = 2,
	};

	// Processes one thing of `sector` (the walk's sector): a visible one is queued on the view.
	// With `shadowCopy` the piece is the thing's shadow: black, flattened to 0.15 of its height
	// on the floor under it.
	static void FromActor(HWDrawInfo *di, FRenderState &state, AActor *actor, Sector *sector,
	                      bool shadowCopy = false, const HWThingPlacement &placement = {});
	// Every thing touching `sector` that the view has not processed yet, then the things that
	// reach into it across linked floor and ceiling portals, at their place on this side.
	static void FromSector(HWDrawInfo *di, FRenderState &state, Sector *sector);
	// A thing's shadow (when it casts one near enough to the eye), then the thing.
	static void DrawWithShadow(HWDrawInfo *di, FRenderState &state, AActor *thing, Sector *sector,
	                           const HWThingPlacement &placement);
	// The particles and visual thinkers linked to `sub`, and one of `sector` (particles.cpp).
	static void FromSubsectorParticles(HWDrawInfo *di, FRenderState &state, Subsector *sub);
	static void FromParticle(HWDrawInfo *di, FRenderState &state, const FParticle &particle, Sector *sector);
	static void FromVisualThinker(HWDrawInfo *di, FRenderState &state, DVisualThinker *thinker,
	                              Sector *sector);
	// Queues a copy of the piece for each 3D-floor light band of `own` it reaches at (px, py), each
	// cut to its band and lit by it, the band's light level through `light`; false (nothing
	// queued) when it reaches fewer than two.
	static bool QueueByLightBands(HWDrawInfo *di, const HWSpritePiece &piece, const Sector *own, double px,
	                              double py, const std::function<int(int)> &light);
	// Draws the piece through the render state; `translucent` in the blended pass.
	void DrawPiece(HWDrawInfo *di, FRenderState &state, bool translucent) const;
	// The style the piece is drawn in: its own, or in the blended pass, for a full-bright thing
	// drawn additively at full alpha from a picture without see-through texels, the additive
	// style by source colour (gl_usecolorblending) unless the view sees in a fixed colour map.
	FBlendStyle DrawnStyle(bool translucent, bool fixedColormap) const;
	// The box the thing occupies, in lines of its kind's colour (r_showhitbox).
	void DrawHitBox(FRenderState &state) const;
	// The four corners to draw, (x, height, y) each, in strip order: left top, right top, left
	// bottom, right bottom (spritegeometry.cpp). True for a flat sprite, which is drawn with a
	// depth bias over the floor it lies on.
	bool ComputeCorners(const FRenderViewpoint &vp, float out[12]) const;
	// Whether the quad is drawn at the corners it was processed with (not turned to face the eye,
	// tilted, rolled or laid along a wall or floor), so that cutting it along a line keeps both
	// halves where the whole was: the see-through sort may then split it at a wall.
	bool MaySplit() const;
	// Moves the affine map `matrix` (three rows of the scene's (x, height, y)) by the sprite offset
	// in the view's plane: `offx` to the view's left and `offy` up the view, which tilts with its
	// pitch when `withPitch` is set (angles in degrees).
	static void ApplySpriteOffset(float matrix[3][4], float viewYaw, float viewPitch, float offx, float offy,
	                              bool withPitch);

	// How the quad stands.
	enum EKind : uint8_t
	{
		KindBillboard = 0, // across the view
		KindWall = 1,      // along the thing's angle
		KindFlat = 2,      // on its back, turned by the thing's angles
	};

	int32_t lightlevel = 0;
	// The light of the sector itself (0..255), which a coloured fog's thickness follows however
	// the thing is lit; -1 for a piece fogged by its own light level.
	int16_t fogLight = -1;
	uint8_t blendmode = BlendOpaque;
	bool fullbright = false;
	uint32_t ThingColor = 0xffffffff; // 0xAARRGGBB
	uint32_t LightColor = 0xffffff;
	uint8_t Desaturation = 0;
	uint8_t BlendFactor = 0;
	// The fog of the sector (or light band) the thing stands in.
	uint32_t FadeColor = 0;
	uint16_t FogDensity = 0;
	// The sector's additive colour for things (0xRRGGBB), added to the picture's texels.
	uint32_t AddColor = 0;
	FBlendStyle RenderStyle = {1, 1, 0, 0};
	int32_t translation = 0;
	// A scene shader of its own (a fuzz effect's), -1 for the material's.
	int32_t shaderOverride = -1;
	float depth = 0;
	// The thing's spawn number, which orders things at one depth (-1 for shadows, 0 without a
	// thing).
	int32_t spawnserial = 0;
	float x = 0, y = 0, z = 0;
	float uLeft = 0, uRight = 1, vTop = 0, vBottom = 1;
	// The quad's top and bottom at its two sides: (x1, y1) left, (x2, y2) right, z1 top, z2 bottom.
	float x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
	float trans = 1;
	uint8_t kind = KindBillboard;
	// The picture's framed copy (one empty texel round it) is what the texture coordinates name.
	bool framed = false;
	// The thing's render flags as this frame draws them, and its angles (degrees).
	uint32_t renderFlags = 0, renderFlags2 = 0;
	float pitch = 0, yaw = 0, roll = 0;
	// The sprite offset a turned billboard takes in the view's plane (ApplySpriteOffset); a flat
	// sprite's vertical offset, which lifts it rather than moving it along the floor.
	float offx = 0, offy = 0;
	float pixelStretch = 1.2f;
	// Null for an untextured particle, drawn in its colour alone.
	FGameTexture *texture = nullptr;
	AActor *actor = nullptr; // null for a particle
	// A particle's or visual thinker's subsector, whose section's dynamic lights light it at its
	// place (gl_light_particles); null for things.
	const Subsector *particleSubsector = nullptr;
	// The definition that draws the thing as a model instead of its picture (models.cpp).
	const ModelFrameDef *modelFrame = nullptr;
	// A picture reaching across 3D-floor light bands is queued once per band it reaches, each
	// copy cut by the shader to its band's planes (HW_PackPlane's form).
	bool banded = false;
	float bandTop[4] = {}, bandBottom[4] = {};
	// The heights of the thing's sector's linked ceiling and floor portals, where what lies
	// beyond is another view's: the picture is cut there (1e19 and -1e19 without one).
	float clipTop = 1e19f, clipBottom = -1e19f;

private:
	// The things reaching into `sector` across linked floor and ceiling portals.
	static void FromSectorPortalThings(HWDrawInfo *di, FRenderState &state, Sector *sector);
	// What DrawPiece draws for one light band (the whole piece when it has none).
	void DrawBand(HWDrawInfo *di, FRenderState &state, bool translucent) const;
	// A thing's light, colour, style and translucency, then the piece queued on the view.
	static void FinishThingPiece(HWDrawInfo *di, HWSpritePiece &piece, AActor *actor, Sector *sector,
	                             uint32_t renderFlags, const DVector3 &pos, bool shadowCopy,
	                             const HWThingPlacement &placement);
};

// The smart floor clip of an ordinary sprite: lifts a quad that sinks into the floor by less
// than gl_sclipthreshold (monsters that walk: 1.8 times that), moves nothing otherwise.
// `floorZ` and `ceilingZ` are those of HW_SpriteClipBounds; z1 and z2 are moved in place.
void HW_ClipSpriteToFloor(AActor *actor, double floorZ, double ceilingZ, double &z1, double &z2);

// The floor and ceiling at (x, y) that the floor clip keeps a thing's picture between: the top
// of the 3D floor it stands on and the bottom of the one over it, the floor of the height
// transfer it stands on, else its sector's floor less its floor clip and its sector's ceiling.
void HW_SpriteClipBounds(const AActor *actor, double x, double y, double &floorZ, double &ceilingZ);

// The perspective clip of an ordinary sprite (gl_spriteclip -1): a quad that reaches below the
// floor or above the ceiling between the eye and the thing is moved towards the eye, at the same
// apparent size, until it fits; by a factor no smaller than r_spriteclipanamorphicminbias (0.3..1)
// and, unless r_debug_nolimitanamorphoses, than one less the thing's radius over its distance.
// Things with their feet or waist in water are not moved.
void HW_PerspectiveClipSprite(HWSpritePiece &piece, const AActor *actor, const FRenderViewpoint &vp);

// Whether the texture has texels neither opaque nor empty (found once, from its pixels).
bool HW_TextureIsTranslucent(FGameTexture *texture);

// The colour of a thing's hit box (0xRRGGBB): yellow for shootable things, green for other solid
// ones, purple for the rest; living monsters red (cyan with a special), other living things with
// a special cyan, and things outside the blockmap grey.
uint32_t HW_HitBoxColor(const AActor *actor);

// The texture of that id when a quad can show it: a texture of the manager, of a use other than
// Null, with texels; null otherwise.
FGameTexture *HW_DrawableTexture(int id);

// The texture mode a render style's flag byte asks for: alpha texture 4, fill colour 1,
// inverted 3, else 0.
int HW_StyleTextureMode(uint8_t styleFlags);
// A fuzz style as gl_fuzztype draws it: the shadow operation with fuzz type 0 or an inverted
// picture (-1 returned), else translucent at 0.99 through fuzz shader 6 + type, returned.
int HW_ApplyFuzzType(FBlendStyle &style, float &alpha);

// The picture a particle or visual thinker that animates its own texture (flag 0x200) shows at
// `time` tics of its level (map time and tic fraction): its texture's animation on a clock
// started at the particle's start time. The clocks are the renderer's own, kept per particle
// record (a new texture or start time starts one again), so drawing never writes to the
// particle. The texture itself when it has no animation (particles.cpp).
int HW_ParticleAnimationFrame(const FParticle &particle, double time);
