// The shader builder over glslang (shaderbuilder.h).
#include "vulkan/shaderbuilder.h"

#include <exception>
#include <mutex>

#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include "vulkan/vulkanerror.h"
#include "vulkan/vulkanobjects.h"

// The include handler object handed to glslang: both kinds go to the builder's handlers.
class ShaderBuilderIncluderImpl : public glslang::TShader::Includer
{
public:
	explicit ShaderBuilderIncluderImpl(ShaderBuilder *shaderBuilder) : shaderBuilder(shaderBuilder) {}

	IncludeResult *includeSystem(const char *headerName, const char *includerName,
	                             size_t inclusionDepth) override
	{
		return Resolve(shaderBuilder->includeSystemHandler, headerName, includerName, inclusionDepth);
	}

	IncludeResult *includeLocal(const char *headerName, const char *includerName,
	                            size_t inclusionDepth) override
	{
		return Resolve(shaderBuilder->includeLocalHandler, headerName, includerName, inclusionDepth);
	}

	// The compiler hands each result back here once it is done with the text, and also passes null
	// when a local lookup found nothing, hence the check. The kept strings go first, since
	// userData can only be read while the result still exists.
	void releaseInclude(IncludeResult *result) override
	{
		if (result != nullptr)
		{
			delete static_cast<ShaderIncludeResult *>(result->userData);
			delete result;
		}
	}

private:
	static IncludeResult *Resolve(const ShaderIncludeHandler &handler, const char *headerName,
	                              const char *includerName, size_t depth)
	{
		// Null means "not found". After a null local lookup the compiler tries the system handler,
		// so a quoted include can still resolve there.
		if (!handler) return nullptr;
		ShaderIncludeResult result;
		try
		{
			// A std::string must not be built from a null pointer, so a missing includer name
			// becomes an empty one.
			result = handler(headerName, includerName != nullptr ? includerName : "", depth);
		}
		catch (const std::exception &error)
		{
			// Exceptions stop here instead of unwinding through the compiler. The empty name marks
			// the include as failed, with the message as its text.
			result = ShaderIncludeResult(std::string(), error.what());
		}
		catch (...)
		{
			return nullptr;
		}
		// Only both empty counts as not found: a result named "a.glsl" with no text goes through
		// as a valid empty header.
		if (result.name.empty() && result.text.empty()) return nullptr;
		// The IncludeResult points into this text without copying it, so the strings move to the
		// heap and live until releaseInclude deletes them through userData.
		auto *kept = new ShaderIncludeResult(std::move(result));
		return new IncludeResult(kept->name, kept->text.data(), kept->text.size(), kept);
	}

	ShaderBuilder *shaderBuilder;
};

ShaderBuilder::ShaderBuilder() = default;

namespace
{
	// The compiler's start-up takes its global lock, which a compile holds while it builds its
	// built-in tables: started once, a second Init (every instance makes one) returns at once
	// instead of waiting out a compile running on another thread.
	std::mutex CompilerStartLock;
	// Read and written only under CompilerStartLock. It keeps one InitializeProcess matched by one
	// FinalizeProcess, however often Init and Deinit are called.
	bool CompilerStarted = false;
} // namespace

void ShaderBuilder::Init()
{
	std::lock_guard<std::mutex> lock(CompilerStartLock);
	if (CompilerStarted) return;
	glslang::InitializeProcess();
	CompilerStarted = true;
}

void ShaderBuilder::Deinit()
{
	std::lock_guard<std::mutex> lock(CompilerStartLock);
	if (!CompilerStarted) return;
	glslang::FinalizeProcess();
	CompilerStarted = false;
}

ShaderBuilder &ShaderBuilder::Type(int newStage)
{
	if (newStage >= 0 && newStage <= 5) stage = newStage;
	return *this;
}

ShaderBuilder &ShaderBuilder::AddSource(const std::string &name, const std::string &code)
{
	// Pieces are compiled in the order they were added, so a #version directive belongs in the
	// first one.
	sources.emplace_back(name, code);
	return *this;
}

