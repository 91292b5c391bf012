// Fixtures the sight and trace tests share: two rooms joined by an open line with a control
// sector beside them, 3D floors made by hand, and the distance of a point from a segment that
// the reference walks use to leave out passes too close to a line's end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "maplabels.h"
#include "maptest_helpers.h"
#include "objtest_env.h"

namespace sighttest
{
	inline double DistanceToSegment(const DVector2 &p, const DVector2 &a, const DVector2 &d)
	{
		const double len2 = d.X * d.X + d.Y * d.Y;
		double t = len2 > 0 ? ((p.X - a.X) * d.X + (p.Y - a.Y) * d.Y) / len2 : 0;
		t = std::clamp(t, 0.0, 1.0);
		return DVector2(a.X + t * d.X - p.X, a.Y + t * d.Y - p.Y).Length();
	}

	// Two 256-square rooms side by side (0..256 and 256..512), joined by an open two-sided line,
	// floor 0, ceiling 256; a third small room far away serves as a control sector.
	// The lines the segment a to a + d crosses, nearest first; none with `ambiguous` set when it
	// passes within 0.01 of a line's end.
	inline std::vector<std::pair<double, const Line *>>
	CrossedLines(const FLevelLocals &level, const DVector2 &a, const DVector2 &d, bool &ambiguous)
	{
		std::vector<std::pair<double, const Line *>> hits;
		ambiguous = false;
		for (const Line &line : level.lines)
		{
			if (DistanceToSegment(line.v1->p, a, d) < 0.01 || DistanceToSegment(line.v2->p, a, d) < 0.01)
			{
				ambiguous = true;
				return {};
			}
			const DVector2 p = line.v1->p, e = line.delta;
			const double den = d.X * e.Y - d.Y * e.X;
			if (den == 0) continue;
			const double t = ((p.X - a.X) * e.Y - (p.Y - a.Y) * e.X) / den;
			const double u = ((p.X - a.X) * d.Y - (p.Y - a.Y) * d.X) / den;
			if (t < 0 || t > 1 || u < 0 || u > 1) continue;
			hits.push_back({t, &line});
		}
		std::stable_sort(hits.begin(), hits.end(),
		                 [](const auto &x, const auto &y) { return x.first < y.first; });
		return hits;
	}

	// Loads each map of the wad's half `half` (0 or 1, so that each test stays short) in turn
	// and hands it to `each` with its name and a seed of its own; stops at a fatal failure.
	template <class F> void ForEachMapOfHalf(const char *wad, int half, F &&each)
	{
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
		maptest::Mount({path});
		const std::vector<std::string> labels = maptest::MountedMapLabels();
		for (size_t i = 0; i < labels.size(); i++)
		{
			if (int(i * 2 / labels.size()) != half) continue;
			FLevelLocals level;
			level.MapName = labels[i].c_str();
			level.SetupLevel(0, true);
			each(level, std::string(wad) + " " + labels[i], uint32_t(17 + 7919 * i));
			level.FreeLevel(true);
			if (::testing::Test::HasFatalFailure()) return;
		}
	}

	inline std::string TwoRooms()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
		       "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "vertex { x = 512.0; y = 256.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "vertex { x = 2000.0; y = 0.0; } vertex { x = 2000.0; y = 64.0; }\n"
		       "vertex { x = 2064.0; y = 64.0; } vertex { x = 2064.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 64; heightceiling = 200; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 0; }\n"
		       "sidedef { sector = 1; }\n"
		       "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 2; texturemiddle = \"WALL\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 1; sideback = 2; twosided = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 3; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 3; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 3; blocking = true; }\n"
		       "linedef { v1 = 6; v2 = 7; sidefront = 4; blocking = true; }\n"
		       "linedef { v1 = 7; v2 = 8; sidefront = 4; blocking = true; }\n"
		       "linedef { v1 = 8; v2 = 9; sidefront = 4; blocking = true; }\n"
		       "linedef { v1 = 9; v2 = 6; sidefront = 4; blocking = true; }\n";
	}

	// A 3D floor of `target` between two heights, with planes the test keeps.
	struct FTestFloor
	{
		Secplane bottomPlane, topPlane;
		F3DFloor floor;
		FTestFloor(Sector &target, double bottom, double top, uint32_t flags)
		{
			bottomPlane.SetAtHeight(bottom, 0);
			topPlane.SetAtHeight(top, 1);
			floor.bottom.plane = &bottomPlane;
			floor.top.plane = &topPlane;
			floor.flags = flags;
			floor.target = &target;
			target.e->ffloors.Push(&floor);
		}
	};

} // namespace sighttest
