// What the flat program's stages share: the push-constant block of every draw.
//  ScreenScale: 2 / width and 2 / height of the target, so that pixel coordinates become clip
//  space; TextureIndex: the bindless index of the draw's texture; DrawFlags: the texture mode in
//  bits 0-7, bit 8 the alpha test, bit 9 no texture at all (vertex colour alone), bit 10 a paletted
//  canvas whose palette's bindless index is in bits 16-30.
layout(push_constant) uniform PushConstants
{
	vec2 ScreenScale;
	int TextureIndex;
	int DrawFlags;
};
