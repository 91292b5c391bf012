// Benchmarks of the script VM's interpreters against Lua 5.4 running the same programs: an
// integer loop, a float loop, recursive script calls, script-to-native calls and VMCall from
// engine code. Each VM program runs on the unchecked and on the checked engine, and compiled by
// the JIT.
#include <benchmark/benchmark.h>

#include <lua5.4/lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "benchcheck.h"
#include "vmbench.h"
#include "framework/jit/jit.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "framework/scriptruntime/vm/vmops.h"

// The length loop in plain C++, compiled at -O2 in vmbaseline.cpp.
double VMBench_LengthLoopCpp(int n, double y, double z);

namespace
{
	using namespace VMBench;

	VMOP Op(int op, int a, int b, int c)
	{
		return VMEncode(op, a, b, c);
	}

	VMOP OpBC(int op, int a, int bc)
	{
		return VMEncodeBC(op, a, bc);
	}

	// A jump's operand is a signed distance from the instruction after the jump, the same
	// reckoning LoopInstructions uses: -4 at index 5 lands on 5 + 1 - 4 = 2.
	VMOP OpABC(int op, int abc)
	{
		return VMEncodeABC(op, abc);
	}

	// A hand-assembled function before it is built. Constant operands in Code are indexes into the
	// Konst vectors, and the arguments arrive in the first registers, so d0 holds the first
	// integer argument.
	struct FunctionDesc
	{
		std::vector<VMOP> Code;
		std::vector<int> KonstD;
		std::vector<double> KonstF;
		std::vector<void *> KonstA;
		std::vector<uint8_t> ArgTypes;
		// Each register count must exceed the highest register index the code uses. The defaults
		// cover the loops here, whose highest float register is f6; a program using f8 would have
		// to raise NumRegF.
		int NumRegD = 8, NumRegF = 8, NumRegA = 2, MaxParam = 4;
	};

	// Owns the argument type arrays that each function's RegTypes points into. When the outer
	// vector grows it moves the inner ones, which keep their heap buffers, so pointers handed out
	// earlier stay valid.
	std::vector<std::vector<uint8_t>> RegTypeStore;

	VMScriptFunction *Build(const FunctionDesc &desc, VMEntryFunc engine)
	{
		VMScriptFunction *f = new VMScriptFunction(FName("Bench.Func"));
		// The arrays have to be allocated at these sizes before the copies below fill them.
		f->AllocCode(int(desc.Code.size()), int(desc.KonstD.size()), int(desc.KonstF.size()), 0,
		             int(desc.KonstA.size()), 0);
		std::copy(desc.Code.begin(), desc.Code.end(), f->Code);
		std::copy(desc.KonstD.begin(), desc.KonstD.end(), f->IntConstants);
		std::copy(desc.KonstF.begin(), desc.KonstF.end(), f->FloatConstants);
		std::copy(desc.KonstA.begin(), desc.KonstA.end(), f->AddressConstants);
		f->NumRegD = uint8_t(desc.NumRegD);
		f->NumRegF = uint8_t(desc.NumRegF);
		f->NumRegA = uint8_t(desc.NumRegA);
		f->MaxParam = uint16_t(desc.MaxParam);
		// The frame size is computed from the same counts stored in the fields above, so a change
		// to one has to reach the other. The register counts are narrowed to eight bits and must
		// stay at or below 255.
		f->FrameSize =
		    uint32_t(VMFrame::FrameSize(desc.NumRegD, desc.NumRegF, 0, desc.NumRegA, desc.MaxParam, 0));
		// The types are stored first and the pointer is taken from the stored copy, because desc
		// may be a temporary that is gone once the caller's statement ends.
		RegTypeStore.push_back(desc.ArgTypes);
		f->RegTypes = RegTypeStore.back().data();
		f->NumArgRegs = uint8_t(desc.ArgTypes.size());
		f->PrintableName = "Bench.Func";
		f->EntryPoint = engine;
		return f;
	}

	// Engine 2 compiles the function at its first call (the interpreter runs what it refuses).
	int JitFirstCall(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret)
	{
		auto sfunc = static_cast<VMScriptFunction *>(func);
		// Compilation happens inside the first call, so it falls within the benchmark's timed
		// loop, and it sees the function as it stands then, including constants patched after
		// Build.
		VMEntryFunc native = JIT_CompileFunction(sfunc);
		// The entry point is replaced before the function runs, so calls that go through
		// EntryPoint, recursive ones included, reach the compiled code or the interpreter without
		// compiling again.
		sfunc->EntryPoint = native != nullptr ? native : VMExec_Unchecked::Exec;
		return sfunc->EntryPoint(func, params, numparams, ret, numret);
	}

