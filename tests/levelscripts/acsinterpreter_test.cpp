// The ACS interpreter on assembled modules in a loaded room: p-code tables of arithmetic,
// comparison, stack and variables (what a script leaves in map variables), division faults,
// bounds errors, unknown p-codes and malformed code, the run-away limit, delays and waits,
// run-list order, suspending, the always flag, function calls and the compact encoding.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "acstest_helpers.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/stringtable.h"
#include "simulation/records/levelflags.h"

namespace
{
	using acstest::Count;
	using acstest::FAcsMap;

	// Runs `body` as script 1 at once in a module of that form and returns map variable 0 and the
	// printed output.
	struct FRun
	{
		int32_t Var0 = 0;
		std::string Output;
		bool Threw = false;
		std::string Error;
	};

	// The module and its level are gone when this returns, so everything a test checks is copied
	// into the result. EndScript is added after the body, which lets a body simply stop at its
	// last p-code.
	FRun RunBody(const std::string &body, const std::string &head = "", const char *form = "chunked")
	{
		FAcsMap map(std::string("module ") + form + "\n" + head + "script 1 closed\n" + body +
		            "\n EndScript\n");
		FRun run;
		// The capture starts after the module has loaded, so the output holds only what the run
		// printed.
		maptest::PrintCapture capture;
		try
		{
			map.Start(1, {}, DLevelScript::Start_RunNow);
		}
		catch (const CRecoverableError &e)
		{
			// A VM error leaves through Start as an exception. It is kept as text so that tests
			// can tell it from a fault that only ends the script with a printed line.
			run.Threw = true;
			run.Error = e.what();
		}
		run.Output = capture.Output();
		FACSModuleSet *set = map.Modules();
		// This is read after an error too, so a test can see what the script had stored before it
		// stopped. With no module loaded the value stays 0.
		if (set != nullptr && set->ModuleCount() > 0) run.Var0 = set->GetModule(0)->MapVarValues[0];
		return run;
	}

	struct FCase
	{
		const char *Body;
		int32_t Expected;
	};
} // namespace

