// The physically based light model, in its simple form: the sector light is the ambient term;
// every dynamic light falls off with the cosine of its angle to the surface, and the normal
// lights add the specular model's highlights.
vec4 ProcessLight(Material material, vec4 color)
{
	vec2 specular = surfaceData[uDataIndex].uSpecularMaterial;
	DynamicLightTerms terms = DynamicLights(true, specular.x, specular.y);
	vec3 light = BlendLights(SectorLight(), terms.Diffuse);
	return vec4(color.rgb * (light + terms.Additive) + terms.Specular, color.a);
}