	// Maps the benchmark's argument to an entry point: 0 is unchecked, 1 is checked and any other
	// value is the JIT. EngineName must keep the same mapping, or times would be filed under the
	// wrong engine.
	VMEntryFunc EngineOf(const benchmark::State &state)
	{
		return state.range(0) == 0   ? VMExec_Unchecked::Exec
		       : state.range(0) == 1 ? VMExec_Checked::Exec
		                             : JitFirstCall;
	}

	// The name is both the label shown and the key under which RatioTimer stores the time.
	// FRatioPrinter looks up "unchecked" and "jit" by these exact spellings, so a renamed engine
	// would drop out of the ratios.
	const char *EngineName(const benchmark::State &state)
	{
		return state.range(0) == 0 ? "unchecked" : state.range(0) == 1 ? "checked" : "jit";
	}

	void NameEngine(benchmark::State &state)
	{
		state.SetLabel(EngineName(state));
	}

	// Runs f with the given arguments and returns its one integer result, which VMReturn directs
	// into the local variable.
	int CallInt(VMFunction *f, std::initializer_list<VMValue> args)
	{
		// The elements of an initializer list are const, so they are copied into a vector to get a
		// mutable array. That copy is part of every timed iteration that uses this helper.
		std::vector<VMValue> a(args);
		int result = 0;
		VMReturn ret(&result);
		VMCall(f, a.data(), int(a.size()), &ret, 1);
		return result;
	}

	// Loads a chunk whose effect is to define global functions, and hands the state to the caller,
	// who closes it. A chunk that fails to load or run ends the process, since there would be
	// nothing to measure.
	lua_State *NewLua(const char *chunk)
	{
		lua_State *L = luaL_newstate();
		luaL_openlibs(L);
		if (luaL_dostring(L, chunk) != LUA_OK)
		{
			fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
			abort();
		}
		return L;
	}

	// Calls global function `name` with integer arguments, returns its number result.
	double LuaCall(lua_State *L, const char *name, std::initializer_list<lua_Integer> args)
	{
		// Lua expects the function on the stack first and its arguments above it, in order.
		lua_getglobal(L, name);
		for (lua_Integer v : args)
		{
			lua_pushinteger(L, v);
		}
		// The call is unprotected, so a script error here ends in Lua's panic handling and not in
		// a return code.
		lua_call(L, int(args.size()), 1);
		// An integer result becomes a double, which is exact up to 2^53; the largest sum here,
		// 999999000000, is far below that.
		double r = lua_tonumber(L, -1);
		// Popping the result leaves the stack as it was found, so repeated calls do not make it
		// grow.
		lua_pop(L, 1);
		return r;
	}

	// ---- integer loop: sum += i; i++; while (i < n) ----

	FunctionDesc IntLoop()
	{
		FunctionDesc s;
		s.ArgTypes = {REGT_INT};
		// d0 is n, d1 the sum and d2 the counter i. A comparison lets the following JMP run when
		// it holds and skips it otherwise, so the loop goes back from index 5 to the ADD at index
		// 2 while i < n, then falls through to RET. The body runs before the test, so even n = 0
		// makes one pass, which adds 0.
		s.Code = {
		    OpBC(OP_LI, 1, 0),
		    OpBC(OP_LI, 2, 0),
		    Op(OP_ADD_RR, 1, 1, 2),
		    Op(OP_ADDI, 2, 2, 1),
		    Op(OP_LT_RR, CMP_CHECK, 2, 0),
		    OpABC(OP_JMP, -4),
		    Op(OP_RET, RET_FINAL, REGT_INT, 1),
		};
		return s;
	}

