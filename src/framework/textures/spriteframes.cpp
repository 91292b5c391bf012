// Sprite frames (see spriteframes.h).
#include "framework/textures/spriteframes.h"
#include "framework/textures/buildtiles.h"

#include <cstring>

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/textures/texturemanager.h"

// A value of -1 marks what no lump has set; HighestFrame keeps it when the sprite has no usable
// lump.
void FSpriteBuildArea::Clear()
{
	for (Frame &frame : Frames)
	{
		for (int32_t &view : frame.Views)
			view = -1;
		frame.MirrorBits = 0;
		frame.RotationMode = -1;
	}
	HighestFrame = -1;
}

bool R_InstallSpriteLump(int texture, int frame, char rot, bool mirrored, FSpriteBuildArea &area)
{
	int rotation;
	// Digits give 0 to 9 and letters continue from 'A' = 10 to 'G' = 16; a lower-case 'a' gives 42
	// and is rejected below.
	if (rot >= '0' && rot <= '9')
		rotation = rot - '0';
	else if (uint8_t(rot) > 64)
		rotation = uint8_t(rot) - 55;
	else
		rotation = -1;
	if (frame < 0 || frame > 28 || rotation < 0 || rotation > 16)
	{
		const FGameTexture *tex = TexMan.GetGameTexture(texture);
		Printf("\x1cGR_InstallSpriteLump: Bad frame characters in lump %s\n",
		       tex != nullptr ? tex->Name.GetText() : "");
		return false;
	}
	if (frame > area.HighestFrame) area.HighestFrame = frame;
	FSpriteBuildArea::Frame &f = area.Frames[frame];
	// Rotation 0 serves all directions: it fills the even slots still free, and R_InstallSprite
	// later copies slot 0 over the rest.
	if (rotation == 0)
	{
		for (int slot = 14; slot >= 0; slot -= 2)
		{
			if (f.Views[slot] < 1)
			{
				f.Views[slot] = texture;
				if (mirrored) f.MirrorBits |= uint16_t(1 << slot);
			}
		}
		f.RotationMode = 0;
	}
	else
	{
		// Rotations 1..8 take the even slots and 9..16 the odd ones: 3 goes to slot 4, 10 to slot
		// 3. A taken slot is kept, so the lump installed first wins.
		const int slot = rotation <= 8 ? 2 * rotation - 2 : 2 * rotation - 17;
		if (f.Views[slot] < 1)
		{
			f.Views[slot] = texture;
			if (mirrored) f.MirrorBits |= uint16_t(1 << slot);
			f.RotationMode = 1;
		}
	}
	return true;
}

