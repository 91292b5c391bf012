// A material with normal and specular maps (the layers after the base). The base texel is the
// surface colour; the maps matter only to dynamic lights, which the light model adds.
void SetupMaterial(inout Material material)
{
	material.Base = getTexel(GetTexCoord());
}
