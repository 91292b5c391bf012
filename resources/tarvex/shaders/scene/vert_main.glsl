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
#ifndef NO_CLIPDISTANCE_SUPPORT
	// In a mirror's or line portal's view what lies behind the portal's line is cut away, also
	// from a surface that crosses it (the side value of the line tests, in x and y).
	if (uClipLine.x > -1000000.0 && (uClipLineDx != 0.0 || uClipLineDy != 0.0))
		gl_ClipDistance[0] = -((worldpos.z - uClipLine.y) * uClipLineDx + (uClipLine.x - worldpos.x) * uClipLineDy);
	else
		gl_ClipDistance[0] = 1.0;
#endif
	gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
