// One halving step of the exposure: the mean of the step before, one linear sample at the
// middle of each output pixel's part of it.
layout(set = 0, binding = 0) uniform sampler2D InputTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	FragColor = vec4(texture(InputTexture, TexCoord).r, 0.0, 0.0, 1.0);
}
