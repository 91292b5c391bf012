// Shaders built at run time from the resource files' lumps: the version block, the include
// handlers with their guards and depth limit, the 2D/flat scene program and the post-process
// programs (screen quad and present).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/rendering/postprocess.h"
#include "framework/utility/fstring.h"
#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanobjects.h"

class VulkanRenderDevice;

// One scene-shader variant: 16 bytes compared as they stand, so unset bytes stay zero.
struct VkShaderKey
{
	enum : uint32_t
	{
		AlphaTest = 1u << 0,
		Simple2D = 1u << 1,
		TextureModeShift = 2, // 3 bits
		ClampY = 1u << 5,
		Brightmap = 1u << 6,
		Detailmap = 1u << 7,
		Glowmap = 1u << 8,
		GBufferPass = 1u << 9,
		UseShadowmap = 1u << 10,
		UseRaytrace = 1u << 11,
		FogBeforeLights = 1u << 12,
		FogAfterLights = 1u << 13,
		FogRadial = 1u << 14,
		SWLightRadial = 1u << 15,
		SWLightBanded = 1u << 16,
		LightModeShift = 17, // 2 bits
		UseLevelMesh = 1u << 19,
		FogBalls = 1u << 20,
		NoFragmentShader = 1u << 21,
		DepthFadeThreshold = 1u << 22,
		AlphaTestOnly = 1u << 23,
		LightBlendModeShift = 24, // 2 bits
		LightAttenuationMode = 1u << 26,
		// A 2D draw of a paletted software canvas: its texel indexes the palette after it.
		PalettedCanvas = 1u << 27,
		// A burning 2D draw: the picture shows where its material's mask layer is opaque.
		BurnMask = 1u << 28,
		// A model's vertex buffer: frames blended or posed by bones in the vertex stage.
		ModelVertex = 1u << 29,
		// A scene draw given no light list: the light model skips the dynamic lights' code, which
		// a software rasteriser would otherwise run for every pixel under a mask.
		NoDynamicLights = 1u << 30,
		// A scene draw with no light-band planes, no see-through cut and no glowing plane: the
		// program skips the tests and the glow, which would cut or add nothing.
		UncutUnglowed = 1u << 31,
	};
	uint32_t Flags = 0;
	uint32_t Unused = 0;
	int32_t SpecialEffect = -1;
	int32_t EffectState = 0;

	int TextureMode() const { return int((Flags >> TextureModeShift) & 7); }
	bool operator<(const VkShaderKey &o) const;
	bool operator==(const VkShaderKey &o) const;
};
static_assert(sizeof(VkShaderKey) == 16);

// A stage's named sources in the order the compiler takes them.
using VkShaderSources = std::vector<std::pair<FString, FString>>;

// Text assembly without a device (the fuzzer and the variant tests drive it).
namespace VkShaderText
{
	// "#version 460 core" for API 1.2 and later, else 450, and the extensions every scene
	// shader uses.
	FString GetVersionBlock(uint32_t apiVersion, bool rayQuery);
	// A lump of the base archive (resource file 0) only, or (public) there first and then in every
	// resource file; "Unable to load '<name>'" (recoverable) when missing.
	FString LoadPrivateShaderLump(const char *lumpname);
	FString LoadPublicShaderLump(const char *lumpname);
	// The include handlers' text: the lump between a guard made of its name; nesting deeper than
	// 8 is "Too much include recursion!".
	ShaderIncludeResult OnInclude(const FString &headerName, size_t depth, bool system);
	// A post-process lump's text: version line, include extension, defines, "#line 1", the lump.
	FString LoadShaderCode(const char *lumpname, const char *defines, uint32_t apiVersion);
	// A post-process shader's fragment defines: the uniform block from its fields (push
	// constants), then its own defines. The vertex stage gets neither.
	FString PPShaderPrologue(const PPShader &shader);
	// Blanks the legacy user uniforms of old material shaders so that they compile beside ours,
	// keeping the text's length and its whitespace; the legacy lookup texture2d becomes texture.
	FString StripLegacyMaterialUniforms(FString code);
	// The word from `pos` on (whitespace skipped) up to whitespace, ';' or the end; `pos` is left
	// behind it. Empty at a ';' (left on it) or at the end.
	FString NextShaderWord(const char *text, size_t length, size_t &pos);

