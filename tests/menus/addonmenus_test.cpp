// What released add-ons' menus and ui code call of the base archive: the scale slider and colour
// picker items and their picker, the message box of an add-on's own answers, the option font, the
// ui globals and the event handlers' ui events. In-process, the items are worked with menu keys;
// through the program, add-ons of each shape load with no message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "blockfont.h"
#include "menutest.h"
#include "namedpicture.h"
#include "modrun.h"

using namespace MenuTest;

namespace
{
	constexpr int GuiKeyDown = 1;
	constexpr int GuiChar = 4;
	constexpr int KeyLeft = 5, KeyRight = 6, KeyDown = 10, KeyUp = 11, KeyReturn = 13, KeyEscape = 27;

	bool Press(int subtype, int code)
	{
		const InputEventData ev = GuiKey(subtype, code);
		return M_Responder(&ev);
	}

	class AddonMenus : public FMenuFixture
	{
	protected:
		static void Open(const char *name)
		{
			M_ActivateMenus(false, false);
			M_OpenMenu(FName(name), -1);
		}

		static int IntOf(const char *cvar)
		{
			FBaseCVar *var = FindConsoleVariable(cvar);
			return var != nullptr ? var->GetValueAs(CVAR_Int).Int : -9999;
		}

		static void SetInt(const char *cvar, int value)
		{
			UCVarValue v;
			v.Int = value;
			FindConsoleVariable(cvar)->SetValue(v, CVAR_Int);
		}

		// Whether the frame filled something with exactly this colour.
		static bool DrewColour(const FDrawList2D &list, uint32_t rgb)
		{
			for (unsigned i = 0; i < list.Vertices.Size(); i++)
				if ((list.Vertices[i].color0 & 0xffffffu) == rgb && (list.Vertices[i].color0 >> 24) == 0xff)
					return true;
			return false;
		}

		static const char *ClassOfCurrent()
		{
			return CurrentMenu != nullptr ? CurrentMenu->GetClass()->TypeName.GetChars() : "none";
		}
	};
} // namespace

TEST_F(AddonMenus, AScaleSliderStepsItsCVarIntoItsOwnSettingsAndStopsAtItsEnds)
{
	ReadMenuDef("OPTIONMENU \"Scales\" { ScaleSlider \"HUD scale\", \"hud_scale\", -1, 3, 1, \"Use UI\", "
	            "\"Fullscreen\" }");
	SetInt("hud_scale", 1);
	Open("Scales");
	ASSERT_NE(CurrentMenu, nullptr);
	auto *desc = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName("Scales")));
	ASSERT_NE(desc, nullptr);
	ASSERT_EQ(desc->mItems.Size(), 1u);
	EXPECT_STREQ(
	    static_cast<FString *>(desc->mItems[0]->GetScriptVariable(FName("TextZero"), nullptr))->GetText(),
	    "Use UI");
	EXPECT_STREQ(
	    static_cast<FString *>(desc->mItems[0]->GetScriptVariable(FName("TextNegOne"), nullptr))->GetText(),
	    "Fullscreen");
	// Each setting of its own is drawn in place of the bar, and the lowest is as far as it goes.
	const std::vector<std::pair<int, int>> steps = {{KeyLeft, 0},  {KeyLeft, -1}, {KeyLeft, -1},
	                                                {KeyRight, 0}, {KeyRight, 1}, {KeyRight, 2},
	                                                {KeyRight, 3}, {KeyRight, 3}};
	for (const auto &[key, expected] : steps)
	{
		EXPECT_TRUE(Press(GuiKeyDown, key));
		EXPECT_EQ(IntOf("hud_scale"), expected) << "after key " << key;
		FOpenFrame frame;
		M_Drawer();
	}
	SetInt("hud_scale", 0);
}

