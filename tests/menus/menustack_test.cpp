// The menu stack and its input on a frame clock the test sets: opening by name, the slide
// between menus, the layout backup, the key repeat and the routing rules for the mouse and the
// controllers.
#include <gtest/gtest.h>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/screengeometry.h"
#include "menutest.h"

using namespace MenuTest;

namespace
{
	// Drives the menu code in process, feeding it input events, tics and drawn frames by hand and
	// then looking at the current menu, the transition and the keys that the script menus wrote
	// down. Time for the slides comes from this variable, which stands still until a test moves
	// it, while key repeat counts calls of M_Ticker. The fixture puts the fake clock in place and
	// loads a small MENUDEF before each test, and some tests replace that MENUDEF with their own.
	// Tests that draw need an FOpenFrame alive around M_Drawer.
	uint64_t FakeNow = 0;
	uint64_t FakeClock()
	{
		return FakeNow;
	}

	// 1/120 s in nanoseconds, the slide's unit.
	constexpr uint64_t SlideUnit = 1000000000ull / 120;

	// KeysB and SlideA ask for the animated transition and KeysA does not, so going from SlideA to
	// KeysB slides. CountedItem stands for the class ListMenuItemCountedItem, whose Activate only
	// counts and never opens the child menu named here.
	const char *const KeyMenus = R"(
LISTMENU "KeysA"
{
	Class "KeyLogMenu"
	Position 10, 10
	CountedItem "one", "KeysB"
	CountedItem "two", "KeysB"
}
LISTMENU "KeysB"
{
	Class "KeyLogMenu"
	animatedtransition
	Position 10, 10
	CountedItem "one", "KeysA"
}
LISTMENU "SlideA"
{
	Class "KeyLogMenu"
	animatedtransition
	CountedItem "one", "KeysB"
}
)";

	// A plain key event, as opposed to the EV_GUI events that GuiKey makes. The values are
	// narrowed to the widths of the event's fields.
	InputEventData Key(int type, int code)
	{
		InputEventData ev;
		ev.type = uint8_t(type);
		ev.data1 = int16_t(code);
		return ev;
	}

	class MenuStack : public FMenuFixture
	{
	protected:
		void SetUp() override
		{
			// Has to come first: it compiles the test classes and sets the home folder that
			// ReadMenuDef writes into.
			FMenuFixture::SetUp();
			MenuFrameClock = FakeClock;
			FakeNow = 1000 * SlideUnit;
			ReadMenuDef(KeyMenus);
		}
		void TearDown() override
		{
			// The menus are cleared while the fake clock is still in place; only then does the
			// real one return for later tests.
			FMenuFixture::TearDown();
			MenuFrameClock = I_FrameNanoseconds;
		}
		static void Open(const char *name)
		{
			// Activation comes before opening, the same two steps that the autoselect test spells
			// out.
			M_ActivateMenus(false, false);
			M_OpenMenu(FName(name), -1);
		}
	};
} // namespace

TEST_F(MenuStack, OpeningByNameMakesTheScriptClassCurrent)
{
	Open("KeysA");
	ASSERT_NE(CurrentMenu, nullptr);
	EXPECT_STREQ(CurrentMenu->GetClass()->TypeName.GetChars(), "KeyLogMenu");
	EXPECT_EQ(menuactive, MENU_On);
	M_ClearMenus();
	EXPECT_EQ(CurrentMenu, nullptr);
	EXPECT_EQ(menuactive, MENU_Off);
}

TEST_F(MenuStack, AnAutoselectedListActivatesItsItemAndOpensNoMenu)
{
	auto *desc = dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(FName("KeysA")));
	ASSERT_NE(desc, nullptr);
	// An index into the items: 1 is "two", the second one.
	desc->mAutoselect = 1;
	M_ActivateMenus(false, false);
	M_OpenMenu(FName("KeysA"), -1);
	// Points at the script field inside the item itself, so it shows the count left by the opening
	// above.
	const int *count = static_cast<int *>(desc->mItems[1]->GetScriptVariable(FName("Activations"), nullptr));
	EXPECT_EQ(*count, 1);
	EXPECT_EQ(CurrentMenu, nullptr);
	// Opening must not use up the setting; the next opening would autoselect again.
	EXPECT_EQ(static_cast<DListMenuDescriptor *>(M_GetDescriptor(FName("KeysA")))->mAutoselect, 1);
}

