// The rest of the actor core on Freedoom's MAP01 with fixture classes: the damage adjusters'
// death-state rules and god mode, and the actor printout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/actors/actorinfoprint.h"
#include "simulation/actors/pickupmessage.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/mapthings.h"
#include "map01actors.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/records/player.h"
#include "framework/utility/services/statusbarservice.h"
#include "skipunlessci.h"
#include "spawntest.h"

namespace
{
	using ActorCore = FMap01Actors;

	// A result of 20 means the damage goes through unchanged, and -1 means it is refused. The
	// damage is 20 throughout, so the outcome turns on the class, the damage type and the
	// inflictor.
	TEST_F(ActorCore, TakeSpecialDamageLetsThroughOnlyWhatTheActorCanDieOf)
	{
		const FName fire("Fire"), ice("Ice"), normal("Normal");
		// This inflictor exists for the case that pairs it with Normal damage. DiesOnlyOfFire
		// refuses Normal with no inflictor, but passes it here because the inflictor's DeathType
		// is Fire.
		AActor *fireInflictor = Make("SpawnMonster");
		fireInflictor->DeathType = fire;
		struct Case
		{
			const char *cls;
			FName type;
			AActor *inflictor;
			int expected;
		} cases[] = {
		    {"SpawnMonster", normal, nullptr, 20}, // no special death states at all
		    {"DiesOnlyOfFire", normal, nullptr, -1},
		    {"DiesOnlyOfFire", fire, nullptr, 20},
		    {"DiesOnlyOfFire", NAME_Massacre, nullptr, 20},
		    {"DiesOnlyOfFire", normal, fireInflictor, 20}, // the inflictor's death type wins
		    {"DiesOnlyOfFire", ice, nullptr, 20},          // any monster freezes: the base actor's freeze
		    {"FreezesOnItsOwn", ice, nullptr, 20},         // its own Death.Ice despite NOICEDEATH
		    {"FreezesGenerically", ice, nullptr, 20},
		    {"FreezesGenerically", normal, nullptr, -1},
		};
		// A fresh actor is made and destroyed per case, so no state carries over from one row to
		// the next.
		for (const Case &c : cases)
		{
			AActor *a = Make(c.cls);
			EXPECT_EQ(a->CallTakeSpecialDamage(c.inflictor, nullptr, 20, c.type), c.expected)
			    << c.cls << " " << c.type.GetChars();
			a->Destroy();
		}
		// Not a monster: no generic freeze.
		AActor *thing = Make("FreezesGenerically");
		// The flag is cleared on this one instance. The same class took ice damage in the table
		// above, so the changed result comes from the monster flag alone.
		thing->flags3 &= ~AF3_ISMONSTER;
		EXPECT_EQ(thing->CallTakeSpecialDamage(nullptr, nullptr, 20, ice), -1);
		// A DeHackEd patch that turns the generic freeze off leaves only the class's own.
		deh.NoAutofreeze = 1;
		AActor *generic = Make("FreezesGenerically");
		EXPECT_EQ(generic->CallTakeSpecialDamage(nullptr, nullptr, 20, ice), -1);
		AActor *own = Make("FreezesOnItsOwn");
		EXPECT_EQ(own->CallTakeSpecialDamage(nullptr, nullptr, 20, ice), 20);
		// The patch settings are global, so the switch must go back before other tests run. The
		// checks above are EXPECTs, which carry on after a failure, so this line is still reached.
		deh.NoAutofreeze = 0;
	}

	TEST_F(ActorCore, DoSpecialDamageSparesAGodModePlayerBelowTelefragDamage)
	{
		AActor *missile = Make("SpawnMonster");
		AActor *body = Make("SpawnMonster");
		player_t &player = players[0];
		// players[0] is shared by all tests, so it is copied whole here and put back at the end.
		const player_t saved = player;
		body->player = &player;
		player.mo = body;
		// The two cheat bits are tried one at a time, since either alone must refuse 20 points
		// while still letting 1000 through.
		for (uint32_t cheat : {0x2u, 0x2000000u})
		{
			player.cheats = cheat;
			EXPECT_EQ(missile->CallDoSpecialDamage(body, 20, NAME_None), -1);
			EXPECT_EQ(missile->CallDoSpecialDamage(body, 1000, NAME_None), 1000);
		}
		player.cheats = 0;
		EXPECT_EQ(missile->CallDoSpecialDamage(body, 20, NAME_None), 20);
		// A body that is not its player's current one is hit normally.
		player.cheats = 0x2;
		// The body still points at the player, but the player no longer points back. With the
		// cheat still set, 20 points now land, so god mode needs the link in both directions.
		player.mo = nullptr;
		EXPECT_EQ(missile->CallDoSpecialDamage(body, 20, NAME_None), 20);
		body->player = nullptr;
		player = saved;
	}

