// The post-process chain without a graphics interface: shaders (lump, defines, uniform block) and
// textures (size, format, first pixels) whose GPU objects a back end makes on first use, and the
// render state a pass fills for each full-screen draw. The passes themselves follow.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/fstring.h"

// What a back end keeps for one shader or texture; the resource owns it.
class FGameTexture;

class PPShaderBackend
{
public:
	virtual ~PPShaderBackend() = default;
};

class PPTextureBackend
{
public:
	virtual ~PPTextureBackend() = default;
};

class PPResource
{
public:
	virtual ~PPResource() = default;
	// Drops the back end's objects, so that the next use makes them anew.
	virtual void DropBackend() = 0;
};

enum class PPUniformKind : int32_t
{
	Int,
	UInt,
	Float,
	Vec2,
	Vec3,
	Vec4,
	IVec2,
	IVec3,
	IVec4,
	UVec2,
	UVec3,
	UVec4,
	Mat4,
};

// The GLSL type a uniform field is declared with ("int" for a kind outside the list).
const char *PPUniformTypeName(PPUniformKind kind);

struct PPUniformField
{
	const char *Name;
	PPUniformKind Kind;
	uint64_t Offset;
};

class PPShader : public PPResource
{
public:
	PPShader() = default;
	PPShader(const FString &fragmentLump, const FString &defines, std::vector<PPUniformField> fields,
	         int version = 330)
	    : FragmentLump(fragmentLump), Defines(defines), UniformFields(std::move(fields)), Version(version)
	{
	}
	PPShader(PPShader &&other) noexcept { *this = std::move(other); }
	PPShader &operator=(PPShader &&other) noexcept;
	void DropBackend() override { Backend.reset(); }

	FString VertexLump = "shaders/pp/screenquad.vp";
	FString FragmentLump;
	FString Defines;
	std::vector<PPUniformField> UniformFields;
	int32_t Version = 330;
	std::unique_ptr<PPShaderBackend> Backend;
};

enum class PPPixelFormat : int32_t
{
	Rgba8,
	Rgba16Float,
	R32Float,
	Rg16Float,
	Rgba16Snorm,
};

// Bytes per pixel of a format.
int PPPixelSize(PPPixelFormat format);

class PPTexture : public PPResource
{
public:
	PPTexture() = default;
	PPTexture(int width, int height, PPPixelFormat format, std::shared_ptr<uint8_t[]> pixels = nullptr)
	    : Width(width), Height(height), Format(format), Pixels(std::move(pixels))
	{
	}
	// A new size, format or picture: the old GPU image goes with the old back end.
	PPTexture &operator=(PPTexture &&other) noexcept;
	void DropBackend() override { Backend.reset(); }

	int32_t Width = 0;
	int32_t Height = 0;
	PPPixelFormat Format = PPPixelFormat::Rgba8;
	// Width x Height pixels, rows from the top; null for a texture only the GPU writes.
	std::shared_ptr<uint8_t[]> Pixels;
	std::unique_ptr<PPTextureBackend> Backend;
};

enum class PPImageKind : int32_t
{
	CurrentPipelineImage,
	NextPipelineImage,
	OwnTexture,
	SceneColor,
	SceneFog,
	SceneNormal,
	SceneDepth,
	SceneLinearDepth,
	SwapChain,
	Shadowmap,
};

enum class PPSampleFilter : int32_t
{
	Nearest,
	Linear,
};

enum class PPSampleWrap : int32_t
{
	Clamp,
	Repeat,
};

struct PPInputBinding
{
	PPSampleFilter Filter = PPSampleFilter::Nearest;
	PPSampleWrap Wrap = PPSampleWrap::Clamp;
	PPImageKind Kind = PPImageKind::CurrentPipelineImage;
	PPTexture *Texture = nullptr;
};

struct PPOutputTarget
{
	PPImageKind Kind = PPImageKind::NextPipelineImage;
	PPTexture *Texture = nullptr;
};

