// The blockmap: read from the BLOCKMAP lump when it is usable, built from the lines otherwise.
// Every collision and trace query walks it, so a broken lump is never trusted: it is verified
// word by word and replaced by a generated one at the first fault.
#include "simulation/maploading/blockmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/console/cvars.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"

CVAR(Bool, genblockmap, false, 0, "build every map's blockmap instead of reading its BLOCKMAP lump");

bool VerifyBlockMap(const int32_t *words, int count, int numlines)
{
	if (count < 4) return false;
	const int64_t width = words[2], height = words[3];
	if (width <= 0 || height <= 0) return false;

	// One backward pass finds, for every word, where its list ends and whether every line
	// number up to that end exists; each block is then checked in constant time, so a lump that
	// points many blocks into one long list cannot make the check quadratic.
	TDynArray<int32_t> listEnd;
	TDynArray<uint8_t> linesValid;
	listEnd.Resize(unsigned(count) + 1);
	linesValid.Resize(unsigned(count) + 1);
	listEnd[count] = -1;
	linesValid[count] = 0;
	for (int p = count - 1; p >= 0; p--)
	{
		if (words[p] == -1)
		{
			listEnd[p] = p;
			linesValid[p] = 1;
		}
		else
		{
			listEnd[p] = listEnd[p + 1];
			linesValid[p] = linesValid[p + 1] && uint32_t(words[p]) < uint32_t(numlines);
		}
	}

	const int64_t blocks = width * height;
	for (int64_t i = 0; i < blocks; i++)
	{
		if (4 + i >= count)
		{
			Printf("VerifyBlockMap: block offset overflow\n");
			return false;
		}
		const int32_t offset = words[4 + i];
		if (offset <= 3 || offset >= count)
		{
			Printf("VerifyBlockMap: list offset overflow\n");
			return false;
		}
		if (listEnd[offset] < 0)
		{
			Printf("VerifyBlockMap: open blocklist\n");
			return false;
		}
		if (words[offset] != 0)
		{
			Printf("VerifyBlockMap: first entry is not 0.\n");
			return false;
		}
		if (!linesValid[offset + 1])
		{
			Printf("VerifyBlockMap: index >= numlines\n");
			return false;
		}
	}
	return true;
}

void ConvertBlockMapLump(const uint8_t *data, size_t size, TDynArray<int32_t> &words)
{
	const size_t count = size / 2;
	words.Resize(unsigned(count));
	for (size_t i = 0; i < count; i++)
	{
		const uint16_t w = uint16_t(data[2 * i] | (data[2 * i + 1] << 8));
		if (i < 2)
			words[i] = int16_t(w);
		else if (i < 4 || w != 0xFFFF)
			words[i] = w;
		else
			words[i] = -1;
	}
}

void PackBlockLists(TDynArray<int32_t> &words, const FBlockLists &lists)
{
	constexpr int BUCKETS = 4096;
	const unsigned blocks = lists.start.Size() - 1;
	const unsigned offsetsAt = words.Size();
	words.Resize(offsetsAt + blocks);

	int32_t bucketHead[BUCKETS];
	for (int &head : bucketHead)
		head = -1;
	TDynArray<int32_t> chain;
	chain.Resize(blocks);

	for (unsigned i = 0; i < blocks; i++)
	{
		const int32_t *list = &lists.lines[0] + lists.start[i];
		const int32_t length = lists.start[i + 1] - lists.start[i];
		uint32_t h = 0;
		for (int32_t k = 0; k < length; k++)
			h = (h * 12235 + uint32_t(list[k])) & 0xFFFF;
		const int bucket = int(h & (BUCKETS - 1));

		int32_t same = -1;
		for (int32_t j = bucketHead[bucket]; j >= 0; j = chain[j])
		{
			const int32_t otherLength = lists.start[j + 1] - lists.start[j];
			if (otherLength != length) continue;
			const int32_t *other = &lists.lines[0] + lists.start[j];
			int32_t k = 0;
			while (k < length && other[k] == list[k])
				k++;
			if (k == length)
			{
				same = j;
				break;
			}
		}
		if (same >= 0)
		{
			words[offsetsAt + i] = words[offsetsAt + same];
			continue;
		}
		chain[i] = bucketHead[bucket];
		bucketHead[bucket] = int32_t(i);
		words[offsetsAt + i] = int32_t(words.Size());
		words.Push(0);
		for (int32_t k = 0; k < length; k++)
			words.Push(list[k]);
		words.Push(-1);
	}
}

