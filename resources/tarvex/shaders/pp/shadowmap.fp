// The dynamic lights' shadow map: row r is light slot r, whose entry in the light list is
// (x, y, height, radius). Texel c of the row (of ShadowmapQuality) looks along the angle
// 2 pi (c + 0.5) / ShadowmapQuality from the light, over the way of the light's radius, and holds
// how far along it the first line of the level's tree stands: f * radius, where f is the
// fraction of the way at which the way crosses the line (1 when it crosses none). The tree is
// walked as the CPU's trace walks it: from the root (the last node), boxes the way does not touch
// skipped. The renderer hands over no tree deeper than StackSize levels, so every branch is
// opened; a child not below its parent's index is skipped, which keeps a broken tree from looping.
struct ShadowNode
{
	vec2 BoxMin;
	vec2 BoxMax;
	int Left;
	int Right;
	int Line;
	int Padding;
};

layout(std430, set = 0, binding = 4) readonly buffer ShadowmapNodes
{
	ShadowNode nodes[];
};
layout(std430, set = 0, binding = 5) readonly buffer ShadowmapLines
{
	vec4 lines[];
};
layout(std430, set = 0, binding = 6) readonly buffer ShadowmapLights
{
	float lights[];
};

layout(location = 0) in vec2 TexCoord;
layout(location = 0) out vec4 FragColor;

bool TouchesBox(vec2 s, vec2 e, ShadowNode node)
{
	vec2 c = (s + e) * 0.5;
	vec2 v = e - c;
	vec2 extent = abs(v);
	vec2 b = (node.BoxMin + node.BoxMax) * 0.5;
	vec2 h = (node.BoxMax - node.BoxMin) * 0.5;
	vec2 d = c - b;
	if (abs(d.x) > extent.x + h.x || abs(d.y) > extent.y + h.y) return false;
	return abs(d.x * v.y - d.y * v.x) <= extent.y * h.x + extent.x * h.y;
}

float HitsLine(vec2 s, vec2 dir, vec4 line)
{
	float den = dir.y * line.z - dir.x * line.w;
	if (abs(den) <= 1e-7) return 1.0;
	float t = ((s.x * dir.y - dir.x * s.y) - (dir.y * line.x - dir.x * line.y)) / den;
	if (t < 0.0 || t > 1.0) return 1.0;
	float u = dot(line.xy + line.zw * t - s, dir) / dot(dir, dir);
	return u > 0.0 ? u : 1.0;
}

const int StackSize = 64;

float Trace(vec2 s, vec2 e)
{
	vec2 dir = e - s;
	if (dot(dir, dir) < 1.0 || NodesCount <= 0) return 1.0;
	int stack[StackSize];
	int depth = 0;
	stack[depth++] = NodesCount - 1;
	float best = 1.0;
	while (depth > 0)
	{
		int index = stack[--depth];
		if (index < 0 || index >= NodesCount) continue;
		ShadowNode node = nodes[index];
		if (!TouchesBox(s, e, node)) continue;
		if (node.Line >= 0)
		{
			if (node.Line < lines.length()) best = min(best, HitsLine(s, dir, lines[node.Line]));
		}
		else
		{
			if (node.Left < index && depth < StackSize) stack[depth++] = node.Left;
			if (node.Right < index && depth < StackSize) stack[depth++] = node.Right;
		}
	}
	return best;
}

void main()
{
	int slot = int(gl_FragCoord.y);
	float column = floor(gl_FragCoord.x);
	vec2 light = vec2(lights[slot * 4], lights[slot * 4 + 1]);
	float radius = lights[slot * 4 + 3];
	float angle = 6.28318530718 * (column + 0.5) / ShadowmapQuality;
	vec2 end = light + radius * vec2(cos(angle), sin(angle));
	FragColor = vec4(Trace(light, end) * radius, 0.0, 0.0, 1.0);
}
