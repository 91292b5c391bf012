// Ray queries against the level mesh without hardware ray queries: the mesh's own collision tree
// ("NodeBuffer": the root, then nodes of centre, half extents, children and a leaf's first index)
// walked with a small stack (with USE_RAYQUERY the device's structure `acc` instead). The including
// shader declares `nodes`, `root`, `meshVertices` and `meshIndexes`, all in mesh order (x, height, y).

struct TraceResult
{
	float t;     // distance along the unit direction; tmax when nothing was hit
	int triangle; // index position / 3 in the whole index array; -1 for no hit
};

// Slab test against a node's box; `tnear` is where the ray enters it.
bool EntersNode(vec3 origin, vec3 invDir, vec3 center, vec3 extents, float tmax, out float tnear)
{
	vec3 t0 = (center - extents - origin) * invDir;
	vec3 t1 = (center + extents - origin) * invDir;
	vec3 lo = min(t0, t1);
	vec3 hi = max(t0, t1);
	tnear = max(max(lo.x, lo.y), max(lo.z, 0.0));
	float tfar = min(min(hi.x, hi.y), min(hi.z, tmax));
	return tnear <= tfar;
}

// Both faces count: a wall seen from its back still stops light.
float HitTriangle(vec3 origin, vec3 dir, vec3 a, vec3 b, vec3 c, float tmax)
{
	vec3 e1 = b - a;
	vec3 e2 = c - a;
	vec3 p = cross(dir, e2);
	float det = dot(e1, p);
	if (abs(det) < 1e-9) return tmax;
	float inv = 1.0 / det;
	vec3 s = origin - a;
	float u = dot(s, p) * inv;
	if (u < 0.0 || u > 1.0) return tmax;
	vec3 q = cross(s, e1);
	float v = dot(dir, q) * inv;
	if (v < 0.0 || u + v > 1.0) return tmax;
	float t = dot(e2, q) * inv;
	return (t > 0.0 && t < tmax) ? t : tmax;
}

vec3 SafeInverse(vec3 d)
{
	vec3 s = vec3(d.x < 0.0 ? -1.0 : 1.0, d.y < 0.0 ? -1.0 : 1.0, d.z < 0.0 ? -1.0 : 1.0);
	return 1.0 / max(abs(d), vec3(1e-12)) * s;
}

#if defined(USE_RAYQUERY)

// The device's own structure: its instances carry each block's first triangle.
TraceResult TraceMesh(vec3 origin, vec3 dir, float tmax, bool anyHit)
{
	rayQueryEXT query;
	rayQueryInitializeEXT(query, acc, anyHit ? gl_RayFlagsTerminateOnFirstHitEXT : gl_RayFlagsNoneEXT, 0xFF,
	                      origin, 0.0, dir, tmax);
	while (rayQueryProceedEXT(query))
	{
		if (rayQueryGetIntersectionTypeEXT(query, false) == gl_RayQueryCandidateIntersectionTriangleEXT)
			rayQueryConfirmIntersectionEXT(query);
	}
	TraceResult result;
	result.t = tmax;
	result.triangle = -1;
	if (rayQueryGetIntersectionTypeEXT(query, true) == gl_RayQueryCommittedIntersectionTriangleEXT)
	{
		result.t = rayQueryGetIntersectionTEXT(query, true);
		result.triangle = rayQueryGetIntersectionPrimitiveIndexEXT(query, true) +
		                  rayQueryGetIntersectionInstanceCustomIndexEXT(query, true);
	}
	return result;
}

#else

vec3 MeshPosition(uint index)
{
	return meshVertices[index].pos.xyz;
}

// The closest triangle within tmax; with `anyHit` the first one found.
TraceResult TraceMesh(vec3 origin, vec3 dir, float tmax, bool anyHit)
{
	TraceResult result;
	result.t = tmax;
	result.triangle = -1;
	if (root < 0) return result;
	vec3 invDir = SafeInverse(dir);
	int stack[64];
	int depth = 0;
	stack[depth++] = root;
	while (depth > 0)
	{
		int index = stack[--depth];
		float tnear;
		if (!EntersNode(origin, invDir, nodes[index].center, nodes[index].extents, result.t, tnear)) continue;
		int element = nodes[index].element;
		if (element >= 0)
		{
			vec3 a = MeshPosition(meshIndexes[element]);
			vec3 b = MeshPosition(meshIndexes[element + 1]);
			vec3 c = MeshPosition(meshIndexes[element + 2]);
			float t = HitTriangle(origin, dir, a, b, c, result.t);
			if (t < result.t)
			{
				result.t = t;
				result.triangle = element / 3;
				if (anyHit) return result;
			}
			continue;
		}
		if (nodes[index].left >= 0 && depth < 64) stack[depth++] = nodes[index].left;
		if (nodes[index].right >= 0 && depth < 64) stack[depth++] = nodes[index].right;
	}
	return result;
}

#endif
