// The string pool's block allocation (a pointer bump in the first block with room) and the C
// allocator pair of the LZMA and XZ decoders.
#include "framework/filesystem/stringpool.h"

#include <cstdlib>
#include <cstring>

#include "framework/utility/memory.h"

namespace FileSys
{
	void *StringPool::Alloc(size_t n)
	{
		const size_t a = (n + 7) & ~size_t(7);
		for (Block *block = TopBlock; block != nullptr; block = block->NextBlock)
		{
			if (size_t(block->BlockEnd - block->FreePos) >= a)
			{
				char *result = block->FreePos;
				block->FreePos += a;
				return result;
			}
		}
		size_t size = a + sizeof(Block);
		if (size < BlockSize) size = size_t(BlockSize);
		auto block = static_cast<Block *>(M_CheckedMalloc(size));
		block->NextBlock = TopBlock;
		block->BlockEnd = reinterpret_cast<char *>(block) + size;
		block->FreePos = reinterpret_cast<char *>(block + 1) + a;
		block->Padding = 0;
		TopBlock = block;
		return block + 1;
	}

	const char *StringPool::Strdup(const char *text)
	{
		if (text == nullptr) text = "";
		const size_t length = strlen(text) + 1;
		auto copy = static_cast<char *>(Alloc(length));
		memcpy(copy, text, length);
		return copy;
	}

	void StringPool::FreeAll()
	{
		Block *block = TopBlock;
		while (block != nullptr)
		{
			Block *next = block->NextBlock;
			M_CheckedFree(block);
			block = next;
		}
		TopBlock = nullptr;
	}

	void *LzmaAlloc(void *, size_t size)
	{
		return malloc(size);
	}

	void LzmaFree(void *, void *address)
	{
		free(address);
	}
} // namespace FileSys
