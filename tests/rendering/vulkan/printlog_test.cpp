// The debug layer's console printer: an error line is followed by the script call stack the JIT
// service describes (native frames included, five lines at most) when vk_debug_callstack is on;
// warnings, an empty trace and the CVar turned off print no stack.
#include <gtest/gtest.h>

#include <string>

#include "framework/console/cvars.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/utility/printf.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, vk_debug_callstack);

namespace
{
	// A JIT that answers every trace request with a fixed text and remembers how it was asked.
	class FRecordingJit : public FNullJitService
	{
	public:
		FString FormatStackTrace(int framesToSkip, bool includeNativeFrames, int maxFrames) override
		{
			Calls++;
			Skip = framesToSkip;
			Native = includeNativeFrames;
			Max = maxFrames;
			return Trace;
		}
		FString Trace;
		int Calls = 0, Skip = -1, Max = 0;
		bool Native = false;
	};

	std::string Printed;
	int Record(int, const char *text)
	{
		Printed += text;
		return int(std::string(text).size());
	}

	class VulkanPrintLog : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			Printed.clear();
			SavedHook = SetPrintStringHook(&Record);
			SavedCallstack = *vk_debug_callstack;
			JitService.Install(&Jit);
		}
		void TearDown() override
		{
			JitService.Install(nullptr);
			*vk_debug_callstack = SavedCallstack;
			SetPrintStringHook(SavedHook);
		}
		FRecordingJit Jit;
		PrintStringFunc SavedHook = nullptr;
		bool SavedCallstack = true;
	};
} // namespace

TEST_F(VulkanPrintLog, AnErrorIsFollowedByFiveLinesOfTheCallStackWithNativeFrames)
{
	Jit.Trace = "Called from Imp.Tick at actors/imp.ks, line 12\n";
	*vk_debug_callstack = true;
	VulkanPrintLogToConsole("vulkan error", "bad descriptor");
	EXPECT_EQ(Printed, "\n\034G[vulkan error] \034Jbad descriptor\n"
	                   "Called from Imp.Tick at actors/imp.ks, line 12\n\n");
	EXPECT_EQ(Jit.Calls, 1);
	EXPECT_EQ(Jit.Skip, 0);
	EXPECT_TRUE(Jit.Native);
	EXPECT_EQ(Jit.Max, 5);
}

TEST_F(VulkanPrintLog, WarningsEmptyTracesAndTheCVarOffPrintNoStack)
{
	Jit.Trace = "Called from Imp.Tick at actors/imp.ks, line 12\n";
	*vk_debug_callstack = true;
	VulkanPrintLogToConsole("vulkan warning", "slow path");
	EXPECT_EQ(Printed, "\034G[vulkan warning] \034Jslow path\n");
	EXPECT_EQ(Jit.Calls, 0);

	Printed.clear();
	*vk_debug_callstack = false;
	VulkanPrintLogToConsole("vulkan error", "bad descriptor");
	EXPECT_EQ(Printed, "\n\034G[vulkan error] \034Jbad descriptor\n");
	EXPECT_EQ(Jit.Calls, 0);

	Printed.clear();
	*vk_debug_callstack = true;
	Jit.Trace = "";
	VulkanPrintLogToConsole("vulkan error", "bad descriptor");
	EXPECT_EQ(Printed, "\n\034G[vulkan error] \034Jbad descriptor\n");
	EXPECT_EQ(Jit.Calls, 1);
}
