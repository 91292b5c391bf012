// The scene vertex stage's inputs (the flat vertex: position, texture and lightmap coordinates)
// and outputs.
layout(set = 1, binding = 5, std430) buffer BoneBufferSSO
{
	mat4 bones[];
};

layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 6) in vec2 aLightmap;

layout(location = 0) out vec4 vTexCoord;
layout(location = 1) out vec4 vWorldPos;