TEST_F(MenuStack, AnUnknownNameClosesTheMenusWithOneMessage)
{
	Open("KeysA");
	// Starts capturing only after the first menu is open, so comparing the whole text also proves
	// that there was just one message.
	ObjTest::FCapture capture;
	M_OpenMenu(FName("Nope"), -1);
	EXPECT_EQ(capture.Take(), "Attempting to open menu of unknown type 'Nope'\n");
	EXPECT_EQ(CurrentMenu, nullptr);
	EXPECT_EQ(menuactive, MENU_Off);
}

TEST_F(MenuStack, OpenmenuWithoutANamePrintsTheUsageAndChangesNothing)
{
	ObjTest::FCapture capture;
	C_DoCommand("openmenu");
	EXPECT_EQ(capture.Take(), "Usage: openmenu \"menu_name\"\n");
	EXPECT_EQ(menuactive, MENU_Off);
}

TEST_F(MenuStack, ClosingASlidingMenuKeepsItForAQuarterSecond)
{
	FOpenFrame frame;
	Open("SlideA");
	DMenu *first = CurrentMenu;
	M_OpenMenu(FName("KeysB"), -1);
	DMenu *second = CurrentMenu;
	ASSERT_NE(first, second);
	// During the opening slide the old menu is held as the previous one, and it is also still on
	// the stack as the parent.
	EXPECT_EQ(MenuTransition.previous, first);
	FakeNow += 31 * SlideUnit;
	// A slide's end is noticed when drawing, not when the clock moves, so a frame is needed after
	// each step.
	M_Drawer();
	EXPECT_EQ(MenuTransition.previous, nullptr);
	second->Close();
	EXPECT_EQ(CurrentMenu, first);
	// The closed menu is off the stack, but it still has to be drawn sliding out, so the
	// transition keeps it alive.
	EXPECT_EQ(MenuTransition.previous, second);
	EXPECT_FALSE(second->IsDestroyed());
	FakeNow += 29 * SlideUnit;
	M_Drawer();
	EXPECT_FALSE(second->IsDestroyed());
	// 29 + 2 = 31 units since the close, past the slide's end, and the next frame destroys the
	// menu.
	FakeNow += 2 * SlideUnit;
	M_Drawer();
	EXPECT_TRUE(second->IsDestroyed());
}

TEST_F(MenuStack, ClearingDuringASlideDestroysTheWholeStack)
{
	FOpenFrame frame;
	Open("SlideA");
	DMenu *first = CurrentMenu;
	M_OpenMenu(FName("KeysB"), -1);
	DMenu *second = CurrentMenu;
	// Lets the opening slide run out, so that the close below starts a slide of its own.
	FakeNow += 40 * SlideUnit;
	M_Drawer();
	second->Close();
	ASSERT_EQ(MenuTransition.previous, second);
	// At this point the second menu is held only by the transition and no longer by the stack.
	// Clearing has to destroy it there as well, or it would be left behind.
	M_ClearMenus();
	EXPECT_TRUE(first->IsDestroyed());
	EXPECT_TRUE(second->IsDestroyed());
	EXPECT_EQ(MenuTransition.previous, nullptr);
	EXPECT_EQ(CurrentMenu, nullptr);
}

TEST_F(MenuStack, TwoClassicActivationsKeepTheFirstBackup)
{
	FOpenFrame frame;
	// Values that are easy to recognise, to show later which layout was backed up.
	CleanXfac = CleanYfac = 1;
	CleanWidth = 100;
	CleanHeight = 90;
	M_ActivateMenus(true, true);
	EXPECT_GT(CleanXfac, 1);
	EXPECT_EQ(CleanWidth, 640 / CleanXfac);
	// A marker between the two activations. If it is still 7 afterwards, the layout was not worked
	// out again; if clearing then brings back 1 and not 7, the first backup was not overwritten.
	CleanXfac = 7;
	M_ActivateMenus(true, true);
	EXPECT_EQ(CleanXfac, 7);
	// No menu was opened here, so the test marks the menus as on itself before clearing them.
	menuactive = MENU_On;
	M_ClearMenus();
	EXPECT_EQ(CleanXfac, 1);
	EXPECT_EQ(CleanWidth, 100);
	EXPECT_EQ(CleanHeight, 90);
}

