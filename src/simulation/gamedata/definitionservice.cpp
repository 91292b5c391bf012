// FGameDefinitionService over `gameinfo` and the sprite table (see definitionservice.h).
#include "simulation/gamedata/definitionservice.h"

#include <cstring>

#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/actors/spritetable.h"

namespace
{
	// Answers the framework's questions from the globals `gameinfo`, SpriteDefTable and
	// SpriteFrameTable, and holds no data of its own. AddSpriteFrame appends a frame and returns
	// the result of the push. SetSpriteFrames records only a first index and a count, so the
	// frames of one sprite must be added back to back.
	class FGameDefinitions final : public FGameDefinitionService
	{
	public:
		int GameType() override { return gameinfo.gametype; }
		const char *SkyFlatName() override { return gameinfo.SkyFlatName.GetText(); }
		unsigned SpriteCount() override { return SpriteDefTable.Size(); }
		const char *SpriteName(unsigned sprite) override { return SpriteDefTable[sprite].name; }
		void ClearSpriteFrames() override { SpriteFrameTable.Clear(); }
		unsigned SpriteFrameCount() override { return SpriteFrameTable.Size(); }
		unsigned AddSpriteFrame(const int32_t (&textures)[16], uint16_t flip) override
		{
			FSpriteFrame frame;
			// The size comes from the destination, so FSpriteFrame::Texture must not be larger
			// than the 16 values passed in.
			memcpy(frame.Texture, textures, sizeof(frame.Texture));
			frame.Flip = flip;
			return SpriteFrameTable.Push(frame);
		}
		void SetSpriteFrames(unsigned sprite, uint8_t count, uint16_t first) override
		{
			SpriteDefTable[sprite].numframes = count;
			SpriteDefTable[sprite].spriteframes = first;
		}
	};

	FGameDefinitions GameDefinitions;
} // namespace

void GameData_InstallDefinitionService()
{
	GameDefinitionService.Install(&GameDefinitions);
}
