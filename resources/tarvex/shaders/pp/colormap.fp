// The view's special colormap or flash over the picture. Per pixel c (0..1), with the grey
// g = dot(c, (0.3, 0.56, 0.14)):
//   out = clamp((uFixedColormapStart.rgb + g * uFixedColormapRange.rgb + c * uFixedColormapRange.a)
//               * uFixedColormapStart.a, 0, 1)
// A colormap gives its start colour, its end minus its start and no alpha range: the grey ramp
// between the two; a flash alone gives a start of 0 and an alpha range of 1: the picture times the
// flash. The alpha of the start is the flash in both.
layout(set = 0, binding = 0) uniform sampler2D InputTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	vec3 c = texture(InputTexture, TexCoord).rgb;
	float grey = dot(c, vec3(0.3, 0.56, 0.14));
	vec3 mapped = uFixedColormapStart.rgb + grey * uFixedColormapRange.rgb + c * uFixedColormapRange.a;
	FragColor = vec4(clamp(mapped * uFixedColormapStart.a, 0.0, 1.0), 1.0);
}
