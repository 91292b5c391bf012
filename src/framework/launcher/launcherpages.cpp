// The play and settings pages of the launcher.
#include "framework/launcher/launcherpages.h"
#include "framework/launcher/launchersettings.h"
#include "framework/launcher/launcherwindow.h"

#include "framework/utility/scanner.h"
#include "framework/utility/stringtable.h"
#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/widgetresources.h"

#include <algorithm>
#include <exception>
#include <strings.h>

// Builds the launcher's two pages and carries their choices back to the launcher window. The play
// page lists the games in the order of the array it is given, so a row number is also the index of
// the game, and activating a row starts it through the launcher. The settings page loads its
// checkboxes from console variables and the caller's flag word, and writes them back only in Save.
// A language choice takes effect at once instead: it updates the string table and then has the
// launcher set every text again.
PlayGamePage::PlayGamePage(LauncherWindow *launcher, WadStuff *wads, int numwads, int defaultiwad)
    : Widget(nullptr), Launcher(launcher)
{
	WelcomeLabel = new TextLabel(this);
	SelectLabel = new TextLabel(this);
	ParametersLabel = new TextLabel(this);
	GamesList = new ListView(this);
	ParametersEdit = new LineEdit(this);

	for (int i = 0; i < numwads; i++)
	{
		const char *path = wads[i].Path.GetText();
		// Only the file name goes in brackets: "/games/base.wad" becomes "base.wad", and a path
		// without a slash is used whole. A path ending in a slash leaves nothing, so the row then
		// shows the name alone.
		const char *slash = strrchr(path, '/');
		const char *file = slash ? slash + 1 : path;
		FString row;
		if (*file != 0)
			row.Format("%s (%s)", wads[i].Name.GetText(), file);
		else
			row = wads[i].Name;
		GamesList->AddItem(row.GetText());
	}
	// An index outside the list is ignored, which leaves the list's own initial selection.
	if (defaultiwad >= 0 && defaultiwad < numwads)
	{
		GamesList->SetSelectedItem(defaultiwad);
		GamesList->ScrollToItem(defaultiwad);
	}
	GamesList->OnActivated = [this] { Launcher->StartGame(); };
}

int PlayGamePage::GetSelectedGame() const
{
	return GamesList->GetSelectedItem();
}

std::string PlayGamePage::GetExtraArgs() const
{
	return ParametersEdit->GetText();
}

void PlayGamePage::SetExtraArgs(const std::string &text)
{
	ParametersEdit->SetText(text);
}

void PlayGamePage::ApplyLanguage()
{
	SelectLabel->SetText(GStringTable.GetString("PICKER_SELECT"));
	ParametersLabel->SetText(GStringTable.GetString("PICKER_ADDPARM"));
	// The translated text carries a %s where the program name goes; it is replaced as plain text
	// and never used as a format string.
	FString welcome = GStringTable.GetString("PICKER_WELCOME");
	welcome.Substitute("%s", "Tarvex");
	WelcomeLabel->SetText(welcome.GetText());
}

void PlayGamePage::OnSetFocus()
{
	// Focus given to the page is passed on to the list, so the keyboard works on the games
	// straight away.
	GamesList->SetFocus();
}

void PlayGamePage::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	const double welcome = WelcomeLabel->GetPreferredHeight();
	const double select = SelectLabel->GetPreferredHeight();
	const double parameters = ParametersLabel->GetPreferredHeight();
	WelcomeLabel->SetFrameGeometry(0, 10, w, welcome);
	const double y1 = welcome + 10 + 10;
	SelectLabel->SetFrameGeometry(0, y1, w, select);
	const double t = y1 + select;
	ParametersEdit->SetFrameGeometry(0, h - 34, w, 24);
	// The parameter field and its label are placed from the bottom edge, the other labels from the
	// top, and the list gets the space between. With h = 600 and labels 20 high, t is 60, y2 is
	// 541 and the list is 461 high.
	const double y2 = h - 34 - 5 - parameters;
	ParametersLabel->SetFrameGeometry(0, y2, w, parameters);
	// A page too low for everything would give a negative height, so it stops at zero.
	GamesList->SetFrameGeometry(0, t, w, std::max(y2 - 10 - 10 - t, 0.0));
}

void ReadLauncherLanguages(const char *text, size_t length,
                           std::vector<std::pair<std::string, std::string>> &languages)
{
	FScriptScanner sc;
	sc.OpenMem("menudef.txt", text, length);
	while (sc.GetString())
	{
		// Everything that is not an OptionString list named LanguageOptions is passed over token
		// by token, including the contents of other blocks.
		if (!sc.CurrentEquals("OptionString")) continue;
		sc.MustGetString();
		if (!sc.CurrentEquals("LanguageOptions")) continue;
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			// The code is copied because reading the comma and the name replaces TokenText.
			const std::string code = sc.TokenText;
			sc.MustGetStringName(",");
			sc.MustGetString();
			// Entries follow each other as code, comma, name. From "auto", "Auto" "de", "Deutsch"
			// only the pair (de, Deutsch) is kept.
			if (strcasecmp(code.c_str(), "auto") != 0) languages.emplace_back(code, sc.TokenText);
		}
	}
}

