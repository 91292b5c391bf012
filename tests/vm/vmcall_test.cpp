// Calls from engine code into VM functions: natives straight through their wrapper, the trivial
// bodies VMCall answers itself, the first-call stub choosing the engine entry, default arguments,
// and the function objects' code block and register-type list.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "framework/scriptruntime/objects/actordefservice.h"
#include "framework/console/cvars.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "vmtest_asm.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, vm_jit);

namespace
{
	std::string Printed;

	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Native: int Add(int a, int b), one result.
	int AddNative(VMValue *param, int, VMReturn *ret, int numret)
	{
		if (numret < 1) return 0;
		ret[0].SetInt(param[0].i + param[1].i);
		return 1;
	}

	// Native: string Twice(string s), one result.
	int TwiceNative(VMValue *param, int, VMReturn *ret, int numret)
	{
		if (numret < 1) return 0;
		FString s = *param[0].sp;
		ret[0].SetString(s + s);
		return 1;
	}

	// Stands in for the interpreter entry: records what it was called with.
	struct EngineSpy
	{
		int Calls = 0;
		VMFunction *Func = nullptr;
		VMValue *Params = nullptr;
		int NumParams = 0;
		int NumRet = 0;
	};
	EngineSpy Spy;
	int SpyCallsB = 0;

	int SpyEngine(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret)
	{
		Spy.Calls++;
		Spy.Func = func;
		Spy.Params = params;
		Spy.NumParams = numparams;
		Spy.NumRet = numret;
		if (numret > 0) ret[0].SetInt(77);
		return numret > 0 ? 1 : 0;
	}

	int SpyEngineB(VMFunction *, VMValue *, int, VMReturn *, int)
	{
		SpyCallsB++;
		return 0;
	}

	class VMCallTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			FirstOwnFunction = AllVMFunctions.Size();
			SavedEntry = VMEngineEntry;
			SavedJit = vm_jit->GetValue();
			OldHook = SetPrintStringHook(CapturePrint);
			Printed.clear();
			Spy = EngineSpy();
			SpyCallsB = 0;
		}
		void TearDown() override
		{
			SetJit(SavedJit);
			SetPrintStringHook(OldHook);
			VMEngineEntry = SavedEntry;
			// The functions made here die with the test; the registry must not keep them.
			AllVMFunctions.Resize(FirstOwnFunction);
		}
		static void SetJit(bool on)
		{
			UCVarValue v;
			v.Bool = on;
			vm_jit->SetValueFrom(v, CVAR_Bool);
		}

		// A script function whose body is one instruction word.
		static void GiveBody(VMScriptFunction &f, uint32_t word, int numkonstd = 0)
		{
			f.AllocCode(1, numkonstd, 0, 0, 0, 0);
			f.Code[0].word = word;
		}

		unsigned FirstOwnFunction = 0;
		VMEntryFunc SavedEntry = nullptr;
		bool SavedJit = true;
		PrintStringFunc OldHook = nullptr;
	};

	constexpr uint32_t RetNothing = 0x00808065;
	constexpr uint32_t RetKonst0 = 0x00048065;
	constexpr uint32_t Nop = 0x00000000;
} // namespace

TEST_F(VMCallTest, NativeIsCalledThroughItsWrapperWithSlotsAndResults)
{
	VMNativeFunction add(AddNative, FName("Add"));
	EXPECT_EQ(add.EntryPoint, &VMNativeFunction::NativeEntry);
	EXPECT_NE(add.VarFlags & 0x8, 0u);
	EXPECT_EQ(add.VirtualIndex, ~0u);

	VMValue params[] = {VMValue(40), VMValue(2)};
	int result = -1;
	VMReturn ret(&result);
	EXPECT_EQ(ret.RegType, 0);
	EXPECT_EQ(VMCall(&add, params, 2, &ret, 1), 1);
	EXPECT_EQ(result, 42);

	// A caller that wants no result gets none written.
	result = -1;
	EXPECT_EQ(VMCall(&add, params, 2, nullptr, 0), 0);
	EXPECT_EQ(result, -1);
}

