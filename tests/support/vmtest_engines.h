// The two interpreters every case row runs under, and a fixture that collects what a test prints
// (abort messages go through Printf). Header-only, for the interpreter and call-path tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/utility/printf.h"
#include "common/scriptruntime/vm/vmexec/vmexec.h"

struct VMTestEngine
{
	const char *Name;
	VMEntryFunc Entry;
};
inline constexpr VMTestEngine VMTestEngines[] = {{"unchecked", VMExec_Unchecked::Exec},
                                                 {"checked", VMExec_Checked::Exec}};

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
