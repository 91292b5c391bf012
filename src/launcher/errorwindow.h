// The crash-report window: the log and the error message in a log viewer, a button that copies
// the report to the clipboard, and "Restart" (no minidump) or "Save Report" (a minidump). The
// engine shows it in its crash-report mode, "-showcrashreport DUMP LOG".
#pragma once

#include "widgets/core/widget.h"

#include <cstdint>
#include <string>
#include <vector>

class LogViewer;
class PushButton;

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

protected:
	void OnGeometryChanged() override;
	void OnClose() override;

private:
	bool restartrequested = false;
	LogViewer *LogView = nullptr;
	PushButton *ClipboardButton = nullptr;
	PushButton *RestartButton = nullptr;
	PushButton *SaveReportButton = nullptr;
	std::vector<uint8_t> minidump;
	std::string clipboardtext;
};

// Crash-report mode: when the command line holds "-showcrashreport", shows the window for the
// minidump and log files named by the two arguments after it (a file that cannot be read gives
// empty content) and answers true; false when the option is absent.
bool ShowCrashReportFromArgs();
