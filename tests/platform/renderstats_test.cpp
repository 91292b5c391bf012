// The render statistics pages, the benchmark report, the gamma step and the custom shader
// commands over records the test puts where the GLDEFS reader would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/utility/autosegs.h"
#include "framework/platform/renderstats.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "declaredcvars.h"

namespace
{
	std::string Printed;

	// Appends instead of replacing, so a command that prints in several calls still compares as
	// one string. The return value is the length of the text just handled, not of everything
	// collected so far.
	int Hook(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class RenderStats : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			C_RunCVarCallbacks();
			OldState = gamestate;
			// Run reads the printed text as soon as ExecuteCommandText returns, so the command
			// must run at once and not wait for the end of start-up.
			gamestate = GameState_Level;
			Previous = SetPrintStringHook(Hook);
			Printed.clear();
			// The definitions live in one global array. Emptying it here lets each test refer to
			// its own records by index, starting at 0 in the order they were added.
			ppCustomShaderDefs.Clear();
		}
		void TearDown() override
		{
			SetPrintStringHook(Previous);
			gamestate = OldState;
			ppCustomShaderDefs.Clear();
			// The benchmark test opens the console; putting the state back here keeps that from
			// reaching the tests after it.
			ConsoleState = ConsoleUp;
		}
		static std::string Run(const char *command)
		{
			Printed.clear();
			ExecuteCommandText(command);
			return Printed;
		}
		static float Gamma() { return FindConsoleVariable("vid_gamma")->GetValueAs(CVAR_Float).Float; }
		// The reference points into the array itself, so it must not be kept across another call:
		// a later push may move the elements.
		static PPCustomShaderDef &AddShader(const char *name)
		{
			PPCustomShaderDef def;
			def.name = name;
			ppCustomShaderDefs.Push(def);
			return ppCustomShaderDefs[ppCustomShaderDefs.Size() - 1];
		}

