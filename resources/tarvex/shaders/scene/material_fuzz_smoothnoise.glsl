// The smooth noise fuzz: random darkness on a coarse grid of the texture, blended between the
// grid points and drifting with time.

// A pseudo-random value in [0, 1) for a point.
float FuzzRandom(vec2 p)
{
	return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void SetupMaterial(inout Material material)
{
	vec2 st = GetTexCoord();
	vec4 texel = getTexel(st);
	vec2 p = st * 16.0 + vec2(timer * 2.0, timer);
	vec2 cell = floor(p), f = smoothstep(0.0, 1.0, fract(p));
	float a = FuzzRandom(cell), b = FuzzRandom(cell + vec2(1.0, 0.0));
	float c = FuzzRandom(cell + vec2(0.0, 1.0)), d = FuzzRandom(cell + vec2(1.0, 1.0));
	float n = mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
	material.Base = vec4(0.0, 0.0, 0.0, texel.a * (0.3 + 0.5 * n));
}
