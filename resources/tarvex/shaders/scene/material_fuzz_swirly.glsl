// The swirly fuzz: dark rings that turn round the texture's middle.
void SetupMaterial(inout Material material)
{
	vec2 st = GetTexCoord();
	vec4 texel = getTexel(st);
	vec2 d = fract(st) - vec2(0.5);
	float swirl = sin(length(d) * 30.0 - timer * 4.0 + atan(d.y, d.x) * 3.0);
	material.Base = vec4(0.0, 0.0, 0.0, texel.a * (0.6 + 0.3 * swirl));
}
