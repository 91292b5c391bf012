// What the scene program's stages share: the render state's buffer set (set 1) with its dynamic
// windows, and the push constants of every draw.
layout(set = 1, binding = 0, std140) uniform ViewpointUBO
{
	mat4 ProjectionMatrix;
	mat4 ViewMatrix;
	mat4 NormalViewMatrix;
	vec4 uCameraPos;
	float uGlobVis;
	float uViewHeight;
	float uClipHeight;
	float uClipLineDx;
	vec2 uClipLine;
	float uClipHeightDirection;
	int uPalLightLevels;
	int uViewOffsetX;
	int uViewOffsetY;
	int uLightTileWidth;
	int uShadowmapFilter;
	float uClipLineDy;
};

layout(set = 1, binding = 1, std140) uniform MatricesUBO
{
	mat4 ModelMatrix;
	mat4 NormalModelMatrix;
	mat4 TextureMatrix;
};

struct SurfaceUniforms
{
	vec4 uObjectColor;
	vec4 uObjectColor2;
	vec4 uDynLightColor;
	vec4 uAddColor;
	vec4 uTextureAddColor;
	vec4 uTextureModulateColor;
	vec4 uTextureBlendColor;
	vec4 uFogColor;
	float uDesaturationFactor;
	float uInterpolationFactor;
	float timer;
	int useVertexData;
	vec4 uVertexColor;
	vec4 uVertexNormal;
	vec4 uGlowTopPlane;
	vec4 uGlowTopColor;
	vec4 uGlowBottomPlane;
	vec4 uGlowBottomColor;
	vec4 uGradientTopPlane;
	vec4 uGradientBottomPlane;
	vec4 uSplitTopPlane;
	vec4 uSplitBottomPlane;
	vec4 uDetailParms;
	vec4 uNpotEmulation;
	vec2 uSpecularMaterial;
	float uLightLevel;
	float uFogDensity;
	float uLightFactor;
	float uLightDist;
	float uAlphaThreshold;
	int uTextureIndex;
	float uDepthFadeThreshold;
	float uSurfacePadding0;
	vec2 uClipSplit;
};

#ifdef USE_LEVELMESH
// A level-mesh draw: set 1 is the mesh's. It holds a uniform record for every draw state of the
// level, and apart from them the part that light changes rewrite (colour, desaturation, light
// level), which is the one the shaders read; each vertex names its record (uDataIndex, its
// stage's flat input).
layout(set = 1, binding = 2, std430) readonly buffer SurfaceUniformsSSO
{
	SurfaceUniforms surfaceData[];
};

struct SurfaceLightUniforms
{
	vec4 uVertexColor;
	float uDesaturationFactor;
	float uLightLevel;
	float uLightPadding0;
	float uLightPadding1;
};

layout(set = 1, binding = 3, std430) readonly buffer SurfaceLightUniformsSSO
{
	SurfaceLightUniforms surfaceLightData[];
};

layout(set = 1, binding = 5, std140) uniform FogballBufferUBO
{
	vec4 fogballs[MAX_FOGBALL_DATA * 2];
};
#else
layout(set = 1, binding = 2, std140) uniform SurfaceUniformsUBO
{
	SurfaceUniforms surfaceData[MAX_SURFACE_UNIFORMS];
};

layout(set = 1, binding = 3, std140) uniform LightBufferUBO
{
	vec4 lights[MAX_LIGHT_DATA];
};

layout(set = 1, binding = 4, std140) uniform FogballBufferUBO
{
	vec4 fogballs[MAX_FOGBALL_DATA * 2];
};
#endif

// The surface-uniform record of the draw inside the bound window, the first light, bone and fog
// ball of its blocks (-1 none). A level-mesh draw's vertices name their records: it pushes the
// frame's time in seconds instead, and its records hold their material's shader speed.
layout(push_constant) uniform ScenePushConstants
{
#ifdef USE_LEVELMESH
	float uFrameSeconds;
#else
	uint uDataIndex;
#endif
	int uLightIndex;
	int uBoneIndexBase;
	int uFogballIndex;
};

#ifdef USE_LEVELMESH
#define uVertexColor surfaceLightData[uDataIndex].uVertexColor
#define uDesaturationFactor surfaceLightData[uDataIndex].uDesaturationFactor
#define uLightLevel surfaceLightData[uDataIndex].uLightLevel
#else
#define uVertexColor surfaceData[uDataIndex].uVertexColor
#define uDesaturationFactor surfaceData[uDataIndex].uDesaturationFactor
#define uLightLevel surfaceData[uDataIndex].uLightLevel
#endif
#define uAlphaThreshold surfaceData[uDataIndex].uAlphaThreshold
#define uTextureIndex surfaceData[uDataIndex].uTextureIndex
#define uObjectColor surfaceData[uDataIndex].uObjectColor
#define uAddColor surfaceData[uDataIndex].uAddColor
#define uObjectColor2 surfaceData[uDataIndex].uObjectColor2
#define uFogColor surfaceData[uDataIndex].uFogColor
#define uDynLightColor surfaceData[uDataIndex].uDynLightColor
#ifdef USE_LEVELMESH
#define timer (surfaceData[uDataIndex].timer * uFrameSeconds)
#else
#define timer surfaceData[uDataIndex].timer
#endif

// How far a scene position lies inside what a portal's view keeps; below 0 it is cut away. A
// reflective plane's view (a clip height direction of +1 for a floor, -1 for a ceiling) keeps
// what lies on the room's side of the plane; a mirror's or line portal's view keeps what lies
// before the portal's line (the side value of the line tests, in x and y). Other views keep all.
float PortalClipDistance(vec4 worldpos)
{
	if (uClipHeightDirection != 0.0) return (worldpos.y - uClipHeight) * uClipHeightDirection;
	if (uClipLine.x > -1000000.0 && (uClipLineDx != 0.0 || uClipLineDy != 0.0))
		return -((worldpos.z - uClipLine.y) * uClipLineDx + (uClipLine.x - worldpos.x) * uClipLineDy);
	return 1.0;
}

// A device without clip distances cuts in the fragment stage instead: each scene fragment stage
// opens with this, which drops the fragments the vertex stage's clip distance would have cut.
#ifdef NO_CLIPDISTANCE_SUPPORT
#define DISCARD_OUTSIDE_PORTAL_CLIP() if (PortalClipDistance(vWorldPos) < 0.0) discard
#else
#define DISCARD_OUTSIDE_PORTAL_CLIP()
#endif
