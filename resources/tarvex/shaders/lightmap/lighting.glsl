// The baked light of one point of a surface: every static light of the surface's list that
// reaches it unhidden, and (USE_SUNLIGHT) the sun where the way towards it ends on a sky surface.
// The formula, which the tests repeat on the CPU:
//   light: colour × intensity × (1 - d / radius) × max(n·l, 0), a spot also × smoothstep(outer,
//          inner, l·spot direction), its direction pointing from the lit side back at it;
//          nothing when d ≥ radius or a triangle lies between the point and the light;
//   sun:   sun colour × max(n·s, 0) where s is the unit SunDirection (it points towards the sun),
//          when the ray along s meets a sky surface within 65536 units.
// Rays start a tenth of a unit off the surface so that it does not hide itself.
// Three variants add to it, all over one fixed set of 16 points of the unit disk, point i at
// radius sqrt((i + 0.5) / 16) and angle i × 2.39996323 (the golden angle), and the same basis
// (u, v) around a unit axis a: u = normalize(cross(a, e)) with e = (1, 0, 0) where |a.x| < 0.9,
// else (0, 1, 0), and v = cross(a, u), in the mesh's order (x, height, y):
//   USE_SOFTSHADOWS: a light with a soft-shadow radius r above 0 is seen as a disk of radius r
//          across its way: its light is scaled by the share of the 16 rays towards
//          centre + (u x + v y) × r (around the way l) that meet nothing on the way;
//   USE_BOUNCE: the light once bounced: for each of the 16 directions u x + v y + n sqrt(1 - x² - y²)
//          (around the normal n), the first surface met within 65536 units that is not sky gives
//          its own light (the formula above, with its normal turned towards the ray's start, its
//          own light list, no further bounce) × 0.5; the mean of the 16 is added;
//   USE_AO: the whole is scaled by the share of those 16 directions that meet nothing within
//          128 units, so that corners and the feet of walls darken.
// The including shader declares `surfaces`, `surfaceIndexes`, `lights` and `lightIndexes`.

const float SurfaceOffset = 0.1;
const float SunReach = 65536.0;
const int DiskSamples = 16;
const float GoldenAngle = 2.39996323;
const float BounceReach = 65536.0;
const float BounceAlbedo = 0.5;
const float OcclusionReach = 128.0;

vec2 DiskPoint(int i)
{
	float r = sqrt((float(i) + 0.5) / float(DiskSamples));
	float t = float(i) * GoldenAngle;
	return vec2(r * cos(t), r * sin(t));
}

void BasisAround(vec3 a, out vec3 u, out vec3 v)
{
	vec3 e = abs(a.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
	u = normalize(cross(a, e));
	v = cross(a, u);
}

// Direction i of the cosine-weighted set around the unit normal n.
vec3 HemisphereDirection(int i, vec3 n, vec3 u, vec3 v)
{
	vec2 p = DiskPoint(i);
	return normalize(u * p.x + v * p.y + n * sqrt(max(1.0 - dot(p, p), 0.0)));
}

// The share of light `li` that reaches `origin` at distance `dist` along the unit way `l`.
float LightVisibility(vec3 origin, vec3 l, float dist, int li)
{
#if defined(USE_SOFTSHADOWS)
	float r = lights[li].softShadowRadius;
	if (r > 0.0)
	{
		vec3 u, v;
		BasisAround(l, u, v);
		vec3 centre = lights[li].relativePosition;
		int open = 0;
		for (int i = 0; i < DiskSamples; i++)
		{
			vec2 p = DiskPoint(i);
			vec3 way = centre + (u * p.x + v * p.y) * r - origin;
			float reach = length(way);
			if (reach <= 0.0 || TraceMesh(origin, way / reach, reach, true).triangle < 0) open++;
		}
		return float(open) / float(DiskSamples);
	}
#endif
	return TraceMesh(origin, l, dist, true).triangle >= 0 ? 0.0 : 1.0;
}

vec3 DirectLightAtPoint(vec3 pos, vec3 normal, int surfaceIndex, vec3 sunDir, vec3 sunColor)
{
	vec3 origin = pos + normal * SurfaceOffset;
	vec3 color = vec3(0.0);
	uint first = surfaces[surfaceIndex].lightStart;
	uint last = surfaces[surfaceIndex].lightEnd;
	for (uint i = first; i < last; i++)
	{
		int li = lightIndexes[i];
		vec3 toLight = lights[li].relativePosition - origin;
		float dist = length(toLight);
		float radius = lights[li].radius;
		if (dist >= radius || dist <= 0.0) continue;
		vec3 l = toLight / dist;
		float ndl = dot(normal, l);
		if (ndl <= 0.0) continue;
		float attenuation = 1.0 - dist / radius;
		// A spot's direction points back from what it lights towards it.
		if (lights[li].spotOuterCos > -1.0)
			attenuation *= smoothstep(lights[li].spotOuterCos, lights[li].spotInnerCos,
			                          dot(l, lights[li].spotDirection));
		if (attenuation <= 0.0) continue;
		float visible = LightVisibility(origin, l, dist, li);
		if (visible <= 0.0) continue;
		color += lights[li].color * lights[li].intensity * attenuation * ndl * visible;
	}
#if defined(USE_SUNLIGHT)
	vec3 s = normalize(sunDir);
	float nds = dot(normal, s);
	if (nds > 0.0)
	{
		TraceResult hit = TraceMesh(origin, s, SunReach, false);
		if (hit.triangle >= 0 && surfaces[surfaceIndexes[hit.triangle]].sky > 0.5) color += sunColor * nds;
	}
#endif
	return color;
}

vec3 LightAtPoint(vec3 pos, vec3 normal, int surfaceIndex, vec3 sunDir, vec3 sunColor)
{
	vec3 color = DirectLightAtPoint(pos, normal, surfaceIndex, sunDir, sunColor);
#if defined(USE_BOUNCE) || defined(USE_AO)
	vec3 origin = pos + normal * SurfaceOffset;
	vec3 u, v;
	BasisAround(normal, u, v);
#endif
#if defined(USE_BOUNCE)
	vec3 bounced = vec3(0.0);
	for (int i = 0; i < DiskSamples; i++)
	{
		vec3 dir = HemisphereDirection(i, normal, u, v);
		TraceResult hit = TraceMesh(origin, dir, BounceReach, false);
		if (hit.triangle < 0) continue;
		int s = surfaceIndexes[hit.triangle];
		if (surfaces[s].sky > 0.5) continue;
		vec3 n = normalize(surfaces[s].normal);
		if (dot(n, dir) > 0.0) n = -n;
		bounced += DirectLightAtPoint(origin + dir * hit.t, n, s, sunDir, sunColor);
	}
	color += bounced * (BounceAlbedo / float(DiskSamples));
#endif
#if defined(USE_AO)
	int open = 0;
	for (int i = 0; i < DiskSamples; i++)
	{
		if (TraceMesh(origin, HemisphereDirection(i, normal, u, v), OcclusionReach, true).triangle < 0) open++;
	}
	color *= float(open) / float(DiskSamples);
#endif
	return color;
}