TEST_F(VMCallTest, NativeStringArgumentAndResult)
{
	VMNativeFunction twice(TwiceNative, FName("Twice"));
	FString in = "ab";
	VMValue param(&in);
	FString out;
	VMReturn ret(&out);
	EXPECT_EQ(ret.RegType, 2);
	EXPECT_EQ(VMCall(&twice, &param, 1, &ret, 1), 1);
	EXPECT_STREQ(out.GetText(), "abab");
	EXPECT_STREQ(in.GetText(), "ab");
}

TEST_F(VMCallTest, ValueSlotsKeepTheirForms)
{
	EXPECT_EQ(VMValue().bits, 0u);
	VMValue i(-5);
	EXPECT_EQ(i.i, -5);
	EXPECT_EQ(i.bits >> 32, 0u); // the int lives in the low half, the rest stays clear
	EXPECT_EQ(VMValue(2.5).f, 2.5);
	int x = 0;
	EXPECT_EQ(VMValue(&x).a, &x);
	EXPECT_EQ(VMValue(nullptr).a, nullptr);

	double v[3] = {};
	VMReturn r(v);
	const double in[3] = {1, 2, 3};
	r.SetVector(in, 3);
	EXPECT_EQ(r.RegType, 1);
	EXPECT_EQ(v[2], 3.0);
}

TEST_F(VMCallTest, TrivialBodiesAreAnsweredWithoutEnteringTheFunction)
{
	VMEngineEntry = SpyEngine;
	int result = -1;
	VMReturn ret(&result);

	VMScriptFunction nocode(FName("NoCode"));
	EXPECT_EQ(VMCall(&nocode, nullptr, 0, &ret, 1), 0);
	EXPECT_EQ(result, -1);

	VMScriptFunction empty(FName("Empty"));
	GiveBody(empty, RetNothing);
	EXPECT_EQ(VMCall(&empty, nullptr, 0, &ret, 1), 0);
	EXPECT_EQ(result, -1);

	VMScriptFunction konst(FName("Konst"));
	GiveBody(konst, RetKonst0, 1);
	konst.IntConstants[0] = 1234;
	EXPECT_EQ(VMCall(&konst, nullptr, 0, nullptr, 0), 0);
	EXPECT_EQ(VMCall(&konst, nullptr, 0, &ret, 1), 1);
	EXPECT_EQ(result, 1234);

	EXPECT_EQ(Spy.Calls, 0);
	// None of them went through the first-call stub either.
	EXPECT_EQ(empty.EntryPoint, &VMScriptFunction::FirstCall);
	EXPECT_EQ(konst.EntryPoint, &VMScriptFunction::FirstCall);
}

TEST_F(VMCallTest, FirstCallWithoutJitChoosesTheEngineEntryOnce)
{
	VMEngineEntry = SpyEngine;
	VMScriptFunction f(FName("Body"));
	GiveBody(f, Nop);
	EXPECT_EQ(f.EntryPoint, &VMScriptFunction::FirstCall);

	VMValue params[] = {VMValue(1), VMValue(2.0)};
	int result = 0;
	VMReturn ret(&result);
	EXPECT_EQ(VMCall(&f, params, 2, &ret, 1), 1);
	EXPECT_EQ(result, 77);
	EXPECT_EQ(Spy.Calls, 1);
	EXPECT_EQ(Spy.Func, &f);
	EXPECT_EQ(Spy.Params, params);
	EXPECT_EQ(Spy.NumParams, 2);
	EXPECT_EQ(Spy.NumRet, 1);
	EXPECT_EQ(f.EntryPoint, &SpyEngine);

	// A later engine switch does not move a function that has already chosen.
	VMEngineEntry = SpyEngineB;
	EXPECT_EQ(VMCall(&f, params, 2, nullptr, 0), 0);
	EXPECT_EQ(Spy.Calls, 2);
	EXPECT_EQ(SpyCallsB, 0);
}

