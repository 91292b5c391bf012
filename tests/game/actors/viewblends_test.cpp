// The colours carried items lay over their owner's view, through the base archive's own item
// classes: the radiation suit's green that blinks as the suit runs out, the berserk red that
// fades, the invulnerability's colour map that lays none, and the night-vision colour of a torch
// on a fixed-light view; the special colour map and fixed light the powers give the view, and
// what the hardware renderer makes of them.
#include <gtest/gtest.h>

#include <string>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/textures/palette.h"
#include "damagetest.h"
#include "simulation/records/gameglobals.h"
#include "presentation/hwrenderer/blend.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/swrenderer/viewport.h"

namespace
{
	class ItemBlends : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			FDamageTest::SetUp();
			OldConsole = consoleplayer;
			consoleplayer = 0;
			// The pick-ups spawn their powers into the current level.
			OldLevel = CurrentLevel;
			CurrentLevel = Level;
			Body = Pawn(0);
			players[0].camera = Body;
		}
		void TearDown() override
		{
			consoleplayer = OldConsole;
			CurrentLevel = OldLevel;
			FDamageTest::TearDown();
		}

		void Give(const char *cls)
		{
			EXPECT_NE(Body->GiveInventoryType(PClassInfo::FindClass(cls)), nullptr) << cls;
		}
		AActor *Carried(const char *cls)
		{
			AActor *item = Body->FindInventory(PClassInfo::FindClass(cls));
			EXPECT_NE(item, nullptr) << cls;
			return item;
		}
		// One tic of the carried item's work for its owner.
		static void DoEffect(AActor *item)
		{
			VMFunction *func = ScriptVirtualOverride(item, FName("DoEffect"));
			ASSERT_NE(func, nullptr);
			VMValue params[1] = {VMValue(static_cast<const void *>(item))};
			VMCall(func, params, 1, nullptr, 0);
		}
		static int &IntField(AActor *item, const char *name)
		{
			return *static_cast<int *>(item->GetScriptVariable(FName(name), nullptr));
		}

		AActor *Body = nullptr;
		int OldConsole = 0;
		FLevelLocals *OldLevel = nullptr;
	};

	TEST_F(ItemBlends, TheSuitTintsGreenAndBlinksInItsLastFourSeconds)
	{
		Give("RadSuit");
		AActor *suit = Carried("PowerIronFeet");
		ASSERT_NE(suit, nullptr);
		FViewBlend blend = R_GetViewBlend(nullptr);
		EXPECT_NEAR(blend.a, 31 / 255.0f, 1e-6) << "an eighth";
		EXPECT_FLOAT_EQ(blend.g, 255);
		EXPECT_FLOAT_EQ(blend.r, 0);
		const struct
		{
			int tics;
			bool shown;
		} cases[] = {{129, true},  {128, false}, {127, true}, {120, true},
		             {119, false}, {8, true},    {1, false}};
		for (const auto &c : cases)
		{
			IntField(suit, "EffectTics") = c.tics;
			EXPECT_EQ(R_GetViewBlend(nullptr).a > 0, c.shown) << c.tics;
		}
	}

	TEST_F(ItemBlends, TheBerserkRedFadesAndAPickUpBringsItBack)
	{
		Give("Berserk");
		AActor *strength = Carried("PowerStrength");
		ASSERT_NE(strength, nullptr);
		FViewBlend blend = R_GetViewBlend(nullptr);
		EXPECT_NEAR(blend.a, 63 / 255.0f, 1e-6);
		EXPECT_FLOAT_EQ(blend.r, 255);
		for (int tic = 0; tic < 384; tic++)
			DoEffect(strength);
		EXPECT_NEAR(R_GetViewBlend(nullptr).a, 31 / 255.0f, 1e-6) << "half way: 63 x 384 / 768";
		for (int tic = 0; tic < 400; tic++)
			DoEffect(strength);
		EXPECT_EQ(R_GetViewBlend(nullptr).a, 0);
		EXPECT_EQ(IntField(strength, "EffectTics"), 1) << "the strength itself stays";
		Give("Berserk");
		EXPECT_EQ(Carried("PowerStrength"), strength);
		EXPECT_NEAR(R_GetViewBlend(nullptr).a, 63 / 255.0f, 1e-6);
	}

	TEST_F(ItemBlends, AColourMapPowerLaysNoBlendAndItemsLiftTheLimit)
	{
		Give("InvulnerabilitySphere");
		AActor *invulnerable = Carried("PowerInvulnerable");
		ASSERT_NE(invulnerable, nullptr);
		EXPECT_EQ(IntField(invulnerable, "BlendColor"), 0xB60000) << "the giver's inverse map";
		EXPECT_EQ(R_GetViewBlend(nullptr).a, 0);
		// A strong item colour raises the whole blend's limit past the flashes' half.
		Give("RadSuit");
		IntField(Carried("PowerIronFeet"), "BlendColor") = int(0xCC0000FFu);
		players[0].hazardcount = 600;
		EXPECT_NEAR(R_GetViewBlend(nullptr).a, 0.8f, 1e-6);
		IntField(Carried("PowerIronFeet"), "BlendColor") = 0x2000FF00;
		EXPECT_FLOAT_EQ(R_GetViewBlend(nullptr).a, 0.5f) << "the hazard held at a half";
	}

	TEST_F(ItemBlends, ATorchOnAFixedLightViewMultipliesItGrey)
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		FBaseCVar *enhanced = FindConsoleVariable("gl_enhanced_nightvision");
		ASSERT_NE(mode, nullptr);
		ASSERT_NE(enhanced, nullptr);
		const std::string oldMode = mode->GetValueAs(CVAR_String).String;
		Give("PowerTorch");
		uint32_t modulation = 0;
		R_GetViewBlend(nullptr, &modulation);
		EXPECT_EQ(modulation, 0xffffffffu) << "no fixed light, no night vision";
		players[0].fixedlightlevel = 0;
		const struct
		{
			const char *mode;
			bool enhanced;
			uint32_t modulation;
		} cases[] = {{"4", false, 0xffe5e5e5u},
		             {"4", true, 0xffe5e5abu},
		             {"0", false, 0xffffffffu},
		             {"0", true, 0xffffffbfu}};
		for (const auto &c : cases)
		{
			mode->SetValue(c.mode);
			enhanced->SetValue(c.enhanced ? "1" : "0");
			R_GetViewBlend(nullptr, &modulation);
			EXPECT_EQ(modulation, c.modulation) << c.mode << " " << c.enhanced;
		}
		mode->SetValue(oldMode.c_str());
		enhanced->SetValue("0");
	}

	TEST_F(ItemBlends, ALightAmplifierTurnsAFixedLightViewGreenOnlyWithEnhancedVision)
	{
		FBaseCVar *enhanced = FindConsoleVariable("gl_enhanced_nightvision");
		ASSERT_NE(enhanced, nullptr);
		Give("PowerLightAmp");
		players[0].fixedlightlevel = 0;
		uint32_t modulation = 0;
		R_GetViewBlend(nullptr, &modulation);
		EXPECT_EQ(modulation, 0xffffffffu);
		enhanced->SetValue("1");
		R_GetViewBlend(nullptr, &modulation);
		EXPECT_EQ(modulation, 0xff68ff68u);
		enhanced->SetValue("0");
	}
	TEST_F(ItemBlends, InvulnerabilityShowsTheInverseMapButInItsBlinksAndTheEnd)
	{
		Give("InvulnerabilitySphere");
		AActor *power = Carried("PowerInvulnerable");
		ASSERT_NE(power, nullptr);
		HWSceneContext context;
		HWDrawInfo di(&context);
		EXPECT_EQ(di.ChooseSpecialColormap(&players[0]), 0) << "before its first tic";
		DoEffect(power);
		EXPECT_EQ(players[0].fixedcolormap, 0);
		EXPECT_EQ(di.ChooseSpecialColormap(&players[0]), 1);
		EXPECT_EQ(di.FullbrightFlags, 5) << "full bright, with stealth vision at gl_enhanced_nv_stealth 3";
		IntField(power, "EffectTics") = 128;
		DoEffect(power);
		EXPECT_EQ(players[0].fixedcolormap, -1) << "a blink";
		EXPECT_EQ(di.ChooseSpecialColormap(&players[0]), 0);
		IntField(power, "EffectTics") = 9;
		DoEffect(power);
		EXPECT_EQ(players[0].fixedcolormap, 0);
		IntField(power, "EffectTics") = 1;
		DoEffect(power);
		EXPECT_EQ(players[0].fixedcolormap, -1) << "the power's end";
		EXPECT_EQ(Body->FindInventory(PClassInfo::FindClass("PowerInvulnerable")), nullptr);
		EXPECT_EQ(di.ChooseSpecialColormap(nullptr), 0);
		players[0].extralight = int32_t(0x80000000u);
		di.Viewpoint.ExtraLightLevel = 7;
		EXPECT_EQ(di.ChooseSpecialColormap(&players[0]), 6);
		EXPECT_EQ(di.FullbrightFlags, 1);
		EXPECT_EQ(di.Viewpoint.ExtraLightLevel, 0);
		// The software renderer's choice: the inverse map alone, and under the invulnerability's
		// own map the marker is dropped too, never scaled as a light level.
		// The invulnerability's map, as the palette's set-up makes it where this test's does not.
		const bool addedMap = SpecialColormapTable.Size() == 0;
		if (addedMap) SpecialColormapTable.Push(FSpecialColormapEntry{});
		for (int fixed : {-1, 0})
		{
			players[0].fixedcolormap = fixed;
			ViewerLightOverride light;
			FRenderViewpoint vp;
			vp.ViewActor = Body;
			vp.ExtraLightLevel = int32_t(0x80000000u);
			light.SelectForViewer(vp, nullptr, nullptr);
			EXPECT_EQ(vp.ExtraLightLevel, 0) << fixed;
			EXPECT_EQ(light.SpecialColormap != nullptr, fixed == 0) << fixed;
		}
		players[0].fixedcolormap = -1;
		players[0].extralight = 0;
		if (addedMap) SpecialColormapTable.Clear();
	}

	TEST_F(ItemBlends, TheLightAmplifierLightsTheViewFullyUntilItEnds)
	{
		Give("Infrared");
		AActor *power = Carried("PowerLightAmp");
		ASSERT_NE(power, nullptr);
		DoEffect(power);
		EXPECT_EQ(players[0].fixedlightlevel, 1);
		HWSceneContext context;
		HWDrawInfo di(&context);
		EXPECT_EQ(di.ChooseSpecialColormap(&players[0]), 0);
		EXPECT_EQ(di.FullbrightFlags, 5) << "full bright and stealth vision";
		FBaseCVar *enhanced = FindConsoleVariable("gl_enhanced_nightvision");
		ASSERT_NE(enhanced, nullptr);
		enhanced->SetValue("1");
		di.ChooseSpecialColormap(&players[0]);
		EXPECT_EQ(di.FullbrightFlags, 7) << "and night vision";
		enhanced->SetValue("0");
		IntField(power, "EffectTics") = 1;
		DoEffect(power);
		EXPECT_EQ(players[0].fixedlightlevel, -1);
		EXPECT_EQ(di.ChooseSpecialColormap(&players[0]), 0);
		EXPECT_EQ(di.FullbrightFlags, 0);
	}

	// The pain flash is the colour the pawn's script gives: an override wins over the class's
	// damage colour, and the stock pawn's script falls back to that colour.
	TEST_F(ItemBlends, ThePainFlashComesFromThePawnsScript)
	{
		const struct
		{
			const char *cls;
			float r, b;
		} cases[] = {{"BluePainPawn", 0, 255}, {"PlayerPawn", 255, 0}};
		for (const auto &c : cases)
		{
			AActor *pawn = Spawn(c.cls, 200, 200);
			ASSERT_NE(pawn, nullptr) << c.cls;
			if (std::string(c.cls) == "PlayerPawn")
				*static_cast<uint32_t *>(pawn->GetScriptVariable(FName("DamageFade"), nullptr)) = 0xFFFF0000u;
			pawn->player = &players[0];
			players[0].mo = pawn;
			players[0].camera = pawn;
			players[0].damagecount = 20;
			const FViewBlend blend = R_GetViewBlend(nullptr);
			EXPECT_GT(blend.a, 0) << c.cls;
			EXPECT_FLOAT_EQ(blend.r, c.r) << c.cls;
			EXPECT_FLOAT_EQ(blend.b, c.b) << c.cls;
			players[0].damagecount = 0;
		}
	}
	// A player frozen to death sees the world through blue ice, in the statue and in the shard of
	// its head after the statue shatters; a living player hurt by cold does not go on seeing it.
	TEST_F(ItemBlends, OnlyAFrozenPlayersViewIsIceBlue)
	{
		Body->DamageMobj(nullptr, nullptr, 5, FName("Ice"));
		players[0].damagecount = 0;
		EXPECT_EQ(R_GetViewBlend(nullptr).a, 0) << "hurt by cold, alive";
		Body->DamageMobj(nullptr, nullptr, 200, FName("Ice"));
		ASSERT_TRUE(Body->flags & AF1_ICECORPSE);
		players[0].damagecount = 0;
		auto expectIceBlue = [](const char *what)
		{
			const FViewBlend blend = R_GetViewBlend(nullptr);
			EXPECT_FLOAT_EQ(blend.a, 0.4f) << what;
			EXPECT_FLOAT_EQ(blend.r, 0.25f * 255) << what;
			EXPECT_FLOAT_EQ(blend.b, 0.853f * 255) << what;
		};
		expectIceBlue("the statue");
		// A blow shatters the statue when its next tic comes.
		Body->DamageMobj(nullptr, nullptr, 5, NAME_None);
		Body->Tick();
		ASSERT_STREQ(players[0].mo->GetClass()->GetTypeName(), "PlayerIceShard");
		expectIceBlue("the head's shard");
	}
} // namespace
