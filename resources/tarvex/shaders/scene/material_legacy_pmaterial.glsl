// The frame for an old user material that gives `ProcessMaterial`: the material it returns is the
// surface's.
Material ProcessMaterial();

void SetupMaterial(inout Material material)
{
	material = ProcessMaterial();
}