		int OldState = 0;
		PrintStringFunc Previous = nullptr;
	};

	TEST_F(RenderStats, GammaStepsByATenthAndWrapsPastFour)
	{
		// One step from 3.9 lands on 4, which is still allowed; the step after that would be 4.1,
		// so it wraps to 1. From 1 the next step gives 1.1, which shows that the wrap restarts the
		// count and does not stick.
		FindConsoleVariable("vid_gamma")->SetValue("3.9");
		EXPECT_EQ(Run("bumpgamma"), "Gamma correction level 4\n");
		EXPECT_FLOAT_EQ(Gamma(), 4.0f);
		EXPECT_EQ(Run("bumpgamma"), "Gamma correction level 1\n");
		EXPECT_FLOAT_EQ(Gamma(), 1.0f);
		EXPECT_EQ(Run("bumpgamma"), "Gamma correction level 1.1\n");
		FindConsoleVariable("vid_gamma")->SetValue("-2");
		EXPECT_FLOAT_EQ(Gamma(), 1.0f);
		FindConsoleVariable("vid_gamma")->SetValue("9");
		EXPECT_FLOAT_EQ(Gamma(), 4.0f);
		// Every ordered comparison with a NaN is false, so a plain test against the two limits
		// would let it through. It has to end at the lower limit, 1.
		FindConsoleVariable("vid_gamma")->SetValue("nan");
		EXPECT_FLOAT_EQ(Gamma(), 1.0f);
	}

	TEST_F(RenderStats, ShaderCommandsFindRecordsByTheirExactName)
	{
		EXPECT_EQ(Run("shaderenable foo 1"), "No shader named 'foo' found\n");
		// Two records share a name and a third differs only in case. Indexes 0 and 1 must
		// therefore change together while index 2 stays as it was, and the reverse for "Foo".
		AddShader("foo");
		AddShader("foo");
		AddShader("Foo");
		EXPECT_EQ(Run("shaderenable foo"),
		          "Usage: shaderenable [name] [1/0/-1]\nState '-1' toggles the active shader state\n");
		// New records start disabled, so the first toggle enables both "foo" records and the
		// second disables them again. The checks read index 0 after one toggle and index 1 after
		// the other.
		EXPECT_EQ(Run("shaderenable foo -1"), "Toggled active state of all instances of foo\n");
		EXPECT_TRUE(ppCustomShaderDefs[0].enabled);
		EXPECT_FALSE(ppCustomShaderDefs[2].enabled);
		Run("shaderenable foo -1");
		EXPECT_FALSE(ppCustomShaderDefs[1].enabled);
		EXPECT_EQ(Run("shaderenable foo off"), "Changed active state of all instances of foo to Off\n");
		EXPECT_EQ(Run("shaderenable Foo 1"), "Changed active state of all instances of Foo to On\n");
		EXPECT_FALSE(ppCustomShaderDefs[0].enabled);
		EXPECT_TRUE(ppCustomShaderDefs[2].enabled);

		// With no values given the command only reports, one line for each matching record, and a
		// uniform that was never set reads as zeros.
		EXPECT_EQ(Run("shaderuniform foo u"), "Shader 'foo' uniform 'u': 0.000000 0.000000 0.000000\n"
		                                      "Shader 'foo' uniform 'u': 0.000000 0.000000 0.000000\n");
		EXPECT_EQ(Run("shaderuniform foo u 2"), "Changed uniforms of foo named u\n");
		for (int i = 0; i < 2; i++)
		{
			const PostProcessUniformValue *u = ppCustomShaderDefs[i].uniforms.Map.CheckKey("u");
			ASSERT_NE(u, nullptr);
			// One value was given, so the second component falls back to 0, while the fourth is
			// stored as 1 even though the command never prints it.
			EXPECT_EQ(u->Values[0], 2.0);
			EXPECT_EQ(u->Values[1], 0.0);
			EXPECT_EQ(u->Values[3], 1.0);
		}
		EXPECT_EQ(Run("listuniforms foo"), "Shader 'foo' uniforms:\n  u : 2.000000 0.000000 0.000000\nShader "
		                                   "'foo' uniforms:\n  u : 2.000000 "
		                                   "0.000000 0.000000\n");
		EXPECT_EQ(Run("listuniforms Foo"), "Shader 'Foo' uniforms:\n");
		EXPECT_EQ(Run("listuniforms"), "Usage: listuniforms [name]\n");
		EXPECT_EQ(Run("listshaders"), "Shader (0): foo\nShader (1): foo\nShader (2): Foo\n");
		PPShader_SetUniform1f("Foo", "v", 0.5);
		EXPECT_EQ(ppCustomShaderDefs[2].uniforms.Map.CheckKey("v")->Values[3], 1.0);
		PPShader_SetEnabled("Foo", false);
		EXPECT_FALSE(ppCustomShaderDefs[2].enabled);
	}

	// Compiled scripts reach the two setters through their records' direct-call entries, which must
	// do what the VM's wrappers do: every definition of the exact name changes.
	TEST_F(RenderStats, ShaderNativesHaveDirectCallsThatChangeEveryRecordOfTheName)
	{
		auto record = [](const char *name)
		{
			const AFuncDesc *found = nullptr;
			// Walks the registered native functions and compares both class and function name. If
			// nothing matches, the result stays null, which the assertions below catch before the
			// pointer is used.
			AutoSegs::ActionFunctons.ForEach<AFuncDesc>(
			    [&](AFuncDesc *d)
			    {
				    if (strcmp(d->ClassName, "_PPShader") == 0 && strcmp(d->FuncName, name) == 0) found = d;
			    });
			return found;
		};
		const AFuncDesc *enable = record("SetEnabled");
		const AFuncDesc *uniform = record("SetUniform1f");
		ASSERT_NE(enable, nullptr);
		ASSERT_NE(uniform, nullptr);
		ASSERT_NE(enable->DirectNative, nullptr);
		ASSERT_NE(uniform->DirectNative, nullptr);
		AddShader("foo");
		AddShader("Foo");
		AddShader("foo");
		// DirectNative carries no type, so the cast must repeat the native's real signature:
		// strings by const reference, then the bool. Calling through a pointer of another function
		// type is undefined behaviour, so a changed native needs a changed cast here.
		reinterpret_cast<void (*)(const FString &, bool)>(enable->DirectNative)(FString("foo"), true);
		EXPECT_TRUE(ppCustomShaderDefs[0].enabled);
		EXPECT_FALSE(ppCustomShaderDefs[1].enabled);
		EXPECT_TRUE(ppCustomShaderDefs[2].enabled);
		reinterpret_cast<void (*)(const FString &, const FString &, double)>(uniform->DirectNative)(
		    FString("foo"), FString("u"), 0.25);
		for (int i : {0, 2})
		{
			const PostProcessUniformValue *u = ppCustomShaderDefs[i].uniforms.Map.CheckKey("u");
			ASSERT_NE(u, nullptr) << i;
			EXPECT_EQ(u->Values[0], 0.25);
			EXPECT_EQ(u->Values[1], 0.0);
			EXPECT_EQ(u->Values[3], 1.0);
		}
		EXPECT_EQ(ppCustomShaderDefs[1].uniforms.Map.CheckKey("u"), nullptr);
	}

	TEST_F(RenderStats, PagesShowTheirFiguresAndTheTimesHoldForASecond)
	{
		EXPECT_EQ(FStat::Find("shadowmap")->GetText(), "upload=0.00 ms  lights=0  shadowmapped=0");
		EXPECT_EQ(FStat::Find("gpu")->GetText(), "");
		// Asking for the page's text is what requests GPU timing; the text itself is still empty
		// at that point.
		EXPECT_TRUE(gpuTimingRequested);
		R_ResetRenderStats();
		rsWalls = 7;
		// rfind with position 0 can match only at the start, so this tests the prefix and leaves
		// the rest of the page free to vary.
		EXPECT_EQ(std::string(FStat::Find("renderstats")->GetText().GetText()).rfind("Walls: 7 (0 splits", 0),
		          0u);
		FStat *times = FStat::Find("rendertimes");
		const FString first = times->GetText();
		EXPECT_EQ(std::string(first.GetText()).rfind("BSP = 0.000, Clip=0.000\n", 0), 0u) << first.GetText();
		// The page must keep its first text although the figure behind it has changed. Building
		// the text directly shows the new value: 1 in rtClip prints as 1000.000, and BSP has the
		// clip time taken off, so 0 - 1 prints as -1000.000.
		rtClip = 1;
		EXPECT_EQ(times->GetText(), first);
		EXPECT_EQ(std::string(R_RenderTimesText().GetText()).rfind("BSP = -1000.000, Clip=1000.000\n", 0),
		          0u);
		rtClip = 0;
		EXPECT_FALSE(renderTimingEnabled);
		EXPECT_EQ(FStat::Find("lightstats")->GetText(),
		          "DLight - Walls: 0 processed, 0 rendered - Flats: 0 processed, 0 rendered\n");
	}

	TEST_F(RenderStats, ABenchmarkWritesItsReportOnceTheConsoleIsClosed)
	{
		// The process id in the name keeps test runs going on at the same time out of each other's
		// folder.
		const std::filesystem::path folder =
		    std::filesystem::temp_directory_path() / ("tarvex_bench_" + std::to_string(getpid()));
		std::filesystem::create_directories(folder);
		const std::filesystem::path old = std::filesystem::current_path();
		// The report is written under a relative name, so the working directory decides where it
		// lands. It is changed back before the folder is removed.
		std::filesystem::current_path(folder);
		EngineHooks.GetBenchmarkHeader = [] { return FString("Map MAP01: \"Test\"\n"); };
		// vid_fps already on and the console open: no start time, so the report comes at the first
		// frame after the console closes.
		FindConsoleVariable("vid_fps")->SetValue("1");
		ConsoleState = ConsoleDown;
		Run("bench");
		Printed.clear();
		CheckBenchmark();
		EXPECT_EQ(Printed, "Benchmark info saved\n");
		std::ifstream in(folder / "benchmarks.txt");
		std::stringstream text;
		text << in.rdbuf();
		EXPECT_EQ(text.str().rfind("Map MAP01: \"Test\"\nWalls: ", 0), 0u) << text.str();
		EXPECT_NE(text.str().find("DLight - Walls:"), std::string::npos);
		EXPECT_EQ(text.str().substr(text.str().size() - 4), "\n\n\n\n");
		EXPECT_EQ(FindConsoleVariable("vid_fps")->GetValueAs(CVAR_Int).Int, 1);
		// With vid_fps off the report waits five seconds, and vid_fps goes off again after it.
		FindConsoleVariable("vid_fps")->SetValue("0");
		Run("bench");
		EXPECT_EQ(FindConsoleVariable("vid_fps")->GetValueAs(CVAR_Int).Int, 1);
		Printed.clear();
		// Called straight after the command, well inside the five seconds, so nothing may be
		// printed yet.
		CheckBenchmark();
		EXPECT_EQ(Printed, "");
		EngineHooks.GetBenchmarkHeader = nullptr;
		std::filesystem::current_path(old);
		std::filesystem::remove_all(folder);
	}
} // namespace
