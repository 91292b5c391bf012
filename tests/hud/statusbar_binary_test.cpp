// The status bar in the tarvex program: add-on bars on the script API compile with no message,
// GAMEINFO's status bar class is the bar a map gets (and an unknown one is reported once), an
// add-on SBARINFO on Doom's, Heretic's or Hexen's base loads and runs, and the bar's and the chat
// line's console commands are there, and a bar's hooks over the centred message and the notify
// lines reach it. The centred message takes its colour from the range-checked colour settings,
// and hiding the HUD clears the console and the menus off the view.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

#include <fstream>

#include "framegate.h"
#include "modrun.h"
#include "programshots.h"
#include "privateserver.h"
#include "savedlevel.h"
#include "skipunlessci.h"

namespace
{
	// A bar deriving from Doom's that draws its own main bar, and a full-screen HUD on the base
	// class that calls the helpers add-on HUDs rely on.
	const char *const AddonBars = R"(version "4.13"
class FixtureDoomBar : DoomStatusBar
{
	override void Init()
	{
		Super.Init();
		Console.Printf("fixture bar ready");
	}

	override void DrawMainBar(double TicFrac)
	{
		Super.DrawMainBar(TicFrac);
		DrawImage("STBAR", (0, 168), DI_ITEM_OFFSETS, 0.5);
	}

	override int GetProtrusion(double scaleRatio) const
	{
		return scaleRatio > 0.5 ? 10 : 0;
	}
}

class FixtureHud : BaseStatusBar
{
	HUDFont mFont;
	LinearValueInterpolator mHealth;
	DynamicValueInterpolator mArmor;
	InventoryBarState mBar;

	override void Init()
	{
		Super.Init();
		SetSize(0, 320, 200);
		mFont = HUDFont.Create(SmallFont, SmallFont.GetCharWidth("0"), Mono_CellCenter, 1, 1);
		mHealth = LinearValueInterpolator.Create(100, 2);
		mArmor = DynamicValueInterpolator.Create(0, 0.25, 1, 8);
		mBar = InventoryBarState.Create();
	}

	override void Tick()
	{
		Super.Tick();
		mHealth.Update(CPlayer.health);
		mArmor.Update(GetArmorAmount());
	}

	override void Draw(int state, double TicFrac)
	{
		Super.Draw(state, TicFrac);
		if (state != HUD_Fullscreen) return;
		BeginHUD(0.8);
		Inventory a1, a2;
		int n1, n2;
		[a1, a2, n1, n2] = GetCurrentAmmo();
		DrawString(mFont, FormatNumber(mHealth.GetValue(), 3, 3, FNF_FILLZEROS), (4, -20), DI_TEXT_ALIGN_LEFT,
		           Font.CR_GREEN);
		DrawString(mFont, FormatNumber(n1) .. "/" .. FormatNumber(GetMaxAmount("Clip")), (-4, -20),
		           DI_TEXT_ALIGN_RIGHT | DI_NOSHADOW);
		DrawString(mFont, GetArmorSavePercent() .. "%", (0, -30), DI_SCREEN_CENTER_BOTTOM | DI_TEXT_ALIGN_CENTER,
		           Font.CR_UNTRANSLATED, 1., 100);
		Fill(0x80000000, 0, -40, 60, 20, DI_SCREEN_LEFT_BOTTOM);
		SetClipRect(0, -40, 30, 20, DI_SCREEN_LEFT_BOTTOM);
		DrawTexture(GetMugShot(5), (40, -2), DI_ITEM_CENTER_BOTTOM);
		ClearClipRect();
		if (a1 != null) DrawInventoryIcon(a1, (-60, -4), DI_ITEM_OFFSETS, 1., (16, 16));
		TextureID icon;
		bool scaled;
		[icon, scaled] = GetInventoryIcon(Inventory(CPlayer.ReadyWeapon), DI_SKIPICON);
		DrawTexture(icon, (-80, -4), DI_SCREEN_RIGHT_BOTTOM | DI_ITEM_RIGHT_BOTTOM | DI_MIRROR);
		if (CheckInventory("BlueCard")) DrawImage("STKEYS0", (-10, 10), DI_SCREEN_RIGHT_TOP);
		if (CheckWeaponSelected("Pistol")) DrawImage("PISTA0", (-100, -4), DI_SCREEN_RIGHT_BOTTOM, 0.5);
		DrawInventoryBar(mBar, (0, -30), 7, DI_SCREEN_CENTER_BOTTOM | DI_DIMDEPLETED | DI_ARTIFLASH, 0.5);
		if (isInventoryBarVisible()) return;
		DrawBar("STTNUM1", "STTNUM0", mArmor.GetValue(), 200, (100, -20), 0, SHADER_HORZ, DI_SCREEN_LEFT_BOTTOM);
		DrawImageRotated("STFGOD0", (0, 0), DI_SCREEN_CENTER, 45, 0.5, (2, 2));
		Vector2 scale = GetHUDScale();
		double x, y, w, h;
		[x, y, w, h] = TransformRect(0, 0, 10, 10, DI_SCREEN_CENTER);
		Screen.DrawFrame(int(x), int(y), int(w), int(h));
	}
}
)";

	TEST_F(FModRunTest, AddonBarsOnTheScriptApiCompileWithNoMessage)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", AddonBars);
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("arning"), std::string::npos) << r.Output;
	}

	TEST_F(FModRunTest, GameInfoStatusBarClassIsTheBarOfTheMap)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", AddonBars);
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixtureDoomBar\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(r.Output.find("fixture bar ready"), std::string::npos) << r.Output;
	}

	TEST_F(FModRunTest, AnUnknownStatusBarClassIsReportedOnceAndDoomsBarStands)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"NoSuchBar\"\n}\n");
		std::ofstream(Home / "run.cfg") << "showpop\nwait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		const std::string message = "Unknown status bar class \"NoSuchBar\"";
		const size_t first = r.Output.find(message);
		EXPECT_NE(first, std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find(message, first + 1), std::string::npos) << "once";
		EXPECT_NE(r.Output.find("Usage: showpop <popnumber>"), std::string::npos) << r.Output;
	}

	// A bar that names whom it is attached to, and a driver that kills the second player (a bot)
	// and has it reborn a little later.
	const char *const SpyMod = R"(version "4.13"
