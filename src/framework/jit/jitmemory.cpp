// Code memory of the JIT: compiled functions placed in large blocks by a pointer bump, each with
// its DWARF FDE in the block's unwind table (registered with the unwinder, so that C++ exceptions
// cross compiled frames), and the function records that stack traces read. No page is ever writable
// and executable at once: a block is mapped twice (written through one view, run through the
// other) or, where that fails, written while not executable and then sealed.

#include "framework/jit/jitmemory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/jit/jithelpers.h"
#include "framework/utility/engineerrors.h"

using namespace asmjit;

extern "C"
{
	void __register_frame(const void *begin);
	void __deregister_frame(const void *begin);
}

namespace
{
	struct CodeBlock
	{
		VirtMem::DualMapping Map{};
		size_t Size = 0;
		size_t Used = 0;
		// The unwind table at the block's end: the CIE, then the FDE of each function in it.
		size_t TableOffset = 0, TableSize = 0, TableUsed = 0;
		bool Registered = false;
		bool Dual = true; // false: one mapping, already sealed read and execute
	};

	std::vector<CodeBlock> Blocks;
	std::vector<const uint8_t *> Registered;

	// Records are written once and published by the count: a trace on another thread reads only
	// records below the count it loaded, each complete.
	// Chunks never move once made, so a record's address stays valid while others are added.
	constexpr size_t ChunkSize = 1024, MaxChunks = 1024;
	std::unique_ptr<VMJitFunctionRecord[]> Chunks[MaxChunks];
	std::atomic<size_t> RecordCount{0};

	size_t RoundUp(size_t v, size_t to)
	{
		return (v + to - 1) / to * to;
	}

	void AppendULEB(std::vector<uint8_t> &out, uint64_t v)
	{
		do
		{
			uint8_t b = v & 0x7f;
			v >>= 7;
			if (v != 0) b |= 0x80;
			out.push_back(b);
		} while (v != 0);
	}

	void Append32(std::vector<uint8_t> &out, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(v >> (8 * i)));
	}

	void Append64(std::vector<uint8_t> &out, uint64_t v)
	{
		for (int i = 0; i < 8; i++)
			out.push_back(uint8_t(v >> (8 * i)));
	}

	void Pad8(std::vector<uint8_t> &out, size_t start)
	{
		while ((out.size() - start) % 8 != 0)
			out.push_back(0);
	}

	// DWARF numbers of the general-purpose registers, by x86 encoding number.
	constexpr uint8_t DwarfGp[16] = {0, 2, 1, 3, 7, 6, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};
} // namespace

std::vector<uint8_t> JIT_BuildUnwindInfo(const FuncFrame &frame, size_t &fdeLocationOffset,
                                         std::vector<uint8_t> *prolog)
{
	CodeHolder scratch;
	scratch.init(Environment::host());
	x86::Assembler a(&scratch);

	std::vector<uint8_t> cfa;
	size_t lastOffset = 0;
	uint32_t stackOffset = 8;
	auto advance = [&]()
	{
		size_t now = a.offset();
		size_t delta = now - lastOffset;
		if (delta < 64)
		{
			cfa.push_back(uint8_t(0x40 | delta));
		}
		else if (delta < 256)
		{
			cfa.push_back(0x02);
			cfa.push_back(uint8_t(delta));
		}
		else if (delta > 65535)
		{
			cfa.push_back(0x04);
			Append32(cfa, uint32_t(delta));
		}
		else
		{
			cfa.push_back(0x03);
			cfa.push_back(uint8_t(delta));
			cfa.push_back(uint8_t(delta >> 8));
		}
		lastOffset = now;
	};

	RegMask saved = frame.savedRegs(RegGroup::kGp);
	if (frame.hasPreservedFP())
	{
		a.push(x86::rbp);
		advance();
		cfa.push_back(0x0e);
		AppendULEB(cfa, 16);
		cfa.push_back(0x86);
		AppendULEB(cfa, 16);
		a.mov(x86::rbp, x86::rsp);
		stackOffset = 16;
		saved &= ~(RegMask(1) << x86::Gp::kIdBp);
	}
	for (uint32_t id = 0; id < 16; id++)
	{
		if (!(saved & (RegMask(1) << id))) continue;
		a.push(x86::gpq(id));
		stackOffset += 8;
		advance();
		cfa.push_back(0x0e);
		AppendULEB(cfa, stackOffset);
		cfa.push_back(uint8_t(0x80 | DwarfGp[id]));
		AppendULEB(cfa, stackOffset);
	}
	if (frame.hasSARegId() && frame.saRegId() != x86::Gp::kIdSp &&
	    !(frame.hasPreservedFP() && frame.saRegId() == x86::Gp::kIdBp))
	{
		a.mov(x86::gpq(frame.saRegId()), x86::rsp);
	}
	if (frame.hasDynamicAlignment())
	{
		a.and_(x86::rsp, -int32_t(frame.finalStackAlignment()));
	}
	if (frame.stackAdjustment() != 0)
	{
		a.sub(x86::rsp, frame.stackAdjustment());
		stackOffset += frame.stackAdjustment();
		advance();
		cfa.push_back(0x0e);
		AppendULEB(cfa, stackOffset);
	}
	if (prolog != nullptr)
	{
		CodeBuffer &buffer = scratch.textSection()->buffer();
		prolog->assign(buffer.data(), buffer.data() + buffer.size());
	}

	std::vector<uint8_t> out;
	// CIE.
	Append32(out, 0);
	Append32(out, 0);
	out.push_back(1);
	out.push_back('z');
	out.push_back('R');
	out.push_back(0);
	AppendULEB(out, 1);
	out.push_back(0x7f);
	AppendULEB(out, 16);
	AppendULEB(out, 1);
	out.push_back(0);
	const uint8_t initial[] = {0x0c, 0x07, 0x08, 0x90, 0x08};
	out.insert(out.end(), initial, initial + sizeof(initial));
	Pad8(out, 0);
	uint32_t cieLength = uint32_t(out.size() - 4);
	memcpy(out.data(), &cieLength, 4);

	// FDE.
	const size_t fde = out.size();
	Append32(out, 0);
	Append32(out, uint32_t(out.size() - 0));
	fdeLocationOffset = out.size();
	Append64(out, 0);
	Append64(out, 0);
	AppendULEB(out, 0);
	out.insert(out.end(), cfa.begin(), cfa.end());
	Pad8(out, fde);
	uint32_t fdeLength = uint32_t(out.size() - fde - 4);
	memcpy(out.data() + fde, &fdeLength, 4);
	Append32(out, 0);
	return out;
}

