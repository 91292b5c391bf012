// Shaders built at run time from the resource files' lumps: the version block, the include
// handlers with their guards and depth limit, the 2D/flat scene program and the post-process
// programs (screen quad and present).
#pragma once

#include <memory>
#include <string>

#include "common/utility/fstring.h"
#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanobjects.h"

class VulkanRenderDevice;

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
	// Blanks the legacy user uniforms of old material shaders so that they compile beside ours.
	FString RemoveLegacyUserUniforms(FString code);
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
	// The present program: screen quad and present.fp.
	VkShaderProgram *GetPresentProgram() { return &Present; }
	// The number of modules compiled since start-up, for the start-up figures.
	int CompileCount = 0;

	void Deinit();

private:
	std::unique_ptr<VulkanShader> CompileScene(int stage, const char *lumpname, const FString &defines);
	std::unique_ptr<VulkanShader> CompilePP(int stage, const char *lumpname, const FString &defines);

	VulkanRenderDevice *device;
	VkShaderProgram Flat2D;
	VkShaderProgram Present;
};
