// The voxel files: reading a KVX file into an FVoxel and mapping its colours to the game's
// palette (see voxeldefs.h).
#include "simulation/gamedata/actors/voxeldefs.h"

#include <cstring>

#include "framework/filesystem/filesystem.h"

namespace
{
	constexpr size_t PaletteBytes = 768;

	int32_t Little32(const uint8_t *p)
	{
		return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
	}

	uint16_t Little16(const uint8_t *p)
	{
		return uint16_t(p[0] | p[1] << 8);
	}

	// One level's header and tables as the file gives them, checked against the level's bytes.
	// 0: read; 1: the level is malformed; 2: the whole file is refused.
	int ReadLevel(const uint8_t *data, int32_t numbytes, FVoxelMipLevel &level)
	{
		if (numbytes < 24) return 1;
		const int32_t xsiz = Little32(data), ysiz = Little32(data + 4), zsiz = Little32(data + 8);
		// Negative sides would make the tables' size say less than they hold.
		if (xsiz < 0 || ysiz < 0 || zsiz < 0) return 1;
		const int64_t tables = 4 * (int64_t(xsiz) + 1) + 2 * int64_t(xsiz) * (int64_t(ysiz) + 1);
		const int64_t slabBytes = int64_t(numbytes) - 24 - tables;
		if (slabBytes < 0) return 1;
		level.SizeX = xsiz;
		level.SizeY = ysiz;
		level.SizeZ = zsiz;
		level.PivotX = Little32(data + 12) / 256.0;
		level.PivotY = Little32(data + 16) / 256.0;
		level.PivotZ = Little32(data + 20) / 256.0;
		if (slabBytes == 0) return 0; // a level without cells keeps no tables
		const uint8_t *xoffsets = data + 24;
		level.OffsetX.Resize(unsigned(xsiz) + 1);
		TDynArray<int64_t> starts;
		starts.Resize(unsigned(xsiz) + 1);
		for (int32_t x = 0; x <= xsiz; x++)
		{
			// The file counts from the tables' start; the level counts from its first slab.
			starts[unsigned(x)] = int64_t(Little32(xoffsets + 4 * x)) - tables;
		}
		if (starts[0] != 0 || starts[unsigned(xsiz)] != slabBytes) return 1;
		for (int32_t x = 0; x <= xsiz; x++)
		{
			// A column starting outside the slabs would send the renderer outside them.
			if (starts[unsigned(x)] < 0 || starts[unsigned(x)] > slabBytes) return 2;
			level.OffsetX[unsigned(x)] = uint32_t(starts[unsigned(x)]);
		}
		const uint8_t *xyoffsets = xoffsets + 4 * (size_t(xsiz) + 1);
		const size_t cells = size_t(xsiz) * (size_t(ysiz) + 1);
		level.OffsetXY.Resize(unsigned(cells));
		for (size_t i = 0; i < cells; i++)
			level.OffsetXY[unsigned(i)] = Little16(xyoffsets + 2 * i);
		for (int32_t x = 0; x < xsiz; x++)
			for (int32_t y = 0; y < ysiz; y++)
			{
				const uint64_t start = uint64_t(level.OffsetX[unsigned(x)]) +
				                       level.OffsetXY[unsigned(x) * unsigned(ysiz + 1) + unsigned(y)];
				if (start > uint64_t(slabBytes)) return 2;
			}
		level.SlabData.Resize(unsigned(slabBytes));
		memcpy(&level.SlabData[0], data + 24 + tables, size_t(slabBytes));
		return 0;
	}
} // namespace

