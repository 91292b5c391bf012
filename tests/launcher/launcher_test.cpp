// The launcher in process, under SDL's dummy video driver: its rows, layout and texts, the
// settings it reads and writes, the language list of the menu definitions, and ExecModal driven
// by key and text events posted into its own loop.
#include "framework/launcher/launcherpages.h"
#include "framework/launcher/launcherwindow.h"

#include "framework/console/cvars.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/version.h"
#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/textlabel.h"
#include "widgets/window/displaywindow.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <SDL.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace
{
	// Serves widget resources from memory. The fixture installs it by address, so a test that
	// edits the map changes what the next window loads.
	struct LauncherFiles final : WidgetResourceProvider
	{
		std::vector<uint8_t> LoadWidgetData(const std::string &name) override
		{
			auto it = files.find(name);
			// An unknown name throws, which is how a test plays the case of an absent menudef.txt:
			// it erases the entry.
			if (it == files.end()) throw std::runtime_error("Unable to find " + name);
			return std::vector<uint8_t>(it->second.begin(), it->second.end());
		}
		std::vector<SingleFontData> LoadWidgetFontData(const std::string &) override { return {}; }
		std::map<std::string, std::string> files;
	};

	// The dummy driver reports no window events: the test lays the window out itself.
	struct TestLauncher : LauncherWindow
	{
		using LauncherWindow::LauncherWindow;
		using Widget::OnWindowGeometryChanged;
	};

	std::string ReadFile(const std::string &path)
	{
		std::ifstream file(path, std::ios::binary);
		// The extra parentheses keep this from being parsed as a function declaration. A file that
		// cannot be opened gives an empty string.
		return std::string((std::istreambuf_iterator<char>(file)), {});
	}

	// Returns the console variable if the program already has it, otherwise creates it and leaves
	// its ownership with the caller's list. The returned pointer stays good when that list grows,
	// since only the unique_ptr moves.
	FBaseCVar *Variable(const char *name, ECVarType type, std::vector<std::unique_ptr<FBaseCVar>> &made)
	{
		if (FBaseCVar *var = FindConsoleVariable(name)) return var;
		made.emplace_back(C_CreateCVar(name, type, 0));
		return made.back().get();
	}

	class Launcher : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override
		{
			WidgetFixture::SetUp();
			files.files["widgets/banner.png"] =
			    ReadFile(TARVEX_SOURCE_DIR "/resources/tarvex/widgets/banner.png");
			// The first block merely mentions LanguageOptions as a value, so a reader that
			// searched for the word alone would stop at the wrong block. Only the OptionString
			// block of that name holds the languages.
			files.files["menudef.txt"] = "OptionValue \"Other\" { \"LanguageOptions\", \"x\" }\n"
			                             "OptionString \"LanguageOptions\"\n{\n \"AUTO\", \"Automatic\"\n"
			                             " \"en\", \"English\"\n \"de\", \"Deutsch\"\n}\n";
			SetWidgetResourceProvider(&files);
			fullscreen = Variable("vid_fullscreen", CVAR_Bool, made);
			query = Variable("queryiwad", CVAR_Bool, made);
			language = Variable("language", CVAR_String, made);
			// A variable that was found rather than made may still carry an earlier test's value,
			// so all three are set to known ones.
			fullscreen->SetValue("true");
			query->SetValue("true");
			language->SetValue("auto");
			GStringTable.Tables.Clear();
			GStringTable.LookupOrder.Clear();
			const uint32_t de = MakeLanguageId('d', 'e');
			// English goes in as the default language and German under its own id. The welcome
			// text has two placeholders in English and one in German, so filling it in must cope
			// with either count.
			for (const auto &[name, en, german] :
			     std::vector<std::tuple<const char *, const char *, const char *>>{
			         {"PICKER_PLAY", "Play", "Spielen"},
			         {"PICKER_TAB_PLAY", "Games", "Spiele"},
			         {"PICKER_WELCOME", "Hi %s and %s", "Hallo %s"},
			         {"PICKER_VERSION", "Version %s", "Fassung %s"}})
			{
				GStringTable.InsertString(0, LANGID_Default, FName(name), en);
				GStringTable.InsertString(0, de, FName(name), german);
			}
			GStringTable.UpdateLanguage("auto");
		}
		void TearDown() override
		{
			// The string table and the language variable are global and would otherwise leak into
			// the next test.
			GStringTable.Tables.Clear();
			GStringTable.LookupOrder.Clear();
			language->SetValue("auto");
			WidgetFixture::TearDown();
		}
		static std::vector<WadStuff> Freedoom()
		{
			return {
			    {"freedoom1", "Freedoom: Phase 1"}, {"freedoom2", "Freedoom: Phase 2"}, {"freedm", "FreeDM"}};
		}
		LauncherFiles files;
		// Owns just the variables that Variable had to create. The raw pointers below refer either
		// to these or to ones registered elsewhere, so they must not be deleted.
		std::vector<std::unique_ptr<FBaseCVar>> made;
		FBaseCVar *fullscreen = nullptr;
		FBaseCVar *query = nullptr;
		FBaseCVar *language = nullptr;
	};

	// Posts the events into the launcher's own loop once it runs: the newest window is its.
	void PostWhenRunning(std::vector<SDL_Event> events)
	{
		// Static because the callback needs the handle, which StartTimer returns only after the
		// callback has been built, and because it runs after this function has returned.
		static void *timer = nullptr;
		timer = DisplayWindow::StartTimer(5,
		                                  [events]() mutable
		                                  {
			                                  // Stopped first, so that the events are posted once
			                                  // and not on every tick.
			                                  DisplayWindow::StopTimer(timer);
			                                  uint32_t id = 0;
			                                  // SDL numbers windows upwards, so the highest id
			                                  // below 1000 that still names a window belongs to
			                                  // the newest one.
			                                  for (uint32_t i = 1; i < 1000; i++)
				                                  if (SDL_GetWindowFromID(i)) id = i;
			                                  for (SDL_Event &event : events)
			                                  {
				                                  // SDL_Event is a union and the window id sits in a
				                                  // different member for each kind of event, so it has
				                                  // to be set by type.
				                                  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP)
					                                  event.key.windowID = id;
				                                  else if (event.type == SDL_TEXTINPUT)
					                                  event.text.windowID = id;
				                                  else if (event.type == SDL_WINDOWEVENT)
					                                  event.window.windowID = id;
				                                  SDL_PushEvent(&event);
			                                  }
		                                  });
	}

	// Fills in the scancode only; the key symbol stays zero. The window id is set later, in
	// PostWhenRunning.
	SDL_Event Key(SDL_Scancode code, bool down = true)
	{
		SDL_Event event{};
		event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		event.key.keysym.scancode = code;
		return event;
	}

	SDL_Event CloseBox()
	{
		SDL_Event event{};
		event.type = SDL_WINDOWEVENT;
		event.window.event = SDL_WINDOWEVENT_CLOSE;
		return event;
	}

	TEST_F(Launcher, RowsLayoutAndTextsFollowTheGamesAndTheStringTable)
	{
		std::vector<WadStuff> wads = Freedoom();
		// These two paths cover the label's rule: the part after the last slash goes in brackets,
		// and a path that ends in a slash has no such part, so its row is the bare name.
		wads.push_back({"/games/doom2.wad", "Alpha"});
		wads.push_back({"/games/", "Beta"});
		int flags = 0;
		TestLauncher window(wads.data(), int(wads.size()), 2, &flags);
		window.SetFrameGeometry(100, 50, 615, 700);
		window.OnWindowGeometryChanged();
		ListView *games = window.GetPlayGamePage()->GetGamesList();
		ASSERT_EQ(games->GetItemCount(), 5);
		EXPECT_EQ(games->GetItem(0), "Freedoom: Phase 1 (freedoom1)");
		EXPECT_EQ(games->GetItem(1), "Freedoom: Phase 2 (freedoom2)");
		EXPECT_EQ(games->GetItem(2), "FreeDM (freedm)");
		EXPECT_EQ(games->GetItem(3), "Alpha (doom2.wad)");
		EXPECT_EQ(games->GetItem(4), "Beta");
		EXPECT_EQ(games->GetSelectedItem(), 2);
		EXPECT_TRUE(games->HasFocus()) << "the game list has the keys when the launcher opens";
		EXPECT_EQ(window.GetWindowTitle(), "Tarvex");

		// A 100-unit banner and 30-unit buttons.
		const Rect tabs = window.GetTabs()->GetFrameGeometry();
		EXPECT_EQ(tabs.y, 100.0);
		// The 150 units are the banner's 100 and a button bar of 50 below the tabs, so a height of
		// 700 leaves the tabs 550.
		EXPECT_EQ(tabs.height, window.GetHeight() - 150.0);
		EXPECT_EQ(window.GetButtonbar()->GetPlayButton()->GetFrameGeometry().x, 20.0);
		EXPECT_EQ(window.GetButtonbar()->GetExitButton()->GetFrameGeometry().x, window.GetWidth() - 140.0);

		EXPECT_EQ(window.GetButtonbar()->GetPlayButton()->GetText(), "Play");
		EXPECT_EQ(window.GetButtonbar()->GetExitButton()->GetText(), "PICKER_EXIT")
		    << "no text: the identifier";
		EXPECT_EQ(window.GetTabs()->GetBar()->GetTab(0)->GetLabel()->GetText(), "Games");
		EXPECT_EQ(window.GetTabs()->GetBar()->GetTab(1)->GetLabel()->GetText(), "OPTMNU_TITLE");
		EXPECT_EQ(window.GetPlayGamePage()->GetWelcomeLabel()->GetText(), "Hi Tarvex and Tarvex");
		EXPECT_EQ(window.GetBanner()->GetVersionLabel()->GetText(),
		          std::string("Version ") + GetVersionString());

		// Rows run from 0 to 4, so 5 is the first default that is out of range.
		LauncherWindow none(wads.data(), int(wads.size()), 5, &flags);
		EXPECT_EQ(none.GetPlayGamePage()->GetSelectedGame(), 0) << "a default outside the list leaves row 0";
	}

	TEST_F(Launcher, TheLanguageListSkipsAutoAndAChoiceChangesEveryTextAtOnce)
	{
		int flags = 0;
		LauncherWindow window(nullptr, 0, 0, &flags);
		SettingsPage *settings = window.GetSettingsPage();
		ASSERT_FALSE(settings->IsLanguageHidden());
		// The block has three pairs; without AUTO, English is row 0 and Deutsch row 1.
		ASSERT_EQ(settings->GetLanguageList()->GetItemCount(), 2) << "the other block and auto are left out";
		EXPECT_EQ(settings->GetLanguageList()->GetItem(1), "Deutsch");

		// Selecting the row is all it takes: the variable is written and the texts of the open
		// window are replaced without a restart or a click on Play.
		settings->GetLanguageList()->SetSelectedItem(1);
		EXPECT_STREQ(language->GetValueAs(CVAR_String).String, "de");
		EXPECT_EQ(window.GetButtonbar()->GetPlayButton()->GetText(), "Spielen");
		EXPECT_EQ(window.GetTabs()->GetBar()->GetTab(0)->GetLabel()->GetText(), "Spiele");
		EXPECT_EQ(window.GetPlayGamePage()->GetWelcomeLabel()->GetText(), "Hallo Tarvex");
		EXPECT_EQ(window.GetBanner()->GetVersionLabel()->GetText(),
		          std::string("Fassung ") + GetVersionString());

		// A second window takes its selection from the language variable, which now holds "de".
		LauncherWindow again(nullptr, 0, 0, &flags);
		EXPECT_EQ(again.GetSettingsPage()->GetLanguageList()->GetSelectedItem(), 1)
		    << "the current code is selected";
	}

	TEST_F(Launcher, ABrokenLanguageBlockHidesTheListButKeepsWhatWasRead)
	{
		// The closing brace is left out, so the parse fails only after both pairs have been read.
		files.files["menudef.txt"] =
		    "OptionString \"LanguageOptions\" { \"en\", \"English\" \"de\", \"Deutsch\"";
		int flags = 0;
		TestLauncher window(nullptr, 0, 0, &flags);
		window.SetFrameGeometry(0, 0, 615, 700);
		window.OnWindowGeometryChanged();
		SettingsPage *settings = window.GetSettingsPage();
		EXPECT_TRUE(settings->IsLanguageHidden());
		EXPECT_EQ(settings->GetLanguageList()->GetItemCount(), 2);
		EXPECT_EQ(settings->GetLanguageList()->GetFrameGeometry().width, 0.0) << "not placed";

		// Now the provider throws for the file. The constructor has to get past that and hide the
		// list.
		files.files.erase("menudef.txt");
		LauncherWindow missing(nullptr, 0, 0, &flags);
		EXPECT_TRUE(missing.GetSettingsPage()->IsLanguageHidden());
	}

	TEST_F(Launcher, PlayWritesTheChecksAndTheFlagWordAndExitWritesNothing)
	{
		std::vector<WadStuff> wads = Freedoom();
		// From bit 0 up, the bits stand for no autoload, lights, brightmaps and widescreen. 5 is 1
		// + 4, so the first and third boxes start checked; 16 lies above the four and has no box.
		int flags = 5 | 16;
		{
			LauncherWindow window(wads.data(), 3, 0, &flags);
			SettingsPage *settings = window.GetSettingsPage();
			EXPECT_TRUE(settings->GetDisableAutoloadCheckbox()->GetChecked());
			EXPECT_FALSE(settings->GetLightsCheckbox()->GetChecked());
			EXPECT_TRUE(settings->GetBrightmapsCheckbox()->GetChecked());
			EXPECT_FALSE(settings->GetWidescreenCheckbox()->GetChecked());
			EXPECT_TRUE(settings->GetFullscreenCheckbox()->GetChecked());
			EXPECT_FALSE(settings->GetDontAskCheckbox()->GetChecked()) << "queryiwad is on";
			// Both boxes are moved away from their variables, so a write on Exit would show in the
			// checks after this block.
			settings->GetFullscreenCheckbox()->SetChecked(false);
			settings->GetDontAskCheckbox()->SetChecked(true);
			window.Exit();
			EXPECT_EQ(window.GetExecResult(), -1);
		}
		EXPECT_EQ(flags, 5 | 16) << "Exit writes nothing";
		EXPECT_TRUE(CVar_ToBool(fullscreen->GetValueAs(CVAR_Bool), CVAR_Bool));
		EXPECT_TRUE(CVar_ToBool(query->GetValueAs(CVAR_Bool), CVAR_Bool));

		LauncherWindow window(wads.data(), 3, 1, &flags);
		window.GetSettingsPage()->GetDontAskCheckbox()->SetChecked(true);
		// The flag word is rebuilt from the four boxes alone, so 21 comes back as 5, and the
		// result is the selected row, here the default 1.
		window.StartGame();
		EXPECT_EQ(window.GetExecResult(), 1);
		EXPECT_EQ(flags, 5) << "the bits above bit 3 come back 0";
		EXPECT_FALSE(CVar_ToBool(query->GetValueAs(CVAR_Bool), CVAR_Bool)) << "Don't ask and Play";
		// Still on, because this window read its check from the variable that Exit had left alone.
		EXPECT_TRUE(CVar_ToBool(fullscreen->GetValueAs(CVAR_Bool), CVAR_Bool));
	}

	TEST_F(Launcher, ExecModalPlaysTheRowTheKeysChoseAndClosingPlaysNothing)
	{
		std::vector<WadStuff> wads = Freedoom();
		int flags = 0;
		FString extra = "old";
		// Queued before the call because ExecModal does not return until the launcher closes. Down
		// moves from row 0 to row 1 and Return plays it.
		PostWhenRunning({Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_RETURN)});
		EXPECT_EQ(LauncherWindow::ExecModal(wads.data(), 3, 0, &flags, &extra), 1);
		// It started as "old", so the empty text proves that Play writes the parameter line even
		// when nothing was typed.
		EXPECT_EQ(extra, "") << "the parameter line, empty";
		EXPECT_EQ(flags, 0);

		flags = 5;
		PostWhenRunning({CloseBox()});
		// Closing the window gives -1 like Exit, although row 2 was selected, and the flags keep
		// their value. The null pointer shows that the parameter text is optional here.
		EXPECT_EQ(LauncherWindow::ExecModal(wads.data(), 3, 2, &flags, nullptr), -1);
		EXPECT_EQ(flags, 5);
	}
} // namespace
