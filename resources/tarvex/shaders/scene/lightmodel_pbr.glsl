// The physically based light model, in its simple form: the sector light is the ambient term,
// darkened by the ambient-occlusion map; every dynamic light falls off with the cosine of its
// angle to the surface; the normal lights add highlights that sharpen as the roughness map falls
// and take the surface's colour as the metallic map rises.
vec4 ProcessLight(Material material, vec4 color)
{
	float roughness = clamp(material.Roughness, 0.0, 1.0);
	float metallic = clamp(material.Metallic, 0.0, 1.0);
	float glossiness = mix(256.0, 2.0, roughness);
	float level = mix(0.04, 1.0, metallic) * (1.0 - 0.5 * roughness);
	DynamicLightTerms terms = DynamicLights(true, glossiness, level);
	vec3 light = WithBrightmap(BlendLights(SectorLight() * material.AO, terms.Diffuse), material);
	vec3 highlight = terms.Specular * mix(vec3(1.0), color.rgb, metallic);
	return vec4(color.rgb * (light + terms.Additive) + highlight, color.a);
}
