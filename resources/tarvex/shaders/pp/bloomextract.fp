// The bloom's bright parts: the picture read at Offset + TexCoord * Scale, times the camera
// exposure, less 1 (nothing below): only what the exposure lifts past full brightness glows.
layout(set = 0, binding = 0) uniform sampler2D InputTexture;
layout(set = 0, binding = 1) uniform sampler2D ExposureTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	vec3 c = texture(InputTexture, Offset + TexCoord * Scale).rgb;
	float exposure = texture(ExposureTexture, vec2(0.5)).r;
	FragColor = vec4(max(c * exposure - vec3(1.0), vec3(0.0)), 0.0);
}
