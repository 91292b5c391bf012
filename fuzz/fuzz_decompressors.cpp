// libFuzzer harness for the decompressing readers: the first byte picks a compression method,
// the next ones a read piece size and the claimed uncompressed size, and the rest is the stored
// data, decoded as a stream, whole in memory, with errors thrown, and through FCompressedBuffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/utility/compressedbuffer.h"
#include "framework/filesystem/decompressors.h"
#include "framework/utility/files.h"
#include "framework/filesystem/filesystemexception.h"

namespace
{
	const int Methods[] = {1, 8, 12, 14, 95, 1000, 1002, 1004, 1006, 1337, 1338, 1339, 0};
	constexpr size_t HeaderSize = 5;

	// Reads the claimed size in pieces, as a consumer that trusts the header does. A stream
	// may hold more than it claims; asking past the claim is the caller's choice, so it is not.
	void DrainInPieces(FileReader &reader, int64_t piece, int64_t claimed)
	{
		std::vector<uint8_t> buffer(65536);
		int64_t total = 0;
		while (total < claimed)
		{
			// Small pieces find the refill boundaries within the first 64 KB; beyond that they
			// would only slow the harness down.
			const int64_t step = total < 65536 ? piece : 65536;
			const int64_t want = claimed - total < step ? claimed - total : step;
			int64_t n = reader.Read(buffer.data(), want);
			if (n <= 0) break;
			// More than was asked for would overrun every caller's buffer.
			if (n > want) __builtin_trap();
			total += n;
		}
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < HeaderSize) return 0;
	const int method = Methods[data[0] % (sizeof(Methods) / sizeof(Methods[0]))];
	static const int64_t Pieces[] = {1, 7, 64, 4096, 65536};
	const int64_t piece = Pieces[data[1] % 5];
	// Up to 256 KB: past every buffer and window size of the decoders, small enough to run fast.
	const int64_t claimed = (int64_t(data[2]) | int64_t(data[3]) << 8 | int64_t(data[4]) << 16) & 0x3FFFF;
	const uint8_t *stored = data + HeaderSize;
	const int64_t storedSize = int64_t(size - HeaderSize);

	for (int flags :
	     {0, int(FileSys::DecompressFlags::WholeInMemory), int(FileSys::DecompressFlags::ThrowOnError),
	      int(FileSys::DecompressFlags::TakeSource | FileSys::DecompressFlags::ThrowOnError |
	          FileSys::DecompressFlags::WholeInMemory)})
	{
		FileReader source;
		source.OpenMemory(stored, storedSize);
		FileReader result;
		try
		{
			if (FileSys::OpenDecompressor(result, source, claimed, method, flags))
			{
				if (result.isOpen()) DrainInPieces(result, piece, claimed);
			}
		}
		catch (const FileSys::FileSystemException &)
		{
		}
	}

	FCompressedBuffer buffer = {};
	buffer.Size = size_t(claimed);
	buffer.CompressedSize = size_t(storedSize);
	buffer.Method = method;
	buffer.Buffer = reinterpret_cast<char *>(const_cast<uint8_t *>(stored));
	std::vector<uint8_t> out(static_cast<size_t>(claimed) + 1);
	try
	{
		DecompressBuffer(buffer, out.data());
	}
	catch (const FileSys::FileSystemException &)
	{
	}
	return 0;
}
