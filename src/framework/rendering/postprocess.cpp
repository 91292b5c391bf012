// The post-process resources, the render state's filling and the tone-map pass.
#include "framework/rendering/postprocess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "framework/console/cvars.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/palette.h"

// A value outside 0 to 5 falls back to 0, which has no operator shader and so turns the pass off;
// it is not clamped to the nearest operator.
CUSTOM_CVAR(Int, gl_tonemap, 0, CVF_Archive, "")
{
	if (self < 0 || self > 5) self = 0;
}
CUSTOM_CVAR(Int, gl_fxaa, 0, CVF_Archive | CVF_GlobalConfig, "")
{
	if (self < 0 || self > 4) self = 0;
}
CVAR(Bool, gl_custompost, true, 0, "");
CVAR(Bool, gl_bloom, false, CVF_Archive, "");
// The amount is the divisor in the Gaussian's exponent and sits under a square root, so the lower
// bound of 0.1 keeps the bloom's weights finite.
CUSTOM_CVAR(Float, gl_bloom_amount, 1.4f, CVF_Archive, "")
{
	if (self < 0.1f) self = 0.1f;
}
// A negative value leaves the blur's strength to the caller of RenderMenuBlur; zero or more
// replaces the caller's amount, and zero itself switches the blur off.
CVAR(Float, gl_menu_blur, -1.0f, CVF_Archive, "");
CVAR(Float, gl_exposure_speed, 0.05f, CVF_Archive, "");
CVAR(Float, gl_exposure_base, 0.35f, CVF_Archive, "");
CVAR(Float, gl_exposure_min, 0.35f, CVF_Archive, "");
CVAR(Float, gl_exposure_scale, 1.3f, CVF_Archive, "");
CVAR(Bool, gl_lens, false, CVF_Archive | CVF_GlobalConfig, "");
CVAR(Float, gl_lens_k, -0.12f, CVF_Archive | CVF_GlobalConfig, "");
CVAR(Float, gl_lens_kcube, 0.1f, CVF_Archive | CVF_GlobalConfig, "");
CVAR(Float, gl_lens_chromatic, 1.12f, CVF_Archive | CVF_GlobalConfig, "");
// The palette operator's colour distance and its ties; a change builds the look-up texture anew.
CUSTOM_CVAR(Float, gl_paltonemap_powtable, 2.0f, CVF_Archive | CVF_NoInitCall, "")
{
	if (RenderDevice != nullptr) RenderDevice->UpdatePalette();
}
CUSTOM_CVAR(Bool, gl_paltonemap_reverselookup, true, CVF_Archive | CVF_NoInitCall, "")
{
	if (RenderDevice != nullptr) RenderDevice->UpdatePalette();
}

EXTERN_CVAR(Int, gl_ssao_debug);

// One shared chain holds the passes, and with them the textures, shaders and first-frame flags
// that outlive a frame.
PPChain PostChain;

const char *PPUniformTypeName(PPUniformKind kind)
{
	// The names stand in the order of PPUniformKind, since the kind's number is the index. A new
	// kind needs its name at the same place; a kind outside the table reads as "int".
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
	// The backend is dropped and not taken from the other shader, so an object built from the
	// former source cannot outlive a change of defines. CreateShaders relies on this when it
	// assigns new shaders over old ones.
	Backend.reset();
	return *this;
}

// Bytes for one texel: four 16-bit channels take 8, while Rgba8, Rg16Float and R32Float each take
// 4. A format of another size needs a case of its own, because everything unlisted counts as 4.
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
	// Unlike a shader's, a texture's backend moves along with its pixels. Assigning a fresh
	// PPTexture therefore also replaces whatever backend the old size or content had.
	Backend = std::move(other.Backend);
	return *this;
}

// Puts the state back to empty before a pass fills it, so no input, uniform or light binding leaks
// in from the pass before. SceneSamples is left alone: the depth and occlusion passes read it
// after this call.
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
	// Slots may be filled in any order. Setting input 1 on an empty list first pushes two default
	// bindings and then overwrites the second, leaving slot 0 at its default.
	while (Inputs.Size() <= unsigned(index))
		Inputs.Push(PPInputBinding());
	Inputs[unsigned(index)] = {filter, wrap, kind, texture};
}

// The block's bytes are copied, so callers can pass a local structure that is gone by the time the
// state is used. A size of zero empties the data and skips the copy, as there is no first element
// to point at.
void PPRenderState::SetUniforms(const void *block, size_t size)
{
	UniformData.Resize(unsigned(size));
	if (size > 0) memcpy(&UniformData[0], block, size);
}

// Null means that no tone mapping runs. Render and PPChain::Stage2Runs both decide by this result,
// so an operator added here is picked up by both, but the range check of gl_tonemap must grow with
// it.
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
	// The table is costly, with a palette search for each of 262144 colours, so it is built only
	// for operator 5 and kept while PaletteTexture holds pixels. A changed palette or distance
	// setting shows only once those pixels have been dropped.
	if (*gl_tonemap != 5 || PaletteTexture.Pixels != nullptr) return;
	// Six bits per channel give 64 * 64 * 64 = 262144 cells, exactly the 512 x 512 texels of the
	// texture made below. Blue runs fastest, so cell (r, g, b) is texel r * 4096 + g * 64 + b,
	// counted row by row.
	constexpr int Cells = 64 * 64 * 64;
	std::shared_ptr<uint8_t[]> pixels(new uint8_t[size_t(Cells) * 4]);
	const uint32_t *palette = GamePalette.BaseColors;
	uint8_t *out = pixels.get();
	for (int r = 0; r < 64; r++)
		for (int g = 0; g < 64; g++)
			for (int b = 0; b < 64; b++)
			{
				// Six bits are widened to eight by repeating the top two at the bottom, so the
				// ends stay exact: 0 gives 0, 32 gives 128 + 2 = 130 and 63 gives 252 + 3 = 255.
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
	// The table is read with the nearest filter because it is a cube laid out flat: texels side by
	// side can belong to distant colours, and a blend across them would give a colour that is not
	// in the palette.
	if (op == 5)
		state->SetInput(1, PPImageKind::OwnTexture, &PaletteTexture, PPSampleFilter::Nearest,
		                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::NextPipelineImage);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}

EXTERN_CVAR(Int, gl_shadowmap_quality);

// The target is as wide as the quality setting and 1024 rows high. The width also goes to the
// shader as a float, beside the node count, so the viewport and the uniform must come from the
// same reading of the setting.
void PPShadowMapPass::Render(PPRenderState *state, int nodesCount)
{
	const int quality = *gl_shadowmap_quality;
	state->PushGroup("shadowmap");
	state->Reset();
	const Uniforms block = {float(quality), nodesCount, 0.0f, 0.0f};
	state->Shader = &Shader;
	state->SetUniforms(&block, sizeof(block));
	state->Viewport = {0, 0, quality, 1024};
	// Reset clears this flag, so it has to be set after Reset and before Draw.
	state->BindLightBuffers = true;
	state->SetOutput(PPImageKind::Shadowmap);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}

