// StringPool: the block allocator that holds the names and entry tables of mounted resource
// files, so that thousands of small strings cost a few 10240-byte blocks freed at once. Also the
// plain C-allocator pair the LZMA and XZ decoders take as their allocator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FileSys
{
	class StringPool
	{
		// Each block starts with this 32-byte header; the usable space follows it.
		struct Block
		{
			Block *NextBlock; // the next older block
			char *BlockEnd;   // one past the block's last byte
			char *FreePos;    // the first free byte
			uint64_t Padding; // keeps the header at 32 bytes and the space behind it 8-aligned
		};
		static_assert(sizeof(Block) == 32);

	public:
		Block *TopBlock = nullptr;
		uint64_t BlockSize;
		// Set for the lump directory's pool, which resource files only borrow: a resource file
		// frees only a pool it created itself.
		bool Shared;

		explicit StringPool(bool shared, uint64_t blocksize = 10240) : BlockSize(blocksize), Shared(shared) {}
		~StringPool() { FreeAll(); }
		StringPool(const StringPool &) = delete;
		StringPool &operator=(const StringPool &) = delete;

		// n bytes rounded up to a multiple of 8, valid until the pool is freed; never null
		// (a failing C allocator is fatal).
		void *Alloc(size_t n);
		// A copy of the string with its terminating zero; null gives the empty string.
		const char *Strdup(const char *text);
		// Frees every block; the pool can be used again afterwards.
		void FreeAll();
	};

	// The allocator pair handed to the LZMA and XZ decoders: the context is ignored.
	void *LzmaAlloc(void *context, size_t size);
	void LzmaFree(void *context, void *address);
} // namespace FileSys
