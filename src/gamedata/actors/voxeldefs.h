// Voxel bindings: which sprite frames are drawn as a voxel model, with the model's placement,
// from the VOXELDEF lumps. The model subsystem owns the voxel files; until it comes, every voxel
// lump stands for an empty voxel (FindVoxelByLump), so bindings are made and kept but nothing
// is drawn from them.
#pragma once

#include "common/utility/tarray.h"

// A voxel model, loaded once per lump and shared by every binding to it.
struct FVoxel
{
	int LumpNum = -1;
	// Drawn with the game palette instead of the file's own.
	bool OverridePalette = false;
};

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
// Reads every VOXELDEF lump of the global namespace in directory order; messages name the lump
// and line, a missing required token stops start-up.
void R_ReadVoxelDefs();
// Gives one frame of a sprite the binding, adding empty frames to a sprite with fewer.
void R_AttachVoxelToFrame(int sprite, int frame, FVoxelBinding *binding);
// Frees every voxel and binding (start-up again, or the end of the run).
void R_FreeVoxels();
