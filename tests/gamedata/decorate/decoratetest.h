// Helpers of the DECORATE code tests: a KScript fixture class with action functions of every
// argument kind DECORATE passes, a definition bag for it, scanners over DECORATE snippets in
// punctuation mode, and the running of a state's queued action on the class defaults.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/decorate/decorateexpressions.h"
#include "simulation/gamedata/decorate/decoratestates.h"
#include "framework/utility/engineerrors.h"
#include "gametest.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "framework/utility/scanner.h"

namespace DecorateTest
{
	using namespace GameTest;

	// Counter and Sum record what the actions did; the defaults object stands in for an actor.
	inline const char *const FixtureSource =
	    "class DecoFixture : Actor\n{\n"
	    "\tint Counter;\n"
	    "\tint Sum;\n"
	    "\tdouble LastFloat;\n"
	    "\tint LastLabel;\n"
	    "\taction void A_Tick() { invoker.Counter++; }\n"
	    "\taction void A_Add(int n, double f = 0.5, bool b = false) { invoker.Sum += n; invoker.LastFloat = "
	    "f; }\n"
	    "\taction void A_Jumper(int chance, StateLabel target) {}\n"
	    "\taction void A_Texts(Name n, String s = \"\", Color c = 0) {}\n"
	    "\taction void A_Noise(Sound snd) {}\n"
	    "\taction void A_Spawner(Class<Actor> cls) {}\n"
	    "\taction int A_Value(int v) { return v; }\n"
	    "\taction state A_Go(StateLabel where) { return null; }\n"
	    "\tvoid Helper() {}\n"
	    "}\n";

	// One compiled fixture per program: every test adds states to classes of its own below it.
	struct FFixture
	{
		GameUnit Unit;
		PClassInfo *Class = nullptr;
	};

	inline FFixture &Fixture()
	{
		static FFixture *fixture = nullptr;
		if (fixture == nullptr)
		{
			fixture = new FFixture;
			PrepareActorRoot();
			WorldService.Install(&TestWorld);
			EXPECT_EQ(CompileAndBuild<KCCDoomCompiler>(fixture->Unit,
			                                           std::string("version \"4.13\"\n") + FixtureSource),
			          0)
			    << Printed;
			WorldService.Install(nullptr);
			fixture->Class = fixture->Unit.ClassOf("DecoFixture");
			EXPECT_NE(fixture->Class, nullptr);
			// The game compiler finishes the class with the labels it inherits from Actor.
			if (fixture->Class != nullptr)
			{
				EXPECT_NE(fixture->Class->GetActorInfo(), nullptr);
			}
		}
		return *fixture;
	}

	// A scanner over a snippet as the DECORATE reader has it inside an actor body.
	struct FSnippet
	{
		explicit FSnippet(const std::string &text)
		{
			Scanner.OpenString("snippet", FString(text.c_str()));
			Scanner.SetCMode(true);
		}
		FScriptScanner Scanner;
	};

	// A bag for the fixture class (or `cls`), starting from its parent's labels.
	inline void StartBag(FDefinitionBag &bag, PClassInfo *cls)
	{
		bag.Info = cls;
		bag.fromDecorate = true;
		bag.statedef.MakeStateDefines(cls->ParentClass);
	}

	// The text of the error a callable raises, or "" when it raises none.
	template <class F> std::string ErrorOf(F &&f)
	{
		try
		{
			f();
		}
		catch (const CRecoverableError &e)
		{
			return e.what();
		}
		return "";
	}

	// Runs a state's action with the class defaults as self (and invoker); its int result.
	inline int RunAction(const FState *state, PClassInfo *cls)
	{
		VMFunction *f = state->ActionFunc;
		EXPECT_NE(f, nullptr);
		if (f == nullptr) return 0;
		VMValue params[3] = {VMValue(static_cast<void *>(cls->Defaults)),
		                     VMValue(static_cast<void *>(cls->Defaults)),
		                     VMValue(static_cast<void *>(nullptr))};
		int result = 0;
		VMReturn ret(&result);
		WorldService.Install(&TestWorld);
		VMCall(f, params, f->ImplicitArgs, &ret,
		       f->Proto != nullptr && f->Proto->ReturnTypes.Size() > 0 ? 1 : 0);
		WorldService.Install(nullptr);
		return result;
	}
} // namespace DecorateTest
