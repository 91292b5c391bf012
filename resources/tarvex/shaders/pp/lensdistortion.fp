// The lens: each channel is read from a point pushed out from the middle by its own radial
// factor. With p = (TexCoord - 0.5) * (Aspect, 1) and r2 = dot(p, p), channel i (red, green,
// blue) samples the picture at 0.5 + (TexCoord - 0.5) * f * Scale, f = 1 + r2 * (k[i] +
// kcube[i] * sqrt(r2)).
layout(set = 0, binding = 0) uniform sampler2D InputTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	vec2 d = TexCoord - vec2(0.5);
	vec2 p = d * vec2(Aspect, 1.0);
	float r2 = dot(p, p);
	float r = sqrt(r2);
	vec3 f = vec3(1.0) + r2 * (k.rgb + kcube.rgb * r);
	float red = texture(InputTexture, vec2(0.5) + d * f.r * Scale).r;
	float green = texture(InputTexture, vec2(0.5) + d * f.g * Scale).g;
	float blue = texture(InputTexture, vec2(0.5) + d * f.b * Scale).b;
	FragColor = vec4(red, green, blue, 1.0);
}
