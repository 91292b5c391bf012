// Bump allocators for data made in bulk and released all at once: FMemoryArena (a chain of
// counted heap blocks, memory.h), FStringArena (one stored copy of each distinct string, handed
// out by stable pointer) and FFrameArena (a render thread's per-frame scratch memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "framework/utility/fstring.h"

// Allocations are never freed one by one: ReleaseAll forgets the contents and keeps the blocks
// for reuse (destructors of objects placed here are not run); FreeMemory gives the blocks back.
class FMemoryArena
{
public:
	explicit FMemoryArena(size_t blocksize = 10 * 1024);
	~FMemoryArena();
	FMemoryArena(const FMemoryArena &) = delete;
	FMemoryArena &operator=(const FMemoryArena &) = delete;

	// 16-byte aligned, size rounded up to a multiple of 16.
	void *Alloc(size_t size);
	void *AllocZeroed(size_t size);
	// A copy of the text with its NUL.
	char *CopyString(const char *text);

	void ReleaseAll();
	void FreeMemory();

	// "%zu bytes allocated, %zu bytes in use\n" over the used blocks.
	FString DescribeUsage() const;
	// The used part of each used block, header included, in list order.
	void WriteContents(FILE *file) const;

protected:
	struct Block
	{
		Block *NextBlock;
		char *Limit; // one past the block's last byte
		char *Avail; // the next free byte
		char Pad[8]; // the data starts 32 bytes in, keeping 16-byte alignment

		char *Start() { return reinterpret_cast<char *>(this); }
		char *Data()
		{
			return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(this) + 39) & ~uintptr_t(7));
		}
		char *Reset() { return Avail = Data(); }
		// Null when n bytes do not fit; advances by n rounded up to 8.
		void *Alloc(size_t n);
	};
	static constexpr size_t HeaderSize = 32;

	// Exact-size, 8-byte aligned allocation; every used block is tried, newest first.
	void *AllocInBlocks(size_t n);
	Block *NewBlock(size_t n);
	static void FreeBlockChain(Block *&head);

	Block *TopBlock = nullptr;
	Block *FreeBlocks = nullptr;
	size_t BlockSize;
};
static_assert(sizeof(FMemoryArena) == 24);

// Equal texts give the same pointer, so stored strings compare by address. The pointers stay
// valid until ReleaseAll or destruction. Its blocks hold nothing but nodes, hence the protected
// base: nothing else may be allocated in it.
class FStringArena : protected FMemoryArena
{
public:
	FStringArena();
	~FStringArena();

	FString *Intern(const FString &text);
	FString *Intern(const char *text, size_t length);
	FString *Intern(const char *text);

	void ReleaseAll();

protected:
	struct Node
	{
		Node *NextNode;
		FString StoredString;
		uint32_t Hash;
	};
	static_assert(sizeof(Node) == 24);

	Node *FindNode(const char *text, size_t length, uint32_t &hash);
	Node *AddNode(const FString &text, uint32_t hash);

	Node *Buckets[256] = {};
};

// Blocks of 1 MiB, recycled every frame: Clear makes all of them free again and they are only
// given back when the arena is destroyed. One per render thread.
class FFrameArena
{
public:
	static constexpr uint32_t BlockBytes = 1048576;

	// Size rounded up to a multiple of 16, 16-byte aligned. A request above BlockBytes throws
	// std::bad_alloc, as does a failing block allocation.
	void *AllocBytes(size_t size);
	void Clear();

protected:
	struct Block
	{
		Block();
		~Block();
		Block(const Block &) = delete;
		Block &operator=(const Block &) = delete;

		uint8_t *Data;
		uint32_t Used = 0;
	};

	std::vector<std::unique_ptr<Block>> UsedBlocks;
	std::vector<std::unique_ptr<Block>> FreeBlocks;
};
