// libFuzzer harness for the Vulkan back end's text and file decisions, no device: the first byte
// chooses. 0: the pipeline cache file's decision over the bytes (a 16-bit little-endian length of
// the file's bytes, the bytes, then the sum text), checked against the bytes' own header and
// against a fixed device. Otherwise the
// input is a shader: its legacy uniforms blanked, then compiled and linked by glslang with the
// version block and the base archive's include handlers (guards, missing lumps, the depth limit).
// Compile errors are expected; nothing may crash, hang or leak.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/filesystem/filesystem.h"
#include "framework/vulkanbackend/pipelinecache.h"
#include "framework/vulkanbackend/shaders.h"
#include "framework/utility/engineerrors.h"
#include "vulkan/vulkanerror.h"

namespace
{
	bool Mounted()
	{
		static const bool mounted = []
		{
			ShaderBuilder::Init();
			TDynArray<FString> files;
			files.Push(FString(
			    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
			return fileSystem.Initialize(files);
		}();
		return mounted;
	}

	ShaderIncludeHandler Include(bool system)
	{
		return [system](std::string name, std::string, size_t depth)
		{ return VkShaderText::OnInclude(FString(name.c_str()), depth, system); };
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > 65536) return 0;
	const uint8_t mode = data[0];
	data++;
	size--;
	if (mode == 0)
	{
		if (size < 2) return 0;
		const size_t bytes = std::min<size_t>(size_t(data[0]) | (size_t(data[1]) << 8), size - 2);
		data += 2;
		size -= 2;
		const char *sum = reinterpret_cast<const char *>(data + bytes);
		const size_t sumSize = size - bytes;
		FPipelineCacheIdentity own;
		if (bytes >= 32)
		{
			memcpy(&own.VendorID, data + 8, 4);
			memcpy(&own.DeviceID, data + 12, 4);
			memcpy(own.UUID, data + 16, 16);
		}
		const bool usable = IsPipelineCacheDataUsable(data, bytes, sum, sumSize, own);
		// What the decision accepts must carry its own sum.
		if (usable)
		{
			const FString expected = PipelineCacheSumText(data, bytes);
			if (expected.Length() != sumSize || memcmp(expected.GetText(), sum, sumSize) != 0)
				__builtin_trap();
		}
		IsPipelineCacheDataUsable(data, bytes, sum, sumSize, FPipelineCacheIdentity());
		return 0;
	}
	if (!Mounted()) return 0;
	const FString text =
	    VkShaderText::StripLegacyMaterialUniforms(FString(reinterpret_cast<const char *>(data), size));
	if (text.Length() != size && memchr(data, 0, size) == nullptr) __builtin_trap();
	try
	{
		ShaderBuilder()
		    .Type((mode & 1) != 0 ? 4 : 0)
		    .AddSource("VersionBlock", VkShaderText::GetVersionBlock(
		                                   (mode & 2) != 0 ? VK_API_VERSION_1_2 : VK_API_VERSION_1_0, false)
		                                   .GetText())
		    .AddSource("fuzz", text.GetText())
		    .OnIncludeLocal(Include(false))
		    .OnIncludeSystem(Include(true))
		    .CompileSpirv((mode & 2) != 0 ? VK_API_VERSION_1_2 : VK_API_VERSION_1_0);
	}
	catch (const CVulkanError &)
	{
	}
	catch (const CRecoverableError &)
	{
	}
	return 0;
}
