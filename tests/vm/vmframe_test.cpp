// The frame stack: frame layout and sizes, block use and recycling, parameter copies into a new
// frame, and the per-thread stacks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <thread>

#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	class VMFrameTest : public testing::Test
	{
	protected:
		void SetUp() override { FirstOwnFunction = AllVMFunctions.Size(); }
		void TearDown() override { AllVMFunctions.Resize(FirstOwnFunction); }

		// A function with these register counts and the frame size the builder would give it.
		static void Shape(VMScriptFunction &f, int d, int fl, int s, int a, int maxparam)
		{
			f.NumRegD = uint8_t(d);
			f.NumRegF = uint8_t(fl);
			f.NumRegS = uint8_t(s);
			f.NumRegA = uint8_t(a);
			f.MaxParam = uint16_t(maxparam);
			f.FrameSize = uint32_t(VMFrame::FrameSize(d, fl, s, a, maxparam, f.ExtraSpace));
		}

		static int BlockCount(VMFrameStack::BlockHeader *chain)
		{
			int n = 0;
			for (; chain != nullptr; chain = chain->Next)
				n++;
			return n;
		}

		unsigned FirstOwnFunction = 0;
	};

	uintptr_t At(const void *p)
	{
		return reinterpret_cast<uintptr_t>(p);
	}
} // namespace

TEST_F(VMFrameTest, FrameLayoutFollowsTheHeader)
{
	VMScriptFunction f(FName("Layout"));
	Shape(f, 3, 2, 2, 1, 4);
	EXPECT_EQ(f.FrameSize, 32u + 8 * (4 + 2 + 2 + 1) + 4 * 3);

	VMFrameStack stack;
	VMFrame *frame = stack.AllocFrame(&f);
	EXPECT_EQ(At(frame) % 16, 0u);
	EXPECT_EQ(frame->Parent, nullptr);
	EXPECT_EQ(frame->Func, &f);
	EXPECT_EQ(frame->NumRegD, 3);
	EXPECT_EQ(frame->NumRegF, 2);
	EXPECT_EQ(frame->NumRegS, 2);
	EXPECT_EQ(frame->NumRegA, 1);
	EXPECT_EQ(frame->MaxParam, 4);
	EXPECT_EQ(frame->NumParam, 0);

	EXPECT_EQ(At(frame->GetParam()), At(frame) + 32);
	EXPECT_EQ(At(frame->GetRegF()), At(frame) + 32 + 4 * 8);
	EXPECT_EQ(At(frame->GetRegS()), At(frame->GetRegF()) + 2 * 8);
	EXPECT_EQ(At(frame->GetRegA()), At(frame->GetRegS()) + 2 * 8);
	EXPECT_EQ(At(frame->GetRegD()), At(frame->GetRegA()) + 1 * 8);

	// Everything starts zeroed, strings as the empty string.
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(frame->GetParam()[i].bits, 0u);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(frame->GetRegD()[i], 0);
	EXPECT_EQ(frame->GetRegA()[0], nullptr);
	EXPECT_STREQ(frame->GetRegS()[1].GetText(), "");
	EXPECT_EQ(stack.TopFrame(), frame);

	frame->GetRegS()[0] = "held until the pop";
	EXPECT_EQ(stack.PopFrame(), nullptr);
	EXPECT_EQ(stack.TopFrame(), nullptr);
}

TEST_F(VMFrameTest, ExtraAreaStartsAtTheNextSixteenByteBoundary)
{
	// 32 + 8 + 4 = 44 bytes of registers: the extra area starts at 48.
	EXPECT_EQ(VMFrame::ExtraOffset(1, 1, 0, 0, 0), 48);
	EXPECT_EQ(VMFrame::FrameSize(1, 1, 0, 0, 0, 0), 44);
	EXPECT_EQ(VMFrame::FrameSize(1, 1, 0, 0, 0, 24), 48 + 24);
}