// The blend styles of the passes: opaque (257), additive and alpha.
constexpr FBlendStyle PPBlendOpaque = {1, 1, 0, 0};
constexpr FBlendStyle PPBlendAdditive = {1, 1, 1, 0};
constexpr FBlendStyle PPBlendAlpha = {1, 2, 3, 0};

class PPRenderState
{
public:
	virtual ~PPRenderState() = default;
	virtual void PushGroup(const FString &name) = 0;
	virtual void PopGroup() = 0;
	// One full-screen draw of the prepared pass; the fields stay as they were.
	virtual void Draw() = 0;

	void Reset();
	void SetInput(int index, PPImageKind kind, PPTexture *texture, PPSampleFilter filter, PPSampleWrap wrap);
	void SetOutput(PPImageKind kind, PPTexture *texture = nullptr)
	{
		Output.Kind = kind;
		Output.Texture = texture;
	}
	void SetUniforms(const void *block, size_t size);
	void ClearUniforms() { UniformData.Clear(); }
	void SetBlend(FBlendStyle style) { Blend = style; }

	PPShader *Shader = nullptr;
	TDynArray<PPInputBinding> Inputs;
	TDynArray<uint8_t> UniformData;
	IntRect Viewport;
	FBlendStyle Blend = {};
	PPOutputTarget Output;
	bool BindLightBuffers = false;
	// How many samples the scene images have, which the back end sets: a device without the
	// count gl_multisample asks for makes its images with fewer, down to one. Reset keeps it.
	int SceneSamples = 1;
};

// The tone map: the high-range picture into the displayable one by the operator `gl_tonemap`
// names (1 Uncharted 2, 2 Hejl-Dawson, 3 Reinhard, 4 linear, 5 palette).
class PPTonemap
{
public:
	// Nothing unless an operator is chosen; the operator's shader reads the current pipeline
	// image and writes the next one over `viewport`.
	void Render(PPRenderState *state, const IntRect &viewport);
	// The palette operator's look-up texture, built from the game palette when that operator is
	// chosen and the texture has no pixels: the 64 x 64 x 64 cells of 6-bit components, cell
	// (r, g, b) at pixel r * 4096 + g * 64 + b, each the nearest palette colour by
	// `gl_paltonemap_powtable` and `gl_paltonemap_reverselookup`.
	void UpdateTextures();
	void ClearPalette() { PaletteTexture = PPTexture(); }
	// The shader of an operator, null for 0 and for values outside 1 to 5.
	PPShader *OperatorShader(int op);

	PPTexture PaletteTexture;
	PPShader LinearShader{"shaders/pp/tonemap.fp", "#define LINEAR\n", {}};
	PPShader ReinhardShader{"shaders/pp/tonemap.fp", "#define REINHARD\n", {}};
	PPShader HejlDawsonShader{"shaders/pp/tonemap.fp", "#define HEJLDAWSON\n", {}};
	PPShader Uncharted2Shader{"shaders/pp/tonemap.fp", "#define UNCHARTED2\n", {}};
	PPShader PaletteShader{"shaders/pp/tonemap.fp", "#define PALETTE\n", {}};
};

// The camera exposure: the picture's brightness reduced to one value by halving steps, kept
// smoothed from frame to frame in a 1 x 1 texture that the bloom reads. Only with `gl_bloom`.
class PPExposurePass
{
public:
	struct Step
	{
		IntRect Viewport;
		PPTexture Texture;
	};
	// The steps for a scene size: each half the one before (rounded down, at least 1), down to
	// 1 x 1; kept while the size stays.
	void UpdateTextures(int width, int height);
	// `scene`, when given, is the 3D view's part of the width x height picture: the measure is
	// of that part alone, not of the black around a smaller view window.
	void Render(PPRenderState *state, int width, int height, const IntRect *scene = nullptr);

