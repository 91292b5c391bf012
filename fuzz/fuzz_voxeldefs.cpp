// libFuzzer harness for the voxels of the definitions: the first input byte picks what the rest
// is (a KVX file, a VOXELDEF lump beside a valid voxel, or voxel lumps named after sprite frames,
// each an 8-byte name and a 16-bit length before its bytes). A voxel that loads must have tables
// that stay inside its slabs, as the software renderer relies on; the readers may raise their
// script errors and the file system its read errors, but nothing may crash, hang or read outside
// a lump.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/voxeldefs.h"

namespace
{
	using Lumps = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

	int Quiet(int, const char *text)
	{
		return int(strlen(text));
	}

	void Put32(std::vector<uint8_t> &out, size_t at, uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			out[at + size_t(i)] = uint8_t(value >> (8 * i));
	}

	std::vector<uint8_t> BuildWad(const Lumps &lumps)
	{
		std::vector<uint8_t> out(12);
		memcpy(out.data(), "PWAD", 4);
		std::vector<uint32_t> offsets;
		for (const auto &lump : lumps)
		{
			offsets.push_back(uint32_t(out.size()));
			out.insert(out.end(), lump.second.begin(), lump.second.end());
		}
		const size_t dir = out.size();
		out.resize(dir + 16 * lumps.size());
		for (size_t i = 0; i < lumps.size(); i++)
		{
			Put32(out, dir + 16 * i, offsets[i]);
			Put32(out, dir + 16 * i + 4, uint32_t(lumps[i].second.size()));
			memcpy(&out[dir + 16 * i + 8], lumps[i].first.data(), std::min<size_t>(8, lumps[i].first.size()));
		}
		Put32(out, 4, uint32_t(lumps.size()));
		Put32(out, 8, uint32_t(dir));
		return out;
	}

	bool Mount(const Lumps &lumps)
	{
		static const std::string path = "/tmp/tarvex-fuzz-voxeldefs-" + std::to_string(getpid()) + ".wad";
		const std::vector<uint8_t> wad = BuildWad(lumps);
		FILE *f = fopen(path.c_str(), "wb");
		if (f == nullptr) return false;
		fwrite(wad.data(), 1, wad.size(), f);
		fclose(f);
		TDynArray<FString> files;
		files.Push(FString(path.c_str()));
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
		return fileSystem.Initialize(files);
	}

	// A 2 x 2 x 2 cube of colour 1, every face shown, then a palette.
	std::vector<uint8_t> SmallVoxel()
	{
		std::vector<uint8_t> level;
		auto put = [&](int32_t v)
		{
			for (int k = 0; k < 4; k++)
				level.push_back(uint8_t(uint32_t(v) >> (8 * k)));
		};
		for (int32_t v : {2, 2, 2, 256, 256, 512})
			put(v);
		const int32_t tables = 4 * 3 + 2 * 2 * 3;
		for (int32_t x : {0, 10, 20})
			put(tables + x);
		for (int x = 0; x < 2; x++)
			for (uint16_t start : {0, 5, 10})
			{
				level.push_back(uint8_t(start));
				level.push_back(0);
			}
		for (int cell = 0; cell < 4; cell++)
			level.insert(level.end(), {0, 2, 0x3F, 1, 1});
		std::vector<uint8_t> file(4);
		Put32(file, 0, uint32_t(level.size()));
		file.insert(file.end(), level.begin(), level.end());
		file.resize(file.size() + 768, 10);
		return file;
	}

