// The pipeline cache file: the driver's bytes from the last run, handed back to the driver only
// when they are whole and its own. Beside the file a sum file holds the size and MD5 of the bytes,
// because Vulkan leaves initial data it did not write undefined; both are written under a
// temporary name and renamed, so that no crash leaves half a file.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/utility/fstring.h"

// The largest file read at all.
constexpr uint64_t MaxPipelineCacheFileSize = uint64_t(256) * 1024 * 1024;

struct FPipelineCacheIdentity
{
	uint32_t VendorID = 0;
	uint32_t DeviceID = 0;
	uint8_t UUID[16] = {};
};

// Whether these bytes (with the sum file's text) may be handed to the driver: below the size
// limit, the sum file naming exactly this size and MD5, and the header (length 32, version 1)
// naming this vendor, device and cache UUID.
bool IsPipelineCacheDataUsable(const uint8_t *data, size_t size, const char *sumText, size_t sumSize,
                               const FPipelineCacheIdentity &identity);

// The sum file's text for these bytes: "<size> <md5 in hex>\n".
FString PipelineCacheSumText(const uint8_t *data, size_t size);

// The file's bytes when they may be used, else empty; never reports anything.
std::vector<uint8_t> LoadPipelineCacheFile(const char *path, const FPipelineCacheIdentity &identity);
// Writes the bytes and their sum file, each through a temporary file renamed into place; false
// (and nothing left behind) when either cannot be written.
bool SavePipelineCacheFile(const char *path, const std::vector<uint8_t> &data);
// "<cache directory>/pipelinecache.kdpc", the directories made when missing.
FString PipelineCacheFileName();

// The file of the scene pipelines a run made, beside the cache: the next start makes them again
// before a level asks for them. Its bytes are checked by their reader; a file that is not regular
// or is above the size limit reads as empty.
constexpr uint64_t MaxPipelineKeysFileSize = uint64_t(1) << 20;
std::vector<uint8_t> LoadPipelineKeysFile(const char *path);
// Through a temporary file renamed into place; false (and nothing left behind) on failure.
bool SavePipelineKeysFile(const char *path, const std::vector<uint8_t> &data);
// "<cache directory>/pipelinekeys.kdpk", the directories made when missing.
FString PipelineKeysFileName();
