// Helpers of the map-loading tests: map WADs built in the test (label, lumps in order), mounting
// them as the program's lump directory, loading a map the way a level change does, capturing
// what the loaders print, and the geometry invariants every loaded level must keep.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/records/levellocals.h"
#include "pathlist.h"
#include "testfiles.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "declaredcvars.h"

namespace maptest
{
	using testsupport::WadLump;

	inline std::vector<uint8_t> Bytes(const std::string &text)
	{
		return testsupport::Bytes(text);
	}

	// A lump of `count` zero bytes: the loaders only look at sizes and orders here.
	inline WadLump Zeros(const char *name, size_t count)
	{
		// The parentheses select the count-and-value constructor; in braces the two values would
		// be taken as a list of elements.
		return {name, std::vector<uint8_t>(count, 0)};
	}

	// The declared CVars exist, as after the program's start-up (the loaders read them).
	inline void EnsureCVars()
	{
		testsupport::RegisterDeclaredCVarsOnce();
	}

	// Makes `paths` (in order) the program's lump directory.
	inline void Mount(const std::vector<std::string> &paths)
	{
		fileSystem.Initialize(testsupport::PathList(paths), nullptr, nullptr, true);
	}

	// Collects everything printed while it lives.
	class PrintCapture
	{
	public:
		// The hook is a plain function with no object passed to it, so all captures share one
		// static text and only the previous hook is kept per object. A capture begun inside
		// another empties the text gathered so far, and captures must end in reverse order for the
		// right hook to come back. While one lives, the previous hook gets nothing, because Hook
		// does not pass the text on.
		PrintCapture()
		{
			Previous = SetPrintStringHook(Hook);
			Text().clear();
		}
		~PrintCapture() { SetPrintStringHook(Previous); }
		// This refers to the shared text: later prints show through it and the next capture
		// empties it, so copy it to keep it longer.
		const std::string &Output() const { return Text(); }

	private:
		static std::string &Text()
		{
			// A local static needs no definition outside the header and is built on first use.
			static std::string text;
			return text;
		}
		static int Hook(int, const char *text)
		{
			Text() += text;
			return int(strlen(text));
		}
		PrintStringFunc Previous;
	};

