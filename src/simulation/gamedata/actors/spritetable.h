// The sprite table: every sprite name the actor definitions use, by index (a state's `sprite`),
// with a hash from name to index for the look-up that runs once per state. The texture manager
// fills the frame counts and the frame records later; until then every sprite has 0 frames.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

struct FSpriteDef
{
	char name[5];          // four characters and a terminator
	uint8_t numframes;     // frames the texture manager found
	uint16_t spriteframes; // index of the first frame record in SpriteFrameTable

	// The texture a frame shows from a direction (rotation -1: from the viewing angle in
	// degrees); 0 for a frame the sprite does not have.
	int GetFrameTexture(int frame, int rotation, bool *mirrored = nullptr, bool mirrorView = false,
	                    double angle = 0) const;
};

// One frame of a sprite: a texture per rotation, the rotations drawn mirrored, and the voxel
// drawn in place of the pictures (null for none).
struct FSpriteFrame
{
	int32_t Texture[16];
	uint16_t Flip;
	struct FVoxelBinding *Voxel = nullptr;
};

// The first three entries are always "TNT1" (0), "----" (1) and "####" (2).
extern TDynArray<FSpriteDef> SpriteDefTable;
extern TDynArray<FSpriteFrame> SpriteFrameTable;

// Empties the table and enters the three fixed sprites (the start of every actor load).
void InitSpriteDefTable();
// The index of the sprite named by the first (at most) four characters of `name`, compared
// without regard to case; -1 when unknown and `add` is false, else the name is appended.
int FindOrAddSprite(const char *name, bool add = true);
// Appends an entry for a skin's sprite even when the name is taken: the look-up by name keeps
// answering the first entry of that name.
int AddSkinSprite(const char *name);
// Gives entry `index` a new name (at most four characters, upper-cased, NUL-padded), keeping
// the look-up in step: DeHackEd renames sprites in place.
void RenameSprite(int index, const char *name);

// One player skin: its look (sprites, status-bar face, colour range, scale) and where its lump
// sits. Entries 0 .. player-class count - 1 are the classes' base skins; the skin loader fills
// the table at start-up, and until then it stays empty and every skin number reads as no skin.
struct FSkinRecord
{
	FString Label;
	FString FacePrefix; // three characters, or empty
	uint8_t Gender = 0;
	uint8_t RampFirst = 0, RampLast = 0;
	// Drawn for the other game's palette (a Heretic skin in Doom and the reverse).
	bool ForeignPalette = false;
	double ScaleX = 1, ScaleY = 1;
	int32_t SpriteIndex = 0;
	int32_t CrouchSpriteIndex = -1; // -1 for none
	int32_t LumpNamespace = 0;
};
extern TDynArray<FSkinRecord> PlayerSkins;

// What a state's frame shows at one rotation: the texture (-1 when the sprite, frame or
// rotation lies outside the tables), whether it is mirrored, and the scale.
struct FSpriteTexture
{
	int32_t Texture = -1;
	bool Mirrored = false;
	double ScaleX = 0, ScaleY = 0;
};
// `sprite` and `frame` of -1 take the state's own; skin 0 is the plain sprite.
FSpriteTexture GetSpriteTexture(const struct FState *state, int rotation, int skin, double scalex,
                                double scaley, int sprite = -1, int frame = -1);
