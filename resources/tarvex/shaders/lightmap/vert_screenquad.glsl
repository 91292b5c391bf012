// One triangle over the whole viewport, from the vertex index alone.
layout(location = 0) out vec2 vTexCoord;

void main()
{
	vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
	vTexCoord = corner;
	gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
