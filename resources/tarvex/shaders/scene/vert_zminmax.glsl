// Two triangles over the whole viewport of a depth pyramid level, from the vertex index alone.
void main()
{
	const vec2 corners[6] =
	    vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
	gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
