// A further level of the depth pyramid: the nearest and the farthest distance of the 2 x 2 texels
// of the level before.
layout(set = 0, binding = 0) uniform sampler2D PreviousLevel;

layout(location = 0) out vec2 FragMinMax;

void main()
{
	ivec2 size = textureSize(PreviousLevel, 0);
	ivec2 base = ivec2(gl_FragCoord.xy) * 2;
	vec2 range = vec2(1.0e30, 0.0);
	for (int y = 0; y < 2; y++)
	{
		for (int x = 0; x < 2; x++)
		{
			vec2 texel = texelFetch(PreviousLevel, min(base + ivec2(x, y), size - 1), 0).rg;
			range = vec2(min(range.x, texel.x), max(range.y, texel.y));
		}
	}
	FragMinMax = range;
}
