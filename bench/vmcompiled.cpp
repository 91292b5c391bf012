// The VM benchmarks' programs written in KScript, compiled by the script compiler and run
// beside the hand-built functions and Lua 5.4 of vm.cpp in the same program, interpreted and
// compiled by the JIT: what the compiler emits against what the VM can run. Each reports its
// instructions per loop pass ("insns/pass") beside the hand-built function's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/kcccompiler.h"
#include "framework/compiler/kscriptparse.h"
#include "framework/utility/printf.h"
#include "framework/compiler/syntaxtree.h"
#include "framework/scriptruntime/objects/types.h"
#include "benchcheck.h"
#include "vmbench.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/jit/jit.h"

namespace
{
	int DirectTwice(int value)
	{
		return value * 2;
	}
} // namespace

DEFINE_NATIVE_STATIC(FBenchNatives, Twice, DirectTwice);

namespace
{
	using namespace VMBench;

	// The same programs as the hand-built functions, loop for loop: the hand-built loops test at
	// the end, so these are do-while loops.
	const char *const Source =
	    "version \"4.13\"\n"
	    "struct BenchNatives { static native int Twice(int v); }\n"
	    "class BenchScript\n{\n"
	    "\tstatic int IntLoop(int n)\n\t{\n"
	    "\t\tint s = 0; int i = 0;\n"
	    "\t\tdo { s += i; i++; } while (i < n);\n"
	    "\t\treturn s;\n\t}\n"
	    "\tstatic int FloatLoop(int n)\n\t{\n"
	    "\t\tdouble x = 1.0; double y = 0.5; double z = 2.0; double acc = 0.5; int i = 0;\n"
	    "\t\tdo { x = x * 0.999 + 1.0; acc += (x, y, z).Length(); i++; } while (i < n);\n"
	    "\t\treturn int(acc);\n\t}\n"
	    "\tstatic int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }\n"
	    "\tstatic int NativeLoop(int n)\n\t{\n"
	    "\t\tint s = 0; int i = 0;\n"
	    "\t\tdo { s += BenchNatives.Twice(i); i++; } while (i < n);\n"
	    "\t\treturn s;\n\t}\n"
	    // The same loop calling a script function of the same signature and work as the native.
	    "\tstatic int ScriptTwice(int v) { return v * 2; }\n"
	    "\tstatic int ScriptCallLoop(int n)\n\t{\n"
	    "\t\tint s = 0; int i = 0;\n"
	    "\t\tdo { s += ScriptTwice(i); i++; } while (i < n);\n"
	    "\t\treturn s;\n\t}\n"
	    "}\n";

	std::string Messages;
	int Collect(int, const char *text)
	{
		Messages += text;
		return int(strlen(text));
	}

	// The compiled class, built once per program; null (with the messages printed) when the
	// source did not compile.
	PType *CompiledClass()
	{
		static PType *compiled = []() -> PType *
		{
			if (RUNTIME_CLASS(DObject) == nullptr)
			{
				PClassInfo::StaticInit();
				InitBasicTypes();
			}
			NewClassType(RUNTIME_CLASS(DObject));
			InitNativeTables();
			PrintStringFunc old = SetPrintStringHook(Collect);
			static SyntaxTree tree;
			static PSymbolTable declared, space;
			space.SetParent(NamespaceManager.GlobalSymbols());
			ScriptErrorCount = 0;
			FScriptScanner sc;
			sc.OpenMem("bench.ks", Source, strlen(Source));
			KScript_ParseBase(sc, &tree);
			{
				KCCCompiler compiler(tree, &declared, &space, -1, tree.LanguageVersion);
				compiler.Compile();
			}
			FunctionBuildList.Build();
			SetPrintStringHook(old);
			if (ScriptErrorCount > 0)
			{
				fprintf(stderr, "%s", Messages.c_str());
				return nullptr;
			}
			PSymbol *sym = space.FindSymbol(FName("BenchScript"), true);
			return sym != nullptr ? static_cast<PSymbolType *>(sym)->Type : nullptr;
		}();
		return compiled;
	}

