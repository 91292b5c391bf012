// The frame for an old user material that gives `Process` (colour in, colour out): it receives
// white, as the vertex colour is applied after the material.

// Old materials sample the draw's texture by the name of the uniform they once declared.
#define tex textures[nonuniformEXT(uTextureIndex)]

vec4 Process(vec4 color);

void SetupMaterial(inout Material material)
{
	material.Base = Process(vec4(1.0));
}