TEST_F(VMCallTest, RegisterTotalDecidesWhetherNativeCodeIsTried)
{
	VMEngineEntry = SpyEngine;
	SetJit(true);
	struct Case
	{
		int d, f, s, a;
		bool neverJit;
		bool message;
	};
	const Case cases[] = {
	    {100, 50, 40, 9, false, false},    // 199: may get native code (none here: the JIT declines)
	    {100, 50, 40, 10, false, true},    // 200: refused with a note
	    {255, 255, 255, 255, false, true}, // a total beyond a byte is counted exactly
	    {100, 50, 40, 10, true, false},    // never-JIT functions are not even considered
	};
	for (const Case &c : cases)
	{
		Printed.clear();
		VMScriptFunction f(FName("Big"));
		f.PrintableName = "Big.Func";
		f.NumRegD = uint8_t(c.d);
		f.NumRegF = uint8_t(c.f);
		f.NumRegS = uint8_t(c.s);
		f.NumRegA = uint8_t(c.a);
		f.NeverJit = c.neverJit;
		f.PrepareFirstCall();
		EXPECT_EQ(f.EntryPoint, &SpyEngine);
		int total = c.d + c.f + c.s + c.a;
		std::string expect = c.message
		                         ? "\034IBig.Func is using too many registers (" + std::to_string(total) +
		                               " of max 200)! Function will not use native code.\n"
		                         : "";
		EXPECT_EQ(Printed, expect) << total;
	}

	// With the JIT switched off nothing is said at all.
	SetJit(false);
	Printed.clear();
	VMScriptFunction f(FName("Big"));
	f.NumRegD = 200;
	f.PrepareFirstCall();
	EXPECT_EQ(Printed, "");
	EXPECT_EQ(f.EntryPoint, &SpyEngine);
}

TEST_F(VMCallTest, AbstractFunctionAbortsOnEveryCall)
{
	VMEngineEntry = SpyEngine;
	VMScriptFunction f(FName("Tick"));
	f.PrintableName = "Thing.Tick";
	f.VarFlags = 0x01000000;
	GiveBody(f, Nop);
	for (int round = 0; round < 2; round++)
	{
		try
		{
			VMCall(&f, nullptr, 0, nullptr, 0);
			FAIL() << "no abort";
		}
		catch (const CVMAbortException &err)
		{
			EXPECT_STREQ(err.what(), "VM execution aborted: attempt to call abstract function Thing.Tick.");
		}
		EXPECT_EQ(f.EntryPoint, &VMScriptFunction::FirstCall);
	}
	f.PrepareFirstCall();
	EXPECT_EQ(f.EntryPoint, &VMScriptFunction::FirstCall);
	EXPECT_EQ(Spy.Calls, 0);
}

TEST_F(VMCallTest, DefaultArgumentsFillTheSlotsLeftOut)
{
	VMNativeFunction add(AddNative, FName("Add"));
	add.DefaultArgs.Push(VMTypedValue(VMValue(0), 128));
	add.DefaultArgs.Push(VMTypedValue(VMValue(5), 0));

	int result = 0;
	VMReturn ret(&result);
	TDynArray<VMValue> params;
	params.Push(VMValue(10));
	EXPECT_EQ(VMCallWithDefaultArgs(&add, params, &ret, 1), 1);
	EXPECT_EQ(result, 15);
	EXPECT_EQ(params.Size(), 2u);

	// A full argument list is passed on as it is.
	TDynArray<VMValue> full;
	full.Push(VMValue(1));
	full.Push(VMValue(2));
	EXPECT_EQ(VMCallWithDefaultArgs(&add, full, &ret, 1), 1);
	EXPECT_EQ(result, 3);
	EXPECT_EQ(full.Size(), 2u);
}