TEST(AcsInterpreter, ArithmeticComparisonAndStackPCodes)
{
	// The left operand is pushed first: 7 then 5 subtracts to 2. Products wrap to 32 bits, so
	// 65536 times 65536 gives 0. Shift counts use their low five bits: 33 acts as 1 and turns 3
	// into 6. INT_MIN divided by -1 must be handled apart, because the plain C++ division
	// overflows. Fixed-point numbers have 65536 as 1.0, so 65536 over 131072 is 32768, and a fixed
	// division by zero gives the extreme of the dividend's sign. A full turn is 65536, which makes
	// a quarter turn 16384.
	const FCase cases[] = {
	    {"PushWord 7\n PushWord 5\n Add", 12},
	    {"PushWord 2147483647\n PushWord 1\n Add", INT_MIN},
	    {"PushWord 7\n PushWord 5\n Subtract", 2},
	    {"PushWord 65536\n PushWord 65536\n Multiply", 0},
	    {"PushWord -7\n PushWord 2\n Divide", -3},
	    {"PushWord -7\n PushWord 2\n Remainder", -1},
	    {"PushWord -2147483648\n PushWord -1\n Divide", INT_MIN},
	    {"PushWord -2147483648\n PushWord -1\n Remainder", 0},
	    {"PushWord 3\n PushWord 3\n IsEqual", 1},
	    {"PushWord 3\n PushWord 4\n IsNotEqual", 1},
	    {"PushWord -1\n PushWord 0\n IsLess", 1},
	    {"PushWord -1\n PushWord 0\n IsGreater", 0},
	    {"PushWord 4\n PushWord 4\n IsLessOrEqual", 1},
	    {"PushWord 3\n PushWord 4\n IsGreaterOrEqual", 0},
	    {"PushWord 2\n PushWord 0\n LogicalAnd", 0},
	    {"PushWord 2\n PushWord 0\n LogicalOr", 1},
	    {"PushWord 12\n PushWord 10\n BitAnd", 8},
	    {"PushWord 12\n PushWord 10\n BitOr", 14},
	    {"PushWord 12\n PushWord 10\n BitXor", 6},
	    {"PushWord 0\n LogicalNot", 1},
	    {"PushWord 3\n PushWord 33\n ShiftLeft", 6},
	    {"PushWord -8\n PushWord 1\n ShiftRight", -4},
	    {"PushWord 5\n Negate", -5},
	    {"PushWord 0\n BitNot", -1},
	    {"PushWord 65536\n PushWord -65536\n FixedMultiply", -65536},
	    {"PushWord 65536\n PushWord 0\n FixedDivide", INT_MAX},
	    {"PushWord -65536\n PushWord 0\n FixedDivide", INT_MIN},
	    {"PushWord 65536\n PushWord 131072\n FixedDivide", 32768},
	    {"PushWord 0\n PushWord 1\n VectorToAngle", 16384},
	    {"PushWord -1\n PushWord 0\n VectorToAngle", 32768},
	    {"PushWord 0\n PushWord -1\n VectorToAngle", 49152},
	    {"PushWord 16384\n FixedSine", 65536},
	    {"PushWord 0\n FixedCosine", 65536},
	    {"PushOneByte 255", 255},
	    {"PushByteList 1 2 255", 255},
	    {"PushTwoBytes 4 9\n Subtract", -5},
	    {"PushWord 1\n PushWord 2\n SwapTop\n Subtract", 1},
	    {"PushWord 6\n Duplicate\n Add", 12},
	    {"PushWord 5\n PushWord 5\n RandomRange", 5},
	    {"PushWord 1\n PlayMovieStub", -1},
	};
	for (const FCase &c : cases)
	{
		// The added StoreMapVar takes the result off the stack into map variable 0, the only place
		// the test reads it from.
		const FRun run = RunBody(std::string(" ") + c.Body + "\n StoreMapVar 0");
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
}

TEST(AcsInterpreter, VariableOperationsOnEveryStorageKind)
{
	// World and global variables are not part of the map, so values left by an earlier test would
	// still be here.
	ACS_WorldVars[3] = 0;
	ACS_GlobalVars[3] = 0;
	// An index outside a map or local array reads 0 and a write to it is dropped, as with index 4
	// of four elements or 3 of three. World and global arrays take any key, even -5, where 6 xor 3
	// leaves 5. For the shift, the count is pushed before the local is set: a count of 33 shifts 3
	// by one to 6, and 32 shifts by nothing.
	const FCase cases[] = {
	    {"PushWord 5\n StoreLocal 2\n PushWord 3\n AddToLocal 2\n LoadLocal 2", 8},
	    {"PushWord 33\n PushWord 3\n StoreLocal 1\n ShlIntoLocal 1\n LoadLocal 1", 6},
	    {"PushWord 32\n PushWord 3\n StoreLocal 1\n ShlIntoLocal 1\n LoadLocal 1", 3},
	    {"PushWord -7\n StoreGlobalVar 3\n PushWord 2\n ModIntoGlobalVar 3\n LoadGlobalVar 3", -1},
	    {"PushWord 10\n StoreWorldVar 3\n IncrementWorldVar 3\n LoadWorldVar 3", 11},
	    {"PushWord 2\n PushWord 9\n StoreMapArray 1\n PushWord 2\n LoadMapArray 1", 9},
	    {"PushWord 4\n PushWord 9\n StoreMapArray 1\n PushWord 4\n LoadMapArray 1", 0},
	    {"PushWord -1\n LoadMapArray 1", 0},
	    {"PushWord 7\n PushWord 6\n StoreWorldArray 2\n PushWord 7\n LoadWorldArray 2", 6},
	    {"PushWord -5\n PushWord 6\n StoreGlobalArray 2\n PushWord -5\n PushWord 3\n XorIntoGlobalArray 2\n "
	     "PushWord -5\n LoadGlobalArray 2",
	     5},
	    {"PushWord 1\n PushWord 5\n StoreLocalArray 0\n PushWord 1\n LoadLocalArray 0", 5},
	    {"PushWord 3\n PushWord 5\n StoreLocalArray 0\n PushWord 3\n LoadLocalArray 0", 0},
	    {"PushWord -1\n LoadLocalArray 0", 0},
	};
	// The SARY bytes are little-endian: script number 1 in two bytes, then one array size of 3 in
	// four bytes. That gives script 1 a local array 0 with indexes 0 to 2.
	const std::string head = "array 1 size 4\nchunk SARY 1 0 3 0 0 0\n";
	for (const FCase &c : cases)
	{
		const FRun run = RunBody(std::string(" ") + c.Body + "\n StoreMapVar 0", head);
		EXPECT_EQ(run.Var0, c.Expected) << c.Body << "\n" << run.Output;
	}
	// These stores outlive the map, so the test empties what it filled.
	ACS_GlobalArrays[2].Clear();
	ACS_WorldArrays[2].Clear();
	ACS_WorldVars[3] = ACS_GlobalVars[3] = 0;
}

TEST(AcsInterpreter, DivisionByZeroEndsTheScriptAndChangesNothing)
{
	const char *const bodies[] = {
	    "PushWord 5\n PushWord 0\n Divide",
	    "PushWord 5\n PushWord 0\n Remainder",
	    "PushWord 0\n DivIntoMapVar 0",
	    "PushWord 0\n ModIntoMapVar 0",
	    "PushWord 0\n DivIntoWorldVar 4",
	    "PushWord 0\n ModIntoGlobalVar 4",
	    "PushWord 9\n PushWord 0\n DivIntoWorldArray 5",
	    "PushWord 9\n PushWord 0\n ModIntoLocalArray 0",
	};
	for (const char *body : bodies)
	{
		// The two remainder forms report a modulus, the others a division. The p-code's name in
		// the body decides which line to expect.
		const bool mod = strstr(body, "Mod") != nullptr || strstr(body, "Remainder") != nullptr;
		// The 4 is stored before the fault and the 1 would be stored after it. A result of 4
		// therefore shows both that the script stopped and that an operation on map variable 0
		// itself left it alone.
		const FRun run =
		    RunBody(std::string(" PushWord 4\n StoreMapVar 0\n ") + body + "\n PushWord 1\n StoreMapVar 0",
		            "chunk SARY 1 0 3 0 0 0\n");
		EXPECT_EQ(run.Var0, 4) << body;
		EXPECT_EQ(Count(run.Output, mod ? "Modulus by zero in script 1" : "Divide by zero in script 1"), 1u)
		    << body << "\n"
		    << run.Output;
	}
	// The failed division must not leave an entry for key 9 behind, not even one holding 0.
	EXPECT_EQ(ACS_WorldArrays[5].CountUsed(), 0u);
}

TEST(AcsInterpreter, SelectorsPastTheirStoresAreVMErrors)
{
	// Unlike a division by zero, these throw out of Start. The bare PopValue finds an empty stack
	// and counts as a bad memory access, while the local variable has a message of its own.
	const char *const bodies[] = {"PushWord 1\n StoreMapVar s:128",  "LoadWorldVar 256", "LoadGlobalVar 64",
	                              "PushWord 0\n LoadWorldArray 256", "PopValue",         "LoadLocal 20"};
	for (const char *body : bodies)
	{
		const FRun run = RunBody(std::string(" ") + body);
		EXPECT_TRUE(run.Threw) << body;
		// A find result of 0 means that the error begins with the message, so text after it is
		// allowed.
		EXPECT_EQ(run.Error.find(strstr(body, "Local") ? "Out of bounds access to local variables in ACS VM"
		                                               : "Out of bounds memory access in ACS VM"),
		          0u)
		    << body << ": " << run.Error;
	}
	// A one-byte selector reaches 128 too.
	const FRun compact = RunBody(" PushWord 1\n StoreMapVar 128", "", "compact");
	EXPECT_TRUE(compact.Threw);
}

TEST(AcsInterpreter, UnknownPCodesAndMalformedCodeEndTheScript)
{
	const FRun unknown = RunBody(" words 105");
	EXPECT_EQ(Count(unknown.Output, "Unknown P-Code 105 in script 1"), 1u) << unknown.Output;
	// Numbers past the table and below zero must be caught before they index anything, and the
	// message prints the signed number as it was read.
	for (const char *number : {"385", "5456705", "-3"})
	{
		const FRun past = RunBody(std::string(" words ") + number);
		EXPECT_EQ(Count(past.Output, std::string("Unknown P-Code ") + number + " in script 1"), 1u)
		    << past.Output;
	}
	const FRun past = RunBody(" Jump w:999999");
	EXPECT_EQ(Count(past.Output, "ACS jump leaves its module"), 1u) << past.Output;
	const FRun noCall = RunBody(" ReturnNothing");
	EXPECT_EQ(Count(noCall.Output, "ACS return without a call"), 1u) << noCall.Output;
	// The module defines no jump points or functions, so the point number 3 here and the function
	// number 4 below are both out of range.
	const FRun point = RunBody(" PushWord 3\n JumpToPoint");
	EXPECT_EQ(Count(point.Output, "ACS jump point out of range"), 1u) << point.Output;
	const FRun noFunction = RunBody(" CallModuleFunction 4");
	EXPECT_EQ(Count(noFunction.Output, "Function 4 in script 1 out of range"), 1u) << noFunction.Output;
	// The script's code starts past the module's end.
	FAcsMap map("chunk SPTR 1 0 0 0 255 255 255 0 0 0 0 0\n");
	maptest::PrintCapture capture;
	// Start is not wrapped in a try block: code outside the module must end the script with a
	// printed line, not an exception. The address bytes 255 255 255 0 make offset 16,777,215.
	map.Start(1, {}, DLevelScript::Start_RunNow);
	EXPECT_EQ(Count(capture.Output(), "ACS code runs past its module"), 1u) << capture.Output();
	EXPECT_EQ(map.Running(), 0u);
}

// A script fault met inside a library's function ends only the script, as it would in the
// script's own code: the script's entry is looked for in the module its run began in, not in the
// library, which holds no such entry.
TEST(AcsInterpreter, AFaultInALibraryFunctionEndsOnlyTheScript)
{
	const struct
	{
		const char *Body;
		// An empty message means that nothing needs to be printed: EndScript inside a function is
		// no fault, but it ends the whole script just the same.
		const char *Message;
	} faults[] = {
	    {" words 105", "Unknown P-Code 105 in script 1"},
	    {" PushWord 1\n PushWord 0\n Divide\n PopValue", "Divide by zero in script 1"},
	    {" PushWord 1\n PushWord 0\n Remainder\n PopValue", "Modulus by zero in script 1"},
	    {"@loop:\n Jump @loop", "Runaway script 1 terminated"},
	    {" CallModuleFunctionDiscard 9", "Function 9 in script 1 out of range"},
	    {" EndScript", ""},
	};
	for (const auto &fault : faults)
	{
		SCOPED_TRACE(fault.Body);
		FAcsMap map("load LIBA\nimport function Broken args 0\nscript 1 closed\n CallModuleFunctionDiscard "
		            "0\n EndScript\n",
		            {{"LIBA", std::string("function Broken args 0\n") + fault.Body + "\n ReturnNothing\n"}});
		// A failed load would leave nothing to run, so it is told apart here from a failure of the
		// run.
		ASSERT_EQ(map.LoadError, "") << map.LoadOutput;
		maptest::PrintCapture capture;
		std::string error;
		try
		{
			map.Start(1, {}, DLevelScript::Start_RunNow);
		}
		catch (const CRecoverableError &e)
		{
			error = e.what();
		}
		EXPECT_EQ(error, "");
		if (*fault.Message != 0)
		{
			EXPECT_EQ(Count(capture.Output(), fault.Message), 1u) << capture.Output();
		}
		EXPECT_EQ(map.Running(), 0u);
		// The run is counted on the script's entry in module 0, although it ended while the
		// library's code was running.
		EXPECT_EQ(map.Modules()->GetModule(0)->Scripts[0].Profile.NumRuns, 1u);
	}
}

TEST(AcsInterpreter, CaseTablesAndCaseJumps)
{
	// This is a format string whose %d becomes the value tested, so no other percent sign may
	// appear in it. A matching case takes the value off the stack. Without a match it stays there
	// for the code that follows, so 4 plus 100 gives 104.
	const std::string body =
	    " PushWord %d\n JumpTableSorted 1 @one 5 @five 9 @nine\n PushWord 100\n Add\n StoreMapVar 0\n "
	    "EndScript\n@one:\n PushWord 11\n StoreMapVar 0\n EndScript\n@five:\n PushWord 55\n StoreMapVar "
	    "0\n EndScript\n@nine:\n PushWord 99\n StoreMapVar 0";
	const std::pair<int, int> cases[] = {{1, 11}, {5, 55}, {9, 99}, {4, 104}};
	for (auto [value, expected] : cases)
	{
		char text[1024];
		snprintf(text, sizeof(text), body.c_str(), value);
		EXPECT_EQ(RunBody(text).Var0, expected) << value;
		EXPECT_EQ(RunBody(text, "", "compact").Var0, expected) << value;
	}
	// A table with no cases matches nothing and must leave the value 6 on the stack.
	EXPECT_EQ(RunBody(" PushWord 6\n JumpTableSorted\n StoreMapVar 0").Var0, 6);
	// The value 2 does not match case 3, so it stays and is stored. Had the jump been taken, the
	// result would be 1.
	EXPECT_EQ(
	    RunBody(" PushWord 2\n JumpIfCase 3 @x\n StoreMapVar 0\n EndScript\n@x:\n PushWord 1\n StoreMapVar 0")
	        .Var0,
	    2);
}

TEST(AcsInterpreter, FunctionsCallAndReturnInEveryForm)
{
	// The arguments are the function's first locals, 0 and 1, so its own extra local is number 2.
	const std::string head =
	    "function Sum args 2 locals 1 return\n LoadLocal 0\n LoadLocal 1\n Add\n StoreLocal 2\n "
	    "LoadLocal 2\n ReturnWithValue\n";
	for (const char *form : {"chunked", "compact"})
	{
		// The direct call gives 3 + 4 = 7. The first function reference is only pushed and popped,
		// and the second is called with 1 and 1 for 2, so the sum stored is 9. Any value left
		// behind or lost by a call would spoil the last Add.
		FAcsMap map(
		    std::string("module ") + form + "\n" + head +
		    "script 1 closed\n PushWord 3\n PushWord 4\n CallModuleFunction 0\n PushModuleFunctionRef 0\n "
		    "PopValue\n PushWord 1\n PushWord 1\n PushModuleFunctionRef 0\n CallModuleFunctionRef\n Add\n "
		    "StoreMapVar 0\n EndScript\n");
		map.Start(1, {}, DLevelScript::Start_RunNow);
		EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], 9) << form;
		// Calls by number and by reference are counted together, while pushing a reference without
		// calling it is not counted.
		EXPECT_EQ(map.Modules()->GetModule(0)->FunctionCounters[0].NumRuns, 2u) << form;
	}
}

