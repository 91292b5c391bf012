// The three arenas of memarena.h. FMemoryArena's blocks come from the counted allocation
// (memory.h), so a failure there is a fatal engine error; the frame arena's aligned blocks come
// straight from the C library and fail with std::bad_alloc.
#include "framework/utility/memarena.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/utility/engineerrors.h"
#include "framework/utility/memory.h"
#include "framework/utility/superfasthash.h"

// Rounds n up to a multiple of align (a power of two). A size that would wrap around becomes the
// largest size, which no allocation can satisfy, so it ends as an allocation failure instead of
// a tiny block.
static size_t RoundUp(size_t n, size_t align)
{
	return n > SIZE_MAX - (align - 1) ? SIZE_MAX : (n + align - 1) & ~(align - 1);
}

// ---- FMemoryArena ----

void *FMemoryArena::Block::Alloc(size_t n)
{
	if (n > size_t(Limit - Avail))
	{
		return nullptr;
	}
	void *p = Avail;
	// The rounding may pass the end of a block whose size is not a multiple of 8; the block is
	// full then, and Avail must not point past it.
	size_t step = RoundUp(n, 8);
	Avail = step > size_t(Limit - Avail) ? Limit : Avail + step;
	return p;
}

FMemoryArena::FMemoryArena(size_t blocksize) : BlockSize(blocksize) {}

FMemoryArena::~FMemoryArena()
{
	FreeMemory();
}

void *FMemoryArena::Alloc(size_t size)
{
	return AllocInBlocks(RoundUp(size, 16));
}

void *FMemoryArena::AllocZeroed(size_t size)
{
	size = RoundUp(size, 16);
	void *p = AllocInBlocks(size);
	memset(p, 0, size);
	return p;
}

char *FMemoryArena::CopyString(const char *text)
{
	size_t len = strlen(text) + 1;
	char *p = static_cast<char *>(Alloc(len));
	memcpy(p, text, len);
	return p;
}

void *FMemoryArena::AllocInBlocks(size_t n)
{
	// Only the newest few blocks are tried: the older ones are all but full, and walking every
	// block made each allocation of a big arena cost as much as the arena had blocks.
	constexpr int TriedBlocks = 8;
	int tried = 0;
	for (Block *block = TopBlock; block != nullptr && tried < TriedBlocks; block = block->NextBlock, tried++)
	{
		if (void *p = block->Alloc(n))
		{
			return p;
		}
	}
	return NewBlock(n)->Alloc(n);
}

FMemoryArena::Block *FMemoryArena::NewBlock(size_t n)
{
	if (n > SIZE_MAX - HeaderSize - BlockSize / 2)
	{
		// Past anything that can be allocated.
		ThrowFatalError("Could not malloc %zu bytes", SIZE_MAX);
	}
	size_t needed = n + HeaderSize;

	Block *block = nullptr;
	for (Block **link = &FreeBlocks; *link != nullptr; link = &(*link)->NextBlock)
	{
		if (size_t((*link)->Limit - (*link)->Start()) >= needed)
		{
			block = *link;
			*link = block->NextBlock;
			break;
		}
	}
	if (block == nullptr)
	{
		size_t size = needed < BlockSize ? BlockSize : BlockSize / 2 + needed;
		block = static_cast<Block *>(M_CheckedMalloc(size));
		block->Limit = block->Start() + size;
	}
	block->Reset();
	block->NextBlock = TopBlock;
	TopBlock = block;
	return block;
}

void FMemoryArena::ReleaseAll()
{
	while (TopBlock != nullptr)
	{
		Block *block = TopBlock;
		TopBlock = block->NextBlock;
		block->Reset();
		block->NextBlock = FreeBlocks;
		FreeBlocks = block;
	}
}

void FMemoryArena::FreeMemory()
{
	FreeBlockChain(TopBlock);
	FreeBlockChain(FreeBlocks);
}

void FMemoryArena::FreeBlockChain(Block *&head)
{
	for (Block *block = head; block != nullptr;)
	{
		Block *next = block->NextBlock;
		M_CheckedFree(block);
		block = next;
	}
	head = nullptr;
}

