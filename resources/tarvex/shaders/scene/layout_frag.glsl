// The scene fragment stage's inputs and its colour output.
layout(location = 0) in vec4 vTexCoord;
layout(location = 1) in vec4 vWorldPos;
#ifdef SIMPLE2D
layout(location = 2) in vec4 vColor;
#endif

layout(location = 0) out vec4 FragColor;

// What a material gives the light model.
struct Material
{
	vec4 Base;
};