	void BM_IntLoop(benchmark::State &state)
	{
		NameEngine(state);
		VMScriptFunction *f = Build(IntLoop(), EngineOf(state));
		state.counters["insns/pass"] = LoopInstructions(f);
		int result = 0;
		// Started after the function is built, so building is not counted. The program name must
		// match the Lua and LuaJIT counterparts', as the ratios are looked up by it.
		RatioTimer timer(state, "int loop", EngineName(state));
		for (auto _ : state)
		{
			result = CallInt(f, {VMValue(LoopCount)});
			benchmark::DoNotOptimize(result);
		}
		// The sum is 499999500000, which does not fit in 32 bits; wrapped, the VM must return
		// 1783293664.
		CheckResult(state, result, Wrapped(SumBelow(LoopCount)), "sum");
		// ADD, ADDI, LT and the JMP it executes: four instructions per iteration.
		state.counters["insns/s"] =
		    benchmark::Counter(4.0 * LoopCount, benchmark::Counter::kIsIterationInvariantRate);
	}
	BENCHMARK(BM_IntLoop)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	void BM_IntLoop_Lua(benchmark::State &state)
	{
		state.SetLabel("lua 5.4");
		lua_State *L = NewLua(
		    "function intloop(n) local s, i = 0, 0 while i < n do s = s + i; i = i + 1 end return s end");
		// No DoNotOptimize on the double: the library's non-const form clobbers floating-point
		// values in this version, and the call into Lua cannot be optimised away anyway.
		double result = 0;
		RatioTimer timer(state, "int loop", "lua 5.4");
		for (auto _ : state)
		{
			result = LuaCall(L, "intloop", {LoopCount});
		}
		// Lua's integers have 64 bits, so the expected sum is not wrapped here.
		CheckResult(state, result, double(SumBelow(LoopCount)), "sum");
		// Lua is credited with the VM program's four instructions per pass, so the two rates
		// compare equal work and do not count Lua's own bytecodes.
		state.counters["insns/s"] =
		    benchmark::Counter(4.0 * LoopCount, benchmark::Counter::kIsIterationInvariantRate);
		lua_close(L);
	}
	BENCHMARK(BM_IntLoop_Lua)->Unit(benchmark::kMillisecond);

	// ---- float loop: x = x * 0.999 + 1; acc += length(x, y, z) ----

	FunctionDesc FloatLoop()
	{
		FunctionDesc s;
		s.ArgTypes = {REGT_INT};
		s.KonstF = {0.999, 1.0, 0.5, 2.0};
		// d0 is n and d1 is i; f1 to f3 hold x, y and z side by side because the length
		// instruction names just the first of them, and f4 takes its result. The jump at index 11
		// returns to the multiply at index 5, which keeps the constant loads out of the loop. The
		// result then overwrites d0, as n is no longer needed.
		s.Code = {
		    OpBC(OP_LI, 1, 0),       OpBC(OP_LKF, 1, 1), // x
		    OpBC(OP_LKF, 2, 2),                          // y
		    OpBC(OP_LKF, 3, 3),                          // z
		    OpBC(OP_LKF, 5, 2),                          // acc = 0.5
		    Op(OP_MULF_RK, 1, 1, 0), Op(OP_ADDF_RK, 1, 1, 1),     Op(OP_LENV3, 4, 1, 0),
		    Op(OP_ADDF_RR, 5, 5, 4), Op(OP_ADDI, 1, 1, 1),        Op(OP_LT_RR, CMP_CHECK, 1, 0),
		    OpABC(OP_JMP, -7),       Op(OP_CAST, 0, 5, CAST_F2I), Op(OP_RET, RET_FINAL, REGT_INT, 0),
		};
		return s;
	}

	void BM_FloatLoop(benchmark::State &state)
	{
		NameEngine(state);
		VMScriptFunction *f = Build(FloatLoop(), EngineOf(state));
		state.counters["insns/pass"] = LoopInstructions(f);
		int result = 0;
		RatioTimer timer(state, "length loop", EngineName(state));
		for (auto _ : state)
		{
			result = CallInt(f, {VMValue(LoopCount)});
			benchmark::DoNotOptimize(result);
		}
		// The program returns its accumulator cut to an integer, so the expected value is cut too.
		// x climbs towards 1000, which puts the sum just under 1e9 and within 32 bits; tripling
		// LoopCount would overflow the cast.
		CheckResult(state, result, int(FloatLoopResult(LoopCount)), "accumulated length");
		state.counters["iter/s"] =
		    benchmark::Counter(double(LoopCount), benchmark::Counter::kIsIterationInvariantRate);
	}
	BENCHMARK(BM_FloatLoop)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	void BM_FloatLoop_Lua(benchmark::State &state)
	{
		state.SetLabel("lua 5.4");
		// math.sqrt is held in a local so that the loop does not look it up in the global table on
		// each pass.
		lua_State *L = NewLua(
		    "local sqrt = math.sqrt\n"
		    "function floatloop(n) local x, y, z, acc, i = 1.0, 0.5, 2.0, 0.5, 0\n"
		    "  while i < n do x = x * 0.999 + 1.0; acc = acc + sqrt(x * x + y * y + z * z); i = i + 1 end\n"
		    "  return acc end");
		double result = 0;
		RatioTimer timer(state, "length loop", "lua 5.4");
		for (auto _ : state)
		{
			result = LuaCall(L, "floatloop", {LoopCount});
		}
		CheckResult(state, result, FloatLoopResult(LoopCount), "accumulated length");
		state.counters["iter/s"] =
		    benchmark::Counter(double(LoopCount), benchmark::Counter::kIsIterationInvariantRate);
		lua_close(L);
	}
	BENCHMARK(BM_FloatLoop_Lua)->Unit(benchmark::kMillisecond);

