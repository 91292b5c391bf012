// Widget timers over the native window layer's periodic timers.
#include "widgets/core/timer.h"
#include "widgets/core/widget.h"
#include "widgets/window/displaywindow.h"

// Links timers into a list headed by their owner and runs them on native periodic timers. The
// native callback captures the Timer's address, so destruction stops it first and then unlinks;
// Start also stops the previous native timer, leaving at most one.
Timer::Timer(Widget *owner) : owner(owner)
{
	nextTimer = owner->firstTimer;
	if (nextTimer)
		nextTimer->prevTimer = this;
	owner->firstTimer = this;
}

Timer::~Timer()
{
	Stop();
	if (prevTimer)
		prevTimer->nextTimer = nextTimer;
	if (nextTimer)
		nextTimer->prevTimer = prevTimer;
	if (owner->firstTimer == this)
		owner->firstTimer = nextTimer;
}

void Timer::Start(int timeoutMilliseconds, bool repeat)
{
	Stop();
	timerId = DisplayWindow::StartTimer(timeoutMilliseconds, [this, repeat] {
		if (!repeat && timerId)
		{
			DisplayWindow::StopTimer(timerId);
			timerId = nullptr;
		}
		if (OnTimeout)
			OnTimeout();
	});
}

void Timer::Stop()
{
	if (timerId)
	{
		DisplayWindow::StopTimer(timerId);
		timerId = nullptr;
	}
}
