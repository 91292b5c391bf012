// KVX voxel files written by the tests from a list of cells: each level's header, its column
// and cell offset tables and its slabs, laid out as the published format describes, then the
// 768-byte palette of six-bit colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport
{
	struct FKvxSlab
	{
		int X, Y;
		uint8_t Top;  // the first cell from the top
		uint8_t Cull; // the faces shown
		std::vector<uint8_t> Colours;
	};

	struct FKvxLevel
	{
		int SizeX, SizeY, SizeZ;
		int PivotX, PivotY, PivotZ;  // in 1/256 cells
		std::vector<FKvxSlab> Slabs; // in column order, then cell order
	};

	inline void PutKvx32(std::string &out, int32_t v)
	{
		for (int k = 0; k < 4; k++)
			out += char((uint32_t(v) >> (8 * k)) & 255);
	}

	// The level's bytes after its size field.
	inline std::string KvxLevelBody(const FKvxLevel &level)
	{
		std::string slabs;
		std::vector<int32_t> columnStarts;
		std::vector<uint16_t> cellStarts;
		for (int x = 0; x < level.SizeX; x++)
		{
			columnStarts.push_back(int32_t(slabs.size()));
			const size_t columnStart = slabs.size();
			for (int y = 0; y <= level.SizeY; y++)
			{
				cellStarts.push_back(uint16_t(slabs.size() - columnStart));
				if (y == level.SizeY) break;
				for (const FKvxSlab &s : level.Slabs)
				{
					if (s.X != x || s.Y != y) continue;
					slabs += char(s.Top);
					slabs += char(s.Colours.size());
					slabs += char(s.Cull);
					for (uint8_t c : s.Colours)
						slabs += char(c);
				}
			}
		}
		columnStarts.push_back(int32_t(slabs.size()));
		const int32_t tables = 4 * (level.SizeX + 1) + 2 * level.SizeX * (level.SizeY + 1);
		std::string body;
		for (int32_t v : {level.SizeX, level.SizeY, level.SizeZ, level.PivotX, level.PivotY, level.PivotZ})
			PutKvx32(body, v);
		// The column offsets count from the start of the tables.
		for (int32_t start : columnStarts)
			PutKvx32(body, start + tables);
		for (uint16_t start : cellStarts)
		{
			body += char(start & 255);
			body += char(start >> 8);
		}
		return body + slabs;
	}

	// A palette whose colour i is (i & 63, (i >> 2) & 63, 63 - (i & 63)), six bits each.
	inline std::string KvxTestPalette()
	{
		std::string palette;
		for (int i = 0; i < 256; i++)
		{
			palette += char(i & 63);
			palette += char((i >> 2) & 63);
			palette += char(63 - (i & 63));
		}
		return palette;
	}

	inline std::string KvxFile(const std::vector<FKvxLevel> &levels,
	                           const std::string &palette = KvxTestPalette())
	{
		std::string file;
		for (const FKvxLevel &level : levels)
		{
			const std::string body = KvxLevelBody(level);
			PutKvx32(file, int32_t(body.size()));
			file += body;
		}
		return file + palette;
	}

	// A cube of `side` cells of one colour, every face shown, its pivot at the middle of its
	// bottom.
	inline FKvxLevel KvxCube(int side, uint8_t colour)
	{
		FKvxLevel level{side, side, side, side * 128, side * 128, side * 256, {}};
		for (int x = 0; x < side; x++)
			for (int y = 0; y < side; y++)
				level.Slabs.push_back({x, y, 0, 0x3F, std::vector<uint8_t>(size_t(side), colour)});
		return level;
	}
} // namespace testsupport
