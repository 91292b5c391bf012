// The scene vertex stage: model, view and projection as the renderer gives them (OpenGL clip
// conventions: z from -1 to 1), moved into Vulkan's depth range of 0 to 1 at the end.
#ifdef MODEL_VERTEX
// A model's position: posed by its bones when the draw has them (weights that sum to nothing
// leave the vertex where it is), else blended between the two frames.
vec4 ModelPosition()
{
	if (uBoneIndexBase >= 0)
	{
		float total = aBoneWeight.x + aBoneWeight.y + aBoneWeight.z + aBoneWeight.w;
		if (total <= 0.0) return vec4(aPosition.xyz, 1.0);
		vec4 weights = aBoneWeight / total;
		mat4 pose = bones[uBoneIndexBase + int(aBoneSelector.x)] * weights.x +
		            bones[uBoneIndexBase + int(aBoneSelector.y)] * weights.y +
		            bones[uBoneIndexBase + int(aBoneSelector.z)] * weights.z +
		            bones[uBoneIndexBase + int(aBoneSelector.w)] * weights.w;
		return pose * vec4(aPosition.xyz, 1.0);
	}
	return vec4(mix(aPosition.xyz, aVertex2.xyz, surfaceData[uDataIndex].uInterpolationFactor), 1.0);
}
#endif

void main()
{
#ifdef MODEL_VERTEX
	vec4 worldpos = ModelMatrix * ModelPosition();
#else
	vec4 worldpos = ModelMatrix * vec4(aPosition.xyz, 1.0);
#endif
	vWorldPos = worldpos;
#ifdef USE_LEVELMESH
	// The mesh's texture coordinates are final: its recorder applied each draw's matrix.
	vTexCoord = vec4(aTexCoord, 0.0, 1.0);
	vUniformIndex = aUniformIndex;
#else
	vTexCoord = TextureMatrix * vec4(aTexCoord, 0.0, 1.0);
#endif
#ifdef SIMPLE2D
	vColor = aColor;
#elif defined(MODEL_VERTEX)
	vLightmap = vec3(0.0, 0.0, -1.0);
#else
	vLightmap = vec3(aLightmap, aPosition.w);
#endif
	gl_Position = ProjectionMatrix * ViewMatrix * worldpos;
#ifndef NO_CLIPDISTANCE_SUPPORT
	// What a portal's view cuts away is cut also from a surface that crosses its line or plane.
	gl_ClipDistance[0] = PortalClipDistance(worldpos);
#endif
	gl_Position.z = (gl_Position.z + gl_Position.w) * 0.5;
}
