// A test weapon held by a player's body, fired tic by tic through the base archive's Weapon:
// overlays made, moved and shaped from its states, the weapon layer's offset, overlays cleared
// with and without safety, the layer natives outside a layer state, the safe flash, and the
// weapon's reload and user buttons.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "actionfixture.h"
#include "commandrun.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "simulation/actors/psprites.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	using namespace actiontest;

	const char *const LayerScripts = R"(version "4.13"
class LayerBody : PlayerPawn
{
	Default { Radius 16; Height 56; Health 100; +SOLID +SHOOTABLE }
	States { Spawn: UNKN A -1; Stop; }
	void SafeFlash(Weapon weap, State flash, int index) { player.SetSafeFlash(weap, flash, index); }
	void Buttons() { CheckWeaponButtons(); }
	Inventory Power(Class<Inventory> cls, int tics)
	{
		GiveInventory(cls, 1);
		let power = Powerup(FindInventory(cls));
		if (power != null) power.EffectTics = tics;
		return power;
	}
	int Cheats() { return player.cheats; }
	bool Spend(Weapon weap) { return ActionUseWeaponAmmo(weap); }
}

class LayerCells : Ammo { Default { Inventory.MaxAmount 50; } }
class LayerCellGun : Weapon { Default { Weapon.AmmoType "LayerCells"; Weapon.AmmoUse 1; } }

