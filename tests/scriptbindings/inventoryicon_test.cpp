// The status bar's inventory icon: the item's own icon and its alternative HUD icon in the order
// and with the skips the flags ask for, then the first rotation of the spawn state's sprite frame
// (scaled to the box unless told not to) or of a weapon's Ready state, and the fallback when no
// state has a sprite the table knows.
#include <gtest/gtest.h>

#include "framework/statusbar/statusbarcore.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/scriptbindings/inventoryicon.h"

namespace
{
	// Sprite 3 has two frames whose first rotations are textures 301 and 302; sprite 4 is the
	// same sprite seen from the Ready state, frame 0 texture 401.
	class InventoryIcon : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			SavedDefs = SpriteDefTable;
			SavedFrames = SpriteFrameTable;
			InitSpriteDefTable();
			SpriteFrameTable.Clear();
			AddSprite("ICNA", {301, 302});
			AddSprite("ICNR", {401});
			Spawn.sprite = 3;
			Spawn.Frame = 1;
			Ready.sprite = 4;
		}
		void TearDown() override
		{
			SpriteDefTable = SavedDefs;
			SpriteFrameTable = SavedFrames;
		}
		void AddSprite(const char *name, std::initializer_list<int> firstRotations)
		{
			const int index = FindOrAddSprite(name);
			SpriteDefTable[unsigned(index)].spriteframes = uint16_t(SpriteFrameTable.Size());
			SpriteDefTable[unsigned(index)].numframes = uint8_t(firstRotations.size());
			for (int texture : firstRotations)
			{
				FSpriteFrame frame{};
				for (int &t : frame.Texture)
					t = texture + 1000;
				frame.Texture[0] = texture;
				SpriteFrameTable.Push(frame);
			}
		}

		TDynArray<FSpriteDef> SavedDefs;
		TDynArray<FSpriteFrame> SavedFrames;
		FState Spawn, Ready;
	};

	TEST_F(InventoryIcon, TheFlagsChooseBetweenTheIconsAndTheStatesSprites)
	{
		struct FCase
		{
			int icon, alt, flags;
			bool withSpawn, withReady;
			int expected;
			bool scaled;
		} cases[] = {
		    {11, 22, 0, true, true, 11, false},
		    {11, 22, DI_ALTICONFIRST, true, true, 22, false},
		    {11, 22, DI_ALTICONFIRST | DI_SKIPALTICON, true, true, 11, false},
		    {0, 22, 0, true, true, 22, false},
		    {11, 22, DI_SKIPICON, true, true, 22, false},
		    // No icon that may be shown: the spawn sprite's frame, scaled unless forced not to be.
		    {11, 22, DI_SKIPICON | DI_SKIPALTICON, true, true, 302, true},
		    {0, 0, DI_FORCESCALE, true, true, 302, false},
		    // Then a weapon's Ready sprite, which is never scaled.
		    {0, 0, DI_SKIPSPAWN, true, true, 401, false},
		    {0, 0, 0, false, true, 401, false},
		    // Nothing with a sprite: the fallback, which is the icon unless it was skipped.
		    {0, -5, DI_SKIPSPAWN | DI_SKIPREADY, true, true, -5, false},
		    {0, -5, DI_SKIPALTICON, false, false, 0, false},
		    {-3, 0, DI_ALTICONFIRST, false, false, -3, false},
		    {-3, 0, DI_ALTICONFIRST | DI_SKIPICON, false, false, 0, false},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "icon " << c.icon << " alt " << c.alt << " flags " << c.flags);
			bool scaled = !c.scaled;
			EXPECT_EQ(ChooseInventoryIcon(c.icon, c.alt, c.withSpawn ? &Spawn : nullptr,
			                              c.withReady ? &Ready : nullptr, c.flags, scaled),
			          c.expected);
			EXPECT_EQ(scaled, c.scaled);
		}
	}

	// A state without a sprite is no state to take a picture from; a sprite the table does not
	// have gives the fallback.
	TEST_F(InventoryIcon, StatesWithoutAKnownSpriteGiveTheFallback)
	{
		FState empty;
		bool scaled = false;
		EXPECT_EQ(ChooseInventoryIcon(0, 7, &empty, &Ready, DI_SKIPALTICON, scaled), 401);
		EXPECT_FALSE(scaled);
		FState unknown;
		unknown.sprite = int32_t(SpriteDefTable.Size()) + 4;
		EXPECT_EQ(ChooseInventoryIcon(0, -2, &unknown, &Ready, 0, scaled), -2);
		EXPECT_EQ(GetInventoryIcon(nullptr, 0, scaled), 0);
		EXPECT_FALSE(scaled);
	}
} // namespace
