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

#ifdef MAX_SURFACE_UNIFORMS
// A scene draw's texel by its texture mode.
vec4 getTexel(vec2 st)
{
	vec4 texel = texture(textures[nonuniformEXT(uTextureIndex)], st);
#ifdef PALETTED_CANVAS
	// The first channel is the colour's index into the palette, whose bindless index the second
	// tint carries.
	texel = texelFetch(textures[nonuniformEXT(int(uObjectColor2.x + 0.5))], ivec2(int(texel.r * 255.0 + 0.5), 0), 0);
#endif
#if defined(TM_STENCIL)
	return ApplyTextureMode(texel, 1);
#elif defined(TM_OPAQUE)
	return ApplyTextureMode(texel, 2);
#elif defined(TM_INVERSE)
	return ApplyTextureMode(texel, 3);
#elif defined(TM_ALPHATEXTURE)
	return ApplyTextureMode(texel, 4);
#elif defined(TM_INVERTOPAQUE)
	return ApplyTextureMode(texel, 6);
#else
	return texel;
#endif
}
#endif
