// The wipes' timing and what each step puts on the screen's list.
#include <gtest/gtest.h>

#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/wipes.h"
#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "declaredcvars.h"

namespace
{

	// Only the size is set and no pixels are supplied, so the tests can check timing and geometry
	// but not picture content.
	FGameTexture *Picture(int w, int h)
	{
		FTexture *tex = new FTexture(-1);
		tex->Width = uint16_t(w);
		tex->Height = uint16_t(h);
		FGameTexture *game = new FGameTexture(tex, "");
		game->UseType = ETextureUse::SoftwareCanvas;
		return game;
	}

	struct WipeTest : ::testing::Test
	{
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// Screen2D is shared by all the tests, so it is emptied before and after each one. The
			// 320x200 size matches the pictures, so the offsets read back as plain screen units.
			Screen2D->ClearCommands();
			Screen2D->Begin(320, 200);
		}
		void TearDown() override
		{
			Screen2D->ClearCommands();
			Screen2D->End();
		}
	};

	TEST_F(WipeTest, MeltColumnsDoubleThenStepByEight)
	{
		int offsets[320] = {};
		// Column 1 lags 15 steps behind, which keeps Step returning false after column 0 has
		// arrived; the step 27 check sits inside the loop and needs that.
		offsets[1] = -15;
		std::vector<int> seen;
		int steps = 0;
		while (!Wiper_Melt::Step(offsets))
		{
			steps++;
			if (seen.size() < 6) seen.push_back(offsets[0]);
			if (steps == 27)
			{
				// From 39 at step 6, twenty steps of 8 give 199 at step 26, and the next one stops
				// at 200 instead of 207.
				EXPECT_EQ(offsets[0], 200) << "column 0 reaches 200 on step 27";
			}
			if (steps == 15)
			{
				EXPECT_EQ(offsets[1], 0) << "a column at -15 first waits 15 steps";
			}
		}
		EXPECT_EQ(seen, (std::vector<int>{1, 3, 7, 15, 31, 39}));
		// Offsets start within -15..0 and neighbours differ by at most one.
		Wiper_Melt melt;
		for (int i = 0; i < 320; i++)
		{
			EXPECT_GE(melt.Offsets[i], -15);
			EXPECT_LE(melt.Offsets[i], 0);
			if (i > 0)
			{
				EXPECT_LE(std::abs(melt.Offsets[i] - melt.Offsets[i - 1]), 1);
			}
		}
		// A step draws the end picture and the start picture's columns, shifted.
		melt.SetTextures(Picture(320, 200), Picture(320, 200));
		for (int i = 0; i < 320; i++)
			melt.Offsets[i] = i == 5 ? 100 : 0;
		EXPECT_FALSE(melt.Run(1));
		// One command for the end picture, then the start picture's 320 columns (clipped quads).
		ASSERT_GE(Screen2D->Vertices.Size(), 4u * 321);
		// Each quad has four vertices and the end picture's comes first, so column 5 starts at
		// vertex 24.
		const F2DVertex *column5 = &Screen2D->Vertices[4 * (1 + 5)];
		EXPECT_FLOAT_EQ(column5->y, 108) << "offset 100 became 108: the column moved that far down";
		EXPECT_FLOAT_EQ(column5->v, 1) << "drawn flipped";
	}

	TEST_F(WipeTest, CrossfadeFizzleAndBurnTiming)
	{
		Wiper_Crossfade fade;
		fade.SetTextures(Picture(320, 200), Picture(320, 200));
		int steps = 0;
		while (!fade.Run(1))
		{
			steps++;
			if (steps == 16)
			{
				EXPECT_DOUBLE_EQ(fade.Alpha(), 0.5);
			}
			Screen2D->ClearCommands();
		}
		// The call that returns true skips the loop body, so it is added here. The loops below
		// start their count at 1 instead.
		EXPECT_EQ(steps + 1, 32);

		Wiper_Fizzlefade fizzle;
		fizzle.SetTextures(Picture(320, 200), Picture(320, 200));
		steps = 1;
		while (!fizzle.Run(1))
		{
			steps++;
			Screen2D->ClearCommands();
		}
		EXPECT_EQ(steps, 27);
		EXPECT_EQ(fizzle.Mask[0], 0) << "row 0, column 0 is never set";
		int set = 0;
		for (uint8_t m : fizzle.Mask)
			set += m == 255;
		// 131071 is 512 * 256 - 1: one cell stays unset, the one checked above.
		EXPECT_EQ(set, 131071);
		EXPECT_EQ(fizzle.Burn->Pixels[1 * 512 + 0] >> 24, 255u);

		Wiper_Burn burn;
		burn.SetTextures(Picture(320, 200), Picture(320, 200));
		steps = 1;
		while (!burn.Run(1))
		{
			steps++;
			Screen2D->ClearCommands();
		}
		EXPECT_LE(steps, 33);
		// The finishing call leaves the loop before ClearCommands, so its commands are still there
		// to inspect.
		EXPECT_EQ(Screen2D->Commands.Last().Flags & CMDF_Burn, CMDF_Burn);

		// Without an end picture the burn and the fizzle end at once.
		Wiper_Burn noend;
		noend.SetTextures(Picture(320, 200), nullptr);
		EXPECT_TRUE(noend.Run(1));
		// Types outside the known range give a null pointer, not a default wipe.
		EXPECT_EQ(CreateWiper(0), nullptr);
		EXPECT_EQ(CreateWiper(5), nullptr);
	}

	TEST_F(WipeTest, PerformWipePresentsEveryStepWithTheOverlayOnTop)
	{
		int presented = 0, overlays = 0;
		bool paused = false;
		FWipeHooks hooks;
		hooks.Width = 320;
		hooks.Height = 200;
		// Returning at once lets the wipe run without real delays.
		hooks.WaitRefreshes = [](int) {};
		hooks.PauseSound = [&](bool p) { paused = p; };
		hooks.Overlay = [&]
		{
			overlays++;
			Screen2D->AddColorOnlyQuad(0, 0, 10, 10, 0xFFFFFFFF, nullptr);
		};
		hooks.Present = [&]
		{
			presented++;
			EXPECT_TRUE(paused);
			EXPECT_FALSE(Screen2D->InDrawPass);
			// The overlay's quad is the last command of the step.
			EXPECT_EQ(Screen2D->Commands.Last().Texture, nullptr);
			// Emptying the list here means the next step's last command can't be left over from
			// this one.
			Screen2D->ClearCommands();
		};
		FTexture *start = new FTexture(-1), *end = new FTexture(-1);
		start->Width = end->Width = 320;
		start->Height = end->Height = 200;
		PerformWipe(start, end, 3, hooks);
		EXPECT_EQ(presented, 32);
		EXPECT_EQ(overlays, 32);
		EXPECT_FALSE(paused);
	}

} // namespace
