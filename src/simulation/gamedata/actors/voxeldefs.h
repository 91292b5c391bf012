// Voxels and their bindings: the KVX voxel files (voxelfiles.cpp) and which sprite frames are
// drawn as a voxel, with its placement, from the VOXELDEF lumps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/dynarray.h"

// One level of detail of a voxel model: its cells as vertical runs (slabs) per (x, y) column.
struct FVoxelMipLevel
{
	int SizeX = 0, SizeY = 0, SizeZ = 0;
	double PivotX = 0, PivotY = 0, PivotZ = 0; // in cells; height counts down from the top
	// Where each x's slabs start in SlabData, and per x the SizeY + 1 offsets, from that start,
	// that bound the slab list of each (x, y) column.
	TDynArray<uint32_t> OffsetX;
	TDynArray<uint16_t> OffsetXY;
	// Per slab: its first cell from the top, its length in cells, its exposed faces (0x1 -x,
	// 0x2 +x, 0x4 -y, 0x8 +y, 0x10 top, 0x20 bottom), then a palette index per cell.
	TDynArray<uint8_t> SlabData;
	// SlabData with the file's colours as the nearest game palette entries, for drawing in the
	// game palette; empty while SlabData names game palette entries itself.
	TDynArray<uint8_t> SlabDataMapped;
	// The slabs' colours as 32-bit BGRA at the same indices (the header bytes as they are): made
	// from the file's palette with the game palette's mapping, else by the renderer on first use.
	TDynArray<uint32_t> TrueColorSlabs;
};

// A voxel model, loaded once per lump and shared by every binding to it.
struct FVoxel
{
	static constexpr int MaxMipLevels = 5;

	int LumpNum = -1;
	// Drawn with the game palette instead of the file's own.
	bool OverridePalette = false;
	// No levels: nothing to draw (the frame's pictures stand in).
	int NumMips = 0;
	FVoxelMipLevel Mips[MaxMipLevels];
	// The file's 256 colours of six-bit components; empty once the game palette is to be used.
	TDynArray<uint8_t> Palette;
	// The game palette's copy of the slabs has been made (once per voxel).
	bool PaletteMapped = false;

	// Once: turns the slabs' colours from the file's palette into the nearest game palette
	// entries (`nearest` answers one for an 8-bit colour) and fills TrueColorSlabs with the file's
	// own colours. Without a palette the colours are game palette entries already.
	void MapToGamePalette(const uint32_t *gameColors, int (*nearest)(int r, int g, int b));
	// From now on the slabs' colours are read as game palette entries.
	void ClearPalette();
};

// A KVX file: up to five levels of detail, then the 768-byte palette. Null (no message) when
// the file does not hold together; reads stay inside `data`.
FVoxel *ReadKVXVoxel(const uint8_t *data, size_t size, int lump);
FVoxel *ReadKVXVoxel(int lump);

// A voxel attached to sprite frames, with its placement.
struct FVoxelBinding
{
	FVoxel *Voxel = nullptr;
	int PlacedSpin = 0, DroppedSpin = 0;
	double Scale = 1;
	double AngleOffset = 90; // degrees
	double xoffset = 0, yoffset = 0, zoffset = 0;
	bool PitchFromMomentum = false, UseActorPitch = false, UseActorRoll = false;
};

// Every binding made, owned here (the voxel lumps' own bindings join them once voxels load).
extern TDynArray<FVoxelBinding *> VoxelBindings;

// The voxel of a lump in the voxels namespace, loaded on first use; null when it is no voxel.
FVoxel *FindVoxelByLump(int lump);
// A voxel of its own for a sprite-named voxel lump, bound with this spin; null with the message
// "%s is not a valid voxel file" when the lump is none.
FVoxelBinding *LoadVoxelDef(int lump, int spin);
// The frame (-1 for all) and spin a voxel lump's name gives: four sprite characters, then a frame
// letter (absent or a space for every frame), then "-" and digits for minus twice the number or
// digits for twice it; false for any other name.
bool R_ParseSpriteVoxelName(const char *name, int &frame, int &spin);
// Binds every voxel lump named after a frame of a known sprite to the frames (all 29 without a
// frame letter) that no later lump gave a voxel.
void R_LoadSpriteVoxels();
// Maps every loaded voxel's colours to the game palette (after VOXELDEF: a voxel told to
// override its palette first drops it).
void R_MapVoxelColors(const uint32_t *gameColors, int (*nearest)(int r, int g, int b));
// Reads every VOXELDEF lump of the global namespace in directory order; messages name the lump
// and line, a missing required token stops start-up.
void R_ReadVoxelDefs();
// Gives one frame of a sprite the binding, adding empty frames to a sprite with fewer.
void R_AttachVoxelToFrame(int sprite, int frame, FVoxelBinding *binding);
// Frees every voxel and binding (start-up again, or the end of the run).
void R_FreeVoxels();
