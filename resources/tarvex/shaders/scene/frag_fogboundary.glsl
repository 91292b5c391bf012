// The boundary of a fogged sector seen from outside: the fog's colour, as opaque as the fog is
// thick over the distance from the eye.
void main()
{
#ifdef FOG_RADIAL
	float z = distance(vWorldPos.xyz, uCameraPos.xyz);
#else
	float z = max(-(ViewMatrix * vWorldPos).z, 0.0);
#endif
	float given = surfaceData[uDataIndex].uFogDensity;
	float density = given > 0.0 ? given : 1.0 / 64.0;
	float thickness = 1.0 - exp2(-density * z / 64.0);
	FragColor = vec4(uFogColor.rgb, clamp(thickness, 0.0, 1.0));
}
