// The base archive's classes compiled once per program with a few test menu classes of the
// test's own, and a fresh file system per MENUDEF under test: the fixture of the in-process menu
// tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/drawing2d/services2d.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/filesystem/filesystem.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudef.h"
#include "framework/menu/menudescriptor.h"
#include "framework/menu/menuhooks.h"
#include "framework/utility/engineerrors.h"
#include "presentation/menus/menuservice.h"
#include "nativecalls.h"
#include "objtest_env.h"
#include "scriptmod.h"
#include "testhome.h"
#include "declaredcvars.h"

namespace MenuTest
{
	// The test classes: a list menu and an option menu that write down every menu key they hear,
	// and a list item whose activation is counted.
	inline const char *const TestScript = R"(
class KeyLogMenu : ListMenu
{
	Array<int> Keys;
	int Ticks;
	override bool MenuEvent(int mkey, bool fromcontroller)
	{
		Keys.Push(mkey);
		if (mkey == MKEY_Back) return Super.MenuEvent(mkey, fromcontroller);
		return true;
	}
	override void Ticker() { Ticks++; }
}

class ListMenuItemCountedItem : ListMenuItemSelectable
{
	int Activations;
	void Init(ListMenuDescriptor desc, String label, Name child)
	{
		Super.Init(desc.mXpos, desc.mYpos, desc.mLinespacing, child);
	}
	override bool Activate() { Activations++; return true; }
}

class OptionMenuItemTestToggle : OptionMenuItemOption
{
	int Draws, LastY;
	override int Draw(OptionMenuDescriptor desc, int y, int indent, bool selected)
	{
		Draws++;
		LastY = y;
		return Super.Draw(desc, y, indent, selected);
	}
}

// A game's own statistics screen on the classic one: not given the classic text layout.
class TestStatusScreen : DoomStatusScreen
{
}

// A screen job that writes down what the runner hands it; Throwing makes its Draw abort.
class ProbeScreenJob : ScreenJob
{
	int Events, LastKey, Tics, Draws, SeenXfac, SeenWidth, Length;
	bool Throwing, RefuseWipe;
	override bool OnEvent(InputEvent evt)
	{
		Events++;
		LastKey = evt.KeyScan;
		return true;
	}
	override void OnTick()
	{
		Tics++;
		if (ticks >= Length) Finish();
	}
	override void Draw(double smoothratio)
	{
		Draws++;
		SeenXfac = CleanXfac;
		SeenWidth = CleanWidth;
		if (Throwing) ThrowAbortException("probe job aborts");
	}
	override bool CanWipe() { return !RefuseWipe; }
}

// Cutscene build functions, good and bad.
class CutsceneProbe ui
{
	static void Build(ScreenJobRunner runner)
	{
		runner.Append(BlackScreen.Create(3));
		let probe = new("ProbeScreenJob");
		probe.Length = 2;
		runner.Append(probe);
	}
	static void Empty(ScreenJobRunner runner) {}
	// A movie whose subtitle is a LANGUAGE key.
	static void Subtitled(ScreenJobRunner runner)
	{
		Array<int> cues;
		runner.Append(MovieScreenJob.Create("subtitled.anm", cues, 0, 120, "$MOVIE_SUBTITLE"));
	}
	int NotStatic(ScreenJobRunner runner) { return 0; }
	void Method(ScreenJobRunner runner) {}
	static void TwoArgs(ScreenJobRunner runner, int x) {}
	static void WrongType(int x) {}
}

// Opens a box of three answers whenever it is the menu on top, until four have been given; the
// answers (-1 for none) go into Keys.
class ChoiceHost : GenericMenu
{
	Array<int> Keys;
	override void Ticker()
	{
		if (Keys.Size() >= 4 || Menu.GetCurrentMenu() != self) return;
		let box = new("TestChoiceBox");
		box.Init(self, "Pick one", 0);
		box.ActivateMenu();
	}
}

class TestChoiceBox : CustomMessageBoxMenuBase
{
	override uint OptionCount() { return 3; }
	override String OptionName(uint index) { return String.Format("Answer %d", index); }
	override int OptionXOffset(uint index) { return -30; }
	override int OptionForShortcut(int char_key, out bool activate)
	{
		activate = char_key != 98;
		return char_key >= 97 && char_key <= 99 ? char_key - 97 : -1;
	}
	override void HandleResult(int index)
	{
		ChoiceHost(mParentMenu).Keys.Push(index);
		Super.HandleResult(index);
	}
}

class OptionMenuItemRequiresCVar : OptionMenuItem
{
	CVar mCVar;
	void Init(String label, CVar cv)
	{
		Super.Init(label, 'None');
		mCVar = cv;
	}
}
)";

	inline std::filesystem::path &Home()
	{
		static std::filesystem::path home;
		return home;
	}

	// Compiles once; later calls only check it worked.
	inline void EnsureCompiled()
	{
		static bool done = false;
		if (done) return;
		done = true;
		testsupport::RegisterDeclaredCVarsOnce();
		C_RunCVarCallbacks();
		V_Install2DServices();
		// The menu service answers the natives' question whether menu code runs; the game's
		// hooks stay out unless a test installs them.
		M_InstallMenus();
		EngineHooks.DimScreenForMenu = nullptr;
		EngineHooks.IsMenuOptionSet = nullptr;
		EngineHooks.IsGameNamed = nullptr;
		EngineHooks.PrepareMenuOpen = nullptr;
		EngineHooks.NotifyMenusActivated = nullptr;
		EngineHooks.OkForLocalization = nullptr;
		Home() = testsupport::MakeHome("tarvex_menutest_");
		std::filesystem::create_directories(Home() / "classes");
		std::ofstream(Home() / "classes" / "KSCRIPT") << "version \"4.13\"\n" << TestScript;
		// The records' script sizes, as start-up declares them: without them an array of the
		// statistics screen's player records indexes by a size of nothing.
		ObjTest::EnsureObjectModel();
		nativecalls::EnsureNativeStructs();
		ScriptMod::CompileWithBaseArchive(Home() / "classes");
	}

	// Mounts the base archive, a folder holding `menudef` as its MENUDEF and `extra` further
	// folders each holding one file of the given name and text, and reads the MENUDEF lumps.
	inline void ReadMenuDef(const std::string &menudef,
	                        const std::vector<std::pair<std::string, std::string>> &extra = {})
	{
		const std::filesystem::path folder = Home() / "menudef";
		std::filesystem::remove_all(folder);
		std::filesystem::create_directories(folder);
		std::ofstream(folder / "menudef.txt") << menudef;
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(FString(folder.string().c_str()));
		for (size_t i = 0; i < extra.size(); i++)
		{
			const std::filesystem::path more = Home() / ("extra" + std::to_string(i));
			std::filesystem::remove_all(more);
			std::filesystem::create_directories(more);
			std::ofstream(more / extra[i].first) << extra[i].second;
			files.Push(FString(more.string().c_str()));
		}
		ASSERT_TRUE(fileSystem.Initialize(files));
		M_ShutdownMenus();
		M_ReadMenuDefLumps();
	}

	class FMenuFixture : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			EnsureCompiled();
			// Commands run at once, as they do after start-up.
			gamestate = GameState_FullConsole;
			M_ClearMenus();
			M_ShutdownMenus();
			menuactive = MENU_Off;
		}
		void TearDown() override
		{
			M_ClearMenus();
			EngineHooks.IsGameNamed = nullptr;
			EngineHooks.PrepareMenuOpen = nullptr;
		}
	};

	// A frame's draw list open for drawing while the guard lives, as the screen's.
	struct FOpenFrame
	{
		FOpenFrame()
		{
			Saved = Screen2D;
			List.Begin(640, 400);
			Screen2D = &List;
		}
		~FOpenFrame()
		{
			List.End();
			Screen2D = Saved;
		}
		FDrawList2D List;
		FDrawList2D *Saved;
	};

	// A GUI event of the menus' input: its subtype (1 key down, 4 a typed character) and code.
	inline InputEventData GuiKey(int subtype, int code)
	{
		InputEventData ev;
		ev.type = EV_GUI;
		ev.subtype = uint8_t(subtype);
		ev.data1 = int16_t(code);
		return ev;
	}

	// The script array a test menu writes its keys into.
	inline TDynArray<int> *KeysOf(DMenu *menu)
	{
		return menu != nullptr
		           ? static_cast<TDynArray<int> *>(menu->GetScriptVariable(FName("Keys"), nullptr))
		           : nullptr;
	}
} // namespace MenuTest
