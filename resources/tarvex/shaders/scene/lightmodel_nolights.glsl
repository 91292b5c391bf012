// The palette emulation's light: no dynamic lights, and the sector light in the 32 steps of the
// classic colour maps (a negative level is full light).
vec4 ProcessLight(Material material, vec4 color)
{
	if (uLightLevel < 0.0) return color;
	float level = floor(clamp(uLightLevel, 0.0, 1.0) * 31.0 + 0.5) / 31.0;
	return vec4(color.rgb * level, color.a);
}
