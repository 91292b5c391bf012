// Helpers of the actor-definition tests: the engine's base archive compiled once per test program
// through the game compiler, as the start-up does, and units of KScript source compiled with it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "kcc_base_archive.h"
#include "kccbuildtest.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/decorate/decorate.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "objtest_env.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace GameDataTest
{
	using KccTest::Printed;
	using KccTest::Unit;

	inline std::filesystem::path SourceRoot()
	{
		return std::filesystem::path(TARVEX_SOURCE_DIR);
	}

	// The base archive, compiled and built once per program: the one compile the other helpers of
	// the program share (KccTest::CompileBaseArchive), since a second over the same registry finds
	// every class declared already.
	inline void EnsureBaseArchive()
	{
		KScript_InstallCompilerService();
		const KccTest::FBaseArchiveCompile &compile = KccTest::CompileBaseArchive();
		ASSERT_TRUE(compile.Mounted);
		ASSERT_EQ(compile.Failure, "") << compile.Printed;
		ASSERT_EQ(compile.Lumps, 1) << compile.Printed;
		ASSERT_NE(GetActorBaseClass(), nullptr);
	}

	// Compiles (with the game compiler, at the engine's language version) and builds the source;
	// the error count, messages in Printed.
	inline int CompileGame(Unit &u, const std::string &source)
	{
		EnsureBaseArchive();
		return KccTest::CompileAndBuild<KCCDoomCompiler>(u, "version \"4.13\"\n" + source);
	}

	// The class `name` of a test's fixture source, which is compiled (and kept) the first time any
	// of its classes is asked for.
	inline PClassInfo *FixtureClass(const char *source, const char *name)
	{
		// Compiled again after a registry shutdown took the classes down.
		if (PClassInfo::FindClass(name) == nullptr)
		{
			Unit u;
			EXPECT_EQ(CompileGame(u, source), 0) << Printed;
		}
		PClassInfo *cls = PClassInfo::FindClass(name);
		EXPECT_NE(cls, nullptr) << name;
		return cls;
	}

	// Runs `step`; the message of the engine error it raised ("" when none), what it printed in
	// Printed.
	template <class F> std::string ErrorOf(F step)
	{
		ObjTest::FCapture capture;
		std::string message;
		try
		{
			step();
		}
		catch (const CEngineError &err)
		{
			message = err.what();
		}
		Printed = capture.Take();
		return message;
	}

	// Mounts one mod folder holding the DECORATE text and reads it as the actor load does, then
	// builds the queued code; the raised error's message ("" when none, "counted errors" added
	// for errors that were only counted), what was printed in Printed.
	inline std::string LoadDecorate(const std::string &text)
	{
		EnsureBaseArchive();
		// One folder per test and process: ctest runs these tests side by side.
		const std::filesystem::path mod =
		    std::filesystem::temp_directory_path() /
		    ("tarvex_decorate_load_" +
		     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
		     std::to_string(getpid()));
		std::filesystem::remove_all(mod);
		std::filesystem::create_directories(mod);
		std::ofstream(mod / "DECORATE") << text;
		TDynArray<FString> files;
		files.Push(FString(mod.string().c_str()));
		EXPECT_TRUE(fileSystem.Initialize(files));
		ObjTest::FCapture capture;
		std::string error;
		ScriptErrorCount = 0;
		try
		{
			DECORATE_ParseAll();
			FunctionBuildList.Build();
		}
		catch (const CRecoverableError &err)
		{
			error = err.what();
		}
		Printed = capture.Take();
		if (ScriptErrorCount > 0) error += "counted errors";
		ScriptErrorCount = 0;
		std::filesystem::remove_all(mod);
		return error;
	}

	// Runs a state's action with the class defaults standing in for the actor.
	inline void RunAction(const FState &state, PClassInfo *cls)
	{
		VMFunction *f = state.ActionFunc;
		ASSERT_NE(f, nullptr);
		VMValue params[3] = {VMValue(static_cast<void *>(cls->Defaults)),
		                     VMValue(static_cast<void *>(cls->Defaults)),
		                     VMValue(static_cast<void *>(nullptr))};
		VMCall(f, params, f->ImplicitArgs, nullptr, 0);
	}

	// The symbol `name` of the class's own table, or null.
	inline PSymbol *OwnSymbol(Unit &u, const char *cls, const char *name)
	{
		PType *type = u.TypeOf(cls);
		return type != nullptr ? type->Symbols.FindSymbol(FName(name), false) : nullptr;
	}
} // namespace GameDataTest
