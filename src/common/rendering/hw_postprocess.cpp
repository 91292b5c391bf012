// The post-process resources, the render state's filling and the tone-map pass.
#include "common/rendering/hw_postprocess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/console/c_cvars.h"
#include "common/textures/colorutils.h"
#include "common/textures/palette.h"

// Records the screen effects that run one after another over the rendered picture: tone mapping,
// colormap and flash, lens distortion and FXAA. RenderStage2 calls them in order, and each pass
// first checks its setting and returns before touching the render state when it has nothing to do.
// An active pass opens a group, resets the shared PPRenderState, fills in shader, uniforms,
// viewport, inputs and output, then draws. Passes are linked only through the pipeline images:
// each reads the current one and writes the next. Look-up texture and FXAA shaders are made on
// first use and kept.
CUSTOM_CVAR(Int, gl_tonemap, 0, CVF_Archive, "")
{
	// OperatorShader has no shader for 0, so an out-of-range value turns tone mapping off.
	if (self < 0 || self > 5) self = 0;
}
CUSTOM_CVAR(Int, gl_fxaa, 0, CVF_Archive | CVF_GlobalConfig, "")
{
	if (self < 0 || self > 4) self = 0;
}
CVAR(Bool, gl_lens, false, CVF_Archive | CVF_GlobalConfig, "");
CVAR(Float, gl_lens_k, -0.12f, CVF_Archive | CVF_GlobalConfig, "");
CVAR(Float, gl_lens_kcube, 0.1f, CVF_Archive | CVF_GlobalConfig, "");
CVAR(Float, gl_lens_chromatic, 1.12f, CVF_Archive | CVF_GlobalConfig, "");
// The palette operator's colour distance and its ties; a change builds the look-up texture anew.
CUSTOM_CVAR(Float, gl_paltonemap_powtable, 2.0f, CVF_Archive | CVF_NoInitCall, "")
{
	// The setting can change while no device exists, hence the null check.
	if (RenderDevice != nullptr) RenderDevice->UpdatePalette();
}
CUSTOM_CVAR(Bool, gl_paltonemap_reverselookup, true, CVF_Archive | CVF_NoInitCall, "")
{
	if (RenderDevice != nullptr) RenderDevice->UpdatePalette();
}

PPChain PostProcessPasses;

const char *PPUniformTypeName(PPUniformKind kind)
{
	// Indexed by the enum's value, so the order must follow PPUniformKind; index 3 gives vec2. A
	// value outside the table falls back to int.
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
	// The backend object belongs to the replaced source, so it is dropped and the other shader's
	// is not taken over. A texture's move, in contrast, carries its backend along with the pixels.
	Backend.reset();
	return *this;
}

int PPPixelSize(PPPixelFormat format)
{
	// Four 16-bit channels take 8 bytes; every other format is counted as 4.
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
	// Slots below the index are filled with default bindings, so inputs may be set in any order:
	// index 1 on an empty list gives two entries.
	while (Inputs.Size() <= unsigned(index))
		Inputs.Push(PPInputBinding());
	Inputs[unsigned(index)] = {filter, wrap, kind, texture};
}

