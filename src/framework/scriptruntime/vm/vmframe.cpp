// The per-thread frame stack that script calls run on: bump-allocated frames in recycled blocks and
// the extra area for locals that need construction. The common push, pop and argument copy are
// inline in vm.h; what is here is their rarer remainder. The engine entries in vmexec/ use both.

#include "framework/scriptruntime/vm/vm.h"

#include <cstring>
#include <new>

#include "framework/scriptruntime/objects/types.h"

namespace
{
	constexpr int MinBlockSize = 4096;

	constexpr size_t RoundUp16(size_t n)
	{
		return (n + 15) & ~size_t(15);
	}

	// Register area size in size_t: the counts are bytes and 16-bit values, so nothing here can
	// wrap even with every bank at 255.
	size_t RegisterBytes(int numregd, int numregf, int numregs, int numrega, int maxparam)
	{
		return size_t(VMFrame::HeaderSize) +
		       8 * (size_t(maxparam) + size_t(numregf) + size_t(numregs) + size_t(numrega)) +
		       4 * size_t(numregd);
	}

	// Registers and the extra area, in size_t so that a huge extra area cannot wrap either.
	size_t BytesNeeded(int numregd, int numregf, int numregs, int numrega, int maxparam, int extraspace)
	{
		size_t size = RegisterBytes(numregd, numregf, numregs, numrega, maxparam);
		if (extraspace > 0) size = RoundUp16(size) + size_t(extraspace);
		return size;
	}

	thread_local VMFrameStack ThreadFrameStack;
} // namespace

// ---- frames ----

int VMFrame::FrameSize(int numregd, int numregf, int numregs, int numrega, int maxparam, int extraspace)
{
	return int(BytesNeeded(numregd, numregf, numregs, numrega, maxparam, extraspace));
}

int VMFrame::ExtraOffset(int numregd, int numregf, int numregs, int numrega, int maxparam)
{
	return int(RoundUp16(RegisterBytes(numregd, numregf, numregs, numrega, maxparam)));
}

void VMFrame::InitRegS()
{
	FString *regs = GetRegS();
	for (int i = 0; i < NumRegS; i++)
		new (&regs[i]) FString;
}

void VMFrame::DestroyRegS()
{
	FString *regs = GetRegS();
	for (int i = 0; i < NumRegS; i++)
		regs[i].~FString();
}

size_t VMScriptFunction::ComputeFrameBytes() const
{
	size_t needed = BytesNeeded(NumRegD, NumRegF, NumRegS, NumRegA, MaxParam, ExtraSpace);
	return RoundUp16(size_t(FrameSize) > needed ? size_t(FrameSize) : needed);
}

size_t VMScriptFunction::PrepareFrameLayout()
{
	// Each value is stored once and is the same whichever thread works it out first.
	uint8_t argcopy = ArgCopy_General;
	if (RegTypes == nullptr || NumArgRegs == 0)
	{
		argcopy = ArgCopy_None;
	}
	else if (NumArgRegs == 1 && RegTypes[0] == REGT_INT && NumRegD > 0)
	{
		argcopy = ArgCopy_OneInt;
	}
	else if (NumArgRegs == 1 && RegTypes[0] != REGT_FLOAT && RegTypes[0] != REGT_STRING && NumRegA > 0)
	{
		argcopy = ArgCopy_OnePointer;
	}
	ArgCopy = argcopy;
	FrameNeedsInit = NumRegS != 0 || SpecialInits.Size() > 0;
	FrameOffsetF = uint32_t(VMFrame::HeaderSize + 8 * size_t(MaxParam));
	FrameOffsetS = FrameOffsetF + 8 * uint32_t(NumRegF);
	FrameOffsetA = FrameOffsetS + 8 * uint32_t(NumRegS);
	FrameOffsetD = FrameOffsetA + 8 * uint32_t(NumRegA);
	VMFrame proto{};
	proto.NumRegD = NumRegD;
	proto.NumRegF = NumRegF;
	proto.NumRegS = NumRegS;
	proto.NumRegA = NumRegA;
	proto.MaxParam = MaxParam;
	memcpy(&FrameCounts, reinterpret_cast<const char *>(&proto) + offsetof(VMFrame, NumRegD),
	       sizeof(FrameCounts));

	const size_t bytes = ComputeFrameBytes();
	// A size past what the stack's blocks can hold is left to the general path every time.
	FrameBytes = bytes <= size_t(INT32_MAX) ? uint32_t(bytes) : 0;
	return bytes;
}

// ---- the stack ----

VMFrameStack::~VMFrameStack()
{
	while (PopFrame() != nullptr)
	{
	}
	for (BlockHeader **chain : {&Blocks, &FreeBlocks})
	{
		while (*chain != nullptr)
		{
			BlockHeader *next = (*chain)->Next;
			::operator delete(static_cast<void *>(*chain), std::align_val_t(16));
			*chain = next;
		}
	}
}