	// ---- recursive fib(27) through script-to-script calls ----

	FunctionDesc Fib()
	{
		FunctionDesc s;
		s.ArgTypes = {REGT_INT};
		// A placeholder for the function's own address, which is not known until Build has made
		// it; BM_Fib fills it in.
		s.KonstA = {nullptr};
		// The registers the code uses, as the builder would count them: d0-d4 and one argument slot.
		s.NumRegD = 5;
		s.NumRegF = 0;
		s.NumRegA = 0;
		s.MaxParam = 1;
		// d0 is n, d1 the constant 2, d2 the outgoing argument, and d3 and d4 the two results.
		// When n < 2 the jump at index 2 goes to 2 + 1 + 10 = 13 and returns n. Otherwise each
		// call is a PARAM, the CALL_K and the RESULT that collects its value, in that order.
		// Adding an instruction between the jump and the last RET means changing the 10.
		s.Code = {
		    OpBC(OP_LI, 1, 2),
		    Op(OP_LT_RR, CMP_CHECK, 0, 1),
		    OpABC(OP_JMP, 10),
		    Op(OP_ADDI, 2, 0, -1),
		    OpBC(OP_PARAM, REGT_INT, 2),
		    Op(OP_CALL_K, 0, 1, 1),
		    Op(OP_RESULT, 0, REGT_INT, 3),
		    Op(OP_ADDI, 2, 0, -2),
		    OpBC(OP_PARAM, REGT_INT, 2),
		    Op(OP_CALL_K, 0, 1, 1),
		    Op(OP_RESULT, 0, REGT_INT, 4),
		    Op(OP_ADD_RR, 3, 3, 4),
		    Op(OP_RET, RET_FINAL, REGT_INT, 3),
		    Op(OP_RET, RET_FINAL, REGT_INT, 0),
		};
		return s;
	}

	void BM_Fib(benchmark::State &state)
	{
		NameEngine(state);
		VMScriptFunction *f = Build(Fib(), EngineOf(state));
		// Makes the recursive calls reach this same function. It has to happen before the first
		// call, which is also when the JIT compiles the code. The built function's table is
		// patched, not the descriptor, whose constants were already copied.
		f->AddressConstants[0] = f;
		int result = 0;
		RatioTimer timer(state, "fib", EngineName(state));
		for (auto _ : state)
		{
			result = CallInt(f, {VMValue(FibN)});
			benchmark::DoNotOptimize(result);
		}
		CheckResult(state, result, FibResult, "fib(27)");
		// FibCalls is 635621, the calls in one whole fib(27), so the rate counts script calls and
		// not benchmark iterations.
		state.counters["calls/s"] =
		    benchmark::Counter(FibCalls, benchmark::Counter::kIsIterationInvariantRate);
	}
	BENCHMARK(BM_Fib)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	void BM_Fib_Lua(benchmark::State &state)
	{
		state.SetLabel("lua 5.4");
		lua_State *L =
		    NewLua("function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end");
		double result = 0;
		RatioTimer timer(state, "fib", "lua 5.4");
		for (auto _ : state)
		{
			result = LuaCall(L, "fib", {FibN});
		}
		CheckResult(state, result, double(FibResult), "fib(27)");
		state.counters["calls/s"] =
		    benchmark::Counter(FibCalls, benchmark::Counter::kIsIterationInvariantRate);
		lua_close(L);
	}
	BENCHMARK(BM_Fib_Lua)->Unit(benchmark::kMillisecond);

	// ---- script-to-native calls: acc += native(i) in a loop ----

