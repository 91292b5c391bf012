// What every light model shares: the sector light as a factor (a negative level is full light)
// and the draw's dynamic lights.
// In the software-style light modes the level is the sector's own and the light diminishes with
// depth as the classic renderer's 32 colour maps do: the level picks the nearest map, 60 - L / 4,
// and every 1280 units of inverse depth make it one map brighter, so near walls are lit and far
// ones fall into the dark; nearness brightens by 24 maps at most, so a wall at arm's length in
// a dark room stays dim.
float SectorLightFactor()
{
	if (uLightLevel < 0.0) return 1.0;
#if defined(LIGHTMODE_SOFTWARE) || defined(LIGHTMODE_VANILLA) || defined(LIGHTMODE_BUILD)
	float depth = max(-(ViewMatrix * vWorldPos).z, 1.0);
	float map = 60.0 - clamp(uLightLevel, 0.0, 1.0) * 255.0 / 4.0 - min(1280.0 / depth, 24.0);
	return 1.0 - clamp(map, 0.0, 31.0) / 32.0;
#else
	return clamp(uLightLevel, 0.0, 1.0);
#endif
}

// The light the surface stands in: its lightmap's baked light where its vertices name a page,
// else the sector's light.
vec3 SectorLight()
{
#ifndef SIMPLE2D
	if (vLightmap.z >= 0.0 && uLightLevel >= 0.0) return texture(LightMap, vLightmap).rgb;
#endif
	return vec3(SectorLightFactor());
}

// The surface's normal: the material's normal map where it has one, else its vertices' (a model
// is lit by its own normals, blended across each triangle), else the one the draw gives, else the
// face's own from the position's screen-space slopes, turned towards the eye.
vec3 SurfaceNormal()
{
	if (dot(MaterialNormal, MaterialNormal) > 0.0) return MaterialNormal;
	if ((surfaceData[uDataIndex].useVertexData & 2) != 0 && dot(vWorldNormal, vWorldNormal) > 0.0)
		return normalize(vWorldNormal);
	vec3 given = surfaceData[uDataIndex].uVertexNormal.xyz;
	if (dot(given, given) > 0.0) return normalize(given);
	vec3 n = cross(dFdx(vWorldPos.xyz), dFdy(vWorldPos.xyz));
	if (dot(n, n) <= 0.0) return vec3(0.0);
	n = normalize(n);
	return dot(n, uCameraPos.xyz - vWorldPos.xyz) < 0.0 ? -n : n;
}

// What the dynamic lights add up to at this point: the light of the normal lights less that of
// the subtractive ones, the light of the additive ones apart (it adds to the lit colour), and the
// highlights of the normal lights for the models that have them.
struct DynamicLightTerms
{
	vec3 Diffuse;
	vec3 Additive;
	vec3 Specular;
};

