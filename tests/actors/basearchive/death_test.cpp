// Death: the state a killed actor enters (plain, typed, extreme, frozen), the kill and frag
// counts with the first-tic rule and the multi-kill window, the obituary's message chain, the
// gendered message codes, and the kill and remove commands.
#include <gtest/gtest.h>

#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "damagetest.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "maptest_helpers.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/stringtable.h"

EXTERN_CVAR(Bool, addrocketexplosion);

namespace
{
	using damagetest::FDamageTest;
	using Death = FDamageTest;

	// The first state of a label: the death sequences' tics are jittered, so the state is what
	// identifies them.
	TEST_F(Death, ExtremeTypedAndIceDeathStates)
	{
		// A hit of 100 brings the target to 0, an ordinary death, while 250 brings it to -150,
		// past its gib limit. A type without a matching death state, such as Bogus, falls back to
		// the extreme or plain death and resets the stored type to None. HurtPlain has no extreme
		// death, so even the Extreme type ends in the plain one.
		struct
		{
			const char *cls;
			int damage;
			const char *mod;
			const char *state;
			const char *typeAfter;
			double height;
		} cases[] = {
		    {"HurtTarget", 100, "None", "Death", "None", 14},
		    {"HurtTarget", 250, "None", "Death.Extreme", "None", 14},
		    {"HurtTarget", 100, "Fire", "Death.Fire", "Fire", 14},
		    {"HurtTarget", 250, "Bogus", "Death.Extreme", "None", 14},
		    {"HurtTarget", 100, "Bogus", "Death", "None", 14},
		    // The base actor's freeze death stands the statue at its living height.
		    {"HurtTarget", 100, "Ice", "GenericFreezeDeath", "Ice", 56},
		    {"HurtFreezer", 100, "Ice", "GenericFreezeDeath", "Ice", 14},
		    {"HurtPlain", 100, "Extreme", "Death", "None", 14},
		    {"HurtTarget", 100, "Extreme", "Death.Extreme", "None", 14},
		};
		for (const auto &c : cases)
		{
			AActor *a = Spawn(c.cls);
			// The level's counter keeps growing over the cases, so each one compares against the
			// value just before its own kill.
			const int killed = Level->killed_monsters;
			a->DamageMobj(nullptr, nullptr, c.damage, FName(c.mod));
			EXPECT_EQ(a->curstate, State(a, c.state)) << c.cls << " " << c.damage << " " << c.mod;
			EXPECT_EQ(a->DamageType, FName(c.typeAfter)) << c.cls << " " << c.mod;
			EXPECT_TRUE(a->flags6 & AF6_KILLED);
			EXPECT_TRUE(a->flags & AF1_CORPSE);
			EXPECT_EQ(bool(a->flags & AF1_SHOOTABLE), bool(a->flags & AF1_ICECORPSE))
			    << "only a statue is hit";
			// The living height is 56, so an ordinary corpse is 14 high.
			EXPECT_DOUBLE_EQ(a->Height, c.height) << "a quarter of the living height, or a statue's whole";
			EXPECT_GE(a->tics, 1);
			EXPECT_EQ(Level->killed_monsters, killed + ((a->flags & AF1_COUNTKILL) ? 1 : 0));
			if (FName(c.state) == FName("Death.Extreme"))
			{
				// This holds for the Extreme type too, where 100 damage alone would leave the
				// health at 0: the death itself pushes the health just under the limit of -100.
				EXPECT_LE(a->health, -101) << "below the gib health";
			}
		}
	}

	// A class's GibHealth is how far under zero a death turns extreme, whichever sign it is given
	// with; without one the spawn health is.
	TEST_F(Death, AClassesGibHealthSetsHowDeepADeathTurnsExtreme)
	{
		// All of these start with 100 health. For the shallow limit of -20, 110 damage ends at -10
		// and stays plain, while 125 ends at -25 and turns extreme. For the deep limit of -300,
		// 250 ends at -150 and 450 at -350.
		struct
		{
			const char *cls;
			int damage;
			const char *state;
			int gibHealth;
		} cases[] = {
		    {"HurtShallowGib", 110, "Death", -20},      {"HurtShallowGib", 125, "Death.Extreme", -20},
		    {"HurtDeepGib", 250, "Death", -300},        {"HurtDeepGib", 450, "Death.Extreme", -300},
		    {"HurtTarget", 250, "Death.Extreme", -100},
		};
		for (const auto &c : cases)
		{
			AActor *a = Spawn(c.cls);
			EXPECT_EQ(a->GetGibHealth(), c.gibHealth) << c.cls;
			a->DamageMobj(nullptr, nullptr, c.damage, NAME_None);
			EXPECT_EQ(a->curstate, State(a, c.state)) << c.cls << " " << c.damage;
		}
	}

