// The crash-report window and the start-up's crash-report mode.
#include "launcher/errorwindow.h"
#include "launcher/logviewer.h"

#include "common/utility/programargs.h"
#include "common/utility/services/fontservice.h"
#include "common/utility/utf8.h"
#include "common/utility/version.h"
#include "widgets/controls/pushbutton.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace
{
	// Builds and runs the window that shows a crash log, and reads the two files it is given in
	// crash-report mode. ShowCrashReportFromArgs loads the files and hands them to
	// ErrorWindow::ExecModal, which creates the window, fills it through SetText and blocks in the
	// message loop until a handler calls ExitLoop. The minidump must be known at construction,
	// because whether it is empty decides which second button exists. The handlers leave their
	// answer in restartrequested, which ExecModal returns.
	std::vector<uint8_t> ReadWholeFile(const char *path)
	{
		std::ifstream file(path, std::ios::binary);
		if (!file) return {};
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
		if (file.bad()) return {};
		return bytes;
	}
} // namespace

bool ErrorWindow::ExecModal(const std::string &message, const std::string &log, std::vector<uint8_t> minidump)
{
	const Size screen = GetScreenSize();
	auto *window = new ErrorWindow(std::move(minidump));
	window->SetText(message, log);
	// Half of the space left over goes on each side: on a 1920 by 1080 screen the window starts at
	// 360, 190.
	window->SetFrameGeometry((screen.width - 1200) * 0.5, (screen.height - 700) * 0.5, 1200, 700);
	window->Show();
	DisplayWindow::RunLoop();
	// The answer lives in the window, so it is copied out before the window is deleted.
	const bool restart = window->restartrequested;
	delete window;
	return restart;
}

ErrorWindow::ErrorWindow(std::vector<uint8_t> dump)
    : Widget(nullptr, WidgetKind::Window), minidump(std::move(dump))
{
	char title[256];
	// snprintf cuts a long version text to the buffer and still terminates it.
	std::snprintf(title, sizeof(title), "Fatal Error - Tarvex %s (%s)", GetVersionString(),
	              GetVersionExtraString());
	SetWindowTitle(title);
	SetWindowBackground({0.2f, 0.2f, 0.2f, 1.0f});
	SetWindowBorderColor({0.2f, 0.2f, 0.2f, 1.0f});
	SetWindowCaptionColor({33 / 255.0f, 33 / 255.0f, 33 / 255.0f, 1.0f});
	SetWindowCaptionTextColor({226 / 255.0f, 223 / 255.0f, 219 / 255.0f, 1.0f});

	LogView = new LogViewer(this);
	ClipboardButton = new PushButton(this);
	ClipboardButton->SetText("Copy to clipboard");
	// The text is read when the button is pressed, so it is whatever the latest SetText call
	// built.
	ClipboardButton->OnClick = [this] { SetClipboardText(clipboardtext); };
	// Exactly one of the two buttons is created and the other pointer stays null, which
	// OnGeometryChanged relies on.
	if (minidump.empty())
	{
		RestartButton = new PushButton(this);
		RestartButton->SetText("Restart");
		RestartButton->OnClick = [this]
		{
			restartrequested = true;
			DisplayWindow::ExitLoop();
		};
	}
	else
	{
		// Saving needs a file dialog, which the SDL2 windows do not offer yet.
		SaveReportButton = new PushButton(this);
		SaveReportButton->SetText("Save Report");
	}
	LogView->SetFocus();
}

void ErrorWindow::SetText(const std::string &message, const std::string &log)
{
	LogView->SetText(message, log);
	clipboardtext.clear();
	clipboardtext.reserve(log.size() + message.size() + 100);
	// The walk ends at the first zero character, so a log with a zero byte inside is copied only
	// up to there.
	const char *pos = log.c_str();
	for (;;)
	{
		const int c = DecodeNextChar(&pos);
		if (c == 0) break;
		if (c == 28)
		{
			// The escape goes with its colour code.
			const uint8_t *code = reinterpret_cast<const uint8_t *>(pos);
			FontService->ParseColorEscape(code);
			// The parser has moved its pointer past the colour code, so decoding goes on with the
			// first character after it.
			pos = reinterpret_cast<const char *>(code);
		}
		else if (c == 29 || c == 30 || c == 31)
		{
			// These three control characters each become one double horizontal line character, so
			// that a rule drawn in the log survives as plain text.
			clipboardtext += CodepointToUTF8(0x2550);
		}
		else
		{
			clipboardtext += CodepointToUTF8(c);
		}
	}
	clipboardtext += "\nExecution could not continue.\n";
	clipboardtext += message;
	clipboardtext += "\n";
}

// Places the buttons along the bottom edge and gives the log the rest. With a height of 700 and
// buttons 30 high, they start at 655 and the log is 635 high.
void ErrorWindow::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	const double b = ClipboardButton->GetPreferredHeight();
	const double y = h - 15.0 - b;
	ClipboardButton->SetFrameGeometry(20, y, 170, b);
	PushButton *other = RestartButton ? RestartButton : SaveReportButton;
	other->SetFrameGeometry(w - 20 - 100, y, 100, other->GetPreferredHeight());
	LogView->SetFrameGeometry(0, 0, w, y - 20);
}

void ErrorWindow::OnClose()
{
	// Closing the window counts as declining the restart.
	restartrequested = false;
	DisplayWindow::ExitLoop();
}

bool ShowCrashReportFromArgs()
{
	const int at = ProgramArgs.FindOption("-showcrashreport", 1);
	// An index of 0 stands for an absent option, since the search begins at argument 1.
	if (at == 0) return false;
	// The two arguments after the option, wherever it stands on the command line.
	const char *dumpPath = ProgramArgs.GetArg(at + 1);
	const char *logPath = ProgramArgs.GetArg(at + 2);
	std::vector<uint8_t> dump = dumpPath ? ReadWholeFile(dumpPath) : std::vector<uint8_t>();
	const std::vector<uint8_t> logBytes = logPath ? ReadWholeFile(logPath) : std::vector<uint8_t>();
	char message[128];
	std::snprintf(message, sizeof(message), "%s has performed an illegal operation", "Tarvex");
	// A dump that is missing or unreadable arrives here empty, so the window then offers "Restart"
	// instead of "Save Report".
	ErrorWindow::ExecModal(message, std::string(logBytes.begin(), logBytes.end()), std::move(dump));
	// True says that the mode was handled; whether "Restart" was pressed is not passed on.
	return true;
}
