// A portal's surface as it is marked before the view behind it is drawn: depth and stencil are
// what count, the colour is plain white.
void main()
{
	DISCARD_OUTSIDE_PORTAL_CLIP();
	FragColor = vec4(1.0);
#ifdef GBUFFER_PASS
	WriteGBuffer(vec3(0.0), 0.0);
#endif
}
