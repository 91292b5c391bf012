// The texture tests' game definitions (see fakegamedefinitions.h), installed in the service slot
// for the whole program as start-up installs the real ones.
#include "fakegamedefinitions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

// Holds the sprite table and one flat list of frames, which sprites refer to by index and count.
FFakeGameDefinitions FakeGameDefinitions;

void FFakeGameDefinitions::ResetSprites()
{
	// Only the sprites are reset; Frames keeps its records until ClearSpriteFrames.
	Sprites.clear();
	for (const char *name : {"TNT1", "----", "####"})
		FindOrAddSprite(name);
}

int FFakeGameDefinitions::FindOrAddSprite(const char *name)
{
	// Zeroing the record terminates the name and pads short ones, so strcmp can compare them:
	// "playa1" is stored as "PLAY".
	FFakeSprite sprite = {};
	for (int i = 0; i < 4 && name[i] != 0; i++)
		sprite.Name[i] = char(toupper(static_cast<unsigned char>(name[i])));
	for (size_t i = 0; i < Sprites.size(); i++)
		if (strcmp(Sprites[i].Name, sprite.Name) == 0) return int(i);
	Sprites.push_back(sprite);
	return int(Sprites.size() - 1);
}

unsigned FFakeGameDefinitions::AddSpriteFrame(const int32_t (&textures)[16], uint16_t flip)
{
	FFakeSpriteFrame frame;
	memcpy(frame.Texture, textures, sizeof(frame.Texture));
	frame.Flip = flip;
	Frames.push_back(frame);
	// The index just filled, usable as a sprite's first frame.
	return unsigned(Frames.size() - 1);
}

void FFakeGameDefinitions::SetSpriteFrames(unsigned sprite, uint8_t count, uint16_t first)
{
	// The sprite must be an index that FindOrAddSprite has returned.
	Sprites[sprite].NumFrames = count;
	Sprites[sprite].FirstFrame = first;
}

namespace
{
	class FFakeGameDefinitionsEnvironment : public testing::Environment
	{
	public:
		void SetUp() override { GameDefinitionService.Install(&FakeGameDefinitions); }
		void TearDown() override { GameDefinitionService.Install(nullptr); }
	};

	// Initialized before main, so the environment is registered before the tests run; gtest takes
	// ownership of it.
	[[maybe_unused]] const testing::Environment *const Installed =
	    testing::AddGlobalTestEnvironment(new FFakeGameDefinitionsEnvironment);
} // namespace
