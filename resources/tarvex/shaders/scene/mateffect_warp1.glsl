// The gentle warp of liquids: both coordinates sway on a sine of the other, one period across
// the texture, once round every eight seconds.
vec2 GetTexCoord()
{
	const float tau = 6.28318530718;
	vec2 st = vTexCoord.st;
	float phase = timer * 0.125;
	return st + 0.1 * vec2(sin(tau * (st.y + phase)), sin(tau * (st.x + phase)));
}
