// The material of the palette emulation: the texel as it is, the light model bands it.
void SetupMaterial(inout Material material)
{
	material.Base = getTexel(GetTexCoord());
}
