// The camera exposure from the picture's mean luminance L (the last step's one texel):
//   exposure = clamp(ExposureBase / max(L * ExposureScale, 0.001), ExposureMin, 4)
// written with ExposureSpeed as alpha, so that after the first frame the blend moves the kept
// value that far towards the new one.
layout(set = 0, binding = 0) uniform sampler2D InputTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

void main()
{
	float light = texture(InputTexture, vec2(0.5)).r;
	float exposure = clamp(ExposureBase / max(light * ExposureScale, 0.001), ExposureMin, 4.0);
	FragColor = vec4(exposure, 0.0, 0.0, ExposureSpeed);
}
