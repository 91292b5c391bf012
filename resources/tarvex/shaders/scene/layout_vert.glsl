// The scene vertex stage's inputs (the flat vertex: position, texture and lightmap coordinates)
// and outputs.
#ifdef USE_LEVELMESH
layout(set = 1, binding = 6, std430) buffer BoneBufferSSO
#else
layout(set = 1, binding = 5, std430) buffer BoneBufferSSO
#endif
{
	mat4 bones[];
};

layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aTexCoord;
#ifdef SIMPLE2D
// The 2D list's vertex: position, texture coordinates and its colour.
layout(location = 2) in vec4 aColor;
layout(location = 2) out vec4 vColor;
#else
layout(location = 6) in vec2 aLightmap;
// The lightmap coordinates and page of the vertex (page -1: none).
layout(location = 2) out vec3 vLightmap;
#endif
#ifdef MODEL_VERTEX
// A model's vertex: its normal, the same vertex and normal in the frame it blends towards (the
// buffer's second binding), and up to four bones with their weights.
layout(location = 3) in vec4 aVertex2;
layout(location = 4) in vec4 aNormal;
layout(location = 5) in vec4 aNormal2;
layout(location = 8) in uvec4 aBoneSelector;
layout(location = 7) in vec4 aBoneWeight;
#endif
// The surface's normal in the scene's space where its vertices have one (a model's), else zero:
// the fragment stage then takes the face's own.
layout(location = 4) out vec3 vWorldNormal;

layout(location = 0) out vec4 vTexCoord;
layout(location = 1) out vec4 vWorldPos;
#ifdef USE_LEVELMESH
// The mesh's vertex names its draw state's uniform record (the vertex format's second binding),
// handed on unchanged to the fragment stage.
layout(location = 9) in int aUniformIndex;
layout(location = 3) flat out int vUniformIndex;
#define uDataIndex aUniformIndex
#endif