VMFrame *VMFrameStack::Alloc(int size)
{
	// A frame must at least hold its header; a size past what a block can describe is refused
	// like any other allocation that cannot be served.
	if (size < int(sizeof(VMFrame))) size = int(sizeof(VMFrame));
	if (size > INT32_MAX - 64) throw std::bad_alloc();
	size = int(RoundUp16(size_t(size)));

	BlockHeader *block = Blocks;
	VMFrame *parent = block != nullptr ? block->LastFrame : nullptr;
	if (block == nullptr || block->Start() + block->BlockSize < block->FreeSpace + size)
	{
		int needed =
		    size + BlockHeader::HeaderSize > MinBlockSize ? size + BlockHeader::HeaderSize : MinBlockSize;
		BlockHeader **link = &FreeBlocks;
		while (*link != nullptr && (*link)->BlockSize < needed)
			link = &(*link)->Next;
		if (*link != nullptr)
		{
			block = *link;
			*link = block->Next;
		}
		else
		{
			block = static_cast<BlockHeader *>(::operator new(size_t(needed), std::align_val_t(16)));
			block->BlockSize = needed;
		}
		block->LastFrame = nullptr;
		block->FreeSpace = block->FirstFrame();
		block->Next = Blocks;
		Blocks = block;
	}

	auto frame = reinterpret_cast<VMFrame *>(block->FreeSpace);
	memset(frame, 0, size_t(size));
	frame->Parent = parent;
	block->FreeSpace += size;
	block->LastFrame = frame;
	return frame;
}

VMFrame *VMFrameStack::AllocFrameSlow(VMScriptFunction *func, size_t size)
{
	// Alloc refuses what is past a block's reach; the clamp only keeps the conversion defined.
	VMFrame *frame = Alloc(size > size_t(INT32_MAX) ? INT32_MAX : int(size));
	frame->Func = func;
	frame->NumRegD = func->NumRegD;
	frame->NumRegF = func->NumRegF;
	frame->NumRegS = func->NumRegS;
	frame->NumRegA = func->NumRegA;
	frame->MaxParam = func->MaxParam;
	frame->InitRegS();
	if (func->SpecialInits.Size() > 0)
	{
		func->InitExtra(frame->GetExtra());
	}
	return frame;
}

VMFrame *VMFrameStack::PopFrameSlow()
{
	BlockHeader *block = Blocks;
	if (block == nullptr || block->LastFrame == nullptr) return nullptr;

	VMFrame *frame = block->LastFrame;
	if (frame->Func != nullptr && frame->Func->SpecialInits.Size() > 0)
	{
		frame->Func->DestroyExtra(frame->GetExtra());
	}
	frame->DestroyRegS();

	VMFrame *parent = frame->Parent;
	if (parent == nullptr)
	{
		block->LastFrame = nullptr;
		block->FreeSpace = block->FirstFrame();
		return nullptr;
	}
	char *p = reinterpret_cast<char *>(parent);
	if (p >= block->FirstFrame() && p < block->Start() + block->BlockSize)
	{
		block->LastFrame = parent;
		block->FreeSpace = reinterpret_cast<char *>(frame);
		return parent;
	}
	// The parent lives in an older block: this one goes back to the free chain.
	Blocks = block->Next;
	block->Next = FreeBlocks;
	FreeBlocks = block;
	return parent;
}

VMFrameStack *VMGetThreadFrameStack()
{
	return &ThreadFrameStack;
}

void VMPopAllFrames()
{
	VMFrameStack *stack = VMGetThreadFrameStack();
	while (stack->PopFrame() != nullptr)
	{
	}
}

void VMCopyStringParamsToFrame(const VMValue *values, VMFrame *frame, int slots)
{
	const uint8_t *types = frame->Func->RegTypes;
	FString *regs = frame->GetRegS();
	int s = 0;
	for (int i = 0; i < slots && s < frame->NumRegS; i++)
	{
		if (types[i] == REGT_STRING)
		{
			if (values[i].sp != nullptr)
				regs[s] = *values[i].sp;
			else
				regs[s] = FString();
			s++;
		}
	}
}

// ---- the extra area ----

int VMScriptFunction::AllocExtraStack(PType *type)
{
	int align = type->Align > 0 ? int(type->Align) : 1;
	int offset = (ExtraSpace + align - 1) / align * align;
	ExtraSpace = offset + int(type->Size);
	type->SetDefaultValue(nullptr, unsigned(offset), &SpecialInits);
	return offset;
}

void VMScriptFunction::InitExtra(void *addr)
{
	char *base = static_cast<char *>(addr);
	for (unsigned i = 0; i < SpecialInits.Size(); i++)
	{
		SpecialInits[i].first->InitializeValue(base + SpecialInits[i].second, nullptr);
	}
}

void VMScriptFunction::DestroyExtra(void *addr)
{
	char *base = static_cast<char *>(addr);
	for (unsigned i = 0; i < SpecialInits.Size(); i++)
	{
		SpecialInits[i].first->DestroyValue(base + SpecialInits[i].second);
	}
}