FVoxel *ReadKVXVoxel(const uint8_t *data, size_t size, int lump)
{
	if (data == nullptr || size <= PaletteBytes + 4) return nullptr;
	int64_t space = int64_t(size) - int64_t(PaletteBytes) - 4;
	int32_t numbytes = Little32(data);
	if (numbytes <= 23 || numbytes > space) return nullptr;
	auto *voxel = new FVoxel;
	voxel->LumpNum = lump;
	size_t at = 4;
	int lastWithCells = -1;
	for (int i = 0; i < FVoxel::MaxMipLevels; i++)
	{
		const int result = ReadLevel(data + at, numbytes, voxel->Mips[i]);
		if (result == 2 || (result == 1 && i == 0))
		{
			delete voxel;
			return nullptr;
		}
		if (result == 1)
		{
			// A later level that does not hold together ends the levels; the reading stays at its
			// data, which the palette must follow.
			voxel->Mips[i] = FVoxelMipLevel();
			break;
		}
		if (voxel->Mips[i].SlabData.Size() > 0) lastWithCells = i;
		at += size_t(numbytes);
		space -= int64_t(numbytes) + 4;
		if (i == FVoxel::MaxMipLevels - 1 || space < 0) break;
		const int32_t next = Little32(data + at);
		if (next > space || next <= 23) break;
		numbytes = next;
		at += 4;
	}
	if (at != size - PaletteBytes)
	{
		delete voxel;
		return nullptr;
	}
	voxel->NumMips = lastWithCells + 1;
	for (int i = voxel->NumMips; i < FVoxel::MaxMipLevels; i++)
		voxel->Mips[i] = FVoxelMipLevel();
	for (int i = 1; i < voxel->NumMips; i++)
	{
		// The coarser levels sit on the first one's pivot, whatever their files say.
		voxel->Mips[i].PivotX = voxel->Mips[i - 1].PivotX * 0.5;
		voxel->Mips[i].PivotY = voxel->Mips[i - 1].PivotY * 0.5;
		voxel->Mips[i].PivotZ = voxel->Mips[i - 1].PivotZ * 0.5;
	}
	for (int i = 0; i < voxel->NumMips; i++)
	{
		// Every slab must hold the colours its length promises.
		const TDynArray<uint8_t> &slabs = voxel->Mips[i].SlabData;
		size_t left = slabs.Size(), pos = 0;
		while (left > 2)
		{
			const size_t length = slabs[unsigned(pos + 1)];
			if (left <= length + 2)
			{
				delete voxel;
				return nullptr;
			}
			pos += length + 3;
			left -= length + 3;
		}
	}
	voxel->Palette.Resize(unsigned(PaletteBytes));
	memcpy(&voxel->Palette[0], data + size - PaletteBytes, PaletteBytes);
	return voxel;
}

FVoxel *ReadKVXVoxel(int lump)
{
	if (!fileSystem.ValidLump(lump)) return nullptr;
	FileData file = fileSystem.ReadFile(lump);
	return ReadKVXVoxel(file.bytes(), file.size(), lump);
}

void FVoxel::MapToGamePalette(const uint32_t *gameColors, int (*nearest)(int r, int g, int b))
{
	if (PaletteMapped) return;
	PaletteMapped = true;
	if (Palette.Size() < PaletteBytes || gameColors == nullptr) return;
	// The file's colours have six bits a component; the top bits repeat below them.
	uint8_t remap[256];
	uint32_t colors[256];
	for (int c = 0; c < 256; c++)
	{
		int rgb[3];
		for (int k = 0; k < 3; k++)
		{
			const int v = Palette[unsigned(3 * c + k)] & 63;
			rgb[k] = (v << 2) | (v >> 4);
		}
		remap[c] = uint8_t(nearest != nullptr ? nearest(rgb[0], rgb[1], rgb[2]) : 1);
		colors[c] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
	}
	for (int i = 0; i < NumMips; i++)
	{
		FVoxelMipLevel &level = Mips[i];
		const unsigned size = level.SlabData.Size();
		if (size == 0) continue;
		level.TrueColorSlabs.Resize(size);
		// The file's own indices stay: the hardware renderer builds its model from them and the
		// file's palette.
		level.SlabDataMapped = level.SlabData;
		unsigned pos = 0;
		while (pos + 3 <= size)
		{
			const unsigned length = level.SlabData[pos + 1];
			for (unsigned k = 0; k < 3; k++)
				level.TrueColorSlabs[pos + k] = level.SlabData[pos + k];
			pos += 3;
			for (unsigned k = 0; k < length && pos < size; k++, pos++)
			{
				const uint8_t colour = level.SlabData[pos];
				level.TrueColorSlabs[pos] = colors[colour];
				level.SlabDataMapped[pos] = remap[colour];
			}
		}
		for (; pos < size; pos++)
			level.TrueColorSlabs[pos] = level.SlabData[pos];
	}
}

void FVoxel::ClearPalette()
{
	Palette.Clear();
}