#ifdef USE_SHADOWMAP
// How much of the light at `lightPos` the level's lines let reach this point, from the shadow map:
// `shadowValue` is the light's slot plus 1 (negated for an attenuated light; 1025 for a light
// without a slot, always lit). In the level's plan (x and the scene's z) the way from the light
// to the point has angle t in 0..2 pi, which picks texel floor(t / 2 pi * width) of the slot's
// row; the point is lit by a texel when the way is no longer than its reach plus an allowance of
// 2 units and one texel's arc at the point's distance, so a wall is lit up to its own face.
// With the viewpoint's filter F above 0 the texels up to F to either side are tested too (the
// row wraps round), texel k by an allowance of 2 units and 2 (1 + |k|) arcs, so that a wall
// lit at a slant stays lit, and the results are weighted F + 1 - |k|: shadows get soft edges
// as wide as the filter. Filter 0 is the nearest texel alone.
float ShadowmapAttenuation(vec3 lightPos, float shadowValue)
{
	float slot = abs(shadowValue) - 1.0;
	if (slot < 0.0 || slot >= 1024.0) return 1.0;
	vec2 way = vWorldPos.xz - lightPos.xz;
	float dist = length(way);
	if (dist < 1.0) return 1.0;
	int width = textureSize(ShadowMap, 0).x;
	float angle = atan(way.y, way.x);
	if (angle < 0.0) angle += 6.28318530718;
	int column = clamp(int(angle / 6.28318530718 * float(width)), 0, width - 1);
	float arc = dist * 6.28318530718 / float(width);
	int spread = clamp(uShadowmapFilter, 0, 8);
	if (spread == 0)
	{
		float reach = texelFetch(ShadowMap, ivec2(column, int(slot)), 0).r;
		return dist <= reach + 2.0 + arc ? 1.0 : 0.0;
	}
	float lit = 0.0;
	float total = 0.0;
	for (int k = -spread; k <= spread; k++)
	{
		int c = column + k;
		if (c < 0) c += width;
		if (c >= width) c -= width;
		float reach = texelFetch(ShadowMap, ivec2(c, int(slot)), 0).r;
		float weight = float(spread + 1 - abs(k));
		total += weight;
		if (dist <= reach + 2.0 + 2.0 * float(1 + abs(k)) * arc) lit += weight;
	}
	return lit / total;
}
#endif

#ifdef USE_RAYTRACE
// Whether the light at `lightPos` reaches this point past the level mesh's triangles. Only the
// lights that would have a shadow-map slot (`shadowValue` as above) are traced: the others, and
// the sun, whose sight was tested where its light was gathered, always reach. The ray leaves a
// unit along its way, so that the surface under the point does not hide it, and stops a unit
// short of the light.
float RaytraceAttenuation(vec3 lightPos, float shadowValue)
{
	float slot = abs(shadowValue) - 1.0;
	if (slot < 0.0 || slot >= 1024.0) return 1.0;
	vec3 way = lightPos - vWorldPos.xyz;
	float dist = length(way);
	if (dist <= 2.0) return 1.0;
	vec3 dir = way / dist;
	return TraceMesh(vWorldPos.xyz + dir, dir, dist - 2.0, true).triangle >= 0 ? 0.0 : 1.0;
}
#endif

#ifdef USE_LEVELMESH
// A mesh draw brings no list of its own: it reads the light block of the screen tile the pixel
// lies in, filled by the light-tile pass for this view (a pushed light index below 0 when the
// view had none).
#define lights lightTiles
const int LightTileBlock = 65;

int LightBlockStart()
{
	if (uLightIndex < 0 || uLightTileWidth <= 0) return -1;
	ivec2 tile = ivec2(gl_FragCoord.xy) / 64;
	if (tile.x >= uLightTileWidth) return -1;
	int start = (tile.x + tile.y * uLightTileWidth) * LightTileBlock;
	return start + LightTileBlock <= lightTiles.length() ? start : -1;
}
#else
int LightBlockStart()
{
	return uLightIndex;
}
#endif