class LayerGun : Weapon
{
	int smokes;
	States
	{
	Spawn: UNKN A -1; Stop;
	Select: UNKN A 1 A_Raise; Loop;
	Deselect: UNKN A 1 A_Lower; Loop;
	Ready: UNKN A 1 A_WeaponReady(WRF_ALLOWRELOAD | WRF_ALLOWUSER2); Loop;
	Fire:
		UNKN B 0 A_Overlay(5, "Smoke");
		UNKN B 0 A_Overlay(-3, "Hands", true);
		UNKN B 2 A_WeaponOffset(4, 40);
		UNKN C 3 A_WeaponOffset(2, 2, WOF_ADD);
		Goto Ready;
	Smoke:
		UNKN D 2
		{
			invoker.smokes++;
			A_OverlayScale(0, 2, 0);
			A_OverlayAlpha(0, 1.5);
			A_OverlayOffset(0, 10, 20);
			A_OverlayRenderStyle(0, 6);
		}
		UNKN E 4 A_OverlayRotate(0, 45);
		Stop;
	Hands: UNKN F -1; Stop;
	Reload: UNKN G 5; Goto Ready;
	User2: UNKN H 5; Goto Ready;
	Flash: UNKN I 2; UNKN J 2; Stop;
	}
}
)";

	// A weapon whose actions set its own layer's state inside themselves: Ready and Fire are one
	// state beginning with A_WeaponReady (which enters Fire while the button is down); Ping and
	// Pong enter each other; Deep0 to Deep99 each enter the next, a chain of distinct states.
	std::string LoopGunScripts()
	{
		std::string deep;
		for (int i = 0; i < 100; i++)
			deep += "\tDeep" + std::to_string(i) + ": UNKN A 1 { invoker.deep++; A_Enter(\"Deep" +
			        std::to_string(i + 1) + "\"); }\n";
		return R"(
class LoopGun : Weapon
{
	int readies, pings, pongs, deep;
	action void A_Enter(StateLabel label) { player.SetPSprite(PSP_WEAPON, invoker.ResolveState(label)); }
	States
	{
	Spawn: UNKN A -1; Stop;
	Select: UNKN A 1 A_Raise; Loop;
	Deselect: UNKN A 1 A_Lower; Loop;
	Ready:
	Fire:
		UNKN A 1 { invoker.readies++; A_WeaponReady(); }
		Loop;
	Ping: UNKN B 0 { invoker.pings++; A_Enter("Pong"); } Stop;
	Pong: UNKN C 2 { invoker.pongs++; A_Enter("Ping"); } Stop;
)" + deep + "\tDeep100: UNKN D 3; Stop;\n\t}\n}\n";
	}
	const std::string AllLayerScripts = std::string(LayerScripts) + LoopGunScripts();

	// A layer state's call of an action, as the layer state machine makes it.
	FStateParamInfo LayerCall(int layer)
	{
		return FStateParamInfo{nullptr, STATE_Psprite, layer};
	}

	class WeaponLayers : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			UseFixture(AllLayerScripts.c_str());
			GameCompiler_InstallService();
			spawntest::EnsureGame();
			Map = std::make_unique<FActionMap>(ActionMap);
			Body = Map->Spawn("LayerBody", 100, 100);
			Gun = Map->Spawn("LayerGun", 40, 40);
			ASSERT_NE(Body, nullptr);
			ASSERT_NE(Gun, nullptr);
			Saved = players[0];
			players[0] = player_t();
			spawntest::Session.Players = 1;
			players[0].mo = Body;
			players[0].health = 100;
			players[0].playerstate = 0;
			Body->player = &players[0];
			// Carried as a picked-up weapon is, and in hand.
			ASSERT_TRUE(Call<int>(Gun, "CallTryPickup", {VMValue(static_cast<const void *>(Body))}));
			players[0].ReadyWeapon = Gun;
			players[0].PendingWeapon = nullptr;
		}
		void TearDown() override
		{
			players[0].DestroyPSprites();
			if (Body != nullptr) Body->player = nullptr;
			players[0] = Saved;
			Map.reset();
			spawntest::ReleaseGame();
		}

		FState *GunState(const char *label) { return Gun->GetClass()->FindStateByString(label, true); }

		// One tic of the layers as the pawn runs them: the ticker's reset, then each layer in
		// list order.
		void Tic(uint32_t buttons)
		{
			players[0].cmd.ucmd.buttons = buttons;
			P_ResetLayerInterpolation();
			for (DPSprite *layer = players[0].psprites; layer != nullptr;)
			{
				DPSprite *next = layer->Next;
				layer->Tick();
				layer = next;
			}
		}

		std::vector<int> Ids()
		{
			std::vector<int> ids;
			for (DPSprite *layer = players[0].psprites; layer != nullptr; layer = layer->Next)
				ids.push_back(layer->ID);
			return ids;
		}

		// An action native of Actor called for the body with the weapon as invoker.
		template <class R = int>
		R Action(const char *name, const FStateParamInfo *info, std::vector<VMValue> args)
		{
			VMFunction *func = Method(Body->GetClass(), name);
			EXPECT_NE(func, nullptr) << name;
			if (func == nullptr) return R();
			args.insert(args.begin(),
			            {VMValue(static_cast<const void *>(Body)), VMValue(static_cast<const void *>(Gun)),
			             VMValue(static_cast<const void *>(info))});
			R result{};
			VMReturn ret(&result);
			VMCall(func, args.data(), int(args.size()), &ret, 1);
			return result;
		}

		std::unique_ptr<FActionMap> Map;
		AActor *Body = nullptr, *Gun = nullptr;
		player_t Saved;
	};

	TEST_F(WeaponLayers, FiringMakesAndShapesOverlaysAndMovesTheWeaponLayer)
	{
		players[0].GetPSprite(PSP_WEAPON)->SetState(GunState("Ready"));
		// The attack button: the ready state's tic enters Fire, whose zero-tic states make both
		// overlays in the same tic.
		Tic(1);
		EXPECT_EQ(Ids(), (std::vector<int>{-3, 1, 5}));
		DPSprite *weapon = players[0].FindPSprite(PSP_WEAPON);
		DPSprite *smoke = players[0].FindPSprite(5);
		ASSERT_NE(smoke, nullptr);
		EXPECT_EQ(smoke->Caller, Gun);
		EXPECT_EQ(smoke->Flags, PSPF_WEAPONDEFAULTS);
		EXPECT_EQ(smoke->scale.X, 2);
		EXPECT_EQ(smoke->scale.Y, 2);
		EXPECT_EQ(smoke->alpha, 1.0);
		EXPECT_EQ(smoke->x, 10);
		EXPECT_EQ(smoke->y, 20);
		EXPECT_EQ(smoke->oldx, 10); // a plain offset leaves nothing to interpolate
		EXPECT_EQ(smoke->RenderStyle, LegacyRenderStyleTable[6]);
		EXPECT_EQ(weapon->x, 4);
		EXPECT_EQ(weapon->y, 40);
		EXPECT_EQ(Field<int>(Gun, "smokes"), 1);

		Tic(0);
		Tic(0);
		// The weapon's second offset adds, and the previous tic's offset stays to interpolate from.
		EXPECT_EQ(weapon->x, 6);
		EXPECT_EQ(weapon->y, 42);
		EXPECT_EQ(weapon->oldx, 4);
		EXPECT_EQ(smoke->rotation, 45);
		for (int i = 0; i < 4; i++)
			Tic(0);
		// The smoke ran out; the hands stay; the weapon is ready again.
		EXPECT_EQ(Ids(), (std::vector<int>{-3, 1}));
		EXPECT_EQ(weapon->CurState, GunState("Ready"));

		// Fired again: the smoke is made anew, the hands are not replaced (no override).
		DPSprite *hands = players[0].FindPSprite(-3);
		Tic(1);
		EXPECT_EQ(Ids(), (std::vector<int>{-3, 1, 5}));
		EXPECT_EQ(players[0].FindPSprite(-3), hands);
		EXPECT_EQ(Field<int>(Gun, "smokes"), 2);
	}

	TEST_F(WeaponLayers, ClearingOverlaysKeepsTheFixedLayersWithSafety)
	{
		struct Case
		{
			int Start, Stop;
			bool Safety;
			int Count;
			std::vector<int> Left;
		};
		const Case cases[] = {
		    {0, 0, true, 3, {-1, 1, 1000, PSP_TARGETCENTER, PSP_TARGETLEFT, PSP_TARGETRIGHT}},
		    {0, 0, false, 9, {}},
		    {2, 999, false, 2, {-5, -1, 1, 1000, PSP_TARGETCENTER, PSP_TARGETLEFT, PSP_TARGETRIGHT}},
		    {-10, INT_MAX, true, 3, {-1, 1, 1000, PSP_TARGETCENTER, PSP_TARGETLEFT, PSP_TARGETRIGHT}},
		    {PSP_TARGETCENTER, INT_MAX, false, 3, {-5, -1, 1, 5, 7, 1000}},
		};
		for (const Case &c : cases)
		{
			players[0].DestroyPSprites();
			for (int id :
			     {-5, -1, 1, 5, 7, 1000, int(PSP_TARGETCENTER), int(PSP_TARGETLEFT), int(PSP_TARGETRIGHT)})
				P_NewPSprite(&players[0], Gun, id);
			// Layer 0 is never cleared.
			P_NewPSprite(&players[0], Gun, 0);
			ASSERT_EQ(Ids().size(), 10u);
			const int count = Action<int>("A_ClearOverlays", nullptr,
			                              {VMValue(c.Start), VMValue(c.Stop), VMValue(c.Safety)});
			EXPECT_EQ(count, c.Count) << c.Start << ".." << c.Stop << " " << c.Safety;
			std::vector<int> left;
			for (int id : Ids())
				if (id != 0) left.push_back(id);
			EXPECT_EQ(left, c.Left) << c.Start << ".." << c.Stop << " " << c.Safety;
		}
	}

	TEST_F(WeaponLayers, TheShapingNativesFollowTheirFlags)
	{
		DPSprite *layer = P_NewPSprite(&players[0], Gun, 5);
		const FStateParamInfo call = LayerCall(5);
		const FStateParamInfo other = LayerCall(1);
		auto act = [&](const char *name, std::vector<VMValue> args, const FStateParamInfo *info)
		{ Action<int>(name, info, std::move(args)); };

		// A zero height keeps its zero with 0x20; a layer of 0 means the calling layer.
		act("A_OverlayScale", {VMValue(0), VMValue(2.0), VMValue(0.0), VMValue(0x20)}, &call);
		EXPECT_EQ(layer->scale.X, 2);
		EXPECT_EQ(layer->scale.Y, 0);
		// Keep x, add y.
		act("A_OverlayScale", {VMValue(5), VMValue(9.0), VMValue(3.0), VMValue(0x1 | 0x4)}, &other);
		EXPECT_EQ(layer->scale.X, 2);
		EXPECT_EQ(layer->scale.Y, 3);
		EXPECT_TRUE(layer->InterpolateTic);
		// Called outside a layer state the shaping natives do nothing.
		act("A_OverlayAlpha", {VMValue(5), VMValue(0.25)}, nullptr);
		EXPECT_EQ(layer->alpha, 1);
		act("A_OverlayAlpha", {VMValue(5), VMValue(-3.0)}, &other);
		EXPECT_EQ(layer->alpha, 0);

		// Relative offsets and pivots turn with the layer: at 90 degrees (1, 0) becomes (0, 1).
		act("A_OverlayRotate", {VMValue(0), VMValue(90.0), VMValue(0)}, &call);
		act("A_OverlayRotate", {VMValue(0), VMValue(0.0), VMValue(0x4)}, &call);
		EXPECT_EQ(layer->rotation, 90);
		act("A_OverlayPivot", {VMValue(0), VMValue(1.0), VMValue(0.0), VMValue(0x10)}, &call);
		EXPECT_NEAR(layer->pivot.X, 0, 1e-9);
		EXPECT_NEAR(layer->pivot.Y, 1, 1e-9);
		// The offset native needs only the player, but a layer of 0 needs a calling layer.
		act("A_OverlayOffset", {VMValue(0), VMValue(7.0), VMValue(8.0), VMValue(0)}, nullptr);
		EXPECT_EQ(layer->x, 0);
		act("A_OverlayOffset", {VMValue(5), VMValue(7.0), VMValue(8.0), VMValue(0x2)}, nullptr);
		EXPECT_EQ(layer->x, 7);
		EXPECT_EQ(layer->y, 0);
		act("A_OverlayOffset", {VMValue(5), VMValue(1.0), VMValue(0.0), VMValue(0x10 | 0x4 | 0x8)}, nullptr);
		EXPECT_NEAR(layer->x, 7, 1e-9);
		EXPECT_NEAR(layer->y, 1, 1e-9);
		EXPECT_EQ(layer->oldx, 7); // interpolated: the old offset stays
		EXPECT_EQ(layer->oldy, 0);
		// Not-a-number offsets are ignored.
		act("A_OverlayOffset", {VMValue(5), VMValue(std::nan("")), VMValue(1.0), VMValue(0)}, nullptr);
		EXPECT_NEAR(layer->x, 7, 1e-9);

		act("A_OverlayVertexOffset", {VMValue(0), VMValue(2), VMValue(3.0), VMValue(4.0), VMValue(0)}, &call);
		EXPECT_EQ(layer->Coord2.X, 3);
		EXPECT_EQ(layer->Coord2.Y, 4);
		act("A_OverlayVertexOffset", {VMValue(0), VMValue(4), VMValue(3.0), VMValue(4.0), VMValue(0)}, &call);
		act("A_OverlayPivotAlign", {VMValue(0), VMValue(2), VMValue(3)}, &call);
		EXPECT_EQ(layer->HAlign, 2);
		EXPECT_EQ(layer->VAlign, 0);
		act("A_OverlayRenderStyle", {VMValue(0), VMValue(19)}, &call);
		EXPECT_EQ(layer->RenderStyle, LegacyRenderStyleTable[1]);
		act("A_OverlayRenderStyle", {VMValue(0), VMValue(7)}, &call);
		EXPECT_EQ(layer->RenderStyle, LegacyRenderStyleTable[7]);
		layer->Translation = 77;
		act("A_OverlayTranslation", {VMValue(0), Name("None")}, &call);
		EXPECT_EQ(layer->Translation, 0u);

		// Removing the interpolation flag forgets the last move.
		layer->Flags = 0;
		act("A_OverlayFlags", {VMValue(0), VMValue(PSPF_INTERPOLATE | PSPF_FLIP), VMValue(true)}, &call);
		EXPECT_EQ(layer->Flags, PSPF_INTERPOLATE | PSPF_FLIP);
		layer->InterpolateTic = true;
		act("A_OverlayFlags", {VMValue(0), VMValue(PSPF_INTERPOLATE), VMValue(false)}, &call);
		EXPECT_EQ(layer->Flags, PSPF_FLIP);
		EXPECT_FALSE(layer->InterpolateTic);
		EXPECT_EQ(layer->oldy, layer->y);

		EXPECT_EQ(Action<int>("OverlayID", &call, {}), 5);
		EXPECT_EQ(Action<int>("OverlayID", nullptr, {}), 0);
		EXPECT_EQ(Action<double>("OverlayX", &call, {VMValue(0)}), layer->x);
		EXPECT_EQ(Action<double>("OverlayY", &call, {VMValue(9)}), 0);
	}

	TEST_F(WeaponLayers, TheSafeFlashStaysWithinTheWeaponsOwnStates)
	{
		FState *flash = GunState("Flash");
		ASSERT_NE(flash, nullptr);
		auto safeFlash = [&](AActor *weapon, FState *state, int index)
		{
			CallVoid(Body, "SafeFlash",
			         {VMValue(static_cast<const void *>(weapon)), VMValue(static_cast<const void *>(state)),
			          VMValue(index)});
			return players[0].FindPSprite(PSP_FLASH);
		};
		// One state on is still the weapon's: the flash layer enters it, pending.
		DPSprite *layer = safeFlash(Gun, flash, 1);
		ASSERT_NE(layer, nullptr);
		EXPECT_EQ(layer->CurState, flash + 1);
		EXPECT_TRUE(layer->processPending);
		// Past the weapon's own states (and with no patch's states): the flash itself.
		layer = safeFlash(Gun, flash, 5);
		ASSERT_NE(layer, nullptr);
		EXPECT_EQ(layer->CurState, flash);
		layer = safeFlash(Gun, flash, -1000);
		EXPECT_EQ(layer->CurState, flash);
		// No flash state clears the layer.
		EXPECT_EQ(safeFlash(Gun, nullptr, 0), nullptr);
		// No weapon aborts the script, naming the argument.
		ObjTest::FCapture capture;
		EXPECT_THROW(safeFlash(nullptr, flash, 0), CVMAbortException);
		EXPECT_NE(capture.Take().find("In function parameter \"weapon\""), std::string::npos);
	}

	TEST_F(WeaponLayers, AReadyWeaponsAllowedButtonsEnterTheirStatesInOrder)
	{
		struct Case
		{
			uint32_t Buttons;
			const char *State;
		};
		// Zoom is not allowed by this weapon's ready state; reload comes before the user buttons.
		const Case cases[] = {{0x80, "Ready"},
		                      {0x40, "Reload"},
		                      {0x400000, "User2"},
		                      {0x200000, "Ready"},
		                      {0x40 | 0x400000, "Reload"},
		                      {0, "Ready"}};
		for (const Case &c : cases)
		{
			players[0].GetPSprite(PSP_WEAPON)->SetState(GunState("Ready"));
			players[0].cmd.ucmd.buttons = c.Buttons;
			CallVoid(Body, "Buttons");
			EXPECT_EQ(players[0].FindPSprite(PSP_WEAPON)->CurState, GunState(c.State))
			    << std::hex << c.Buttons;
		}
		// Still ready: both attacks (0x1 and 0x4), bobbing (0x2), a switch (0x8) and the allowed
		// buttons. Entering a new state takes them away again.
		EXPECT_EQ(players[0].WeaponState & 0x0FFF, 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x200);
		players[0].GetPSprite(PSP_WEAPON)->SetState(GunState("Reload"));
		EXPECT_EQ(players[0].WeaponState & 0x0FFF, 0);
		players[0].cmd.ucmd.buttons = 0x40;
		CallVoid(Body, "Buttons");
		EXPECT_EQ(players[0].FindPSprite(PSP_WEAPON)->CurState, GunState("Reload"));
	}

	TEST_F(WeaponLayers, PowersActWhileTheyLastAndUndoTheirEffectAtTheEnd)
	{
		auto power = [&](const char *cls, int tics)
		{
			return static_cast<AActor *>(Call<void *>(
			    Body, "Power",
			    {VMValue(static_cast<const void *>(PClassInfo::FindClass(cls))), VMValue(tics)}));
		};
		auto runOut = [&](AActor *item, int tics)
		{
			for (int i = 0; i < tics; i++)
				CallVoid(item, "DoEffect");
		};
		AActor *flight = power("PowerFlight", 2);
		ASSERT_NE(flight, nullptr);
		auto flying = [&] { return (Body->flags2 & AF2_FLY) && (Body->flags & AF1_NOGRAVITY); };
		runOut(flight, 1);
		EXPECT_TRUE(flying());
		runOut(flight, 1);
		EXPECT_FALSE(flying());
		EXPECT_EQ(Body->FindInventory(PClassInfo::FindClass("PowerFlight")), nullptr);

		AActor *fright = power("PowerFrightener", 2);
		runOut(fright, 1);
		EXPECT_EQ(Call<int>(Body, "Cheats") & 0x400, 0x400);
		runOut(fright, 1);
		EXPECT_EQ(Call<int>(Body, "Cheats") & 0x400, 0);

		AActor *mirror = power("PowerReflection", 2);
		runOut(mirror, 1);
		EXPECT_TRUE(Body->flags2 & AF2_REFLECTIVE);
		runOut(mirror, 1);
		EXPECT_FALSE(Body->flags2 & AF2_REFLECTIVE);

		// With infinite ammunition a weapon fires from an empty store.
		AActor *cellgun = Map->Spawn("LayerCellGun", 40, 80);
		const VMValue gun(static_cast<const void *>(cellgun));
		EXPECT_FALSE(Call<int>(Body, "Spend", {gun}));
		power("PowerInfiniteAmmo", 100);
		EXPECT_TRUE(Call<int>(Body, "Spend", {gun}));

		// The weapon layer's 5-tic reload takes three tics with double firing speed.
		players[0].GetPSprite(PSP_WEAPON)->SetState(GunState("Reload"));
		power("PowerDoubleFiringSpeed", 100);
		Tic(0);
		Tic(0);
		EXPECT_EQ(players[0].FindPSprite(PSP_WEAPON)->CurState, GunState("Reload"));
		Tic(0);
		EXPECT_EQ(players[0].FindPSprite(PSP_WEAPON)->CurState, GunState("Ready"));
	}

	TEST_F(WeaponLayers, AnActionEnteringAStateItRunsInEndsInThatStateWithoutRunningItAgain)
	{
		AActor *loop = Map->Spawn("LoopGun", 60, 60);
		ASSERT_NE(loop, nullptr);
		ASSERT_TRUE(Call<int>(loop, "CallTryPickup", {VMValue(static_cast<const void *>(Body))}));
		players[0].ReadyWeapon = loop;
		players[0].DestroyPSprites();
		FState *fire = loop->GetClass()->FindStateByString("Fire", true);
		FState *ping = loop->GetClass()->FindStateByString("Ping", true);
		FState *deep = loop->GetClass()->FindStateByString("Deep0", true);
		ASSERT_NE(fire, nullptr);
		ASSERT_NE(ping, nullptr);
		ASSERT_NE(deep, nullptr);
		maptest::PrintCapture capture;

		// Held down, the button enters Fire from Fire's own A_WeaponReady on every tic: one run a
		// tic, and released the weapon is ready again.
		DPSprite *weapon = players[0].GetPSprite(PSP_WEAPON);
		weapon->SetState(fire);
		EXPECT_EQ(Field<int>(loop, "readies"), 1);
		for (int tic = 0; tic < 3; tic++)
			Tic(1);
		EXPECT_EQ(Field<int>(loop, "readies"), 4);
		EXPECT_EQ(weapon->CurState, fire);
		EXPECT_EQ(weapon->Tics, 1);
		Tic(0);
		EXPECT_EQ(Field<int>(loop, "readies"), 5);
		EXPECT_NE(players[0].WeaponState & 1, 0) << "ready to fire once more";

		// Ping enters Pong, whose action enters Ping again while Ping's runs: Ping without its
		// action, where the zero-tic chain goes on into the stop that ends the layer.
		weapon->SetState(ping);
		EXPECT_EQ(Field<int>(loop, "pings"), 1);
		EXPECT_EQ(Field<int>(loop, "pongs"), 1);
		EXPECT_TRUE(weapon->IsDestroyed());

		// A chain of distinct states, each entered from the last one's action, is cut at its
		// depth limit: the state there is entered, its action not run.
		weapon = players[0].GetPSprite(PSP_WEAPON);
		weapon->SetState(deep);
		EXPECT_EQ(Field<int>(loop, "deep"), 64);
		EXPECT_EQ(weapon->CurState, loop->GetClass()->FindStateByString("Deep64", true));
		EXPECT_EQ(weapon->Tics, 1);

		const std::string &out = capture.Output();
		EXPECT_EQ(testsupport::CountInOutput(out, "is entered again by its own action"), 2u) << out;
		EXPECT_EQ(testsupport::CountInOutput(out, "is entered more than 64 actions deep"), 1u) << out;
	}
} // namespace
