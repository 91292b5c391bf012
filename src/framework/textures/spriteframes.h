// Sprite frames: the sprite textures (NAMEFR and NAMEFRFR, the second pair the same picture
// mirrored) of every sprite the actor definitions named, sorted into the frame table that
// renderers look up by sprite, frame and view rotation.
#pragma once

#include <cstdint>

// The frames of one sprite while they are collected: 29 frame letters ('A' to ']').
struct FSpriteBuildArea
{
	struct Frame
	{
		int32_t Views[16];
		uint16_t MirrorBits;
		int RotationMode; // -1 no picture yet, 0 one picture for all views, 1 separate views
	};
	Frame Frames[29];
	int HighestFrame = -1;

	void Clear();
};

// Fills the frame records and the frame counts of the sprite table (through
// GameDefinitionService) from the sprite textures; a frame with some but not all rotations is the
// fatal error of R_InstallSprite.
void R_BuildSpriteFrames();
bool R_InstallSpriteLump(int texture, int frame, char rot, bool mirrored, FSpriteBuildArea &area);
void R_InstallSprite(int sprite, FSpriteBuildArea &area, int count);