// One light record of four vec4 at `i`: position and radius R (negated for a spot), colour and
// shadow value (negated for a light attenuated by the surface's angle; with shadow maps a point
// the level's lines hide from the light gets none of it, with traced shadows one the level
// mesh hides), the spot axis (negated)
// and linearity, the spot cosines (inner, outer), soft-shadow radius and strength.
// Its strength at distance d inside R is 1 - d / R; with inverse-square attenuation, with
// F = max(2 sqrt(R), d), strength * (1 - (F / R)^4)^2 / (F^2 + 1). A spot scales that by the
// smoothstep of (cos t - cos outer) / (cos inner - cos outer) over the angle t off its axis; an
// attenuated light by the cosine between the normal and the way to the light.
// Returns the factor and the unit way to the light.
float LightFactor(int i, vec3 normal, bool alwaysAngle, out vec3 toLight)
{
	vec4 position = lights[i];
	vec4 colour = lights[i + 1];
	vec4 spot = lights[i + 2];
	vec4 cones = lights[i + 3];
	toLight = vec3(0.0);
	float R = abs(position.w);
	if (R <= 0.0) return 0.0;
	vec3 way = position.xyz - vWorldPos.xyz;
	float d = length(way);
	if (d >= R) return 0.0;
	toLight = d > 0.0 ? way / d : normal;
#ifdef LIGHT_ATTENUATION_INVERSE_SQUARE
	float F = max(2.0 * sqrt(R), d);
	if (F > R) return 0.0;
	float window = 1.0 - pow(F / R, 4.0);
	float a = cones.w * window * window / (F * F + 1.0);
#else
	float a = 1.0 - d / R;
#endif
	if (position.w < 0.0)
	{
		float cosAngle = dot(toLight, spot.xyz);
		float span = cones.x - cones.y;
		float t = span != 0.0 ? clamp((cosAngle - cones.y) / span, 0.0, 1.0) : (cosAngle >= cones.y ? 1.0 : 0.0);
		a *= t * t * (3.0 - 2.0 * t);
	}
	if (colour.w < 0.0 || alwaysAngle) a *= max(dot(normal, toLight), 0.0);
#ifdef USE_SHADOWMAP
	if (a > 0.0) a *= ShadowmapAttenuation(position.xyz, colour.w);
#endif
#ifdef USE_RAYTRACE
	if (a > 0.0) a *= RaytraceAttenuation(position.xyz, colour.w);
#endif
	return max(a, 0.0);
}

DynamicLightTerms DynamicLights(bool alwaysAngle, float glossiness, float specularLevel)
{
	DynamicLightTerms terms;
	// A sprite's lights come summed at its centre, as its tint.
	terms.Diffuse = uDynLightColor.rgb;
	terms.Additive = vec3(0.0);
	terms.Specular = vec3(0.0);
#ifdef NO_DYNAMIC_LIGHTS
	// The draw has no light list: the block start would be -1.
	return terms;
#endif
	int start = LightBlockStart();
	if (start < 0) return terms;
	vec3 normal = SurfaceNormal();
	vec3 toEye = normalize(uCameraPos.xyz - vWorldPos.xyz);
	// The block's header: where the normal, subtractive and additive lists end, in vec4.
	vec4 ends = lights[start];
	int first = start + 1;
	vec3 toLight;
	for (int i = first; i < first + int(ends.y); i += 4)
	{
		float a = LightFactor(i, normal, alwaysAngle, toLight);
		terms.Diffuse += lights[i + 1].rgb * a;
		if (specularLevel > 0.0 && a > 0.0)
		{
			vec3 halfway = normalize(toLight + toEye);
			terms.Specular += lights[i + 1].rgb * a * specularLevel * pow(max(dot(normal, halfway), 0.0), glossiness);
		}
	}
	for (int i = first + int(ends.y); i < first + int(ends.z); i += 4)
		terms.Diffuse -= lights[i + 1].rgb * LightFactor(i, normal, alwaysAngle, toLight);
	for (int i = first + int(ends.z); i < first + int(ends.w); i += 4)
		terms.Additive += lights[i + 1].rgb * LightFactor(i, normal, alwaysAngle, toLight);
	return terms;
}

// The sector light and the dynamic light together by the level's blend mode: each channel
// clamped to 0..1, or scaled down as a whole until its brightest channel is 1, or unclamped.
vec3 BlendLights(vec3 sector, vec3 dynamic)
{
	vec3 light = max(sector + dynamic, vec3(0.0));
#if defined(LIGHT_BLEND_COLORED_CLAMP)
	float brightest = max(light.r, max(light.g, light.b));
	return brightest > 1.0 ? light / brightest : light;
#elif defined(LIGHT_BLEND_UNCLAMPED)
	return light;
#else
	return min(light, vec3(1.0));
#endif
}

// The light a material's brightmap keeps: where the brightmap is bright, the surface shows as
// bright as that in the dark.
vec3 WithBrightmap(vec3 light, Material material)
{
	return max(light, material.Bright.rgb);
}