void R_InstallSprite(int sprite, FSpriteBuildArea &area, int count)
{
	const char *name = GameDefinitionService->SpriteName(unsigned(sprite));
	for (int i = 0; i < count; i++)
	{
		FSpriteBuildArea::Frame &f = area.Frames[i];
		if (f.RotationMode == 0)
		{
			for (int slot = 1; slot < 16; slot++)
				f.Views[slot] = f.Views[0];
			if (f.MirrorBits & 1) f.MirrorBits = 0xFFFF;
		}
		else if (f.RotationMode == 1)
		{
			// Slots work in pairs: a missing view borrows its neighbour's texture and mirror bit,
			// so eight rotations are enough for sixteen views. If both are missing, the check
			// after this loop raises a fatal error.
			for (int k = 0; k < 16; k += 2)
			{
				const uint16_t even = uint16_t(1 << k), odd = uint16_t(1 << (k + 1));
				if (f.Views[k + 1] < 1)
				{
					f.Views[k + 1] = f.Views[k];
					f.MirrorBits = uint16_t((f.MirrorBits & ~odd) | ((f.MirrorBits & even) ? odd : 0));
				}
				if (f.Views[k] < 1)
				{
					f.Views[k] = f.Views[k + 1];
					f.MirrorBits = uint16_t((f.MirrorBits & ~even) | ((f.MirrorBits & odd) ? even : 0));
				}
			}
			for (int slot = 0; slot < 16; slot++)
				if (f.Views[slot] < 1)
					ThrowFatalError("R_InstallSprite: Sprite %s frame %c is missing rotations", name,
					                'A' + i);
		}
		else
		{
			// A letter skipped below the highest frame, such as B between A and C, gets texture 0
			// in every view.
			for (int32_t &view : f.Views)
				view = 0;
			f.MirrorBits = 0;
		}
	}
	// The frame count before the additions below is this sprite's first index, so this call has to
	// come first.
	GameDefinitionService->SetSpriteFrames(unsigned(sprite), uint8_t(count),
	                                       uint16_t(GameDefinitionService->SpriteFrameCount()));
	for (int i = 0; i < count; i++)
	{
		const unsigned index =
		    GameDefinitionService->AddSpriteFrame(area.Frames[i].Views, area.Frames[i].MirrorBits);
		// Only rotating frames are recorded in their textures; a texture shared by several keeps
		// the last index.
		if (area.Frames[i].RotationMode == 1)
			for (int32_t view : area.Frames[i].Views)
				if (FGameTexture *tex = TexMan.GetGameTexture(view)) tex->SpriteFrame = uint16_t(index);
	}
}

void R_BuildSpriteFrames()
{
	GameDefinitionService->ClearSpriteFrames();
	// The Build tiles' own frames come first; the actors' sprites follow.
	R_AddArtSpriteFrames();
	const int count = TexMan.NumTextures();
	// Sprite textures chained by their first four characters, newer textures first.
	TDynArray<int> heads, next;
	heads.Resize(count > 0 ? count : 1);
	next.Resize(count > 0 ? count : 1);
	for (int &h : heads)
		h = -1;
	auto key4 = [](const char *name)
	{
		uint32_t key = 0;
		memcpy(&key, name, 4);
		return key;
	};
	for (int i = 0; i < count; i++)
	{
		const FGameTexture *tex = TexMan.GetGameTexture(i);
		// A usable name needs at least six characters: four for the sprite, then frame and
		// rotation.
		if (tex == nullptr || tex->UseType != ETextureUse::Sprite || tex->Name.Length() <= 5) continue;
		const int bucket = int(key4(tex->Name.GetText()) % uint32_t(count));
		next[i] = heads[bucket];
		heads[bucket] = i;
	}
	FSpriteBuildArea area;
	const unsigned sprites = GameDefinitionService->SpriteCount();
	for (unsigned s = 0; s < sprites; s++)
	{
		area.Clear();
		char tag[5] = {};
		memcpy(tag, GameDefinitionService->SpriteName(s), 4);
		const uint32_t key = key4(tag);
		if (count > 0)
		{
			// The chain runs from newest to oldest and R_InstallSpriteLump keeps the view it gets
			// first, so later textures override earlier ones.
			for (int i = heads[key % uint32_t(count)]; i != -1; i = next[i])
			{
				const FGameTexture *tex = TexMan.GetGameTexture(i);
				const char *name = tex->Name.GetText();
				// Different names can share a bucket, so the whole key is compared.
				if (key4(name) != key) continue;
				// TROOA2A8 serves frame 0 twice: rotation 2 as drawn in slot 2, rotation 8
				// mirrored in slot 14.
				if (R_InstallSpriteLump(i, name[4] - 'A', name[5], false, area) && tex->Name.Length() >= 7)
					R_InstallSpriteLump(i, name[6] - 'A', name[7], true, area);
			}
		}
		if (area.HighestFrame < 0)
		{
			GameDefinitionService->SetSpriteFrames(s, 0, uint16_t(GameDefinitionService->SpriteFrameCount()));
			continue;
		}
		R_InstallSprite(int(s), area, area.HighestFrame + 1);
	}
}
