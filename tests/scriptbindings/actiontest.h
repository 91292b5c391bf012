// The fixture of the action-function tests: the base archive with the tests' own script classes,
// compiled once per process, a small text map loaded beside the base archive (whose line
// translator the line effect needs), and calls into the classes' script methods.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/sound/soundengine.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "testfiles.h"
#include "spawntest.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vm.h"

namespace actiontest
{
	// Makes the spawning tests' set-up compile `source` in place of their own classes; must run
	// before the suite's first EnsureGame (which compiles again for another source).
	inline void UseFixture(const char *source)
	{
		spawntest::FixtureSource = source;
	}

	class FActionMap
	{
	public:
		explicit FActionMap(const std::string &textmap)
		{
			Wad = Dir.File("actions.wad",
			               testsupport::BuildWad(
			                   {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(textmap)}, {"ENDMAP", {}}}));
			maptest::Mount(
			    {(std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string(), Wad});
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			Previous = CurrentLevel;
			CurrentLevel = Level.get();
			maptest::PrintCapture capture;
			Level->SetupLevel(0, true);
			EXPECT_EQ(Level->maptype, MAPTYPE_UDMF) << capture.Output();
		}
		~FActionMap()
		{
			// The level's voices end with it, as the game stops them at a level change: the sound
			// engine must not follow a freed actor.
			if (TheSoundEngine != nullptr) TheSoundEngine->StopAllChannels();
			Level->FreeLevel(true);
			CurrentLevel = Previous;
		}
		FActionMap(const FActionMap &) = delete;
		FActionMap &operator=(const FActionMap &) = delete;

		// A new actor of a script class at (x, y) on the floor.
		AActor *Spawn(const char *cls, double x, double y, double angle = 0)
		{
			PClassInfo *type = PClassInfo::FindClass(cls);
			EXPECT_NE(type, nullptr) << cls;
			if (type == nullptr) return nullptr;
			AActor *a = AActor::Spawn(Level.get(), type, DVector3(x, y, ONFLOORZ), false);
			if (a != nullptr) a->angle = angle;
			return a;
		}
		FLevelLocals *operator->() { return Level.get(); }
		FLevelLocals *Get() { return Level.get(); }

	private:
		testsupport::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
		FLevelLocals *Previous = nullptr;
	};

	// The script method `name` of `cls` (its ancestors included), or null.
	inline VMFunction *Method(PClassInfo *cls, const char *name)
	{
		PSymbol *sym = cls->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return nullptr;
		return static_cast<PFunction *>(sym)->Variants[0].Implementation;
	}

	// Calls a method of `self` with the arguments after self; the one result, as int (bools
	// too), double, FString or void * (objects and states).
	template <class R> R Call(DObject *self, const char *name, std::vector<VMValue> args = {})
	{
		VMFunction *func = Method(self != nullptr ? self->GetClass() : nullptr, name);
		EXPECT_NE(func, nullptr) << name;
		if (func == nullptr) return R();
		args.insert(args.begin(), VMValue(static_cast<const void *>(self)));
		R result{};
		VMReturn ret(&result);
		VMCall(func, args.data(), int(args.size()), &ret, 1);
		return result;
	}

	inline void CallVoid(DObject *self, const char *name, std::vector<VMValue> args = {})
	{
		VMFunction *func = Method(self->GetClass(), name);
		ASSERT_NE(func, nullptr) << name;
		args.insert(args.begin(), VMValue(static_cast<const void *>(self)));
		VMCall(func, args.data(), int(args.size()), nullptr, 0);
	}

	// A script field of an object.
	template <class T> T &Field(DObject *self, const char *name)
	{
		return *static_cast<T *>(self->GetScriptVariable(FName(name), nullptr));
	}

	inline VMValue Name(const char *name)
	{
		return VMValue(int(FName(name).GetIndex()));
	}
} // namespace actiontest
