// The burn effect of the wipes: the texture under the vertex colour, seen through the mask of the
// material's next layer, whose alpha is how far the fire has eaten through.
void main()
{
	DISCARD_OUTSIDE_PORTAL_CLIP();
	vec2 st = vTexCoord.st;
	vec4 frag = getTexel(st) * uVertexColor;
	vec4 mask = texture(textures[nonuniformEXT(uTextureIndex + 1)], st);
	FragColor = vec4(frag.rgb, frag.a * mask.a);
#ifdef GBUFFER_PASS
	WriteGBuffer(vec3(0.0), 0.0);
#endif
}
