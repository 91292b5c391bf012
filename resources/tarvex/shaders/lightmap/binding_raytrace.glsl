// The baker's trace pass: set 0 its uniforms, the mesh's surfaces, lights and portals and the
// draw constants; set 1 the ray data (the collision nodes without ray queries) with the mesh's
// vertices and indices.
#include "shaders/lightmap/mesh_records.glsl"

layout(set = 0, binding = 0, std140) uniform BakeUniforms
{
	vec3 SunDir;
	float Padding0;
	vec3 SunColor;
	float SunIntensity;
};

struct LightInfo
{
	vec3 position;
	float padding0;
	vec3 relativePosition;
	float padding1;
	float radius;
	float intensity;
	float spotInnerCos;
	float spotOuterCos;
	vec3 spotDirection;
	float softShadowRadius;
	vec3 color;
	float padding2;
};

struct TileDraw
{
	int surfaceIndex;
	int padding0;
	int padding1;
	int padding2;
	vec3 origin;
	float imageSize;
	vec3 axisU;
	float padding3;
	vec3 axisV;
	float padding4;
	vec2 tilePos;
	vec2 tileSize;
};

layout(set = 0, binding = 1, std430) readonly buffer SurfaceIndexBuffer { int surfaceIndexes[]; };
layout(set = 0, binding = 2, std430) readonly buffer SurfaceBuffer { SurfaceInfo surfaces[]; };
layout(set = 0, binding = 3, std430) readonly buffer LightBuffer { LightInfo lights[]; };
layout(set = 0, binding = 4, std430) readonly buffer LightIndexBuffer { int lightIndexes[]; };
layout(set = 0, binding = 5, std430) readonly buffer PortalBuffer { mat4 portals[]; };
layout(set = 0, binding = 6, std430) readonly buffer ConstantsBuffer { TileDraw draws[]; };

#if defined(USE_RAYQUERY)
layout(set = 1, binding = 0) uniform accelerationStructureEXT acc;
#else
layout(set = 1, binding = 0, std430) readonly buffer NodeBuffer { MESH_NODE_BUFFER };
#endif
layout(set = 1, binding = 1, std430) readonly buffer VertexBuffer { MeshVertexInfo meshVertices[]; };
layout(set = 1, binding = 2, std430) readonly buffer IndexBuffer { uint meshIndexes[]; };
