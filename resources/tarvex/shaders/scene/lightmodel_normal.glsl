// The normal light model: the surface colour under the sector light.
vec4 ProcessLight(Material material, vec4 color)
{
	return vec4(color.rgb * SectorLightFactor(), color.a);
}