TEST_F(VMFrameTest, FullRegisterBanksDoNotWrapTheSize)
{
	VMScriptFunction f(FName("Full"));
	Shape(f, 255, 255, 255, 255, 65535);
	const int expect = 32 + 8 * (65535 + 255 * 3) + 4 * 255;
	EXPECT_EQ(int(f.FrameSize), expect);

	VMFrameStack stack;
	VMFrame *frame = stack.AllocFrame(&f);
	EXPECT_EQ(frame->NumRegD, 255);
	// The last register of every bank lies inside the frame.
	frame->GetRegD()[254] = 7;
	frame->GetRegA()[254] = frame;
	frame->GetRegS()[254] = "last";
	frame->GetParam()[65534] = VMValue(1.5);
	EXPECT_LE(At(&frame->GetRegD()[254]) + 4, At(frame) + expect);
	stack.PopFrame();
}

TEST_F(VMFrameTest, DeclaredFrameSizeTooSmallStillGivesRoomForTheRegisters)
{
	VMScriptFunction f(FName("Stale"));
	Shape(f, 10, 10, 10, 10, 10);
	f.FrameSize = 32; // as if the builder had forgotten the registers

	VMFrameStack stack;
	VMFrame *first = stack.AllocFrame(&f);
	VMFrame *second = stack.AllocFrame(&f);
	EXPECT_GE(At(second), At(&first->GetRegD()[9]) + 4);
	EXPECT_EQ(second->Parent, first);
	stack.PopFrame();
	stack.PopFrame();
}

TEST_F(VMFrameTest, FramesNestInOneBlockUntilItIsFull)
{
	VMScriptFunction f(FName("Small"));
	Shape(f, 4, 0, 0, 0, 0); // 48 bytes

	VMFrameStack stack;
	VMFrame *a = stack.AllocFrame(&f);
	VMFrame *b = stack.AllocFrame(&f);
	EXPECT_EQ(b->Parent, a);
	EXPECT_EQ(At(b), At(a) + 48);
	EXPECT_EQ(BlockCount(stack.Blocks), 1);
	EXPECT_EQ(stack.Blocks->BlockSize, 4096);

	EXPECT_EQ(stack.PopFrame(), a);
	EXPECT_EQ(stack.Blocks->FreeSpace, reinterpret_cast<char *>(b));
	// The popped frame's space is used again.
	EXPECT_EQ(stack.AllocFrame(&f), b);
	stack.PopFrame();
	stack.PopFrame();
}

TEST_F(VMFrameTest, LargeFrameGetsABlockOfItsOwnSize)
{
	VMScriptFunction f(FName("Large"));
	Shape(f, 0, 0, 0, 0, 600); // 32 + 4800 = 4832 bytes
	VMFrameStack stack;
	stack.AllocFrame(&f);
	EXPECT_EQ(stack.Blocks->BlockSize, 4832 + 32);
	stack.PopFrame();

	// Just under the threshold the block is the standard size.
	VMScriptFunction g(FName("Edge"));
	Shape(g, 0, 0, 0, 0, 504); // 32 + 4032 = 4064 bytes
	VMFrameStack other;
	other.AllocFrame(&g);
	EXPECT_EQ(other.Blocks->BlockSize, 4096);
	other.PopFrame();
}

TEST_F(VMFrameTest, BlockOfAPoppedFrameIsRecycled)
{
	VMScriptFunction big(FName("Big"));
	Shape(big, 0, 0, 0, 0, 500); // 4032 bytes: one per 4096-byte block

	VMFrameStack stack;
	VMFrame *bottom = stack.AllocFrame(&big);
	VMFrame *second = stack.AllocFrame(&big);
	EXPECT_EQ(BlockCount(stack.Blocks), 2);
	EXPECT_EQ(second->Parent, bottom);

	// The parent lives in the older block: the newer block moves to the free chain.
	VMFrameStack::BlockHeader *secondBlock = stack.Blocks;
	EXPECT_EQ(stack.PopFrame(), bottom);
	EXPECT_EQ(BlockCount(stack.Blocks), 1);
	EXPECT_EQ(stack.FreeBlocks, secondBlock);
	EXPECT_EQ(stack.TopFrame(), bottom);

	// The next frame that does not fit the current block takes the free one back.
	EXPECT_EQ(stack.AllocFrame(&big), second);
	EXPECT_EQ(stack.Blocks, secondBlock);
	EXPECT_EQ(stack.FreeBlocks, nullptr);
	stack.PopFrame();
	stack.PopFrame();
}