	// A DeHackEd patch that turns the generic freeze off sends an ice death to the plain one.
	TEST_F(Death, NoAutofreezeLeavesTheGenericFreezeDeathUnused)
	{
		// The patch settings are global, so the switch is on only around the one hit and off again
		// before the checks. The same class and hit give the generic freeze in the table above.
		deh.NoAutofreeze = 1;
		AActor *a = Spawn("HurtFreezer");
		a->DamageMobj(nullptr, nullptr, 100, FName("Ice"));
		deh.NoAutofreeze = 0;
		EXPECT_EQ(a->curstate, State(a, "Death"));
		EXPECT_EQ(a->DamageType, NAME_None);
	}

	// An exploding DeHackEd-style missile takes the patch's explosion style and alpha, or the
	// game's own translucency when no patch set one.
	TEST_F(Death, ADehackedExplosionTakesThePatchsStyleAndAlpha)
	{
		// 255 stands for no patched style, while 3 selects that entry of the legacy style table.
		for (int style : {255, 3})
		{
			SCOPED_TRACE(style);
			deh.ExplosionStyle = uint8_t(style);
			// The alpha is set in both rounds, so the round with 255 also shows that a patched
			// alpha is ignored when there is no patched style.
			deh.ExplosionAlpha = 0.25;
			AActor *missile = Spawn("HurtPlain");
			missile->flags |= AF1_MISSILE;
			missile->flags5 |= AF5_DEHEXPLOSION;
			missile->ExplodeMissile(nullptr, nullptr);
			// The explosion may not remove the missile, because its style and alpha are read from
			// it below.
			ASSERT_FALSE(missile->IsDestroyed());
			if (style == 255)
			{
				// The expected alpha depends on the player's setting for additive explosions, so
				// it is looked up here and not assumed.
				EXPECT_EQ(missile->Alpha, *addrocketexplosion ? 1 : 0.6666);
			}
			else
			{
				EXPECT_EQ(missile->RenderStyle, LegacyRenderStyleTable[3]);
				EXPECT_EQ(missile->Alpha, 0.25);
			}
		}
		// Both patch values are global and go back to the unpatched state for the tests that
		// follow.
		deh.ExplosionStyle = 255;
		deh.ExplosionAlpha = 2.0 / 3.0;
	}

	TEST_F(Death, NoFragsInTheFirstTicOfALevel)
	{
		spawntest::SetGame(3, true, true);
		AActor *killer = Pawn(0);
		// The same kill is made twice on a fresh victim, once on map tic 0 and once on tic 1. Only
		// the second counts, so the total ends at 1 and not 2.
		for (int maptime : {0, 1})
		{
			Level->maptime = maptime;
			AActor *victim = Pawn(1, 300, 300);
			victim->DamageMobj(killer, killer, 1000, NAME_None);
			EXPECT_EQ(players[1].playerstate, PST_DEAD);
			EXPECT_EQ(players[0].frags[1], maptime == 0 ? 0 : 1) << maptime;
		}
		EXPECT_EQ(players[0].fragcount, 1);
		// The game mode is shared with other tests, so both switches are turned off again.
		spawntest::SetGame(3, false, false);
	}

	TEST_F(Death, MultiKillsChainWithin105Tics)
	{
		// The window includes its last tic: a second kill at 205 after one at 100 makes a double,
		// while one at 206 starts again at 1.
		spawntest::SetGame(3, true, true);
		struct
		{
			int gap, count;
		} cases[] = {{105, 2}, {106, 1}};
		for (const auto &c : cases)
		{
			damagetest::ResetPlayers();
			AActor *killer = Pawn(0);
			Level->time = 100;
			Pawn(1, 300, 300)->DamageMobj(killer, killer, 1000, NAME_None);
			EXPECT_EQ(players[0].multicount, 1);
			Level->time = 100 + c.gap;
			// The second victim is another player, because player 1 is already dead by now.
			Pawn(2, 400, 300)->DamageMobj(killer, killer, 1000, NAME_None);
			EXPECT_EQ(players[0].multicount, c.count) << c.gap;
			// The time of the last kill moves on whether or not the chain continued, so the window
			// runs from the newest kill.
			EXPECT_EQ(players[0].lastkilltime, 100 + c.gap);
		}
		spawntest::SetGame(3, false, false);
	}

