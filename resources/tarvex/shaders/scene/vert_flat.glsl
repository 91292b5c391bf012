// The flat vertex stage: 2D list vertices in pixels, top-left origin. The target is stored
// bottom row first, as the present pass expects, so y runs from the last row upwards.
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColor;

layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColor;

void main()
{
	vTexCoord = aTexCoord;
	vColor = aColor;
	gl_Position = vec4(aPosition.x * ScreenScale.x - 1.0, 1.0 - aPosition.y * ScreenScale.y, 0.0, 1.0);
}