TEST_F(VMCallTest, CodeBlockHoldsEveryPoolAlignedAndCounted)
{
	VMScriptFunction f(FName("Pools"));
	// An odd number of 4-byte entries in front of the 8-byte pools.
	f.AllocCode(3, 2, 2, 2, 1, 2);
	EXPECT_EQ(f.CodeSize, 3);
	EXPECT_EQ(f.LineCount, 2u);
	EXPECT_EQ(f.NumKonstD, 2);
	EXPECT_EQ(f.NumKonstF, 2);
	EXPECT_EQ(f.NumKonstS, 2);
	EXPECT_EQ(f.NumKonstA, 1);

	auto at = [](const void *p) { return reinterpret_cast<uintptr_t>(p); };
	EXPECT_EQ(at(f.LineTable), at(f.Code) + 3 * 4);
	EXPECT_EQ(at(f.IntConstants), at(f.LineTable) + 2 * 4);
	EXPECT_GE(at(f.FloatConstants), at(f.IntConstants) + 2 * 4);
	EXPECT_EQ(at(f.FloatConstants) % 8, 0u);
	EXPECT_EQ(at(f.StringConstants), at(f.FloatConstants) + 2 * 8);
	EXPECT_EQ(at(f.AddressConstants), at(f.StringConstants) + 2 * 8);
	EXPECT_STREQ(f.StringConstants[0].GetText(), "");
	EXPECT_STREQ(f.StringConstants[1].GetText(), "");

	// Every pool is usable in full.
	f.FloatConstants[1] = 0.5;
	f.StringConstants[1] = "text";
	f.AddressConstants[0] = &f;
	EXPECT_EQ(f.FloatConstants[1], 0.5);

	VMScriptFunction none(FName("NoPools"));
	none.AllocCode(1, 0, 0, 0, 0, 0);
	EXPECT_NE(none.Code, nullptr);
	EXPECT_EQ(none.LineTable, nullptr);
	EXPECT_EQ(none.IntConstants, nullptr);
	EXPECT_EQ(none.FloatConstants, nullptr);
	EXPECT_EQ(none.StringConstants, nullptr);
	EXPECT_EQ(none.AddressConstants, nullptr);
}

TEST_F(VMCallTest, FunctionsAreRegisteredInOrderOfConstruction)
{
	VMScriptFunction a(FName("A"));
	VMNativeFunction b(AddNative, FName("B"));
	ASSERT_EQ(AllVMFunctions.Size(), FirstOwnFunction + 2);
	EXPECT_EQ(AllVMFunctions[FirstOwnFunction], &a);
	EXPECT_EQ(AllVMFunctions[FirstOwnFunction + 1], &b);
	EXPECT_EQ(a.VirtualIndex, ~0u);
	EXPECT_EQ(a.ImplicitArgs, 0);
	EXPECT_EQ(a.AmbiguousSelf, 0);
}

namespace
{
	using SteadyClock = std::chrono::steady_clock;

	// Keeps the processor busy for `ms` milliseconds and returns the seconds it measured.
	double Spin(int ms)
	{
		const auto start = SteadyClock::now();
		const auto until = start + std::chrono::milliseconds(ms);
		auto now = start;
		while (now < until)
			now = SteadyClock::now();
		return std::chrono::duration<double>(now - start).count();
	}

	// The VM time of one call lies within what the call took less what its native took, both on the
	// monotonic clock; the margin is for the cycle timer's calibration and rounding only, so the
	// bound holds however the machine schedules the test.
	double MostVMTime(double wall, double native)
	{
		return (wall - native) * 1.05 + 1e-6;
	}

	double NativeSeconds, ScriptSeconds;
} // namespace

TEST_F(VMCallTest, ScriptTimeExcludesTimeSpentInNatives)
{
	// The native busies itself; the "script" around it does next to nothing. Only the latter is VM
	// time.
	static VMNativeFunction *worker;
	VMNativeFunction native(
	    [](VMValue *, int, VMReturn *, int)
	    {
		    NativeSeconds = Spin(20);
		    return 0;
	    },
	    FName("Work"));
	worker = &native;
	VMEngineEntry = [](VMFunction *, VMValue *, int, VMReturn *, int)
	{
		VMCalls[0]++;
		return worker->EntryPoint(worker, nullptr, 0, nullptr, 0);
	};
	VMScriptFunction f(FName("Script"));
	GiveBody(f, Nop);

	// VM time is only kept while its statistics page is shown.
	FStat::SetActiveByName("VM", true);
	double before = VMCycles[0];
	uint32_t calls = VMCalls[0];
	auto start = SteadyClock::now();
	VMCall(&f, nullptr, 0, nullptr, 0);
	double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
	double vm = VMCycles[0] - before;
	EXPECT_GE(NativeSeconds, 0.02);
	EXPECT_GE(vm, 0.0);
	EXPECT_LE(vm, MostVMTime(wall, NativeSeconds));
	EXPECT_EQ(VMCalls[0], calls + 1);
	FStat::SetActiveByName("VM", false);
}

