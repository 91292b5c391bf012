// Helpers of the scene fragment stages: the bindless texture array and the texture modes.
layout(set = 2, binding = 0) uniform sampler2D textures[];

// 0 normal, 1 stencil (the vertex colour in the texture's shape), 2 opaque, 3 inverse,
// 4 alpha texture (the texture's grey as coverage), 6 inverse opaque.
vec4 ApplyTextureMode(vec4 texel, int mode)
{
	if (mode == 1) return vec4(1.0, 1.0, 1.0, texel.a);
	if (mode == 2) return vec4(texel.rgb, 1.0);
	if (mode == 3) return vec4(1.0 - texel.rgb, texel.a);
	if (mode == 4) return vec4(1.0, 1.0, 1.0, dot(texel.rgb, vec3(0.3, 0.56, 0.14)) * texel.a);
	if (mode == 6) return vec4(1.0 - texel.rgb, 1.0);
	return texel;
}
