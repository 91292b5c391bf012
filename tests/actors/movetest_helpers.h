// The text-map fixture of the movement tests: a map built in the test and loaded by the real
// loader, with actors standing on its floors.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor.h"
#include "blockmaptest_helpers.h"
#include "levellocals.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "resourcetest_helpers.h"

namespace movetest
{
	using blockmaptest::PlaceActor;

	class FMoveMap
	{
	public:
		explicit FMoveMap(const std::string &textmap)
		{
			ObjTest::EnsureObjectModel();
			maptest::EnsureCVars();
			Wad = Dir.File(
			    "move.wad",
			    fstest::BuildWad({{"MAP01", {}}, {"TEXTMAP", fstest::Bytes(textmap)}, {"ENDMAP", {}}}));
			maptest::Mount({Wad});
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			maptest::PrintCapture capture;
			Level->SetupLevel(0, true);
			EXPECT_EQ(Level->maptype, MAPTYPE_UDMF) << capture.Output();
		}
		~FMoveMap()
		{
			for (AActor *a : Actors)
				a->Destroy();
			Level->FreeLevel(true);
		}
		FMoveMap(const FMoveMap &) = delete;
		FMoveMap &operator=(const FMoveMap &) = delete;

		// An actor standing on the floor at (x, y).
		AActor *Actor(double x, double y, double radius = 16, double height = 56)
		{
			AActor *a = PlaceActor(*Level, x, y, radius, true);
			a->Height = height;
			a->MaxStepHeight = 24;
			a->MaxDropOffHeight = 24;
			a->MaxSlopeSteepness = 46342 / 65536.0;
			a->pos.Z = a->CurSector->floorplane.ZatPoint(x, y);
			a->FindFloorCeiling();
			Actors.push_back(a);
			return a;
		}
		AActor *Monster(double x, double y)
		{
			AActor *a = Actor(x, y);
			a->flags |= AF1_SOLID | AF1_SHOOTABLE;
			a->flags3 |= AF3_ISMONSTER;
			return a;
		}
		FLevelLocals *operator->() { return Level.get(); }

	private:
		fstest::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
		std::vector<AActor *> Actors;
	};

} // namespace movetest