	int NativeTwice(VMValue *param, int, VMReturn *ret, int numret)
	{
		// The return value is the number of results written; a caller that asks for none gets 0
		// and ret is left untouched.
		if (numret > 0)
		{
			ret[0].SetInt(param[0].i * 2);
			return 1;
		}
		return 0;
	}

	FunctionDesc NativeLoop(VMNativeFunction *native)
	{
		FunctionDesc s;
		s.ArgTypes = {REGT_INT};
		s.KonstA = {native};
		// d0 is n, d1 is i, d2 the sum and d3 the native's result. The jump at index 8 returns to
		// the PARAM at index 2, because the argument has to be passed again for each call; a pass
		// is seven instructions.
		s.Code = {
		    OpBC(OP_LI, 1, 0),
		    OpBC(OP_LI, 2, 0),
		    OpBC(OP_PARAM, REGT_INT, 1),
		    Op(OP_CALL_K, 0, 1, 1),
		    Op(OP_RESULT, 0, REGT_INT, 3),
		    Op(OP_ADD_RR, 2, 2, 3),
		    Op(OP_ADDI, 1, 1, 1),
		    Op(OP_LT_RR, CMP_CHECK, 1, 0),
		    OpABC(OP_JMP, -7),
		    Op(OP_RET, RET_FINAL, REGT_INT, 2),
		};
		return s;
	}

	void BM_NativeCalls(benchmark::State &state)
	{
		NameEngine(state);
		// Built once, on first use, and shared by the runs of all three engines, while the script
		// function around it is built anew each time.
		static VMNativeFunction *native = []
		{
			VMNativeFunction *n = new VMNativeFunction(NativeTwice, FName("Bench.Twice"));
			n->VarFlags |= 8;
			n->PrintableName = "Bench.Twice";
			return n;
		}();
		VMScriptFunction *f = Build(NativeLoop(native), EngineOf(state));
		state.counters["insns/pass"] = LoopInstructions(f);
		int result = 0;
		RatioTimer timer(state, "native calls", EngineName(state));
		for (auto _ : state)
		{
			result = CallInt(f, {VMValue(LoopCount)});
			benchmark::DoNotOptimize(result);
		}
		// The doubled sum, 999999000000, wraps to -728379968, so a negative result is correct
		// here.
		CheckResult(state, result, Wrapped(2 * SumBelow(LoopCount)), "sum of doubled values");
		state.counters["calls/s"] =
		    benchmark::Counter(double(LoopCount), benchmark::Counter::kIsIterationInvariantRate);
	}
	BENCHMARK(BM_NativeCalls)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	int LuaTwice(lua_State *L)
	{
		lua_pushinteger(L, lua_tointeger(L, 1) * 2);
		// Tells Lua that one value on top of the stack is the result.
		return 1;
	}

	void BM_NativeCalls_Lua(benchmark::State &state)
	{
		state.SetLabel("lua 5.4");
		// NewLua does not fit here: the chunk copies the global twice into a local as it loads, so
		// the function must be registered before the chunk runs.
		lua_State *L = luaL_newstate();
		luaL_openlibs(L);
		lua_register(L, "twice", LuaTwice);
		if (luaL_dostring(L, "local twice = twice\n"
		                     "function nativeloop(n) local s, i = 0, 0 while i < n do s = s + twice(i); i = "
		                     "i + 1 end return s end") != LUA_OK)
		{
			abort();
		}
		double result = 0;
		RatioTimer timer(state, "native calls", "lua 5.4");
		for (auto _ : state)
		{
			result = LuaCall(L, "nativeloop", {LoopCount});
		}
		CheckResult(state, result, double(2 * SumBelow(LoopCount)), "sum of doubled values");
		state.counters["calls/s"] =
		    benchmark::Counter(double(LoopCount), benchmark::Counter::kIsIterationInvariantRate);
		lua_close(L);
	}
	BENCHMARK(BM_NativeCalls_Lua)->Unit(benchmark::kMillisecond);

	// ---- VMCall of a tiny body from native code ----

