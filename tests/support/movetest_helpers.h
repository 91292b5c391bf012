// The text-map fixture of the movement tests: a map built in the test and loaded by the real
// loader, with actors standing on its floors.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "blockmaptest_helpers.h"
#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "testfiles.h"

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
			Wad = Dir.File("move.wad",
			               testsupport::BuildWad(
			                   {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(textmap)}, {"ENDMAP", {}}}));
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
		testsupport::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
		std::vector<AActor *> Actors;
	};

	// The box of the map's vertices: left, bottom, right, top.
	inline std::array<double, 4> MapBounds(const FLevelLocals &level)
	{
		std::array<double, 4> box = {1e9, 1e9, -1e9, -1e9};
		for (const Vertex &v : level.vertexes)
		{
			box[0] = std::min(box[0], v.p.X);
			box[1] = std::min(box[1], v.p.Y);
			box[2] = std::max(box[2], v.p.X);
			box[3] = std::max(box[3], v.p.Y);
		}
		return box;
	}
} // namespace movetest
