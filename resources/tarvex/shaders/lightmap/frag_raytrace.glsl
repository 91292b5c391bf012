// The light of each covered texel, traced through the level mesh, with the variant's soft
// shadows, bounced light and ambient occlusion (lighting.glsl).
#include "shaders/lightmap/binding_raytrace.glsl"
#include "shaders/lightmap/trace_levelmesh.glsl"
#include "shaders/lightmap/lighting.glsl"

layout(location = 0) centroid in vec3 vWorldPos;
layout(location = 1) flat in int vDraw;
layout(location = 0) out vec4 fragColor;

void main()
{
	int surfaceIndex = draws[vDraw].surfaceIndex;
	vec3 normal = normalize(surfaces[surfaceIndex].normal);
	fragColor = vec4(LightAtPoint(vWorldPos, normal, surfaceIndex, SunDir, SunColor), 1.0);
}
