// The crash-report window and the start-up's crash-report mode.
#include "framework/launcher/errorwindow.h"
#include "framework/launcher/logviewer.h"

#include "framework/utility/programargs.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/utf8.h"
#include "framework/utility/version.h"
#include "framework/utility/zipwriter.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace
{
	// Shows a fatal error with its log in a modal window, where the user can copy the text and
	// either restart or save a zip archive. ExecModal builds the window, fills it through SetText
	// and stays in the display loop until a handler ends it; whether a dump was passed decides
	// which second button exists. SetText has to run before copying or saving, since both use the
	// one stripped string it builds. The popup passes its file name back to the error window,
	// which compresses both members in memory before anything is written.
	std::vector<uint8_t> ReadWholeFile(const char *path)
	{
		std::ifstream file(path, std::ios::binary);
		// A file that cannot be opened looks the same to the caller as an empty one; for the dump
		// this means the window offers Restart instead of Save Report.
		if (!file) return {};
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
		if (file.bad()) return {};
		return bytes;
	}

	// A zip member deflated (raw, zlib's default level); `compressed` keeps the bytes alive.
	bool DeflateMember(const char *name, const void *data, size_t size, std::vector<uint8_t> &compressed,
	                   FCompressedBuffer &entry)
	{
		z_stream stream{};
		if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
			return false;
		// deflateBound gives the worst-case size, so the single Z_FINISH call below has room for
		// the whole stream and needs no output loop.
		compressed.resize(deflateBound(&stream, uLong(size)));
		stream.next_in = static_cast<Bytef *>(const_cast<void *>(data));
		stream.avail_in = uInt(size);
		stream.next_out = compressed.data();
		stream.avail_out = uInt(compressed.size());
		const int status = deflate(&stream, Z_FINISH);
		compressed.resize(stream.total_out);
		deflateEnd(&stream);
		// Anything but Z_STREAM_END means an incomplete stream. The zlib state has been released
		// by now, so this return leaks nothing.
		if (status != Z_STREAM_END) return false;
		entry = FCompressedBuffer{};
		entry.Size = size;
		entry.CompressedSize = compressed.size();
		entry.Method = 8;
		// The zip format wants the checksum of the uncompressed bytes, hence data and not
		// compressed.
		entry.CRC32 = uint32_t(crc32(0, static_cast<const Bytef *>(data), uInt(size)));
		// The entry borrows this pointer, taken after the last resize; changing or destroying the
		// vector before the archive is written would leave it dangling.
		entry.Buffer = reinterpret_cast<char *>(compressed.data());
		entry.FileName = name;
		return true;
	}
} // namespace

bool ErrorWindow::ExecModal(const std::string &message, const std::string &log, std::vector<uint8_t> minidump)
{
	const Size screen = GetScreenSize();
	auto *window = new ErrorWindow(std::move(minidump));
	window->SetText(message, log);
	window->SetFrameGeometry((screen.width - 1200) * 0.5, (screen.height - 700) * 0.5, 1200, 700);
	window->Show();
	DisplayWindow::RunLoop();
	// The flag lives in the window, so it is copied out before the delete.
	const bool restart = window->restartrequested;
	delete window;
	return restart;
}

ErrorWindow::ErrorWindow(std::vector<uint8_t> dump)
    : Widget(nullptr, WidgetKind::Window), minidump(std::move(dump))
{
	char title[256];
	// Without the build's extra text an empty pair of brackets would read as a field left out.
	const char *extra = GetVersionExtraString();
	if (*extra != 0)
		std::snprintf(title, sizeof(title), "Fatal Error - Tarvex %s (%s)", GetVersionString(), extra);
	else
		std::snprintf(title, sizeof(title), "Fatal Error - Tarvex %s", GetVersionString());
	SetWindowTitle(title);
	SetWindowBackground({0.2f, 0.2f, 0.2f, 1.0f});
	SetWindowBorderColor({0.2f, 0.2f, 0.2f, 1.0f});
	SetWindowCaptionColor({33 / 255.0f, 33 / 255.0f, 33 / 255.0f, 1.0f});
	SetWindowCaptionTextColor({226 / 255.0f, 223 / 255.0f, 219 / 255.0f, 1.0f});

	LogView = new LogViewer(this);
	ClipboardButton = new PushButton(this);
	ClipboardButton->SetText("Copy to clipboard");
	// The text is read at the click, not when the handler is made, so it may be set after
	// construction.
	ClipboardButton->OnClick = [this] { SetClipboardText(clipboardtext); };
	// This tests the member, because the parameter dump has already been moved from. Just one of
	// the two buttons is created and the other pointer stays null.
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
		SaveReportButton = new PushButton(this);
		SaveReportButton->SetText("Save Report");
		SaveReportButton->OnClick = [this] { OpenSavePopup(); };
	}
	LogView->SetFocus();
}

