// The jagged fuzz: each screen row of the shape is shifted by a random step, so the shimmer
// comes in torn horizontal streaks.

// A pseudo-random value in [0, 1) for a point.
float FuzzRandom(vec2 p)
{
	return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void SetupMaterial(inout Material material)
{
	vec4 texel = getTexel(GetTexCoord());
	float tic = floor(timer * 35.0);
	float row = floor(gl_FragCoord.y * 0.5);
	float shift = floor(FuzzRandom(vec2(row, tic)) * 8.0);
	float dark = 0.35 + 0.5 * FuzzRandom(vec2(floor((gl_FragCoord.x + shift) * 0.25), row + tic));
	material.Base = vec4(0.0, 0.0, 0.0, texel.a * dark);
}
