// Draws a surface's triangles into its tile's rectangle of the bake image: the tile's texel axes
// give the texel of each mesh position, the tile's place and the image size the clip position.
#include "shaders/lightmap/binding_raytrace.glsl"

layout(location = 0) in vec4 aPosition;
layout(location = 0) centroid out vec3 vWorldPos;
layout(location = 1) flat out int vDraw;

void main()
{
	TileDraw draw = draws[gl_InstanceIndex];
	vec3 pos = aPosition.xyz;
	vec2 texel = vec2(dot(draw.axisU, pos - draw.origin), dot(draw.axisV, pos - draw.origin));
	vec2 image = (draw.tilePos + texel) / draw.imageSize;
	gl_Position = vec4(image * 2.0 - 1.0, 0.0, 1.0);
	vWorldPos = pos;
	vDraw = gl_InstanceIndex;
}
