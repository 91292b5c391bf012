// Helpers of the node tests: a level built from vertex and line lists, little-endian lump
// builders, readers over them, and a capture of what is printed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/utility/files.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"

namespace nodetest
{
	// A function-local static in an inline function, so all files that include this header share
	// one string. It grows until something clears it, which the fixture does before each test.
	inline std::string &Printed()
	{
		static std::string text;
		return text;
	}
	// Ignores its first argument and appends, so a message printed in several calls reads as one
	// run of text in Printed().
	inline int Capture(int, const char *text)
	{
		Printed() += text;
		return int(strlen(text));
	}

	// Each method appends to Data and returns the builder, so a whole lump can be written as one
	// chained expression.
	struct Bytes
	{
		std::vector<uint8_t> Data;
		Bytes &U8(uint32_t v)
		{
			Data.push_back(uint8_t(v));
			return *this;
		}
		// Low byte first: U16(0x1234) appends 34 12. U8 keeps only the low eight bits, so the
		// unmasked shift is enough, and U32 builds on the same rule.
		Bytes &U16(uint32_t v) { return U8(v).U8(v >> 8); }
		Bytes &U32(uint32_t v) { return U16(v).U16(v >> 16); }
		// Appends the characters without the terminating zero, and with no padding for fixed-width
		// name fields.
		Bytes &Text(const char *s)
		{
			Data.insert(Data.end(), s, s + strlen(s));
			return *this;
		}
		Bytes &Raw(const std::vector<uint8_t> &more)
		{
			Data.insert(Data.end(), more.begin(), more.end());
			return *this;
		}
	};

	// A reader over bytes the caller keeps alive.
	inline FileReader Reader(const std::vector<uint8_t> &data)
	{
		FileReader fr;
		// An empty vector's data() may be null, so the reader gets the address of this byte with
		// length 0. It is static because the reader is returned and outlives this call.
		static const uint8_t nothing = 0;
		fr.OpenMemory(data.empty() ? &nothing : data.data(), int64_t(data.size()));
		return fr;
	}

	// twoSided sets only the line flag. It is independent of back, so a test can combine a flag
	// and a side count that disagree.
	struct LineSpec
	{
		int v1, v2;
		int front, back; // sector numbers, -1 for no side
		bool twoSided = false;
	};

	// Fills the level's vertices, sectors, lines and sides; each line's sides are made in order.
	inline void BuildLevel(FLevelLocals &level, const std::vector<std::pair<double, double>> &vertexes,
	                       const std::vector<LineSpec> &lines, int numsectors)
	{
		level.vertexes.Resize(unsigned(vertexes.size()));
		for (unsigned i = 0; i < vertexes.size(); i++)
		{
			level.vertexes[i].set(vertexes[i].first, vertexes[i].second);
			level.vertexes[i].index = int(i);
		}
		level.sectors.Resize(unsigned(numsectors));
		for (int i = 0; i < numsectors; i++)
			level.sectors[i].sectornum = i;
		// Sides are counted before any are filled in, because lines keep pointers into level.sides
		// and resizing it later could move them. A front of 0 with a back of -1 adds one.
		unsigned numsides = 0;
		for (const LineSpec &spec : lines)
			numsides += (spec.front >= 0) + (spec.back >= 0);
		level.sides.Resize(numsides);
		level.lines.Resize(unsigned(lines.size()));
		unsigned side = 0;
		for (unsigned i = 0; i < lines.size(); i++)
		{
			Line &line = level.lines[i];
			line.linenum = int(i);
			line.v1 = &level.vertexes[lines[i].v1];
			line.v2 = &level.vertexes[lines[i].v2];
			line.flags = lines[i].twoSided ? uint32_t(ML_TWOSIDED) : 0u;
			int faces[2] = {lines[i].front, lines[i].back};
			for (int f = 0; f < 2; f++)
			{
				// The counter does not advance for an absent face, so side numbers have no gaps:
				// faces {0, -1} then {0, 1} give side 0 to the first line and sides 1 and 2 to the
				// second.
				if (faces[f] < 0) continue;
				Side &s = level.sides[side];
				s.sidenum = int(side);
				s.sector = &level.sectors[faces[f]];
				s.linedef = &line;
				line.sidedef[f] = &s;
				side++;
			}
			line.frontsector = line.sidedef[0] ? line.sidedef[0]->sector : nullptr;
			line.backsector = line.sidedef[1] ? line.sidedef[1]->sector : nullptr;
			line.UpdateDeltaAndBox();
		}
	}

	// The unit square (0,0)-(64,64), one sector, four one-sided lines counter-clockwise.
	inline void BuildSquare(FLevelLocals &level)
	{
		BuildLevel(level, {{0, 0}, {64, 0}, {64, 64}, {0, 64}},
		           {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1}, {3, 0, 0, -1}}, 1);
	}

	class NodesFixture : public ::testing::Test
	{
	protected:
		FLevelLocals Level;
		// Declared after Level because it is constructed with Level's address, and members are
		// built in declaration order.
		MapLoader Loader{&Level};
		PrintStringFunc OldHook = nullptr;

		void SetUp() override
		{
			Printed().clear();
			// The previous hook is kept so that TearDown can put it back, and later tests do not
			// print into this capture.
			OldHook = SetPrintStringHook(Capture);
		}
		void TearDown() override { SetPrintStringHook(OldHook); }

		bool BspEmpty() const
		{
			return Level.segs.Size() == 0 && Level.subsectors.Size() == 0 && Level.nodes.Size() == 0;
		}
	};
} // namespace nodetest
