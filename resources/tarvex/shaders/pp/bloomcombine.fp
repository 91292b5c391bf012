// A bloom level into another, or onto the picture: the level's colour, linearly sampled, with
// no alpha (an additive blend adds the colour alone).
layout(set = 0, binding = 0) uniform sampler2D Bloom;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	FragColor = vec4(texture(Bloom, TexCoord).rgb, 0.0);
}
