// The scene fragment stage: the material's texel (material and effect blocks), the alpha test,
// then the light model over the surface colour, and the sector's fog over it: black fog darkens
// with distance, coloured fog takes the colour over.
// How much of the surface shows through the fog (1 without fog).
float FogVisibility()
{
#if defined(FOG_BEFORE_LIGHTS) || defined(FOG_AFTER_LIGHTS)
#ifdef FOG_RADIAL
	float dist = distance(uCameraPos.xyz, vWorldPos.xyz);
#else
	float dist = max(-(ViewMatrix * vWorldPos).z, 0.0);
#endif
	return clamp(exp2(surfaceData[uDataIndex].uFogDensity * dist), 0.0, 1.0);
#else
	return 1.0;
#endif
}

#if defined(FOG_BEFORE_LIGHTS) || defined(FOG_AFTER_LIGHTS)
vec4 ApplyFog(vec4 color)
{
	float visible = FogVisibility();
#ifdef FOG_BEFORE_LIGHTS
	return vec4(color.rgb * visible, color.a);
#else
	return vec4(mix(uFogColor.rgb, color.rgb, visible), color.a);
#endif
}
#endif

#ifdef FOGBALLS
// The view's fog balls, farthest first, each laid over what the eye sees through it as thickly as
// the part of the sight line inside it is long against its width, times its alpha. A ball is two
// vec4s: its middle (map x, y, height) and radius, then its colour and alpha; the first pair of
// the block holds the count.
vec3 ApplyFogballs(vec3 color)
{
	int count = int(fogballs[uFogballIndex * 2].x);
	vec3 eye = uCameraPos.xyz;
	vec3 sight = vWorldPos.xyz - eye;
	float reach = length(sight);
	if (reach <= 0.0) return color;
	vec3 dir = sight / reach;
	for (int i = 0; i < count; i++)
	{
		vec4 ball = fogballs[(uFogballIndex + 1 + i) * 2];
		vec4 fog = fogballs[(uFogballIndex + 1 + i) * 2 + 1];
		float radius = ball.w;
		if (radius <= 0.0) continue;
		vec3 toMiddle = ball.xzy - eye;
		float along = dot(toMiddle, dir);
		float missSquared = dot(toMiddle, toMiddle) - along * along;
		if (missSquared >= radius * radius) continue;
		float halfChord = sqrt(radius * radius - missSquared);
		float inside = min(along + halfChord, reach) - max(along - halfChord, 0.0);
		if (inside <= 0.0) continue;
		color = mix(color, fog.rgb, clamp(inside / (2.0 * radius), 0.0, 1.0) * clamp(fog.a, 0.0, 1.0));
	}
	return color;
}
#endif

// The light a glowing floor or ceiling casts on a wall: its colour, fading out over its height
// (the colour's fourth value) from the plane, packed as (a, b, k, d) with the plane's height at
// map (x, y) being (a x + b y + d) k.
vec3 PlaneGlow(vec4 plane, vec4 colour, bool ceiling)
{
	if (colour.a <= 0.0) return vec3(0.0);
	float planeZ = (plane.x * vWorldPos.x + plane.y * vWorldPos.z + plane.w) * plane.z;
	float d = ceiling ? planeZ - vWorldPos.y : vWorldPos.y - planeZ;
	if (d < 0.0 || d >= colour.a) return vec3(0.0);
	return colour.rgb * (1.0 - d / colour.a);
}

// A draw cut to a light band keeps what lies between its two planes: on the top one or under it,
// above the bottom one, so the bands sharing a plane meet without a gap or an overlap. All-zero
// planes cut nothing.
bool OutsideSplitPlanes()
{
	vec4 top = surfaceData[uDataIndex].uSplitTopPlane;
	vec4 bottom = surfaceData[uDataIndex].uSplitBottomPlane;
	if (top == vec4(0.0) && bottom == vec4(0.0)) return false;
	float topZ = (top.x * vWorldPos.x + top.y * vWorldPos.z + top.w) * top.z;
	float bottomZ = (bottom.x * vWorldPos.x + bottom.y * vWorldPos.z + bottom.w) * bottom.z;
	return vWorldPos.y > topZ || vWorldPos.y <= bottomZ;
}