TEST(AcsInterpreter, TheCompactFormDecodesTwoBytePCodes)
{
	// In the compact form a first byte of 240 or more announces a second one. The number is 240 +
	// (first - 240) * 256 + second, so 240 20 is 260, and 239 is the last that fits in one byte.
	EXPECT_EQ(acsasm::FAssembler::EncodePCode(260, true), (std::vector<uint8_t>{240, 20}));
	EXPECT_EQ(acsasm::FAssembler::EncodePCode(239, true), (std::vector<uint8_t>{239}));
	// 240 20 is p-code 260, the angle of a thing: 0 for the missing activator of tid 0.
	FRun run = RunBody(" PushWord 7\n PushWord 0\n bytes 240 20\n Add\n StoreMapVar 0", "", "compact");
	EXPECT_EQ(run.Var0, 7) << run.Output;
	EXPECT_EQ(Count(run.Output, "Unknown P-Code"), 0u) << run.Output;
	// The largest two-byte number is no p-code: the line names the number read.
	run = RunBody(" bytes 255 255", "", "compact");
	// By the same sum, 255 255 gives 240 + 15 * 256 + 255 = 4335.
	EXPECT_EQ(Count(run.Output, "Unknown P-Code 4335 in script 1"), 1u) << run.Output;
}

TEST(AcsInterpreter, ARunawayScriptEndsAfterTwoMillionPCodes)
{
	FAcsMap map("script 5 open\n@loop:\n Jump @loop\n");
	maptest::PrintCapture capture;
	map.Tick();
	EXPECT_EQ(Count(capture.Output(), "Runaway script 5 terminated"), 1u) << capture.Output();
	EXPECT_EQ(map.Running(), 0u);
	const ACSScriptEntry *entry = map.Modules()->GetModule(0)->FindScript(5);
	// The limit is two million p-codes, and the one that passes it is counted as well.
	EXPECT_EQ(entry->Profile.MaxInstr, 2000001u);
}

