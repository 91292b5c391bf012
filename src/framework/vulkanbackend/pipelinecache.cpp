// Reading, checking and writing the pipeline cache file and its sum file.
#include "framework/vulkanbackend/pipelinecache.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/utility/userpaths.h"
#include "framework/utility/md5.h"
#include "framework/utility/paths.h"

namespace
{
	// Putting the value together byte by byte gives the same result on any host byte order and
	// needs no alignment: 20 00 00 00 reads as 32. The caller must have made sure that four bytes
	// are there.
	uint32_t ReadLE32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	FString SumFileName(const char *path)
	{
		FString name = path;
		name += ".sum";
		return name;
	}

	// The whole regular file below the size limit; false for anything else.
	bool ReadWholeFile(const char *path, uint64_t limit, std::vector<uint8_t> &out)
	{
		struct stat st;
		// A file of exactly the limit is refused too, as IsPipelineCacheDataUsable refuses it.
		if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) >= limit) return false;
		FILE *file = fopen(path, "rb");
		if (file == nullptr) return false;
		out.resize(size_t(st.st_size));
		const size_t got = out.empty() ? 0 : fread(out.data(), 1, out.size(), file);
		// A file that grew while it was read is not the one the sum describes.
		const bool whole = got == out.size() && fgetc(file) == EOF;
		fclose(file);
		if (!whole) out.clear();
		return whole;
	}

	bool WriteReplacing(const char *path, const void *data, size_t size)
	{
		FString temp = path;
		temp += ".tmp";
		FILE *file = fopen(temp.GetText(), "wb");
		if (file == nullptr) return false;
		bool ok = size == 0 || fwrite(data, 1, size, file) == size;
		// The call stands before "&& ok" so that it still runs after a failed write; fclose below
		// must run in any case or the handle would leak. On failure only the temporary file is
		// removed and the old file at the path stays.
		ok = fflush(file) == 0 && ok;
		ok = fclose(file) == 0 && ok;
		if (ok) ok = rename(temp.GetText(), path) == 0;
		if (!ok) unlink(temp.GetText());
		return ok;
	}
} // namespace

// The three bytes "abc" give "3 900150983cd24fb0d6963f7d28e17f72" and a line end, 35 characters.
// The text is compared byte for byte on loading, so a changed format makes existing cache files
// unusable.
FString PipelineCacheSumText(const uint8_t *data, size_t size)
{
	MD5Context md5;
	md5.Update(data, size);
	uint8_t digest[16];
	md5.Final(digest);
	FString text;
	text.Format("%zu ", size);
	for (uint8_t byte : digest)
	{
		FString hex;
		hex.Format("%02x", byte);
		text += hex;
	}
	text += "\n";
	return text;
}

bool IsPipelineCacheDataUsable(const uint8_t *data, size_t size, const char *sumText, size_t sumSize,
                               const FPipelineCacheIdentity &identity)
{
	// The header reads below reach up to byte 31, so anything shorter stops here.
	if (data == nullptr || size < 32 || uint64_t(size) >= MaxPipelineCacheFileSize) return false;
	const FString expected = PipelineCacheSumText(data, size);
	if (sumText == nullptr || sumSize != expected.Length() ||
	    memcmp(sumText, expected.GetText(), sumSize) != 0)
		return false;
	// Little-endian header fields: length at 0, version at 4, vendor at 8, device at 12, then the
	// 16 UUID bytes.
	if (ReadLE32(data) != 32 || ReadLE32(data + 4) != 1) return false;
	if (ReadLE32(data + 8) != identity.VendorID || ReadLE32(data + 12) != identity.DeviceID) return false;
	return memcmp(data + 16, identity.UUID, 16) == 0;
}

std::vector<uint8_t> LoadPipelineCacheFile(const char *path, const FPipelineCacheIdentity &identity)
{
	std::vector<uint8_t> data, sum;
	if (!ReadWholeFile(path, MaxPipelineCacheFileSize, data)) return {};
	// The longest sum text is nine digits, a space, 32 hex digits and a line end, 43 bytes, well
	// within 256.
	if (!ReadWholeFile(SumFileName(path).GetText(), 256, sum)) return {};
	if (!IsPipelineCacheDataUsable(data.data(), data.size(), reinterpret_cast<const char *>(sum.data()),
	                               sum.size(), identity))
		return {};
	return data;
}

bool SavePipelineCacheFile(const char *path, const std::vector<uint8_t> &data)
{
	// A directory standing in the file's place is left alone.
	struct stat st;
	if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return false;
	// The data goes first. A crash before the sum is replaced leaves new bytes beside an old sum,
	// which the next load rejects as a mismatch.
	if (!WriteReplacing(path, data.data(), data.size())) return false;
	const FString sum = PipelineCacheSumText(data.data(), data.size());
	if (!WriteReplacing(SumFileName(path).GetText(), sum.GetText(), sum.Length()))
	{
		// Without its sum the file would never be used; it goes too.
		unlink(path);
		return false;
	}
	return true;
}

namespace
{
	FString CacheFolderFile(const char *name)
	{
		FString path = M_GetCachePath(true);
		MakeDirectories(path.GetText());
		path += "/";
		path += name;
		return path;
	}
} // namespace

FString PipelineCacheFileName()
{
	return CacheFolderFile("pipelinecache.kdpc");
}

std::vector<uint8_t> LoadPipelineKeysFile(const char *path)
{
	std::vector<uint8_t> data;
	if (!ReadWholeFile(path, MaxPipelineKeysFileSize, data)) return {};
	return data;
}

// Unlike the cache file this one gets no sum file.
bool SavePipelineKeysFile(const char *path, const std::vector<uint8_t> &data)
{
	struct stat st;
	if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return false;
	return WriteReplacing(path, data.data(), data.size());
}

FString PipelineKeysFileName()
{
	return CacheFolderFile("pipelinekeys.kdpk");
}
