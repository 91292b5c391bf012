// The level mesh seen from the eye: each pixel's ray is traced through the mesh (and on through
// the portals it meets) to the first surface. The shading, which the tests repeat on the CPU:
//   a surface: grey 0.2 + 0.8 × |n·d|, n its plane's normal and d the unit ray;
//   a sky surface: SkyColor;
//   nothing within ViewReach: black.
// The picture shows what the mesh holds, not the scene's textures and light.
layout(push_constant) uniform ViewerPushBlock
{
	mat4 ViewToMesh;  // view-space directions to mesh order (the inverse view matrix)
	vec3 CameraPos;   // mesh order
	float ProjX;      // f / aspect ratio, f the cotangent of half the vertical field of view
	vec3 SunDir;      // mesh order
	float ProjY;      // f
	vec3 SunColor;
	float SunIntensity;
};

#include "shaders/lightmap/mesh_records.glsl"

layout(set = 0, binding = 0, std430) readonly buffer SurfaceIndexBuffer { int surfaceIndexes[]; };
layout(set = 0, binding = 1, std430) readonly buffer SurfaceBuffer { SurfaceInfo surfaces[]; };
layout(set = 0, binding = 4, std430) readonly buffer PortalBuffer { mat4 portals[]; };
#if defined(USE_RAYQUERY)
layout(set = 0, binding = 5) uniform accelerationStructureEXT acc;
#else
layout(set = 0, binding = 5, std430) readonly buffer NodeBuffer { MESH_NODE_BUFFER };
#endif
layout(set = 0, binding = 6, std430) readonly buffer VertexBuffer { MeshVertexInfo meshVertices[]; };
layout(set = 0, binding = 7, std430) readonly buffer IndexBuffer { uint meshIndexes[]; };

#include "shaders/lightmap/trace_levelmesh.glsl"

layout(location = 0) in vec2 vScreen;
layout(location = 0) out vec4 FragColor;
#if defined(GBUFFER_PASS)
// A scene pass with fog and normal buffers: the traced view has no fog and no surface for them.
layout(location = 1) out vec4 FragFog;
layout(location = 2) out vec4 FragNormal;
#endif

const float ViewReach = 65536.0;
const vec3 SkyColor = vec3(0.35, 0.55, 0.85);
// Passing a portal moves the ray 2 units on, so that it does not meet the portal again; the pass
// count bounds portals that face each other.
const float PortalStep = 2.0;
const int MaxPortalPasses = 16;

void main()
{
	vec3 origin = CameraPos;
	vec3 dir = normalize((ViewToMesh * vec4(vScreen.x / ProjX, vScreen.y / ProjY, -1.0, 0.0)).xyz);
	float remaining = ViewReach;
	vec3 color = vec3(0.0);
	for (int pass = 0; pass < MaxPortalPasses; pass++)
	{
		TraceResult hit = TraceMesh(origin, dir, remaining, false);
		if (hit.triangle < 0) break;
		int surfaceIndex = surfaceIndexes[hit.triangle];
		int portal = surfaces[surfaceIndex].portalIndex;
		if (portal > 0 && hit.t + PortalStep < remaining)
		{
			float at = hit.t + PortalStep;
			origin = (portals[portal] * vec4(origin + dir * at, 1.0)).xyz;
			dir = normalize((portals[portal] * vec4(dir, 0.0)).xyz);
			remaining -= at;
			continue;
		}
		if (surfaces[surfaceIndex].sky > 0.5)
			color = SkyColor;
		else
			color = vec3(0.2 + 0.8 * abs(dot(normalize(surfaces[surfaceIndex].normal), dir)));
		break;
	}
	FragColor = vec4(color, 1.0);
#if defined(GBUFFER_PASS)
	FragFog = vec4(0.0);
	FragNormal = vec4(0.0);
#endif
}
