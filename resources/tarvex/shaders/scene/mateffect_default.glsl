// The texture coordinate as the vertex stage gave it.
vec2 GetTexCoord()
{
	return vTexCoord.st;
}
