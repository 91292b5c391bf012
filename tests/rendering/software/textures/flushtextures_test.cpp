// The texture manager's flush over freedoom2's textures, through the console: the software
// renderer's textures made before it go, and the next one made follows the upscaling settings of
// now. Both the command "flushtextures" and a change of the upscaler's settings flush.
#include <gtest/gtest.h>

#include "framework/console/dispatch.h"
#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/upscaling.h"
#include "presentation/swrenderer/swtexture.h"
#include "enginestart.h"
#include "skipunlessci.h"

namespace
{
	class FlushTextures : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline bool Mounted = false;
		static inline int SavedState = 0;
		static inline bool CallbacksWereOn = false;

		static void SetUpTestSuite()
		{
			// Commands typed at the console of a running game run at once.
			SavedState = gamestate;
			gamestate = GameState_FullConsole;
			testsupport::FEngineStart::RegisterCVars();
			// The upscaler's settings act through their change callbacks, on as after start-up.
			CallbacksWereOn = C_CVarCallbacksEnabled();
			if (!CallbacksWereOn) C_RunCVarCallbacks();
			if (!testsupport::HaveFreedoom2() || !Engine.MountWithFreedoom2()) return;
			Engine.ReadTextures();
			Mounted = true;
		}
		static void TearDownTestSuite()
		{
			C_DoCommand("gl_texture_hqresizemode 0");
			C_DoCommand("gl_texture_hqresizemult 1");
			Engine.Stop();
			if (!CallbacksWereOn) C_DisableCVarCallbacks();
			gamestate = SavedState;
		}

		void SetUp() override
		{
			TARVEX_REQUIRE(Mounted, "freedoom2.wad is missing");
			C_DoCommand("gl_texture_hqresizemode 0");
			C_DoCommand("gl_texture_hqresizemult 1");
		}

		static FGameTexture *Wall(const char *name)
		{
			FGameTexture *tex = TexMan.FindGameTexture(name, ETextureUse::Wall, 0);
			EXPECT_NE(tex, nullptr) << name;
			return tex;
		}
	};

	TEST_F(FlushTextures, TheFlushCommandDropsEverySoftwareTexture)
	{
		FGameTexture *a = Wall("STARTAN2"), *b = Wall("BROWN1");
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		ASSERT_NE(GetSoftwareTexture(a), nullptr);
		ASSERT_NE(GetSoftwareTexture(b), nullptr);
		C_DoCommand("flushtextures");
		EXPECT_EQ(a->SoftwareTexture.load(), nullptr);
		EXPECT_EQ(b->SoftwareTexture.load(), nullptr);
		// Made again on the next use, at the same size as nothing changed.
		const FSoftwareTexture *again = GetSoftwareTexture(a);
		ASSERT_NE(again, nullptr);
		EXPECT_EQ(again->GetPhysicalWidth(), a->TexelWidth);
	}

	TEST_F(FlushTextures, ASoftwareTextureMadeBeforeTheUpscalerIsSwitchedOnTakesTheUpscaledSize)
	{
		FGameTexture *tex = Wall("STARTAN2");
		ASSERT_NE(tex, nullptr);
		const int width = tex->TexelWidth, height = tex->TexelHeight;
		const FSoftwareTexture *plain = GetSoftwareTexture(tex);
		ASSERT_NE(plain, nullptr);
		ASSERT_EQ(plain->GetPhysicalWidth(), width);

		C_DoCommand("gl_texture_hqresizemode 6");
		C_DoCommand("gl_texture_hqresizemult 2");
		const FSoftwareTexture *scaled = GetSoftwareTexture(tex);
		ASSERT_NE(scaled, nullptr);
		EXPECT_EQ(scaled->GetPhysicalWidth(), 2 * width);
		EXPECT_EQ(scaled->GetPhysicalHeight(), 2 * height);

		C_DoCommand("gl_texture_hqresizemode 0");
		const FSoftwareTexture *back = GetSoftwareTexture(tex);
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(back->GetPhysicalWidth(), width);
	}
} // namespace
