// The normal light model: the surface colour under the sector light and the dynamic lights
// blended by the level's mode, with the additive lights' light on top.
vec4 ProcessLight(Material material, vec4 color)
{
	DynamicLightTerms terms = DynamicLights(false, 0.0, 0.0);
	vec3 light = WithBrightmap(BlendLights(SectorLight(), terms.Diffuse), material);
	return vec4(color.rgb * (light + terms.Additive), color.a);
}
