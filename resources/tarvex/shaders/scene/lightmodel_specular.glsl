// The specular light model: without dynamic lights in the program there is no highlight to add,
// so the surface takes the sector light as the normal model gives it.
vec4 ProcessLight(Material material, vec4 color)
{
	return vec4(color.rgb * SectorLightFactor(), color.a);
}
