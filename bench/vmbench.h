// What the VM benchmarks (vm.cpp) and the compiled-KScript benchmarks (vmcompiled.cpp) share:
// the sizes of the programs, the results they must compute, and the count of instructions run
// per pass of a function's loop.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/scriptruntime/vm/vm.h"
#include "common/scriptruntime/vm/vmops.h"

namespace VMBench
{
	constexpr int LoopCount = 1000000;

	// The results the loops must compute, worked out here in plain C++: the integer sums wrap at
	// 32 bits in the VM and not in Lua.
	inline int64_t SumBelow(int64_t n)
	{
		return n * (n - 1) / 2;
	}

	inline int32_t Wrapped(int64_t value)
	{
		return int32_t(uint32_t(uint64_t(value)));
	}

	inline double FloatLoopResult(int n)
	{
		double x = 1.0, acc = 0.5;
		for (int i = 0; i < n; i++)
		{
			x = x * 0.999 + 1.0;
			acc += std::sqrt(x * x + 0.5 * 0.5 + 2.0 * 2.0);
		}
		return acc;
	}

	constexpr int FibN = 27;
	constexpr int FibResult = 196418;             // fib(27)
	constexpr double FibCalls = 2.0 * 317811 - 1; // calls made by fib(27): 2 * fib(28) - 1

	// The instructions run per pass of a function's loop: those from the target of its last
	// backward jump to that jump. Zero for code without a loop.
	inline int LoopInstructions(const VMScriptFunction *f)
	{
		for (int pc = f->CodeSize - 1; pc >= 0; --pc)
		{
			const VMOP op = f->Code[pc];
			if (op.op != OP_JMP) continue;
			const int target = pc + 1 + op.i24;
			if (target <= pc) return pc - target + 1;
		}
		return 0;
	}
} // namespace VMBench
