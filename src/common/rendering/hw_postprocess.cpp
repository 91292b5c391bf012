// The post-process resources, the render state's filling and the tone-map pass.
#include "common/rendering/hw_postprocess.h"

#include <cstring>

#include "common/console/c_cvars.h"

CUSTOM_CVAR(Int, gl_tonemap, 0, CVF_Archive, "")
{
	if (self < 0 || self > 5) self = 0;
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

void PPTonemap::Render(PPRenderState *state, const IntRect &viewport)
{
	const int op = *gl_tonemap;
	PPShader *shader = OperatorShader(op);
	if (shader == nullptr) return;
	// The palette operator needs its look-up texture, which nothing builds yet: it stays off.
	if (op == 5 && PaletteTexture.Pixels == nullptr) return;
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