void ErrorWindow::SetText(const std::string &message, const std::string &log)
{
	LogView->SetText(message, log);
	clipboardtext.clear();
	// The extra 100 bytes cover the notice and line breaks. The size is only a hint: a control
	// character that becomes U+2550 grows from one byte to three.
	clipboardtext.reserve(log.size() + message.size() + 100);
	const char *pos = log.c_str();
	for (;;)
	{
		const int c = DecodeNextChar(&pos);
		if (c == 0) break;
		if (c == 28)
		{
			// The escape goes with its colour code.
			const uint8_t *code = reinterpret_cast<const uint8_t *>(pos);
			// Only the pointer's advance past the code matters here; the colour it names is
			// dropped.
			FontService->ParseColorEscape(code);
			pos = reinterpret_cast<const char *>(code);
		}
		else if (c == 29 || c == 30 || c == 31)
		{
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

void ErrorWindow::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	const double b = ClipboardButton->GetPreferredHeight();
	const double y = h - 15.0 - b;
	ClipboardButton->SetFrameGeometry(20, y, 170, b);
	// The constructor made exactly one of these two, so other is not null.
	PushButton *other = RestartButton ? RestartButton : SaveReportButton;
	other->SetFrameGeometry(w - 20 - 100, y, 100, other->GetPreferredHeight());
	// The log takes what is left above the buttons: with h = 700 and b = 30, y is 655 and the log
	// is 635 high.
	LogView->SetFrameGeometry(0, 0, w, y - 20);
}

bool ErrorWindow::SaveReport(const std::string &path) const
{
	// These buffers hold the bytes that the entries point to, so they must live until WriteZip has
	// returned.
	std::vector<uint8_t> dumpBytes, logBytes;
	FCompressedBuffer entries[2];
	if (!DeflateMember("minidump.dmp", minidump.data(), minidump.size(), dumpBytes, entries[0]) ||
	    !DeflateMember("log.txt", clipboardtext.data(), clipboardtext.size(), logBytes, entries[1]))
		return false;
	// The writer removes a file it could not finish, so a failed save leaves nothing behind.
	return WriteZip(path.c_str(), entries, 2);
}

void ErrorWindow::OpenSavePopup()
{
	// The popup is created once and then reused, so a file name typed earlier is still there the
	// next time.
	if (!savePopup) savePopup = new SaveReportPopup(this);
	const Rect frame = GetFrameGeometry();
	// Centres the popup over the error window: a frame at (360, 190) of 1200 x 700 puts it at
	// (750, 470).
	savePopup->SetFrameGeometry(frame.x + (frame.width - 420) * 0.5, frame.y + (frame.height - 140) * 0.5,
	                            420, 140);
	savePopup->Show();
	savePopup->GetFileNameEdit()->SetFocus();
}

SaveReportPopup::SaveReportPopup(ErrorWindow *owner) : Widget(owner, WidgetKind::Popup), Owner(owner)
{
	Prompt = new TextLabel(this);
	Prompt->SetText("Save the crash report as:");
	FileName = new LineEdit(this);
	FileName->SetText("CrashReport.zip");
	FileName->OnEnterPressed = [this] { Save(); };
	Status = new TextLabel(this);
	SaveButton = new PushButton(this);
	SaveButton->SetText("Save");
	SaveButton->OnClick = [this] { Save(); };
	CancelButton = new PushButton(this);
	CancelButton->SetText("Cancel");
	CancelButton->OnClick = [this] { Hide(); };
}

bool SaveReportPopup::Save()
{
	if (!Owner->SaveReport(FileName->GetText()))
	{
		// The popup stays open after a failure so that another name can be tried.
		Status->SetText("The report could not be written there.");
		return false;
	}
	// Clears the message of an earlier failed attempt, which would otherwise show when the popup
	// is opened again.
	Status->SetText("");
	Hide();
	return true;
}

void SaveReportPopup::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	Prompt->SetFrameGeometry(20, 10, w - 40, Prompt->GetPreferredHeight());
	FileName->SetFrameGeometry(20, 35, w - 40, 24);
	Status->SetFrameGeometry(20, 62, w - 40, Status->GetPreferredHeight());
	const double b = SaveButton->GetPreferredHeight();
	SaveButton->SetFrameGeometry(w - 240, h - 10 - b, 100, b);
	CancelButton->SetFrameGeometry(w - 120, h - 10 - b, 100, b);
}

void SaveReportPopup::OnClose()
{
	// Closing only hides the popup: the error window keeps its pointer for reuse, and the display
	// loop goes on.
	Hide();
}

void ErrorWindow::OnClose()
{
	// Closing the window counts as not restarting, so ExecModal returns false.
	restartrequested = false;
	DisplayWindow::ExitLoop();
}

bool ShowCrashReportFromArgs()
{
	const int at = ProgramArgs.FindOption("-showcrashreport", 1);
	// Zero can stand for "absent" because the search starts at argument 1. With the option at 3,
	// the dump is argument 4 and the log argument 5.
	if (at == 0) return false;
	// The two arguments after the option, wherever it stands on the command line.
	const char *dumpPath = ProgramArgs.GetArg(at + 1);
	const char *logPath = ProgramArgs.GetArg(at + 2);
	std::vector<uint8_t> dump = dumpPath ? ReadWholeFile(dumpPath) : std::vector<uint8_t>();
	const std::vector<uint8_t> logBytes = logPath ? ReadWholeFile(logPath) : std::vector<uint8_t>();
	char message[128];
	std::snprintf(message, sizeof(message), "%s has performed an illegal operation", "Tarvex");
	ErrorWindow::ExecModal(message, std::string(logBytes.begin(), logBytes.end()), std::move(dump));
	return true;
}