void PPRenderState::SetUniforms(const void *block, size_t size)
{
	// The bytes are copied, so callers can pass a local block. Size 0 empties the data and skips
	// the copy, as there is no first element to address.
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
	// The table is built only for the palette operator, and kept for as long as its pixels exist.
	if (*gl_tonemap != 5 || PaletteTexture.Pixels != nullptr) return;
	// 64 levels per channel make 262144 cells, exactly the 512 x 512 texels below. Blue runs
	// fastest: cell = r * 4096 + g * 64 + b, so r = 1, g = b = 0 is cell 4096, the start of row 8.
	constexpr int Cells = 64 * 64 * 64;
	std::shared_ptr<uint8_t[]> pixels(new uint8_t[size_t(Cells) * 4]);
	const uint32_t *palette = GamePalette.BaseColors;
	uint8_t *out = pixels.get();
	for (int r = 0; r < 64; r++)
		for (int g = 0; g < 64; g++)
			for (int b = 0; b < 64; b++)
			{
				// Repeating the top bits widens 6 bits to the full 8-bit range: 63 becomes 252 | 3
				// = 255, 32 becomes 130 and 0 stays 0.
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
	// Has to come before PaletteTexture is bound as input 1.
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

void PPColormapPass::Render(PPRenderState *state, const IntRect &viewport, int fixedColormap, float flash)
{
	Uniforms block = {};
	// Colormap numbers start at 1, so entry n is at n - 1. Testing for >= 1 first keeps negative
	// numbers out of the unsigned comparison.
	if (fixedColormap >= 1 && unsigned(fixedColormap) <= SpecialColormapTable.Size())
	{
		const FSpecialColormapEntry &map = SpecialColormapTable[unsigned(fixedColormap - 1)];
		for (int i = 0; i < 3; i++)
		{
			block.FixedColormapStart[i] = map.Start[i];
			// Stored as a difference: Start 0.25 and End 1.0 give 0.75, and an End below Start
			// gives a negative range.
			block.FixedColormapRange[i] = map.End[i] - map.Start[i];
		}
		block.FixedColormapStart[3] = flash;
	}
	else
	{
		// With neither a colormap nor a flash factor other than 1 the pass is skipped.
		if (flash == 1.0f) return;
		block.FixedColormapStart[3] = flash;
		// Stays 0 when a colormap is used, so the block tells the two cases apart.
		block.FixedColormapRange[3] = 1.0f;
	}
	state->PushGroup("colormap");
	state->Reset();
	state->Shader = &Shader;
	state->SetUniforms(&block, sizeof(block));
	state->Viewport = viewport;
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Nearest,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::NextPipelineImage);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}

PPLensPass::Uniforms PPLensPass::MakeUniforms(float aspect)
{
	const float k = *gl_lens_k, kc = *gl_lens_kcube, c = *gl_lens_chromatic;
	Uniforms block = {};
	block.Aspect = aspect;
	block.k[0] = k;
	block.k[1] = k * c;
	// Each channel's coefficients are the previous one's times c: k = -0.12 and c = 1.12 give
	// -0.12, -0.1344 and about -0.1505.
	block.k[2] = k * c * c;
	block.kcube[0] = kc;
	block.kcube[1] = kc * c;
	block.kcube[2] = kc * c * c;
	// Squared distance from the centre to a corner, with the picture's height as 1: an aspect of 1
	// gives 0.5.
	const float r2 = aspect * aspect * 0.25f + 0.25f;
	const float sq = std::sqrt(r2);
	const float f0 = 1.0f + std::max(r2 * (block.k[0] + block.kcube[0] * sq), 0.0f);
	const float f2 = 1.0f + std::max(r2 * (block.k[2] + block.kcube[2] * sq), 0.0f);
	// Both factors are at least 1, so Scale lies above 0 and never exceeds 1. With aspect 1, k =
	// 0.1, kcube = 0 and c = 1, both are 1.05 and Scale is about 0.952.
	block.Scale = 1.0f / std::max(f0, f2);
	return block;
}

void PPLensPass::Render(PPRenderState *state, const IntRect &viewport)
{
	if (!*gl_lens) return;
	const Uniforms block =
	    MakeUniforms(viewport.height > 0 ? float(viewport.width) / float(viewport.height) : 1.0f);
	state->PushGroup("lens");
	state->Reset();
	state->Shader = &Shader;
	state->SetUniforms(&block, sizeof(block));
	state->Viewport = viewport;
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::NextPipelineImage);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}

FString PPFxaaPass::QualityDefines()
{
	const int quality = *gl_fxaa;
	// Quality 1 takes the fallback, preset 10; 0 never gets here through Render.
	const int preset = quality == 2 ? 12 : quality == 3 ? 29 : quality == 4 ? 39 : 10;
	FString text;
	text.Format("#define FXAA_QUALITY__PRESET %i\n#define FXAA_GATHER4_ALPHA %i\n", preset, 1);
	return text;
}

void PPFxaaPass::CreateShaders()
{
	// The preset is compiled in as a define, so a changed quality needs new shaders; otherwise the
	// existing ones stay.
	if (LastQuality == *gl_fxaa) return;
	LumaShader = PPShader("shaders/pp/fxaa.fp", "#define FXAA_LUMA_PASS\n", {});
	// The fields' offsets describe 16 bytes and must match the four floats Render passes.
	Shader = PPShader("shaders/pp/fxaa.fp", QualityDefines(),
	                  {{"ReciprocalResolution", PPUniformKind::Vec2, 0},
	                   {"Padding0", PPUniformKind::Float, 8},
	                   {"Padding1", PPUniformKind::Float, 12}},
	                  MaxVersion());
	LastQuality = *gl_fxaa;
}

void PPFxaaPass::Render(PPRenderState *state, const IntRect &viewport)
{
	if (*gl_fxaa == 0) return;
	CreateShaders();
	state->PushGroup("fxaa");
	state->Reset();
	state->Shader = &LumaShader;
	state->Viewport = viewport;
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Nearest,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::NextPipelineImage);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	const float block[4] = {viewport.width > 0 ? 1.0f / float(viewport.width) : 1.0f,
	                        viewport.height > 0 ? 1.0f / float(viewport.height) : 1.0f, 0.0f, 0.0f};
	// There is no Reset between the two draws: viewport, output and blend are not set again, while
	// shader, uniforms and input 0 are replaced.
	state->Shader = &Shader;
	state->SetUniforms(block, sizeof(block));
	// FXAA samples between texel centres, which needs linear filtering; the luma draw reads with
	// nearest.
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->Draw();
	state->PopGroup();
}

void PPChain::RenderStage2(PPRenderState *state, const IntRect &viewport, int fixedColormap, float flash)
{
	// The order matters, as each effect works on the previous one's result: FXAA comes last and
	// smooths the edges as the lens pass left them.
	Tonemap.Render(state, viewport);
	Colormap.Render(state, viewport, fixedColormap, flash);
	Lens.Render(state, viewport);
	Fxaa.Render(state, viewport);
}