// The count is the same whether a loop's p-codes take the quick path or the checked one (the
// fixed multiply), in both code forms.
TEST(AcsInterpreter, TheRunawayCountIsExactOverQuickAndCheckedPCodes)
{
	for (const char *form : {"chunked", "compact"})
	{
		FAcsMap map(std::string("module ") + form +
		            "\nscript 5 open\n@loop:\n IncrementLocal 0\n PushWord 3\n PushWord 65536\n "
		            "FixedMultiply\n LoadLocal 0\n Add\n StoreMapVar 0\n Jump @loop\n");
		maptest::PrintCapture capture;
		map.Tick();
		EXPECT_EQ(Count(capture.Output(), "Runaway script 5 terminated"), 1u) << form << capture.Output();
		const FACSModule *module = map.Modules()->GetModule(0);
		// Two million divides evenly by the eight p-codes of the loop, so the script is cut off at
		// the start of a new pass, before another store can change map variable 0.
		EXPECT_EQ(module->FindScript(5)->Profile.MaxInstr, 2000001u) << form;
		// 2,000,000 p-codes are 250,000 passes of eight: the last stored 3 + 250,000.
		EXPECT_EQ(module->MapVarValues[0], 250003) << form;
	}
}

TEST(AcsInterpreter, DelaysWaitTheirTicsAndZeroDoesNotPause)
{
	// A sleep of 0 goes straight on, so the first increment falls in the first tic. The sleep of 2
	// then skips the second tic and the script ends in the third.
	FAcsMap map("script 1 open\n PushWord 0\n Sleep\n IncrementMapVar 0\n SleepImm 2\n IncrementMapVar 0\n "
	            "EndScript\n");
	FACSModule *m = map.Modules()->GetModule(0);
	map.Tick();
	EXPECT_EQ(m->MapVarValues[0], 1);
	map.Tick();
	EXPECT_EQ(m->MapVarValues[0], 1);
	map.Tick();
	EXPECT_EQ(m->MapVarValues[0], 2);
	EXPECT_EQ(map.Running(), 0u);
}

