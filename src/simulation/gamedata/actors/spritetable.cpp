// The sprite table and its name hash. Every state definition looks its sprite up, so the table
// answers by hash rather than by scanning thousands of names.
#include "simulation/gamedata/actors/spritetable.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "framework/utility/tmap.h"

TDynArray<FSpriteDef> SpriteDefTable;
TDynArray<FSpriteFrame> SpriteFrameTable;

namespace
{
	// Sprite name (four bytes, zero-padded) to its index.
	TMap<uint32_t, int> SpriteHash;
	// The table length the hash was last brought up to: names may repeat (skins add entries
	// under names already taken), so the hash's own count cannot tell.
	unsigned HashedSize = 0;

	uint32_t NameKey(const char *name)
	{
		uint32_t key;
		memcpy(&key, name, 4);
		return key;
	}

	// Anything that filled the table without this unit (a savegame test, a restart) leaves the
	// hash behind; it is rebuilt from the table then.
	void SyncHash()
	{
		if (HashedSize == SpriteDefTable.Size()) return;
		SpriteHash.Clear();
		for (unsigned i = 0; i < SpriteDefTable.Size(); i++)
		{
			const uint32_t key = NameKey(SpriteDefTable[i].name);
			if (SpriteHash.CheckKey(key) == nullptr) SpriteHash.Insert(key, int(i));
		}
		HashedSize = SpriteDefTable.Size();
	}

	int AppendSprite(const char name[5])
	{
		FSpriteDef def = {};
		memcpy(def.name, name, 4);
		SyncHash();
		const int index = int(SpriteDefTable.Push(def));
		if (SpriteHash.CheckKey(NameKey(def.name)) == nullptr) SpriteHash.Insert(NameKey(def.name), index);
		HashedSize = SpriteDefTable.Size();
		return index;
	}
} // namespace

void InitSpriteDefTable()
{
	SpriteDefTable.Clear();
	SpriteHash.Clear();
	HashedSize = 0;
	for (const char *name : {"TNT1", "----", "####"})
	{
		AppendSprite(name);
	}
}

int FindOrAddSprite(const char *name, bool add)
{
	char upper[5] = {};
	for (int i = 0; i < 4 && name[i] != 0; i++)
	{
		upper[i] = char(toupper(static_cast<unsigned char>(name[i])));
	}
	SyncHash();
	if (const int *found = SpriteHash.CheckKey(NameKey(upper))) return *found;
	return add ? AppendSprite(upper) : -1;
}

int AddSkinSprite(const char *name)
{
	char upper[5] = {};
	for (int i = 0; i < 4 && name[i] != 0; i++)
	{
		upper[i] = char(toupper(static_cast<unsigned char>(name[i])));
	}
	return AppendSprite(upper);
}

void RenameSprite(int index, const char *name)
{
	if (index < 0 || unsigned(index) >= SpriteDefTable.Size()) return;
	char upper[5] = {};
	for (int i = 0; i < 4 && name[i] != 0; i++)
	{
		upper[i] = char(toupper(static_cast<unsigned char>(name[i])));
	}
	memcpy(SpriteDefTable[index].name, upper, 5);
	// Two entries may now share a name: the first one in table order answers, as after a load.
	SpriteHash.Clear();
	HashedSize = 0;
	SyncHash();
}

int FSpriteDef::GetFrameTexture(int frame, int rotation, bool *mirrored, bool mirrorView, double angle) const
{
	if (frame < 0 || frame >= numframes) return 0;
	const FSpriteFrame &f = SpriteFrameTable[spriteframes + frame];
	if (rotation == -1)
	{
		const double offset = f.Texture[0] == f.Texture[1] ? 202.5 : 191.25;
		const double a = mirrorView ? 360 + offset - angle : angle + offset;
		const uint32_t bam = uint32_t(int64_t(std::llround(a * 4294967296.0 / 360.0)));
		rotation = int(bam >> 28);
	}
	rotation &= 15;
	if (mirrored != nullptr) *mirrored = (f.Flip >> rotation) & 1;
	return f.Texture[rotation];
}