	VMScriptFunction *Compiled(benchmark::State &state, const char *name)
	{
		PType *cls = CompiledClass();
		PSymbol *sym = cls != nullptr ? cls->Symbols.FindSymbol(FName(name), false) : nullptr;
		if (sym == nullptr)
		{
			state.SkipWithError("the KScript source did not compile");
			return nullptr;
		}
		auto *f = static_cast<VMScriptFunction *>(static_cast<PFunction *>(sym)->Variants[0].Implementation);
		if (state.range(0) == 2)
		{
			// Compiled once per function; what the JIT refuses runs unchecked.
			static std::map<VMScriptFunction *, VMEntryFunc> compiled;
			auto found = compiled.find(f);
			if (found == compiled.end())
			{
				VMEntryFunc native = JIT_CompileFunction(f);
				found = compiled.emplace(f, native != nullptr ? native : VMExec_Unchecked::Exec).first;
			}
			f->EntryPoint = found->second;
		}
		else
		{
			f->EntryPoint = state.range(0) == 0 ? VMExec_Unchecked::Exec : VMExec_Checked::Exec;
		}
		state.SetLabel(state.range(0) == 0   ? "kscript unchecked"
		               : state.range(0) == 1 ? "kscript checked"
		                                     : "kscript jit");
		state.counters["insns/pass"] = LoopInstructions(f);
		return f;
	}

	int RunCompiled(benchmark::State &state, VMScriptFunction *f, int arg, const char *program)
	{
		int result = 0;
		RatioTimer timer(state, program,
		                 state.range(0) == 0   ? "unchecked"
		                 : state.range(0) == 1 ? "checked"
		                                       : "jit");
		for (auto _ : state)
		{
			VMValue param(arg);
			VMReturn ret(&result);
			VMCall(f, &param, 1, &ret, 1);
			benchmark::DoNotOptimize(result);
		}
		return result;
	}

	void BM_IntLoop_KScript(benchmark::State &state)
	{
		VMScriptFunction *f = Compiled(state, "IntLoop");
		if (f == nullptr) return;
		CheckResult(state, RunCompiled(state, f, LoopCount, "kscript int loop"), Wrapped(SumBelow(LoopCount)),
		            "sum");
	}
	BENCHMARK(BM_IntLoop_KScript)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	void BM_FloatLoop_KScript(benchmark::State &state)
	{
		VMScriptFunction *f = Compiled(state, "FloatLoop");
		if (f == nullptr) return;
		CheckResult(state, RunCompiled(state, f, LoopCount, "kscript length loop"),
		            int(FloatLoopResult(LoopCount)), "accumulated length");
	}
	BENCHMARK(BM_FloatLoop_KScript)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	void BM_Fib_KScript(benchmark::State &state)
	{
		VMScriptFunction *f = Compiled(state, "Fib");
		if (f == nullptr) return;
		CheckResult(state, RunCompiled(state, f, FibN, "kscript fib"), FibResult, "fib(27)");
		state.counters["calls/s"] =
		    benchmark::Counter(FibCalls, benchmark::Counter::kIsIterationInvariantRate);
	}
	BENCHMARK(BM_Fib_KScript)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	void BM_NativeCalls_KScript(benchmark::State &state)
	{
		VMScriptFunction *f = Compiled(state, "NativeLoop");
		if (f == nullptr) return;
		CheckResult(state, RunCompiled(state, f, LoopCount, "kscript native calls"),
		            Wrapped(2 * SumBelow(LoopCount)), "sum of doubled values");
	}
	BENCHMARK(BM_NativeCalls_KScript)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

	// The callee runs in the same interpreter as the loop.
	void BM_ScriptCalls_KScript(benchmark::State &state)
	{
		VMScriptFunction *f = Compiled(state, "ScriptCallLoop");
		if (f == nullptr) return;
		VMScriptFunction *callee = Compiled(state, "ScriptTwice");
		if (callee == nullptr) return;
		Compiled(state, "ScriptCallLoop"); // the label and instruction count are the loop's
		CheckResult(state, RunCompiled(state, f, LoopCount, "kscript script calls"),
		            Wrapped(2 * SumBelow(LoopCount)), "sum of doubled values");
	}
	BENCHMARK(BM_ScriptCalls_KScript)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