	// The deathmatch texts fade on the status bar: a multi-kill low in colour 6 under "MKIL", a
	// spree high in colour 9 under "KSPR", each with its names filled in.
	TEST_F(Death, SpreeAndMultiKillTextsFadeOnTheStatusBar)
	{
		// The recorder installs itself as the status bar when built and removes itself when
		// destroyed. A failed ASSERT that leaves the test early therefore cannot leave the service
		// pointing at a dead object.
		struct FRecordedMessages : FNullStatusBarService
		{
			struct FShown
			{
				FHudMessageRecord message;
				uint32_t id;
			};
			std::vector<FShown> shown;
			FRecordedMessages() { StatusBarService.Install(this); }
			~FRecordedMessages() { StatusBarService.Install(nullptr); }
			void AttachHudMessage(const FHudMessageRecord &m, uint32_t id, int layer) override
			{
				EXPECT_EQ(layer, 0);
				// The message arrives by reference, so a copy is kept for checking after the call
				// has returned.
				shown.push_back({m, id});
			}
		} messages;
		auto text = [](const char *name, const char *value)
		{ GStringTable.InsertString(0, LANGID_Default, FName(name), FString(value)); };
		text("MULTI2", "Double kill by %k!");
		text("SPREE5", "%k is on a killing spree!");
		// The language is refreshed after the inserts so that the lookups find the new texts.
		GStringTable.UpdateLanguage("enu");
		spawntest::SetGame(3, true, true);
		AActor *killer = Pawn(0);
		// The text is shown only to a view that watches the killer, so the camera has to be set by
		// hand.
		players[0].camera = killer;
		players[0].UserName = "Ann";
		Level->time = 100;
		Pawn(1, 300, 300)->DamageMobj(killer, killer, 1000, NAME_None);
		EXPECT_TRUE(messages.shown.empty()) << "one kill is neither";
		Level->time = 150;
		Pawn(2, 400, 300)->DamageMobj(killer, killer, 1000, NAME_None);
		// The size is asserted first, because the next lines read element 0.
		ASSERT_EQ(messages.shown.size(), 1u);
		const FHudMessageRecord &multi = messages.shown[0].message;
		// The id is four letters packed with the lowest byte first: 4D 4B 49 4C reads MKIL.
		EXPECT_EQ(messages.shown[0].id, 0x4C494B4Du);
		EXPECT_STREQ(multi.Text.GetText(), "Double kill by Ann!");
		EXPECT_EQ(multi.Kind, int(FHudMessageRecord::FadeOut));
		EXPECT_EQ(multi.Color, 6);
		EXPECT_EQ(multi.X, 1.5);
		EXPECT_EQ(multi.Y, 0.8);
		EXPECT_EQ(multi.HoldTime, 3);
		EXPECT_EQ(multi.FadeOutTime, 0.5);

		// This also ends the use of multi, which refers into the vector being cleared.
		messages.shown.clear();
		// With four kills already counted, the next one is the fifth and picks the SPREE5 text.
		players[0].spreecount = 4;
		Level->time = 1000; // past the multi-kill window
		Pawn(3, 500, 300)->DamageMobj(killer, killer, 1000, NAME_None);
		ASSERT_EQ(messages.shown.size(), 1u);
		// Packed the same way, 4B 53 50 52 reads KSPR.
		EXPECT_EQ(messages.shown[0].id, 0x5250534Bu);
		EXPECT_STREQ(messages.shown[0].message.Text.GetText(), "Ann is on a killing spree!");
		EXPECT_EQ(messages.shown[0].message.Color, 9);
		EXPECT_EQ(messages.shown[0].message.Y, 0.2);
		spawntest::SetGame(3, false, false);
	}