// The see-through sort cuts an item to its side of a translucent plane: a range of heights, empty
// (low not under high) for none.
bool OutsideClipSplit()
{
	vec2 range = surfaceData[uDataIndex].uClipSplit;
	return range.x < range.y && (vWorldPos.y < range.x || vWorldPos.y > range.y);
}

#ifndef SIMPLE2D
// A texture's colorization: its mode byte (0 none) holds the blend kind in its low three bits
// (1 alpha, 2 screen, 3 overlay, 4 hard light) and 8 for inverted colours. The texel is
// desaturated, inverted, modulated and added to, then blended with the blend colour.
vec3 ApplyTextureColorEffect(vec3 c)
{
	int mode = int(surfaceData[uDataIndex].uTextureAddColor.a + 0.5);
	if (mode == 0) return c;
	vec4 modulate = surfaceData[uDataIndex].uTextureModulateColor;
	vec4 blend = surfaceData[uDataIndex].uTextureBlendColor;
	c = mix(c, vec3(dot(c, vec3(0.3, 0.56, 0.14))), clamp(modulate.a, 0.0, 1.0));
	if ((mode & 8) != 0) c = vec3(1.0) - c;
	c = clamp(c * modulate.rgb + surfaceData[uDataIndex].uTextureAddColor.rgb, 0.0, 1.0);
	int kind = mode & 7;
	if (kind == 1)
		c = mix(c, blend.rgb, blend.a);
	else if (kind == 2)
		c = vec3(1.0) - (vec3(1.0) - c) * (vec3(1.0) - blend.rgb);
	else if (kind == 3)
		c = mix(2.0 * c * blend.rgb, vec3(1.0) - 2.0 * (vec3(1.0) - c) * (vec3(1.0) - blend.rgb), step(0.5, c));
	else if (kind == 4)
		c = mix(2.0 * c * blend.rgb, vec3(1.0) - 2.0 * (vec3(1.0) - c) * (vec3(1.0) - blend.rgb),
		        step(0.5, blend.rgb));
	return c;
}

// The surface's own colour: one tint, or with a second colour a gradient from the second (at the
// lower gradient plane) up to the first (at the upper one), packed as the glow planes are.
vec3 SurfaceTint()
{
	vec4 lower = uObjectColor2;
	if (lower.a <= 0.0) return uObjectColor.rgb;
	vec4 top = surfaceData[uDataIndex].uGradientTopPlane;
	vec4 bottom = surfaceData[uDataIndex].uGradientBottomPlane;
	float topZ = (top.x * vWorldPos.x + top.y * vWorldPos.z + top.w) * top.z;
	float bottomZ = (bottom.x * vWorldPos.x + bottom.y * vWorldPos.z + bottom.w) * bottom.z;
	float span = topZ - bottomZ;
	float t = span > 0.0 ? clamp((vWorldPos.y - bottomZ) / span, 0.0, 1.0) : 1.0;
	return mix(lower.rgb, uObjectColor.rgb, t);
}
#endif