TEST(AcsInterpreter, AScriptWaitingForAnotherWaitsForItsStartAndItsEnd)
{
	FAcsMap map("script 1 open\n WaitForScriptImm 7\n IncrementMapVar 0\n EndScript\nscript 7 closed\n "
	            "SleepImm 2\n EndScript\n");
	FACSModule *m = map.Modules()->GetModule(0);
	map.Tick(3);
	// Script 7 has not been started yet, so script 1 is in the state that waits for a start,
	// however many tics pass.
	EXPECT_EQ(map.Thinker()->Scripts->state, uint32_t(ACSState_ScriptWaitPre));
	map.Start(7);
	map.Tick();
	// Script 7 is now running but asleep, and its start alone must not release the waiting script.
	EXPECT_EQ(m->MapVarValues[0], 0);
	map.Tick(3);
	EXPECT_EQ(m->MapVarValues[0], 1);
}

TEST(AcsInterpreter, ScriptsStartedDuringATicRunInTheNextWithoutTheHexenFlag)
{
	// Special 80 starts script 2, which writes 7 over the 1. Finding 1 after the first tic shows
	// that the new script did not run in the tic that started it.
	const std::string source =
	    "script 1 open\n PushWord 1\n StoreMapVar 0\n PushWord 2\n PushWord 0\n PushWord 0\n "
	    "PushWord 0\n PushWord 0\n Special5 80\n EndScript\nscript 2 closed\n PushWord 7\n StoreMapVar 0\n "
	    "EndScript\n";
	{
		FAcsMap map(source);
		map.Tick();
		EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], 1);
		map.Tick();
		EXPECT_EQ(map.Modules()->GetModule(0)->MapVarValues[0], 7);
	}
}

