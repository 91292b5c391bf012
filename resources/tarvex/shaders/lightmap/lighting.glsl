// The baked light of one point of a surface: every static light of the surface's list that
// reaches it unhidden, and (USE_SUNLIGHT) the sun where the way towards it ends on a sky surface.
// The formula, which the tests repeat on the CPU:
//   light: colour × intensity × (1 - d / radius) × max(n·l, 0), a spot also × smoothstep(outer,
//          inner, l·spot direction), its direction pointing from the lit side back at it;
//          nothing when d ≥ radius or a triangle lies between the point and the light;
//   sun:   sun colour × max(n·s, 0) where s is the unit SunDirection (it points towards the sun),
//          when the ray along s meets a sky surface within 65536 units.
// Rays start a tenth of a unit off the surface so that it does not hide itself.
// The including shader declares `surfaces`, `surfaceIndexes`, `lights` and `lightIndexes`.

const float SurfaceOffset = 0.1;
const float SunReach = 65536.0;

vec3 LightAtPoint(vec3 pos, vec3 normal, int surfaceIndex, vec3 sunDir, vec3 sunColor)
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
		if (TraceMesh(origin, l, dist, true).triangle >= 0) continue;
		color += lights[li].color * lights[li].intensity * attenuation * ndl;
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