TEST_F(VMFrameTest, ReusingAFreeBlockBehindTheHeadKeepsTheOnesBeforeIt)
{
	VMScriptFunction small(FName("Small"));
	Shape(small, 0, 0, 0, 0, 500); // 4032 bytes: a 4096-byte block each
	VMScriptFunction huge(FName("Huge"));
	Shape(huge, 0, 0, 0, 0, 1000); // 8032 bytes: an 8064-byte block

	VMFrameStack stack;
	VMFrame *bottom = stack.AllocFrame(&small); // fills the first block
	stack.AllocFrame(&small);
	VMFrameStack::BlockHeader *smallBlock = stack.Blocks;
	stack.AllocFrame(&huge);
	VMFrameStack::BlockHeader *hugeBlock = stack.Blocks;
	EXPECT_EQ(hugeBlock->BlockSize, 8064);
	stack.PopFrame(); // free: [huge]
	stack.PopFrame(); // free: [small, huge]
	ASSERT_EQ(stack.FreeBlocks, smallBlock);
	ASSERT_EQ(smallBlock->Next, hugeBlock);
	EXPECT_EQ(stack.TopFrame(), bottom);

	// A huge frame passes over the small block and unlinks only the huge one.
	stack.AllocFrame(&huge);
	EXPECT_EQ(stack.Blocks, hugeBlock);
	EXPECT_EQ(stack.FreeBlocks, smallBlock);
	EXPECT_EQ(smallBlock->Next, nullptr);
	while (stack.PopFrame() != nullptr)
	{
	}
}

TEST_F(VMFrameTest, EmptiedStackKeepsOneResetBlock)
{
	VMScriptFunction f(FName("F"));
	Shape(f, 1, 0, 0, 0, 0);
	VMFrameStack stack;
	EXPECT_EQ(stack.PopFrame(), nullptr); // nothing to pop

	VMFrame *first = stack.AllocFrame(&f);
	stack.AllocFrame(&f);
	stack.PopFrame();
	EXPECT_EQ(stack.PopFrame(), nullptr);
	ASSERT_NE(stack.Blocks, nullptr);
	EXPECT_EQ(stack.Blocks->Next, nullptr);
	EXPECT_EQ(stack.Blocks->LastFrame, nullptr);
	EXPECT_EQ(stack.Blocks->FreeSpace, stack.Blocks->FirstFrame());
	EXPECT_EQ(stack.PopFrame(), nullptr);

	// The next frame starts at the bottom again.
	EXPECT_EQ(stack.AllocFrame(&f), first);
	stack.PopFrame();
}

TEST_F(VMFrameTest, ParametersGoToTheirBanksInOrder)
{
	VMScriptFunction f(FName("Params"));
	Shape(f, 2, 1, 1, 2, 0);
	uint8_t regtypes[] = {REGT_POINTER, REGT_INT, REGT_FLOAT, REGT_STRING, REGT_NIL, REGT_INT};
	f.RegTypes = regtypes;
	f.NumArgRegs = 6;

	int self = 0, other = 0;
	FString text = "copied";
	VMValue values[] = {VMValue(&self), VMValue(-3),     VMValue(0.25),
	                    VMValue(&text), VMValue(&other), VMValue(9)};

	VMFrameStack stack;
	VMFrame *frame = stack.AllocFrame(&f);
	VMCopyParamsToFrame(values, frame, 6);
	EXPECT_EQ(frame->GetRegA()[0], &self);
	EXPECT_EQ(frame->GetRegA()[1], &other); // a missing type travels as an address
	EXPECT_EQ(frame->GetRegD()[0], -3);
	EXPECT_EQ(frame->GetRegD()[1], 9);
	EXPECT_EQ(frame->GetRegF()[0], 0.25);
	EXPECT_STREQ(frame->GetRegS()[0].GetText(), "copied");

	// The frame holds its own copy: changing it leaves the caller's string alone.
	frame->GetRegS()[0] = "changed";
	EXPECT_STREQ(text.GetText(), "copied");
	stack.PopFrame();
}

