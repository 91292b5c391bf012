// Movement on maps built here: 500 walkers crowding one 1024 x 1024 room (the full tic, a new
// direction when blocked, three quarters of the floor covered), and a 512 x 512 lift carrying 256 or 1,024
// actors through one 8-unit step of its floor.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "levelbench.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/sectorcrush.h"
#include "framework/scriptruntime/objects/types.h"
#include "simulation/actors/worldlinks.h"

namespace
{
	// A linear congruential generator with a fixed seed, so each FPositions starts the same
	// sequence and the crowd takes the same turns on every run.
	struct FPositions
	{
		uint32_t seed = 4242;
		double Next(double lo, double hi)
		{
			// The product wraps modulo 2^32 by unsigned arithmetic. Dropping the low 8 bits
			// discards the ones that repeat soonest in such a generator, and the largest quotient
			// is (2^24 - 1) / 2^24, so Next(0, 360) stays below 360.
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		}
	};

	// A square room of `size` units, floor 0, ceiling 256, as a one-map PWAD in the temp folder.
	std::string RoomWad(int size)
	{
		const std::string s = std::to_string(size) + ".0";
		// The vertices run (0,0), (0,s), (s,s), (s,0), clockwise, which puts the front side of
		// each line, its right-hand side, towards the room. Reversing the order would turn the
		// walls outward.
		const std::string textmap =
		    "namespace = \"Korva\";\n"
		    "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = " +
		    s + "; }\nvertex { x = " + s + "; y = " + s + "; } vertex { x = " + s +
		    "; y = 0.0; }\n"
		    "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		    "\"FLAT\"; }\n"
		    "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		    "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		    "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		    "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		    "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
		const char *names[3] = {"MAP01", "TEXTMAP", "ENDMAP"};
		const std::string bodies[3] = {"", textmap, ""};
		std::string data;
		std::string dir;
		// Lump data starts after the 12-byte header: the magic, the lump count and the directory
		// offset, 4 bytes each. The loop adds every length, so afterwards `offset` is where the
		// directory begins, and the header is written from it.
		int32_t offset = 12;
		for (int i = 0; i < 3; i++)
		{
			const int32_t length = int32_t(bodies[i].size());
			// Zero-filled, so that a name shorter than its 8-byte field is padded with zeros.
			char entry[16] = {};
			std::memcpy(entry, &offset, 4);
			std::memcpy(entry + 4, &length, 4);
			std::memcpy(entry + 8, names[i], std::strlen(names[i]));
			dir.append(entry, 16);
			data += bodies[i];
			offset += length;
		}
		std::string wad = "PWAD";
		const int32_t count = 3;
		wad.append(reinterpret_cast<const char *>(&count), 4);
		wad.append(reinterpret_cast<const char *>(&offset), 4);
		wad += data + dir;
		// The size and the process ID in the name keep benchmark processes running side by side
		// from overwriting each other's room.
		const std::string path =
		    (std::filesystem::temp_directory_path() /
		     ("tarvex_bench_room" + std::to_string(size) + "_" + std::to_string(getpid()) + ".wad"))
		        .string();
		// The temporary stream closes at the end of this statement, so the file is complete before
		// its path is returned.
		std::ofstream(path, std::ios::binary) << wad;
		return path;
	}

	bool LoadRoom(benchmark::State &state, FLevelLocals &level, int size)
	{
		const std::string path = RoomWad(size);
		const bool loaded = LoadBenchLevel(state, level, path, "MAP01");
		// Runs after a failed load too, so no room is left behind in the temp folder.
		std::filesystem::remove(path);
		return loaded;
	}

	FState *Standing()
	{
		// Static because the actors keep a pointer to it; they all share this one state, and each
		// call writes the same values again.
		static FState standing;
		standing.Tics = -1;
		standing.UseFlags = SUF_ACTOR;
		standing.sprite = 10;
		return &standing;
	}

	AActor *Mover(FLevelLocals &level, double radius, double x, double y)
	{
		auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
		// The size is set before SetOrigin links the actor, since the blocks it covers depend on
		// its radius.
		a->radius = radius;
		a->Height = 56;
		a->renderradius = -1;
		a->flags |= AF1_SOLID | AF1_SHOOTABLE;
		a->flags3 |= AF3_ISMONSTER;
		a->MaxStepHeight = a->MaxDropOffHeight = 24;
		a->MaxSlopeSteepness = 46342 / 65536.0;
		a->Gravity = a->Friction = 1;
		a->SetOrigin(x, y, 0, false);
		a->SetState(Standing());
		return a;
	}

	void BM_Crowd500InOneRoom(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadRoom(state, level, 1024)) return;
		Actors_InstallLinkService();
		Actors_InstallTickService();
		FPositions rng;
		// So many walkers only fit in rows: 23 to a row, 44 units apart.
		std::vector<AActor *> walkers;
		// The last of 23 in a row stands at x = 24 + 44 * 22 = 992 and reaches 1012 with its
		// radius of 20, still inside the room. Neighbours start 4 units apart.
		for (int i = 0; walkers.size() < 500; i++)
		{
			AActor *a = Mover(level, 20, 24 + 44.0 * (i % 23), 24 + 44.0 * (i / 23));
			// A negative angle means no direction yet, so the first pass of the timed loop draws
			// one.
			a->angle = -1;
			walkers.push_back(a);
		}
		for (auto _ : state)
		{
			for (AActor *a : walkers)
			{
				// A walker whose velocity is zero after its tic was stopped and turns to a random
				// whole degree. The others keep their angle, and their speed is set back to 8
				// before each tic.
				if (a->angle < 0 || (a->Vel.X == 0 && a->Vel.Y == 0)) a->angle = std::floor(rng.Next(0, 360));
				const uint32_t bam = det_BinaryAngle(a->angle * det_DegToBam);
				a->Vel.X = 8 * FQuarterSineTable::Cos(bam);
				a->Vel.Y = 8 * FQuarterSineTable::Sin(bam);
			}
			level.Thinkers.RunThinkers(&level);
			level.time++;
			level.maptime++;
		}
		level.FreeLevel(true);
	}
	BENCHMARK(BM_Crowd500InOneRoom)->Unit(benchmark::kMillisecond);

	// The lift's floor goes down 8 and up 8 in turn; each iteration is one step.
	void BM_LiftStep(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadRoom(state, level, 512)) return;
		Actors_InstallLinkService();
		Actors_InstallPlaySimService();
		// The actors form a square grid, so the argument has to be a perfect square: 256 gives 16
		// a side, 1,024 gives 32.
		const int side = int(std::lround(std::sqrt(double(state.range(0)))));
		// With 16 a side the spacing is 32 and the radius 15, so neighbours are 2 units apart and
		// the outer ones 1 unit from the wall.
		const double spacing = 512.0 / side;
		for (int i = 0; i < side; i++)
			for (int j = 0; j < side; j++)
				Mover(level, spacing / 2 - 1, spacing * (i + 0.5), spacing * (j + 0.5));
		Sector &lift = level.sectors[0];
		double step = -8;
		for (auto _ : state)
		{
			// A flat floor's height is the negative of D, so subtracting -8 lowers it to -8 and
			// the next pass brings it back to 0. The plane moves first, then the actors are
			// carried by the same signed step.
			lift.floorplane.D -= step;
			benchmark::DoNotOptimize(P_ChangeSectorHeight(&lift, -1, 0, false, false, step));
			step = -step;
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
		level.FreeLevel(true);
	}
	BENCHMARK(BM_LiftStep)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
} // namespace
