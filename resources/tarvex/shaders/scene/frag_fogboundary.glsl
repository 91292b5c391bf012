// The boundary of a fogged sector seen from inside it: the fog's colour, as opaque as the fog
// is thick over the distance from the eye, by the same law the surfaces behind the fog are
// fogged with (the density comes scaled and negative, as the main stage reads it).
void main()
{
	DISCARD_OUTSIDE_PORTAL_CLIP();
#ifdef FOG_RADIAL
	float z = distance(vWorldPos.xyz, uCameraPos.xyz);
#else
	float z = max(-(ViewMatrix * vWorldPos).z, 0.0);
#endif
	float visible = clamp(exp2(surfaceData[uDataIndex].uFogDensity * z), 0.0, 1.0);
	FragColor = vec4(uFogColor.rgb, 1.0 - visible);
#ifdef GBUFFER_PASS
	WriteGBuffer(uFogColor.rgb, 1.0 - visible);
#endif
}