	// Old style is chosen by PoisonDuration holding the smallest int. The direct hit is then
	// halved with integer division, 21 / 2 = 10, and the poison count grows by the full
	// PoisonDamage of 12, not by the half that was taken off.
	TEST_F(ActorCore, AnOldStylePoisonerHitsAPlayerForHalfAndPoisonsTheRest)
	{
		AActor *missile = Make("SpawnMonster");
		AActor *shooter = Make("SpawnMonster");
		AActor *body = Make("SpawnMonster");
		player_t &player = players[0];
		const player_t saved = player;
		body->player = &player;
		player.mo = body;
		missile->target = shooter;
		missile->PoisonDamage = 12;
		// The smallest int is written as a subtraction because 2147483648 does not fit in an int,
		// so negating that literal would give a wider type.
		missile->PoisonDuration = -2147483647 - 1;
		EXPECT_EQ(missile->CallDoSpecialDamage(body, 21, NAME_None), 10);
		EXPECT_EQ(player.poisoncount, 12);
		EXPECT_EQ(player.poisoner, shooter);
		// A poisoner of the newer kind (its own duration) hits whole and poisons nobody here.
		player.poisoncount = 0;
		missile->PoisonDuration = 35;
		EXPECT_EQ(missile->CallDoSpecialDamage(body, 21, NAME_None), 21);
		EXPECT_EQ(player.poisoncount, 0);
		// A monster it hits is hit whole.
		missile->PoisonDuration = -2147483647 - 1;
		// The old-style duration is back in place, so the missing player link is what makes this
		// hit whole.
		EXPECT_EQ(missile->CallDoSpecialDamage(shooter, 21, NAME_None), 21);
		// The body is not destroyed in this test, so its link to the player is cut before the slot
		// is restored.
		body->player = nullptr;
		player = saved;
	}

	TEST_F(ActorCore, AShotPushesByTheKickbackOfTheWeaponInHand)
	{
		AActor *target = Make("SpawnMonster");
		AActor *body = Make("SpawnMonster");
		player_t &player = players[0];
		const player_t saved = player;
		body->player = &player;
		player.mo = body;
		VMFunction *kickbackOf = PClassInfo::FindFunction(FName("Actor"), FName("GetKickbackOf"));
		// A failed lookup has to stop the test here, because the lambda below calls through this
		// pointer.
		ASSERT_NE(kickbackOf, nullptr);
		// Calls the script function through the VM. The actor being hit goes first and the source
		// second, and the int result is written through the pointer held by the VMReturn.
		auto ask = [&](AActor *source)
		{
			int result = 0;
			VMValue params[2] = {VMValue(static_cast<const void *>(target)),
			                     VMValue(static_cast<const void *>(source))};
			VMReturn ret(&result);
			VMCall(kickbackOf, params, 2, &ret, 1);
			return result;
		};
		EXPECT_EQ(ask(body), gameinfo.defKickback) << "empty hands";
		// The kickback is a script field, so it is written through the address GetScriptVariable
		// returns. 250 is set by hand so that the answer can be traced to this weapon.
		AActor *pistol = Make("Pistol");
		player.ReadyWeapon = pistol;
		*static_cast<int32_t *>(pistol->GetScriptVariable(FName("Kickback"), nullptr)) = 250;
		EXPECT_EQ(ask(body), 250);
		EXPECT_EQ(ask(target), gameinfo.defKickback) << "a monster's hit";
		EXPECT_EQ(ask(nullptr), gameinfo.defKickback) << "no source";
		player.ReadyWeapon = nullptr;
		body->player = nullptr;
		player = saved;
	}

