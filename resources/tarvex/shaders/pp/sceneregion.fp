// A plain copy of part of a picture: the texel at Offset + TexCoord * Scale, alpha and all. It
// carries the 3D view's part of the picture into an image of the view's own size and back.
layout(set = 0, binding = 0) uniform sampler2D InputTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	FragColor = texture(InputTexture, Offset + TexCoord * Scale);
}
