// The occlusion over the scene colour. The light left L (the occlusion texture's first value)
// counts less where fog hides the surface: L' = mix(L, 1, fog), fog the fog image's alpha (the
// mean of its samples in a multisampled scene). DebugMode 0 draws (0, 0, 0, 1 - L')
// for blending, which leaves the colour times L'; 1 to 3 show L' itself; above 3 the second
// input's colour (the normals).
#ifdef MULTISAMPLE
layout(set = 0, binding = 1) uniform sampler2DMS SceneDataTexture;
#else
layout(set = 0, binding = 1) uniform sampler2D SceneDataTexture;
#endif
layout(set = 0, binding = 0) uniform sampler2D AODepthTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	vec2 uv = Offset + TexCoord * Scale;
#ifdef MULTISAMPLE
	ivec2 size = textureSize(SceneDataTexture);
	ivec2 texel = clamp(ivec2(uv * vec2(size)), ivec2(0), size - ivec2(1));
	vec4 data = vec4(0.0);
	int count = textureSamples(SceneDataTexture);
	for (int i = 0; i < count; i++)
		data += texelFetch(SceneDataTexture, texel, i);
	data /= float(count);
#else
	vec4 data = texture(SceneDataTexture, uv);
#endif
	float light = mix(texture(AODepthTexture, TexCoord).x, 1.0, clamp(data.a, 0.0, 1.0));
	if (DebugMode == 0)
		FragColor = vec4(0.0, 0.0, 0.0, 1.0 - light);
	else if (DebugMode <= 3)
		FragColor = vec4(vec3(light), 1.0);
	else
		FragColor = vec4(data.rgb, 1.0);
}
