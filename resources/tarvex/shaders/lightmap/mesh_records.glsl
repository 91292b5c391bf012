// The level mesh's records as the GPU holds them (std430): a surface, a collision node and a
// vertex. The baker and the viewer read the same buffers, so they share these.

struct SurfaceInfo
{
	vec3 normal;
	float sky;
	int portalIndex;
	int textureIndex;
	float alpha;
	float padding0;
	uint lightStart;
	uint lightEnd;
	uint padding1;
	uint padding2;
};

struct MeshNodeInfo
{
	vec3 center;
	float padding0;
	vec3 extents;
	float padding1;
	int left;
	int right;
	int element;
	int padding2;
};

struct MeshVertexInfo
{
	vec4 pos;
	vec2 uv;
	vec2 luv;
};

// "NodeBuffer": the root's index, then the nodes; each user gives it its own set and binding.
#define MESH_NODE_BUFFER \
	int root; \
	int nodePadding0; \
	int nodePadding1; \
	int nodePadding2; \
	MeshNodeInfo nodes[];
