// The specular light model: the normal model's light, and the normal lights' highlights on top
// (Blinn-Phong: the material's glossiness as the exponent of the cosine between the normal and the
// half-way vector, its specular level as the highlight's strength).
vec4 ProcessLight(Material material, vec4 color)
{
	vec2 specular = surfaceData[uDataIndex].uSpecularMaterial;
	DynamicLightTerms terms = DynamicLights(false, specular.x, specular.y);
	vec3 light = BlendLights(SectorLight(), terms.Diffuse);
	return vec4(color.rgb * (light + terms.Additive) + terms.Specular, color.a);
}
