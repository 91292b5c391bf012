// The scene's depth as distance from the eye. The window depth d, read at Offset + TexCoord *
// Scale (the first sample of a multisampled scene), goes back through the projection's planes:
// the distance is 1 / (LinearizeDepthA * d' + LinearizeDepthB) with
// d' = InverseDepthRangeA * d + InverseDepthRangeB. The colour input is bound beside it but not
// read.
#ifdef MULTISAMPLE
layout(set = 0, binding = 0) uniform sampler2DMS DepthTexture;
layout(set = 0, binding = 1) uniform sampler2DMS ColorTexture;
#else
layout(set = 0, binding = 0) uniform sampler2D DepthTexture;
layout(set = 0, binding = 1) uniform sampler2D ColorTexture;
#endif

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	vec2 uv = Offset + TexCoord * Scale;
#ifdef MULTISAMPLE
	ivec2 size = textureSize(DepthTexture);
	ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - ivec2(1));
	float depth = texelFetch(DepthTexture, texel, SampleIndex).x;
#else
	float depth = texture(DepthTexture, uv).x;
#endif
	float d = InverseDepthRangeA * depth + InverseDepthRangeB;
	FragColor = vec4(1.0 / (LinearizeDepthA * d + LinearizeDepthB), 0.0, 0.0, 1.0);
}