class SpyBar : DoomStatusBar
{
	override void AttachToPlayer(PlayerInfo player)
	{
		Super.AttachToPlayer(player);
		Console.Printf("spybar attached %d", player.mo != null ? player.mo.PlayerNumber() : -1);
	}
}
class SpyDriver : EventHandler
{
	override void WorldTick()
	{
		let p = players[1];
		if (!playeringame[1] || p.mo == null) return;
		if (level.maptime == 60 && p.mo.health > 0) p.mo.DamageMobj(null, null, 1000, 'None');
		if (level.maptime == 80 && p.playerstate == PlayerPawn.PST_DEAD)
		{
			Console.Printf("spydriver reborn");
			p.playerstate = PlayerPawn.PST_REBORN;
		}
	}
}
)";

	// The bar follows the new body of a spied player who is reborn, and stays with the console
	// player's when the reborn one is not watched.
	// An ACS global number outside 0 to 63 stops the script that asked for it, and the console
	// names the function it asked from.
	TEST_F(FModRunTest, AnACSGlobalOutOfRangeAbortsTheScriptThatAskedForIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", "version \"4.13\"\nclass GlobalAsker : EventHandler { override void UiTick() { "
		                 "Console.Printf(\"global %d\", BaseStatusBar.GetGlobalACSValue(64)); } }\n");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"GlobalAsker\" }\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(r.Output.find("VM execution aborted: Out of bounds memory access in ACS VM"),
		          std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("Called from GlobalAsker.UiTick"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("global "), std::string::npos) << r.Output;
	}

	TEST_F(FModRunTest, ABarShowingASpiedPlayerIsAttachedToItsNewBody)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", SpyMod);
		Write("MAPINFO",
		      "gameinfo\n{\n\tstatusbarclass = \"SpyBar\"\n\tAddEventHandlers = \"SpyDriver\"\n}\n");
		std::filesystem::create_directories(Home / ".config/tarvex");
		std::ofstream(Home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
		for (const bool spy : {true, false})
		{
			std::ofstream(Home / "run.cfg")
			    << "wait 3; addbot; wait 30; " << (spy ? "spynext; " : "") << "wait 100; quit\n";
			const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
			const size_t reborn = r.Output.find("spydriver reborn");
			ASSERT_NE(reborn, std::string::npos) << r.Output;
			const size_t after = r.Output.find("spybar attached", reborn);
			if (spy)
			{
				ASSERT_NE(after, std::string::npos) << r.Output;
				EXPECT_EQ(r.Output.compare(after, 17, "spybar attached 1"), 0) << r.Output;
			}
			else
			{
				EXPECT_EQ(after, std::string::npos) << r.Output;
				EXPECT_EQ(r.Output.find("spybar attached 1"), std::string::npos) << r.Output;
			}
		}
	}

	TEST_F(FModRunTest, AnSBarInfoOnDoomsBaseLoadsAndRunsItsBar)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("SBARINFO", "base Doom;\nstatusbar fullscreen, fullscreenoffsets\n{\n"
		                  "\tdrawnumber 3, HUDFont_Doom, untranslated, health, 40, -20;\n"
		                  "\tdrawswitchableimage keyslot 1 && 4, \"nullimage\", \"STKEYS0\", \"STKEYS3\", "
		                  "\"STKEYS6\", 10, -40;\n"
		                  "\tdrawkeybar 6, vertical, reverse, auto, -20, 10, 0, 3, auto;\n}\n");
		std::ofstream(Home / "run.cfg") << "togglescoreboard\nshowpop 1\nwait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(r.Output.find("ParseSBarInfo: Loading custom status bar definition."), std::string::npos)
		    << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << r.Output;
	}

	// A batch ("-errorlog") start-up keeps its progress lines quiet, the SBARINFO loading line
	// among them, while the add-on's bar still loads.
	TEST_F(FModRunTest, ABatchStartUpLoadsAnSBarInfoWithoutItsLoadingLine)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("SBARINFO", "base Doom;\nstatusbar fullscreen, fullscreenoffsets\n{\n"
		                  "\tdrawnumber 3, HUDFont_Doom, untranslated, health, 40, -20;\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 5; screenblocks 11; wait 5; quit\n";
		const std::string log = (Home / "batch.log").string();
		const testsupport::FCommandResult r =
		    Run("-nosound -errorlog '" + log + "' +map MAP01 -exec run.cfg");
		std::ifstream in(log);
		const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		ASSERT_NE(logged.find("Command line: "), std::string::npos) << r.Output << logged;
		EXPECT_EQ(r.Output.find("ParseSBarInfo:"), std::string::npos) << r.Output;
		EXPECT_EQ(logged.find("ParseSBarInfo:"), std::string::npos) << logged;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << r.Output;
	}

	// The base archive carries Heretic's and Hexen's standard bars, so an add-on may build on
	// them in any game: they load, and the map draws them on the bar and on the full screen.
	TEST_F(FModRunTest, AnSBarInfoOnHereticsOrHexensBaseLoadsAndRunsItsBars)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *game : {"Heretic", "Hexen"})
		{
			Write("SBARINFO", std::string("base ") + game + ";\n");
			std::ofstream(Home / "run.cfg") << "wait 5; screenblocks 11; wait 5; quit\n";
			const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
			EXPECT_EQ(r.Status, 0) << game << "\n" << r.Output;
			EXPECT_EQ(r.Output.find("not found"), std::string::npos) << game << "\n" << r.Output;
			EXPECT_EQ(r.Output.find("rror"), std::string::npos) << game << "\n" << r.Output;
			EXPECT_EQ(r.Output.find("Unknown"), std::string::npos) << game << "\n" << r.Output;
			EXPECT_EQ(r.Output.find("not a "), std::string::npos) << game << "\n" << r.Output;
		}
	}

	// GAMEINFO's alternative HUD class must be an AltHud; another name is reported and the base
	// archive's own HUD stands in, shown with hud_althud on the full screen.
	TEST_F(FModRunTest, AnUnknownAlternativeHudClassIsReportedAndTheOwnHudStands)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "gameinfo\n{\n\talthudclass = \"NoSuchHud\"\n}\n");
		std::ofstream(Home / "run.cfg") << "hud_althud 1\nscreenblocks 11\nwait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(r.Output.find("Unknown alternative HUD class \"NoSuchHud\""), std::string::npos)
		    << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	}

	// The hooks a bar has over the engine's texts: the centred message is offered to the bar
	// first (a bar that takes it leaves nothing to show) and the notify lines' flush at a new game
	// reaches it. The notify and chat hooks only run with a screen; here they compile as add-ons
	// write them, print levels by name.
	TEST_F(FModRunTest, ABarTakesTheCentredMessageAndHearsTheNotifyLinesFlushed)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FixtureHookBar : DoomStatusBar
{
	int ticks;
	override bool ProcessNotify(EPrintLevel printlevel, String outline)
	{
		return outline.IndexOf("fixture") >= 0;
	}
	override void FlushNotify()
	{
		Console.PrintfEx(PRINT_HIGH | PRINT_NONOTIFY, "fixture heard the flush");
	}
	override bool ProcessMidPrint(Font fnt, String msg, bool bold)
	{
		if (msg != "fixture words") return false;
		Console.PrintfEx(PRINT_HIGH | PRINT_NONOTIFY, "fixture took \"%s\" bold %d", msg, bold);
		return true;
	}
	override bool DrawChat(String txt)
	{
		return txt.Length() > 0;
	}
	override void Tick()
	{
		Super.Tick();
		if (++ticks == 3) Console.MidPrint(null, "fixture words", true);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixtureHookBar\"\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture heard the flush"), std::string::npos) << r.Output;
		const size_t took = r.Output.find("fixture took \"fixture words\" bold 1");
		EXPECT_NE(took, std::string::npos) << r.Output;
		// Taken, the message goes no further: the engine's console copy of it never comes.
		EXPECT_EQ(r.Output.find("\nfixture words\n"), std::string::npos) << r.Output;
	}

	// The crosshair's health colour is the share of the health the player's class starts with: a
	// class that starts at 50 of a most of 100 shows a whole share (green in the four-band mode),
	// not half of its most (yellow).
	TEST_F(FModRunTest, TheCrosshairsHealthIsAShareOfTheHealthTheClassStartsWith)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", "version \"4.13\"\nclass HalfHealthPlayer : DoomPlayer { Default { Health 50; "
		                 "Player.MaxHealth 100; } }\n");
		Write("MAPINFO", "gameinfo { PlayerClasses = \"HalfHealthPlayer\" }\n");
		testsupport::FCommandResult r;
		int w = 0;
		const std::vector<uint8_t> shot = testsupport::HardwareShot(
		    Home, "mod", "wait 5", "-nomonsters +crosshair 1 +crosshairhealth 1 +crosshairscale 0", r, &w);
		ASSERT_GT(w, 0) << r.Output;
		const int h = int(shot.size() / 3 / size_t(w));
		int green = 0, other = 0;
		for (int y = h / 2 - 12; y < h / 2 + 12; y++)
			for (int x = w / 2 - 12; x < w / 2 + 12; x++)
			{
				const uint8_t *p = &shot[(size_t(y) * size_t(w) + size_t(x)) * 3];
				if (p[0] == 0 && p[1] == 255 && p[2] == 0)
					green++;
				else if (p[0] == 255 && p[2] == 0)
					other++;
			}
		EXPECT_GT(green, 0) << r.Output;
		EXPECT_EQ(other, 0);
	}

	// The idmypos switch has the bar draw its position readout each frame, on top of the base
	// class's own readout (whose drawing the frame takes without complaint), and only while on.
	// The run ends once the bar has drawn ten frames, however slowly a loaded machine draws them.
	TEST_F(FModRunTest, IdMyPosHasTheBarDrawItsPositionReadout)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", R"(version "4.13"
class FixturePosBar : DoomStatusBar
{
	bool said;
	int frames;
	override void Draw(int state, double TicFrac)
	{
		Super.Draw(state, TicFrac);
		if (++frames == 10) CVar.FindCVar("posgate").SetString("quit");
	}
	override void DrawMyPos()
	{
		Super.DrawMyPos();
		if (said) return;
		said = true;
		Console.Printf("fixture readout drawn");
	}
}
)");
		Write("CVARINFO", "user noarchive string posgate = \"waitdrawn\";\n");
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixturePosBar\"\n}\n");
		// A CVar's value stands in for an argument, not for a command's name: it becomes an
		// alias first.
		std::ofstream(Home / "run.cfg") << "alias waitdrawn \"wait 1; alias posnext $posgate; posnext\"\n"
		                                   "wait 2; waitdrawn\n";
		for (const bool on : {false, true})
		{
			SCOPED_TRACE(on ? "idmypos on" : "idmypos off");
			const testsupport::FCommandResult r =
			    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
			                             "' -nosound +idmypos " + (on ? "1" : "0") +
			                             " +map MAP01 -exec run.cfg")
			        .Home(Home)
			        .KeepDisplay()
			        .Run();
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
			EXPECT_EQ(r.Output.find("fixture readout drawn") != std::string::npos, on) << r.Output;
		}
	}

	// Over the full-screen map the base bar's Draw hands its own tic fraction on to the bar's
	// automap HUD, so a HUD that interpolates moves with the frame, not a tic behind.
	TEST_F(FModRunTest, TheAutomapHudGetsTheFrameTicFractionOfTheBarsDraw)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", R"(version "4.13"
class FixtureMapHudBar : DoomStatusBar
{
	double drawFrac;
	int maps, fractional;
	bool lost;
	override void Draw(int state, double TicFrac)
	{
		drawFrac = TicFrac;
		Super.Draw(state, TicFrac);
	}
	override void DrawAutomapHUD(double TicFrac)
	{
		Super.DrawAutomapHUD(TicFrac);
		if (TicFrac != drawFrac && !lost)
		{
			lost = true;
			Console.Printf("automap hud fraction %f, bar's %f", TicFrac, drawFrac);
		}
		if (drawFrac < 1) fractional++;
		if (++maps == 30)
		{
			Console.Printf("automap hud frames drawn, %s fractional", fractional > 0 ? "some" : "none");
			CVar.FindCVar("mapgate").SetString("quit");
		}
	}
}
)");
		Write("CVARINFO", "user noarchive string mapgate = \"waitmap\";\n");
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixtureMapHudBar\"\n}\n");
		std::ofstream(Home / "run.cfg") << "alias waitmap \"wait 1; alias mapnext $mapgate; mapnext\"\n"
		                                   "wait 2; togglemap; waitmap\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' -nosound +am_overlay 0 +map MAP01 -exec run.cfg")
		        .Home(Home)
		        .KeepDisplay()
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("automap hud frames drawn"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("automap hud fraction"), std::string::npos) << r.Output;
	}

	// A bar that prints each change of its state and of the automap, three frames in each of
	// view, map and view again, then quits.
	const char *const StateBar = R"(