	// The built-in material shaders by effect state: name, material, material effect, shared
	// light model and light model lumps (null for none) and defines.
	struct FMaterialShaderRow
	{
		const char *Name;
		const char *Material;
		const char *MaterialEffect;
		const char *LightModelShared;
		const char *LightModel;
		const char *Defines;
	};
	constexpr int NumMaterialShaders = 15;
	const FMaterialShaderRow &MaterialShader(int effectState);

	// The special effects by number: name, fragment main lump, whether the default material
	// shader's lumps come with it, and defines.
	struct FEffectShaderRow
	{
		const char *Name;
		const char *FragmentLump;
		bool UsesDefaultMaterial;
		const char *Defines;
	};
	constexpr int NumEffectShaders = 6;

	// The defines a key adds to the fragment stage, in their fixed order.
	FString GetFragKeyDefines(const VkShaderKey &key);
	// A scene program's stages as the manager hands them to the compiler: the version block, the
	// defines, the layout block, the lumps.
	VkShaderSources GetVertSources(const char *vertLump, const char *defines, bool levelMesh,
	                               uint32_t apiVersion, bool rayQuery, bool clipDistance);
	VkShaderSources GetFragSources(const char *fragLump, const char *materialLump,
	                               const char *materialEffectLump, const char *lightModelSharedLump,
	                               const char *lightModelLump, const char *defines, const VkShaderKey &key,
	                               uint32_t apiVersion, bool rayQuery, bool clipDistance);
	// The sources of a key's program (the built-in material shaders and the special effects);
	// false for a user shader's key.
	bool GetProgramSources(const VkShaderKey &key, uint32_t apiVersion, bool rayQuery, bool clipDistance,
	                       VkShaderSources &vert, VkShaderSources &frag, FString &name);
} // namespace VkShaderText

struct VkShaderProgram
{
	std::unique_ptr<VulkanShader> vert;
	std::unique_ptr<VulkanShader> frag;
};

class VkShaderManager
{
public:
	explicit VkShaderManager(VulkanRenderDevice *device);
	~VkShaderManager();

	// The flat program the 2D list draws with.
	VkShaderProgram *Get2DProgram() { return &Flat2D; }
	// A scene program, compiled on first use and kept for the device's life.
	VkShaderProgram *GetProgram(const VkShaderKey &key);
	// The present program: screen quad and present.fp.
	VkShaderProgram *GetPresentProgram() { return &Present; }
	// The number of modules compiled since start-up and the wall time spent assembling and
	// compiling them, for the start-up figures.
	int CompileCount = 0;
	double CompileMs = 0;
	// A post-process stage from its lump, the defines ahead of its text.
	std::unique_ptr<VulkanShader> CompilePP(int stage, const char *lumpname, const FString &defines);
	// The depth pyramid's and the light-tile pass's fixed shaders: the pyramid's vertex shader,
	// its fragment shaders (0 the first level, 1 that of a multisampled scene, 2 the further
	// levels) and the light-tile compute shader.
	VulkanShader *GetZMinMaxVertexShader() { return ZMinMaxVertex.get(); }
	VulkanShader *GetZMinMaxFragmentShader(int index) { return ZMinMaxFragment[index].get(); }
	VulkanShader *GetLightTilesShader() { return LightTiles.get(); }

	void Deinit();

private:
	std::unique_ptr<VulkanShader> CompileScene(int stage, const char *lumpname, const FString &defines);
	std::unique_ptr<VulkanShader> Compile(int stage, const FString &name, const VkShaderSources &sources);
	// A fixed shader: the version block, the defines, the lump, nothing to include.
	std::unique_ptr<VulkanShader> CompileFixed(int stage, const char *name, const char *lumpname,
	                                           const char *defines);
	std::map<VkShaderKey, VkShaderProgram> Programs;
	std::unique_ptr<VulkanShader> ZMinMaxVertex;
	std::unique_ptr<VulkanShader> ZMinMaxFragment[3];
	std::unique_ptr<VulkanShader> LightTiles;

	VulkanRenderDevice *device;
	VkShaderProgram Flat2D;
	VkShaderProgram Present;
};