TEST_F(AddonMenus, AColourPickerOpensItsPickerWhoseSlidersSetTheColourCVar)
{
	ReadMenuDef("OPTIONMENU \"Colours\" { ColorPicker \"Crosshair color\", \"crosshaircolor\" }");
	SetInt("crosshaircolor", 0x204060);
	Open("Colours");
	ASSERT_NE(CurrentMenu, nullptr);
	DMenu *colours = CurrentMenu;
	{
		FOpenFrame frame;
		M_Drawer();
		EXPECT_TRUE(DrewColour(frame.List, 0x204060)) << "the item shows the colour";
	}
	EXPECT_TRUE(Press(GuiKeyDown, KeyReturn));
	ASSERT_STREQ(ClassOfCurrent(), "ColorPickerMenu");
	// Red up a step, green down past 0, blue up past 255: a channel stops at its ends.
	EXPECT_TRUE(Press(GuiKeyDown, KeyRight));
	EXPECT_TRUE(Press(GuiKeyDown, KeyDown));
	for (int i = 0; i < 6; i++)
		EXPECT_TRUE(Press(GuiKeyDown, KeyLeft));
	EXPECT_TRUE(Press(GuiKeyDown, KeyDown));
	for (int i = 0; i < 20; i++)
		EXPECT_TRUE(Press(GuiKeyDown, KeyRight));
	{
		FOpenFrame frame;
		M_Drawer();
		EXPECT_TRUE(DrewColour(frame.List, 0x204060)) << "the old colour";
		EXPECT_TRUE(DrewColour(frame.List, 0x3000ff)) << "the new colour";
	}
	EXPECT_EQ(IntOf("crosshaircolor"), 0x3000ff);
	EXPECT_TRUE(Press(GuiKeyDown, KeyEscape));
	EXPECT_EQ(CurrentMenu, colours);
	EXPECT_EQ(IntOf("crosshaircolor"), 0x3000ff);

	// Opened again and closed with every menu, untouched: the colour stays.
	EXPECT_TRUE(Press(GuiKeyDown, KeyReturn));
	ASSERT_STREQ(ClassOfCurrent(), "ColorPickerMenu");
	EXPECT_TRUE(Press(GuiKeyDown, KeyUp));
	M_ClearMenus();
	EXPECT_EQ(IntOf("crosshaircolor"), 0x3000ff);
	SetInt("crosshaircolor", 0xff0000);
}

TEST_F(AddonMenus, UndocolorpicPutsThePickerAndItsCVarBackToTheOpeningColour)
{
	ReadMenuDef("OPTIONMENU \"Colours\" { ColorPicker \"Crosshair color\", \"crosshaircolor\" }");
	SetInt("crosshaircolor", 0x204060);
	Open("Colours");
	ASSERT_NE(CurrentMenu, nullptr);
	EXPECT_TRUE(Press(GuiKeyDown, KeyReturn));
	ASSERT_STREQ(ClassOfCurrent(), "ColorPickerMenu");
	for (int i = 0; i < 3; i++)
		EXPECT_TRUE(Press(GuiKeyDown, KeyRight));
	ASSERT_NE(IntOf("crosshaircolor"), 0x204060);
	// As a command item of the picker runs it: from menu code.
	MenuCallDepth++;
	C_DoCommand("undocolorpic");
	MenuCallDepth--;
	EXPECT_EQ(IntOf("crosshaircolor"), 0x204060);
	{
		FOpenFrame frame;
		M_Drawer();
		EXPECT_TRUE(DrewColour(frame.List, 0x204060));
		for (unsigned i = 0; i < frame.List.Vertices.Size(); i++)
			ASSERT_NE(frame.List.Vertices[i].color0 & 0xffffffu, 0x504060u)
			    << "the moved colour is still drawn";
	}
	// The next step starts again from the opening colour.
	EXPECT_TRUE(Press(GuiKeyDown, KeyRight));
	EXPECT_EQ(IntOf("crosshaircolor"), 0x304060);
	M_ClearMenus();
	SetInt("crosshaircolor", 0xff0000);
}

namespace
{
	// The corners of everything a frame drew with one of the font's glyphs, or with one texture:
	// left, top, right, bottom on the 640 x 400 list, and the colour of its first vertex.
	struct FDrawnBox
	{
		double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
		uint32_t colour = 0;
		bool found = false;
	};
	template <class Pick> FDrawnBox BoxOf(const FDrawList2D &list, Pick &&pick)
	{
		FDrawnBox box;
		for (const F2DCommand &cmd : list.Commands)
		{
			if (cmd.Texture == nullptr || !pick(cmd.Texture)) continue;
			for (int v = cmd.VertIndex; v < cmd.VertIndex + cmd.VertCount; v++)
			{
				const F2DVertex &at = list.Vertices[unsigned(v)];
				if (!box.found) box.colour = at.color0;
				box.found = true;
				box.left = std::min<double>(box.left, at.x);
				box.right = std::max<double>(box.right, at.x);
				box.top = std::min<double>(box.top, at.y);
				box.bottom = std::max<double>(box.bottom, at.y);
			}
		}
		return box;
	}
} // namespace