class FixtureStateBar : DoomStatusBar
{
	int lastState, lastMap, phase, frames;
	override void Draw(int state, double TicFrac)
	{
		Super.Draw(state, TicFrac);
		int map = automapactive ? 1 : 0;
		if (state != lastState || map != lastMap)
			Console.Printf("bar state %d map %d", state, map);
		lastState = state;
		lastMap = map;
		if (map != phase % 2 || ++frames < 3) return;
		frames = 0;
		if (phase == 0) CVar.FindCVar("gatea").SetString("tomap");
		if (phase == 1) CVar.FindCVar("gateb").SetString("toview");
		if (phase == 2) CVar.FindCVar("gatec").SetString("quit");
		phase++;
	}
}
)";
	const char *const StateBarGates = "user noarchive string gatea = \"waita\";\n"
	                                  "user noarchive string gateb = \"waitb\";\n"
	                                  "user noarchive string gatec = \"waitc\";\n";
	const char *const StateBarRun = "alias waita \"wait 1; alias nexta $gatea; nexta\"\n"
	                                "alias waitb \"wait 1; alias nextb $gateb; nextb\"\n"
	                                "alias waitc \"wait 1; alias nextc $gatec; nextc\"\n"
	                                "alias tomap \"togglemap; waitb\"\n"
	                                "alias toview \"togglemap; waitc\"\n"
	                                "wait 2; waita\n";

	// The full-screen map ends at the bar's top, so over it the bar is drawn whole in its classic
	// state, screenblocks 11 or not: the strip below the map shows the bar, never the hidden view
	// or a full-screen HUD over it. The view back, screenblocks 11 draws the full-screen HUD again.
	TEST_F(FModRunTest, TheFullScreenMapHasTheClassicBarDrawnInTheStripBelowIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", std::string("version \"4.13\"\n") + StateBar);
		Write("CVARINFO", StateBarGates);
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixtureStateBar\"\n}\n");
		std::ofstream(Home / "run.cfg") << StateBarRun;
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' -nosound +screenblocks 11 +hud_althud 0 +am_overlay 0 +map MAP01 "
		                             "-exec run.cfg")
		        .Home(Home)
		        .KeepDisplay()
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t hud = r.Output.find("bar state 1 map 0");
		const size_t map = r.Output.find("bar state 0 map 1", hud == std::string::npos ? 0 : hud);
		ASSERT_NE(hud, std::string::npos) << r.Output;
		ASSERT_NE(map, std::string::npos) << r.Output;
		// The first frame over the map already has the bar in the classic state.
		EXPECT_EQ(r.Output.find("map 1", hud), map + std::string("bar state 0 ").size()) << r.Output;
		EXPECT_NE(r.Output.find("bar state 1 map 0", map), std::string::npos) << r.Output;
	}

	// Above 11 with the alternative HUD on, the bar and add-ons are told the alternative HUD's
	// state over the view too, though that HUD itself shows only over the full-screen map.
	TEST_F(FModRunTest, AboveElevenTheAltHudStateHoldsOverTheViewButTheHudShowsOnlyOverTheMap)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", std::string("version \"4.13\"\n") + StateBar + R"(
