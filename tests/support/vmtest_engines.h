// The engines every case row runs under (the two interpreters and the JIT), and a fixture that
// collects what a test prints (abort messages go through Printf). Header-only, for the
// interpreter, call-path and compiler tests; their programs link the jit library.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/utility/printf.h"
#include "common/scripting/jit/jit.h"
#include "common/scriptruntime/vm/vmexec/vmexec.h"

struct VMTestEngine
{
	const char *Name;
	VMEntryFunc Entry;
};
// The JIT engine compiles a function at its first call; a function the JIT refuses runs in the
// checked interpreter, as the engine's first-call preparation would run it in the interpreter.
inline int VMTestJitEntry(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret)
{
	auto sfunc = static_cast<VMScriptFunction *>(func);
	VMEntryFunc native = JIT_CompileFunction(sfunc);
	sfunc->EntryPoint = native != nullptr ? native : VMExec_Checked::Exec;
	// Compiled code leaves its simple frames to the native stack and its full ones to the frame
	// helper; a frame it did not pop is what the engine's outer handler would pop.
	return sfunc->EntryPoint(func, params, numparams, ret, numret);
}
inline constexpr VMTestEngine VMTestEngines[] = {
    {"unchecked", VMExec_Unchecked::Exec}, {"checked", VMExec_Checked::Exec}, {"jit", VMTestJitEntry}};

// Everything printed while a test of the fixture runs.
inline std::string VMTestPrinted;

class VMPrintingTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		VMTestPrinted.clear();
		OldHook = SetPrintStringHook(Capture);
	}
	void TearDown() override { SetPrintStringHook(OldHook); }

private:
	static int Capture(int, const char *text)
	{
		VMTestPrinted += text;
		return int(strlen(text));
	}
	PrintStringFunc OldHook = nullptr;
};
