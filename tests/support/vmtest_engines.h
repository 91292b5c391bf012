// The engines every case row runs under (the two interpreters and the JIT), and a fixture that
// collects what a test prints (abort messages go through Printf). Header-only, for the
// interpreter, call-path and compiler tests; their programs link the jit library.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "framework/utility/printf.h"
#include "framework/jit/jit.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"

struct VMTestEngine
{
	const char *Name;
	VMEntryFunc Entry;
};
// The JIT engine compiles a function at its first call; a function the JIT refuses runs in the
// checked interpreter, as the engine's first-call preparation would run it in the interpreter.
// A compiled function keeps its code: a case calling it many times would otherwise compile, and
// keep in code memory, a copy for every call. The code is taken again only for the same bytecode,
// constants and registers, so a new function made at a freed one's address is compiled anew.
inline std::string VMTestFunctionBytes(const VMScriptFunction *f)
{
	std::string bytes;
	const auto add = [&](const void *p, size_t n)
	{
		if (p != nullptr && n != 0) bytes.append(static_cast<const char *>(p), n);
		bytes.push_back('|');
	};
	add(f->Code, sizeof(VMOP) * size_t(f->CodeSize));
	add(f->IntConstants, sizeof(int) * f->NumKonstD);
	add(f->FloatConstants, sizeof(double) * f->NumKonstF);
	add(f->AddressConstants, sizeof(void *) * f->NumKonstA);
	for (unsigned i = 0; f->StringConstants != nullptr && i < f->NumKonstS; i++)
		add(f->StringConstants[i].GetText(), f->StringConstants[i].Length());
	const uint8_t regs[] = {f->NumRegD, f->NumRegF, f->NumRegS, f->NumRegA, f->NumArgRegs};
	add(regs, sizeof(regs));
	return bytes;
}
struct VMTestCompiled
{
	VMEntryFunc Entry;
	std::string Bytes;
};
inline std::unordered_map<const VMScriptFunction *, VMTestCompiled> VMTestCompiledCode;
inline int VMTestJitEntry(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret)
{
	auto sfunc = static_cast<VMScriptFunction *>(func);
	std::string bytes = VMTestFunctionBytes(sfunc);
	const auto known = VMTestCompiledCode.find(sfunc);
	if (known != VMTestCompiledCode.end() && known->second.Bytes == bytes)
	{
		sfunc->EntryPoint = known->second.Entry;
		return sfunc->EntryPoint(func, params, numparams, ret, numret);
	}
	VMEntryFunc native = JIT_CompileFunction(sfunc);
	sfunc->EntryPoint = native != nullptr ? native : VMExec_Checked::Exec;
	if (native != nullptr)
		VMTestCompiledCode[sfunc] = {native, std::move(bytes)};
	else
		VMTestCompiledCode.erase(sfunc);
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
