// A stand-in for the game definitions: the game type, the sky flat and the sprite table that the
// texture system reads and fills through FGameDefinitionService, held by the tests, so that the
// texture tests link the texture system and nothing above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/utility/services/gamedefinitionservice.h"

struct FFakeSprite
{
	char Name[5];        // four characters and a terminator
	uint8_t NumFrames;   // frames the texture system found
	uint16_t FirstFrame; // index of the first frame record
};

struct FFakeSpriteFrame
{
	int32_t Texture[16];
	uint16_t Flip;
};

class FFakeGameDefinitions final : public FGameDefinitionService
{
public:
	int Type = 0;
	std::string SkyFlat;
	std::vector<FFakeSprite> Sprites;
	std::vector<FFakeSpriteFrame> Frames;

	// The table as a game starts it: "TNT1", "----" and "####".
	void ResetSprites();
	// The sprite named by the first four characters of `name`, in upper case; added when new.
	int FindOrAddSprite(const char *name);

	int GameType() override { return Type; }
	const char *SkyFlatName() override { return SkyFlat.c_str(); }
	unsigned SpriteCount() override { return unsigned(Sprites.size()); }
	const char *SpriteName(unsigned sprite) override { return Sprites[sprite].Name; }
	void ClearSpriteFrames() override { Frames.clear(); }
	unsigned SpriteFrameCount() override { return unsigned(Frames.size()); }
	unsigned AddSpriteFrame(const int32_t (&textures)[16], uint16_t flip) override;
	void SetSpriteFrames(unsigned sprite, uint8_t count, uint16_t first) override;
};

// Installed for the whole test program.
extern FFakeGameDefinitions FakeGameDefinitions;
