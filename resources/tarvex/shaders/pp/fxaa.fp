// Fast approximate anti-aliasing in two draws, our own simple form of the idea.
// FXAA_LUMA_PASS: the picture with each pixel's luma, dot(c, (0.299, 0.587, 0.114)), in alpha.
// Otherwise, with m the pixel's luma, n, s, w, e its four neighbours' and lo, hi the least and
// greatest of the five: where hi - lo < max(1/32, hi * T) the pixel stays (T 0.166 for preset 10,
// 0.125 for 12, 0.063 for 29 and 39). Elsewhere it moves toward the mean colour of its four
// neighbours by b = min(2 |(n + s + w + e) / 4 - m| / (hi - lo), 1) * 0.75.
layout(set = 0, binding = 0) uniform sampler2D InputTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

#ifdef FXAA_LUMA_PASS
void main()
{
	vec3 c = texture(InputTexture, TexCoord).rgb;
	FragColor = vec4(c, dot(c, vec3(0.299, 0.587, 0.114)));
}
#else
float Threshold()
{
#if FXAA_QUALITY__PRESET >= 29
	return 0.063;
#elif FXAA_QUALITY__PRESET >= 12
	return 0.125;
#else
	return 0.166;
#endif
}

void main()
{
	vec2 px = ReciprocalResolution;
	vec4 m = texture(InputTexture, TexCoord);
	float n = texture(InputTexture, TexCoord + vec2(0.0, -px.y)).a;
	float s = texture(InputTexture, TexCoord + vec2(0.0, px.y)).a;
	float w = texture(InputTexture, TexCoord + vec2(-px.x, 0.0)).a;
	float e = texture(InputTexture, TexCoord + vec2(px.x, 0.0)).a;
	float lo = min(m.a, min(min(n, s), min(w, e)));
	float hi = max(m.a, max(max(n, s), max(w, e)));
	if (hi - lo < max(1.0 / 32.0, hi * Threshold()))
	{
		FragColor = vec4(m.rgb, 1.0);
		return;
	}
	vec3 around = texture(InputTexture, TexCoord + vec2(0.0, -px.y)).rgb +
	              texture(InputTexture, TexCoord + vec2(0.0, px.y)).rgb +
	              texture(InputTexture, TexCoord + vec2(-px.x, 0.0)).rgb +
	              texture(InputTexture, TexCoord + vec2(px.x, 0.0)).rgb;
	float blend = min(2.0 * abs((n + s + w + e) * 0.25 - m.a) / (hi - lo), 1.0) * 0.75;
	FragColor = vec4(mix(m.rgb, around * 0.25, blend), 1.0);
}
#endif
