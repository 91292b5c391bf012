// The smooth fuzz: a dark shimmer that rises and falls in soft waves over the texture's shape.
void SetupMaterial(inout Material material)
{
	vec2 st = GetTexCoord();
	vec4 texel = getTexel(st);
	float wave = sin(st.x * 17.0 + timer * 3.0) * sin(st.y * 13.0 - timer * 2.0);
	material.Base = vec4(0.0, 0.0, 0.0, texel.a * (0.6 + 0.25 * wave));
}
