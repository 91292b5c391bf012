// A physically based material (normal, metallic, roughness and ambient-occlusion layers after the
// base). The base texel is the surface colour; the other layers matter only to dynamic lights.
void SetupMaterial(inout Material material)
{
	material.Base = getTexel(GetTexCoord());
}
