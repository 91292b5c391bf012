// Decompressing readers: OpenDecompressor turns a reader over a member's stored bytes into a
// reader over its uncompressed data, for every compression method the archives use. The stream
// kinds derive from DecompressorBase; shrink, implode and the RFF cipher decode whole at once.
#pragma once

#include <cstdint>

#include "framework/utility/compressedbuffer.h"
#include "framework/utility/files.h"

namespace FileSys
{
	// Bits of the `flags` argument of OpenDecompressor.
	struct DecompressFlags
	{
		enum
		{
			TakeSource = 1,    // the decompressor takes the caller's reader over, leaving it empty
			WholeInMemory = 2, // decode everything at once and return a memory reader
			ThrowOnError = 4,  // errors throw FileSystemException instead of failing quietly
			Cached = 8,        // as WholeInMemory
		};
	};

	// A forward-only reader of decoded bytes. Tell, Seek and Gets are not supported and report so;
	// Read is the subclass's decoder.
	class DecompressorBase : public FileReaderInterface
	{
	protected:
		bool ThrowOnError = false;
		FileReader *Source = nullptr; // the caller's handle, or OwnReader once taken over
		FileReader OwnReader;
		bool SourceExhausted = false; // an input refill came back short

	public:
		~DecompressorBase() override = default;

		int64_t Tell() const override;
		int Seek(int64_t offset, int origin) override;
		char *Gets(char *buffer, int64_t n) override;

		// Throws FileSystemException with the formatted text when ThrowOnError is set; otherwise
		// does nothing and the caller returns its failure value.
		void ReportError(const char *format, ...) const __attribute__((format(printf, 2, 3)));

		void SetSource(FileReader *source, bool throwOnError)
		{
			Source = source;
			ThrowOnError = throwOnError;
		}
		// Moves the current source handle's reader into OwnReader, which becomes the source.
		void TakeSource();
	};

	// Replaces `result`'s reader with one over the `length` uncompressed bytes that `source`
	// holds in compression method `method`. False, with `result` unchanged, for unknown
	// methods (stored data, 0, included) and for failures that do not throw. Unless the data is
	// decoded at once, a source that is not taken over must outlive the result.
	bool OpenDecompressor(FileReader &result, FileReader &source, int64_t length, int method, int flags);
} // namespace FileSys

// Writes the record's `Size` uncompressed bytes to `destination`; false when the method is
// unknown, the data is damaged or fewer bytes arrive.
bool DecompressBuffer(const FCompressedBuffer &input, void *destination);