// A list menu's own size lays its items out in that size, centred on the screen; CenterText
// centres a text item on its position; without either the clean 320 x 200 layout stands.
TEST_F(AddonMenus, AListMenuIsLaidOutInItsOwnSizeAndCentresItsTextsWhenAsked)
{
	testsupport::FBlockFont font{"MENUBLOCKTEST"};
	const auto drawn = [&](const std::string &settings)
	{
		ReadMenuDef("LISTMENU \"Laid\"\n{\n\tFont \"MENUBLOCKTEST\"\n" + settings +
		            "\tTextItem \"AB\", \"a\", \"None\"\n}\n");
		Open("Laid");
		FOpenFrame frame;
		M_Drawer();
		const FDrawnBox box = BoxOf(frame.List, [&](const FGameTexture *t) { return font.Owns(t); });
		M_ClearMenus();
		return box;
	};
	const FDrawnBox clean = drawn("\tPosition 100, 50\n");
	ASSERT_TRUE(clean.found);
	const double scale = (clean.right - clean.left) / 16;
	EXPECT_GT(scale, 0);
	EXPECT_NEAR(clean.left, 640 / 2 - (160 - 100) * scale, 1) << "clean, from the screen's middle";

	const FDrawnBox centred = drawn("\tCenterText\n\tPosition 100, 50\n");
	ASSERT_TRUE(centred.found);
	EXPECT_NEAR(centred.left, clean.left - 8 * scale, 0.5) << "half of the two letters to the left";
	EXPECT_NEAR(centred.top, clean.top, 0.5);

	// 16 x 10 of text at (312, 195) is the middle of a 640 x 400 layout.
	const FDrawnBox sized = drawn("\tsize 640, 400\n\tPosition 312, 195\n");
	ASSERT_TRUE(sized.found);
	EXPECT_NEAR((sized.left + sized.right) / 2, 320, 1);
	EXPECT_NEAR((sized.top + sized.bottom) / 2, 200, 1);
	EXPECT_LT(sized.right - sized.left, clean.right - clean.left) << "a layout twice the size draws smaller";
}

// An image scroller's text page darkens its background to the page's brightness and draws its
// text at the page's scale.
TEST_F(AddonMenus, AnImageScrollersTextPageTakesItsBrightnessAndTextScale)
{
	// The page's picture puts the texture manager to work: fonts the menus load from now on take
	// their glyphs into it, and go with it at the end, so that no later test meets them freed.
	FFont *const fontsBefore = FontListHead;
	const bool texturesBefore = TexMan.NumTextures() > 0;
	testsupport::FBlockFont font{"PAGEBLOCKTEST"};
	testsupport::AddNamedPicture("PAGEBACK", 320, 200);
	const auto drawn = [&](const char *settings, FDrawnBox &back)
	{
		ReadMenuDef(std::string("IMAGESCROLLER \"Pages\"\n{\n\ttextBackground \"PAGEBACK\"\n"
		                        "\ttextFont \"PAGEBLOCKTEST\"\n") +
		            settings + "\tTextItem \"AB\", 100\n}\n");
		Open("Pages");
		FOpenFrame frame;
		M_Drawer();
		back =
		    BoxOf(frame.List, [](const FGameTexture *t) { return t->Name.CompareNoCase("PAGEBACK") == 0; });
		const FDrawnBox text = BoxOf(frame.List, [&](const FGameTexture *t) { return font.Owns(t); });
		M_ClearMenus();
		return text;
	};
	FDrawnBox plainBack, darkBack;
	const FDrawnBox plain = drawn("", plainBack);
	const FDrawnBox large = drawn("\ttextBackgroundBrightness 0.5\n\ttextScale 2\n", darkBack);
	ASSERT_TRUE(plain.found && large.found && plainBack.found && darkBack.found);
	EXPECT_EQ(plainBack.colour & 0xffffffu, 0xffffffu);
	EXPECT_EQ(darkBack.colour & 0xffffffu, 0x7f7f7fu) << std::hex << darkBack.colour;
	EXPECT_NEAR(large.right - large.left, 2 * (plain.right - plain.left), 1);
	EXPECT_NEAR((large.left + large.right) / 2, (plain.left + plain.right) / 2, 1) << "still centred";
	EXPECT_NEAR(large.top, plain.top, 1) << "the page's line stays where it was";
	if (!texturesBefore)
	{
		M_ShutdownMenus();
		while (FontListHead != fontsBefore && FontListHead != &font)
			delete FontListHead;
		TexMan.DeleteAll();
		TexMan.InitBuiltinTextures();
	}
}

