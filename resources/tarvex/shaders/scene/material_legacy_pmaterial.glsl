// The frame for an old user material that gives `ProcessMaterial`: the surface colour it returns
// is the surface's. The rest of what it returns may be left unset by such a shader, so the
// material's own layers stay.
Material ProcessMaterial();

void SetupMaterial(inout Material material)
{
	material.Base = ProcessMaterial().Base;
}
