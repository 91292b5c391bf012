// Ambient occlusion at half the scene's size, by the horizon of the depth around each pixel.
// The point P in view space (x right, y up, the eye looking down -z) comes from the linear depth
// z at the texture coordinate t as ((UVToViewA * t + UVToViewB) * z, -z); its normal N from the
// scene's normal image (each component stored as (n + 1) / 2). NUM_DIRECTIONS directions, turned
// by the random texture's (cos, sin) at the pixel, each walked in NUM_STEPS steps over the
// radius (RadiusToScreen / z occlusion pixels; the first step jittered by the texture's third
// value). A sample point S occludes by max(N . V / |V| - NDotVBias, 0) * max(1 - |V|^2 / R^2, 0)
// with V = S - P (NegInvR2 = -1 / R^2). The mean over all samples, times AOMultiplier, times
// 2 * AOStrength, taken from 1 is the light left (0 to 1), written with z for the blur.
#ifdef MULTISAMPLE
layout(set = 0, binding = 1) uniform sampler2DMS NormalTexture;
#else
layout(set = 0, binding = 1) uniform sampler2D NormalTexture;
#endif
layout(set = 0, binding = 0) uniform sampler2D DepthTexture;
layout(set = 0, binding = 2) uniform sampler2D RandomTexture;

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

#define PI 3.14159265358979

vec3 ViewPosition(vec2 t)
{
	float z = texture(DepthTexture, Offset + t * Scale).x;
	return vec3((UVToViewA * t + UVToViewB) * z, -z);
}

vec3 ViewNormal(vec2 t)
{
#ifdef MULTISAMPLE
	ivec2 size = textureSize(NormalTexture);
	ivec2 texel = clamp(ivec2((Offset + t * Scale) * vec2(size)), ivec2(0), size - ivec2(1));
	vec3 n = texelFetch(NormalTexture, texel, SampleIndex).xyz;
#else
	vec3 n = texture(NormalTexture, Offset + t * Scale).xyz;
#endif
	n = n * 2.0 - 1.0;
	return dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, 1.0);
}

float Occlusion(vec3 p, vec3 n, vec3 s)
{
	vec3 v = s - p;
	float vv = dot(v, v);
	if (vv <= 0.0) return 0.0;
	float ndotv = dot(n, v) * inversesqrt(vv);
	return clamp(ndotv - NDotVBias, 0.0, 1.0) * clamp(vv * NegInvR2 + 1.0, 0.0, 1.0);
}

void main()
{
	vec3 p = ViewPosition(TexCoord);
	vec3 n = ViewNormal(TexCoord);
	float radius = RadiusToScreen / max(-p.z, 0.0001);
	if (radius < 1.0)
	{
		FragColor = vec4(1.0, -p.z, 0.0, 1.0);
		return;
	}
	vec4 random = texture(RandomTexture, gl_FragCoord.xy / RANDOM_TEXTURE_WIDTH);
	float stepPixels = radius / (NUM_STEPS + 1.0);
	float occlusion = 0.0;
	for (float d = 0.0; d < NUM_DIRECTIONS; d += 1.0)
	{
		float angle = 2.0 * PI / NUM_DIRECTIONS * d;
		vec2 base = vec2(cos(angle), sin(angle));
		vec2 dir = vec2(base.x * random.x - base.y * random.y, base.x * random.y + base.y * random.x);
		float rayPixels = random.z * stepPixels + 1.0;
		for (float s = 0.0; s < NUM_STEPS; s += 1.0)
		{
			vec2 t = TexCoord + round(rayPixels * dir) * InvFullResolution;
			occlusion += Occlusion(p, n, ViewPosition(t));
			rayPixels += stepPixels;
		}
	}
	occlusion *= AOMultiplier / (NUM_DIRECTIONS * NUM_STEPS);
	FragColor = vec4(clamp(1.0 - occlusion * 2.0 * AOStrength, 0.0, 1.0), -p.z, 0.0, 1.0);
}
