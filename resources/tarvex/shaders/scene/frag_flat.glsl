// The flat fragment stage: the draw's texture through the bindless array, combined with the
// vertex colour by the texture mode.
#include "shaders/scene/includes.glsl"

layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColor;
layout(location = 0) out vec4 FragColor;

void main()
{
	int mode = DrawFlags & 0xff;
	vec4 frag;
	if ((DrawFlags & 0x200) != 0)
	{
		frag = vColor;
	}
	else
	{
		vec4 texel = texture(textures[nonuniformEXT(TextureIndex)], vTexCoord);
		if ((DrawFlags & 0x400) != 0)
		{
			// A paletted software canvas: the first channel is the colour's index.
			int index = int(texel.r * 255.0 + 0.5);
			texel = texelFetch(textures[nonuniformEXT(DrawFlags >> 16)], ivec2(index, 0), 0);
		}
		frag = ApplyTextureMode(texel, mode) * vColor;
	}
	if ((DrawFlags & 0x100) != 0 && frag.a <= 0.5) discard;
	FragColor = frag;
}
