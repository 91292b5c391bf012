// The translucent fuzz: the texture's own colours, darkened and see-through in soft waves.
void SetupMaterial(inout Material material)
{
	vec2 st = GetTexCoord();
	vec4 texel = getTexel(st);
	float wave = 0.5 + 0.5 * sin(st.x * 11.0 + st.y * 7.0 + timer * 2.5);
	material.Base = vec4(texel.rgb * 0.5, texel.a * (0.3 + 0.4 * wave));
}
