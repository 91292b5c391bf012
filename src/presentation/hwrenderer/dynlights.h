// The dynamic lights of the hardware view: the list of lights that touch one surface or thing,
// in the light records the scene shaders read, gathered for walls, flats and model things and
// handed to the render state; and the summed light colour at a thing's centre, which sprites
// and weapon layers take as a tint.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/console/cvars.h"
#include "framework/rendering/renderstate.h"

EXTERN_CVAR(Bool, gl_light_sprites);

class AActor;
class HWDrawInfo;
class LevelMesh;
struct Subsector;
struct FLevelLocals;
struct FLightNode;
struct FLightSource;
struct HWFlatPiece;
struct HWWallPiece;
struct Side;

// Three lists of 16-float light records: normal, subtractive and additive lights. A record is
// position (x, height, y) and radius (doubled, 0 inactive, negated for a spot), colour and shadow
// value (the light's shadow-map row plus 1 while the device's shadow map holds the level's tree,
// else 1025: no shadow; negated when attenuated by the surface's angle), the spot axis
// (negated) and linearity, the spot cosines (inner, outer), soft-shadow radius and strength.
struct FDynLightList : FDynLightData
{
	static constexpr int RecordFloats = 16;
	// The sub-list a light goes to: subtractive lights (also when additive), additive, normal.
	static int SubListOf(const FLightSource *light);

	bool Empty() const { return arrays[0].empty() && arrays[1].empty() && arrays[2].empty(); }
	// One record for the light as seen by a surface of portal group `portalGroup`.
	void AppendLight(int portalGroup, const FLightSource *light, bool forceAttenuate);
	// The light only when it is active and its doubled radius reaches the plane (a for x, b for
	// the height, c for y, d the offset), and with `frontOnly` only from the plane's front.
	bool AppendPlaneLight(int portalGroup, const float plane[4], const FLightSource *light, bool frontOnly);
	// The sun, far along its direction from `base` (x, height, y order in the record).
	void AppendSunLight(int subList, const float direction[3], const float colour[3], const float base[3]);
};

// The calling thread's own list: the BSP walk's worker gathers beside the main thread.
FDynLightList &ThreadLightList();

// Whether the view draws dynamic lights: gl_lights is on, the level has some and the view is not
// full bright.
bool HW_ViewHasDynamicLights(const HWDrawInfo *di);

// The lights that reach a wall piece and a flat piece, uploaded: the light index for their draw,
// -1 for none. Where the piece shows its lightmap tile (a flat: in a section with a subsector
// that has a tile of `lightmaps`, the mesh its draw takes lightmap places from, null for none),
// the lights baked into the lightmap are left out.
int HW_GatherWallLights(HWDrawInfo *di, FRenderState &state, const HWWallPiece &wall);
int HW_GatherFlatLights(HWDrawInfo *di, FRenderState &state, const HWFlatPiece &flat,
                        const LevelMesh *lightmaps = nullptr);
// The lights of `side`'s light links that reach the decals lying on it, uploaded once for all of
// them: the light index for their draws, -1 for none. Lights baked into a lightmap the decals
// show are left out, as for their wall.
int HW_GatherDecalLights(HWDrawInfo *di, FRenderState &state, const Side *side,
                         const struct HWDecalPiece *pieces, size_t count);
// The lights that reach an actor's box (a model's), uploaded; -1 for none or a bright actor.
int HW_GatherActorLights(HWDrawInfo *di, FRenderState &state, const AActor *actor);

// The share of a light of doubled radius `radius` and strength `strength` (its size factor) that
// reaches `distance` under the inverse-square attenuation a level may ask for: the scene shaders'
// falloff, 0 beyond the radius.
double InverseSquareFalloff(double distance, double radius, double strength);
// The summed colour of the lights of `nodes` at (x, y, z) for `actor` (null for a particle), each
// falling off over its doubled radius as its level's attenuation mode says (linearly, or by
// InverseSquareFalloff), subtractive ones taken away; out is red, green, blue.
void HW_LightColorAtPoint(const AActor *actor, const FLightNode *nodes, int portalGroup, float out[3],
                          double x, double y, double z);
// That colour at a thing's centre (nothing for a bright one): its section's lights.
void HW_LightColorForThing(const AActor *actor, float out[3]);
// That colour at a particle's place in `sub`: the lights of its section.
void HW_LightColorForParticle(const Subsector *sub, double x, double y, double z, float out[3]);