TEST_F(MenuStack, HeldDownRepeatsAtFourteenThenEveryThreeTicsAndEnterOnce)
{
	Open("KeysA");
	TDynArray<int> *keys = KeysOf(CurrentMenu);
	ASSERT_NE(keys, nullptr);
	std::vector<int> downTics, enterTics;
	// The event is a temporary that lives until the end of this statement, so its address is good
	// only during the call. Down and Enter are both held from here on, to show that only Down
	// repeats.
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(1, 10)));
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(1, 13)));
	unsigned seen = 0;
	for (int tic = 0; tic <= 21; tic++)
	{
		if (tic > 0) M_Ticker();
		// Reads only the keys added since the last round and files them under the current tic. Tic
		// 0 holds the presses themselves, before any M_Ticker call.
		for (; seen < keys->Size(); seen++)
		{
			if ((*keys)[seen] == MKEY_Down) downTics.push_back(tic);
			if ((*keys)[seen] == MKEY_Enter) enterTics.push_back(tic);
		}
	}
	// The press, the first repeat after 14 tics, then steps of 3: 14, 17, 20. The next would be
	// 23, past the loop's end at 21.
	EXPECT_EQ(downTics, (std::vector<int>{0, 14, 17, 20}));
	EXPECT_EQ(enterTics, (std::vector<int>{0}));
	M_Responder(&(const InputEventData &)GuiKey(3, 10));
	const unsigned before = keys->Size();
	// Ten tics are more than three repeat steps, so a key still counted as held would show up.
	for (int i = 0; i < 10; i++)
		M_Ticker();
	EXPECT_EQ(keys->Size(), before);
}

TEST_F(MenuStack, TheSystemsKeyRepeatIsSwallowed)
{
	Open("KeysA");
	TDynArray<int> *keys = KeysOf(CurrentMenu);
	// Returning true means the event was taken; the empty key list shows that the menu never heard
	// it.
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(2, 10)));
	EXPECT_EQ(keys->Size(), 0u);
}

TEST_F(MenuStack, MouseAndControllerSettingsSwallowTheirEvents)
{
	FBaseCVar *mouse = FindConsoleVariable("m_use_mouse");
	FBaseCVar *block = FindConsoleVariable("m_blockcontrollers");
	ASSERT_NE(mouse, nullptr);
	ASSERT_NE(block, nullptr);
	Open("KeysA");
	TDynArray<int> *keys = KeysOf(CurrentMenu);
	mouse->SetValue("0");
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(7, 0)));
	block->SetValue("1");
	const int joy1 = KeyCodeForName("Joy1");
	EXPECT_TRUE(M_Responder(&(const InputEventData &)Key(EV_KeyDown, joy1)));
	EXPECT_EQ(keys->Size(), 0u);
	block->SetValue("0");
	// The same button with the block lifted reaches the menu as Enter, so it was the setting that
	// held it back before.
	EXPECT_TRUE(M_Responder(&(const InputEventData &)Key(EV_KeyDown, joy1)));
	ASSERT_EQ(keys->Size(), 1u);
	EXPECT_EQ((*keys)[0], MKEY_Enter);
	// Console variables outlive the test, so the mouse is switched back on for the ones that
	// follow.
	mouse->SetValue("1");
}

TEST_F(MenuStack, ALeftClickOpensTheMainMenuOnlyOutsideALevel)
{
	const char *const mainmenu =
	    "LISTMENU \"Mainmenu\" { Class \"KeyLogMenu\" CountedItem \"one\", \"KeysA\" }";
	// Replaces the fixture's menus. KeysA no longer exists after this, which is harmless because
	// the item is never activated.
	ReadMenuDef(mainmenu);
	const int saved = gamestate;
	gamestate = GameState_Level;
	// False leaves the click to the game, which needs it during a level.
	EXPECT_FALSE(M_Responder(&(const InputEventData &)GuiKey(7, 0)));
	EXPECT_EQ(CurrentMenu, nullptr);
	gamestate = GameState_TitlePage;
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(7, 0)));
	EXPECT_NE(CurrentMenu, nullptr);
	M_ClearMenus();
	gamestate = GameState_Level;
	// The key, unlike the click, opens the menu in a level too.
	EXPECT_TRUE(M_Responder(&(const InputEventData &)Key(EV_KeyDown, 1)));
	EXPECT_NE(CurrentMenu, nullptr);
	gamestate = saved;
}

TEST_F(MenuStack, BackClosesTheTopMenuAndTheParentHearsNothing)
{
	Open("KeysA");
	DMenu *first = CurrentMenu;
	M_OpenMenu(FName("KeysB"), -1);
	DMenu *second = CurrentMenu;
	// KeyLogMenu passes Back on to its parent class, which closes the menu.
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(1, 27)));
	EXPECT_EQ(CurrentMenu, first);
	// KeysB has an animated transition, so it may still be sliding out; either outcome counts as
	// closed.
	EXPECT_TRUE(second->IsDestroyed() || MenuTransition.previous == second);
	// The event that closed the top menu must not also be handed to the menu that comes up beneath
	// it.
	EXPECT_EQ(KeysOf(first)->Size(), 0u);
}

