// Helpers of the actor-definition tests: the engine's base archive compiled once per test program
// through the game compiler, as the start-up does, and units of KScript source compiled with it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "../compiler/kccbuildtest.h"
#include "actors/actorinfo.h"
#include "actors/kccdoomcompiler.h"
#include "actors/loadactors.h"
#include "engineerrors.h"
#include "expression.h"
#include "filesystem.h"
#include "vmbuilder.h"
#include "vmnatives.h"

namespace GameDataTest
{
	using KccTest::Printed;
	using KccTest::Unit;

	inline std::filesystem::path SourceRoot()
	{
		return std::filesystem::path(TARVEX_SOURCE_DIR);
	}

	// The base archive, compiled and built once per program.
	inline void EnsureBaseArchive()
	{
		static bool compiled = false;
		if (compiled) return;
		compiled = true;
		KScript_InstallCompilerService();
		TDynArray<FString> files;
		files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		KccTest::EnsureObjectModel();
		InitNativeTables();
		PrintStringFunc old = SetPrintStringHook(KccTest::Capture);
		Printed.clear();
		const int lumps = ParseScripts();
		FunctionBuildList.Build();
		SetPrintStringHook(old);
		ASSERT_EQ(lumps, 1) << Printed;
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
		static std::set<const char *> compiled;
		if (compiled.insert(source).second)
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

	// The symbol `name` of the class's own table, or null.
	inline PSymbol *OwnSymbol(Unit &u, const char *cls, const char *name)
	{
		PType *type = u.TypeOf(cls);
		return type != nullptr ? type->Symbols.FindSymbol(FName(name), false) : nullptr;
	}
} // namespace GameDataTest
