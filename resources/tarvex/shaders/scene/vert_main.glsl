// The scene vertex stage: model, view and projection as the renderer gives them (OpenGL clip
// conventions: z from -1 to 1), moved into Vulkan's depth range of 0 to 1 at the end.
void main()
{
	vec4 worldpos = ModelMatrix * vec4(aPosition.xyz, 1.0);
	vWorldPos = worldpos;
	vTexCoord = TextureMatrix * vec4(aTexCoord, 0.0, 1.0);
#ifdef SIMPLE2D
	vColor = aColor;
#endif
	gl_Position = ProjectionMatrix * ViewMatrix * worldpos;
	gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
