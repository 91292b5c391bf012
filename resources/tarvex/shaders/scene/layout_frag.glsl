// The scene fragment stage's inputs and its colour output.
layout(location = 0) in vec4 vTexCoord;
layout(location = 1) in vec4 vWorldPos;
#ifdef SIMPLE2D
layout(location = 2) in vec4 vColor;
#else
layout(location = 2) in vec3 vLightmap;
// The level's baked light, a page a layer (the fixed set's second binding).
layout(set = 0, binding = 1) uniform sampler2DArray LightMap;
#endif

// The normal the vertices give (a model's), zero where they give none.
layout(location = 4) in vec3 vWorldNormal;

layout(location = 0) out vec4 FragColor;

#ifdef USE_LEVELMESH
// The uniform record the vertices of the triangle name.
layout(location = 3) flat in int vUniformIndex;
#define uDataIndex vUniformIndex

// The dynamic lights of each 64 x 64 pixel tile of the picture, a light block a tile (a header
// and 64 vec4), rows of uLightTileWidth tiles from the picture's first row.
layout(set = 1, binding = 4, std430) readonly buffer LightTilesSSO
{
	vec4 lightTiles[];
};
#endif

#ifdef USE_SHADOWMAP
// The dynamic lights' shadow map (the fixed set's first binding): row r for light slot r, each
// texel how far the light's ray in that texel's direction goes before a line stops it.
layout(set = 0, binding = 0) uniform sampler2D ShadowMap;
#endif
#ifdef USE_RAYTRACE
// The level mesh's ray data (the fixed set's sixth binding on): the device's structure with ray
// queries, else the mesh's collision nodes with its vertices and indices, walked as the baker
// walks them.
#include "shaders/lightmap/mesh_records.glsl"
#if defined(SUPPORTS_RAYQUERY)
#define USE_RAYQUERY
layout(set = 0, binding = 5) uniform accelerationStructureEXT acc;
#else
layout(set = 0, binding = 5, std430) readonly buffer NodeBuffer { MESH_NODE_BUFFER };
layout(set = 0, binding = 6, std430) readonly buffer VertexBuffer { MeshVertexInfo meshVertices[]; };
layout(set = 0, binding = 7, std430) readonly buffer IndexBuffer { uint meshIndexes[]; };
#endif
#include "shaders/lightmap/trace_levelmesh.glsl"
#endif
#ifdef GBUFFER_PASS
// Beside the colour, for ambient occlusion: the fog laid over the pixel (its colour, and in alpha
// how much of the surface it hides) and the surface's normal in view space, each component from
// -1..1 stored as 0..1.
layout(location = 1) out vec4 FragFog;
layout(location = 2) out vec4 FragNormal;

void WriteGBuffer(vec3 fogColor, float fogAmount)
{
	vec3 viewPos = (ViewMatrix * vWorldPos).xyz;
	vec3 n = cross(dFdx(viewPos), dFdy(viewPos));
	n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, 1.0);
	if (dot(n, viewPos) > 0.0) n = -n;
	FragFog = vec4(fogColor, fogAmount);
	FragNormal = vec4(n * 0.5 + 0.5, 1.0);
}
#endif

// What a material gives the light model: the surface colour and, from the material's layers,
// what stays lit in the dark (the brightmap's texel), the light of its own (the glow map's), the
// normal map's normal in world space (0: the surface's own), the specular map's strength, and the
// physically based maps' metalness, roughness and ambient occlusion.
struct Material
{
	vec4 Base;
	vec4 Bright;
	vec4 Glow;
	vec3 Normal;
	vec3 Specular;
	float Glossiness;
	float SpecularLevel;
	float Metallic;
	float Roughness;
	float AO;
};

// The normal the dynamic lights see; the fragment stage sets it from the material's normal map.
vec3 MaterialNormal = vec3(0.0);
