// The scene fragment stage: the material's texel (material and effect blocks), the alpha test,
// then the light model over the surface colour, and the sector's fog over it: black fog darkens
// with distance, coloured fog takes the colour over.
#if defined(FOG_BEFORE_LIGHTS) || defined(FOG_AFTER_LIGHTS)
vec4 ApplyFog(vec4 color)
{
#ifdef FOG_RADIAL
	float dist = distance(uCameraPos.xyz, vWorldPos.xyz);
#else
	float dist = max(-(ViewMatrix * vWorldPos).z, 0.0);
#endif
	float visible = clamp(exp2(uFogDensity * dist), 0.0, 1.0);
#ifdef FOG_BEFORE_LIGHTS
	return vec4(color.rgb * visible, color.a);
#else
	return vec4(mix(uFogColor.rgb, color.rgb, visible), color.a);
#endif
}
#endif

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
#if defined(FOG_BEFORE_LIGHTS) || defined(FOG_AFTER_LIGHTS)
	FragColor = ApplyFog(FragColor);
#endif
}