// The shorter options menu is reached from the full one, leads back to it, and takes what an
// add-on adds to it after its own items.
TEST_F(AddonMenus, TheSimpleOptionsMenuTakesAnAddonsItems)
{
	ReadMenuDef("AddOptionMenu \"OptionsMenuSimple\"\n{\n\tStaticText \"probe\"\n}\n");
	const auto labels = [](const char *menu)
	{
		std::vector<std::string> found;
		auto *desc = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName(menu)));
		if (desc == nullptr) return found;
		for (unsigned i = 0; i < desc->mItems.Size(); i++)
		{
			auto *label =
			    static_cast<FString *>(desc->mItems[i]->GetScriptVariable(FName("mLabel"), nullptr));
			auto action = desc->mItems[i]->mAction;
			found.push_back(std::string(label != nullptr ? label->GetText() : "") + ">" + action.GetChars());
		}
		return found;
	};
	const std::vector<std::string> simple = labels("OptionsMenuSimple");
	ASSERT_FALSE(simple.empty());
	EXPECT_EQ(simple.back(), "probe>None");
	// Names keep the spelling they were first entered with, so menus compare as names do.
	const auto leadsTo = [](const std::vector<std::string> &items, const char *menu)
	{
		return std::any_of(items.begin(), items.end(),
		                   [&](const std::string &item)
		                   { return FName(item.substr(item.find('>') + 1).c_str()) == FName(menu); });
	};
	EXPECT_TRUE(leadsTo(simple, "OptionsMenu")) << testing::PrintToString(simple);
	EXPECT_TRUE(leadsTo(labels("OptionsMenu"), "OptionsMenuSimple"));
	Open("OptionsMenuSimple");
	EXPECT_STREQ(ClassOfCurrent(), "OptionMenu");
}

// The option lists released add-ons name for the engine's own settings (laser-sight's particle
// shape, the visor HUD's autosaves) are the base archive's, so their items step through the setting's
// values instead of showing "Unknown" and changing nothing.
TEST_F(AddonMenus, TheOptionListsAddonsNameForEngineSettingsExist)
{
	ReadMenuDef("OptionMenu \"AddonSettings\"\n{\n"
	            "\tOption \"$GLPREFMNU_PARTICLESTYLE\", gl_particles_style, Particles\n"
	            "\tOption \"$MISCMNU_ENABLEAUTOSAVES\", \"disableautosave\", \"Autosave\"\n}\n");
	const struct
	{
		const char *List;
		std::vector<double> Values;
	} cases[] = {{"Particles", {0, 1, 2}}, {"Autosave", {0, 1, 2}}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.List);
		FOptionValues *list = M_GetOptionValues(FName(c.List));
		ASSERT_NE(list, nullptr);
		ASSERT_EQ(list->mValues.Size(), c.Values.size());
		for (unsigned i = 0; i < list->mValues.Size(); i++)
			EXPECT_EQ(list->mValues[i].Value, c.Values[i]);
	}
	// Stepping the item right moves its setting on by one entry of the list.
	const int shape = IntOf("gl_particles_style");
	Open("AddonSettings");
	ASSERT_STREQ(ClassOfCurrent(), "OptionMenu");
	Press(GuiKeyDown, KeyRight);
	EXPECT_EQ(IntOf("gl_particles_style"), (shape + 1) % 3);
	SetInt("gl_particles_style", shape);
}

