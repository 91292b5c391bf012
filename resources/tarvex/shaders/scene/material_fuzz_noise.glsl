// The noise fuzz: every screen pixel dark by its own random amount, new at every tic.

// A pseudo-random value in [0, 1) for a point.
float FuzzRandom(vec2 p)
{
	return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void SetupMaterial(inout Material material)
{
	vec4 texel = getTexel(GetTexCoord());
	float tic = floor(timer * 35.0);
	material.Base = vec4(0.0, 0.0, 0.0, texel.a * FuzzRandom(gl_FragCoord.xy + vec2(tic * 1.7, tic)));
}
