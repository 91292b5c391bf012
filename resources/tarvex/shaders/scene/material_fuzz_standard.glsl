// The basic fuzz: the shape of the texture as a black shimmer, each 2 x 2 block of screen pixels
// between 40 and 80 per cent dark, drawn anew 35 times a second as the game's tics run.

// A pseudo-random value in [0, 1) for a point.
float FuzzRandom(vec2 p)
{
	return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void SetupMaterial(inout Material material)
{
	vec4 texel = getTexel(GetTexCoord());
	float tic = floor(timer * 35.0);
	float dark = 0.4 + 0.4 * FuzzRandom(floor(gl_FragCoord.xy * 0.5) + vec2(tic, tic * 0.37));
	material.Base = vec4(0.0, 0.0, 0.0, texel.a * dark);
}
