// Stencil-only draws: what matters is the stencil the pipeline writes; the colour is plain white.
void main()
{
	DISCARD_OUTSIDE_PORTAL_CLIP();
	FragColor = vec4(1.0);
#ifdef GBUFFER_PASS
	WriteGBuffer(vec3(0.0), 0.0);
#endif
}
