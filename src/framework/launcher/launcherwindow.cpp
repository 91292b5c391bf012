// The launcher window: banner, tabs and button bar stacked top to bottom, 615 x 700 and centred.
#include "framework/launcher/launcherwindow.h"
#include "framework/launcher/launcherpages.h"
#include "framework/launcher/launchersettings.h"

#include "framework/utility/stringtable.h"
#include "framework/utility/version.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"

#include <algorithm>

// Runs the launcher as a modal window and returns the chosen game. ExecModal loads the texts,
// builds the window and stays in the display loop until StartGame or Exit stores a result and ends
// it. The button bar and the play page call back into the window for this, so both ways of
// starting a game save the settings first. ApplyLanguage passes a language change down to the
// banner, the pages and the button bar, which fetch their texts from the shared string table.
int LauncherWindow::ExecModal(WadStuff *wads, int numwads, int defaultiwad, int *autoloadflags,
                              FString *extraArgs)
{
	// Must come before the constructor, which already fetches its texts from the string table.
	LoadLauncherStrings();
	const Size screen = GetScreenSize();
	auto *window = new LauncherWindow(wads, numwads, defaultiwad, autoloadflags);
	window->SetFrameGeometry((screen.width - 615) / 2, (screen.height - 700) / 2, 615, 700);
	window->Show();
	DisplayWindow::RunLoop();
	// The parameter line lives in the play page, so it is copied out before the window is deleted.
	if (extraArgs) *extraArgs = window->PlayGame->GetExtraArgs().c_str();
	const int result = window->ExecResult;
	delete window;
	return result;
}

LauncherWindow::LauncherWindow(WadStuff *wads, int numwads, int defaultiwad, int *autoloadflags)
    : Widget(nullptr, WidgetKind::Window)
{
	SetWindowTitle(GAMENAME);
	Banner = new LauncherBanner(this);
	PageTabs = new TabWidget(this);
	Buttonbar = new LauncherButtonbar(this);
	PlayGame = new PlayGamePage(this, wads, numwads, defaultiwad);
	Settings = new SettingsPage(this, autoloadflags);
	PageTabs->AddTab(PlayGame, "Play");
	PageTabs->AddTab(Settings, "Settings");
	// Needs all the parts above to exist and both tabs to be added, as it sets a text on each; it
	// also replaces the two fixed tab names.
	ApplyLanguage();
	PageTabs->SetCurrentWidget(PlayGame);
	PlayGame->SetFocus();
}

void LauncherWindow::StartGame()
{
	// Only this path saves the checkboxes; Exit leaves the flag word and the variables behind them
	// as they were.
	Settings->Save();
	ExecResult = PlayGame->GetSelectedGame();
	DisplayWindow::ExitLoop();
}

void LauncherWindow::Exit()
{
	// Closing the window comes here too, so -1 stands for every way of leaving without a game.
	ExecResult = -1;
	DisplayWindow::ExitLoop();
}

void LauncherWindow::OnClose()
{
	Exit();
}

void LauncherWindow::ApplyLanguage()
{
	PageTabs->SetTabText(PlayGame, GStringTable.GetString("PICKER_TAB_PLAY"));
	PageTabs->SetTabText(Settings, GStringTable.GetString("OPTMNU_TITLE"));
	Banner->ApplyLanguage();
	PlayGame->ApplyLanguage();
	Settings->ApplyLanguage();
	Buttonbar->ApplyLanguage();
}

void LauncherWindow::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	const double b = Banner->GetPreferredHeight();
	const double e = Buttonbar->GetPreferredHeight();
	Banner->SetFrameGeometry(0, 0, w, b);
	Buttonbar->SetFrameGeometry(0, h - e, w, e);
	// The tabs fill what banner and button bar leave, but never less than zero height.
	PageTabs->SetFrameGeometry(0, b, w, std::max(h - e - b, 0.0));
}

LauncherBanner::LauncherBanner(Widget *parent) : Widget(parent)
{
	Logo = new ImageBox(this);
	VersionLabel = new TextLabel(this);
	VersionLabel->SetTextAlignment(TextLabelAlignment::Right);
	Logo->SetImage(Image::LoadResource("widgets/banner.png", 1.0));
}

void LauncherBanner::ApplyLanguage()
{
	FString text = GStringTable.GetString("PICKER_VERSION");
	text.Substitute("%s", GetVersionString());
	VersionLabel->SetText(text.GetText());
}

double LauncherBanner::GetPreferredHeight() const
{
	return Logo->GetPreferredHeight();
}

void LauncherBanner::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	Logo->SetFrameGeometry(0, 0, w, Logo->GetPreferredHeight());
	const double t = VersionLabel->GetPreferredHeight();
	// The label lies over the logo, with its lower edge 10 above the banner's.
	VersionLabel->SetFrameGeometry(20, h - 10 - t, w - 40, t);
}

LauncherButtonbar::LauncherButtonbar(LauncherWindow *parent) : Widget(parent)
{
	PlayButton = new PushButton(this);
	ExitButton = new PushButton(this);
	PlayButton->OnClick = [this] { GetLauncher()->StartGame(); };
	ExitButton->OnClick = [this] { GetLauncher()->Exit(); };
}

LauncherWindow *LauncherButtonbar::GetLauncher() const
{
	// The cast holds because the constructor accepts only a LauncherWindow as parent; moving the
	// bar under another widget would break it.
	return static_cast<LauncherWindow *>(Parent());
}

void LauncherButtonbar::ApplyLanguage()
{
	PlayButton->SetText(GStringTable.GetString("PICKER_PLAY"));
	ExitButton->SetText(GStringTable.GetString("PICKER_EXIT"));
}

double LauncherButtonbar::GetPreferredHeight() const
{
	// The extra 20 is the margin of 10 above and below the buttons, matching the y of 10 used in
	// the layout: buttons 30 high give a bar of 50.
	return std::max(PlayButton->GetPreferredHeight(), ExitButton->GetPreferredHeight()) + 20.0;
}

void LauncherButtonbar::OnGeometryChanged()
{
	const double w = GetWidth();
	PlayButton->SetFrameGeometry(20, 10, 120, PlayButton->GetPreferredHeight());
	ExitButton->SetFrameGeometry(w - 140, 10, 120, ExitButton->GetPreferredHeight());
}