	TEST_F(ActorCore, PrintActorInfoListsFlagsStyleSpecialPositionPointersAndState)
	{
		EXPECT_NO_FATAL_FAILURE(PrintActorInfo(nullptr));
		AActor *a = Make("SpawnMonster");
		AActor *t = Make("SpawnFloater");
		a->target = t;
		// The last enemy is destroyed while the field still refers to it. The printout must show a
		// dash for it, and the field must read null afterwards.
		a->lastenemy = Make("SpawnItem");
		a->lastenemy->Destroy();
		a->SetTag("Grunt");
		a->special = 80; // ACS_Execute
		a->args[0] = 7;
		a->tid = 12;
		a->RenderStyle = LegacyRenderStyleTable[6];
		// Capturing starts after the setup, so that the header can be required at offset 0 of the
		// output.
		ObjTest::FCapture capture;
		PrintActorInfo(a);
		std::string out = capture.Take();
		// The header holds the actor's address, which differs from run to run, so the expected
		// text is formatted here.
		FString head;
		head.Format("Grunt @ %p has the following flags:\n   flags: 400000 COUNTKILL\n",
		            static_cast<void *>(a));
		EXPECT_EQ(out.find(head.GetText()), 0u) << out;
		for (const char *part :
		     {"\n   flags3: ", " ISMONSTER", "\n   flags9: ", "\nRender style = 6:Translucent, alpha ",
		      "\nSpecial+args: ACS_Execute(7, 0, 0, 0, 0)", "\nspecial1: 0, special2: 0.",
		      "\nTID: 12\nCoord= x: ", "Target: SpawnFloater\n", "Last enemy: -\n",
		      "State:SpawnMonster.0, Tics: "})
			EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
		EXPECT_EQ(a->lastenemy, nullptr);

		// A style that is none of the legacy ones.
		a->RenderStyle = FBlendStyle{9, 9, 9, 9};
		// Special 0 prints as None, but the arguments are still listed, so the 7 set earlier shows
		// up again.
		a->special = 0;
		PrintActorInfo(a);
		// Take also empties the capture, so this holds the second printout alone.
		out = capture.Take();
		EXPECT_NE(out.find("Render style = 19:Custom, alpha "), std::string::npos) << out;
		EXPECT_NE(out.find("Special+args: None(7, 0, 0, 0, 0)"), std::string::npos) << out;
	}

