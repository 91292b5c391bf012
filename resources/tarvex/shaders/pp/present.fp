// The picture's way to the screen. Per channel c in 0..1, in this order:
//   c = (c - 0.5) * Contrast + 0.5 + Brightness * 0.5
//   c = mix(grey, c, Saturation), grey = dot(c, (0.3, 0.56, 0.14)) for GrayFormula 0, else
//       dot(c, (0.2126, 0.7152, 0.0722))
//   c = pow(max(c, 0), InvGamma)
//   with ColorScale > 0: c = floor(c * ColorScale + d) / ColorScale, d the dither texel (0..1)
//   of the pixel's position modulo 8; then clamped to 0..1.
// Graded and Dithered are on unless the pipeline is specialised: the device turns the grade off
// when every setting is the identity and the dither off when ColorScale is 0, so a frame pays only
// for the steps that change its pixels.
layout(push_constant) uniform PresentUniforms
{
	float InvGamma;
	float Contrast;
	float Brightness;
	float Saturation;
	int GrayFormula;
	int WindowPositionParity;
	vec2 UVScale;
	vec2 UVOffset;
	float ColorScale;
	int HdrMode;
};

layout(constant_id = 0) const bool Graded = true;
layout(constant_id = 1) const bool Dithered = true;

layout(set = 0, binding = 0) uniform sampler2D InputTexture;
layout(set = 0, binding = 1) uniform sampler2D DitherTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

vec3 ApplyGamma(vec3 c)
{
	c = (c - 0.5) * Contrast + 0.5 + Brightness * 0.5;
	float grey = GrayFormula == 0 ? dot(c, vec3(0.3, 0.56, 0.14)) : dot(c, vec3(0.2126, 0.7152, 0.0722));
	c = mix(vec3(grey), c, Saturation);
	return pow(max(c, vec3(0.0)), vec3(InvGamma));
}

vec3 Dither(vec3 c)
{
	if (!Dithered || ColorScale == 0.0) return c;
	float d = texture(DitherTexture, gl_FragCoord.xy / 8.0).r;
	return floor(c * ColorScale + d) / ColorScale;
}

void main()
{
	vec3 c = texture(InputTexture, UVOffset + TexCoord * UVScale).rgb;
	if (Graded)
	{
		c = ApplyGamma(c);
		if (HdrMode == 1) c = pow(c, vec3(2.2));
	}
	FragColor = vec4(clamp(Dither(c), 0.0, 1.0), 1.0);
}