	PPTexture CameraTexture{1, 1, PPPixelFormat::R32Float};
	std::vector<std::unique_ptr<Step>> Steps;
	bool FirstFrame = true;
	PPShader ExtractShader{"shaders/pp/exposureextract.fp",
	                       "",
	                       {{"Scale", PPUniformKind::Vec2, 0}, {"Offset", PPUniformKind::Vec2, 8}}};
	PPShader AverageShader{"shaders/pp/exposureaverage.fp", "", {}, 400};
	PPShader CombineShader{"shaders/pp/exposurecombine.fp",
	                       "",
	                       {{"ExposureBase", PPUniformKind::Float, 0},
	                        {"ExposureMin", PPUniformKind::Float, 4},
	                        {"ExposureScale", PPUniformKind::Float, 8},
	                        {"ExposureSpeed", PPUniformKind::Float, 12}}};
};

// The bloom: the bright parts of the picture, blurred down and up a pyramid of four reduced
// levels, added back onto it (`gl_bloom`, `gl_bloom_amount`).
class PPBloomPass
{
public:
	struct Level
	{
		IntRect Viewport;
		PPTexture Primary;
		PPTexture Scratch;
	};
	void UpdateTextures(int width, int height);
	// The glow is drawn from and onto `scene`, the 3D view's part of the picture, when given.
	void Render(PPRenderState *state, int width, int height, int fixedColormap, PPTexture *exposure,
	            const IntRect *scene = nullptr);
	// The picture blurred down and up levels 0 to 2 and put back in its place, behind a menu:
	// by `gl_menu_blur` when that is 0 or more, else by `amount`; nothing for 0 or less.
	void RenderMenuBlur(PPRenderState *state, int width, int height, float amount);
	void BlurOnce(PPRenderState *state, const float weights[8], PPTexture *input, PPTexture *output,
	              const IntRect &viewport, bool vertical);
	static void GaussianWeights(int count, float amount, float *weights);
	static float Gaussian(float x, float amount);

	Level Levels[4];
	int32_t LastWidth = 0;
	int32_t LastHeight = 0;
	PPShader CombineShader{"shaders/pp/bloomcombine.fp", "", {}};
	PPShader ExtractShader{"shaders/pp/bloomextract.fp",
	                       "",
	                       {{"Scale", PPUniformKind::Vec2, 0}, {"Offset", PPUniformKind::Vec2, 8}}};
	PPShader BlurVerticalShader{"shaders/pp/blur.fp", "#define BLUR_VERTICAL\n", BlurFields()};
	PPShader BlurHorizontalShader{"shaders/pp/blur.fp", "#define BLUR_HORIZONTAL\n", BlurFields()};

private:
	static std::vector<PPUniformField> BlurFields();
	void BlurLevel(PPRenderState *state, const float weights[8], int level);
	void CombineLevels(PPRenderState *state, int from, int to);
};

// The view's special colormap (invulnerability and the like) or the flash factor over the
// picture.
class PPColormapPass
{
public:
	// Nothing for colormap 0 or one past the table with a flash of exactly 1.
	void Render(PPRenderState *state, const IntRect &viewport, int fixedColormap, float flash);
	// Whether Render draws for this colormap and flash.
	static bool Runs(int fixedColormap, float flash);

	struct Uniforms
	{
		float FixedColormapStart[4];
		float FixedColormapRange[4];
	};
	PPShader Shader{
	    "shaders/pp/colormap.fp",
	    "",
	    {{"uFixedColormapStart", PPUniformKind::Vec4, 0}, {"uFixedColormapRange", PPUniformKind::Vec4, 16}}};
};

// The radial lens distortion with its colour fringes (`gl_lens`).
class PPLensPass
{
public:
	// The block for a scene of the given aspect: the coefficients of the three channels and the
	// scale that keeps the distorted corners inside the picture.
	struct Uniforms
	{
		float Aspect;
		float Scale;
		float Padding0;
		float Padding1;
		float k[4];
		float kcube[4];
	};
	static Uniforms MakeUniforms(float aspect);
	void Render(PPRenderState *state, const IntRect &viewport);

	PPShader Shader{"shaders/pp/lensdistortion.fp",
	                "",
	                {{"Aspect", PPUniformKind::Float, 0},
	                 {"Scale", PPUniformKind::Float, 4},
	                 {"Padding0", PPUniformKind::Float, 8},
	                 {"Padding1", PPUniformKind::Float, 12},
	                 {"k", PPUniformKind::Vec4, 16},
	                 {"kcube", PPUniformKind::Vec4, 32}}};
};

