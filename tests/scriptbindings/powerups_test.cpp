// The powerups' effects on their owner, through the base archive's classes in a fixture room:
// draining through the damage code, the ghost and shadow marks set and given back, the speed and
// jump factors, the automatic use of healing items, and flag fields written from script.
#include <gtest/gtest.h>

#include "actionfixture.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"

namespace
{
	using namespace actiontest;

	// PowerProbe's small methods let the tests reach script-side calls and flag fields. Its
	// OnDrain multiplies only when DrainScale is above 0, so the default of 0 leaves the amount
	// alone. The four healing items differ in AutoUse, 1, 2, 3 and the unset 0, and in health, so
	// the amount healed tells which ones were spent.
	const char *const PowerScripts = R"(version "4.13"
class PowerProbe : Actor
{
	Default { Radius 16; Height 56; Health 100; +SOLID +SHOOTABLE }
	States { Spawn: UNKN A -1; Stop; }
	bool Give(Class<Inventory> cls) { return GiveInventory(cls, 1); }
	bool HasItem(Class<Inventory> cls) { return FindInventory(cls) != null; }
	void SetFly(Actor other, bool on) { other.bFly = on; }
	void SetReflective(bool on) { bReflective = on; }
	bool IsReflective() { return bReflective; }
	void TickOf(Actor a) { a.Tick(); }
	double SpeedOf(Actor a) { return PowerSpeed.FactorOf(a); }
	double JumpOf(Actor a) { return PowerHighJump.FactorOf(a); }
	void Take(Class<Inventory> cls) { TakeInventory(cls, 1); }
	int DrainScale;
	override int OnDrain(Actor victim, int amount, Name mod) { return DrainScale > 0 ? amount * DrainScale : amount; }
}
class PowerVictim : Actor { Default { Radius 16; Height 56; Health 1000; +SHOOTABLE +NOBLOOD } States { Spawn: UNKN A -1; Stop; } }
class PowerFastBoots : PowerSpeed { Default { Powerup.Strength 3; } }
class PowerFlaskTest : HealthPickup { Default { Health 25; Inventory.MaxAmount 9; HealthPickup.AutoUse 1; } }
class PowerUrnTest : HealthPickup { Default { Health 100; Inventory.MaxAmount 9; HealthPickup.AutoUse 2; } }
class PowerPatchTest : HealthPickup { Default { Health 10; Inventory.MaxAmount 9; HealthPickup.AutoUse 3; } }
class PowerKeptTest : HealthPickup { Default { Health 50; Inventory.MaxAmount 9; } }
)";

	// Gives each test a fresh map with one PowerProbe on it. Tests hand out powers with Give, run
	// a tic through the probe's TickOf, and look at the native fields and at what is still
	// carried.
	class Powerups : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The scripts must be in place before the spawn below, which looks PowerProbe up by
			// name.
			UseFixture(PowerScripts);
			GameCompiler_InstallService();
			spawntest::EnsureGame();
			Map = std::make_unique<FActionMap>(ActionMap);
			Probe = Map->Spawn("PowerProbe", 64, 64);
			ASSERT_NE(Probe, nullptr);
		}
		// Undoes SetUp backwards: the map goes first, while the game its actors belong to still
		// stands.
		void TearDown() override
		{
			Map.reset();
			spawntest::ReleaseGame();
		}
		static VMValue Obj(const void *p) { return VMValue(p); }
		// Answers null when the owner carries no such item, which is how the tests see that a
		// power has ended.
		AActor *Item(AActor *owner, const char *cls)
		{
			return owner->FindInventory(PClassInfo::FindClass(cls));
		}
		// An item used up and one never given both count as 0.
		int Count(AActor *owner, const char *cls)
		{
			AActor *item = Item(owner, cls);
			return item != nullptr ? Field<int>(item, "Amount") : 0;
		}
		// Hands the item over through its own pickup code, so whatever a power does on being
		// picked up happens here too. The amount is set before the pickup, and the last check
		// expects exactly that amount, so it suits only a class the owner does not carry yet. A
		// failed assertion leaves this helper, not the test that called it.
		void Give(AActor *owner, const char *cls, int amount)
		{
			AActor *item = AActor::Spawn(Map->Get(), PClassInfo::FindClass(cls), owner->pos, false);
			ASSERT_NE(item, nullptr) << cls;
			Field<int>(item, "Amount") = amount;
			Call<int>(item, "CallTryPickup", {Obj(owner)});
			ASSERT_EQ(Count(owner, cls), amount) << cls;
		}

		// The probe, or a pawn, stands as the first player's body for the test's length.
		struct FPlayerBody
		{
			// Copied in the initializer list, before the constructor's body changes the player.
			player_t Saved;
			AActor *Body;
			FPlayerBody(AActor *body) : Saved(players[0]), Body(body)
			{
				players[0].mo = body;
				// Health is kept both on the body and on the player; they start equal, and tests
				// that change one set the other as well.
				players[0].health = body->health;
				players[0].playerstate = PST_LIVE;
				body->player = &players[0];
			}
			~FPlayerBody()
			{
				// The sprites must go before the saved record is copied back, because that copy
				// overwrites the player's hold on them.
				players[0].DestroyPSprites();
				Body->player = nullptr;
				players[0] = Saved;
			}
		};

		std::unique_ptr<FActionMap> Map;
		AActor *Probe = nullptr;
	};

	// Flags are written by script and read from the native flag words, on another actor and on the
	// probe itself. Switching off is tried as well as on, so a write that could only set bits
	// would fail.
	TEST_F(Powerups, FlagFieldsWrittenOnAnotherActorAndOnSelfReachTheActor)
	{
		AActor *other = Map->Spawn("PowerProbe", 200, 64);
		CallVoid(Probe, "SetFly", {VMValue(static_cast<const void *>(other)), VMValue(1)});
		EXPECT_NE(other->flags2 & AF2_FLY, 0u);
		CallVoid(Probe, "SetFly", {VMValue(static_cast<const void *>(other)), VMValue(0)});
		EXPECT_EQ(other->flags2 & AF2_FLY, 0u);
		CallVoid(Probe, "SetReflective", {VMValue(1)});
		EXPECT_NE(Probe->flags2 & AF2_REFLECTIVE, 0u);
		EXPECT_NE(Call<int>(Probe, "IsReflective"), 0);
	}

	// A hit of 40 gives back half, 20, so the probe goes from 10 to 30. With DrainScale 2 its
	// OnDrain turns the 20 into 40 and it ends at 50. All results stay below its full health of
	// 100, so no limit hides a wrong share.
	TEST_F(Powerups, DrainingGivesTheStrongestShareBackUnlessTheVictimRefuses)
	{
		AActor *victim = Map->Spawn("PowerVictim", 200, 64);
		struct FCase
		{
			const char *what;
			int scale;
			bool refuses;
			int gained;
		} cases[] = {
		    {"half of 40", 0, false, 20},
		    {"the victim cannot be drained", 0, true, 0},
		    {"the source's OnDrain doubles it", 2, false, 40},
		};
		FPlayerBody body(Probe);
		Give(Probe, "PowerDrain", 1);
		for (const FCase &c : cases)
		{
			// Each case starts from the same numbers; otherwise the gain of one would carry over
			// into the next.
			Probe->health = players[0].health = 10;
			Field<int>(Probe, "DrainScale") = c.scale;
			victim->flags5 = c.refuses ? (victim->flags5 | AF5_DONTDRAIN) : (victim->flags5 & ~AF5_DONTDRAIN);
			victim->health = 1000;
			victim->CallDamageMobj(nullptr, Probe, 40, NAME_None);
			EXPECT_EQ(victim->health, 960) << c.what;
			EXPECT_EQ(Probe->health, 10 + c.gained) << c.what;
		}
		// Hurting oneself drains nothing.
		Probe->health = players[0].health = 50;
		// The last case left the scale at 2. With it back at 0, a share wrongly returned would
		// show as 45 instead of 40.
		Field<int>(Probe, "DrainScale") = 0;
		Probe->CallDamageMobj(nullptr, Probe, 10, NAME_None);
		EXPECT_EQ(Probe->health, 40);
	}

	// Takes away one condition at a time: first the power is there without a player, then the
	// player without the power. The health stays at 10 both times.
	TEST_F(Powerups, DrainingNeedsAPlayerAndThePower)
	{
		AActor *victim = Map->Spawn("PowerVictim", 200, 64);
		Probe->health = 10;
		Give(Probe, "PowerDrain", 1);
		victim->CallDamageMobj(nullptr, Probe, 40, NAME_None);
		EXPECT_EQ(Probe->health, 10) << "no player";
		FPlayerBody body(Probe);
		Item(Probe, "PowerDrain")->Destroy();
		victim->CallDamageMobj(nullptr, Probe, 40, NAME_None);
		EXPECT_EQ(Probe->health, 10) << "no power";
	}

	TEST_F(Powerups, GhostAndShadowMarkTheOwnerAndGiveItBackAtTheEnd)
	{
		// Starts from a known state, so that the mark and the alpha seen later can only come from
		// the powers.
		Probe->flags3 &= ~AF3_GHOST;
		Probe->Alpha = 1;
		Give(Probe, "PowerGhost", 1);
		Give(Probe, "PowerShadow", 1);
		AActor *ghost = Item(Probe, "PowerGhost");
		AActor *shadow = Item(Probe, "PowerShadow");
		// The owner's tic runs the effects of what it carries.
		CallVoid(Probe, "TickOf", {Obj(Probe)});
		EXPECT_NE(Probe->flags3 & AF3_GHOST, 0u);
		EXPECT_NE(Probe->flags & AF1_SHADOW, 0u);
		EXPECT_DOUBLE_EQ(Probe->Alpha, 0.2);
		// One tic left: the next tick runs the effect out, without waiting for its full length.
		Field<int>(ghost, "EffectTics") = 1;
		Field<int>(shadow, "EffectTics") = 1;
		CallVoid(Probe, "TickOf", {Obj(Probe)});
		EXPECT_EQ(Probe->flags3 & AF3_GHOST, 0u);
		EXPECT_DOUBLE_EQ(Probe->Alpha, 1.0);
		EXPECT_EQ(Item(Probe, "PowerGhost"), nullptr);
		EXPECT_EQ(Item(Probe, "PowerShadow"), nullptr);
	}

	TEST_F(Powerups, TimeFreezerStopsTheWorldButItsOwnerUntilItEnds)
	{
		FPlayerBody body(Probe);
		// Cleared first, since the end of the test expects the whole value to be 0 and not just
		// the bit the freezer sets.
		Map->Get()->frozen = 0;
		Give(Probe, "PowerTimeFreezer", 1);
		AActor *freezer = Item(Probe, "PowerTimeFreezer");
		CallVoid(Probe, "TickOf", {Obj(Probe)});
		EXPECT_EQ(Map->Get()->frozen & 1, 1);
		EXPECT_NE(players[0].timefreezer, 0);
		Field<int>(freezer, "EffectTics") = 1;
		CallVoid(Probe, "TickOf", {Obj(Probe)});
		EXPECT_EQ(Map->Get()->frozen, 0);
		EXPECT_EQ(players[0].timefreezer, 0);
		EXPECT_EQ(Item(Probe, "PowerTimeFreezer"), nullptr);
	}

	// A freezer taken away, or gone with its owner, before its time lets the world move again.
	TEST_F(Powerups, ATimeFreezerTakenOrDestroyedEarlyEndsItsEffect)
	{
		// As once the game's scripts are all compiled: destroying runs the scripts' hooks.
		PClassInfo::bVMOperational = true;
		// One pass takes the item from its living owner, the other destroys the owner with the
		// item on it. The second uses a body of its own, and the player record is restored between
		// the passes.
		for (const bool take : {true, false})
		{
			AActor *owner = take ? Probe : Map->Spawn("PowerProbe", 128, 64);
			ASSERT_NE(owner, nullptr);
			FPlayerBody body(owner);
			Map->Get()->frozen = 0;
			Give(owner, "PowerTimeFreezer", 1);
			// Kept from before the removal, as the item can no longer be found through its owner
			// afterwards.
			AActor *freezer = Item(owner, "PowerTimeFreezer");
			CallVoid(owner, "TickOf", {Obj(owner)});
			ASSERT_EQ(Map->Get()->frozen & 1, 1) << take;
			if (take)
			{
				CallVoid(owner, "Take", {Obj(PClassInfo::FindClass("PowerTimeFreezer"))});
				EXPECT_EQ(Item(owner, "PowerTimeFreezer"), nullptr);
			}
			else
			{
				owner->Destroy();
			}
			EXPECT_TRUE(freezer->IsDestroyed()) << take;
			EXPECT_EQ(Map->Get()->frozen, 0) << take;
			EXPECT_EQ(players[0].timefreezer, 0) << take;
		}
		// The flag is static and would outlast this test, so it is switched off again.
		PClassInfo::bVMOperational = false;
	}

	// The power draws through three sprite layers of the player, so it needs a player body. The
	// layers must name the power as their caller while it lasts and be gone once it runs out.
	TEST_F(Powerups, TargeterLaysItsThreeMarksAndTakesThemAwayAtTheEnd)
	{
		FPlayerBody body(Probe);
		Give(Probe, "PowerTargeter", 1);
		AActor *targeter = Item(Probe, "PowerTargeter");
		CallVoid(Probe, "TickOf", {Obj(Probe)});
		const int layers[] = {PSP_TARGETCENTER, PSP_TARGETLEFT, PSP_TARGETRIGHT};
		for (int layer : layers)
		{
			DPSprite *psp = players[0].FindPSprite(layer);
			ASSERT_NE(psp, nullptr) << layer;
			EXPECT_EQ(psp->Caller, targeter) << layer;
			EXPECT_NE(psp->CurState, nullptr) << layer;
		}
		Field<int>(targeter, "EffectTics") = 1;
		CallVoid(Probe, "TickOf", {Obj(Probe)});
		for (int layer : layers)
			EXPECT_EQ(players[0].FindPSprite(layer), nullptr) << layer;
		EXPECT_EQ(Item(Probe, "PowerTargeter"), nullptr);
	}

	// Without a power the factor is 1, which changes nothing when multiplied. PowerFastBoots sets
	// its strength to 3 and is found although the query asks for its parent class, PowerSpeed.
	TEST_F(Powerups, SpeedAndJumpFactorsComeFromTheCarriedPower)
	{
		EXPECT_DOUBLE_EQ(Call<double>(Probe, "SpeedOf", {Obj(Probe)}), 1.0);
		EXPECT_DOUBLE_EQ(Call<double>(Probe, "JumpOf", {Obj(Probe)}), 1.0);
		Give(Probe, "PowerHighJump", 1);
		EXPECT_DOUBLE_EQ(Call<double>(Probe, "JumpOf", {Obj(Probe)}), 2.0);
		Give(Probe, "PowerFastBoots", 1);
		EXPECT_DOUBLE_EQ(Call<double>(Probe, "SpeedOf", {Obj(Probe)}), 3.0) << "a subclass counts";
	}

	// Follows one pawn through three calls, each starting from the stock the last one left, so the
	// order of the steps matters.
	TEST_F(Powerups, AutoUseSpendsTheWeakestHealingFirstAndStrifeStyleOnlyBelowFifty)
	{
		AActor *pawn = Map->Spawn("DoomPlayer", 300, 300);
		ASSERT_NE(pawn, nullptr);
		FPlayerBody body(pawn);
		Give(pawn, "PowerUrnTest", 1);
		Give(pawn, "PowerFlaskTest", 3);
		Give(pawn, "PowerPatchTest", 5);
		Give(pawn, "PowerKeptTest", 2);
		pawn->health = players[0].health = 20;
		// 30 to save: two flasks of 25.
		CallVoid(pawn, "AutoUseHealth", {VMValue(30)});
		// From 20, the first flask gives 45, still 5 short of the 30 wanted; the second gives 70.
		// The urn would have covered it alone but is left untouched.
		EXPECT_EQ(pawn->health, 70);
		EXPECT_EQ(players[0].health, 70);
		EXPECT_EQ(Count(pawn, "PowerFlaskTest"), 1);
		EXPECT_EQ(Count(pawn, "PowerUrnTest"), 1);
		// More than all of them cover: everything of kinds 1 and 2 goes, past the maximum.
		CallVoid(pawn, "AutoUseHealth", {VMValue(500)});
		// The last flask and the urn add 25 and 100 to the 70.
		EXPECT_EQ(pawn->health, 195);
		EXPECT_EQ(Item(pawn, "PowerFlaskTest"), nullptr);
		EXPECT_EQ(Item(pawn, "PowerUrnTest"), nullptr);
		EXPECT_EQ(Count(pawn, "PowerPatchTest"), 5);
		EXPECT_EQ(Count(pawn, "PowerKeptTest"), 2) << "AutoUse 0 is never spent";

		// At 195 health nothing may be spent.
		CallVoid(pawn, "AutoUseStrifeHealth");
		EXPECT_EQ(Count(pawn, "PowerPatchTest"), 5) << "not below 50";
		pawn->health = players[0].health = 25;
		CallVoid(pawn, "AutoUseStrifeHealth");
		// Patches of 10 go one by one, 35, 45, 55, and stop once 50 is passed: three used, two
		// left.
		EXPECT_EQ(players[0].health, 55);
		EXPECT_EQ(pawn->health, 55);
		EXPECT_EQ(Count(pawn, "PowerPatchTest"), 2);
		EXPECT_EQ(Count(pawn, "PowerKeptTest"), 2);
	}
} // namespace