SettingsPage::SettingsPage(LauncherWindow *launcher, int *autoloadflags)
    : Widget(nullptr), Launcher(launcher), AutoloadFlags(autoloadflags)
{
	LangLabel = new TextLabel(this);
	GeneralLabel = new TextLabel(this);
	ExtrasLabel = new TextLabel(this);
	FullscreenCheckbox = new CheckboxLabel(this);
	DisableAutoloadCheckbox = new CheckboxLabel(this);
	DontAskCheckbox = new CheckboxLabel(this);
	LightsCheckbox = new CheckboxLabel(this);
	BrightmapsCheckbox = new CheckboxLabel(this);
	WidescreenCheckbox = new CheckboxLabel(this);

	// Each checkbox has one bit of the word: a value of 5 ticks Disable Autoload (1) and
	// Brightmaps (4). Save uses the same bits, so both places must change together.
	const int flags = *AutoloadFlags;
	FullscreenCheckbox->SetChecked(LauncherGetBool("vid_fullscreen", true));
	DisableAutoloadCheckbox->SetChecked((flags & 1) != 0);
	// The variable says whether to ask and the checkbox says not to, so the value is inverted here
	// and again in Save.
	DontAskCheckbox->SetChecked(!LauncherGetBool("queryiwad", true));
	LightsCheckbox->SetChecked((flags & 2) != 0);
	BrightmapsCheckbox->SetChecked((flags & 4) != 0);
	WidescreenCheckbox->SetChecked((flags & 8) != 0);

	LangList = new ListView(this);
	try
	{
		const std::vector<uint8_t> menudef = LoadWidgetData("menudef.txt");
		ReadLauncherLanguages(reinterpret_cast<const char *>(menudef.data()), menudef.size(), Languages);
	}
	catch (const std::exception &)
	{
		// A missing or broken definition costs only the language choice; the rest of the page
		// still works. Pairs read before the error remain in Languages, but the list is never
		// given a place.
		HideLanguage = true;
	}

	const char *current = LauncherGetString("language", "auto");
	for (size_t i = 0; i < Languages.size(); i++)
	{
		LangList->AddItem(Languages[i].second);
		// Rows and Languages share their index, which OnLanguageChanged relies on. The setting
		// "auto" matches no row, because that entry was left out when reading.
		if (strcasecmp(Languages[i].first.c_str(), current) == 0) LangList->SetSelectedItem(int(i));
	}
	// Set after the first selection, so filling the list cannot call the launcher while it is
	// still constructing this page and has no pointer to it.
	LangList->OnChanged = [this](int row) { OnLanguageChanged(row); };
}

void SettingsPage::Save()
{
	LauncherSetBool("vid_fullscreen", FullscreenCheckbox->GetChecked());
	LauncherSetBool("queryiwad", !DontAskCheckbox->GetChecked());
	// The word is rebuilt from zero, so bits other than these four are not kept. Lights and
	// Widescreen alone give 2 + 8 = 10.
	int flags = 0;
	if (DisableAutoloadCheckbox->GetChecked()) flags |= 1;
	if (LightsCheckbox->GetChecked()) flags |= 2;
	if (BrightmapsCheckbox->GetChecked()) flags |= 4;
	if (WidescreenCheckbox->GetChecked()) flags |= 8;
	*AutoloadFlags = flags;
}

void SettingsPage::ApplyLanguage()
{
	LangLabel->SetText(GStringTable.GetString("OPTMNU_LANGUAGE"));
	GeneralLabel->SetText(GStringTable.GetString("PICKER_GENERAL"));
	ExtrasLabel->SetText(GStringTable.GetString("PICKER_EXTRA"));
	FullscreenCheckbox->SetText(GStringTable.GetString("PICKER_FULLSCREEN"));
	DisableAutoloadCheckbox->SetText(GStringTable.GetString("PICKER_NOAUTOLOAD"));
	DontAskCheckbox->SetText(GStringTable.GetString("PICKER_DONTASK"));
	LightsCheckbox->SetText(GStringTable.GetString("PICKER_LIGHTS"));
	BrightmapsCheckbox->SetText(GStringTable.GetString("PICKER_BRIGHTMAPS"));
	WidescreenCheckbox->SetText(GStringTable.GetString("PICKER_WIDESCREEN"));
}

void SettingsPage::OnLanguageChanged(int row)
{
	LauncherSetString("language", Languages[size_t(row)].first.c_str());
	// The value is read back so that the table follows what the variable now holds; if there is no
	// such variable, the chosen code is used directly.
	GStringTable.UpdateLanguage(LauncherGetString("language", Languages[size_t(row)].first.c_str()));
	ApplyLanguage();
	Update();
	// Refreshes the texts outside this page as well: tabs, banner, play page and button bar.
	Launcher->ApplyLanguage();
}

void SettingsPage::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	GeneralLabel->SetFrameGeometry(0, 0, 190, GeneralLabel->GetPreferredHeight());
	ExtrasLabel->SetFrameGeometry(w - 160, 0, 160, ExtrasLabel->GetPreferredHeight());
	double y = GeneralLabel->GetPreferredHeight();
	const std::pair<CheckboxLabel *, CheckboxLabel *> rows[] = {{FullscreenCheckbox, LightsCheckbox},
	                                                            {DisableAutoloadCheckbox, BrightmapsCheckbox},
	                                                            {DontAskCheckbox, WidescreenCheckbox}};
	for (const auto &row : rows)
	{
		row.first->SetFrameGeometry(0, y, 190, row.first->GetPreferredHeight());
		row.second->SetFrameGeometry(w - 160, y, 160, row.second->GetPreferredHeight());
		// The left checkbox sets the row height for both columns.
		y += row.first->GetPreferredHeight();
	}
	if (HideLanguage) return;
	const double lh = LangLabel->GetPreferredHeight();
	LangLabel->SetFrameGeometry(0, y, w, lh);
	LangList->SetFrameGeometry(0, y + lh, w, std::max(h - y - lh, 0.0));
}