// Both figures use each block's own size: a block made for an outsized request (or reused for a
// smaller one) is larger than BlockSize, and reckoning with BlockSize would misstate it, or wrap
// around below zero.
FString FMemoryArena::DescribeUsage() const
{
	size_t allocated = 0, used = 0;
	for (Block *block = TopBlock; block != nullptr; block = block->NextBlock)
	{
		allocated += size_t(block->Limit - block->Start());
		used += size_t(block->Avail - block->Start());
	}
	FString text;
	text.Format("%zu bytes allocated, %zu bytes in use\n", allocated, used);
	return text;
}

void FMemoryArena::WriteContents(FILE *file) const
{
	for (Block *block = TopBlock; block != nullptr; block = block->NextBlock)
	{
		fwrite(block->Start(), 1, size_t(block->Avail - block->Start()), file);
	}
}

// ---- FStringArena ----

FStringArena::FStringArena() : FMemoryArena(10240) {}

FStringArena::~FStringArena()
{
	ReleaseAll();
}

FString *FStringArena::Intern(const FString &text)
{
	uint32_t hash;
	Node *node = FindNode(text.GetText(), text.Length(), hash);
	if (node == nullptr)
	{
		node = AddNode(text, hash);
	}
	return &node->StoredString;
}

FString *FStringArena::Intern(const char *text, size_t length)
{
	uint32_t hash;
	Node *node = FindNode(text, length, hash);
	if (node == nullptr)
	{
		node = AddNode(FString(text, length), hash);
	}
	return &node->StoredString;
}

FString *FStringArena::Intern(const char *text)
{
	return Intern(text, strlen(text));
}

FStringArena::Node *FStringArena::FindNode(const char *text, size_t length, uint32_t &hash)
{
	hash = SuperFastHash(text, length);
	for (Node *node = Buckets[hash & 255]; node != nullptr; node = node->NextNode)
	{
		if (node->Hash == hash && node->StoredString.Length() == length &&
		    memcmp(node->StoredString.GetText(), text, length) == 0)
		{
			return node;
		}
	}
	return nullptr;
}

FStringArena::Node *FStringArena::AddNode(const FString &text, uint32_t hash)
{
	Node *node = static_cast<Node *>(AllocInBlocks(sizeof(Node)));
	::new (static_cast<void *>(&node->StoredString)) FString(text);
	node->Hash = hash;
	node->NextNode = Buckets[hash & 255];
	Buckets[hash & 255] = node;
	return node;
}

void FStringArena::ReleaseAll()
{
	// Every allocation in these blocks is one node, so each data area is an array of them.
	while (TopBlock != nullptr)
	{
		Block *block = TopBlock;
		TopBlock = block->NextBlock;
		for (char *p = block->Data(); p + sizeof(Node) <= block->Avail; p += sizeof(Node))
		{
			reinterpret_cast<Node *>(p)->StoredString.~FString();
		}
		block->Reset();
		block->NextBlock = FreeBlocks;
		FreeBlocks = block;
	}
	for (Node *&bucket : Buckets)
	{
		bucket = nullptr;
	}
}

// ---- FFrameArena ----

FFrameArena::Block::Block()
{
	void *p = nullptr;
	if (posix_memalign(&p, 16, BlockBytes) != 0)
	{
		throw std::bad_alloc();
	}
	Data = static_cast<uint8_t *>(p);
}

FFrameArena::Block::~Block()
{
	free(Data);
}

void *FFrameArena::AllocBytes(size_t size)
{
	if (size > BlockBytes)
	{
		throw std::bad_alloc();
	}
	uint32_t a = uint32_t(RoundUp(size, 16));
	if (UsedBlocks.empty() || UsedBlocks.back()->Used + a > BlockBytes)
	{
		std::unique_ptr<Block> block;
		if (!FreeBlocks.empty())
		{
			block = std::move(FreeBlocks.back());
			FreeBlocks.pop_back();
		}
		else
		{
			block = std::make_unique<Block>();
		}
		block->Used = 0;
		UsedBlocks.push_back(std::move(block));
	}
	Block *block = UsedBlocks.back().get();
	void *p = block->Data + block->Used;
	block->Used += a;
	return p;
}

void FFrameArena::Clear()
{
	while (!UsedBlocks.empty())
	{
		FreeBlocks.push_back(std::move(UsedBlocks.back()));
		UsedBlocks.pop_back();
	}
}