TEST_F(AddonMenus, AMessageBoxOfAnAddonsOwnAnswersHandsOnThePickedOne)
{
	ReadMenuDef("");
	Open("ChoiceHost");
	ASSERT_STREQ(ClassOfCurrent(), "ChoiceHost");
	DMenu *host = CurrentMenu;
	const auto answers = [host]
	{ return static_cast<TDynArray<int> *>(host->GetScriptVariable(FName("Keys"), nullptr)); };

	// Down past the last answer comes round to the first; up from the first to the last.
	M_Ticker();
	ASSERT_STREQ(ClassOfCurrent(), "TestChoiceBox");
	for (int key : {KeyDown, KeyDown, KeyDown, KeyUp, KeyReturn})
		EXPECT_TRUE(Press(GuiKeyDown, key));
	EXPECT_EQ(CurrentMenu, host);
	{
		// A shortcut that activates picks at once, one that does not only moves the selection;
		// the plain box's yes key means nothing.
		M_Ticker();
		ASSERT_STREQ(ClassOfCurrent(), "TestChoiceBox");
		{
			FOpenFrame frame;
			M_Drawer();
		}
		Press(GuiChar, 'y');
		EXPECT_STREQ(ClassOfCurrent(), "TestChoiceBox");
		EXPECT_TRUE(Press(GuiChar, 'b'));
		EXPECT_STREQ(ClassOfCurrent(), "TestChoiceBox");
		EXPECT_TRUE(Press(GuiKeyDown, KeyReturn));
	}
	M_Ticker();
	ASSERT_STREQ(ClassOfCurrent(), "TestChoiceBox");
	EXPECT_TRUE(Press(GuiChar, 'c'));
	M_Ticker();
	ASSERT_STREQ(ClassOfCurrent(), "TestChoiceBox");
	EXPECT_TRUE(Press(GuiKeyDown, KeyEscape));
	EXPECT_EQ(CurrentMenu, host);
	ASSERT_NE(answers(), nullptr);
	ASSERT_EQ(answers()->Size(), 4u);
	EXPECT_EQ((*answers())[0], 2);
	EXPECT_EQ((*answers())[1], 1);
	EXPECT_EQ((*answers())[2], 2);
	EXPECT_EQ((*answers())[3], -1);
}

namespace
{
	class AddonMenusBinary : public FModRunTest
	{
	};

	// Each the shape of what a released add-on writes.
	const std::vector<FModCase> CleanCases = {
	    {"a colour picker in an option menu",
	     {{"menudef.txt",
	       "OptionMenu \"AddonColours\"\n{\n\tColorPicker \"Laser colour\", \"crosshaircolor\"\n}\n"
	       "AddOptionMenu \"OptionsMenu\"\n{\n\tSubmenu \"Addon colours\", \"AddonColours\"\n}\n"}}},
	    {"scale sliders with one and two texts of their own",
	     {{"menudef.txt",
	       "OptionMenu \"AddonScales\"\n{\n\tScaleSlider \"HUD scale\", \"hud_scale\", -1.0, 8.0, 1.0, "
	       "\"Use UI\", \"Fullscreen\"\n\tScaleSlider \"Status bar\", \"hud_scale\", 0, 4, 1, "
	       "\"Auto\"\n}\n"}}},
	    {"subclasses of the items and the picker, one an item keyword of its own",
	     {{"kscript.txt", "version \"4.13\"\n"
	                      "class OptionMenuItemWideScale : OptionMenuItemScaleSlider {}\n"
	                      "class LaserPicker : OptionMenuItemColorPicker {}\n"
	                      "class LaserPickerMenu : ColorPickerMenu\n{\n"
	                      "\toverride void Drawer() { Super.Drawer(); }\n}\n"},
	      {"menudef.txt",
	       "OptionMenu \"Wide\"\n{\n\tWideScale \"Scale\", \"hud_scale\", 0, 4, 1, \"Auto\"\n}\n"}}},
	    {"an add-on's settings added to the simple options menu",
	     {{"menudef.txt", "AddOptionMenu \"OptionsMenuSimple\"\n{\n\tStaticText \"probe\"\n}\n"}}},
	    {"a message box of its own answers",
	     {{"kscript.txt",
	       "version \"4.12\"\n"
	       "class PresetBox : CustomMessageBoxMenuBase\n{\n"
	       "\tstatic const string opts[] = { \"Load\", \"Cancel\" };\n"
	       "\toverride uint OptionCount() { return opts.Size(); }\n"
	       "\toverride String OptionName(uint i) { return opts[i]; }\n"
	       "\toverride int OptionXOffset(uint index) { return -30; }\n"
	       "\toverride int OptionForShortcut(int char_key, out bool activate) { activate = false; "
	       "return -1; }\n"
	       "\toverride void HandleResult(int i) { Close(); }\n}\n"}}},
	    {"ui code reading the status bar, the automap, the option font, keys and render style",
	     {{"kscript.txt", "version \"4.5\"\n"
	                      "class HudProbe ui\n{\n"
	                      "\tstatic double Top() { return StatusBar.GetTopOfStatusbar(); }\n"
	                      "\tstatic bool OnMap() { return automapActive; }\n"
	                      "\tstatic int Wide() { return Menu.OptionFont().StringWidth(\"m\"); }\n"
	                      "\tstatic bool Keyed(Actor a) { return a.CheckKeys(1, false, true); }\n"
	                      "\tstatic int Style(Actor a) { return a.GetRenderStyle(); }\n}\n"
	                      "class OptionMenuItemProbe : OptionMenuItem\n{\n"
	                      "\tint Width() { return OptionFont().StringWidth(mLabel); }\n}\n"}}},
	    {"event handlers whose ui events call ui code and send network events",
	     {{"kscript.txt",
	       "version \"4.5\"\n"
	       "class UiHandler : EventHandler\n{\n"
	       "\tui int count;\n"
	       "\tui void Bump() { count++; }\n"
	       "\toverride void UiTick() { if (EventHandler.Find(\"UiHandler\") == self) Bump(); }\n"
	       "\toverride void PostUiTick() { Bump(); }\n"
	       "\toverride void RenderOverlay(RenderEvent e) { Bump(); }\n"
	       "\toverride void RenderUnderlay(RenderEvent e) { Bump(); }\n"
	       "\toverride void ConsoleProcess(ConsoleEvent e) { Bump(); "
	       "EventHandler.SendNetworkEvent(e.Name); }\n"
	       "\toverride void InterfaceProcess(ConsoleEvent e) { Bump(); if (e.Name != \"again\") "
	       "EventHandler.SendInterfaceEvent(consoleplayer, \"again\"); }\n"
	       "\toverride bool UiProcess(UiEvent e) { Bump(); return false; }\n"
	       "\toverride bool InputProcess(InputEvent e) { return e.Type == InputEvent.Type_KeyDown "
	       "|| e.Type == InputEvent.Type_KeyUp; }\n}\n"}}},
	    {"a ui event asking an object its handler holds",
	     {{"kscript.txt", "version \"3.2.0\"\n"
	                      "class PanelSettings\n{\n"
	                      "\tdouble x;\n"
	                      "\tdouble Left() { return x; }\n}\n"
	                      "class PanelHandler : EventHandler\n{\n"
	                      "\tprivate PanelSettings settings;\n"
	                      "\toverride void WorldLoaded(WorldEvent e) { settings = new(\"PanelSettings\"); }\n"
	                      "\toverride void RenderOverlay(RenderEvent e) { if (settings != null) "
	                      "Screen.Dim(0, 0.5, int(settings.Left()), 0, 8, 8); }\n}\n"}}},
	};
} // namespace

