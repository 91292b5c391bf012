// The viewer's strip: four vertices over the whole view, from the vertex index alone; the
// fragment stage gets each pixel's place in normalised device coordinates.
layout(push_constant) uniform ViewerPushBlock
{
	mat4 ViewToMesh;
	vec3 CameraPos;
	float ProjX;
	vec3 SunDir;
	float ProjY;
	vec3 SunColor;
	float SunIntensity;
};

layout(location = 0) out vec2 vScreen;

void main()
{
	vScreen = vec2(float(gl_VertexIndex & 1), float((gl_VertexIndex >> 1) & 1)) * 2.0 - 1.0;
	gl_Position = vec4(vScreen, 0.0, 1.0);
}
