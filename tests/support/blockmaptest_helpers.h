// Fixtures of the blockmap query and trace tests: a Freedoom map loaded by the real loader, a
// small hand-made level whose blockmap is built by testing every line against every block, and
// actors placed and linked by hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "objtest_env.h"

namespace blockmaptest
{
	// A fixed pseudo-random sequence, the same on every run.
	struct FRandom
	{
		uint32_t seed;
		explicit FRandom(uint32_t s) : seed(s) {}
		double Next(double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		}
		unsigned Below(unsigned n) { return n == 0 ? 0 : unsigned(Next(0, n)) % n; }
	};

	inline void LoadFreedoomMap(FLevelLocals &level, const char *wad, const char *map)
	{
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
		ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
		maptest::Mount({path});
		level.MapName = map;
		level.SetupLevel(0, true);
		ASSERT_GT(level.lines.Size(), 0u);
	}

	// An actor of the level, linked into blocks only (no sector) unless asked.
	inline AActor *PlaceActor(FLevelLocals &level, double x, double y, double radius, bool inSector = false)
	{
		ObjTest::EnsureObjectModel();
		auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		a->Level = &level;
		a->pos = DVector3(x, y, 0);
		a->radius = radius;
		a->Height = 56;
		a->renderradius = -1;
		if (!inSector) a->flags |= AF1_NOSECTOR;
		a->LinkToWorld(nullptr);
		return a;
	}

	// Where the segment from a to a + d first meets the closed box, by Liang-Barsky clipping:
	// -1 for never, 0 when it starts inside.
	inline double SegmentEntry(const DVector2 &a, const DVector2 &d, double left, double bottom, double right,
	                           double top)
	{
		double t0 = 0, t1 = 1;
		const double p[4] = {-d.X, d.X, -d.Y, d.Y};
		const double q[4] = {a.X - left, right - a.X, a.Y - bottom, top - a.Y};
		for (int i = 0; i < 4; i++)
		{
			if (p[i] == 0)
			{
				if (q[i] < 0) return -1;
				continue;
			}
			const double t = q[i] / p[i];
			if (p[i] < 0)
				t0 = std::max(t0, t);
			else
				t1 = std::min(t1, t);
		}
		return t0 <= t1 ? t0 : -1;
	}

	// Whether the segment a-b touches the block square at (left, bottom), edges included.
	inline bool SegmentTouchesBlock(const DVector2 &a, const DVector2 &b, double left, double bottom)
	{
		return SegmentEntry(a, b - a, left, bottom, left + 128, bottom + 128) >= 0;
	}

	// A level of bare lines (no sectors, no nodes) on a grid of width × height blocks whose
	// origin is `origin`; the blockmap lists every line in every block its segment touches.
	struct FHandLevel
	{
		FLevelLocals level;

		FHandLevel(int width, int height, DVector2 origin,
		           const std::vector<std::pair<DVector2, DVector2>> &segments)
		{
			ObjTest::EnsureObjectModel();
			level.vertexes.Resize(unsigned(segments.size() * 2));
			level.lines.Resize(unsigned(segments.size()));
			for (unsigned i = 0; i < segments.size(); i++)
			{
				level.vertexes[2 * i].p = segments[i].first;
				level.vertexes[2 * i + 1].p = segments[i].second;
				Line &line = level.lines[i];
				line.v1 = &level.vertexes[2 * i];
				line.v2 = &level.vertexes[2 * i + 1];
				line.linenum = int32_t(i);
				line.UpdateDeltaAndBox();
			}
			level.blockmapWidth = width;
			level.blockmapHeight = height;
			level.blockmapOrigin = origin;
			// Header, offsets, then one list per block: the leading 0, its lines, -1.
			std::vector<int32_t> words = {int32_t(origin.X), int32_t(origin.Y), width, height};
			std::vector<int32_t> lists;
			std::vector<int32_t> offsets;
			const int32_t listStart = 4 + width * height;
			for (int row = 0; row < height; row++)
			{
				for (int col = 0; col < width; col++)
				{
					offsets.push_back(listStart + int32_t(lists.size()));
					lists.push_back(0);
					for (unsigned i = 0; i < segments.size(); i++)
						if (SegmentTouchesBlock(segments[i].first, segments[i].second, origin.X + 128.0 * col,
						                        origin.Y + 128.0 * row))
							lists.push_back(int32_t(i));
					lists.push_back(-1);
				}
			}
			words.insert(words.end(), offsets.begin(), offsets.end());
			words.insert(words.end(), lists.begin(), lists.end());
			level.blockmapLump.Resize(unsigned(words.size()));
			for (unsigned i = 0; i < words.size(); i++)
				level.blockmapLump[i] = words[i];
			level.blockmapOffsets = &level.blockmapLump[4];
			level.blockLinks.Resize(unsigned(width * height));
		}
		~FHandLevel()
		{
			for (unsigned b = 0; b < level.blockLinks.Size(); b++)
			{
				while (level.blockLinks[b] != nullptr)
					level.blockLinks[b]->actor->Destroy();
			}
		}
	};
} // namespace blockmaptest
