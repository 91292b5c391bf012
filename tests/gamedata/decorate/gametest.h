// The game compiler's test set-up: the hooks installed, the base archive compiled as the start-up
// does, the actor classes the tests derive from (stand-ins where the base archive has none yet), and a world
// with a small line-special table and a level that records what the compiled code asks of it.
#pragma once

#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "actortest.h"
#include "kcc_base_archive.h"
#include "kccbuildtest.h"
#include "vmtest_abort.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace GameTest
{
	using namespace KccTest;

	// A special table of four entries: Door_Open 2..3 arguments, Teleport 0..3, Thing_Count 1..2,
	// and NotCallable, which may be named but not called.
	struct FTestSpecial
	{
		const char *Name;
		int Number, Min, Max;
	};
	inline constexpr FTestSpecial TestSpecials[] = {{"Door_Open", 10, 2, 3},
	                                                {"NotCallable", 20, -1, 0},
	                                                {"Teleport", 70, 0, 3},
	                                                {"Thing_Count", 119, 1, 2}};

	// A name keeps the spelling it was first made with, and the DECORATE tests spell the specials
	// in lower case: made before any test runs, the names keep the table's spelling, which the
	// compiler's reports give, in whatever order the tests run.
	struct FTestSpecialSpellings : testing::Environment
	{
		void SetUp() override
		{
			for (const FTestSpecial &e : TestSpecials)
				FName(e.Name);
		}
	};
	inline testing::Environment *const TestSpecialSpellings =
	    testing::AddGlobalTestEnvironment(new FTestSpecialSpellings);

	struct FTestWorld : FNullWorldService
	{
		struct FCall
		{
			int Special;
			DObject *Activator;
			std::vector<int> Args;
		};

		int FindLineSpecialByName(const char *name, int &minargs, int &maxargs) override
		{
			for (const FTestSpecial &e : TestSpecials)
			{
				if (strcasecmp(e.Name, name) == 0)
				{
					minargs = e.Min;
					maxargs = e.Max;
					return e.Number;
				}
			}
			minargs = maxargs = 0;
			return 0;
		}
		int ExecuteSpecial(int special, DObject *activator, const int args[5]) override
		{
			Calls.push_back({special, activator, std::vector<int>(args, args + 5)});
			return special * 1000 + args[0];
		}
		DObject *NewLevelThinker(PClassInfo *cls) override
		{
			return Level != nullptr ? Level->NewThinker(cls) : nullptr;
		}

		std::vector<FCall> Calls;
		FLevelLocals *Level = nullptr;
	};
	inline FTestWorld TestWorld;

	// The unit whose classes every test unit sees (the stand-in Actor root among them); it lives
	// until the end of the program, as the base archive's classes do.
	inline Unit *SharedUnit = nullptr;

	// Game compiler service, base archive and actor root, once per program.
	inline void EnsureGameCompiler()
	{
		if (SharedUnit != nullptr) return;
		GameCompiler_InstallService();
		ActorDefinitions_InstallService();
		CompileBaseArchive();
		SharedUnit = new Unit;
		std::string shared = "version \"4.13\"\n";
		PClassInfo *actor = PClassInfo::FindClass("Actor");
		if (actor == nullptr || actor->VMType == nullptr) shared += "class Actor : Thinker { int health; }\n";
		if (PClassInfo::FindClass("MorphedMonster") == nullptr) shared += "class MorphedMonster : Actor {}\n";
		ASSERT_EQ(SharedUnit->CompileSource(shared), 0) << Printed;
	}

	// The Actor class gets its information record, defaults and a state, as the actor load gives
	// them; the classes derived from it can then have theirs.
	inline void PrepareActorRoot()
	{
		EnsureGameCompiler();
		PClassInfo *actor = PClassInfo::FindClass(NAME_Actor);
		ASSERT_NE(actor, nullptr);
		// The base archive's Actor, compiled as the game compiles it, has its record and defaults
		// already but no states.
		if (actor->GetActorInfo() == nullptr)
		{
			ASSERT_TRUE(AddActorInfoField(actor));
			InitializeActorDefaults(actor);
		}
		if (actor->FindStateByString("Spawn", true) == nullptr)
			ActorTest::Define(actor, "Spawn:\nTNT1 A -1\nStop\n");
	}

	// A unit that sees the shared classes, compiled and built with the test world installed.
	struct GameUnit : Unit
	{
		GameUnit()
		{
			EnsureGameCompiler();
			Namespace.SetParent(&SharedUnit->Namespace);
		}
	};

	inline int CompileGame(GameUnit &u, const std::string &source)
	{
		WorldService.Install(&TestWorld);
		const int errors = CompileAndBuild(u, "version \"4.13\"\n" + source);
		WorldService.Install(nullptr);
		return errors;
	}

	// The source must fail with the message among the reports.
	inline void ExpectGameReport(const std::string &source, const std::string &message)
	{
		GameUnit u;
		EXPECT_GT(CompileGame(u, source), 0) << source;
		EXPECT_NE(Printed.find(message), std::string::npos) << source << "\n" << Printed;
	}

	// Runs a built function with the given parameters, the test world installed; its int result.
	inline int RunGame(VMFunction *f, std::vector<VMValue> params)
	{
		WorldService.Install(&TestWorld);
		int result = 0;
		VMReturn ret(&result);
		try
		{
			VMCall(f, params.data(), int(params.size()), &ret, 1);
		}
		catch (...)
		{
			WorldService.Install(nullptr);
			throw;
		}
		WorldService.Install(nullptr);
		return result;
	}

	// The address of a script field of an object or a defaults block.
	inline int *IntField(PClassInfo *cls, void *base, const char *name)
	{
		PSymbol *sym = cls->FindSymbol(FName(name), true);
		EXPECT_NE(sym, nullptr) << name;
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return reinterpret_cast<int *>(static_cast<uint8_t *>(base) + static_cast<PField *>(sym)->Offset);
	}
} // namespace GameTest
