// The lights of each 64 x 64 pixel tile of the picture, for the level mesh's draws. One work group
// a tile. The tile's record is a light block as a draw's own list is: a header vec4 (0, then where
// the normal, subtractive and additive lights end, in vec4 after the header) and up to 64 vec4, so
// 16 lights of four vec4 each; a light past those is left out of the tile.
// A light is kept when its sphere meets the box around the part of the view the tile covers, from
// the nearest to the farthest distance the depth pyramid's last level gives for the tile. The box
// holds every point the tile's pixels show, so a light that reaches one of them is kept; lights
// are kept in the frame's order, whatever the threads' timing.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0, rg32f) uniform readonly image2D TileDepthRange;

// The frame's dynamic lights: a header vec4 as above, then the three lists of 16-float records.
layout(set = 0, binding = 1, std430) readonly buffer DynLightsSSO
{
	vec4 dynLights[];
};

layout(set = 0, binding = 2, std430) writeonly buffer LightTilesSSO
{
	vec4 lightTiles[];
};

// A pixel's (x, y) in the picture times PixelToView.xy plus PixelToView.zw is the view-space
// direction (x / distance, y / distance) through it; the view matrix takes the records'
// positions (x, height, y) into view space, the eye looking down its negative z.
layout(push_constant) uniform LightTilesPushConstants
{
	vec4 PixelToView;
	vec4 Reserved;
	mat4 ViewMatrix;
};

const int TileEntries = 64;
const int LightEntries = 4;
const int Threads = 64;

shared bool Touching[Threads];
shared int Slot[Threads];
shared int Filled;

vec3 BoxLow, BoxHigh;
float ViewScale;

bool TouchesTile(vec4 position)
{
	float radius = abs(position.w) * ViewScale;
	if (!(radius > 0.0)) return false;
	vec3 centre = (ViewMatrix * vec4(position.xyz, 1.0)).xyz;
	vec3 outside = centre - clamp(centre, BoxLow, BoxHigh);
	return dot(outside, outside) <= radius * radius;
}

void main()
{
	ivec2 tile = ivec2(gl_WorkGroupID.xy);
	int base = (tile.x + tile.y * int(gl_NumWorkGroups.x)) * (TileEntries + 1);
	int thread = int(gl_LocalInvocationID.x);
	if (base + TileEntries + 1 > lightTiles.length()) return;

	// Heights may be stretched in view space: a sphere there is no wider than its radius times
	// the matrix's largest axis scale.
	ViewScale = max(length(ViewMatrix[0].xyz), max(length(ViewMatrix[1].xyz), length(ViewMatrix[2].xyz)));
	vec2 range = imageLoad(TileDepthRange, tile).rg;
	float nearest = max(min(range.x, range.y), 0.0), farthest = max(range.x, range.y);
	vec2 low = vec2(tile * 64) * PixelToView.xy + PixelToView.zw;
	vec2 high = vec2(tile * 64 + 64) * PixelToView.xy + PixelToView.zw;
	vec2 a = min(low, high), b = max(low, high);
	BoxLow = vec3(min(a * nearest, a * farthest), -farthest);
	BoxHigh = vec3(max(b * nearest, b * farthest), -nearest);

	int available = dynLights.length();
	vec4 header = available > 0 ? dynLights[0] : vec4(0.0);
	float listEnds[4] = float[4](0.0, header.y, header.z, header.w);
	if (thread == 0) Filled = 0;
	barrier();
	vec4 tileHeader = vec4(0.0);
	for (int list = 0; list < 3; list++)
	{
		int first = 1 + int(listEnds[list]);
		int end = min(1 + int(listEnds[list + 1]), available);
		int count = max(end - first, 0) / LightEntries;
		for (int batch = 0; batch < count && Filled < TileEntries; batch += Threads)
		{
			int light = batch + thread;
			int at = first + light * LightEntries;
			Touching[thread] = light < count && TouchesTile(dynLights[at]);
			barrier();
			if (thread == 0)
			{
				for (int i = 0; i < Threads; i++)
				{
					Slot[i] = -1;
					if (Touching[i] && Filled + LightEntries <= TileEntries)
					{
						Slot[i] = Filled;
						Filled += LightEntries;
					}
				}
			}
			barrier();
			if (Slot[thread] >= 0)
			{
				for (int e = 0; e < LightEntries; e++)
					lightTiles[base + 1 + Slot[thread] + e] = dynLights[at + e];
			}
			barrier();
		}
		tileHeader[list + 1] = float(Filled);
	}
	if (thread == 0) lightTiles[base] = tileHeader;
}
