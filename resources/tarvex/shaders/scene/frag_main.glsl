// The scene fragment stage: the material's texel (material and effect blocks), the alpha test,
// then the light model over the surface colour.
void main()
{
	Material material;
	material.Base = vec4(1.0);
	SetupMaterial(material);
	vec4 frag = material.Base * uVertexColor;
#ifndef NO_ALPHATEST
	if (frag.a <= uAlphaThreshold) discard;
#endif
	FragColor = ProcessLight(material, frag);
}
