// The weapon bob through the base archive's PlayerPawn: standing, walking, firing and the bob
// settings, the carried items that change it, the 3D form; the player's setting getters; the
// pitch limits sent; the layer flags by name; the weapon the body switches to by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actionfixture.h"
#include "gamesoundrecorder.h"
#include "framework/console/cvars.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "framework/utility/services/netcommandservice.h"
#include "simulation/actors/weaponbob.h"

namespace
{
	using namespace actiontest;

	// The script classes below are compiled by the fixture, and the tests drive them from C++.
	// BobBody wraps player and pawn calls in small methods that can be called by name, and the
	// guns derive from BobGun so that a test can change one property or hook at a time. A test
	// puts a gun in the hands of players[0], sets the bob, map time or console variables, calls a
	// bob function and compares the result with numbers worked out by hand. The player record, the
	// console variables and the installed services are global, so SetUp resets the ones the bob
	// depends on and TearDown puts back the record.
	const char *const BobScripts = R"(version "4.13"
class BobBody : PlayerPawn
{
	Default { Radius 16; Height 56; Health 100; +SOLID +SHOOTABLE }
	States { Spawn: UNKN A -1; Stop; }
	double Autoaim() { return player.GetAutoaim(); }
	double MoveBobSetting() { return player.GetMoveBob(); }
	double StillBob() { return player.GetStillBob(); }
	double WBobSpeed() { return player.GetWBobSpeed(); }
	double WBobFire() { return player.GetWBobFire(); }
	bool NeverSwitch() { return player.GetNeverSwitch(); }
	bool FViewBob() { return player.GetFViewBob(); }
	bool ClassicFlight() { return player.GetClassicFlight(); }
	int ColorSet() { return player.GetColorSet(); }
	int NoAutostart() { return player.GetNoAutostartMap(); }
	void Limits() { player.SendPitchLimits(); }
	Weapon Best() { return BestWeapon(); }
	int RaiseHeld() { BringUpWeapon(); return 0; }
	int Stock(Class<Inventory> type, int amount)
	{
		GiveInventory(type, 1);
		FindInventory(type).Amount = amount;
		return CountInv(type);
	}
	bool Layer(int bit)
	{
		let psp = player.GetPSprite(PSP_WEAPON);
		if (bit == 0) return psp.bAddWeapon;
		if (bit == 1) return psp.bAddBob;
		if (bit == 2) return psp.bCVarFast;
		if (bit == 3) return psp.bFlip;
		psp.bMirror = true;
		return psp.bMirror;
	}
}

class BobGun : Weapon
{
	States
	{
	Spawn: UNKN A -1; Stop;
	Select: UNKN A 1 A_Raise; Loop;
	Deselect: UNKN A 1 A_Lower; Loop;
	Ready: UNKN A 1; Loop;
	Fire: UNKN A 1; Goto Ready;
	}
}
class WideBobGun : BobGun { Default { Weapon.BobRangeX 2; Weapon.BobSpeed 2; } }

class RevvingGun : BobGun { Default { Weapon.UpSound "test/revup"; } }
class ChoiceShells : Ammo { Default { Inventory.MaxAmount 100; } }
class ChoiceCells : Ammo { Default { Inventory.MaxAmount 300; } }
class ChoicePistol : BobGun { Default { Weapon.SelectionOrder 1900; } }
// Wants 40 cells before it is chosen by itself, though a shot takes one.
class ChoiceCannon : BobGun
{
	Default
	{
		Weapon.SelectionOrder 100;
		Weapon.AmmoType1 "ChoiceCells";
		Weapon.AmmoUse1 1;
		Weapon.MinSelectionAmmo1 40;
	}
}
// Fires shells and wants 10 cells on its second ammunition.
class ChoiceMixer : BobGun
{
	Default
	{
		Weapon.SelectionOrder 200;
		Weapon.AmmoType1 "ChoiceShells";
		Weapon.AmmoUse1 1;
		Weapon.AmmoType2 "ChoiceCells";
		Weapon.MinSelectionAmmo2 10;
	}
}
class InverseBobGun : BobGun { Default { Weapon.BobStyle "Inverse"; } }
class AlphaBobGun : BobGun { Default { Weapon.BobStyle "Alpha"; } }
class InverseAlphaBobGun : BobGun { Default { Weapon.BobStyle "InverseAlpha"; } }
class SmoothBobGun : BobGun { Default { Weapon.BobStyle "Smooth"; } }
class InverseSmoothBobGun : BobGun { Default { Weapon.BobStyle "InverseSmooth"; } }
class LayerBobGun : BobGun
{
	override Vector2 ModifyBobLayer(Vector2 bob, int layer, double ticfrac)
	{
		return (bob.x + layer, bob.y * 2 + ticfrac);
	}
}

class LayerBobGun3D : BobGun
{
	Default { Weapon.BobPivot3D (1, 2, 3); }
	override Vector3, Vector3 ModifyBobLayer3D(Vector3 t, Vector3 r, int layer, double ticfrac)
	{
		return t + (layer, 0, ticfrac), r * 2;
	}
	override Vector3 ModifyBobPivotLayer3D(Vector3 pivot, int layer, double ticfrac)
	{
		return pivot * layer;
	}
}

// Doubles the side swing and lifts the weapon by one.
class BobCharm : Inventory
{
	override Vector2 ModifyBob(Vector2 bob, double ticfrac) { return (bob.x * 2, bob.y + 1); }
	override Vector3, Vector3 ModifyBob3D(Vector3 t, Vector3 r, double ticfrac) { return t + (0, 5, 0), r; }
}
// Keeps Inventory's own hooks: never asked.
class BobPebble : Inventory {}
)";

	class FRecordingNet : public FNetCommandService
	{
	public:
		// Copies the bytes, one entry per call, so a test can count the commands and compare them
		// after the sender's buffer is gone.
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			Commands.emplace_back(bytes, bytes + length);
		}
		std::vector<std::vector<uint8_t>> Commands;
	};

	// The user-info variables the game declares, here without the game.
	FBaseCVar *UserVar(const char *name, ECVarType type)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		// Created just once: a later call finds the same variable, still holding whatever an
		// earlier test set.
		if (var == nullptr) var = C_CreateCVar(name, type, CVF_UserInfo);
		return var;
	}

	class WeaponBob : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The scripts have to be in place before the map spawns a BobBody from them.
			UseFixture(BobScripts);
			GameCompiler_InstallService();
			spawntest::EnsureGame();
			Map = std::make_unique<FActionMap>(ActionMap);
			Body = Map->Spawn("BobBody", 100, 100);
			ASSERT_NE(Body, nullptr);
			// Kept so that TearDown can give the global slot back as it was; the test itself
			// starts from a blank record.
			Saved = players[0];
			players[0] = player_t();
			spawntest::Session.Players = 1;
			players[0].mo = Body;
			players[0].health = 100;
			// The link is needed in both directions: the bob functions go from the player to its
			// body, while BobBody's script methods reach the settings through the body's player.
			Body->player = &players[0];
			// Other tests leave different values in these variables, so normal speed and no bob
			// while firing are set again here.
			UserVar("wbobspeed", CVAR_Float)->SetValue("1");
			UserVar("wbobfire", CVAR_Float)->SetValue("0");
		}
		void TearDown() override
		{
			// The layers go while the record still refers to them, since restoring the saved
			// record overwrites it. The body lets go of the record before the map is released, and
			// the map goes before the game it runs in.
			players[0].DestroyPSprites();
			if (Body != nullptr) Body->player = nullptr;
			players[0] = Saved;
			Map.reset();
			spawntest::ReleaseGame();
			// A recorder installed by a test is a local of that test, so the service must not keep
			// pointing at it.
			NetCommandService.Install(nullptr);
		}

		void Hold(const char *gun)
		{
			// Tests come back to the same gun in their loops. One already in the inventory is put
			// in hand again, and a new one is spawned just on the first call.
			if (AActor *held = Body->FindInventory(PClassInfo::FindClass(FName(gun))))
			{
				players[0].ReadyWeapon = held;
				return;
			}
			AActor *weapon = Map->Spawn(gun, 40, 40);
			ASSERT_NE(weapon, nullptr);
			ASSERT_TRUE(Call<int>(weapon, "CallTryPickup", {VMValue(static_cast<const void *>(Body))}));
			// Put in hand directly, without raising it, so the bob can be read at once.
			players[0].ReadyWeapon = weapon;
		}

		// Goes through the script's own pickup so that the item joins the body's inventory chain,
		// where the bob hooks are looked for.
		void Carry(const char *item)
		{
			AActor *thing = Map->Spawn(item, 40, 40);
			ASSERT_NE(thing, nullptr);
			ASSERT_TRUE(Call<int>(thing, "CallTryPickup", {VMValue(static_cast<const void *>(Body))}));
		}

		std::unique_ptr<FActionMap> Map;
		AActor *Body = nullptr;
		player_t Saved;
	};

	TEST_F(WeaponBob, TheWeaponSwaysWithTheViewBobSlowedOrStilledByTheSettings)
	{
		struct Case
		{
			const char *What;
			const char *Gun;
			double Bob;
			int Maptime;
			double TicFrac;
			bool Firing;
			const char *Speed, *Fire;
			double X, Y;
		};
		// The sine and cosine of 45 degrees are equal, so an eighth of the swing moves a bob of 16
		// by about 11.31 both ways.
		const double r = 16 * std::sqrt(0.5);
		// The swing starts at map time 1 and takes 64 tics, 5.625 degrees a tic: time 9 is 8 tics
		// in, or 45 degrees, and time 8 with a fraction of 1 is the same moment. X follows the
		// cosine and Y the size of the sine. For WideBobGun at time 5, 4 tics at double speed are
		// again 45 degrees, and its range doubles X alone: 11.31 across and 5.66 down.
		const Case cases[] = {
		    {"standing still", "BobGun", 0, 9, 0, false, "1", "0", 0, 0},
		    {"walking, an eighth of the swing", "BobGun", 16, 9, 0, false, "1", "0", r, r},
		    {"walking, a quarter", "BobGun", 16, 17, 0, false, "1", "0", 0, 16},
		    {"half a tic later", "BobGun", 16, 8, 1, false, "1", "0", r, r},
		    {"firing without fire bob", "BobGun", 16, 17, 0, true, "1", "0", 0, 0},
		    {"firing at half the bob", "BobGun", 16, 17, 0, true, "1", "0.5", 0, 8},
		    {"twice the bob speed", "BobGun", 16, 9, 0, false, "2", "0", 0, 16},
		    {"the weapon's own range and speed", "WideBobGun", 8, 5, 0, false, "1", "0",
		     8 * 2 * std::sqrt(0.5), 8 * std::sqrt(0.5)},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.What);
			players[0].DestroyPSprites();
			Hold(c.Gun);
			players[0].bob = c.Bob;
			players[0].attackdown = c.Firing;
			(*Map)->maptime = c.Maptime;
			// Written for each case, because the variables keep the values of the case before.
			UserVar("wbobspeed", CVAR_Float)->SetValue(c.Speed);
			UserVar("wbobfire", CVAR_Float)->SetValue(c.Fire);
			const DVector2 bob = P_BobWeapon(&players[0], c.TicFrac);
			EXPECT_NEAR(bob.X, c.X, 1e-4);
			EXPECT_NEAR(bob.Y, c.Y, 1e-4);
			// Handed over in single precision.
			EXPECT_EQ(bob.X, double(float(bob.X)));
		}
	}

	// Bob 16 at map time 9 and 17 is an eighth and a quarter of the swing (45 and 90 degrees).
	TEST_F(WeaponBob, TheWeaponsBobStyleChoosesThePathOfItsSway)
	{
		struct Case
		{
			const char *Gun;
			int Maptime;
			double X, Y;
		};
		const double r = 16 * std::sqrt(0.5);
		// Inverse turns Y round, 16 - 11.31 = 4.69 at 45 degrees. Alpha takes X from the sine too,
		// so it parts from the normal style at time 17 and not at time 9. Smooth uses Y = 8 * (1 -
		// cos of twice the angle), giving 8 at 45 degrees and 16 at 90; its inverse adds the
		// cosine instead and starts at 16, as the row at time 1 shows.
		const Case cases[] = {
		    {"BobGun", 9, r, r},
		    {"BobGun", 17, 0, 16},
		    {"InverseBobGun", 9, r, 16 - r},
		    {"InverseBobGun", 17, 0, 0},
		    {"AlphaBobGun", 9, r, r},
		    {"AlphaBobGun", 17, 16, 16},
		    {"InverseAlphaBobGun", 17, 16, 0},
		    {"SmoothBobGun", 9, r, 8},
		    {"SmoothBobGun", 17, 0, 16},
		    {"InverseSmoothBobGun", 9, r, 8},
		    {"InverseSmoothBobGun", 17, 0, 0},
		    {"InverseSmoothBobGun", 1, 16, 16},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.Gun << " at " << c.Maptime);
			players[0].DestroyPSprites();
			Hold(c.Gun);
			players[0].bob = 16;
			players[0].attackdown = false;
			(*Map)->maptime = c.Maptime;
			const DVector2 bob = P_BobWeapon(&players[0], 0);
			EXPECT_NEAR(bob.X, c.X, 1e-4);
			EXPECT_NEAR(bob.Y, c.Y, 1e-4);
		}
	}

	TEST_F(WeaponBob, AWeaponShortOfItsLeastAmmunitionIsPassedOverWhenTheBodyChoosesOne)
	{
		struct Case
		{
			int Shells, Cells;
			const char *Best;
		};
		// The lowest selection order is preferred: cannon 100, mixer 200, pistol 1900. With 39
		// cells the cannon misses its 40 and the mixer has its 10, so the mixer wins; with 9 cells
		// both fall short and the pistol, which needs no ammunition, is left.
		const Case cases[] = {
		    {5, 39, "ChoiceMixer"}, // the cannon could fire, but is not chosen by itself yet
		    {0, 40, "ChoiceCannon"}, {5, 9, "ChoicePistol"}, // the mixer has shells but too few cells
		    {5, 10, "ChoiceMixer"},  {0, 0, "ChoicePistol"},
		};
		// Stock gives one of the type and then overwrites its amount, so the same call can raise,
		// lower or empty a supply. The assertion inside ends just this lambda, not the test.
		auto stock = [&](const char *type, int amount)
		{
			const VMValue cls(static_cast<const void *>(PClassInfo::FindClass(FName(type))));
			ASSERT_EQ(Call<int>(Body, "Stock", {cls, VMValue(amount)}), amount);
		};
		stock("ChoicePistol", 1);
		stock("ChoiceCannon", 1);
		stock("ChoiceMixer", 1);
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.Shells << " shells, " << c.Cells << " cells");
			stock("ChoiceShells", c.Shells);
			stock("ChoiceCells", c.Cells);
			// The script returns an object, which comes back as a plain pointer and has to be
			// cast.
			AActor *best = static_cast<AActor *>(Call<void *>(Body, "Best", {}));
			ASSERT_NE(best, nullptr);
			EXPECT_STREQ(best->GetClass()->TypeName.GetChars(), c.Best);
		}
	}

	TEST_F(WeaponBob, ABroughtUpWeaponSoundsItsUpSound)
	{
		// The compile's sound ids, so that the weapon's UpSound is the recorder's sound of that name.
		const std::vector<std::string> names = spawntest::CompiledSoundNames();
		FGameSoundRecorder sounds(names);
		// Sound ids count from 1 in the order of the names. If the name were missing, find would
		// return the end and the id would be one more than the number of names, which the next
		// check catches.
		const int revup = int(std::find(names.begin(), names.end(), "test/revup") - names.begin()) + 1;
		ASSERT_LE(size_t(revup), names.size());
		for (const char *gun : {"BobGun", "RevvingGun"})
		{
			SCOPED_TRACE(gun);
			players[0].DestroyPSprites();
			Hold(gun);
			// Taken after Hold, so a sound made while picking up the gun is not counted.
			const size_t before = sounds.Starts().size();
			Call<int>(Body, "RaiseHeld", {});
			const std::vector<FGameSoundRecorder::FStart> starts = sounds.Starts();
			// Compared as names, because comparing the two character pointers would not compare
			// their text.
			if (FName(gun) != FName("RevvingGun"))
			{
				EXPECT_EQ(starts.size(), before) << "a weapon without one is silent";
				continue;
			}
			// Exactly one new sound, so a weapon raised twice or sounded twice would fail.
			ASSERT_EQ(starts.size(), before + 1);
			EXPECT_EQ(starts.back().Sound, revup);
			EXPECT_EQ(starts.back().Channel, 1) << "on the weapon's channel";
			EXPECT_EQ(starts.back().Source, Body);
		}
	}

	TEST_F(WeaponBob, AWeaponsModifyBobLayerMovesEachLayersBobAndWeaponsOwnKeepsIt)
	{
		const DVector2 bob(3, 4);
		Hold("BobGun");
		// A negative layer number is passed through as well.
		for (int layer : {1, 2, -1})
		{
			const DVector2 kept = P_ModifyBobLayer(&players[0], bob, layer, 0.5);
			EXPECT_EQ(kept.X, 3);
			EXPECT_EQ(kept.Y, 4);
		}
		players[0].DestroyPSprites();
		Hold("LayerBobGun");
		// LayerBobGun adds the layer to X and returns twice Y plus the tic fraction: (3, 4) on
		// layer 1 at 0.5 becomes (4, 8.5), and on layer 5 at 0 it becomes (8, 8).
		const DVector2 first = P_ModifyBobLayer(&players[0], bob, 1, 0.5);
		EXPECT_NEAR(first.X, 4, 1e-6);
		EXPECT_NEAR(first.Y, 8.5, 1e-6);
		const DVector2 other = P_ModifyBobLayer(&players[0], bob, 5, 0);
		EXPECT_NEAR(other.X, 8, 1e-6);
		EXPECT_NEAR(other.Y, 8, 1e-6);
		// Without a ready weapon nothing moves it.
		players[0].ReadyWeapon = nullptr;
		// The gun is still carried here, so it is the ready weapon and not the inventory that
		// supplies the hook.
		EXPECT_EQ(P_ModifyBobLayer(&players[0], bob, 1, 0).X, 3);
	}

	// A weapon drawn as a model: its ModifyBobLayer3D and ModifyBobPivotLayer3D move each layer's
	// 3D bob and pivot, its BobPivot3D is the pivot they start from; Weapon's own keep them.
	TEST_F(WeaponBob, AWeaponsThreeDimensionalLayerHooksMoveTheBobAndItsPivot)
	{
		Hold("BobGun");
		DVector3 move(1, 2, 3), turn(4, 5, 6);
		// Both vectors are changed in place. The plain gun leaves them alone, so the second gun
		// below starts from the same numbers.
		P_ModifyBobLayer3D(&players[0], move, turn, 1, 0.5);
		EXPECT_EQ(move, DVector3(1, 2, 3));
		EXPECT_EQ(turn, DVector3(4, 5, 6));
		EXPECT_EQ(P_BobPivot3D(&players[0]), DVector3(0, 0, 0));
		EXPECT_EQ(P_ModifyBobPivotLayer3D(&players[0], DVector3(7, 8, 9), 2, 0), DVector3(7, 8, 9));
		players[0].DestroyPSprites();
		Hold("LayerBobGun3D");
		P_ModifyBobLayer3D(&players[0], move, turn, 2, 0.5);
		// Layer 2 at 0.5 adds (2, 0, 0.5) to (1, 2, 3), and the turn is doubled.
		EXPECT_EQ(move, DVector3(3, 2, 3.5));
		EXPECT_EQ(turn, DVector3(8, 10, 12));
		const DVector3 pivot = P_BobPivot3D(&players[0]);
		EXPECT_EQ(pivot, DVector3(1, 2, 3));
		// The hook multiplies the pivot by the layer, so (1, 2, 3) on layer 3 becomes (3, 6, 9).
		EXPECT_EQ(P_ModifyBobPivotLayer3D(&players[0], pivot, 3, 0), DVector3(3, 6, 9));
		// Without a ready weapon nothing moves them.
		players[0].ReadyWeapon = nullptr;
		EXPECT_EQ(P_BobPivot3D(&players[0]), DVector3(0, 0, 0));
		// Without a weapon the pivot passed in comes back unchanged, while the weapon's own pivot
		// above falls back to zero.
		EXPECT_EQ(P_ModifyBobPivotLayer3D(&players[0], pivot, 3, 0), pivot);
	}

	TEST_F(WeaponBob, CarriedItemsThatOverrideTheHookChangeTheBobInChainOrder)
	{
		Hold("BobGun");
		// Carried beside the charm to show that an item without the hook adds nothing: the sums
		// below are the charm's alone.
		Carry("BobPebble");
		Carry("BobCharm");
		players[0].bob = 16;
		(*Map)->maptime = 9;
		const double r = 16 * std::sqrt(0.5);
		DVector2 bob = P_BobWeapon(&players[0], 0);
		// The charm works on the finished sway of about (11.31, 11.31) and makes it (22.63,
		// 12.31).
		EXPECT_NEAR(bob.X, r * 2, 1e-4);
		EXPECT_NEAR(bob.Y, r + 1, 1e-4);

		DVector3 move, turn;
		// The 3D form asks the charm's ModifyBob3D and not its ModifyBob, so X is not doubled and
		// the 5 is added to Y: 5 - 2.83 = 2.17.
		P_BobWeapon3D(&players[0], 0, move, turn);
		// The pawn's own sway, a model unit for four screen units, sideways and down (up is y).
		EXPECT_NEAR(move.X, r / 4, 1e-4);
		EXPECT_NEAR(move.Y, 5 - r / 4, 1e-4);
		EXPECT_NEAR(move.Z, 0, 1e-4);
		EXPECT_NEAR(turn.Z, r / 4, 1e-4);

		// No weapon in hand, or no body: nothing sways.
		players[0].ReadyWeapon = nullptr;
		// The sway is zero, but the carried items are still asked: 0 * 2 and 0 + 1.
		bob = P_BobWeapon(&players[0], 0);
		EXPECT_EQ(bob.X, 0);
		EXPECT_EQ(bob.Y, 1); // the charm still lifts it
		// With no body there is no inventory to ask either, so even the charm's lift is gone.
		player_t bodiless;
		bob = P_BobWeapon(&bodiless, 0);
		EXPECT_EQ(bob.X, 0);
		EXPECT_EQ(bob.Y, 0);
	}

	TEST_F(WeaponBob, TheGettersReadThePlayersSettings)
	{
		struct Case
		{
			const char *Var;
			ECVarType Type;
			const char *Value;
			const char *Getter;
			double Expected;
		};
		// The fractions are exact in binary, so they can be compared for equality even after
		// passing through single precision.
		const Case cases[] = {
		    {"autoaim", CVAR_Float, "12.5", "Autoaim", 12.5},
		    {"movebob", CVAR_Float, "0.125", "MoveBobSetting", 0.125},
		    {"stillbob", CVAR_Float, "0.5", "StillBob", 0.5},
		    {"wbobspeed", CVAR_Float, "1.5", "WBobSpeed", 1.5},
		    {"wbobfire", CVAR_Float, "0.25", "WBobFire", 0.25},
		    {"neverswitchonpickup", CVAR_Bool, "true", "NeverSwitch", 1},
		    {"fviewbob", CVAR_Bool, "false", "FViewBob", 0},
		    {"classicflight", CVAR_Bool, "true", "ClassicFlight", 1},
		    {"colorset", CVAR_Int, "3", "ColorSet", 3},
		    {"wi_noautostartmap", CVAR_Int, "1", "NoAutostart", 1},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Var);
			UserVar(c.Var, c.Type)->SetValue(c.Value);
			// The switches come back from the script as integers, so they share the integer call
			// and are expected as 0 or 1.
			if (c.Type == CVAR_Float)
				EXPECT_EQ(Call<double>(Body, c.Getter), c.Expected);
			else
				EXPECT_EQ(Call<int>(Body, c.Getter), int(c.Expected));
		}
	}

	TEST_F(WeaponBob, PitchLimitsFollowTheRenderModeAndTheOldLimit)
	{
		FRecordingNet net;
		NetCommandService.Install(&net);
		FBaseCVar *maxpitch = UserVar("maxviewpitch", CVAR_Float);
		FBaseCVar *mode = UserVar("vid_rendermode", CVAR_Int);
		// Looked up without creating it, so the test stops here if the engine has not registered
		// the variable.
		FBaseCVar *old = FindConsoleVariable("cl_oldfreelooklimit");
		ASSERT_NE(old, nullptr);
		struct Case
		{
			const char *Pitch, *Mode, *Old;
			uint8_t Up, Down;
		};
		// In mode 0 the pitch is capped at 56 both ways, and the old limit lowers the upward cap
		// to 32: 90 gives 32 and 56, 40 gives 32 and 40, while 30 is below both caps and stays. In
		// mode 4 neither cap applies, and 90 goes out as it is.
		for (const Case &c :
		     {Case{"90", "0", "1", 32, 56}, Case{"90", "0", "0", 56, 56}, Case{"40", "0", "1", 32, 40},
		      Case{"30", "0", "1", 30, 30}, Case{"90", "4", "1", 90, 90}})
		{
			maxpitch->SetValue(c.Pitch);
			mode->SetValue(c.Mode);
			old->SetValue(c.Old);
			// Emptied for each case so that the size check counts this call's command alone.
			net.Commands.clear();
			CallVoid(Body, "Limits");
			ASSERT_EQ(net.Commands.size(), 1u) << c.Pitch << " " << c.Mode << " " << c.Old;
			// One command of three bytes, with the upward limit before the downward one.
			EXPECT_EQ(net.Commands[0], std::vector<uint8_t>({63, c.Up, c.Down}))
			    << c.Pitch << " " << c.Mode << " " << c.Old;
		}
		// Only the console player's record sends.
		net.Commands.clear();
		players[1].SendPitchLimits();
		EXPECT_TRUE(net.Commands.empty());
	}

	TEST_F(WeaponBob, TheLayerFlagsReadAndWriteTheirBits)
	{
		Hold("BobGun");
		EXPECT_TRUE(Call<int>(Body, "Layer", {VMValue(0)}));
		EXPECT_TRUE(Call<int>(Body, "Layer", {VMValue(1)}));
		EXPECT_TRUE(Call<int>(Body, "Layer", {VMValue(2)}));
		EXPECT_FALSE(Call<int>(Body, "Layer", {VMValue(3)}));
		// The one call that writes, so it comes last and the reads before it see the layer's
		// starting flags.
		EXPECT_TRUE(Call<int>(Body, "Layer", {VMValue(4)}));
		DPSprite *layer = players[0].FindPSprite(PSP_WEAPON);
		ASSERT_NE(layer, nullptr);
		// The whole flag word is compared, so the write must have set the mirror bit and disturbed
		// none of the defaults.
		EXPECT_EQ(layer->Flags, int(PSPF_WEAPONDEFAULTS | PSPF_MIRROR));
	}
} // namespace
