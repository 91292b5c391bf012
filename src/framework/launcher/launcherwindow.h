// The launcher: a banner with the version, a play page (the games found, extra parameters) and
// a settings page (start options, the interface language) in tabs, and Play and Exit. Every text
// comes from the engine's string table, so a language chosen on the settings page shows at once.
#pragma once

#include "framework/launcher/offeredgame.h"
#include "widgets/core/widget.h"

#include <cstdint>

class ImageBox;
class PushButton;
class TabWidget;
class TextLabel;
class LauncherBanner;
class LauncherButtonbar;
class PlayGamePage;
class SettingsPage;

class LauncherWindow : public Widget
{
public:
	// The index of the game to play, or -1 when the user exits or closes the window. The flag word
	// (1 no autoload, 2 lights, 4 brightmaps, 8 widescreen) is read and, on Play, written back;
	// extraArgs, when given, receives the parameter line whatever the user ended with.
	static int ExecModal(WadStuff *wads, int numwads, int defaultiwad, int *autoloadflags,
	                     FString *extraArgs);

	LauncherWindow(WadStuff *wads, int numwads, int defaultiwad, int *autoloadflags);

	void StartGame();
	void Exit();
	void ApplyLanguage();

	PlayGamePage *GetPlayGamePage() const { return PlayGame; }
	SettingsPage *GetSettingsPage() const { return Settings; }
	TabWidget *GetTabs() const { return PageTabs; }
	LauncherBanner *GetBanner() const { return Banner; }
	LauncherButtonbar *GetButtonbar() const { return Buttonbar; }
	int GetExecResult() const { return ExecResult; }

protected:
	void OnGeometryChanged() override;
	void OnClose() override;

private:
	LauncherBanner *Banner = nullptr;
	TabWidget *PageTabs = nullptr;
	LauncherButtonbar *Buttonbar = nullptr;
	PlayGamePage *PlayGame = nullptr;
	SettingsPage *Settings = nullptr;
	int ExecResult = -1;
};

class LauncherBanner : public Widget
{
public:
	explicit LauncherBanner(Widget *parent);
	void ApplyLanguage();
	double GetPreferredHeight() const;
	TextLabel *GetVersionLabel() const { return VersionLabel; }

protected:
	void OnGeometryChanged() override;

private:
	ImageBox *Logo = nullptr;
	TextLabel *VersionLabel = nullptr;
};

class LauncherButtonbar : public Widget
{
public:
	explicit LauncherButtonbar(LauncherWindow *parent);
	void ApplyLanguage();
	double GetPreferredHeight() const;
	LauncherWindow *GetLauncher() const;
	PushButton *GetPlayButton() const { return PlayButton; }
	PushButton *GetExitButton() const { return ExitButton; }

protected:
	void OnGeometryChanged() override;

private:
	PushButton *PlayButton = nullptr;
	PushButton *ExitButton = nullptr;
};
