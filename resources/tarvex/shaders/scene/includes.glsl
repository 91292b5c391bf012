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

#if defined(MAX_SURFACE_UNIFORMS) && !defined(SIMPLE2D)
// A material's layers after its picture, by their unit (texture1 the picture): the normal and
// specular maps, or the normal, metallic, roughness and ambient-occlusion maps, then the
// brightmap, the detail map and the glow map.
#if defined(PBR)
#define BRIGHTMAP_UNIT 5
#elif defined(SPECULAR)
#define BRIGHTMAP_UNIT 3
#else
#define BRIGHTMAP_UNIT 1
#endif
vec4 getLayerTexel(int unit, vec2 st)
{
	return texture(textures[nonuniformEXT(uTextureIndex + unit)], st);
}

// The normal map's normal (tangent space, 0..1 per component) turned into world space by the
// frame the surface's texture coordinates span at this point.
vec3 NormalFromMap(vec3 mapped)
{
	vec3 dp1 = dFdx(vWorldPos.xyz), dp2 = dFdy(vWorldPos.xyz);
	vec3 n = cross(dp1, dp2);
	if (dot(n, n) <= 0.0) return vec3(0.0);
	n = normalize(n);
	if (dot(n, uCameraPos.xyz - vWorldPos.xyz) < 0.0) n = -n;
	vec2 duv1 = dFdx(vTexCoord.st), duv2 = dFdy(vTexCoord.st);
	vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
	vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
	vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
	float scale = max(dot(t, t), dot(b, b));
	if (scale <= 0.0) return n;
	scale = inversesqrt(scale);
	vec3 tangentNormal = mapped * 2.0 - 1.0;
	// Texture rows run down the surface: the map's green points against the coordinate.
	vec3 world = t * scale * tangentNormal.x - b * scale * tangentNormal.y + n * tangentNormal.z;
	return dot(world, world) > 0.0 ? normalize(world) : n;
}

// What the material's layers give it: its own maps, as the material type lays them out, and the
// brightmap and glow map where it has them.
void SetupMaterialLayers(inout Material material, vec2 st)
{
#ifndef NO_LAYERS
#ifdef NORMALMAP
	material.Normal = NormalFromMap(getLayerTexel(1, st).xyz);
#endif
#if defined(PBR)
	material.Metallic = getLayerTexel(2, st).r;
	material.Roughness = getLayerTexel(3, st).r;
	material.AO = getLayerTexel(4, st).r;
#elif defined(SPECULAR)
	material.Specular = getLayerTexel(2, st).rgb;
#endif
#ifdef TEXF_Brightmap
	material.Bright = getLayerTexel(BRIGHTMAP_UNIT, st);
#endif
#ifdef TEXF_Glowmap
	material.Glow = getLayerTexel(BRIGHTMAP_UNIT + 2, st);
#endif
#endif
}
#endif
