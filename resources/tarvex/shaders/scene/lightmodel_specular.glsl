// The specular light model: the normal model's light, and the normal lights' highlights on top
// (Blinn-Phong: the material's glossiness as the exponent of the cosine between the normal and the
// half-way vector, its specular level as the highlight's strength, the specular map's texel as
// its colour).
vec4 ProcessLight(Material material, vec4 color)
{
	DynamicLightTerms terms = DynamicLights(false, material.Glossiness, material.SpecularLevel);
	vec3 light = WithBrightmap(BlendLights(SectorLight(), terms.Diffuse), material);
	return vec4(color.rgb * (light + terms.Additive) + terms.Specular * material.Specular, color.a);
}
