// The plain material: the texel at the effect's texture coordinate.
void SetupMaterial(inout Material material)
{
	material.Base = getTexel(GetTexCoord());
}
