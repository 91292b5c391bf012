// A five-texel blur along one axis of the resolved bake image. Texels a tile's surfaces did not
// cover (alpha 0, the gaps between tiles) add nothing, so a tile's edge keeps its own light; the
// result is divided by the coverage it gathered, and keeps the texel's own coverage.
layout(set = 0, binding = 0) uniform sampler2D Source;
layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 fragColor;

void main()
{
	ivec2 size = textureSize(Source, 0);
	ivec2 at = ivec2(gl_FragCoord.xy);
#if defined(BLUR_HORIZONTAL)
	ivec2 step = ivec2(1, 0);
#else
	ivec2 step = ivec2(0, 1);
#endif
	const float weights[5] = float[](1.0, 4.0, 6.0, 4.0, 1.0);
	vec3 light = vec3(0.0);
	float coverage = 0.0;
	for (int i = 0; i < 5; i++)
	{
		ivec2 p = clamp(at + step * (i - 2), ivec2(0), size - 1);
		vec4 texel = texelFetch(Source, p, 0);
		light += texel.rgb * weights[i];
		coverage += texel.a * weights[i];
	}
	vec4 center = texelFetch(Source, at, 0);
	fragColor = coverage > 0.0 ? vec4(light / coverage * center.a, center.a) : vec4(0.0);
}
