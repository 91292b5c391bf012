// The depth pyramid's first level: each texel the nearest and the farthest distance from the eye
// of the 2 x 2 scene depth pixels under it (of every sample when the scene is multisampled).
// The window depth d of the scene's projection (near plane n, far plane f) gives the distance
// Scale / (d * (1 / f - 1 / n) + 1 / n) + Offset; the render state pushes the four numbers.
#ifdef MULTISAMPLE
layout(set = 0, binding = 0) uniform sampler2DMS SceneDepth;
#else
layout(set = 0, binding = 0) uniform sampler2D SceneDepth;
#endif

layout(push_constant) uniform ZMinMaxPushConstants
{
	float InverseFarMinusNear;
	float InverseNear;
	float Scale;
	float Offset;
};

layout(location = 0) out vec2 FragMinMax;

float Distance(float depth)
{
	return Scale / (depth * InverseFarMinusNear + InverseNear) + Offset;
}

void main()
{
#ifdef MULTISAMPLE
	ivec2 size = textureSize(SceneDepth);
	int samples = textureSamples(SceneDepth);
#else
	ivec2 size = textureSize(SceneDepth, 0);
#endif
	// The pyramid is rounded up to whole tiles: texels past the picture's edge repeat its last
	// pixels, which keeps the edge tiles' range what the picture shows.
	ivec2 base = ivec2(gl_FragCoord.xy) * 2;
	float nearest = 1.0e30, farthest = 0.0;
	for (int y = 0; y < 2; y++)
	{
		for (int x = 0; x < 2; x++)
		{
			ivec2 at = min(base + ivec2(x, y), size - 1);
#ifdef MULTISAMPLE
			for (int s = 0; s < samples; s++)
			{
				float d = Distance(texelFetch(SceneDepth, at, s).r);
				nearest = min(nearest, d);
				farthest = max(farthest, d);
			}
#else
			float d = Distance(texelFetch(SceneDepth, at, 0).r);
			nearest = min(nearest, d);
			farthest = max(farthest, d);
#endif
		}
	}
	FragMinMax = vec2(nearest, farthest);
}
