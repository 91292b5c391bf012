// Run-time GLSL to SPIR-V: the named source pieces form one translation unit, includes resolve
// through the caller's two handlers, and Create makes the shader module for the device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VulkanDevice;
class VulkanShader;

// A resolved include: both empty is "not found"; an empty name with a text is a failed
// include whose text is the error message.
struct ShaderIncludeResult
{
	ShaderIncludeResult() = default;
	ShaderIncludeResult(std::string name, std::string text) : name(std::move(name)), text(std::move(text)) {}
	std::string name;
	std::string text;
};

using ShaderIncludeHandler =
    std::function<ShaderIncludeResult(std::string headerName, std::string includerName, size_t depth)>;

class ShaderBuilder
{
public:
	ShaderBuilder();

	// The compiler's process-wide state: started by the first call (VulkanInstance makes one,
	// and each compile asks for it), later calls return at once. Deinit lets go of its tables,
	// with no compile running; the next compile starts it again.
	static void Init();
	static void Deinit();

	// 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry, 4 fragment,
	// 5 compute; any other number leaves the stage as it is.
	ShaderBuilder &Type(int stage);
	ShaderBuilder &AddSource(const std::string &name, const std::string &code);
	ShaderBuilder &OnIncludeSystem(ShaderIncludeHandler handler);
	ShaderBuilder &OnIncludeLocal(ShaderIncludeHandler handler);
	ShaderBuilder &DebugName(const char *name);

	std::unique_ptr<VulkanShader> Create(const char *shaderName, VulkanDevice *device);

	// The SPIR-V words of the sources for an instance of this API version, without a device.
	std::vector<unsigned int> CompileSpirv(uint32_t apiVersion);

private:
	std::vector<std::pair<std::string, std::string>> sources;
	ShaderIncludeHandler includeSystemHandler;
	ShaderIncludeHandler includeLocalHandler;
	int stage = 0;
	const char *debugName = nullptr;

	friend class ShaderBuilderIncluderImpl;
};