// Fast approximate anti-aliasing (`gl_fxaa` 1 to 4): a draw that puts each pixel's luma into its
// alpha, then the edge-directed blend.
class PPFxaaPass
{
public:
	void Render(PPRenderState *state, const IntRect &viewport);
	// The shaders for the current `gl_fxaa`, when it differs from the one they were made for.
	void CreateShaders();
	static FString QualityDefines();
	static int MaxVersion() { return 460; }

	PPShader LumaShader;
	PPShader Shader;
	int32_t LastQuality = -1;
};

// A mod's post-process pass from its definition: the uniform block laid out from the
// definition's uniforms, its extra textures, drawn at its hook point from the current pipeline
// image into the next.
class PPCustomShaderInstance
{
public:
	explicit PPCustomShaderInstance(PPCustomShaderDef *definition);
	// One draw over `viewport` from `input` into `output`; a null texture names the current
	// pipeline image for the input and the next one for the output.
	void DrawPass(PPRenderState *state, const IntRect &viewport, PPTexture *input = nullptr,
	              PPTexture *output = nullptr);

	PPCustomShaderDef *Definition;
	PPShader Shader;
	int32_t UniformBlockSize = 0;
	std::vector<PPUniformField> Fields;
	std::map<std::string, size_t> FieldOffsets;

private:
	void AppendField(const FString &name, PPUniformKind kind, size_t size, size_t alignment);
	void SetTextures(PPRenderState *state, PPTexture *input);
	// The definition's texture `tex` as a post-process texture, made at its first use.
	PPTexture *CachedTexture(FGameTexture *tex);
	void FillUniformBlock(PPRenderState *state);

	size_t Offset = 0;
	std::deque<std::string> FieldNames;
	std::map<FGameTexture *, std::unique_ptr<PPTexture>> TextureCache;
	// Bound in place of a texture the definition names that cannot be had: every sampler the
	// declarations give a binding must have an input there, or the draw has none to read.
	PPTexture MissingTexture;
};

class PPCustomShaderList
{
public:
	// Every enabled instance whose hook is `target`, in definition order, while
	// `gl_custompost` is on, over `scene`, the 3D view's part of the width x height picture.
	void RunTarget(PPRenderState *state, const char *target, const IntRect &scene, int width, int height);
	// Whether RunTarget would draw an instance for `target`.
	bool RunsTarget(const char *target);
	// One instance per definition, made anew when their numbers differ.
	void Rebuild();

	std::vector<std::unique_ptr<PPCustomShaderInstance>> Instances;

private:
	// A mod's shader reads its input at TexCoord, which runs 0..1 over the draw: beside a status
	// bar the view's part of the picture is copied into an image of the view's size, the shaders
	// run there, and the result is copied back into that part, leaving the rest as it was.
	void CopyRegion(PPRenderState *state, PPImageKind fromKind, PPTexture *from, const float scaleOffset[4],
	                const IntRect &viewport, PPImageKind toKind, PPTexture *to);
	PPShader RegionShader{"shaders/pp/sceneregion.fp",
	                      "",
	                      {{"Scale", PPUniformKind::Vec2, 0}, {"Offset", PPUniformKind::Vec2, 8}}};
	PPTexture ViewImages[2];
};

// The scene's depth as distance from the eye, after the view's opaque geometry: what ambient
// occlusion measures with.
class PPLinearDepthPass
{
public:
	struct Uniforms
	{
		int32_t SampleIndex;
		float LinearizeDepthA;
		float LinearizeDepthB;
		float InverseDepthRangeA;
		float InverseDepthRangeB;
		float Padding0, Padding1, Padding2;
		float Scale[2];
		float Offset[2];
	};
	// The block for the scene projection's near plane 5 and far plane 65536.
	static Uniforms MakeUniforms();
	void Render(PPRenderState *state, int width, int height);

	PPShader Shader{"shaders/pp/lineardepth.fp", "", Fields()};
	PPShader MultisampleShader{"shaders/pp/lineardepth.fp", "#define MULTISAMPLE\n", Fields()};

private:
	static std::vector<PPUniformField> Fields();
};

