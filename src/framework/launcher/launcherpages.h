// The launcher's two pages: the games with a parameter line, and the start options with the
// interface languages of the base archive's menu definitions ("LanguageOptions").
#pragma once

#include "framework/launcher/offeredgame.h"
#include "widgets/core/widget.h"

#include <string>
#include <utility>
#include <vector>

class CheckboxLabel;
class LauncherWindow;
class LineEdit;
class ListView;
class TextLabel;

class PlayGamePage : public Widget
{
public:
	PlayGamePage(LauncherWindow *launcher, WadStuff *wads, int numwads, int defaultiwad);

	int GetSelectedGame() const;
	std::string GetExtraArgs() const;
	void SetExtraArgs(const std::string &text);
	void ApplyLanguage();
	ListView *GetGamesList() const { return GamesList; }
	LineEdit *GetParametersEdit() const { return ParametersEdit; }
	TextLabel *GetWelcomeLabel() const { return WelcomeLabel; }

protected:
	void OnGeometryChanged() override;
	void OnSetFocus() override;

private:
	LauncherWindow *Launcher = nullptr;
	TextLabel *WelcomeLabel = nullptr;
	TextLabel *SelectLabel = nullptr;
	TextLabel *ParametersLabel = nullptr;
	ListView *GamesList = nullptr;
	LineEdit *ParametersEdit = nullptr;
};

// The language pairs (code, display name) of every "LanguageOptions" block given as an
// "OptionString" list, "auto" left out. Throws the scanner's error for a broken block; the
// pairs read before it stay in `languages`.
void ReadLauncherLanguages(const char *text, size_t length,
                           std::vector<std::pair<std::string, std::string>> &languages);

class SettingsPage : public Widget
{
public:
	SettingsPage(LauncherWindow *launcher, int *autoloadflags);

	void Save();
	void ApplyLanguage();
	void OnLanguageChanged(int row);
	bool IsLanguageHidden() const { return HideLanguage; }
	ListView *GetLanguageList() const { return LangList; }
	const std::vector<std::pair<std::string, std::string>> &GetLanguages() const { return Languages; }
	CheckboxLabel *GetFullscreenCheckbox() const { return FullscreenCheckbox; }
	CheckboxLabel *GetDisableAutoloadCheckbox() const { return DisableAutoloadCheckbox; }
	CheckboxLabel *GetDontAskCheckbox() const { return DontAskCheckbox; }
	CheckboxLabel *GetLightsCheckbox() const { return LightsCheckbox; }
	CheckboxLabel *GetBrightmapsCheckbox() const { return BrightmapsCheckbox; }
	CheckboxLabel *GetWidescreenCheckbox() const { return WidescreenCheckbox; }
	TextLabel *GetLanguageLabel() const { return LangLabel; }

protected:
	void OnGeometryChanged() override;

private:
	LauncherWindow *Launcher = nullptr;
	TextLabel *LangLabel = nullptr;
	TextLabel *GeneralLabel = nullptr;
	TextLabel *ExtrasLabel = nullptr;
	CheckboxLabel *FullscreenCheckbox = nullptr;
	CheckboxLabel *DisableAutoloadCheckbox = nullptr;
	CheckboxLabel *DontAskCheckbox = nullptr;
	CheckboxLabel *LightsCheckbox = nullptr;
	CheckboxLabel *BrightmapsCheckbox = nullptr;
	CheckboxLabel *WidescreenCheckbox = nullptr;
	ListView *LangList = nullptr;
	int *AutoloadFlags = nullptr;
	std::vector<std::pair<std::string, std::string>> Languages;
	bool HideLanguage = false;
};