	TEST_F(ActorCore, GiveBodyHealsPlayersToTheirLimitAndOthersToTheirSpawnHealth)
	{
		AActor *body = Make("SpawnMonster");
		player_t &player = players[0];
		const player_t saved = player;
		body->player = &player;
		player.mo = body;
		player.playerstate = PST_LIVE;
		struct Case
		{
			int health, amount, max;
			bool given;
			int after;
		} cases[] = {
		    {50, -80, 0, true, 80},        // to 80% of the limit (GetMaxHealth 100)
		    {50, -40, 0, false, 50},       // already above 40%
		    {50, 0, 0, false, 50},         // nothing to give
		    {50, 30, 0, true, 80},         // skill factor 1 (no skills: at least 1 is given)
		    {90, 30, 0, true, 100},        // capped at the limit
		    {100, 30, 0, false, 100},      // at the limit
		    {150, 10, 200, true, 160},     // a larger maximum
		    {50, -100000, 0, true, 65536}, // the amount is clamped to 65536 percent
		};
		// A single skill with factor 1 is installed and selected, so the plain amounts in the
		// table arrive unscaled.
		SkillInfos.Clear();
		SkillInfo skill;
		skill.HealthFactor = 1.0;
		SkillInfos.Push(skill);
		spawntest::SetIntCVar("skill", 0);
		for (const Case &c : cases)
		{
			// Health is kept both in the player and in the body. Both start equal, and both are
			// checked after the heal.
			player.health = body->health = c.health;
			EXPECT_EQ(body->GiveBody(c.amount, c.max), c.given) << c.health << " " << c.amount;
			EXPECT_EQ(player.health, c.after) << c.health << " " << c.amount;
			EXPECT_EQ(body->health, c.given ? c.after : c.health) << c.health << " " << c.amount;
		}
		// Half the factor: a small heal still gives 1.
		SkillInfos[0].HealthFactor = 0.5;
		// With factor 0.5, an amount of 1 would scale to 0.5 but is raised to 1, giving 51. An
		// amount of 10 scales to 5, giving 56.
		player.health = body->health = 50;
		EXPECT_TRUE(body->GiveBody(1));
		EXPECT_EQ(player.health, 51);
		EXPECT_TRUE(body->GiveBody(10));
		EXPECT_EQ(player.health, 56);
		// Dead bodies and dead players get nothing.
		player.playerstate = PST_DEAD;
		// The body still has 56 health here, so the player's state alone refuses the heal. Below,
		// the player is alive and the body's zero health refuses it.
		EXPECT_FALSE(body->GiveBody(10));
		player.playerstate = PST_LIVE;
		body->health = 0;
		EXPECT_FALSE(body->GiveBody(10));
		body->player = nullptr;
		player = saved;

		// A monster heals to its spawn health and ignores the maximum; through the world's
		// service as the healing sectors call it.
		AActor *monster = Make("SpawnMonster");
		monster->health = 40;
		// A negative amount is a percentage to heal up to: 50% of the spawn health of 100 takes
		// the monster from 40 to 50. The next heal stops at 100 despite the maximum of 1000.
		EXPECT_TRUE(monster->GiveBody(-50, 1000));
		EXPECT_EQ(monster->health, 50);
		EXPECT_TRUE(monster->GiveBody(500, 1000));
		EXPECT_EQ(monster->health, 100);
		EXPECT_FALSE(monster->GiveBody(5));
	}

	TEST_F(ActorCore, PickupMessagesPrintForTheLocalViewOncePerTic)
	{
		GStringTable.InsertString(0, LANGID_Default, FName("TXT_TESTPICKUP"), FString("Picked up a thing."));
		GStringTable.UpdateLanguage("enu");
		// Counts crosshair flashes. It installs itself as the status bar service and uninstalls
		// itself when it goes out of scope, so the service never keeps a pointer to a dead local.
		struct FFlashes : FNullStatusBarService
		{
			int count = 0;
			FFlashes() { StatusBarService.Install(this); }
			~FFlashes() { StatusBarService.Install(nullptr); }
			void FlashCrosshair() override { count++; }
		} flashes;
		ObjTest::FCapture capture;
		// The tic is set by hand because a repeated message is dropped only within the same tic.
		Level.totaltime = 10;
		PrintPickupMessage(&Level, false, "Not ours");
		PrintPickupMessage(&Level, true, "");
		EXPECT_EQ(capture.Take(), "");
		PrintPickupMessage(&Level, true, "$TXT_TESTPICKUP");
		PrintPickupMessage(&Level, true, "$TXT_TESTPICKUP");
		EXPECT_EQ(capture.Take(), "Picked up a thing.\n");
		EXPECT_EQ(flashes.count, 1) << "each printed message flashes the crosshair";
		// The comparison is with the last message alone. Once "A clip" has come between, the
		// earlier text prints again although the tic is still 10.
		PrintPickupMessage(&Level, true, "A clip");
		PrintPickupMessage(&Level, true, "$TXT_TESTPICKUP");
		EXPECT_EQ(capture.Take(), "A clip\nPicked up a thing.\n");
		Level.totaltime = 11;
		PrintPickupMessage(&Level, true, "$TXT_TESTPICKUP");
		EXPECT_EQ(capture.Take(), "Picked up a thing.\n");
		// With merging turned off, the same text prints again in the same tic. The setting is
		// global, so it is reset before the check.
		gameinfo.nomergepickupmsg = true;
		PrintPickupMessage(&Level, true, "$TXT_TESTPICKUP");
		gameinfo.nomergepickupmsg = false;
		EXPECT_EQ(capture.Take(), "Picked up a thing.\n");
	}