TEST_F(MenuStack, AnAddonOptionItemFlipsItsCVarOnRightAndIsDrawn)
{
	ReadMenuDef("OPTIONVALUE \"OnOff\" { 0, \"Off\" 1, \"On\" }\n"
	            "OPTIONMENU \"Opts\" { StaticText \"head\" }\n"
	            "ADDOPTIONMENU \"Opts\" { TestToggle \"Quick exit\", \"m_quickexit\", \"OnOff\" }");
	FBaseCVar *quickexit = FindConsoleVariable("m_quickexit");
	ASSERT_NE(quickexit, nullptr);
	quickexit->SetValue("false");
	Open("Opts");
	ASSERT_NE(CurrentMenu, nullptr);
	// No Down comes first: the cursor already starts on the toggle and not on the static text
	// above it. With two values, a second Right goes round to the first again.
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(1, 6)));
	EXPECT_TRUE(quickexit->GetValueAs(CVAR_Bool).Bool);
	EXPECT_TRUE(M_Responder(&(const InputEventData &)GuiKey(1, 6)));
	EXPECT_FALSE(quickexit->GetValueAs(CVAR_Bool).Bool);
	{
		FOpenFrame frame;
		M_Drawer();
	}
	auto *desc = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("Opts")));
	// The added item lands behind the existing one: index 0 is the static text, index 1 the
	// toggle.
	ASSERT_EQ(desc->mItems.Size(), 2u);
	EXPECT_EQ(*static_cast<int *>(desc->mItems[1]->GetScriptVariable(FName("Draws"), nullptr)), 1);
}

// An option menu's Position is where its first line is drawn; without one the first line goes
// near the top, where a menu without a title starts.
TEST_F(MenuStack, AnOptionMenusPositionPlacesItsFirstLine)
{
	struct FCase
	{
		const char *settings;
		int firstLine;
	};
	for (const FCase &c : {FCase{"", 12}, FCase{"Position 50", 50}, FCase{"Position 90", 90}})
	{
		ReadMenuDef(std::string("OPTIONVALUE \"OnOff\" { 0, \"Off\" 1, \"On\" }\n"
		                        "OPTIONMENU \"Placed\" { ") +
		            c.settings + " TestToggle \"Quick exit\", \"m_quickexit\", \"OnOff\" }");
		Open("Placed");
		ASSERT_NE(CurrentMenu, nullptr) << c.settings;
		{
			FOpenFrame frame;
			M_Drawer();
		}
		auto *desc = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("Placed")));
		ASSERT_NE(desc, nullptr);
		ASSERT_EQ(desc->mItems.Size(), 1u);
		// The toggle is the menu's only item, so the y its Draw was last given is that of the
		// first line.
		EXPECT_EQ(*static_cast<int *>(desc->mItems[0]->GetScriptVariable(FName("LastY"), nullptr)),
		          c.firstLine)
		    << c.settings;
		// Closes the menu before the next round shuts the menus down and reads a new MENUDEF.
		M_ClearMenus();
	}
}

TEST_F(MenuStack, TheCustomResolutionIsClampedAndCommittedFullscreen)
{
	Open("KeysA");
	M_OpenMenu(FName("KeysB"), -1);
	// The command closes the menu on top, so a second menu is opened for it to close and the
	// parent is noted beforehand.
	DMenu *first = CurrentMenu->mParentMenu;
	C_DoCommand("menu_resolution_set_custom 99999 -5");
	EXPECT_EQ(CurrentMenu, first);
	EXPECT_EQ(FindConsoleVariable("menu_resolution_custom_width")->GetValueAs(CVAR_Int).Int, 16384);
	EXPECT_EQ(FindConsoleVariable("menu_resolution_custom_height")->GetValueAs(CVAR_Int).Int, 1);
	C_DoCommand("menu_resolution_set_custom 800 600");
	// Committing with 1 copies the stored 800 by 600 into the scaling variables and selects mode
	// 5; with 0, further down, the mode goes back to 0.
	C_DoCommand("menu_resolution_commit_changes 1");
	EXPECT_EQ(FindConsoleVariable("vid_scalemode")->GetValueAs(CVAR_Int).Int, 5);
	EXPECT_EQ(FindConsoleVariable("vid_scale_customwidth")->GetValueAs(CVAR_Int).Int, 800);
	EXPECT_EQ(FindConsoleVariable("vid_scale_customheight")->GetValueAs(CVAR_Int).Int, 600);
	C_DoCommand("menu_resolution_commit_changes 0");
	EXPECT_EQ(FindConsoleVariable("vid_scalemode")->GetValueAs(CVAR_Int).Int, 0);
}