TEST_F(VMCallTest, ScriptTimeIsKeptOnlyWhileTheVMPageIsShown)
{
	// The "script" busies itself for 2 ms and then calls a native, which busies itself for 10 ms.
	static VMNativeFunction *busy;
	VMNativeFunction native(
	    [](VMValue *, int, VMReturn *, int)
	    {
		    NativeSeconds = Spin(10);
		    return 0;
	    },
	    FName("Busy"));
	busy = &native;
	VMEngineEntry = [](VMFunction *, VMValue *, int, VMReturn *, int)
	{
		VMCalls[0]++;
		ScriptSeconds = Spin(2);
		return busy->EntryPoint(busy, nullptr, 0, nullptr, 0);
	};
	VMScriptFunction f(FName("Script"));
	GiveBody(f, Nop);
	FStat *page = FStat::Find("VM");
	ASSERT_NE(page, nullptr);

	for (bool shown : {false, true, false})
	{
		SCOPED_TRACE(shown ? "shown" : "hidden");
		FStat::SetActiveByName("VM", shown);
		EXPECT_EQ(page->Active, shown);
		double before = VMCycles[0];
		uint32_t calls = VMCalls[0];
		auto start = SteadyClock::now();
		VMCall(&f, nullptr, 0, nullptr, 0);
		double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
		double vm = VMCycles[0] - before;
		if (shown)
		{
			// The script's own time, not the native's.
			EXPECT_GE(vm, ScriptSeconds * 0.95);
			EXPECT_LE(vm, MostVMTime(wall, NativeSeconds));
		}
		else
		{
			EXPECT_EQ(vm, 0.0);
		}
		EXPECT_EQ(VMCalls[0], calls + 1);
	}

	// The console command switches it too.
	const char *on[] = {"stat", "vm"};
	StatCommand(2, on);
	EXPECT_TRUE(page->Active);
	double before = VMCycles[0];
	VMCall(&f, nullptr, 0, nullptr, 0);
	EXPECT_GE(VMCycles[0] - before, ScriptSeconds * 0.95);
	StatCommand(2, on);
	EXPECT_FALSE(page->Active);
}

TEST_F(VMCallTest, SpriteIdsDefaultToTheirNumber)
{
	FString out;
	ActorDefinitionService->SpriteIdToString(&out, 1234);
	EXPECT_STREQ(out.GetText(), "1234");
}

namespace
{
	// A type with just the register shape InitParamRegTypes reads.
	struct ShapedType : PType
	{
		ShapedType(uint8_t regtype, uint8_t regcount, uint32_t flags = 0) : PType(8, 8)
		{
			RegType = regtype;
			RegCount = regcount;
			Flags = flags;
		}
	};
} // namespace