namespace
{
	// The entry of a function run by a helper (the full frame's, or the direct-call guard):
	// passes its body to the helper and jumps there, leaving the five arguments as they came. It
	// never calls, so it needs no unwind table.
	std::vector<uint8_t> EntryStub(const void *body, const void *helper)
	{
		CodeHolder holder;
		holder.init(Environment::host());
		x86::Assembler a(&holder);
		a.mov(x86::r9, imm(uint64_t(uintptr_t(body))));
		a.mov(x86::rax, imm(uint64_t(uintptr_t(helper))));
		a.jmp(x86::rax);
		CodeBuffer &buffer = holder.textSection()->buffer();
		return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
	}
	constexpr size_t StubSpace = 32;
	// Room for about 1,300 FDEs.
	constexpr size_t TableSpace = 65536;
} // namespace

void *JIT_InstallCode(CodeHolder &code, const FuncFrame &frame, const char *name, const char *source,
                      const std::vector<VMJitLineRecord> &lines, const void *entryHelper)
{
	code.flatten();
	code.resolveUnresolvedLinks();
	const size_t S = code.codeSize();
	if (S == 0) return nullptr;
	size_t fdeOffset = 0;
	std::vector<uint8_t> prolog;
	const std::vector<uint8_t> unwind = JIT_BuildUnwindInfo(frame, fdeOffset, &prolog);
	// The array is CIE, FDE, terminator; a block's table holds the CIE once and every FDE after it.
	uint32_t cieLength;
	memcpy(&cieLength, unwind.data(), 4);
	const size_t cieSize = 4 + size_t(cieLength);
	std::vector<uint8_t> fde(unwind.begin() + long(cieSize), unwind.end() - 4);
	fdeOffset -= cieSize;
	const size_t stubSpace = entryHelper != nullptr ? StubSpace : 0;
	const size_t needed = RoundUp(RoundUp(S, 16) + stubSpace, 16);

	CodeBlock *block = Blocks.empty() ? nullptr : &Blocks.back();
	if (block == nullptr || !block->Dual || block->TableOffset < block->Used + needed ||
	    block->TableSize < block->TableUsed + fde.size() + 4)
	{
		CodeBlock fresh;
		fresh.TableSize = TableSpace;
		fresh.Size = RoundUp(std::max<size_t>(1048576, needed + TableSpace), VirtMem::info().pageSize);
		if (VirtMem::allocDualMapping(&fresh.Map, fresh.Size, VirtMem::MemoryFlags::kAccessRWX) != kErrorOk)
		{
			// No second view: the block is written first and then sealed, so it takes one function.
			fresh.Dual = false;
			fresh.TableSize = RoundUp(cieSize + fde.size() + 4, 16);
			fresh.Size = RoundUp(needed + fresh.TableSize, VirtMem::info().pageSize);
			void *p = nullptr;
			if (VirtMem::alloc(&p, fresh.Size, VirtMem::MemoryFlags::kAccessReadWrite) != kErrorOk)
				return nullptr;
			fresh.Map.rx = p;
			fresh.Map.rw = p;
		}
		fresh.TableOffset = fresh.Size - fresh.TableSize;
		memcpy(static_cast<uint8_t *>(fresh.Map.rw) + fresh.TableOffset, unwind.data(), cieSize);
		fresh.TableUsed = cieSize;
		Blocks.push_back(fresh);
		block = &Blocks.back();
	}
	const size_t position = block->Used;
	block->Used = position + needed;
	uint8_t *rx = static_cast<uint8_t *>(block->Map.rx) + position;
	uint8_t *rw = static_cast<uint8_t *>(block->Map.rw) + position;

	if (code.relocateToBase(uint64_t(uintptr_t(rx))) != kErrorOk) return nullptr;
	const size_t R = code.codeSize();
	if (R == 0 || R > S) return nullptr;
	code.copyFlattenedData(rw, R, CopySectionFlags::kPadSectionBuffer);
	// The unwind table describes the prolog it assembled itself; code that does not begin with
	// those very bytes would unwind wrongly, so it is not installed (the function stays
	// interpreted).
	if (prolog.size() > R || memcmp(rw, prolog.data(), prolog.size()) != 0) return nullptr;
	block->Used = position + RoundUp(RoundUp(R, 16) + stubSpace, 16);

	uint8_t *entry = rx;
	if (entryHelper != nullptr)
	{
		const size_t stubOffset = RoundUp(R, 16);
		std::vector<uint8_t> stub = EntryStub(rx, entryHelper);
		memcpy(rw + stubOffset, stub.data(), std::min(stub.size(), StubSpace));
		entry = rx + stubOffset;
	}

	// The FDE joins the block's table: its CIE pointer is its distance from the table's start.
	const uint64_t start = uint64_t(uintptr_t(rx)), range = R;
	const size_t at = block->TableUsed;
	const uint32_t ciePointer = uint32_t(at + 4);
	memcpy(fde.data() + 4, &ciePointer, 4);
	memcpy(fde.data() + fdeOffset, &start, 8);
	memcpy(fde.data() + fdeOffset + 8, &range, 8);
	uint8_t *tableRw = static_cast<uint8_t *>(block->Map.rw) + block->TableOffset;
	uint8_t *tableRx = static_cast<uint8_t *>(block->Map.rx) + block->TableOffset;
	memcpy(tableRw + at, fde.data(), fde.size());
	memset(tableRw + at + fde.size(), 0, 4);
	block->TableUsed = at + fde.size();
	if (!block->Dual)
	{
		if (VirtMem::protect(block->Map.rx, block->Size, VirtMem::MemoryFlags::kAccessRX) != kErrorOk)
			return nullptr;
	}
	VirtMem::flushInstructionCache(rx, RoundUp(R, 16) + stubSpace);
	// One registration per block: the unwinder searches its registrations one by one for every
	// frame of every exception, so one per function would slow all of them down.
	if (block->Registered) __deregister_frame(tableRx);
	__register_frame(tableRx);
	if (!block->Registered) Registered.push_back(tableRx);
	block->Registered = true;

	const size_t index = RecordCount.load(std::memory_order_relaxed);
	if (index < ChunkSize * MaxChunks)
	{
		std::unique_ptr<VMJitFunctionRecord[]> &chunk = Chunks[index / ChunkSize];
		if (!chunk) chunk.reset(new VMJitFunctionRecord[ChunkSize]);
		VMJitFunctionRecord &record = chunk[index % ChunkSize];
		record.Name = name;
		record.Source = source;
		record.Lines.clear();
		for (const VMJitLineRecord &line : lines)
			record.Lines.push_back({line.NativeOffset, line.Line});
		record.Entry = entry;
		record.Start = rx;
		record.End = rx + R;
		record.UnwindTable = tableRx;
		record.Fde = tableRx + at;
		record.FdeStart = start;
		record.FdeRange = range;
		RecordCount.store(index + 1, std::memory_order_release);
	}
	return entry;
}

size_t JIT_RecordCount()
{
	return RecordCount.load(std::memory_order_acquire);
}

const VMJitFunctionRecord &JIT_Record(size_t index)
{
	return Chunks[index / ChunkSize][index % ChunkSize];
}

size_t JIT_BlockCount()
{
	return Blocks.size();
}

void JIT_ReleaseAll()
{
	for (const uint8_t *table : Registered)
		__deregister_frame(table);
	Registered.clear();
	RecordCount.store(0, std::memory_order_release);
	for (CodeBlock &block : Blocks)
	{
		if (block.Dual)
			VirtMem::releaseDualMapping(&block.Map, block.Size);
		else
			VirtMem::release(block.Map.rx, block.Size);
	}
	Blocks.clear();
	VMJit_ReleaseDirectSites();
}
