// One axis of the occlusion's blur that keeps depth edges: the (light, depth) texels within six
// of the pixel, each weighted by exp2(-r^2 / 18 - ((depth - centre depth) * BlurSharpness)^2),
// r its distance in texels. The vertical pass, the last, raises the light to PowExponent.
layout(set = 0, binding = 0) uniform sampler2D AODepthTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	vec2 texel = 1.0 / vec2(textureSize(AODepthTexture, 0));
#ifdef BLUR_HORIZONTAL
	vec2 step = vec2(texel.x, 0.0);
#else
	vec2 step = vec2(0.0, texel.y);
#endif
	vec2 centre = texture(AODepthTexture, TexCoord).xy;
	float total = 1.0;
	float sum = centre.x;
	for (float r = 1.0; r <= 6.0; r += 1.0)
	{
		for (float side = -1.0; side <= 1.0; side += 2.0)
		{
			vec2 s = texture(AODepthTexture, TexCoord + side * r * step).xy;
			float dz = (s.y - centre.y) * BlurSharpness;
			float w = exp2(-r * r / 18.0 - dz * dz);
			sum += s.x * w;
			total += w;
		}
	}
	float light = sum / total;
#ifdef BLUR_VERTICAL
	light = pow(clamp(light, 0.0, 1.0), PowExponent);
#endif
	FragColor = vec4(light, centre.y, 0.0, 1.0);
}
