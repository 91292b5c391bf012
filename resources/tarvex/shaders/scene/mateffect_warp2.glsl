// The stronger warp: two waves of different lengths run diagonally over the texture, faster than
// the gentle warp, so the surface seems to boil.
vec2 GetTexCoord()
{
	const float tau = 6.28318530718;
	vec2 st = vTexCoord.st;
	float phase = timer * 0.5;
	float a = sin(tau * (st.x + st.y + phase));
	float b = sin(tau * (2.0 * st.x - st.y + phase * 1.5));
	return st + vec2(0.04 * a + 0.02 * b, 0.04 * b + 0.02 * a);
}