class FixtureAltHud : AltHud
{
	int lastMap;
	override void Draw(PlayerInfo CPlayer, int w, int h)
	{
		Super.Draw(CPlayer, w, h);
		int map = automapactive ? 2 : 1;
		if (map != lastMap) Console.Printf("alt hud map %d", map - 1);
		lastMap = map;
	}
}
)");
		Write("CVARINFO", StateBarGates);
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixtureStateBar\"\n"
		                 "\talthudclass = \"FixtureAltHud\"\n}\n");
		std::ofstream(Home / "run.cfg") << StateBarRun;
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' -nosound +screenblocks 12 +hud_althud 1 +am_overlay 0 +map MAP01 "
		                             "-exec run.cfg")
		        .Home(Home)
		        .KeepDisplay()
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t view = r.Output.find("bar state 3 map 0");
		ASSERT_NE(view, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("bar state 3 map 1", view), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("bar state 2"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("alt hud map 0"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("alt hud map 1"), std::string::npos) << r.Output;
	}

	// The alternative HUD keeps the inventory bar shut: an item just selected (which opens the
	// bar on other HUDs) is used by the first invuse once a frame of that HUD was drawn, where
	// an open bar would only be closed by it.
	TEST_F(FModRunTest, UnderTheAlternativeHudTheFirstUseOfASelectedItemUsesIt)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", R"(version "4.13"
class FixtureGadget : Inventory
{
	Default
	{
		+INVENTORY.INVBAR
		Inventory.MaxAmount 5;
	}
	override bool Use(bool pickup)
	{
		Console.Printf("fixture gadget used");
		return false;
	}
}
)");
		ASSERT_TRUE(testsupport::WriteFrameGateWad(Home / "gate.wad"));
		std::ofstream(Home / "run.cfg")
		    << testsupport::GatedShots("screenblocks 11; hud_althud 1; give FixtureGadget; wait 5",
		                               {{"", "select FixtureGadget"}}, "invuse; wait 60; quit");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' gate.wad -nosound +screenshot_quiet 1 +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(Home)
		        .KeepDisplay()
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("fixture gadget used"), std::string::npos) << r.Output;
	}

	// Using an item plays the selected-item box's use flash: the status bar's FlashItem starts
	// the four frames of the flash and the cursor's fade, which then count down a tic at a time.
	TEST_F(FModRunTest, UsingAnItemStartsTheSelectedItemBoxsFlash)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", R"(version "4.13"
class FixtureFlashGadget : Inventory
{
	Default
	{
		+INVENTORY.INVBAR
		Inventory.MaxAmount 5;
	}
	override bool Use(bool pickup)
	{
		return true;
	}
}
class FixtureFlashBar : DoomStatusBar
{
	String frames;
	bool said;
	override void Tick()
	{
		if (artiflashTick != 0)
		{
			if (frames.Length() == 0) frames = String.Format("fade %.2f frames", itemflashFade);
			frames = frames .. String.Format(" %d", artiflashTick);
		}
		else if (frames.Length() != 0 && !said)
		{
			said = true;
			Console.Printf("item flash: %s", frames);
		}
		Super.Tick();
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixtureFlashBar\"\n}\n");
		// The give is a tic command that may act up to 36 tics late; the first use closes the
		// bar the selection opened, the second uses the item.
		std::ofstream(Home / "run.cfg")
		    << "wait 5; give FixtureFlashGadget 2\nwait 60; select FixtureFlashGadget\n"
		       "wait 70; invuse\nwait 80; invuse\nwait 200; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' -nosound +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(Home)
		        .KeepDisplay()
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("item flash: fade 0.75 frames 4 3 2 1\n"), std::string::npos) << r.Output;
	}

	// In the alternative HUD's state the bar draws last, over the alternative HUD and the
	// crosshair: a bar that clears the whole screen then leaves nothing else on it.
	TEST_F(FModRunTest, TheBarsDrawingInTheAlternativeHudsStateLiesOverThatHud)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", R"(version "4.13"
class FixtureCoverBar : DoomStatusBar
{
	override void Draw(int state, double TicFrac)
	{
		Super.Draw(state, TicFrac);
		if (state == HUD_AltHud) Screen.Clear(0, 0, Screen.GetWidth(), Screen.GetHeight(), Color(255, 32, 64, 96));
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tstatusbarclass = \"FixtureCoverBar\"\n}\n");
		ASSERT_TRUE(testsupport::WriteFrameGateWad(Home / "gate.wad"));
		std::ofstream(Home / "run.cfg") << testsupport::GatedShots("wait 5", {{"shot", "wait 1"}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' gate.wad -nosound +screenblocks 11 +hud_althud 1 +crosshair 1 "
		                             "+con_notifylines 0 +screenshot_quiet 1 +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(Home)
		        .KeepDisplay()
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0;
		const std::vector<uint8_t> rgb = testsupport::ReadShot(Home, "shot.png", &w);
		ASSERT_FALSE(rgb.empty()) << r.Output;
		size_t other = 0;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3)
			other += !(rgb[i] == 32 && rgb[i + 1] == 64 && rgb[i + 2] == 96);
		EXPECT_EQ(other, 0u);
	}

	// An SBARINFO inventory bar of more boxes than an int holds keeps to a bounded row: the bar
	// is drawn and the run ends normally instead of running out of memory for the boxes' counters
	// (the address-space limit makes a regression fail fast rather than load the machine).
	TEST_F(FModRunTest, AnInventoryBarOfAHugeSizeIsDrawnWithinBounds)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("SBARINFO", "statusbar normal\n{\n"
		                  "\tdrawinventorybar Doom, alwaysshow, 2147483647, SMALLFONT, 0, 0;\n}\n");
		ASSERT_TRUE(testsupport::WriteFrameGateWad(Home / "gate.wad"));
		std::ofstream(Home / "run.cfg") << testsupport::GatedShots("wait 5", {{"shot", "wait 1"}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' gate.wad -nosound +screenblocks 10 +screenshot_quiet 1 +map MAP01 "
		                             "-exec run.cfg")
		        .TimeLimit(60)
		        .Home(Home)
		        .KeepDisplay()
		        .Under("prlimit --as=17179869184")
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		int w = 0;
		EXPECT_FALSE(testsupport::ReadShot(Home, "shot.png", &w).empty()) << r.Output;
	}

	// The automap title names the map before its title (outside hubs) unless am_showmaplabel
	// says otherwise; a mode above 2 is taken as 2.
	TEST_F(FModRunTest, TheAutomapTitleNamesTheMapByAmShowMapLabel)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FixtureTitleHandler : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("title [%s]", level.FormatMapName(Font.CR_WHITE));
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureTitleHandler\"\n}\n");
		for (const char *mode : {"", "+am_showmaplabel 0", "+am_showmaplabel 5"})
		{
			SCOPED_TRACE(mode);
			const testsupport::FCommandResult r =
			    Run(std::string("-nosound ") + mode + " +map MAP01 -exec run.cfg +\"get am_showmaplabel\"");
			EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
			const bool named = std::string(mode) != "+am_showmaplabel 0";
			EXPECT_EQ(r.Output.find("title [MAP01: ") != std::string::npos, named) << r.Output;
			EXPECT_NE(r.Output.find("title ["), std::string::npos) << r.Output;
			EXPECT_NE(r.Output.find(named ? "\"am_showmaplabel\" is \"2\"" : "\"am_showmaplabel\" is \"0\""),
			          std::string::npos)
			    << r.Output;
		}
	}

	// The chat commands in a real game: say goes out as a net command and comes back printed
	// with the player's name, a bare say prints its usage, and the chat line opens and waits.
	TEST_F(FModRunTest, SayIsPrintedWithThePlayersNameAndABareSayShowsItsUsage)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		std::ofstream(Home / "run.cfg") << "say hello there\nsay\nmessagemode\nwait 5; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(r.Output.find("Usage: say <message>"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find(": hello there"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	}

	// The centred message's colour settings out of the colour range read as the first colour,
	// in the plain and the bold form; the colour is read back from a save, which keeps it. Each
	// form has a run of its own: a save is a net command, which a loaded machine's tic commands
	// carry up to 36 tics late, so only a message that stays up that long is sure to be in it.
	TEST_F(FModRunTest, ACentredMessageColourOutOfRangeReadsAsTheFirstColour)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureMidHandler\"\n}\n");
		// The quit waits past the save's lateness; the message stays up three seconds.
		std::ofstream(Home / "run.cfg") << "wait 3; save s\nwait 60; quit\n";
		struct FCase
		{
			const char *Settings;
			int Plain, Bold;
		};
		for (const FCase &c : {FCase{"", 11, 4}, FCase{"+msgmidcolor 30 \"+msgmidcolor2 -1\"", 0, 0},
		                       FCase{"+msgmidcolor 25 +msgmidcolor2 26", 25, 0}})
		{
			SCOPED_TRACE(c.Settings);
			for (const bool bold : {false, true})
			{
				const std::string text = bold ? "fixture bold" : "fixture plain";
				Write("KSCRIPT", std::string("version \"4.13\"\n"
				                             "class FixtureMidHandler : EventHandler\n{\n"
				                             "\toverride void WorldTick()\n\t{\n"
				                             "\t\tif (level.maptime == 2) Console.MidPrint(null, \"") +
				                     text + "\", " + (bold ? "true" : "false") + ");\n\t}\n}\n");
				// No save of the run before may stand in for one this run did not make.
				std::filesystem::remove_all(Home / ".config/tarvex/savegames");
				const testsupport::FCommandResult r =
				    Run(std::string("-nosound ") + c.Settings + " +map MAP01 -exec run.cfg");
				ASSERT_EQ(r.Status, 0) << r.Output;
				EXPECT_EQ(testsupport::SavedLevelObjects(
				              Home / ".config/tarvex/savegames/doom.freedoom.phase2/s.kds", "map01",
				              "HUDMessage", "\"%s %d\" % (o[\"sourcetext\"], o[\"textcolor\"])"),
				          text + " " + std::to_string(bold ? c.Bold : c.Plain) + "\n");
			}
		}
	}

	// Hiding the HUD puts the console up and closes the menus: a console coming down once more
	// shows the HUD again, which a console left down would not; and the menu opened before is
	// gone at the next tic.
	TEST_F(FModRunTest, HidingTheHudPutsTheConsoleUpAndClosesTheMenus)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class FixtureMenuWatch : EventHandler
{
	ui int open;
	override void UiTick()
	{
		int now = Menu.GetCurrentMenu() != null;
		if (now == open) return;
		open = now;
		Console.Printf("fixture menu %s", now ? "open" : "closed");
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureMenuWatch\"\n}\n");
		std::ofstream(Home / "run.cfg")
		    << "wait 3; toggleconsole\nwait 5; togglehud\nwait 7; toggleconsole\n"
		       "wait 9; get screenblocks\nwait 10; menu_main\nwait 13; togglehud\n"
		       "wait 16; get screenblocks\nwait 18; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const size_t shownAgain = r.Output.find("\"screenblocks\" is \"10\"");
		EXPECT_NE(shownAgain, std::string::npos) << r.Output;
		const size_t opened = r.Output.find("fixture menu open");
		ASSERT_NE(opened, std::string::npos) << r.Output;
		const size_t closed = r.Output.find("fixture menu closed", opened);
		const size_t hidden = r.Output.find("\"screenblocks\" is \"12\"", opened);
		EXPECT_NE(hidden, std::string::npos) << r.Output;
		EXPECT_LT(closed, hidden) << r.Output;
	}

	// Beside the status bar a weapon with a YAdjust sits lower by the bar's share of it (the
	// bar's Displacement); on the full screen by the whole of it.
	TEST_F(FModRunTest, BesideTheBarAWeaponsYAdjustIsScaledByTheBarsDisplacement)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", R"(version "4.13"
class TallPistol : Pistol { Default { Weapon.YAdjust 10; } }
class TallPlayer : DoomPlayer { Default { Player.StartItem "TallPistol"; Player.StartItem "Clip", 50; } }
class ShiftBar : DoomStatusBar
{
	int drawn;
	override void Draw(int state, double TicFrac)
	{
		Super.Draw(state, TicFrac);
		if (++drawn == 2) Console.Printf("bar displacement %.6f", Displacement);
	}
}
class YProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 60) return;
		let layer = players[0].FindPSprite(PSP_WEAPON);
		Console.Printf("%s beside the bar %.6f full %.6f", players[0].ReadyWeapon.GetClassName(),
			layer.GetYAdjust(false), layer.GetYAdjust(true));
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"YProbe\" PlayerClasses = \"TallPlayer\" "
		                 "statusbarclass = \"ShiftBar\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 70; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' -nosound +screenblocks 10 +map MAP01 -exec run.cfg")
		        .Home(Home)
		        .KeepDisplay()
		        .Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		double displacement = 0, beside = 0, full = 0;
		const size_t bar = r.Output.find("bar displacement ");
		const size_t probe = r.Output.find("TallPistol beside the bar ");
		ASSERT_NE(bar, std::string::npos) << r.Output;
		ASSERT_NE(probe, std::string::npos) << r.Output;
		ASSERT_EQ(std::sscanf(r.Output.c_str() + bar, "bar displacement %lf", &displacement), 1);
		ASSERT_EQ(
		    std::sscanf(r.Output.c_str() + probe, "TallPistol beside the bar %lf full %lf", &beside, &full),
		    2);
		// A bar of the classic height drawn at this size leaves the weapon part of the way down.
		ASSERT_NE(displacement, 0) << r.Output;
		EXPECT_NEAR(beside, 10 * displacement, 1e-5) << r.Output;
		EXPECT_EQ(full, 10) << r.Output;
	}

	// A bar's Fill in a colour of half alpha, and the log box the bar shows, lay their colour over
	// the view: the view still shows through both (red over the scene for the fill, the scene
	// darkened in the box), where they used to come out black.
	TEST_F(FModRunTest, AFillAndTheLogBoxLetTheViewShowThrough)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
		Write("KSCRIPT", R"(version "4.13"
class FillProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		players[consoleplayer].SetLogText("Fixture log");
	}
	override void RenderOverlay(RenderEvent e)
	{
		StatusBar.ShowLog = true;
		StatusBar.BeginHUD(1.0, true);
		StatusBar.Fill(Color(128, 255, 0, 0), 0, 90, 320, 70, 0);
	}
}
)");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"FillProbe\" }\n");
		testsupport::FCommandResult r;
		int w = 0;
		const std::vector<uint8_t> shot =
		    testsupport::HardwareShot(Home, "mod", "wait 5", "-nomonsters", r, &w);
		ASSERT_GT(w, 0) << r.Output;
		const int h = int(shot.size() / 3 / size_t(w));
		// Of the pixels of a rectangle of the screen: how many are red over the scene, and how
		// many are not black.
		const auto count = [&](int x0, int y0, int x1, int y1, int &red, int &lit)
		{
			red = lit = 0;
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++)
				{
					const uint8_t *p = &shot[(size_t(y) * size_t(w) + size_t(x)) * 3];
					if (p[0] > p[1] + 50 && p[0] > p[2] + 50) red++;
					if (p[0] + p[1] + p[2] > 0) lit++;
				}
		};
		int red = 0, lit = 0;
		// The middle of the fill, which spans the width from 90 to 160 of the 320 x 200 screen.
		count(w / 2 - 40, h * 125 / 200 - 10, w / 2 + 40, h * 125 / 200 + 10, red, lit);
		EXPECT_GT(red, 80 * 20 * 9 / 10) << r.Output;
		// The middle of the log box, an eighth of the screen down and right of its text.
		count(w / 2 - 40, h / 8 + 2, w / 2 + 40, h / 8 + 10, red, lit);
		EXPECT_GT(lit, 80 * 8 * 9 / 10) << r.Output;
	}
} // namespace
