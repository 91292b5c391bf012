// The tone map: the scene's picture into the displayable range by one operator. Per channel c in
// the picture and x = max(c, 0)^2.2, its value made linear:
//   LINEAR      out = clamp(c, 0, 1)
//   REINHARD    out = (x / (1 + x))^(1/2.2)
//   HEJLDAWSON  y = max(x - 0.004, 0); out = y (6.2 y + 0.5) / (y (6.2 y + 1.7) + 0.06)
//               (the curve gives display values itself)
//   UNCHARTED2  out = (U(2 x) / U(11.2))^(1/2.2), U(v) = (v (0.15 v + 0.05) + 0.004) /
//               (v (0.15 v + 0.5) + 0.06) - 1 / 15
//   PALETTE     the colour of the look-up texture's cell for the 6-bit components of c: the cell
//               (r, g, b) is pixel r * 4096 + g * 64 + b of the 512 x 512 texture, row by row
layout(set = 0, binding = 0) uniform sampler2D InputTexture;
#ifdef PALETTE
layout(set = 0, binding = 1) uniform sampler2D PaletteLUT;
#endif

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

vec3 Linear(vec3 c)
{
	return pow(max(c, vec3(0.0)), vec3(2.2));
}

vec3 Display(vec3 x)
{
	return pow(max(x, vec3(0.0)), vec3(1.0 / 2.2));
}

vec3 Uncharted2Curve(vec3 v)
{
	return (v * (0.15 * v + 0.05) + 0.004) / (v * (0.15 * v + 0.5) + 0.06) - 1.0 / 15.0;
}

void main()
{
	vec3 c = texture(InputTexture, TexCoord).rgb;
#if defined(LINEAR)
	vec3 result = clamp(c, 0.0, 1.0);
#elif defined(REINHARD)
	vec3 x = Linear(c);
	vec3 result = Display(x / (1.0 + x));
#elif defined(HEJLDAWSON)
	vec3 y = max(Linear(c) - 0.004, vec3(0.0));
	vec3 result = (y * (6.2 * y + 0.5)) / (y * (6.2 * y + 1.7) + 0.06);
#elif defined(UNCHARTED2)
	vec3 result = Display(Uncharted2Curve(2.0 * Linear(c)) / Uncharted2Curve(vec3(11.2)));
#elif defined(PALETTE)
	ivec3 cell = ivec3(clamp(c, 0.0, 1.0) * 63.0 + 0.5);
	int index = cell.r * 4096 + cell.g * 64 + cell.b;
	vec3 result = texelFetch(PaletteLUT, ivec2(index % 512, index / 512), 0).rgb;
#else
	vec3 result = c;
#endif
	FragColor = vec4(clamp(result, 0.0, 1.0), 1.0);
}
