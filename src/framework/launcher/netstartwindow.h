// The network start window: a message, a "pos/max" progress line and an abort button, shown
// while the network code's polling callback is called twice a second until all players are
// there. The engine's own start-up shows that wait on its start-up screen; this window is
// reached through its four operations only.
#pragma once

#include "widgets/core/widget.h"

#include <exception>

class TextLabel;
class PushButton;
class Timer;

class NetStartWindow : public Widget
{
public:
	// Opens the window centred on the screen, or updates the open one.
	static void ShowWaiting(const char *message, int maxpos);
	static void SetWaitingProgress(int pos);
	// Runs the event loop until the callback answers true (then true); Abort or closing the window
	// raises CExitEvent(0). An error the callback raised is raised again once the loop has ended.
	// Without a window: false at once.
	static bool RunWaitLoop(bool (*callback)(void *), void *userdata);
	// Called from inside the callback, the window goes once the loop has ended.
	static void HideWaiting();

	// The open window, or none.
	static NetStartWindow *GetInstance();

	void SetMessage(const std::string &message, int maxpos);
	void SetProgress(int pos);
	const std::string &GetMessageText() const;
	const std::string &GetProgressText() const;

protected:
	void OnGeometryChanged() override;
	void OnClose() override;

private:
	NetStartWindow();
	void OnCallbackTimerExpired();

	TextLabel *MessageLabel = nullptr;
	TextLabel *ProgressLabel = nullptr;
	PushButton *AbortButton = nullptr;
	Timer *CallbackTimer = nullptr;
	int Pos = 0;
	int MaxPos = 1;
	bool (*Callback)(void *) = nullptr;
	void *UserData = nullptr;
	bool ExitReason = false;
	std::exception_ptr CallbackException;
};