ShaderBuilder &ShaderBuilder::OnIncludeSystem(ShaderIncludeHandler handler)
{
	includeSystemHandler = std::move(handler);
	return *this;
}

ShaderBuilder &ShaderBuilder::OnIncludeLocal(ShaderIncludeHandler handler)
{
	includeLocalHandler = std::move(handler);
	return *this;
}

ShaderBuilder &ShaderBuilder::DebugName(const char *name)
{
	// Only the pointer is kept: the string must stay alive until Create has used it.
	debugName = name;
	return *this;
}

std::vector<unsigned int> ShaderBuilder::CompileSpirv(uint32_t apiVersion)
{
	// The compiler may have let go of its tables since the instance started it (a software
	// renderer's frames need none): the first compile after that starts it again.
	Init();
	// These arrays point into the strings in sources, which must stay unchanged until parsing is
	// over.
	std::vector<const char *> texts, names;
	std::vector<int> lengths;
	for (const auto &source : sources)
	{
		names.push_back(source.first.c_str());
		texts.push_back(source.second.c_str());
		lengths.push_back(int(source.second.size()));
	}

	// The cast holds because Type admits only 0 to 5, which follow the order of EShLanguage.
	EShLanguage language = EShLanguage(stage);
	glslang::TShader shader(language);
	shader.setStringsWithLengthsAndNames(texts.data(), lengths.data(), names.data(), int(texts.size()));
	shader.setEnvInput(glslang::EShSourceGlsl, language, glslang::EShClientVulkan, 100);
	// There are just two targets: a 1.1 instance gets Vulkan 1.0 with SPIR-V 1.0, and a 1.3
	// instance gets Vulkan 1.2 with SPIR-V 1.4.
	if (apiVersion < VK_API_VERSION_1_2)
	{
		shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
		shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
	}
	else
	{
		shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_2);
		shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_4);
	}

	ShaderBuilderIncluderImpl includer(this);
	// 110 is only the default version, for sources without a #version of their own.
	bool compileSuccess =
	    shader.parse(GetDefaultResources(), 110, ENoProfile, false, false, EShMsgVulkanRules, includer);
	if (!compileSuccess) VulkanError((std::string("Shader compile failed: ") + shader.getInfoLog()).c_str());

	// Declared after the shader so that it is destroyed first, as glslang requires of a program
	// linked from it.
	glslang::TProgram program;
	program.addShader(&shader);
	if (!program.link(EShMsgDefault))
		VulkanError((std::string("Shader link failed: ") + program.getInfoLog()).c_str());

	// The program owns this tree, so it is translated while the program is still in scope.
	glslang::TIntermediate *intermediate = program.getIntermediate(language);
	if (intermediate == nullptr) VulkanError("Internal shader compiler error");

	glslang::SpvOptions spvOptions;
	spv::SpvBuildLogger logger;
	std::vector<unsigned int> spirv;
	glslang::GlslangToSpv(*intermediate, spirv, &logger, &spvOptions);
	return spirv;
}

std::unique_ptr<VulkanShader> ShaderBuilder::Create(const char *, VulkanDevice *device)
{
	// Each call compiles the sources afresh, for the API version of the device's instance.
	std::vector<unsigned int> spirv = CompileSpirv(device->Instance->ApiVersion);

	auto createInfo = MakeVkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
	// Vulkan wants the size in bytes, not words: 100 words give 400.
	createInfo.codeSize = spirv.size() * sizeof(unsigned int);
	createInfo.pCode = spirv.data();

	VkShaderModule shaderModule = VK_NULL_HANDLE;
	if (vkCreateShaderModule(device->Device, &createInfo, nullptr, &shaderModule) != VK_SUCCESS)
		VulkanError("Could not create vulkan shader module");

	auto obj = std::make_unique<VulkanShader>(device, shaderModule);
	if (debugName != nullptr) obj->SetDebugName(debugName);
	return obj;
}
