// The frame for an old user material that gives `ProcessTexel`: its result is the base colour.

// Old materials sample the draw's texture by the name of the uniform they once declared.
#define tex textures[nonuniformEXT(uTextureIndex)]

vec4 ProcessTexel();

void SetupMaterial(inout Material material)
{
	material.Base = ProcessTexel();
}