// Screen-space ambient occlusion (`gl_ssao` 1 to 3): at half the scene's size from its linear
// depth and normals, blurred with a blur that keeps depth edges, laid over the scene colour.
class PPAmbientOcclusion
{
public:
	PPAmbientOcclusion();
	struct AmbientUniforms
	{
		float UVToViewA[2];
		float UVToViewB[2];
		float InvFullResolution[2];
		float NDotVBias;
		float NegInvR2;
		float RadiusToScreen;
		float AOMultiplier;
		float AOStrength;
		int32_t SampleIndex;
		float Padding0, Padding1;
		float Scale[2];
		float Offset[2];
	};
	struct BlurUniforms
	{
		float BlurSharpness;
		float PowExponent;
		float Padding0, Padding1;
	};
	struct CombineUniforms
	{
		int32_t SampleCount;
		int32_t DebugMode;
		int32_t Padding1, Padding2;
		float Scale[2];
		float Offset[2];
	};
	// The shaders for the current `gl_ssao`, when it differs from the one they were made for.
	void CreateShaders();
	// The occlusion textures for a scene size, half of it rounded up; kept while the size stays.
	void UpdateTextures(int width, int height);
	// m5: the scene projection's vertical scale (1 / tan of half the vertical field of view).
	void Render(PPRenderState *state, int width, int height, float m5);
	AmbientUniforms MakeAmbientUniforms(int width, int height, float m5) const;

	int32_t AmbientWidth = 0, AmbientHeight = 0;
	int32_t CurrentQuality = -1;
	int32_t LastWidth = 0, LastHeight = 0;
	PPShader AmbientShader, AmbientMultisampleShader, BlurVerticalShader, BlurHorizontalShader, CombineShader,
	    CombineMultisampleShader;
	PPTexture AmbientTexture0, AmbientTexture1;
	// The sampling directions' random turns, 4 x 4, for 2, 4 and 8 directions.
	PPTexture RandomTextures[3];
};

// Not part of the picture: the shadow map of the dynamic lights, one row a light slot of
// `gl_shadowmap_quality` texels, each the distance a ray from the light goes before a line of the
// device's shadow-map tree stops it.
class PPShadowMapPass
{
public:
	struct Uniforms
	{
		float ShadowmapQuality;
		int32_t NodesCount;
		float Padding0, Padding1;
	};
	// nodesCount: the nodes of the tree the device's light buffers hold.
	void Render(PPRenderState *state, int nodesCount);

	PPShader Shader{"shaders/pp/shadowmap.fp",
	                "",
	                {{"ShadowmapQuality", PPUniformKind::Float, 0},
	                 {"NodesCount", PPUniformKind::Int, 4},
	                 {"Padding0", PPUniformKind::Float, 8},
	                 {"Padding1", PPUniformKind::Float, 12}}};
};

// The chain's passes, one set for the program.
struct PPChain
{
	// The second stage, after the view's overlay: tone map, colormap, lens, anti-aliasing, each
	// from the current pipeline image into the next one when it runs.
	// `scene` is the 3D view's part of the picture, where the mods' "scene" shaders draw.
	void RenderStage2(PPRenderState *state, const IntRect &viewport, int fixedColormap, float flash,
	                  const IntRect &scene);
	// Whether RenderStage2 would draw any pass: without one, the picture it is handed is the one
	// it leaves.
	bool Stage2Runs(int fixedColormap, float flash);
	// The first stage, before the overlay: the exposure, then the bloom added onto the picture.
	void RenderStage1(PPRenderState *state, int fixedColormap, int width, int height, const IntRect &scene);

	PPBloomPass Bloom;
	PPLensPass Lens;
	PPFxaaPass Fxaa;
	PPExposurePass Exposure;
	PPColormapPass Colormap;
	PPTonemap Tonemap;
	PPCustomShaderList CustomShaders;
	PPLinearDepthPass LinearDepth;
	PPAmbientOcclusion AmbientOcclusion;
	PPShadowMapPass ShadowMapPass;
};
extern PPChain PostChain;
