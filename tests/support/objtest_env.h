// Helpers shared by the object-model tests of this folder (registry set-up, printed-text
// capture, command runs, object-list walks). Header-only, everything inline.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/console/commandline.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/types.h"

namespace ObjTest
{
	// At the end of the program the registry goes down as at a restart, so that the sanitizer's
	// leak check finds the types, symbols and descriptors released.
	struct FObjectModelEnvironment : ::testing::Environment
	{
		void TearDown() override
		{
			if (RUNTIME_CLASS(DObject) == nullptr) return;
			PClassInfo::StaticShutdown();
			GC::DeletePinSentinel();
			PClassInfo::bShutdown = false;
		}
	};
	inline ::testing::Environment *const ObjectModelEnvironment =
	    ::testing::AddGlobalTestEnvironment(new FObjectModelEnvironment);

	// The registry and the built-in types, set up once per test program (whoever comes first:
	// a registry that is already up is left alone).
	inline void EnsureObjectModel()
	{
		// Names the environment, so that every program using this header registers it (an inline
		// variable nothing refers to need not be emitted at all).
		(void)ObjectModelEnvironment;
		if (RUNTIME_CLASS(DObject) != nullptr) return;
		PClassInfo::bShutdown = false;
		PClassInfo::StaticInit();
		InitBasicTypes();
	}

	inline std::string Printed;
	inline int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Prints go into Printed while one of these lives.
	struct FCapture
	{
		FCapture()
		{
			Printed.clear();
			Old = SetPrintStringHook(Capture);
		}
		~FCapture() { SetPrintStringHook(Old); }
		std::string Take()
		{
			std::string out;
			out.swap(Printed);
			return out;
		}
		PrintStringFunc Old;
	};

	// Runs a console command directly and returns what it printed.
	inline std::string RunCommand(const char *text)
	{
		FCapture capture;
		FCommandLine line(text);
		FConsoleCommand *cmd = FindConsoleCommand(line.argv(0));
		EXPECT_NE(cmd, nullptr) << text;
		if (cmd != nullptr) cmd->Run(line, 0);
		return capture.Take();
	}

	inline bool InObjectList(const DObject *obj)
	{
		for (DObject *p = GC::Root; p != nullptr; p = p->ObjNext)
		{
			if (p == obj) return true;
		}
		return false;
	}

	// From Pause to the next Pause, one single step at a time.
	inline void RunCycle()
	{
		do
		{
			GC::StepOnce();
		} while (GC::State != GC::GCS_Pause);
	}
} // namespace ObjTest