#ifdef SIMPLE2D
// The 2D list's draws: the texel (or the special colour map's ramp over its grey, or the texel
// desaturated), times the vertex colour, shaded by an indexed draw's light level, plus the
// overlay colour, darkened by the screen fade; a burning draw shows through its mask.
void main()
{
	DISCARD_OUTSIDE_PORTAL_CLIP();
	Material material;
	material.Base = vec4(1.0);
	SetupMaterial(material);
	vec4 frag = material.Base;
	float gray = dot(frag.rgb, vec3(0.3, 0.56, 0.14));
#ifdef TM_SPECIALCOLORMAP
	frag.rgb = clamp(mix(uObjectColor.rgb, uAddColor.rgb, gray) * 2.0, 0.0, 1.0);
#else
	frag.rgb = mix(frag.rgb, vec3(gray), uDesaturationFactor);
#endif
	frag *= vColor * uVertexColor;
	if (uLightLevel >= 0.0) frag.rgb *= clamp(uLightLevel, 0.0, 1.0);
	frag.rgb = clamp(frag.rgb + uFogColor.rgb, 0.0, 1.0) * uDynLightColor.a;
#ifdef BURN_MASK
	// The mask lies over the whole screen, top row first, whichever way the picture is sampled.
	vec4 clip = ProjectionMatrix * vWorldPos;
	vec2 screen = vec2(clip.x * 0.5 + 0.5, 0.5 - clip.y * 0.5);
	frag.a *= texture(textures[nonuniformEXT(int(uObjectColor2.y + 0.5))], screen).a;
#endif
#ifndef NO_ALPHATEST
	if (frag.a <= uAlphaThreshold) discard;
#endif
	FragColor = frag;
#ifdef GBUFFER_PASS
	WriteGBuffer(vec3(0.0), 0.0);
#endif
}
#else
void main()
{
	DISCARD_OUTSIDE_PORTAL_CLIP();
#ifndef UNCUT_UNGLOWED
	if (OutsideSplitPlanes() || OutsideClipSplit()) discard;
#endif
	Material material;
	material.Base = vec4(1.0);
	material.Bright = vec4(0.0);
	material.Glow = vec4(0.0);
	material.Normal = vec3(0.0);
	material.Specular = vec3(1.0);
	material.Glossiness = surfaceData[uDataIndex].uSpecularMaterial.x;
	material.SpecularLevel = surfaceData[uDataIndex].uSpecularMaterial.y;
	material.Metallic = 0.0;
	material.Roughness = 0.0;
	material.AO = 1.0;
	SetupMaterialLayers(material, GetTexCoord());
	SetupMaterial(material);
#if defined(TEXF_Detailmap) && !defined(NO_LAYERS)
	// The detail map, repeated across the picture as often as it asks, darkens or lightens it
	// round its mid grey.
	vec4 detail = surfaceData[uDataIndex].uDetailParms;
	material.Base.rgb =
	    clamp(material.Base.rgb * getLayerTexel(BRIGHTMAP_UNIT + 1, GetTexCoord() * detail.xy).rgb * detail.z, 0.0, 1.0);
#endif
	// The texture's colorization and the surface's own colours (a sector's or a side's special
	// colour, a gradient), then the additive colour lifts the texels before light falls on them.
	material.Base.rgb = ApplyTextureColorEffect(material.Base.rgb) * SurfaceTint();
	material.Base.rgb = min(material.Base.rgb + uAddColor.rgb, vec3(1.0));
	MaterialNormal = material.Normal;
	vec4 frag = material.Base * uVertexColor;
#ifndef NO_ALPHATEST
	if (frag.a <= uAlphaThreshold) discard;
#endif
#ifdef ALPHATEST_ONLY
	// A depth pass that must keep a masked texture's holes: the test is all it needs.
	FragColor = frag;
	return;
#endif
#ifdef TM_FOGLAYER
	// The fog laid over a picture drawn without it: the fog's colour where the picture covers,
	// as opaque as the fog is thick there.
	FragColor = vec4(uFogColor.rgb, frag.a * (1.0 - FogVisibility()));
#ifdef GBUFFER_PASS
	WriteGBuffer(uFogColor.rgb, 1.0 - FogVisibility());
#endif
	return;
#endif
	FragColor = ProcessLight(material, frag);
#ifdef UNCUT_UNGLOWED
	// No plane glows on the draw: the glow would add nothing, but the clamp stays.
	FragColor.rgb = min(FragColor.rgb, vec3(1.0));
#else
	// The surface record's members by name: other fragment stages read them the same way.
	vec3 glow = PlaneGlow(surfaceData[uDataIndex].uGlowTopPlane, surfaceData[uDataIndex].uGlowTopColor, true) +
	            PlaneGlow(surfaceData[uDataIndex].uGlowBottomPlane, surfaceData[uDataIndex].uGlowBottomColor, false);
	FragColor.rgb = min(FragColor.rgb + frag.rgb * glow, vec3(1.0));
#endif
	// A glow map's texels give light of their own, added over the lit colour.
	FragColor.rgb = min(FragColor.rgb + material.Glow.rgb * material.Glow.a, vec3(1.0));
#if defined(FOG_BEFORE_LIGHTS) || defined(FOG_AFTER_LIGHTS)
	FragColor = ApplyFog(FragColor);
#endif
#ifdef FOGBALLS
	FragColor.rgb = ApplyFogballs(FragColor.rgb);
#endif
#ifdef GBUFFER_PASS
	WriteGBuffer(uFogColor.rgb, 1.0 - FogVisibility());
#endif
}
#endif