TEST_F(VMFrameTest, ParameterCopyNeverReadsPastTheSlotsPassed)
{
	VMScriptFunction f(FName("Short"));
	Shape(f, 3, 0, 0, 0, 0);
	uint8_t regtypes[] = {REGT_INT, REGT_INT, REGT_INT};
	f.RegTypes = regtypes;
	f.NumArgRegs = 3;

	VMValue values[] = {VMValue(1), VMValue(2)};
	VMFrameStack stack;
	VMFrame *frame = stack.AllocFrame(&f);
	VMCopyParamsToFrame(values, frame, 2);
	EXPECT_EQ(frame->GetRegD()[0], 1);
	EXPECT_EQ(frame->GetRegD()[1], 2);
	EXPECT_EQ(frame->GetRegD()[2], 0);
	stack.PopFrame();

	// More register types than the bank has registers: the extra ones are dropped.
	VMScriptFunction g(FName("Narrow"));
	Shape(g, 1, 0, 0, 0, 0);
	g.RegTypes = regtypes;
	g.NumArgRegs = 3;
	VMValue three[] = {VMValue(4), VMValue(5), VMValue(6)};
	frame = stack.AllocFrame(&g);
	VMCopyParamsToFrame(three, frame, 3);
	EXPECT_EQ(frame->GetRegD()[0], 4);
	stack.PopFrame();
}

TEST_F(VMFrameTest, EachThreadHasItsOwnStack)
{
	VMScriptFunction f(FName("Threaded"));
	Shape(f, 1, 0, 1, 0, 0);

	VMFrameStack *mine = VMGetThreadFrameStack();
	EXPECT_EQ(mine, VMGetThreadFrameStack());
	mine->AllocFrame(&f)->GetRegS()[0] = "main";

	VMFrameStack *theirs = nullptr;
	VMFrame *theirTop = reinterpret_cast<VMFrame *>(1);
	std::thread worker(
	    [&]
	    {
		    theirs = VMGetThreadFrameStack();
		    theirTop = theirs->TopFrame();
		    // Left pushed on purpose: the thread's exit destroys its stack and the frame's string.
		    theirs->AllocFrame(&f)->GetRegS()[0] = "worker";
	    });
	worker.join();
	EXPECT_NE(theirs, mine);
	EXPECT_EQ(theirTop, nullptr);
	ASSERT_NE(mine->TopFrame(), nullptr);
	EXPECT_STREQ(mine->TopFrame()->GetRegS()[0].GetText(), "main");

	VMPopAllFrames();
	EXPECT_EQ(mine->TopFrame(), nullptr);
}

TEST_F(VMFrameTest, DestroyingAStackReleasesItsFrames)
{
	VMScriptFunction f(FName("Left"));
	Shape(f, 0, 0, 2, 0, 500);
	auto stack = std::make_unique<VMFrameStack>();
	for (int i = 0; i < 3; i++)
	{
		VMFrame *frame = stack->AllocFrame(&f);
		// Long enough to live on the heap: the sanitizer build reports it if never released.
		frame->GetRegS()[1] = "a string that is long enough to need its own heap buffer";
	}
	stack.reset();
}