	// A multi-kill's text goes to the screen that watches the killer, which is not always the
	// console player's own body: a spectating camera on another player shows that player's.
	TEST_F(Death, MultiKillTextsFollowTheLocalView)
	{
		struct FCountedMessages : FNullStatusBarService
		{
			int multis = 0;
			FCountedMessages() { StatusBarService.Install(this); }
			~FCountedMessages() { StatusBarService.Install(nullptr); }
			void AttachHudMessage(const FHudMessageRecord &, uint32_t id, int) override
			{
				if (id == 0x4C494B4Du) multis++;
			}
		};
		spawntest::SetGame(3, true, true);
		// The text appears exactly when killer and watched player are the same, whichever of the
		// two it is.
		struct
		{
			int killer, watched, shown;
		} cases[] = {{0, 0, 1}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}};
		for (const auto &c : cases)
		{
			// Built inside the loop, so each case counts from zero and the service is released
			// before the next one is installed.
			FCountedMessages messages;
			damagetest::ResetPlayers();
			AActor *bodies[2] = {Pawn(0, 100, 100), Pawn(1, 600, 100)};
			players[0].camera = bodies[c.watched];
			AActor *killer = bodies[c.killer];
			Level->time = 100;
			Pawn(2, 300, 300)->DamageMobj(killer, killer, 1000, NAME_None);
			Level->time = 120;
			Pawn(3, 400, 300)->DamageMobj(killer, killer, 1000, NAME_None);
			// The count itself rises in all four cases; the view decides only whether the text is
			// shown.
			EXPECT_EQ(players[c.killer].multicount, 2);
			EXPECT_EQ(messages.multis, c.shown) << "killer " << c.killer << ", watched " << c.watched;
		}
		spawntest::SetGame(3, false, false);
	}

	TEST_F(Death, GenderedMessageCodes)
	{
		// Genders outside 0 to 3 are clamped to the nearest end, so 9 reads as 3 and -4 as 0. An
		// unknown code or a lone percent sign is copied as it stands. In %%o the first sign is
		// copied and %o is then replaced, giving %Ann. A null name leaves its code in the text.
		struct
		{
			const char *text;
			int gender;
			const char *victim, *killer;
			const char *out;
		} cases[] = {
		    {"%o was hit by %k", 0, "Ann", "Bob", "Ann was hit by Bob"},
		    {"%g %h %p %s %r", 0, "", "", "he him his his he's"},
		    {"%g %h %p %s %r", 1, "", "", "she her her hers she's"},
		    {"%g %h %p %s %r", 2, "", "", "they them their theirs they're"},
		    {"%g %h %p %s %r", 3, "", "", "it it its its it's"},
		    {"%g", 9, "", "", "it"},
		    {"%g", -4, "", "", "he"},
		    {"100%", 0, "", "", "100%"},
		    {"%x and %%o", 0, "Ann", "", "%x and %Ann"},
		    {"%k left", 0, "Ann", nullptr, "%k left"},
		};
		for (const auto &c : cases)
		{
			FString out;
			FormatGenderedMessage(c.text, out, c.gender, c.victim, c.killer);
			EXPECT_STREQ(out.GetText(), c.out) << c.text;
		}
	}

	// The message of each step of the chain, taken away one after the other down to nothing.
	TEST_F(Death, ObituaryChainEndsAtTheDefault)
	{
		// Keys are built from the attacker's class, with the damage type added for a text that
		// applies to that type only.
		auto text = [](const char *key, const char *value)
		{ GStringTable.InsertString(0, LANGID_Default, FName(key), FString(value)); };
		text("OB_DEFAULT", "%o is gone.");
		text("OB_KILLEDSELF", "%o slipped.");
		text("OB_CRUSH", "%o is flat.");
		text("Obituary_HurtTarget", "%o met a target.");
		text("Obituary_HurtPlain_Fire", "%o was burnt by a plain.");
		GStringTable.UpdateLanguage("enu");
		players[0].UserName = "Ann";
		AActor *pawn = Pawn(0);
		AActor *target = Spawn("HurtTarget", 300, 300);
		AActor *plain = Spawn("HurtPlain", 400, 300);
		// HurtPlain has a text for fire alone, so its plain hit falls through to the default. An
		// attacker who is the victim takes the self-kill text, and with no attacker the damage
		// type decides.
		struct
		{
			AActor *attacker;
			const char *mod;
			const char *out;
		} cases[] = {
		    {pawn, "None", "Ann slipped.\n"},
		    {target, "None", "Ann met a target.\n"},
		    {plain, "Fire", "Ann was burnt by a plain.\n"},
		    {plain, "None", "Ann is gone.\n"},
		    {nullptr, "Crush", "Ann is flat.\n"},
		    {nullptr, "None", "Ann is gone.\n"},
		};
		for (const auto &c : cases)
		{
			maptest::PrintCapture capture;
			AActor::PrintObituary(pawn, nullptr, c.attacker, 0, FName(c.mod));
			EXPECT_EQ(capture.Output(), c.out) << c.mod;
		}
		// A script obituary of the attacker's class.
		*static_cast<FString *>(plain->GetScriptVariable(FName("Obituary"), nullptr)) = "%o met %p end.";
		{
			maptest::PrintCapture capture;
			// The same call printed the default text in the table above, so the script field comes
			// before it. %p becomes his.
			AActor::PrintObituary(pawn, nullptr, plain, 0, NAME_None);
			EXPECT_EQ(capture.Output(), "Ann met his end.\n");
		}
		// Not for a voodoo doll.
		AActor *doll = Spawn("PlayerPawn", 200, 400);
		// The doll shares the player, but the player's own body is still the pawn, so nothing is
		// printed.
		doll->player = &players[0];
		{
			maptest::PrintCapture capture;
			AActor::PrintObituary(doll, nullptr, target, 0, NAME_None);
			EXPECT_EQ(capture.Output(), "");
		}
		// With the default gone the chain has no last step, and an unmatched death must print
		// nothing at all.
		GStringTable.DeleteString(LANGID_Default, FName("OB_DEFAULT"));
		{
			maptest::PrintCapture capture;
			AActor::PrintObituary(pawn, nullptr, nullptr, 0, NAME_None);
			EXPECT_EQ(capture.Output(), "") << "nothing to say";
		}
		// The string table is global, so the other inserted texts are taken out for later tests.
		for (const char *key :
		     {"OB_KILLEDSELF", "OB_CRUSH", "Obituary_HurtTarget", "Obituary_HurtPlain_Fire"})
			GStringTable.DeleteString(LANGID_Default, FName(key));
	}

	class FRecordingNet : public FNetCommandService
	{
	public:
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			// The bytes are copied into a vector of their own, as the buffer belongs to the
			// caller.
			Commands.emplace_back(bytes, bytes + length);
		}
		std::vector<std::vector<uint8_t>> Commands;
	};

	TEST_F(Death, KillAndRemoveSendTheirNetCommands)
	{
		FRecordingNet net;
		NetCommandService.Install(&net);
		// The line repeats the command's name because it is parsed whole, with the name as the
		// first argument. A failed ASSERT inside the lambda leaves only the lambda.
		auto run = [](const char *name, const char *line)
		{
			FConsoleCommand *cmd = FindConsoleCommand(name);
			ASSERT_NE(cmd, nullptr);
			FCommandLine argv(line);
			cmd->Run(argv, 0);
		};
		run("kill", "kill");
		run("kill", "kill monsters");
		run("kill", "kill baddies");
		run("kill", "kill HurtTarget");
		run("remove", "remove HurtPlain");
		// All five commands must be present before they are read by index.
		ASSERT_EQ(net.Commands.size(), 5u);
		EXPECT_EQ(net.Commands[0], std::vector<uint8_t>({15}));
		EXPECT_EQ(net.Commands[1], std::vector<uint8_t>({10, 19}));
		EXPECT_EQ(net.Commands[2], std::vector<uint8_t>({10, 53}));
		EXPECT_EQ(net.Commands[3][0], 50);
		// The class name follows the first byte and carries its own terminating zero, which this
		// string comparison relies on.
		EXPECT_STREQ(reinterpret_cast<const char *>(&net.Commands[3][1]), "HurtTarget");
		EXPECT_EQ(net.Commands[4][0], 68);
		{
			maptest::PrintCapture capture;
			run("remove", "remove");
			EXPECT_EQ(capture.Output(), "Usage: remove <actor class name>\n");
		}
		// Without a class name the command printed its usage and sent nothing, so the count has
		// not moved.
		EXPECT_EQ(net.Commands.size(), 5u);
		// The recorder lives on this test's stack, so the service must let go of it before the
		// function ends.
		NetCommandService.Install(nullptr);
	}
} // namespace
