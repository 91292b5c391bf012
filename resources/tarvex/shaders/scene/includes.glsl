// Helpers of the scene fragment stages: the bindless texture array and the texture modes.
layout(set = 2, binding = 0) uniform sampler2D textures[];

// A texture shader's units by number: texture1 is the draw's base picture, textureN its layer
// N - 1 (a mod's custom textures are defined as these names).
#define texture1 textures[nonuniformEXT(uTextureIndex + 0)]
#define texture2 textures[nonuniformEXT(uTextureIndex + 1)]
#define texture3 textures[nonuniformEXT(uTextureIndex + 2)]
#define texture4 textures[nonuniformEXT(uTextureIndex + 3)]
#define texture5 textures[nonuniformEXT(uTextureIndex + 4)]
#define texture6 textures[nonuniformEXT(uTextureIndex + 5)]
#define texture7 textures[nonuniformEXT(uTextureIndex + 6)]
#define texture8 textures[nonuniformEXT(uTextureIndex + 7)]
#define texture9 textures[nonuniformEXT(uTextureIndex + 8)]
#define texture10 textures[nonuniformEXT(uTextureIndex + 9)]
#define texture11 textures[nonuniformEXT(uTextureIndex + 10)]
#define texture12 textures[nonuniformEXT(uTextureIndex + 11)]
#define texture13 textures[nonuniformEXT(uTextureIndex + 12)]
#define texture14 textures[nonuniformEXT(uTextureIndex + 13)]
#define texture15 textures[nonuniformEXT(uTextureIndex + 14)]
#define texture16 textures[nonuniformEXT(uTextureIndex + 15)]
#define texture17 textures[nonuniformEXT(uTextureIndex + 16)]
#define texture18 textures[nonuniformEXT(uTextureIndex + 17)]
#define texture19 textures[nonuniformEXT(uTextureIndex + 18)]
#define texture20 textures[nonuniformEXT(uTextureIndex + 19)]
#define texture21 textures[nonuniformEXT(uTextureIndex + 20)]
#define texture22 textures[nonuniformEXT(uTextureIndex + 21)]
#define texture23 textures[nonuniformEXT(uTextureIndex + 22)]
#define texture24 textures[nonuniformEXT(uTextureIndex + 23)]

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