TEST(AcsInterpreter, SuspendedScriptsResumeWithTheirLocalsAndAlwaysMakesTwo)
{
	// The increment comes before the pause and the second store after it, so the second value
	// shows whether the locals survived the suspension.
	FAcsMap map("script 1 closed args 2\n LoadLocal 1\n StoreMapVar 0\n IncrementLocal 1\n PauseScript\n "
	            "LoadLocal 1\n "
	            "StoreMapVar 0\n EndScript\n");
	FACSModule *m = map.Modules()->GetModule(0);
	EXPECT_EQ(map.Start(1, {10, 20, 30, 40}), 1);
	map.Tick();
	EXPECT_EQ(m->MapVarValues[0], 20);
	// Four arguments were passed to a script that declares two, and the surplus must not reach the
	// locals after them.
	EXPECT_EQ(map.Thinker()->Scripts->localvars[2], 0);
	// Starting a suspended script resumes it and ignores the new arguments. Local 1 is still 20 +
	// 1 = 21, not the 0 passed here.
	EXPECT_EQ(map.Start(1, {0, 0}), 1);
	map.Tick();
	EXPECT_EQ(m->MapVarValues[0], 21);
	EXPECT_EQ(map.Running(), 0u);

	FAcsMap twice("script 3 closed\n SleepImm 5\n EndScript\n");
	EXPECT_EQ(twice.Start(3), 1);
	// A plain start of a script that is already running is refused with 0. Start_Always adds a
	// second copy instead.
	EXPECT_EQ(twice.Start(3), 0);
	EXPECT_EQ(twice.Start(3, {}, DLevelScript::Start_Always), 1);
	EXPECT_EQ(twice.Running(), 2u);
	// The table of running scripts holds one entry for script 3, so the extra copy is found only
	// in the run list.
	EXPECT_EQ(twice.Thinker()->RunningScripts.CountUsed(), 1u);
}