TEST_F(AddonMenusBinary, EveryCaseLoadsWithNoErrorAndNoWarning)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	ExpectEachLoadsClean(CleanCases);
}

TEST_F(AddonMenusBinary, AUiEventThatChangesTheWorldIsRefused)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("kscript.txt", "version \"4.5\"\nclass Meddler : EventHandler\n{\n\tint count;\n"
	                     "\toverride void UiTick() { count++; }\n}\n");
	const testsupport::FCommandResult r = Run("-norun");
	EXPECT_EQ(r.Status, 255) << r.Output;
	EXPECT_NE(r.Output.find("Script error, \"mod:kscript.txt\" line 5:"), std::string::npos) << r.Output;
}

TEST_F(AddonMenusBinary, UiCodeSeesTheStatusBarAndTheAutomapComingAndGoing)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("kscript.txt", R"(version "4.5"
class MapWatch : EventHandler
{
	ui int shown;
	override void UiTick()
	{
		int now = automapActive ? 1 : 0;
		if (shown == now + 1) return;
		shown = now + 1;
		Console.Printf("probe: map %d bar %d", now, StatusBar != null);
	}
}
)");
	Write("mapinfo.txt", "gameinfo { AddEventHandlers = \"MapWatch\" }\n");
	std::ofstream(Home / "run.cfg") << "wait 5; togglemap; wait 5; togglemap; wait 5; quit\n";
	const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t off = r.Output.find("probe: map 0 bar 1");
	ASSERT_NE(off, std::string::npos) << r.Output;
	const size_t on = r.Output.find("probe: map 1 bar 1", off);
	ASSERT_NE(on, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("probe: map 0 bar 1", on), std::string::npos) << r.Output;
}
