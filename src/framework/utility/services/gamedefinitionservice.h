// FGameDefinitionService: what the texture system needs of the game definitions: GAMEINFO's game
// type and sky flat, and the actor definitions' sprite table, whose frame counts and frame records
// the texture system fills from the sprite textures. The game definitions install their
// implementation at start-up; until then FNullGameDefinitionService answers as no game with no
// sprites.
#pragma once

#include <cstdint>

#include "framework/utility/services/serviceslot.h"

// Game types of GameInfoStruct::gametype, the bits GameType answers.
constexpr int32_t GAMETYPE_DOOM = 1;
constexpr int32_t GAMETYPE_HERETIC = 2;
constexpr int32_t GAMETYPE_HEXEN = 4;
constexpr int32_t GAMETYPE_STRIFE = 8;
constexpr int32_t GAMETYPE_CHEX = 16;

class FGameDefinitionService
{
public:
	virtual ~FGameDefinitionService() = default;

	// GAMEINFO's game type bits (1 Doom, 2 Heretic, 4 Hexen, 8 Strife), as the game definitions
	// hold them; 0 before a game is chosen.
	virtual int GameType() = 0;
	// GAMEINFO's sky flat name; empty for none.
	virtual const char *SkyFlatName() = 0;

	// The sprites of the table, by index: each name is four characters and a terminator.
	virtual unsigned SpriteCount() = 0;
	virtual const char *SpriteName(unsigned sprite) = 0;
	// Empties the frame records before they are built again.
	virtual void ClearSpriteFrames() = 0;
	// The number of frame records: the index the next one gets.
	virtual unsigned SpriteFrameCount() = 0;
	// Appends one frame record (a texture per view and the views drawn mirrored); its index.
	virtual unsigned AddSpriteFrame(const int32_t (&textures)[16], uint16_t flip) = 0;
	// Gives a sprite its frame count and the index of its first frame record.
	virtual void SetSpriteFrames(unsigned sprite, uint8_t count, uint16_t first) = 0;
};

class FNullGameDefinitionService : public FGameDefinitionService
{
public:
	int GameType() override { return 0; }
	const char *SkyFlatName() override { return ""; }
	unsigned SpriteCount() override { return 0; }
	const char *SpriteName(unsigned) override { return ""; }
	void ClearSpriteFrames() override {}
	unsigned SpriteFrameCount() override { return 0; }
	unsigned AddSpriteFrame(const int32_t (&)[16], uint16_t) override { return 0; }
	void SetSpriteFrames(unsigned, uint8_t, uint16_t) override {}
};

inline constinit FNullGameDefinitionService NullGameDefinitionService;
inline constinit TServiceSlot<FGameDefinitionService> GameDefinitionService{NullGameDefinitionService};
