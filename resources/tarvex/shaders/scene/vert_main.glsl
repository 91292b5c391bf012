// The scene vertex stage: model, view and projection as the renderer gives them (OpenGL clip
// conventions: z from -1 to 1), moved into Vulkan's depth range of 0 to 1 at the end.
#ifdef MODEL_VERTEX
// The pose of the vertex's bones, by their weights; false when the draw has no bones or the
// weights sum to nothing, which leaves the vertex where its frames put it.
bool BonePose(out mat4 pose)
{
	pose = mat4(1.0);
	if (uBoneIndexBase < 0) return false;
	float total = aBoneWeight.x + aBoneWeight.y + aBoneWeight.z + aBoneWeight.w;
	if (total <= 0.0) return false;
	vec4 weights = aBoneWeight / total;
	pose = bones[uBoneIndexBase + int(aBoneSelector.x)] * weights.x +
	       bones[uBoneIndexBase + int(aBoneSelector.y)] * weights.y +
	       bones[uBoneIndexBase + int(aBoneSelector.z)] * weights.z +
	       bones[uBoneIndexBase + int(aBoneSelector.w)] * weights.w;
	return true;
}

// A model's position and normal in its own space: posed by its bones when the draw has them
// (bones are posed with the first frame's vertex), else blended between the two frames.
void ModelVertex(out vec4 position, out vec3 normal)
{
	mat4 pose;
	if (BonePose(pose))
	{
		position = pose * vec4(aPosition.xyz, 1.0);
		normal = (pose * vec4(aNormal.xyz, 0.0)).xyz;
		return;
	}
	if (uBoneIndexBase >= 0)
	{
		position = vec4(aPosition.xyz, 1.0);
		normal = aNormal.xyz;
		return;
	}
	float fraction = surfaceData[uDataIndex].uInterpolationFactor;
	position = vec4(mix(aPosition.xyz, aVertex2.xyz, fraction), 1.0);
	normal = mix(aNormal.xyz, aNormal2.xyz, fraction);
}
#endif

void main()
{
#ifdef MODEL_VERTEX
	vec4 position;
	vec3 normal;
	ModelVertex(position, normal);
	vec4 worldpos = ModelMatrix * position;
	vWorldNormal = (NormalModelMatrix * vec4(normal, 0.0)).xyz;
#else
	vec4 worldpos = ModelMatrix * vec4(aPosition.xyz, 1.0);
	vWorldNormal = vec3(0.0);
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
	// A point of the 2D list (the automap's centre mark) is one pixel: a point list reads its size
	// from here, and one the stage leaves unwritten is undefined.
	gl_PointSize = 1.0;
}
