// A callable run after an interval, once or repeatedly, for the widget that owns it and deletes
// it. The timing is the native window layer's; a Timer turns its periodic expiries into one-shot
// or repeating behaviour.
#pragma once

#include <functional>

class Widget;

class Timer
{
public:
	explicit Timer(Widget *owner);
	~Timer();
	Timer(const Timer &) = delete;
	Timer &operator=(const Timer &) = delete;

	// Restarts a running timer. A one-shot timer stops before OnTimeout runs, so that OnTimeout
	// may start it again.
	void Start(int timeoutMilliseconds, bool repeat = true);
	void Stop();

	std::function<void()> OnTimeout;

private:
	Widget *owner;
	Timer *prevTimer = nullptr;
	Timer *nextTimer = nullptr;
	void *timerId = nullptr;
};
