// The software fuzz, as the classic renderer draws a fuzzy sprite: each pixel of the shape takes
// the darkness of a fixed pattern of light and dark steps that runs down the screen, moved on
// by one step at every tic.
void SetupMaterial(inout Material material)
{
	vec4 texel = getTexel(GetTexCoord());
	// Fifty steps, dark (1) and light (0), in an irregular order of our own.
	const int pattern[50] = int[50](1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1,
	                                0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1,
	                                0, 0, 1, 0, 1);
	int tic = int(floor(timer * 35.0));
	int row = int(gl_FragCoord.y / max(uViewHeight / 200.0, 1.0));
	int step = pattern[abs(row + tic + int(gl_FragCoord.x) * 7) % 50];
	material.Base = vec4(0.0, 0.0, 0.0, texel.a * (step == 1 ? 0.75 : 0.45));
}