TEST_F(VMCallTest, RegisterTypesFollowThePrototype)
{
	ShapedType intTypeObj(REGT_INT, 1), vec3Obj(REGT_FLOAT, 3), strObj(REGT_STRING, 1),
	    ptrObj(REGT_POINTER, 1, 0x20);
	PType *intType = &intTypeObj, *vec3 = &vec3Obj, *str = &strObj, *ptr = &ptrObj;

	TDynArray<PType *> rets;
	TDynArray<PType *> args;
	args.Push(ptr);     // self
	args.Push(vec3);    // three float registers
	args.Push(nullptr); // a missing type
	args.Push(vec3);    // out vector: one address
	args.Push(str);
	args.Push(ptr);     // out pointer: stays a pointer
	args.Push(intType); // out int: an address
	PPrototype proto(rets, args);

	VMScriptFunction f(FName("Shaped"));
	f.Proto = &proto;
	f.ArgFlags.Push(0);
	f.ArgFlags.Push(0);
	f.ArgFlags.Push(0);
	f.ArgFlags.Push(0x800);
	f.ArgFlags.Push(0);
	f.ArgFlags.Push(0x800);
	f.ArgFlags.Push(0x800);
	f.InitParamRegTypes();
	ASSERT_NE(f.RegTypes, nullptr);
	const uint8_t expect[] = {REGT_POINTER, REGT_FLOAT,  REGT_FLOAT,   REGT_FLOAT,  REGT_NIL,
	                          REGT_POINTER, REGT_STRING, REGT_POINTER, REGT_POINTER};
	for (size_t i = 0; i < sizeof(expect); i++)
		EXPECT_EQ(f.RegTypes[i], expect[i]) << i;

	// Flags beyond the list leave an argument as it is.
	VMScriptFunction g(FName("FewFlags"));
	g.Proto = &proto;
	g.InitParamRegTypes();
	EXPECT_EQ(g.RegTypes[5], REGT_FLOAT); // the vector at slot 3 keeps its three floats
	EXPECT_EQ(g.RegTypes[7], REGT_FLOAT);
	EXPECT_EQ(g.RegTypes[8], REGT_STRING);
	EXPECT_EQ(g.RegTypes[10], REGT_INT);

	// Natives and functions without a prototype get none.
	VMNativeFunction native(AddNative, FName("Add"));
	native.Proto = &proto;
	native.InitParamRegTypes();
	EXPECT_EQ(native.RegTypes, nullptr);
	VMScriptFunction bare(FName("Bare"));
	bare.InitParamRegTypes();
	EXPECT_EQ(bare.RegTypes, nullptr);
}

namespace
{
	VMNativeFunction *CalledNative;
}

TEST_F(VMCallTest, ScriptFunctionRunsInTheInterpreterWithArgumentsAndResults)
{
	VMTestProgram prog;
	prog.Text = "ADD_RR 0 0 1; RET 0x80 0 0";
	prog.ArgTypes = {REGT_INT, REGT_INT};
	VMScriptFunction *f = VMTestBuild(prog, &VMScriptFunction::FirstCall);

	VMValue params[] = {VMValue(20), VMValue(22)};
	int result = 0;
	VMReturn ret(&result);
	uint32_t calls = VMCalls[0];
	EXPECT_EQ(VMCall(f, params, 2, &ret, 1), 1);
	EXPECT_EQ(result, 42);
	EXPECT_EQ(VMCalls[0], calls + 1);
	EXPECT_EQ(f->EntryPoint, VMEngineEntry);
	EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);

	// Fewer results than the function returns: none is written.
	result = 0;
	EXPECT_EQ(VMCall(f, params, 2, nullptr, 0), 0);
	EXPECT_EQ(result, 0);
	delete f; // the arena keeps the memory; this releases the strings the function holds
}

TEST_F(VMCallTest, AbortInANativeUnwindsTheScriptFrameAndTracesBoth)
{
	VMNativeFunction native(
	    [](VMValue *param, int, VMReturn *, int) -> int
	    {
		    if (param[0].a == nullptr) ThrowNullParamError("\"self\"");
		    return 0;
	    },
	    FName("Poke"));
	native.PrintableName = "Thing.Poke [Native]";
	CalledNative = &native;

	VMTestProgram prog;
	prog.Name = "Thing.Run";
	prog.SourceFile = "kscript/thing.ks";
	prog.KonstA = {&native};
	prog.Text = "PARAM 3 0; CALL_K 0 1 0; RET 0x80 128 0"; // Poke(a0), a0 being null
	VMScriptFunction *f = VMTestBuild(prog, &VMScriptFunction::FirstCall);

	try
	{
		VMCall(f, nullptr, 0, nullptr, 0);
		FAIL() << "no abort";
	}
	catch (CVMAbortException &err)
	{
		err.PrintMessageOnce();
	}
	EXPECT_EQ(Printed,
	          "\034GVM execution aborted: tried to read from address zero. In function parameter \"self\"\n");
	EXPECT_STREQ(VMAbortTrace.GetText(),
	             "Called from Thing.Poke [Native]\nCalled from Thing.Run at kscript/thing.ks, line 2\n");
	EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
	delete f;
}