namespace
{
	// Calls add(bx, by) for every block the line from (x1, y1) to (x2, y2) passes through, both
	// ends given relative to the blockmap origin. Rows (or columns) are walked by where the line
	// crosses each block edge, so a long diagonal touches only the blocks it really enters.
	template <class Add> void WalkLineBlocks(int rx1, int ry1, int rx2, int ry2, Add &&add)
	{
		const int bx1 = rx1 >> 7, by1 = ry1 >> 7, bx2 = rx2 >> 7, by2 = ry2 >> 7;
		if (bx1 == bx2 && by1 == by2)
		{
			add(bx1, by1);
			return;
		}
		if (by1 == by2)
		{
			for (int bx = std::min(bx1, bx2); bx <= std::max(bx1, bx2); bx++)
				add(bx, by1);
			return;
		}
		if (bx1 == bx2)
		{
			for (int by = std::min(by1, by2); by <= std::max(by1, by2); by++)
				add(bx1, by);
			return;
		}

		const int dx = rx2 - rx1, dy = ry2 - ry1;
		const int adx = std::abs(dx), ady = std::abs(dy);
		bool walkColumns = adx < ady;
		if (adx == ady)
		{
			const int gx = rx1 & 127, gy = ry1 & 127;
			walkColumns = (dx >= 0 && dy >= 0 && gx < gy) || (dx >= 0 && dy < 0 && gx < 128 - gy) ||
			              (dx < 0 && dy >= 0 && gy > 128 - gx) || (dx < 0 && dy < 0 && gx > gy);
		}
		const int stepx = dx > 0 ? 1 : -1, stepy = dy > 0 ? 1 : -1;
		// The crossing blocks lie between the end blocks; clamping keeps the walk finite even if
		// the integer crossing is off by a unit at a block edge.
		const auto clampTo = [](int v, int a, int b)
		{ return std::clamp(v, std::min(a, b), std::max(a, b)); };
		int bx = bx1, by = by1;
		if (!walkColumns)
		{
			const int edge = dy >= 0 ? 128 : -1;
			while (by != by2)
			{
				const int64_t cross = int64_t(by * 128 + edge - ry1) * dx / dy;
				const int column = clampTo(int((rx1 + cross) >> 7), bx1, bx2);
				for (; bx != column; bx += stepx)
					add(bx, by);
				add(bx, by);
				by += stepy;
			}
			for (; bx != bx2; bx += stepx)
				add(bx, by);
		}
		else
		{
			const int edge = dx >= 0 ? 128 : -1;
			while (bx != bx2)
			{
				const int64_t cross = int64_t(bx * 128 + edge - rx1) * dy / dx;
				const int row = clampTo(int((ry1 + cross) >> 7), by1, by2);
				for (; by != row; by += stepy)
					add(bx, by);
				add(bx, by);
				bx += stepx;
			}
			for (; by != by2; by += stepy)
				add(bx, by);
		}
		add(bx2, by2);
	}
} // namespace