	void BM_VMCallFromNative(benchmark::State &state)
	{
		NameEngine(state);
		FunctionDesc s;
		s.ArgTypes = {REGT_INT, REGT_INT};
		s.Code = {Op(OP_ADD_RR, 2, 0, 1), Op(OP_RET, RET_FINAL, REGT_INT, 2)};
		VMScriptFunction *f = Build(s, EngineOf(state));
		int i = 0;
		RatioTimer timer(state, "VMCall from native", EngineName(state));
		for (auto _ : state)
		{
			VMValue args[2] = {VMValue(i), VMValue(1)};
			int result;
			VMReturn ret(&result);
			VMCall(f, args, 2, &ret, 1);
			// Each result is the next call's argument, so the calls form a chain and the final
			// value proves that every one of them ran: after 1000 iterations i must be 1000.
			i = result;
		}
		benchmark::DoNotOptimize(i);
		// Each call added one to the previous result.
		CheckResult(state, int64_t(i), int64_t(state.iterations()), "running sum");
		// One call per iteration, hence a count of 1.
		state.counters["calls/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
	}
	BENCHMARK(BM_VMCallFromNative)->Arg(0)->Arg(1)->Arg(2);

	void BM_VMCallFromNative_Lua(benchmark::State &state)
	{
		state.SetLabel("lua 5.4");
		lua_State *L = NewLua("function add(a, b) return a + b end");
		lua_Integer i = 0;
		RatioTimer timer(state, "VMCall from native", "lua 5.4");
		for (auto _ : state)
		{
			// The call is written out instead of using LuaCall so that the result stays an integer
			// from one call to the next, without passing through a double.
			lua_getglobal(L, "add");
			lua_pushinteger(L, i);
			lua_pushinteger(L, 1);
			lua_call(L, 2, 1);
			i = lua_tointeger(L, -1);
			lua_pop(L, 1);
		}
		benchmark::DoNotOptimize(i);
		// Each call added one to the previous result.
		CheckResult(state, int64_t(i), int64_t(state.iterations()), "running sum");
		state.counters["calls/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
		lua_close(L);
	}
	BENCHMARK(BM_VMCallFromNative_Lua);

	// ---- float arithmetic: x = x * 0.999 + 1; acc += x * y - z / x ----

	FunctionDesc FloatArith()
	{
		FunctionDesc s;
		s.ArgTypes = {REGT_INT};
		s.KonstF = {0.999, 1.0, 0.5, 2.0};
		// f4 holds x * y and then the difference, f6 holds z / x, and f5 accumulates. The
		// operations follow the order in FloatArithResult so that both round alike. The jump at
		// index 13 returns to index 5, nine instructions per pass.
		s.Code = {
		    OpBC(OP_LI, 1, 0),
		    OpBC(OP_LKF, 1, 1), // x
		    OpBC(OP_LKF, 2, 2), // y
		    OpBC(OP_LKF, 3, 3), // z
		    OpBC(OP_LKF, 5, 2), // acc = 0.5
		    Op(OP_MULF_RK, 1, 1, 0),
		    Op(OP_ADDF_RK, 1, 1, 1),
		    Op(OP_MULF_RR, 4, 1, 2),
		    Op(OP_DIVF_RR, 6, 3, 1),
		    Op(OP_SUBF_RR, 4, 4, 6),
		    Op(OP_ADDF_RR, 5, 5, 4),
		    Op(OP_ADDI, 1, 1, 1),
		    Op(OP_LT_RR, CMP_CHECK, 1, 0),
		    OpABC(OP_JMP, -9),
		    Op(OP_CAST, 0, 5, CAST_F2I),
		    Op(OP_RET, RET_FINAL, REGT_INT, 0),
		};
		return s;
	}

	void BM_FloatArith(benchmark::State &state)
	{
		NameEngine(state);
		VMScriptFunction *f = Build(FloatArith(), EngineOf(state));
		state.counters["insns/pass"] = LoopInstructions(f);
		int result = 0;
		{
			// The inner block ends the timer before FloatArithResult, which runs a million passes
			// of its own that would otherwise be added to the engine's time.
			RatioTimer timer(state, "float loop", EngineName(state));
			for (auto _ : state)
			{
				result = CallInt(f, {VMValue(LoopCount)});
				benchmark::DoNotOptimize(result);
			}
		}
		CheckResult(state, result, int(FloatArithResult(LoopCount)), "accumulated value");
	}
	BENCHMARK(BM_FloatArith)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	// Shared by the Lua and LuaJIT benchmarks so that both run the same source. The final newline
	// lets the LuaJIT one append its own statement.
	const char *const LuaFloatArith =
	    "function floatarith(n) local x, y, z, acc, i = 1.0, 0.5, 2.0, 0.5, 0\n"
	    "  while i < n do x = x * 0.999 + 1.0; acc = acc + (x * y - z / x); i = i + 1 end\n"
	    "  return acc end\n";

	void BM_FloatArith_Lua(benchmark::State &state)
	{
		state.SetLabel("lua 5.4");
		lua_State *L = NewLua(LuaFloatArith);
		double result = 0;
		{
			RatioTimer timer(state, "float loop", "lua 5.4");
			for (auto _ : state)
				result = LuaCall(L, "floatarith", {LoopCount});
		}
		CheckResult(state, result, FloatArithResult(LoopCount), "accumulated value");
		lua_close(L);
	}
	BENCHMARK(BM_FloatArith_Lua)->Unit(benchmark::kMillisecond);

	// ---- the length loop in C++ at -O2, its square root the same deterministic call ----

	void BM_FloatLoop_Cpp(benchmark::State &state)
	{
		state.SetLabel("c++ -O2, det_sqrt");
		double y = 0.5, z = 2.0, result = 0;
		{
			RatioTimer timer(state, "length loop", "c++ -O2");
			for (auto _ : state)
			{
				// Makes the compiler assume y and z may have changed, so the call cannot be
				// treated as having constant inputs or be moved out of the loop.
				benchmark::DoNotOptimize(y);
				benchmark::DoNotOptimize(z);
				result = VMBench_LengthLoopCpp(LoopCount, y, z);
				benchmark::DoNotOptimize(result);
			}
		}
		CheckResult(state, int(result), int(FloatLoopResult(LoopCount)), "accumulated length");
	}
	BENCHMARK(BM_FloatLoop_Cpp)->Unit(benchmark::kMillisecond);

	// ---- LuaJIT with its JIT on, as a child process timing itself ----

	// Runs `chunk` under luajit (the FFI library's path as its first argument); each output line is
	// "<result> <milliseconds>" for one timed run after a warm-up. Empty when luajit cannot run.
	std::vector<std::pair<double, double>> RunLuaJit(const std::string &chunk)
	{
		// A writable array, because mkstemp replaces the X characters with the name it chose.
		char path[] = "/tmp/tarvex_bench_luajit_XXXXXX";
		const int fd = mkstemp(path);
		if (fd < 0) return {};
		FILE *script = fdopen(fd, "w");
		fputs(chunk.c_str(), script);
		// Closing flushes the script to disk before luajit is started on it, and also closes fd,
		// which fdopen took over.
		fclose(script);
		// Error output is merged into the pipe. When the shell cannot find luajit, its message
		// does not parse as numbers, reading stops at once and the list stays empty.
		const std::string command = std::string("luajit '") + path + "' '" TARVEX_BENCH_FFI_LIBRARY "' 2>&1";
		std::vector<std::pair<double, double>> runs;
		if (FILE *out = popen(command.c_str(), "r"))
		{
			double value, ms;
			while (fscanf(out, "%lf %lf", &value, &ms) == 2)
				runs.emplace_back(value, ms);
			// Waits for the child to finish, so the script file is removed after its last use.
			pclose(out);
		}
		remove(path);
		return runs;
	}

	// The timed runs of a LuaJIT chunk stand for the benchmark's iterations (manual time).
	void TimeLuaJit(benchmark::State &state, const char *program, const std::string &body, double expected)
	{
		state.SetLabel("luajit");
		// The body must define a global function run(n). The chunk calls it once untimed to warm
		// up, then eight times under os.clock, which is in seconds and is scaled to milliseconds.
		// %.17g prints enough digits to read the same double back.
		const std::string chunk =
		    body + "\nlocal n = " + std::to_string(state.range(0)) +
		    "\nrun(n)\nfor r = 1, 8 do local t = os.clock(); local v = run(n); "
		    "io.write(string.format('%.17g %.6f\\n', v, (os.clock() - t) * 1000)) end\n";
		const std::vector<std::pair<double, double>> runs = RunLuaJit(chunk);
		if (runs.empty())
		{
			state.SkipWithError("luajit did not run");
			return;
		}
		size_t next = 0;
		double total = 0, result = 0;
		for (auto _ : state)
		{
			// With eight iterations and eight output lines each run is used once; should fewer
			// lines be read, the index wraps round and reuses them.
			const auto &run = runs[next++ % runs.size()];
			result = run.first;
			total += run.second;
			// Google Benchmark takes the manual time in seconds.
			state.SetIterationTime(run.second / 1000);
		}
		if (!CheckResult(state, result, expected, program)) return;
		// Written to the table directly because RatioTimer measures this thread's CPU time, which
		// would miss work done in the child process. A wrong result leaves no entry.
		RatioTimes()[program]["luajit"] = total / double(state.iterations());
	}

	void BM_Fib_LuaJit(benchmark::State &state)
	{
		TimeLuaJit(state, "fib",
		           "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
		           "run = fib",
		           double(FibResult));
	}
	// The eight iterations match the eight timed runs in the chunk, and manual time makes the
	// reported figure the child's own.
	BENCHMARK(BM_Fib_LuaJit)->Arg(FibN)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

	void BM_FloatArith_LuaJit(benchmark::State &state)
	{
		TimeLuaJit(state, "float loop", std::string(LuaFloatArith) + "run = floatarith",
		           FloatArithResult(LoopCount));
	}
	BENCHMARK(BM_FloatArith_LuaJit)
	    ->Arg(LoopCount)
	    ->Iterations(8)
	    ->UseManualTime()
	    ->Unit(benchmark::kMillisecond);

	// The same C function as the VM's native, called through the FFI from the library the bench
	// builds beside it.
	void BM_NativeCalls_LuaJit(benchmark::State &state)
	{
		// arg[1] is the library path RunLuaJit passes on the command line. LuaJIT sums in doubles,
		// so the expected value is not wrapped.
		TimeLuaJit(state, "native calls",
		           "local ffi = require('ffi')\nffi.cdef('int bench_twice(int v);')\n"
		           "local lib = ffi.load(arg[1])\n"
		           "function nativeloop(n) local s, i = 0, 0 while i < n do s = s + lib.bench_twice(i); "
		           "i = i + 1 end return s end\nrun = nativeloop",
		           double(2 * SumBelow(LoopCount)));
	}
	BENCHMARK(BM_NativeCalls_LuaJit)
	    ->Arg(LoopCount)
	    ->Iterations(8)
	    ->UseManualTime()
	    ->Unit(benchmark::kMillisecond);

	// ---- the ratios the JIT is held to, printed once every benchmark has run ----

	struct FRatioPrinter
	{
		// RatioPrinter is a static object, so this runs at normal process exit, after main has
		// returned and the benchmarks have filled the table.
		~FRatioPrinter()
		{
			auto &t = RatioTimes();
			if (t.empty()) return;
			// Looks up with find rather than operator[], so asking for an engine that did not run
			// adds no entry and yields 0.
			auto get = [&](const std::string &program, const std::string &engine)
			{
				auto p = t.find(program);
				if (p == t.end()) return 0.0;
				auto e = p->second.find(engine);
				return e != p->second.end() ? e->second : 0.0;
			};
			// A missing side gives 0 instead of a division by zero. With unchecked at 40 ms and
			// the JIT at 8 ms the result is 5, which prints as 5.00x.
			auto ratio = [](double a, double b) { return b > 0 && a > 0 ? a / b : 0.0; };
			printf("\nJIT ratios (CPU time of one run; 0 where a side did not run):\n");
			for (const char *program : {"int loop", "float loop", "length loop", "fib", "native calls",
			                            "VMCall from native", "kscript int loop", "kscript length loop",
			                            "kscript fib", "kscript native calls", "kscript script calls"})
			{
				const double jit = get(program, "jit");
				// Programs without a JIT time are left out, for instance those a benchmark filter
				// excluded.
				if (jit <= 0) continue;
				// The KScript programs are held to Lua running the hand-built program's twin.
				const std::string twin =
				    std::string(program).rfind("kscript ", 0) == 0 ? program + 8 : program;
				// The bounds in brackets are printed for the reader and are not compared with the
				// figures. Higher is better in the first two ratios, lower in the one against
				// LuaJIT.
				printf("  %-22s jit %10.5g ms | unchecked/jit %5.2fx (>= 4) | lua 5.4/jit %5.2fx (>= 8) | "
				       "jit/luajit %5.2f (<= 1.5)\n",
				       program, jit, ratio(get(program, "unchecked"), jit), ratio(get(twin, "lua 5.4"), jit),
				       ratio(jit, get(twin, "luajit")));
			}
			printf("  length loop: jit / c++ -O2 with det_sqrt %.2f, kscript jit / c++ %.2f (<= 1.2)\n",
			       ratio(get("length loop", "jit"), get("length loop", "c++ -O2")),
			       ratio(get("kscript length loop", "jit"), get("length loop", "c++ -O2")));
		}
	} RatioPrinter;

} // namespace
