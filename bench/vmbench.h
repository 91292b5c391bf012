// What the VM benchmarks (vm.cpp) and the compiled-KScript benchmarks (vmcompiled.cpp) share:
// the sizes of the programs, the results they must compute, and the count of instructions run
// per pass of a function's loop.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmops.h"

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

	inline double FloatArithResult(int n)
	{
		double x = 1.0, acc = 0.5;
		const double y = 0.5, z = 2.0;
		for (int i = 0; i < n; i++)
		{
			x = x * 0.999 + 1.0;
			acc += x * y - z / x;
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

	// The mean CPU time of one benchmark iteration, by program and engine, from the last run of
	// each benchmark; RatioTimer records it and PrintRatios (at exit) sets the engines side by side.
	inline std::map<std::string, std::map<std::string, double>> &RatioTimes()
	{
		// Never destroyed: the table is printed by a static destructor, which may run after this
		// one would.
		static auto *times = new std::map<std::string, std::map<std::string, double>>;
		return *times;
	}

	inline double ThreadCpuMs()
	{
		timespec t;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
		return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
	}

	// Made before a benchmark's loop, ended after it: records the loop's mean CPU time per
	// iteration under (program, engine). Google Benchmark calls a benchmark more than once to
	// size it; the last and longest call's figure stays.
	class RatioTimer
	{
	public:
		RatioTimer(benchmark::State &state, std::string program, std::string engine)
		    : State(state), Program(std::move(program)), Engine(std::move(engine)), Start(ThreadCpuMs())
		{
		}
		~RatioTimer()
		{
			if (State.iterations() > 0 && !State.error_occurred())
				RatioTimes()[Program][Engine] = (ThreadCpuMs() - Start) / double(State.iterations());
		}
		RatioTimer(const RatioTimer &) = delete;
		RatioTimer &operator=(const RatioTimer &) = delete;

	private:
		benchmark::State &State;
		std::string Program, Engine;
		double Start;
	};
} // namespace VMBench
