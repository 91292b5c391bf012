// The scene fragment stage: the material's texel (material and effect blocks), the alpha test,
// then the light model over the surface colour.
#ifdef SIMPLE2D
// The 2D list's draws: the texel (or the special colour map's ramp over its grey, or the texel
// desaturated), times the vertex colour, shaded by an indexed draw's light level, plus the
// overlay colour, darkened by the screen fade; a burning draw shows through its mask.
void main()
{
	Material material;
	material.Base = vec4(1.0);
	SetupMaterial(material);
	vec4 frag = material.Base;
	float gray = dot(frag.rgb, vec3(0.3, 0.56, 0.14));
#ifdef TM_SPECIALCOLORMAP
	frag.rgb = clamp(mix(uObjectColor.rgb, uAddColor.rgb, gray) * 2.0, 0.0, 1.0);
#else
	frag.rgb = mix(frag.rgb, vec3(gray), uDesaturationFactor);
#endif
	frag *= vColor * uVertexColor;
	if (uLightLevel >= 0.0) frag.rgb *= clamp(uLightLevel, 0.0, 1.0);
	frag.rgb = clamp(frag.rgb + uFogColor.rgb, 0.0, 1.0) * uDynLightColor.a;
#ifdef BURN_MASK
	// The mask lies over the whole screen, top row first, whichever way the picture is sampled.
	vec4 clip = ProjectionMatrix * vWorldPos;
	vec2 screen = vec2(clip.x * 0.5 + 0.5, 0.5 - clip.y * 0.5);
	frag.a *= texture(textures[nonuniformEXT(int(uObjectColor2.y + 0.5))], screen).a;
#endif
#ifndef NO_ALPHATEST
	if (frag.a <= uAlphaThreshold) discard;
#endif
	FragColor = frag;
}
#else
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
#endif