// The collector marks in steps between tics: a script started, or moved in the run list, after
// the script thinker and its scripts were marked must still be found by that cycle, or the
// sweep takes it (and with it the rest of the list) while it runs.
TEST(AcsInterpreter, ScriptsStartedWhileTheCollectorMarksOutliveItsCycle)
{
	FAcsMap map("script 1 closed\n SleepImm 1000\n EndScript\nscript 2 closed\n SleepImm 1000\n EndScript\n"
	            "script 3 closed\n SleepImm 1000\n EndScript\n");
	ASSERT_EQ(map.Start(1), 1);
	// A full collection finishes any cycle under way, so the next single step begins a fresh one
	// in its marking phase.
	GC::FullGC();
	DACSThinker *thinker = map.Thinker();
	ASSERT_NE(thinker, nullptr);
	GC::StepOnce();
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	// Steps until the thinker and the head of its list are both marked. Objects attached to them
	// from here on are missed by the cycle unless the collector is told of the change.
	while (GC::State == GC::GCS_Propagate && !(GC::IsBlack(thinker) && GC::IsBlack(thinker->Scripts)))
		GC::StepOnce();
	// If marking had already finished, the starts below would not test what they are meant to.
	ASSERT_EQ(GC::State, GC::GCS_Propagate);
	// One new script at the head; another, and the first moved behind it, as the Hexen order does.
	ASSERT_EQ(map.Start(2), 1);
	// The flag is set for this one start only, because it changes where the scripts go in the run
	// list.
	map->flags2 |= LEVEL2_HEXENHACK;
	ASSERT_EQ(map.Start(3), 1);
	map->flags2 &= ~LEVEL2_HEXENHACK;
	// Runs the rest of the marking and the whole sweep, which is where an unmarked script would be
	// destroyed. The full collection after it checks the list again from the start.
	while (GC::State != GC::GCS_Pause)
		GC::StepOnce();
	GC::FullGC();
	EXPECT_EQ(map.Running(), 3u);
	for (DLevelScript *s = map.Thinker()->Scripts; s != nullptr; s = s->next)
		EXPECT_FALSE(s->IsDestroyed()) << s->scriptnum;
	EXPECT_EQ(map.Thinker()->RunningScripts.CountUsed(), 3u);
}

TEST(AcsInterpreter, ARunNowStartReturnsTheScriptsResult)
{
	FAcsMap map("script 1 closed\n PushWord 42\n SetResult\n EndScript\nscript 2 closed\n PushWord 0\n "
	            "StoreMapVar 0\n EndScript\n");
	EXPECT_EQ(map.Start(1, {}, DLevelScript::Start_RunNow), 42);
	// A script that never sets a result returns 1, so it can be told from the 0 of a script that
	// does not exist.
	EXPECT_EQ(map.Start(2, {}, DLevelScript::Start_RunNow), 1);
	maptest::PrintCapture capture;
	EXPECT_EQ(map.Start(9), 0);
	EXPECT_EQ(Count(capture.Output(), "P_StartScript: Unknown script 9"), 1u) << capture.Output();
}

