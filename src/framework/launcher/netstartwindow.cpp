// The network start window over the widget toolkit: one instance at most, its polling on a
// repeating 500 ms timer inside the toolkit's event loop.
#include "framework/launcher/netstartwindow.h"

#include "framework/console/utilitycommands.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/timer.h"

namespace
{
	// Set by ShowWaiting and cleared by HideWaiting. The static operations work through it, so a
	// null here means that no window is open.
	NetStartWindow *Instance = nullptr;
	// True just while RunLoop runs inside RunWaitLoop. HideWaiting reads it to choose between
	// deleting the window at once and setting HideAfterLoop.
	bool InWaitLoop = false;
	bool HideAfterLoop = false;

	// Maps a 0 to 255 channel to the 0 to 1 range with full opacity; 51 becomes 0.2.
	Colorf Rgb8(int r, int g, int b)
	{
		return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f};
	}
} // namespace

NetStartWindow::NetStartWindow() : Widget(nullptr, WidgetKind::Window)
{
	SetWindowBackground(Rgb8(51, 51, 51));
	SetWindowBorderColor(Rgb8(51, 51, 51));
	SetWindowCaptionColor(Rgb8(33, 33, 33));
	SetWindowCaptionTextColor(Rgb8(226, 223, 219));
	SetWindowTitle("Tarvex");

	MessageLabel = new TextLabel(this);
	ProgressLabel = new TextLabel(this);
	AbortButton = new PushButton(this);
	MessageLabel->SetTextAlignment(TextLabelAlignment::Center);
	ProgressLabel->SetTextAlignment(TextLabelAlignment::Center);
	AbortButton->OnClick = [this] { OnClose(); };
	AbortButton->SetText("Abort Network Game");

	CallbackTimer = new Timer(this);
	CallbackTimer->OnTimeout = [this] { OnCallbackTimerExpired(); };
	// The timer runs from construction on, before RunWaitLoop has set a callback; ticks that find
	// no callback do nothing.
	CallbackTimer->Start(500, true);
}

void NetStartWindow::ShowWaiting(const char *message, int maxpos)
{
	if (!Instance)
	{
		Instance = new NetStartWindow();
		const Size screen = GetScreenSize();
		// Centres a 300 by 150 window: on a 1920 by 1080 screen its corner lies at 810, 465.
		Instance->SetFrameGeometry((screen.width - 300) / 2, (screen.height - 150) / 2, 300, 150);
		Instance->Show();
	}
	Instance->SetMessage(message, maxpos);
}

void NetStartWindow::SetWaitingProgress(int pos)
{
	if (Instance) Instance->SetProgress(pos);
}

bool NetStartWindow::RunWaitLoop(bool (*callback)(void *), void *userdata)
{
	if (!Instance) return false;
	NetStartWindow *window = Instance;
	window->Callback = callback;
	window->UserData = userdata;
	window->CallbackException = nullptr;
	// Cleared before each wait, so that the result of an earlier wait cannot count for this one.
	window->ExitReason = false;
	InWaitLoop = true;
	DisplayWindow::RunLoop();
	InWaitLoop = false;
	window->Callback = nullptr;
	window->UserData = nullptr;
	// The error and the result are copied out first, because the deferred HideWaiting below
	// deletes the window that holds them.
	std::exception_ptr error = window->CallbackException;
	const bool done = window->ExitReason;
	if (HideAfterLoop)
	{
		HideAfterLoop = false;
		HideWaiting();
	}
	// A stored error takes precedence over a true answer. With neither, the loop was left by abort
	// or close, and the exit event is raised.
	if (error) std::rethrow_exception(error);
	if (done) return true;
	throw CExitEvent(0);
}

void NetStartWindow::HideWaiting()
{
	if (InWaitLoop)
	{
		// The loop still uses the window; it goes when the loop has ended.
		HideAfterLoop = true;
		return;
	}
	delete Instance;
	Instance = nullptr;
}

NetStartWindow *NetStartWindow::GetInstance()
{
	return Instance;
}

const std::string &NetStartWindow::GetMessageText() const
{
	return MessageLabel->GetText();
}

const std::string &NetStartWindow::GetProgressText() const
{
	return ProgressLabel->GetText();
}

void NetStartWindow::SetMessage(const std::string &message, int maxpos)
{
	MessageLabel->SetText(message);
	MaxPos = maxpos;
}

void NetStartWindow::SetProgress(int pos)
{
	// An unchanged position is skipped, and so is a maximum of 1 or less, for which no count is
	// shown. Position 2 of 4 gives "2/4".
	if (pos == Pos || MaxPos <= 1) return;
	Pos = pos;
	ProgressLabel->SetText(std::to_string(pos) + "/" + std::to_string(MaxPos));
}

void NetStartWindow::OnGeometryChanged()
{
	const double w = GetWidth(), h = GetHeight();
	const double labelHeight = MessageLabel->GetPreferredHeight();
	MessageLabel->SetFrameGeometry(5, 15, w - 10, labelHeight);
	ProgressLabel->SetFrameGeometry(5, 15 + labelHeight, w - 10, ProgressLabel->GetPreferredHeight());
	const double b = AbortButton->GetPreferredHeight();
	// The button keeps 15 units to the bottom edge and is centred: at a width of 300 it starts at
	// 50.
	AbortButton->SetFrameGeometry((w - 200) / 2, h - 15 - b, 200, b);
}

void NetStartWindow::OnClose()
{
	// Shared by the abort button and the window's own close; the false result makes RunWaitLoop
	// raise its exit event.
	ExitReason = false;
	DisplayWindow::ExitLoop();
}

void NetStartWindow::OnCallbackTimerExpired()
{
	if (!Callback) return;
	try
	{
		if (Callback(UserData))
		{
			ExitReason = true;
			DisplayWindow::ExitLoop();
		}
	}
	catch (...)
	{
		CallbackException = std::current_exception();
	}
}