	// What the software renderer takes for granted of a loaded voxel.
	void CheckVoxel(const FVoxel &voxel)
	{
		if (voxel.NumMips < 0 || voxel.NumMips > FVoxel::MaxMipLevels) __builtin_trap();
		for (int i = 0; i < voxel.NumMips; i++)
		{
			const FVoxelMipLevel &level = voxel.Mips[i];
			if (level.SlabData.Size() == 0) continue;
			if (level.OffsetX.Size() != unsigned(level.SizeX) + 1) __builtin_trap();
			if (level.OffsetXY.Size() != unsigned(level.SizeX) * unsigned(level.SizeY + 1)) __builtin_trap();
			if (level.OffsetX[unsigned(level.SizeX)] != level.SlabData.Size()) __builtin_trap();
			for (int x = 0; x < level.SizeX; x++)
			{
				if (level.OffsetX[unsigned(x)] > level.SlabData.Size()) __builtin_trap();
				for (int y = 0; y < level.SizeY; y++)
					if (uint64_t(level.OffsetX[unsigned(x)]) +
					        level.OffsetXY[unsigned(x) * unsigned(level.SizeY + 1) + unsigned(y)] >
					    level.SlabData.Size())
						__builtin_trap();
			}
			if (level.TrueColorSlabs.Size() != 0 && level.TrueColorSlabs.Size() != level.SlabData.Size())
				__builtin_trap();
		}
	}

	void ResetSprites()
	{
		R_FreeVoxels();
		InitSpriteDefTable();
		SpriteFrameTable.Clear();
		// PLAY with two frames; POSS with none.
		const int play = FindOrAddSprite("PLAY");
		FindOrAddSprite("POSS");
		for (int i = 0; i < 2; i++)
		{
			FSpriteFrame frame = {};
			frame.Texture[0] = 1;
			SpriteFrameTable.Push(frame);
		}
		SpriteDefTable[unsigned(play)].numframes = 2;
		SpriteDefTable[unsigned(play)].spriteframes = 0;
	}

	int Nearest(int r, int g, int b)
	{
		return 1 + (r + g + b) % 254;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) return 0;
	SetPrintStringHook(Quiet);
	const int mode = data[0] % 3;
	const std::vector<uint8_t> rest(data + 1, data + size);
	uint32_t palette[256];
	for (int i = 0; i < 256; i++)
		palette[i] = uint32_t(i) * 0x010101u;
	if (mode == 0)
	{
		for (bool clear : {false, true})
		{
			FVoxel *voxel = ReadKVXVoxel(rest.data(), rest.size(), 0);
			if (voxel == nullptr) return 0;
			CheckVoxel(*voxel);
			if (clear) voxel->ClearPalette();
			voxel->MapToGamePalette(palette, Nearest);
			CheckVoxel(*voxel);
			delete voxel;
		}
		return 0;
	}
	Lumps lumps;
	if (mode == 1)
	{
		lumps = {{"VOXELDEF", rest}, {"VX_START", {}}, {"VOX1", SmallVoxel()}, {"VX_END", {}}};
	}
	else
	{
		lumps.push_back({"VX_START", {}});
		for (size_t at = 0; at + 10 <= rest.size();)
		{
			std::string name(reinterpret_cast<const char *>(&rest[at]), 8);
			name = name.substr(0, name.find('\0'));
			const size_t length = std::min<size_t>(rest[at + 8] | rest[at + 9] << 8, rest.size() - at - 10);
			lumps.push_back({name, std::vector<uint8_t>(rest.begin() + long(at + 10),
			                                            rest.begin() + long(at + 10 + length))});
			at += 10 + length;
		}
		lumps.push_back({"VX_END", {}});
	}
	if (!Mount(lumps)) return 0;
	ResetSprites();
	try
	{
		if (mode == 1)
			R_ReadVoxelDefs();
		else
			R_LoadSpriteVoxels();
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const FileSys::FileSystemException &)
	{
		// A lump the file system cannot read (a WAD name marking a compressed lump whose data
		// is not) stops start-up with its error, as every reader's does.
	}
	R_MapVoxelColors(palette, Nearest);
	// Every frame record a binding points into must exist, and every bound voxel hold together.
	for (const FSpriteDef &def : SpriteDefTable)
	{
		if (def.numframes > 0 && unsigned(def.spriteframes) + def.numframes > SpriteFrameTable.Size())
			__builtin_trap();
	}
	for (FVoxelBinding *binding : VoxelBindings)
		if (binding->Voxel != nullptr) CheckVoxel(*binding->Voxel);
	R_FreeVoxels();
	return 0;
}