void MapLoader::CreateBlockMap()
{
	TDynArray<int32_t> &words = Level->blockmapLump;
	words.Clear();
	if (Level->vertexes.Size() == 0)
	{
		words.Push(0), words.Push(0), words.Push(0), words.Push(0);
		return;
	}
	double minx = Level->vertexes[0].fX(), maxx = minx;
	double miny = Level->vertexes[0].fY(), maxy = miny;
	for (const Vertex &v : Level->vertexes)
	{
		minx = std::min(minx, v.fX()), maxx = std::max(maxx, v.fX());
		miny = std::min(miny, v.fY()), maxy = std::max(maxy, v.fY());
	}
	const int originx = int(minx), originy = int(miny);
	const int width = ((int(maxx) - originx) >> 7) + 1;
	const int height = ((int(maxy) - originy) >> 7) + 1;
	words.Push(originx), words.Push(originy), words.Push(width), words.Push(height);

	// Two walks over the lines, one counting and one filling, give every block its list in line
	// order inside a single array.
	const unsigned blocks = unsigned(width) * unsigned(height);
	FBlockLists lists;
	lists.start.Resize(blocks + 1);
	const auto walk = [&](auto &&add)
	{
		for (unsigned i = 0; i < Level->lines.Size(); i++)
		{
			const Line &line = Level->lines[i];
			WalkLineBlocks(int(line.v1->fX()) - originx, int(line.v1->fY()) - originy,
			               int(line.v2->fX()) - originx, int(line.v2->fY()) - originy,
			               [&](int bx, int by)
			               {
				               if (bx >= 0 && bx < width && by >= 0 && by < height)
					               add(unsigned(bx + by * width), i);
			               });
		}
	};
	walk([&](unsigned block, unsigned) { lists.start[block + 1]++; });
	for (unsigned b = 0; b < blocks; b++)
		lists.start[b + 1] += lists.start[b];
	lists.lines.Resize(unsigned(lists.start[blocks]));
	TDynArray<int32_t> fill;
	fill.Resize(blocks);
	for (unsigned b = 0; b < blocks; b++)
		fill[b] = lists.start[b];
	walk([&](unsigned block, unsigned line) { lists.lines[fill[block]++] = int32_t(line); });
	if (lists.lines.Size() == 0) lists.lines.Push(0); // keeps &lines[0] valid for empty maps
	PackBlockLists(words, lists);
}

// Points the level's blockmap fields at its words and gives every block an empty thing list.
static void SetBlockMapFields(FLevelLocals *level)
{
	TDynArray<int32_t> &words = level->blockmapLump;
	level->blockmapOrigin = DVector2(words[0], words[1]);
	level->blockmapWidth = words[2];
	level->blockmapHeight = words[3];
	level->blockmapOffsets = words.Size() > 4 ? &words[4] : nullptr;
	level->blockLinks.Clear();
	level->blockLinks.Resize(unsigned(words[2]) * unsigned(words[3]));
}

void MapLoader::LoadBlockMapLump(const uint8_t *data, size_t size)
{
	const bool build = ForceNodeBuild || (genblockmap != nullptr && *genblockmap) || size == 0 ||
	                   size > 0x1FFFF || size < 8 || ProgramArgs.FindOption("-blockmap") != 0;
	bool built = build;
	if (!build)
	{
		ConvertBlockMapLump(data, size, Level->blockmapLump);
		built = !VerifyBlockMap(&Level->blockmapLump[0], int(Level->blockmapLump.Size()),
		                        int(Level->lines.Size()));
	}
	if (built)
	{
		DebugPrintf(4, "Generating BLOCKMAP\n");
		CreateBlockMap();
	}
	SetBlockMapFields(Level);
}

void MapLoader::LoadBlockMap(FOpenedMap &map)
{
	// A lump too big for 16-bit offsets is not even read: it will be rebuilt anyway.
	const int64_t size = map.Size(MAPLUMP_BLOCKMAP);
	if (size <= 0 || size > 0x1FFFF)
	{
		LoadBlockMapLump(nullptr, 0);
		return;
	}
	FileData data = map.Read(MAPLUMP_BLOCKMAP);
	LoadBlockMapLump(data.bytes(), data.size());
}
