// The physically based light model: the sector light is the ambient term; dynamic lights, which
// would add the direct terms, are not in the program.
vec4 ProcessLight(Material material, vec4 color)
{
	return vec4(color.rgb * SectorLightFactor(), color.a);
}
