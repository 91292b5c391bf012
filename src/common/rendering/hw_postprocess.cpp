// The post-process resources, the render state's filling and the tone-map pass.
#include "common/rendering/hw_postprocess.h"

#include <cstring>

#include "common/console/c_cvars.h"
#include "common/textures/colorutils.h"
#include "common/textures/palette.h"

CUSTOM_CVAR(Int, gl_tonemap, 0, CVF_Archive, "")
{
	if (self < 0 || self > 5) self = 0;
}
// The palette operator's colour distance and its ties; a change builds the look-up texture anew.
CUSTOM_CVAR(Float, gl_paltonemap_powtable, 2.0f, CVF_Archive | CVF_NoInitCall, "")
{
	if (RenderDevice != nullptr) RenderDevice->UpdatePalette();
}
CUSTOM_CVAR(Bool, gl_paltonemap_reverselookup, true, CVF_Archive | CVF_NoInitCall, "")
{
	if (RenderDevice != nullptr) RenderDevice->UpdatePalette();
}

FPostProcessPasses PostProcessPasses;

const char *PPUniformTypeName(PPUniformKind kind)
{
	static const char *const names[] = {"int",   "uint",  "float", "vec2",  "vec3",  "vec4", "ivec2",
	                                    "ivec3", "ivec4", "uvec2", "uvec3", "uvec4", "mat4"};
	const int index = int(kind);
	return index >= 0 && index < int(sizeof(names) / sizeof(names[0])) ? names[index] : "int";
}

PPShader &PPShader::operator=(PPShader &&other) noexcept
{
	if (this == &other) return *this;
	VertexLump = other.VertexLump;
	FragmentLump = other.FragmentLump;
	Defines = other.Defines;
	UniformFields = std::move(other.UniformFields);
	Version = other.Version;
	Backend.reset();
	return *this;
}

int PPPixelSize(PPPixelFormat format)
{
	return format == PPPixelFormat::Rgba16Float || format == PPPixelFormat::Rgba16Snorm ? 8 : 4;
}

PPTexture &PPTexture::operator=(PPTexture &&other) noexcept
{
	if (this == &other) return *this;
	Width = other.Width;
	Height = other.Height;
	Format = other.Format;
	Pixels = std::move(other.Pixels);
	Backend = std::move(other.Backend);
	return *this;
}

void PPRenderState::Reset()
{
	Shader = nullptr;
	Inputs.Clear();
	Inputs.ShrinkToFit();
	UniformData.Clear();
	UniformData.ShrinkToFit();
	Viewport = {};
	Blend = {};
	Output = {};
	BindLightBuffers = false;
}

void PPRenderState::SetInput(int index, PPImageKind kind, PPTexture *texture, PPSampleFilter filter,
                             PPSampleWrap wrap)
{
	if (index < 0) return;
	while (Inputs.Size() <= unsigned(index))
		Inputs.Push(PPInputBinding());
	Inputs[unsigned(index)] = {filter, wrap, kind, texture};
}

void PPRenderState::SetUniforms(const void *block, size_t size)
{
	UniformData.Resize(unsigned(size));
	if (size > 0) memcpy(&UniformData[0], block, size);
}

PPShader *PPTonemap::OperatorShader(int op)
{
	switch (op)
	{
	case 1:
		return &Uncharted2Shader;
	case 2:
		return &HejlDawsonShader;
	case 3:
		return &ReinhardShader;
	case 4:
		return &LinearShader;
	case 5:
		return &PaletteShader;
	default:
		return nullptr;
	}
}

void PPTonemap::UpdateTextures()
{
	if (*gl_tonemap != 5 || PaletteTexture.Pixels != nullptr) return;
	constexpr int Cells = 64 * 64 * 64;
	std::shared_ptr<uint8_t[]> pixels(new uint8_t[size_t(Cells) * 4]);
	const uint32_t *palette = GamePalette.BaseColors;
	uint8_t *out = pixels.get();
	for (int r = 0; r < 64; r++)
		for (int g = 0; g < 64; g++)
			for (int b = 0; b < 64; b++)
			{
				const int index = FindNearestColorPow(palette, (r << 2) | (r >> 4), (g << 2) | (g >> 4),
				                                      (b << 2) | (b >> 4), *gl_paltonemap_reverselookup, 0,
				                                      *gl_paltonemap_powtable, 256);
				const uint32_t color = palette[index];
				*out++ = uint8_t(color >> 16);
				*out++ = uint8_t(color >> 8);
				*out++ = uint8_t(color);
				*out++ = 255;
			}
	PaletteTexture = PPTexture(512, 512, PPPixelFormat::Rgba8, std::move(pixels));
}

void PPTonemap::Render(PPRenderState *state, const IntRect &viewport)
{
	const int op = *gl_tonemap;
	PPShader *shader = OperatorShader(op);
	if (shader == nullptr) return;
	UpdateTextures();
	state->PushGroup("tonemap");
	state->Reset();
	state->Shader = shader;
	state->Viewport = viewport;
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Nearest,
	                PPSampleWrap::Clamp);
	if (op == 5)
		state->SetInput(1, PPImageKind::OwnTexture, &PaletteTexture, PPSampleFilter::Nearest,
		                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::NextPipelineImage);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}