TEST(AcsInterpreter, TextPCodesBuildPrintAndPoolStrings)
{
	// The pieces join without separators: the text, character 32 as a space, -12, then 255 in
	// hexadecimal and 5 in binary, making "Korva -12FF101". The fixed number 98304 is 1.5 times
	// 65536. Its text goes to the pool, and map variable 0 keeps the string's number.
	FAcsMap map(
	    "string \"Korva\"\nscript 1 open\n BeginText\n PushWord \"Korva\"\n AppendString\n PushWord 32\n "
	    "AppendChar\n PushWord -12\n AppendNumber\n PushWord 255\n AppendHex\n PushWord 5\n AppendBinary\n "
	    "LogText\n BeginText\n PushWord 98304\n AppendFixed\n EndTextAsString\n StoreMapVar 0\n LoadMapVar "
	    "0\n "
	    "StringLength\n StoreMapVar 1\n EndScript\n");
	maptest::PrintCapture capture;
	map.Tick();
	EXPECT_EQ(Count(capture.Output(), "Korva -12FF101\n"), 1u) << capture.Output();
	FACSModule *m = map.Modules()->GetModule(0);
	EXPECT_STREQ(map.Modules()->LookupString(uint32_t(m->MapVarValues[0])), "1.5");
	EXPECT_EQ(m->MapVarValues[1], 3);
}

// A module whose texts LANGUAGE translates prints a text through its entry; the text as a value
// of the script (its length here) stays the module's own.
TEST(AcsInterpreter, AnAppendedTextOfATranslatedModulePrintsItsLanguageEntry)
{
	// The translation has five characters and the module's own text six, so the length stored
	// below shows which of the two the script saw.
	GStringTable.InsertString(0, LANGID_Default, FName("TXT_ACS_MAP01_0_KORVA"), FString("Salve"));
	GStringTable.UpdateLanguage("enu");
	FAcsMap map("module plain\nstring \"Korva!\"\nscript 1 closed\n BeginText\n PushWord 0\n AppendString\n "
	            "LogText\n PushWord 0\n StringLength\n StoreMapVar 0\n EndScript\n");
	FACSModule *m = map.Modules()->GetModule(0);
	ASSERT_NE(m, nullptr);
	// Set by hand, so the test does not depend on the conditions under which loading turns
	// translation on.
	m->LocalizeStrings = true;
	maptest::PrintCapture capture;
	map.Start(1, {}, DLevelScript::Start_RunNow);
	EXPECT_EQ(Count(capture.Output(), "Salve\n"), 1u) << capture.Output();
	EXPECT_EQ(m->MapVarValues[0], 6);
	// The string table is shared by all tests, so the entry is taken out again.
	GStringTable.DeleteString(LANGID_Default, FName("TXT_ACS_MAP01_0_KORVA"));
}

TEST(AcsInterpreter, StringLengthOfNoStringWarnsOnce)
{
	const FRun first = RunBody(" PushWord 2147483647\n StringLength\n StoreMapVar 0");
	const FRun second = RunBody(" PushWord 2147483647\n StringLength\n StoreMapVar 0");
	// Both outputs are searched together: the two runs use separate maps, and still only one
	// warning may appear between them.
	EXPECT_EQ(Count(first.Output + second.Output,
	                "Warning: ACS function strlen called with invalid string argument."),
	          1u);
	EXPECT_EQ(first.Var0, 0);
}

TEST(AcsInterpreter, TheHexenMaskCutsSpecialArgumentsOfPlainModules)
{
	// ACS_Execute of script 2 with argument 300: the mask leaves 44 under the Hexen flag.
	const std::string source =
	    "module plain\nscript 1 open\n PushWord 2\n PushWord 0\n PushWord 300\n Special3 80\n"
	    " EndScript\nscript 2 closed args 1\n LoadLocal 0\n StoreMapVar 0\n EndScript\n";
	for (bool hexen : {false, true})
	{
		FAcsMap level(source);
		// The flag has to be set before the first tic, when the open script runs and passes its
		// argument. 300 is 256 + 44, so keeping the low eight bits leaves 44.
		if (hexen) level->flags2 |= LEVEL2_HEXENHACK;
		// The first tic runs script 1. Without the Hexen flag, script 2 only gets its turn in the
		// second.
		level.Tick(2);
		EXPECT_EQ(level.Modules()->GetModule(0)->MapVarValues[0], hexen ? 44 : 300);
	}
}
