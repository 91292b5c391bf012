// The direction angle a line trace reports, in the running program: puffs and decals take it as
// their angle, so it has to come out of the engine's own arc tangent, the one scripts and the
// rest of the simulation use, and not out of the C library's, whose last bits vary between
// machines and library versions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commandrun.h"
#include "roommap.h"
#include "roommapprobe.h"
#include "skipunlessci.h"

TEST(LineTraceAngleBinary, TheTracesAngleIsTheDeterministicArcTangentOfItsDirection)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// Directions whose angle the C library rounds differently in the last bit; a trace that stops
	// in the air and one that reaches the wall report it on their two paths.
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let tracer = new("LineTracer");
		Sector room = level.Sectors[0];
		static const int dirs[] = { 4, 7, 1, 10, 2, 31, 4, 15, 4, 19, 1, 28 };
		int checked = 0, differing = 0;
		for (int i = 0; i < dirs.Size(); i += 2)
		{
			for (int reach = 0; reach < 2; reach++)
			{
				Vector3 dir = (dirs[i], dirs[i + 1], 0) / sqrt(dirs[i] * dirs[i] + dirs[i + 1] * dirs[i + 1]);
				tracer.Trace((100, 100, 32), room, dir, reach == 0 ? 16 : 4096, 0, 0xFFFFFFFF, true);
				double want = atan2(tracer.Results.HitVector.Y, tracer.Results.HitVector.X);
				checked++;
				if (tracer.Results.SrcAngleFromTarget != want)
				{
					differing++;
					Console.Printf("direction %d %d: %.17g, not %.17g", dirs[i], dirs[i + 1], tracer.Results.SrcAngleFromTarget, want);
				}
			}
		}
		Console.Printf("angles checked %d, differing %d", checked, differing);
	}
}
)";
	const auto r = testsupport::RunMapWithProbe(
	    "tarvex_traceangle_", testsupport::RoomTextMap(512, {{1, 64, 64}}), probe, "wait 5");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("angles checked 12, differing 0\n"), std::string::npos) << r.Output;
}