	TEST_F(ActorCore, PoisonIsStoredReplacedOrAddedAndKeptFromTheInvulnerable)
	{
		AActor *victim = Make("SpawnMonster");
		AActor *dart = Make("SpawnItem");
		AActor *shooter = Make("SpawnMonster");
		const FName acid("Acid");
		victim->PoisonMobj(dart, shooter, 10, 5, 3, acid);
		// Without the additive flags a second dose replaces the first, even a weaker one: 10, 5
		// and 3 become 4, 2 and 6.
		victim->PoisonMobj(dart, shooter, 4, 2, 6, acid);
		EXPECT_EQ(victim->Poisoner, shooter);
		EXPECT_EQ(victim->PoisonDamageReceived, 4);
		EXPECT_EQ(victim->PoisonDurationReceived, 2);
		EXPECT_EQ(victim->PoisonPeriodReceived, 6);
		EXPECT_EQ(victim->PoisonDamageTypeReceived, acid);
		// The additive flags are read from the inflictor, not from the victim. The same dose again
		// now gives damage 4 + 4 = 8 and duration 2 + 2 = 4.
		dart->flags6 |= AF6_ADDITIVEPOISONDAMAGE | AF6_ADDITIVEPOISONDURATION;
		victim->PoisonMobj(dart, shooter, 4, 2, 6, acid);
		EXPECT_EQ(victim->PoisonDamageReceived, 8);
		EXPECT_EQ(victim->PoisonDurationReceived, 4);
		// Adding to the stored 8 would overflow, so the sum must stop at INT32_MAX instead of
		// wrapping to a negative number.
		victim->PoisonMobj(dart, shooter, INT32_MAX, INT32_MAX, 6, acid);
		EXPECT_EQ(victim->PoisonDamageReceived, INT32_MAX);

		// Invulnerable: only an always-poisoning inflictor, or one that foils invulnerability
		// on a non-player, gets through.
		AActor *god = Make("SpawnMonster");
		god->flags2 |= AF2_INVULNERABLE;
		// Clearing the flags also drops the additive ones, so later doses replace what is stored.
		dart->flags6 = 0;
		god->PoisonMobj(dart, shooter, 9, 9, 9, acid);
		EXPECT_EQ(god->PoisonDamageReceived, 0);
		dart->flags3 |= AF3_FOILINVUL;
		god->PoisonMobj(dart, shooter, 9, 9, 9, acid);
		EXPECT_EQ(god->PoisonDamageReceived, 9);
		// Linking a player turns the same actor into a player's body. The dose of 7 is refused
		// although the dart still foils invulnerability, so the stored 9 stays.
		god->player = &players[0];
		god->PoisonMobj(dart, shooter, 7, 9, 9, acid);
		EXPECT_EQ(god->PoisonDamageReceived, 9);
		dart->flags6 |= AF6_POISONALWAYS;
		god->PoisonMobj(dart, shooter, 7, 9, 9, acid);
		EXPECT_EQ(god->PoisonDamageReceived, 7);
		god->player = nullptr;
	}

	// The unknown-number message's own writer gives printf's text for every kind of coordinate.
	TEST(MapThingMessages, UnknownTypeTextMatchesTheGeneralFormatter)
	{
		// The rows cover a negative zero, values at and beyond the int range, a number with
		// hundreds of digits, and rounding. At one decimal 0.25 and -3.75 are exact ties, while
		// 0.05 is stored slightly above its tie and 0.15 slightly below.
		const struct
		{
			int ednum;
			double x, y;
		} cases[] = {{3004, 352, 224},
		             {-5, -1024, 0},
		             {2014, -0.0, 7},
		             {9999, 0.25, -3.75},
		             {1, 2147483647.0, -2147483647.0},
		             {32767, -2147483648.0, 4e9},
		             {7, 1e300, -1e-300},
		             {8, 0.05, 0.15}};
		for (const auto &c : cases)
		{
			ObjTest::FCapture capture;
			PrintUnknownMapThingType(c.ednum, c.x, c.y);
			FString expected;
			// The expected text comes from the general formatter rather than a literal, so the two
			// writers are held to each other.
			expected.Format("Unknown type %i at (%.1f, %.1f)\n", c.ednum, c.x, c.y);
			EXPECT_EQ(capture.Take(), expected.GetText()) << c.x << " " << c.y;
		}
	}
} // namespace