TEST_F(VMFrameTest, FrameWithoutStringsOrLocalsIsAllZero)
{
	// Shapes on both sides of the short-frame clearing: the smallest frame, one just inside it, one
	// just past it and a large one; each pushed where a dirtied frame was, twice (the second push
	// uses the layout kept from the first).
	struct Case
	{
		int d, fl, a, maxparam;
	};
	const Case cases[] = {{0, 0, 0, 0}, {5, 3, 2, 4}, {2, 20, 5, 3}, {4, 26, 0, 2}, {100, 50, 20, 30}};
	for (const Case &c : cases)
	{
		VMScriptFunction f(FName("Plain"));
		Shape(f, c.d, c.fl, 0, c.a, c.maxparam);
		SCOPED_TRACE(f.FrameSize);
		VMFrameStack stack;
		VMScriptFunction dirty(FName("Dirty"));
		Shape(dirty, 255, 0, 0, 0, 0);
		for (int round = 0; round < 2; round++)
		{
			// Dirty the block past the dirtying frame's own header, so that zeroing is visible; the
			// new frame's counts and NumParam land on dirty bytes too.
			VMFrame *d = stack.AllocFrame(&dirty);
			memset(reinterpret_cast<char *>(d) + 24, 0x5A, dirty.FrameSize - 24);
			stack.PopFrame();
			memset(reinterpret_cast<char *>(d) + 16, 0x5A, 8);

			VMFrame *frame = stack.AllocFrame(&f);
			EXPECT_EQ(frame, d);
			EXPECT_EQ(frame->NumRegD, c.d);
			EXPECT_EQ(frame->NumRegF, c.fl);
			EXPECT_EQ(frame->NumRegS, 0);
			EXPECT_EQ(frame->NumRegA, c.a);
			EXPECT_EQ(frame->MaxParam, c.maxparam);
			EXPECT_EQ(frame->NumParam, 0);
			const uint8_t *bytes = reinterpret_cast<const uint8_t *>(frame);
			for (size_t i = 24; i < f.FrameSize; i++)
				ASSERT_EQ(bytes[i], 0) << i;
			stack.PopFrame();
		}
	}
}

namespace
{
	// A local that needs construction: records where it was constructed and destroyed.
	std::vector<std::string> Events;

	class TracedType : public PType
	{
	public:
		TracedType(unsigned size, unsigned align, const char *name) : PType(size, align), Tag(name) {}
		void SetDefaultValue(void *, unsigned offset, FSpecialInitList *special) override
		{
			if (special != nullptr) special->Push(FTypeAndOffset(this, int(offset)));
		}
		void InitializeValue(void *addr, const void *def) const override
		{
			Events.push_back(std::string("init ") + Tag + (def == nullptr ? " null" : " def"));
			memset(addr, 0xAB, Size);
		}
		void DestroyValue(void *addr) const override
		{
			Events.push_back(std::string("destroy ") + Tag +
			                 (*static_cast<const uint8_t *>(addr) == 0xAB ? " intact" : " clobbered"));
		}
		const char *Tag;
	};
} // namespace

TEST_F(VMFrameTest, ExtraLocalsAreLaidOutAlignedAndConstructedWithTheFrame)
{
	TracedType a(4, 4, "a");
	TracedType b(16, 8, "b");
	TracedType c(1, 1, "c");

	VMScriptFunction f(FName("Locals"));
	EXPECT_EQ(f.AllocExtraStack(&c), 0);
	EXPECT_EQ(f.AllocExtraStack(&a), 4);
	EXPECT_EQ(f.AllocExtraStack(&b), 8);
	EXPECT_EQ(f.ExtraSpace, 24);
	ASSERT_EQ(f.SpecialInits.Size(), 3u);
	EXPECT_EQ(f.SpecialInits[2].first, &b);
	EXPECT_EQ(f.SpecialInits[2].second, 8);

	Shape(f, 1, 0, 1, 0, 0);
	EXPECT_EQ(f.FrameSize, uint32_t(48 + 24)); // 32 + 8 + 4 = 44, rounded to 48, then the extra area
	Events.clear();
	VMFrameStack stack;
	VMFrame *frame = stack.AllocFrame(&f);
	EXPECT_EQ(At(frame->GetExtra()), At(frame) + 48);
	EXPECT_EQ(Events, (std::vector<std::string>{"init c null", "init a null", "init b null"}));
	const uint8_t *extra = static_cast<const uint8_t *>(frame->GetExtra());
	EXPECT_EQ(extra[8 + 15], 0xAB); // b filled in full
	EXPECT_EQ(extra[1], 0);         // padding untouched

	Events.clear();
	stack.PopFrame();
	EXPECT_EQ(Events, (std::vector<std::string>{"destroy c intact", "destroy a intact", "destroy b intact"}));
}
