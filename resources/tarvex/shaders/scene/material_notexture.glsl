// A surface without a texture: the colour alone.
void SetupMaterial(inout Material material)
{
	material.Base = vec4(1.0);
}
