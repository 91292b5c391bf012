// The exposure's first step: the luminance of the picture, dot(c, (0.2126, 0.7152, 0.0722)),
// read at Offset + TexCoord * Scale (the scene's part of the picture) over half its size.
layout(set = 0, binding = 0) uniform sampler2D InputTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	vec3 c = texture(InputTexture, Offset + TexCoord * Scale).rgb;
	FragColor = vec4(max(dot(c, vec3(0.2126, 0.7152, 0.0722)), 0.0), 0.0, 0.0, 1.0);
}