	// The invariants of a loaded level; every failure names the element.
	inline void ExpectLevelInvariants(const FLevelLocals &level, const std::string &what)
	{
		SCOPED_TRACE(what);
		// The first element of each array, or null when the array is empty, so that element 0 of
		// an empty array is never touched. With a null base and size 0 the range tests below
		// reject every pointer.
		const Sector *sec0 = level.sectors.Size() ? &level.sectors[0] : nullptr;
		const Line *line0 = level.lines.Size() ? &level.lines[0] : nullptr;
		const Side *side0 = level.sides.Size() ? &level.sides[0] : nullptr;
		const Seg *seg0 = level.segs.Size() ? &level.segs[0] : nullptr;
		const Vertex *vert0 = level.vertexes.Size() ? &level.vertexes[0] : nullptr;
		const Subsector *sub0 = level.subsectors.Size() ? &level.subsectors[0] : nullptr;
		// Ranges are half-open: the address just past the last element is already outside.
		auto inSectors = [&](const Sector *s) { return s >= sec0 && s < sec0 + level.sectors.Size(); };
		auto inLines = [&](const Line *l) { return l >= line0 && l < line0 + level.lines.Size(); };
		auto inSides = [&](const Side *s) { return s >= side0 && s < side0 + level.sides.Size(); };
		auto inVertexes = [&](const Vertex *v) { return v >= vert0 && v < vert0 + level.vertexes.Size(); };
		int failures = 0;
		auto fail = [&](const char *kind, unsigned index, const char *problem)
		{
			// Only the first ten problems are printed, but all are counted: 25 bad lines give ten
			// messages and a final count of 25.
			if (++failures <= 10) ADD_FAILURE() << kind << " " << index << ": " << problem;
		};

		for (unsigned i = 0; i < level.vertexes.Size(); i++)
			if (level.vertexes[i].index != int(i)) fail("vertex", i, "index is not its position");
		for (unsigned i = 0; i < level.sectors.Size(); i++)
			if (level.sectors[i].sectornum != int(i)) fail("sector", i, "sectornum is not its position");
		for (unsigned i = 0; i < level.lines.Size(); i++)
		{
			const Line &line = level.lines[i];
			if (line.linenum != int(i)) fail("line", i, "index is not its position");
			if (!inVertexes(line.v1) || !inVertexes(line.v2)) fail("line", i, "vertex out of range");
			if (line.sidedef[0] == nullptr)
				fail("line", i, "no front side");
			else if (line.frontsector != line.sidedef[0]->sector)
				fail("line", i, "front sector is not the front side's");
			// Both must be null, as on a one-sided line, or both set; the two null tests differ
			// when just one is missing.
			if ((line.backsector == nullptr) != (line.sidedef[1] == nullptr))
				fail("line", i, "back sector without back side");
			if (line.sidedef[1] != nullptr && line.backsector != line.sidedef[1]->sector)
				fail("line", i, "back sector is not the back side's");
		}
		for (unsigned i = 0; i < level.sides.Size(); i++)
		{
			const Side &side = level.sides[i];
			if (side.sidenum != int(i)) fail("side", i, "index is not its position");
			if (!inSectors(side.sector)) fail("side", i, "sector out of range");
			// The range comes first because the next test reads through the pointer.
			if (!inLines(side.linedef))
				fail("side", i, "line out of range");
			else if (side.linedef->sidedef[0] != &side && side.linedef->sidedef[1] != &side)
				fail("side", i, "not a side of its line");
		}
		for (unsigned i = 0; i < level.segs.Size(); i++)
		{
			const Seg &seg = level.segs[i];
			if (seg.segnum != int(i)) fail("seg", i, "index is not its position");
			if (!inVertexes(seg.v1) || !inVertexes(seg.v2)) fail("seg", i, "vertex out of range");
			// A seg may have no line or no side, so null passes these two tests, while its front
			// sector below is required.
			if (seg.linedef != nullptr && !inLines(seg.linedef)) fail("seg", i, "line out of range");
			if (seg.sidedef != nullptr && !inSides(seg.sidedef)) fail("seg", i, "side out of range");
			if (seg.linedef != nullptr && seg.linedef->sidedef[0] != seg.sidedef &&
			    seg.linedef->sidedef[1] != seg.sidedef)
				fail("seg", i, "side is not one of its line's");
			if (!inSectors(seg.frontsector)) fail("seg", i, "front sector out of range");
		}
		for (unsigned i = 0; i < level.subsectors.Size(); i++)
		{
			const Subsector &sub = level.subsectors[i];
			if (sub.subsectornum != int(i)) fail("subsector", i, "index is not its position");
			// The end may equal the end of the seg array: of 100 segs, a subsector starting at 96
			// may hold 4 but not 5.
			if (sub.numlines == 0 || sub.firstline < seg0 ||
			    sub.firstline + sub.numlines > seg0 + level.segs.Size())
				fail("subsector", i, "segs out of range");
			if (!inSectors(sub.sector)) fail("subsector", i, "sector out of range");
		}
		for (unsigned i = 0; i < level.nodes.Size(); i++)
		{
			const BspNode &node = level.nodes[i];
			if (node.nodenum != int(i)) fail("node", i, "index is not its position");
			for (const void *child : node.children)
			{
				// A child is an untyped pointer to either a node or a subsector, so its kind must
				// be asked before it is converted.
				if (BspNode::IsSubsector(child))
				{
					const Subsector *sub = BspNode::ToSubsector(child);
					if (sub < sub0 || sub >= sub0 + level.subsectors.Size())
						fail("node", i, "subsector child out of range");
				}
				else
				{
					const BspNode *n = static_cast<const BspNode *>(child);
					// Element 0 needs no guard here, since the loop body runs only when there are
					// nodes.
					if (n < &level.nodes[0] || n >= &level.nodes[0] + level.nodes.Size())
						fail("node", i, "node child out of range");
				}
			}
		}
		// Each sector's line list holds exactly the lines it borders, once each.
		if (level.sectorLineBuffer.Size() > 0)
		{
			std::vector<int> expected(level.sectors.Size(), 0);
			for (const Line &line : level.lines)
			{
				// The distance from the first sector is the sector's index. A line between sectors
				// 2 and 5 adds one to each; a line with sector 5 on both sides adds one to it, not
				// two.
				if (line.frontsector != nullptr) expected[line.frontsector - sec0]++;
				if (line.backsector != nullptr && line.backsector != line.frontsector)
					expected[line.backsector - sec0]++;
			}
			for (unsigned i = 0; i < level.sectors.Size(); i++)
			{
				const Sector &sec = level.sectors[i];
				if (sec.linecount != expected[i]) fail("sector", i, "line list has the wrong length");
				for (int j = 0; j < sec.linecount; j++)
				{
					const Line *line = sec.Lines[j];
					if (!inLines(line) || (line->frontsector != &sec && line->backsector != &sec))
						fail("sector", i, "line list holds a line it does not border");
				}
			}
		}
		// The blockmap's grid spans every line, and its lists name only lines. (A map's own
		// BLOCKMAP may leave out lines nothing collides with, so membership is not checked.)
		const TDynArray<int32_t> &bm = level.blockmapLump;
		if (bm.Size() > 4)
		{
			// The first four words are the left and bottom edges and the columns and rows, in
			// blocks of 128 units: left -64 with 10 columns puts the right edge at 1216. A vertex
			// exactly on an edge passes.
			const double left = bm[0], bottom = bm[1];
			const double right = left + 128.0 * bm[2], top = bottom + 128.0 * bm[3];
			for (unsigned i = 0; i < level.lines.Size(); i++)
			{
				const Line &line = level.lines[i];
				for (const Vertex *v : {line.v1, line.v2})
					if (v->p.X < left || v->p.X > right || v->p.Y < bottom || v->p.Y > top)
						fail("line", i, "outside the blockmap");
			}
			// The lists follow the header and one word per block, so a grid of 10 by 8 is searched
			// from word 84. The value -1, which ends a list, is allowed.
			for (unsigned at = 4 + unsigned(bm[2] * bm[3]); at < bm.Size(); at++)
				if (bm[at] < -1 || bm[at] >= int32_t(level.lines.Size()))
					fail("blockmap word", at, "names no line");
		}
		// This fails the test on the full count, including problems past the ten printed.
		EXPECT_EQ(failures, 0);
	}
} // namespace maptest
