// One direction of the separable Gaussian: the texel itself times SampleWeights0 and the texels
// 1, 2 and 3 away on either side times SampleWeights1/2, 3/4 and 5/6 (clamped at the edges).
layout(set = 0, binding = 0) uniform sampler2D SourceTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

vec4 Texel(ivec2 at)
{
	ivec2 size = textureSize(SourceTexture, 0);
	return texelFetch(SourceTexture, clamp(at, ivec2(0), size - ivec2(1)), 0);
}

void main()
{
#if defined(BLUR_HORIZONTAL)
	ivec2 step = ivec2(1, 0);
#else
	ivec2 step = ivec2(0, 1);
#endif
	ivec2 at = ivec2(gl_FragCoord.xy);
	vec4 sum = Texel(at) * SampleWeights0;
	sum += (Texel(at - step) + Texel(at + step)) * SampleWeights1;
	sum += (Texel(at - 2 * step) + Texel(at + 2 * step)) * SampleWeights3;
	sum += (Texel(at - 3 * step) + Texel(at + 3 * step)) * SampleWeights5;
	FragColor = sum;
}