// Colormap numbers start at 1 and 0 means none; a number past the table counts as none too. A
// flash of exactly 1 is neutral, so with neither in force the pass is skipped.
bool PPColormapPass::Runs(int fixedColormap, float flash)
{
	return (fixedColormap >= 1 && unsigned(fixedColormap) <= SpecialColormapTable.Size()) || flash != 1.0f;
}

void PPColormapPass::Render(PPRenderState *state, const IntRect &viewport, int fixedColormap, float flash)
{
	if (!Runs(fixedColormap, flash)) return;
	Uniforms block = {};
	if (fixedColormap >= 1 && unsigned(fixedColormap) <= SpecialColormapTable.Size())
	{
		const FSpecialColormapEntry &map = SpecialColormapTable[unsigned(fixedColormap - 1)];
		for (int i = 0; i < 3; i++)
		{
			block.FixedColormapStart[i] = map.Start[i];
			// The map is sent as start and range, so a colour is start + range * brightness. A map
			// from 1 down to 0 gives start 1 and range -1, which inverts the picture.
			block.FixedColormapRange[i] = map.End[i] - map.Start[i];
		}
		block.FixedColormapStart[3] = flash;
	}
	else
	{
		block.FixedColormapStart[3] = flash;
		// Without a map the fourth range value is 1, and with one it stays at the 0 the block was
		// cleared to. The colour parts stay zero here, so this value marks the flash-only case.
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

// Each channel bends a little more than the one before it, by powers of the chromatic factor: k =
// -0.12 and c = 1.12 give -0.12, -0.1344 and about -0.1505.
PPLensPass::Uniforms PPLensPass::MakeUniforms(float aspect)
{
	const float k = *gl_lens_k, kc = *gl_lens_kcube, c = *gl_lens_chromatic;
	Uniforms block = {};
	block.Aspect = aspect;
	block.k[0] = k;
	block.k[1] = k * c;
	block.k[2] = k * c * c;
	block.kcube[0] = kc;
	block.kcube[1] = kc * c;
	block.kcube[2] = kc * c * c;
	// This is the squared distance from the picture's centre to its corner, with the height as 1:
	// half the aspect squared plus one half squared. A square picture gives 0.5.
	const float r2 = aspect * aspect * 0.25f + 0.25f;
	const float sq = std::sqrt(r2);
	const float f0 = 1.0f + std::max(r2 * (block.k[0] + block.kcube[0] * sq), 0.0f);
	const float f2 = 1.0f + std::max(r2 * (block.k[2] + block.kcube[2] * sq), 0.0f);
	// The picture is shrunk by the larger corner stretch. With k = 0.1, kcube = 0, c = 1 and
	// aspect 1 the stretch is 1 + 0.5 * 0.1 = 1.05 and the scale about 0.952. Inward bends are
	// clamped to a stretch of 1. The middle channel is left out because for a positive c its
	// stretch lies between the other two.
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
	// Quality 1 to 4 selects FXAA presets 10, 12, 29 and 39. The preset is compiled into the
	// shader, so a change of quality needs a new shader, not just another uniform.
	const int preset = quality == 2 ? 12 : quality == 3 ? 29 : quality == 4 ? 39 : 10;
	FString text;
	text.Format("#define FXAA_QUALITY__PRESET %i\n#define FXAA_GATHER4_ALPHA %i\n", preset, 1);
	return text;
}

void PPFxaaPass::CreateShaders()
{
	// The shaders are assigned anew only when the quality differs from the one they were built
	// with. Render returns before this call at quality 0, so switching FXAA off and back on at the
	// same quality keeps them.
	if (LastQuality == *gl_fxaa) return;
	LumaShader = PPShader("shaders/pp/fxaa.fp", "#define FXAA_LUMA_PASS\n", {});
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
	// One texel's size in picture coordinates, in the first two of the four floats that the
	// shader's field offsets 0, 8 and 12 describe. An empty side gives 1 instead of a division by
	// zero.
	const float block[4] = {viewport.width > 0 ? 1.0f / float(viewport.width) : 1.0f,
	                        viewport.height > 0 ? 1.0f / float(viewport.height) : 1.0f, 0.0f, 0.0f};
	state->Shader = &Shader;
	state->SetUniforms(block, sizeof(block));
	// No Reset lies between the two draws, so viewport, output and blend carry over from the luma
	// draw. The input is set again to change its filter from nearest to linear.
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->Draw();
	state->PopGroup();
}

// The order matters, because each pass works on the picture the earlier ones left: colours are
// mapped first, then the lens bends the result, then edges are smoothed, and custom shaders aimed
// at "scene" see the finished picture.
void PPChain::RenderStage2(PPRenderState *state, const IntRect &viewport, int fixedColormap, float flash,
                           const IntRect &scene)
{
	Tonemap.Render(state, viewport);
	Colormap.Render(state, viewport, fixedColormap, flash);
	Lens.Render(state, viewport);
	Fxaa.Render(state, viewport);
	CustomShaders.RunTarget(state, "scene", scene, viewport.width, viewport.height);
}

// Repeats each pass's own condition for running, so the caller can learn beforehand whether the
// stage draws at all. A pass added to RenderStage2, or a changed condition in one, must be matched
// here.
bool PPChain::Stage2Runs(int fixedColormap, float flash)
{
	return Tonemap.OperatorShader(*gl_tonemap) != nullptr || PPColormapPass::Runs(fixedColormap, flash) ||
	       *gl_lens || *gl_fxaa != 0 || CustomShaders.RunsTarget("scene");
}

void PPExposurePass::UpdateTextures(int width, int height)
{
	const int w0 = std::max(1, width / 2), h0 = std::max(1, height / 2);
	// The first step's size identifies the whole chain, since every later size follows from it.
	// Widths 8 and 9 both give a first step of 4 and can share their textures.
	if (!Steps.empty() && Steps[0]->Viewport.width == w0 && Steps[0]->Viewport.height == h0) return;
	Steps.clear();
	// Each step halves the one before, rounding down but not below 1, and the chain ends on a
	// single texel. A picture of 8 x 4 gives 4 x 2, 2 x 1 and 1 x 1.
	for (;;)
	{
		const int w = std::max(1, width / 2), h = std::max(1, height / 2);
		auto step = std::make_unique<Step>();
		step->Viewport = {0, 0, w, h};
		step->Texture = PPTexture(w, h, PPPixelFormat::R32Float);
		Steps.push_back(std::move(step));
		if (width < 4 && height < 4) break;
		width = w;
		height = h;
	}
	// After a rebuild the next result must overwrite the camera texture instead of being blended
	// into a value from the old size.
	FirstFrame = true;
}

namespace
{
	// Scale and offset that take TexCoord over a whole picture of width x height to the 3D view's
	// part of it; the whole picture without one.
	void SceneScaleOffset(const IntRect *scene, int width, int height, float out[4])
	{
		if (scene == nullptr || scene->width < 1 || scene->height < 1 || width < 1 || height < 1)
		{
			out[0] = out[1] = 1.0f;
			out[2] = out[3] = 0.0f;
			return;
		}
		// A 640 x 400 view at (0, 80) in a 640 x 480 picture gives the scales 1 and 0.833 and the
		// offsets 0 and 0.167, so coordinates from 0 to 1 cover just the view.
		out[0] = float(scene->width) / float(width);
		out[1] = float(scene->height) / float(height);
		out[2] = float(scene->x) / float(width);
		out[3] = float(scene->y) / float(height);
	}
} // namespace

// Shrinks the view's picture step by step to one texel and turns that average into the exposure in
// CameraTexture, which PPChain hands to the bloom. It depends on gl_bloom alone, so it also runs
// in frames where the bloom skips itself for a colormap or an occlusion debug view.
void PPExposurePass::Render(PPRenderState *state, int width, int height, const IntRect *scene)
{
	if (!*gl_bloom) return;
	state->PushGroup("exposure");
	UpdateTextures(width, height);
	float extract[4];
	SceneScaleOffset(scene, width, height, extract);
	state->Reset();
	state->Shader = &ExtractShader;
	state->SetUniforms(extract, sizeof(extract));
	state->Viewport = Steps[0]->Viewport;
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::OwnTexture, &Steps[0]->Texture);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	for (size_t i = 1; i < Steps.size(); i++)
	{
		state->Shader = &AverageShader;
		// The steps share one state without a Reset, so the extract pass's block has to be removed
		// by hand before the averaging shader draws.
		state->ClearUniforms();
		state->Viewport = Steps[i]->Viewport;
		state->SetInput(0, PPImageKind::OwnTexture, &Steps[i - 1]->Texture, PPSampleFilter::Linear,
		                PPSampleWrap::Clamp);
		state->SetOutput(PPImageKind::OwnTexture, &Steps[i]->Texture);
		state->Draw();
	}
	const float combine[4] = {*gl_exposure_base, *gl_exposure_min, *gl_exposure_scale, *gl_exposure_speed};
	state->Shader = &CombineShader;
	state->SetUniforms(combine, sizeof(combine));
	state->Viewport = {0, 0, 1, 1};
	state->SetInput(0, PPImageKind::OwnTexture, &Steps.back()->Texture, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::OwnTexture, &CameraTexture);
	// Later frames blend into the value kept in CameraTexture, so the exposure drifts towards the
	// new brightness over several frames. The first frame has no usable value and replaces it
	// outright.
	state->SetBlend(FirstFrame ? PPBlendOpaque : PPBlendAlpha);
	state->Draw();
	state->PopGroup();
	FirstFrame = false;
}

// The factor in front is the same for every x, so it cancels when GaussianWeights divides by the
// total; only the exponent shapes the blur. The amount must be above zero, which both callers see
// to.
float PPBloomPass::Gaussian(float x, float amount)
{
	const float pi = 3.14159265358979323846f;
	return 1.0f / std::sqrt(2.0f * pi * amount) * std::exp(-(x * x) / (2.0f * amount * amount));
}

// Weights go centre first, then in pairs of equal distance: for a count of 7 the distances are 0,
// 1, 1, 2, 2, 3, 3. The count must be odd, as an even one would write one element past it.
void PPBloomPass::GaussianWeights(int count, float amount, float *weights)
{
	weights[0] = Gaussian(0.0f, amount);
	float total = weights[0];
	for (int i = 0; i < count / 2; i++)
	{
		const float g = Gaussian(float(i + 1), amount);
		weights[2 * i + 1] = g;
		weights[2 * i + 2] = g;
		total += 2.0f * g;
	}
	// Dividing by the total makes the weights sum to 1, so blurring spreads light without making
	// the picture brighter or darker.
	for (int i = 0; i < count; i++)
		weights[i] /= total;
}

std::vector<PPUniformField> PPBloomPass::BlurFields()
{
	static const char *const names[8] = {"SampleWeights0", "SampleWeights1", "SampleWeights2",
	                                     "SampleWeights3", "SampleWeights4", "SampleWeights5",
	                                     "SampleWeights6", "SampleWeights7"};
	std::vector<PPUniformField> fields;
	// Eight separate floats, four bytes apart, match the plain float[8] that BlurOnce uploads. The
	// blur uses seven weights, and the eighth stays at the zero its callers initialise it to.
	for (int i = 0; i < 8; i++)
		fields.push_back({names[i], PPUniformKind::Float, uint64_t(i * 4)});
	return fields;
}

void PPBloomPass::UpdateTextures(int width, int height)
{
	if (width == LastWidth && height == LastHeight) return;
	// The size is halved once before the loop and again for each level, so level 0 is already a
	// quarter of the picture. 1920 x 1080 gives 480 x 270, 240 x 135, 120 x 68 and 60 x 34.
	// Rounding up keeps small pictures from reaching a size of 0.
	int w = (width + 1) / 2, h = (height + 1) / 2;
	for (Level &level : Levels)
	{
		w = (w + 1) / 2;
		h = (h + 1) / 2;
		level.Viewport = {0, 0, w, h};
		level.Primary = PPTexture(w, h, PPPixelFormat::Rgba16Float);
		level.Scratch = PPTexture(w, h, PPPixelFormat::Rgba16Float);
	}
	LastWidth = width;
	LastHeight = height;
}

void PPBloomPass::BlurOnce(PPRenderState *state, const float weights[8], PPTexture *input, PPTexture *output,
                           const IntRect &viewport, bool vertical)
{
	state->Reset();
	state->Shader = vertical ? &BlurVerticalShader : &BlurHorizontalShader;
	state->SetUniforms(weights, 8 * sizeof(float));
	state->Viewport = viewport;
	state->SetInput(0, PPImageKind::OwnTexture, input, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::OwnTexture, output);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
}

// A draw cannot read the texture it writes, so the horizontal pass goes to Scratch and the
// vertical one comes back. The result ends in Primary, where CombineLevels and the final draw look
// for it.
void PPBloomPass::BlurLevel(PPRenderState *state, const float weights[8], int level)
{
	Level &l = Levels[level];
	BlurOnce(state, weights, &l.Primary, &l.Scratch, l.Viewport, false);
	BlurOnce(state, weights, &l.Scratch, &l.Primary, l.Viewport, true);
}

// Redraws one level's picture at another level's size. The blend is opaque, so the target's former
// content is replaced both on the way down and on the way back up.
void PPBloomPass::CombineLevels(PPRenderState *state, int from, int to)
{
	state->Reset();
	state->Shader = &CombineShader;
	state->Viewport = Levels[to].Viewport;
	state->SetInput(0, PPImageKind::OwnTexture, &Levels[from].Primary, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::OwnTexture, &Levels[to].Primary);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
}

// Takes the bright parts into level 0, blurs and shrinks them down to level 3, then blurs and
// enlarges them back. The small levels make seven samples reach far across the picture. The
// exposure texture must already be filled, so the exposure pass has to run first.
void PPBloomPass::Render(PPRenderState *state, int width, int height, int fixedColormap, PPTexture *exposure,
                         const IntRect *scene)
{
	// The occlusion's debug views show the occlusion alone: no glow over them.
	if (!*gl_bloom || fixedColormap != 0 || *gl_ssao_debug != 0 || width < 1 || height < 1) return;
	state->PushGroup("bloom");
	UpdateTextures(width, height);
	float extract[4];
	SceneScaleOffset(scene, width, height, extract);
	state->Reset();
	state->Shader = &ExtractShader;
	state->SetUniforms(extract, sizeof(extract));
	state->Viewport = Levels[0].Viewport;
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetInput(1, PPImageKind::OwnTexture, exposure, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::OwnTexture, &Levels[0].Primary);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	float weights[8] = {};
	GaussianWeights(7, *gl_bloom_amount, weights);
	for (int i = 0; i < 3; i++)
	{
		BlurLevel(state, weights, i);
		CombineLevels(state, i, i + 1);
	}
	for (int i = 3; i > 0; i--)
	{
		BlurLevel(state, weights, i);
		CombineLevels(state, i, i - 1);
	}
	BlurLevel(state, weights, 0);
	state->Reset();
	state->Shader = &CombineShader;
	const bool part = scene != nullptr && scene->width > 0 && scene->height > 0;
	// The glow is added onto the current picture itself and only inside the 3D view, so a status
	// bar beside the view stays as it was. Without a usable view the whole picture is drawn.
	state->Viewport = part ? *scene : IntRect{0, 0, width, height};
	state->SetInput(0, PPImageKind::OwnTexture, &Levels[0].Primary, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::CurrentPipelineImage);
	state->SetBlend(PPBlendAdditive);
	state->Draw();
	state->PopGroup();
}

// Lays out the uniform block and writes the GLSL declarations from the definition. The definition
// is kept by pointer and read again at every draw, so it must outlive the instance; Rebuild
// watches over that.
PPCustomShaderInstance::PPCustomShaderInstance(PPCustomShaderDef *definition) : Definition(definition)
{
	{
		TMapIterator<FString, PostProcessUniformValue> it(definition->uniforms.Map);
		TMapIterator<FString, PostProcessUniformValue>::Pair *pair;
		while (it.Next(pair))
		{
			// The type numbers here and in FillUniformBlock must agree. Any other number gets no
			// field, and FillUniformBlock then skips it because FieldOffsets has no entry for its
			// name.
			switch (pair->Value.Type)
			{
			case 1:
				AppendField(pair->Key, PPUniformKind::Int, 4, 4);
				break;
			case 2:
				AppendField(pair->Key, PPUniformKind::Float, 4, 4);
				break;
			case 3:
				AppendField(pair->Key, PPUniformKind::Vec2, 8, 8);
				break;
			case 4:
				// A vec3 holds 12 bytes but is aligned to 16, as the std140 layout asks, so it is
				// the one type here whose size and alignment differ.
				AppendField(pair->Key, PPUniformKind::Vec3, 12, 16);
				break;
			default:
				break;
			}
		}
	}
	// The block is rounded up to a multiple of 16 bytes: 20 becomes 32, and a shader without
	// uniforms keeps 0.
	UniformBlockSize = int32_t((Offset + 15) / 16 * 16);
	FString declarations = "layout(binding=0) uniform sampler2D InputTexture;\n";
	{
		TMapIterator<FString, FString> it(definition->textures);
		TMapIterator<FString, FString>::Pair *pair;
		// Binding 0 is the picture, so the user's textures count from 1. SetTextures walks the
		// same map from the same number, and both must change together.
		int binding = 1;
		while (it.Next(pair))
		{
			FString line;
			line.Format("layout(binding=%d) uniform sampler2D %s;\n", binding++, pair->Key.GetText());
			declarations += line;
		}
	}
	// GLSL for Vulkan demands explicit locations on stage inputs and outputs, which the plain
	// declarations of the other branch leave out.
	if (RenderDevice != nullptr && RenderDevice->IsVulkan())
		declarations += "layout(location=0) in vec2 TexCoord;\nlayout(location=0) out vec4 FragColor;\n";
	else
		declarations += "in vec2 TexCoord;\nout vec4 FragColor;\n";
	Shader = PPShader(definition->shaderPath, declarations, Fields, 330);
	std::shared_ptr<uint8_t[]> clear(new uint8_t[4]{0, 0, 0, 0});
	MissingTexture = PPTexture(1, 1, PPPixelFormat::Rgba8, std::move(clear));
}

void PPCustomShaderInstance::AppendField(const FString &name, PPUniformKind kind, size_t size,
                                         size_t alignment)
{
	// Rounds up to the field's alignment. A float, a vec3 and a float land at 0, 16 and 32: the
	// vec3 ends at 28, its padding fills 28 to 31, and the final 36 bytes become a block of 48.
	Offset = (Offset + alignment - 1) / alignment * alignment;
	FieldOffsets[name.GetText()] = Offset;
	FieldNames.push_back(name.GetText());
	Fields.push_back({FieldNames.back().c_str(), kind, uint64_t(Offset)});
	Offset += size;
	if (size != alignment)
	{
		// The padding is named after its field, so two vec3 uniforms do not declare the same name
		// twice.
		FieldNames.push_back(std::string(name.GetText()) + "_F39350FF12DE_padding");
		Fields.push_back({FieldNames.back().c_str(), PPUniformKind::Float, uint64_t(Offset)});
		Offset += alignment - size;
	}
}

void PPCustomShaderInstance::SetTextures(PPRenderState *state, PPTexture *input)
{
	state->SetInput(0, input != nullptr ? PPImageKind::OwnTexture : PPImageKind::CurrentPipelineImage, input,
	                PPSampleFilter::Linear, PPSampleWrap::Clamp);
	// The inputs keep the bindings the declarations gave, in the same order: a texture that
	// cannot be had reads as clear black at its own binding, and the later ones keep theirs.
	int index = 1;
	TMapIterator<FString, FString> it(Definition->textures);
	TMapIterator<FString, FString>::Pair *pair;
	while (it.Next(pair))
	{
		FGameTexture *tex = TexMan.GetGameTexture(
		    TexMan.CheckForTexture(pair->Value.GetText(), ETextureUse::Any, TEXMAN_TryAnyType));
		PPTexture *input = &MissingTexture;
		if (tex != nullptr && tex->UseType != ETextureUse::Null && tex->GetTexture() != nullptr)
			input = CachedTexture(tex);
		state->SetInput(index++, PPImageKind::OwnTexture, input, PPSampleFilter::Linear,
		                PPSampleWrap::Repeat);
	}
}

PPTexture *PPCustomShaderInstance::CachedTexture(FGameTexture *tex)
{
	// Indexing creates an empty entry on the first request, which the test below then fills. The
	// pixels are converted once for each texture and instance, and later draws reuse them.
	std::unique_ptr<PPTexture> &cached = TextureCache[tex];
	if (!cached)
	{
		FUploadBuffer buffer = tex->GetTexture()->CreateTexBuffer(0, 0);
		const size_t count = size_t(std::max(buffer.Width, 0)) * size_t(std::max(buffer.Height, 0));
		std::shared_ptr<uint8_t[]> pixels(new uint8_t[std::max<size_t>(count, 1) * 4]);
		const uint8_t *from = buffer.Buffer;
		for (size_t i = 0; i < count && from != nullptr; i++)
		{
			// Blue, green, red, alpha in the buffer; red first in the texture.
			pixels[i * 4 + 0] = from[i * 4 + 2];
			pixels[i * 4 + 1] = from[i * 4 + 1];
			pixels[i * 4 + 2] = from[i * 4 + 0];
			pixels[i * 4 + 3] = from[i * 4 + 3];
		}
		cached =
		    std::make_unique<PPTexture>(buffer.Width, buffer.Height, PPPixelFormat::Rgba8, std::move(pixels));
	}
	// A picture without texels has no image to make.
	return cached->Width > 0 && cached->Height > 0 ? cached.get() : &MissingTexture;
}

void PPCustomShaderInstance::FillUniformBlock(PPRenderState *state)
{
	// The block is filled from the definition at each draw, so changed uniform values take effect
	// at the next one. It starts zeroed, which also clears the gaps and the padding.
	std::vector<uint8_t> block(size_t(UniformBlockSize), 0);
	TMapIterator<FString, PostProcessUniformValue> it(Definition->uniforms.Map);
	TMapIterator<FString, PostProcessUniformValue>::Pair *pair;
	while (it.Next(pair))
	{
		auto found = FieldOffsets.find(pair->Key.GetText());
		if (found == FieldOffsets.end()) continue;
		uint8_t *at = block.data() + found->second;
		const double *v = pair->Value.Values;
		const float f[3] = {float(v[0]), float(v[1]), float(v[2])};
		switch (pair->Value.Type)
		{
		case 1:
		{
			// The values are kept as doubles, and an integer uniform drops the fraction: 2.9 is
			// sent as 2.
			const int32_t i = int32_t(v[0]);
			memcpy(at, &i, 4);
			break;
		}
		case 2:
			memcpy(at, f, 4);
			break;
		case 3:
			memcpy(at, f, 8);
			break;
		case 4:
			memcpy(at, f, 12);
			break;
		default:
			break;
		}
	}
	state->SetUniforms(block.data(), block.size());
}

void PPCustomShaderInstance::DrawPass(PPRenderState *state, const IntRect &viewport, PPTexture *input,
                                      PPTexture *output)
{
	state->PushGroup(Definition->name);
	state->Reset();
	state->Shader = &Shader;
	state->Viewport = viewport;
	// Without an output of its own the pass writes the next pipeline image, and SetTextures reads
	// the current one when no input is given. RunTarget hands over its own image pair when the
	// view is only part of the picture.
	state->SetOutput(output != nullptr ? PPImageKind::OwnTexture : PPImageKind::NextPipelineImage, output);
	state->SetBlend(PPBlendOpaque);
	SetTextures(state, input);
	FillUniformBlock(state);
	state->Draw();
	state->PopGroup();
}

void PPCustomShaderList::Rebuild()
{
	// The instances point into the definitions: a list refilled in other storage or with other
	// lumps is built again, not only one of another length.
	bool same = Instances.size() == ppCustomShaderDefs.Size();
	for (size_t i = 0; same && i < Instances.size(); i++)
		same = Instances[i]->Definition == &ppCustomShaderDefs[unsigned(i)] &&
		       Instances[i]->Shader.FragmentLump.Compare(
		           ppCustomShaderDefs[unsigned(i)].shaderPath.GetText()) == 0;
	// The comparison above looks only at the stored address and the instance's own lump name, and
	// does not follow the old definition pointer, which may no longer be valid.
	if (same) return;
	// Rebuilding discards the instances' shaders and cached textures as well, so it costs far more
	// than the comparison that avoids it.
	Instances.clear();
	for (PPCustomShaderDef &definition : ppCustomShaderDefs)
		Instances.push_back(std::make_unique<PPCustomShaderInstance>(&definition));
}

bool PPCustomShaderList::RunsTarget(const char *target)
{
	if (!*gl_custompost) return false;
	// The list has to be brought up to date before the loop follows any Definition pointer.
	// RunTarget relies on this call too and does not rebuild by itself.
	Rebuild();
	for (auto &instance : Instances)
		if (instance->Definition->enabled && instance->Definition->target.Compare(target) == 0) return true;
	return false;
}

void PPCustomShaderList::RunTarget(PPRenderState *state, const char *target, const IntRect &scene, int width,
                                   int height)
{
	if (!RunsTarget(target) || width < 1 || height < 1) return;
	auto runs = [&](const PPCustomShaderInstance &instance)
	{ return instance.Definition->enabled && instance.Definition->target.Compare(target) == 0; };
	// The view's rectangle; its projection may reach past the picture's edges (beside a status
	// bar it is centred on the view above the bar), where the copies clamp and the scissor cuts.
	const IntRect view = scene;
	// When the view is the whole picture, or there is none, the shaders draw straight through the
	// pipeline's images and the copies in and out are saved.
	if (view.width < 1 || view.height < 1 ||
	    (view.x == 0 && view.y == 0 && view.width == width && view.height == height))
	{
		for (auto &instance : Instances)
			if (runs(*instance)) instance->DrawPass(state, IntRect{0, 0, width, height});
		return;
	}
	for (PPTexture &image : ViewImages)
		if (image.Width != view.width || image.Height != view.height)
			image = PPTexture(view.width, view.height, PPPixelFormat::Rgba16Float);
	const IntRect whole = {0, 0, view.width, view.height};
	float in[4];
	SceneScaleOffset(&view, width, height, in);
	CopyRegion(state, PPImageKind::CurrentPipelineImage, nullptr, in, whole, PPImageKind::OwnTexture,
	           &ViewImages[0]);
	int current = 0;
	for (auto &instance : Instances)
		if (runs(*instance))
		{
			// The two images swap roles after each shader. Three shaders draw 0 to 1, 1 to 0 and 0
			// to 1, and current then names the image with the last result.
			instance->DrawPass(state, whole, &ViewImages[current], &ViewImages[1 - current]);
			current = 1 - current;
		}
	// Scale 1 and offset 0 read the working image in full; the viewport puts it back at the view's
	// place, and the picture around it stays.
	const float out[4] = {1.0f, 1.0f, 0.0f, 0.0f};
	CopyRegion(state, PPImageKind::OwnTexture, &ViewImages[current], out, view,
	           PPImageKind::CurrentPipelineImage, nullptr);
}

void PPCustomShaderList::CopyRegion(PPRenderState *state, PPImageKind fromKind, PPTexture *from,
                                    const float scaleOffset[4], const IntRect &viewport, PPImageKind toKind,
                                    PPTexture *to)
{
	state->Reset();
	state->Shader = &RegionShader;
	state->SetUniforms(scaleOffset, 4 * sizeof(float));
	state->Viewport = viewport;
	// The copies in and out keep the view's size, so the nearest filter carries texels over
	// without softening them.
	state->SetInput(0, fromKind, from, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetOutput(toKind, to);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
}

// Blurs the whole picture with the bloom's own levels and shaders, but without extracting bright
// parts, and goes down only to level 2. It shares the levels with Render, so neither may expect to
// find its picture there later.
void PPBloomPass::RenderMenuBlur(PPRenderState *state, int width, int height, float amount)
{
	if (width < 1 || height < 1) return;
	UpdateTextures(width, height);
	const float blur = *gl_menu_blur >= 0.0f ? float(*gl_menu_blur) : amount;
	if (blur <= 0.0f) return;
	state->PushGroup("blur");
	state->Reset();
	// The combine shader serves as a plain resize here, bringing the picture down to level 0.
	state->Shader = &CombineShader;
	state->Viewport = Levels[0].Viewport;
	state->SetInput(0, PPImageKind::CurrentPipelineImage, nullptr, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::OwnTexture, &Levels[0].Primary);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	float weights[8] = {};
	GaussianWeights(7, blur, weights);
	for (int i = 0; i < 2; i++)
	{
		BlurLevel(state, weights, i);
		CombineLevels(state, i, i + 1);
	}
	for (int i = 2; i > 0; i--)
	{
		BlurLevel(state, weights, i);
		CombineLevels(state, i, i - 1);
	}
	BlurLevel(state, weights, 0);
	state->Reset();
	state->Shader = &CombineShader;
	state->Viewport = {0, 0, width, height};
	state->SetInput(0, PPImageKind::OwnTexture, &Levels[0].Primary, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::CurrentPipelineImage);
	// The blurred picture replaces the sharp one, where the bloom adds its glow on top.
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}

// The exposure is measured before the "beforebloom" shaders change the picture, while the bloom
// extracts from what they leave. The exposure must also come before the bloom because it fills the
// camera texture passed on the last line.
void PPChain::RenderStage1(PPRenderState *state, int fixedColormap, int width, int height,
                           const IntRect &scene)
{
	Exposure.Render(state, width, height, &scene);
	CustomShaders.RunTarget(state, "beforebloom", scene, width, height);
	Bloom.Render(state, width, height, fixedColormap, &Exposure.CameraTexture, &scene);
}

// ---- linear depth and ambient occlusion ----

CUSTOM_CVAR(Int, gl_ssao, 0, CVF_Archive | CVF_GlobalConfig, "")
{
	if (self < 0 || self > 3) self = 0;
}
CVAR(Float, gl_ssao_strength, 0.7f, CVF_Archive | CVF_GlobalConfig, "");
CUSTOM_CVAR(Int, gl_ssao_portals, 1, CVF_Archive | CVF_GlobalConfig, "")
{
	if (self < 0) self = 0;
}
CVAR(Int, gl_ssao_debug, 0, 0, "");
CVAR(Float, gl_ssao_bias, 0.2f, 0, "");
CVAR(Float, gl_ssao_radius, 80.0f, 0, "");
CUSTOM_CVAR(Float, gl_ssao_blur, 16.0f, 0, "")
{
	// MakeAmbientUniforms does not use this value, but the occlusion's Render divides by it, so it
	// has to stay above zero.
	if (self < 0.1f) self = 0.1f;
}
CUSTOM_CVAR(Float, gl_ssao_exponent, 1.8f, 0, "")
{
	if (self < 0.1f) self = 0.1f;
}
CVAR(Bool, gl_shownormals, false, 0, "");

std::vector<PPUniformField> PPLinearDepthPass::Fields()
{
	// Names, types and offsets must follow the Uniforms structure member by member. The three
	// padding floats take the bytes from 20 to 31, so that Scale starts at 32 and the block ends
	// at 48.
	return {{"SampleIndex", PPUniformKind::Int, 0},
	        {"LinearizeDepthA", PPUniformKind::Float, 4},
	        {"LinearizeDepthB", PPUniformKind::Float, 8},
	        {"InverseDepthRangeA", PPUniformKind::Float, 12},
	        {"InverseDepthRangeB", PPUniformKind::Float, 16},
	        {"Padding0", PPUniformKind::Float, 20},
	        {"Padding1", PPUniformKind::Float, 24},
	        {"Padding2", PPUniformKind::Float, 28},
	        {"Scale", PPUniformKind::Vec2, 32},
	        {"Offset", PPUniformKind::Vec2, 40}};
}

PPLinearDepthPass::Uniforms PPLinearDepthPass::MakeUniforms()
{
	// The scene projection's planes: the distance is 1 / (A d + B) for a window depth d.
	constexpr float zNear = 5.0f, zFar = 65536.0f;
	Uniforms u = {};
	u.SampleIndex = 0;
	// With these values depth 0 gives 1 / 0.2 = 5, the near plane, and depth 1 gives 65536, the
	// far one. Depth 0.5 is already only about 10 units away. Both planes must match the scene's
	// projection.
	u.LinearizeDepthA = 1.0f / zFar - 1.0f / zNear;
	u.LinearizeDepthB = 1.0f / zNear;
	u.InverseDepthRangeA = 1.0f;
	u.InverseDepthRangeB = 0.0f;
	// The scene fills the render buffers' images from their corner, as the bloom reads them.
	u.Scale[0] = u.Scale[1] = 1.0f;
	u.Offset[0] = u.Offset[1] = 0.0f;
	return u;
}

void PPLinearDepthPass::Render(PPRenderState *state, int width, int height)
{
	if (width < 1 || height < 1) return;
	static_assert(sizeof(Uniforms) == 48);
	const Uniforms u = MakeUniforms();
	state->PushGroup("lineardepth");
	state->Reset();
	// A multisampled depth image needs another sampler type in GLSL, hence a shader of its own
	// once the scene has more than one sample.
	state->Shader = state->SceneSamples > 1 ? &MultisampleShader : &Shader;
	state->SetUniforms(&u, sizeof(u));
	state->Viewport = {0, 0, width, height};
	state->SetInput(0, PPImageKind::SceneDepth, nullptr, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetInput(1, PPImageKind::SceneColor, nullptr, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::SceneLinearDepth);
	state->SetBlend(PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}

namespace
{
	std::vector<PPUniformField> AmbientFields()
	{
		return {{"UVToViewA", PPUniformKind::Vec2, 0},
		        {"UVToViewB", PPUniformKind::Vec2, 8},
		        {"InvFullResolution", PPUniformKind::Vec2, 16},
		        {"NDotVBias", PPUniformKind::Float, 24},
		        {"NegInvR2", PPUniformKind::Float, 28},
		        {"RadiusToScreen", PPUniformKind::Float, 32},
		        {"AOMultiplier", PPUniformKind::Float, 36},
		        {"AOStrength", PPUniformKind::Float, 40},
		        {"SampleIndex", PPUniformKind::Int, 44},
		        {"Padding0", PPUniformKind::Float, 48},
		        {"Padding1", PPUniformKind::Float, 52},
		        {"Scale", PPUniformKind::Vec2, 56},
		        {"Offset", PPUniformKind::Vec2, 64}};
	}
	std::vector<PPUniformField> DepthBlurFields()
	{
		return {{"BlurSharpness", PPUniformKind::Float, 0},
		        {"PowExponent", PPUniformKind::Float, 4},
		        {"Padding0", PPUniformKind::Float, 8},
		        {"Padding1", PPUniformKind::Float, 12}};
	}
	std::vector<PPUniformField> CombineFields()
	{
		return {{"SampleCount", PPUniformKind::Int, 0}, {"DebugMode", PPUniformKind::Int, 4},
		        {"Padding1", PPUniformKind::Int, 8},    {"Padding2", PPUniformKind::Int, 12},
		        {"Scale", PPUniformKind::Vec2, 16},     {"Offset", PPUniformKind::Vec2, 24}};
	}
} // namespace

PPAmbientOcclusion::PPAmbientOcclusion()
{
	// Fixed turns, the same on every run: the generator is seeded alike each time and draws its
	// reals from two words each.
	std::mt19937 generator(1337);
	// Two 32-bit words form one 64-bit fraction, the first word being the low half. Separate
	// statements fix which word is drawn first. Rounding can bring the quotient up to 1, which is
	// moved just below so that the range stays from 0 up to but not including 1.
	auto real = [&]
	{
		const double a = double(generator());
		const double b = double(generator());
		const double r = (a + b * 4294967296.0) / 18446744073709551616.0;
		return r < 1.0 ? r : std::nextafter(1.0, 0.0);
	};
	// Maps -1 to 1 onto signed 16-bit texels, cutting off towards zero: 1 gives 32767 and 0.5
	// gives 16383.
	auto snorm = [](double v)
	{
		const double scaled = std::trunc(v * 32767.0);
		return int16_t(std::clamp(scaled, -32768.0, 32767.0));
	};
	// One tile for each quality, with the direction counts that CreateShaders compiles in; the two
	// lists must stay in step.
	const int directions[3] = {2, 4, 8};
	for (int t = 0; t < 3; t++)
	{
		std::shared_ptr<uint8_t[]> pixels(new uint8_t[16 * 8]);
		for (int i = 0; i < 16; i++)
		{
			const double r0 = real(), r1 = real(), r2 = real();
			// A turn covers only the gap between two neighbouring directions, since turning
			// further repeats the same star. With 4 directions it stays below a quarter circle.
			const double angle = r0 * 2.0 * M_PI / directions[t];
			const int16_t texel[4] = {snorm(std::cos(angle)), snorm(std::sin(angle)), snorm(r1), snorm(r2)};
			memcpy(&pixels[size_t(i) * 8], texel, sizeof(texel));
		}
		RandomTextures[t] = PPTexture(4, 4, PPPixelFormat::Rgba16Snorm, pixels);
	}
}

void PPAmbientOcclusion::CreateShaders()
{
	if (*gl_ssao == CurrentQuality) return;
	const int quality = *gl_ssao;
	// Quality 0 also gets 2 directions: the normals' view can run with the occlusion switched off,
	// and Render then clamps its tile index to 0, the tile made for 2.
	const int directions = quality == 2 ? 4 : quality == 3 ? 8 : 2;
	const int steps = 4;
	FString defines;
	// The counts are written with ".0" so that the shader reads them as floats; quality 3 gives
	// "8.0" directions.
	defines.Format(
	    "\n\t\t#define USE_RANDOM_TEXTURE\n\t\t#define RANDOM_TEXTURE_WIDTH 4.0\n\t\t#define NUM_DIRECTIONS "
	    "%d.0\n\t\t#define NUM_STEPS %d.0\n\t",
	    directions, steps);
	FString multisample = defines;
	multisample += "\n#define MULTISAMPLE\n";
	AmbientShader = PPShader("shaders/pp/ssao.fp", defines, AmbientFields());
	AmbientMultisampleShader = PPShader("shaders/pp/ssao.fp", multisample, AmbientFields());
	BlurVerticalShader = PPShader("shaders/pp/depthblur.fp", "#define BLUR_VERTICAL\n", DepthBlurFields());
	BlurHorizontalShader =
	    PPShader("shaders/pp/depthblur.fp", "#define BLUR_HORIZONTAL\n", DepthBlurFields());
	CombineShader = PPShader("shaders/pp/ssaocombine.fp", "", CombineFields());
	CombineMultisampleShader =
	    PPShader("shaders/pp/ssaocombine.fp", "#define MULTISAMPLE\n", CombineFields());
	CurrentQuality = quality;
}

void PPAmbientOcclusion::UpdateTextures(int width, int height)
{
	if (width < 1 || height < 1 || (width == LastWidth && height == LastHeight)) return;
	// The occlusion is computed at half size, rounded up, so 1919 columns become 960. The combine
	// pass enlarges it again with a linear filter.
	AmbientWidth = (width + 1) / 2;
	AmbientHeight = (height + 1) / 2;
	AmbientTexture0 = PPTexture(AmbientWidth, AmbientHeight, PPPixelFormat::Rg16Float);
	AmbientTexture1 = PPTexture(AmbientWidth, AmbientHeight, PPPixelFormat::Rg16Float);
	LastWidth = width;
	LastHeight = height;
}

// Reads AmbientWidth and AmbientHeight, so UpdateTextures must have run for this size. Neither m5
// nor the height may be zero, as both are divisors.
PPAmbientOcclusion::AmbientUniforms PPAmbientOcclusion::MakeAmbientUniforms(int width, int height,
                                                                            float m5) const
{
	static_assert(sizeof(AmbientUniforms) == 72);
	const float r = *gl_ssao_radius;
	AmbientUniforms u = {};
	const float invFocalY = 1.0f / m5;
	const float invFocalX = (float(width) / float(height)) * invFocalY;
	// A picture coordinate becomes a view position at distance 1 as A * uv + B. With m5 = 1 and a
	// picture twice as wide as high, A is 4 and B is -2 across, so 0, 0.5 and 1 give -2, 0 and 2.
	u.UVToViewA[0] = 2.0f * invFocalX;
	u.UVToViewA[1] = 2.0f * invFocalY;
	u.UVToViewB[0] = -invFocalX;
	u.UVToViewB[1] = -invFocalY;
	u.InvFullResolution[0] = 1.0f / float(AmbientWidth);
	u.InvFullResolution[1] = 1.0f / float(AmbientHeight);
	u.NDotVBias = std::clamp(float(*gl_ssao_bias), 0.0f, 1.0f);
	// Stretches what remains above the bias back to the full range: a bias of 0.2 gives 1 / 0.8 =
	// 1.25.
	u.AOMultiplier = u.NDotVBias < 1.0f ? 1.0f / (1.0f - u.NDotVBias) : INFINITY;
	u.NegInvR2 = -1.0f / (r * r);
	// Half the radius in pixels of the half-size image at distance 1. A radius of 80, m5 = 1 and
	// 540 rows give 40 * 540 = 21600; farther away the shader has to divide by the distance.
	u.RadiusToScreen = (r * 0.5f) / invFocalY * float(AmbientHeight);
	u.AOStrength = *gl_ssao_strength;
	u.SampleIndex = 0;
	u.Scale[0] = u.Scale[1] = 1.0f;
	u.Offset[0] = u.Offset[1] = 0.0f;
	return u;
}

// Three stages: occlusion at half size, a blur in two directions, and a full-size draw onto the
// scene colour. It reads the linear depth image, so PPLinearDepthPass has to draw first.
void PPAmbientOcclusion::Render(PPRenderState *state, int width, int height, float m5)
{
	if ((*gl_ssao == 0 && !*gl_shownormals) || width < 1 || height < 1) return;
	CreateShaders();
	UpdateTextures(width, height);
	const AmbientUniforms ambient = MakeAmbientUniforms(width, height, m5);
	const BlurUniforms blur = {1.0f / *gl_ssao_blur, *gl_ssao_exponent, 0.0f, 0.0f};
	static_assert(sizeof(CombineUniforms) == 32);
	// The normals' view is the combine's view of its second input, whatever the occlusion's own
	// debug view: it alone draws that input as it is.
	const int debugMode = *gl_shownormals ? std::max(int(*gl_ssao_debug), 4) : int(*gl_ssao_debug);
	const CombineUniforms combine = {state->SceneSamples, debugMode, 0, 0, {1.0f, 1.0f}, {0.0f, 0.0f}};
	const bool multisample = state->SceneSamples > 1;
	const IntRect ambientViewport = {0, 0, AmbientWidth, AmbientHeight};
	state->PushGroup("ssao");

	state->Reset();
	state->Shader = multisample ? &AmbientMultisampleShader : &AmbientShader;
	state->SetUniforms(&ambient, sizeof(ambient));
	state->Viewport = ambientViewport;
	state->SetInput(0, PPImageKind::SceneLinearDepth, nullptr, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetInput(1, PPImageKind::SceneNormal, nullptr, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetInput(2, PPImageKind::OwnTexture, &RandomTextures[std::clamp(*gl_ssao - 1, 0, 2)],
	                PPSampleFilter::Nearest, PPSampleWrap::Repeat);
	state->SetOutput(PPImageKind::OwnTexture, &AmbientTexture0);
	state->SetBlend(PPBlendOpaque);
	state->Draw();

	// Debug views from 2 up and the normals' view skip the blur. Either way the result lies in
	// AmbientTexture0, because the second blur pass writes back to it, so the combine needs no
	// case for this.
	if (*gl_ssao_debug < 2 && !*gl_shownormals)
	{
		for (int pass = 0; pass < 2; pass++)
		{
			state->Reset();
			state->Shader = pass == 0 ? &BlurHorizontalShader : &BlurVerticalShader;
			state->SetUniforms(&blur, sizeof(blur));
			state->Viewport = ambientViewport;
			state->SetInput(0, PPImageKind::OwnTexture, pass == 0 ? &AmbientTexture0 : &AmbientTexture1,
			                PPSampleFilter::Nearest, PPSampleWrap::Clamp);
			state->SetOutput(PPImageKind::OwnTexture, pass == 0 ? &AmbientTexture1 : &AmbientTexture0);
			state->SetBlend(PPBlendOpaque);
			state->Draw();
		}
	}

	state->Reset();
	state->Shader = multisample ? &CombineMultisampleShader : &CombineShader;
	state->SetUniforms(&combine, sizeof(combine));
	state->Viewport = {0, 0, width, height};
	state->SetInput(0, PPImageKind::OwnTexture, &AmbientTexture0, PPSampleFilter::Linear,
	                PPSampleWrap::Clamp);
	if (*gl_ssao_debug > 3 || *gl_shownormals)
		state->SetInput(1, PPImageKind::SceneNormal, nullptr, PPSampleFilter::Linear, PPSampleWrap::Clamp);
	else
		state->SetInput(1, PPImageKind::SceneFog, nullptr, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
	state->SetOutput(PPImageKind::SceneColor);
	// The normal case darkens the scene by blending over it; any debug view or the normals' view
	// covers the scene completely.
	state->SetBlend(*gl_ssao_debug == 0 && !*gl_shownormals ? PPBlendAlpha : PPBlendOpaque);
	state->Draw();
	state->PopGroup();
}
