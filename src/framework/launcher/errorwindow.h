// The crash-report window: the log and the error message in a log viewer, a button that copies
// the report to the clipboard, and "Restart" (no minidump) or "Save Report" (a minidump). The
// engine shows it in its crash-report mode, "-showcrashreport DUMP LOG".
#pragma once

#include "widgets/core/widget.h"

#include <cstdint>
#include <string>
#include <vector>

class LineEdit;
class LogViewer;
class PushButton;
class SaveReportPopup;
class TextLabel;

class ErrorWindow : public Widget
{
public:
	// Shows the window centred on the screen until it is closed or "Restart" is pressed; true for
	// "Restart".
	static bool ExecModal(const std::string &message, const std::string &log,
	                      std::vector<uint8_t> minidump = {});

	explicit ErrorWindow(std::vector<uint8_t> minidump);

	void SetText(const std::string &message, const std::string &log);
	// The text copied to the clipboard: the log without its colour escapes, then the notice and
	// the message.
	const std::string &GetReportText() const { return clipboardtext; }
	// Writes the report archive, "minidump.dmp" and "log.txt" (the report text), to the path;
	// false, and no file, when it cannot be written whole.
	bool SaveReport(const std::string &path) const;
	// The popup "Save Report" opens: the file name ("CrashReport.zip" at first) with Save and
	// Cancel. Null until it was opened once.
	void OpenSavePopup();
	SaveReportPopup *GetSavePopup() const { return savePopup; }
	PushButton *GetSaveReportButton() const { return SaveReportButton; }
	PushButton *GetRestartButton() const { return RestartButton; }

protected:
	void OnGeometryChanged() override;
	void OnClose() override;

private:
	bool restartrequested = false;
	LogViewer *LogView = nullptr;
	PushButton *ClipboardButton = nullptr;
	PushButton *RestartButton = nullptr;
	PushButton *SaveReportButton = nullptr;
	SaveReportPopup *savePopup = nullptr;
	std::vector<uint8_t> minidump;
	std::string clipboardtext;
};

// The save popup: a borderless window over the error window with the file name to write.
class SaveReportPopup : public Widget
{
public:
	explicit SaveReportPopup(ErrorWindow *owner);
	LineEdit *GetFileNameEdit() const { return FileName; }
	PushButton *GetSaveButton() const { return SaveButton; }
	// Writes the archive to the name in the field and hides the popup when that worked.
	bool Save();

protected:
	void OnGeometryChanged() override;
	void OnClose() override;

private:
	ErrorWindow *Owner = nullptr;
	TextLabel *Prompt = nullptr;
	TextLabel *Status = nullptr;
	LineEdit *FileName = nullptr;
	PushButton *SaveButton = nullptr;
	PushButton *CancelButton = nullptr;
};

// Crash-report mode: when the command line holds "-showcrashreport", shows the window for the
// minidump and log files named by the two arguments after it (a file that cannot be read gives
// empty content) and answers true; false when the option is absent.
bool ShowCrashReportFromArgs();
