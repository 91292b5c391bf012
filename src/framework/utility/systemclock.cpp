// The clock's state and tic arithmetic (systemclock.h). All times are 64-bit nanosecond counts from
// the clock origin, after scaling; differences are taken modulo 2^64 on purpose, because a
// change of the time scale can move the tic base "below" zero and the spans stay right.
#include "framework/utility/systemclock.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

int GameTicRate = 35;
double TimeScale = 1.0;
bool CycleTimerAvailable;
double SecondsPerCycle;
double MillisecondsPerCycle;

static uint64_t ClockOrigin;
static uint64_t FrozenAt;
static uint64_t CurrentFrameTime;
static uint64_t FirstFrameTime;
static double LastDeltaMs;

// The 0 values above double as "not frozen" and "no first frame"; a scaled reading of exactly
// 0 (a slow time scale just after start-up) would be mistaken for them, so the states are kept
// apart as well.
static bool ClockFrozen;
static bool HaveFirstFrame;

static uint64_t SystemClockRead()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

double I_MonotonicSeconds()
{
	return double(SystemClockRead()) * 1e-9;
}

// A signal may cut the sleep short; it goes on for what remains.
static void SystemClockSleep(uint64_t nanoseconds)
{
	timespec req, rem;
	req.tv_sec = (time_t)(nanoseconds / 1000000000u);
	req.tv_nsec = (long)(nanoseconds % 1000000000u);
	while (nanosleep(&req, &rem) != 0 && errno == EINTR)
	{
		req = rem;
	}
}

static ClockReadFunc ClockRead = SystemClockRead;
static ClockSleepFunc ClockSleep = SystemClockSleep;

void I_SetClockSource(ClockReadFunc read, ClockSleepFunc sleep)
{
	ClockRead = read ? read : SystemClockRead;
	ClockSleep = sleep ? sleep : SystemClockSleep;
}

static void SleepMilliseconds(uint64_t ms)
{
	if (ms > 0) ClockSleep(ms * 1000000u);
}

// Converts a non-negative double to nanoseconds, saturating instead of overflowing (a huge
// scale or span must not turn into undefined conversions).
static uint64_t ToNanoseconds(double v)
{
	if (!(v >= 0)) return 0;
	if (v >= 18446744073709551615.0) return UINT64_MAX;
	return (uint64_t)v;
}

static uint64_t Now()
{
	uint64_t elapsed = ClockRead() - ClockOrigin;
	if (TimeScale == 1.0) return elapsed;
	return ToNanoseconds((double)(elapsed / 1000) * TimeScale * 1000);
}

void I_StartClock()
{
	ClockOrigin = ClockRead();
	FrozenAt = 0;
	CurrentFrameTime = 0;
	FirstFrameTime = 0;
	LastDeltaMs = 0;
	ClockFrozen = false;
	HaveFirstFrame = false;
}

void I_MarkFrameStart()
{
	if (ClockFrozen) return;
	CurrentFrameTime = Now();
	if (!HaveFirstFrame)
	{
		FirstFrameTime = CurrentFrameTime;
		HaveFirstFrame = true;
	}
}

void I_WaitRefreshes(int count)
{
	if (count > 0) SleepMilliseconds((uint64_t)count * 1000 / 70);
	I_MarkFrameStart();
}

uint64_t I_ClockNanoseconds()
{
	return Now();
}

uint64_t I_ClockMilliseconds()
{
	return Now() / 1000000;
}

double I_ClockMillisecondsF()
{
	return (double)Now() / 1e6;
}

uint64_t I_MillisecondsSinceFirstFrame()
{
	if (!HaveFirstFrame) return 0;
	return (Now() - FirstFrameTime) / 1000000;
}

uint64_t I_FrameNanoseconds()
{
	return CurrentFrameTime - FirstFrameTime;
}

static bool ValidRate(double rate)
{
	return rate > 0 && std::isfinite(rate);
}

static int TicsInSpan(uint64_t span, double rate)
{
	double tics = (double)span * rate / 1e9;
	return tics >= (double)INT_MAX ? INT_MAX : (int)tics;
}

int I_TicCount(double ticRate)
{
	if (!ValidRate(ticRate)) return 0;
	return TicsInSpan(CurrentFrameTime - FirstFrameTime, ticRate);
}

double I_TicFraction(double ticRate)
{
	if (!ValidRate(ticRate)) return 0;
	uint64_t span = CurrentFrameTime - FirstFrameTime;
	int tic = TicsInSpan(span, ticRate);
	uint64_t start = ToNanoseconds(tic * 1e9 / ticRate);
	uint64_t next = ToNanoseconds((tic + 1.0) * 1e9 / ticRate);
	if (next <= start) return 0;

	// Rounding can put the tic's start a nanosecond past the span; the fraction stays in [0, 1).
	double fraction = (double)(int64_t)(span - start) / (double)(next - start);
	if (fraction < 0) return 0;
	if (fraction >= 1) return std::nextafter(1.0, 0.0);
	return fraction;
}

int I_WaitForNextTic(int prevTic, double ticRate)
{
	for (;;)
	{
		int tic = I_TicCount(ticRate);
		if (prevTic < tic) return tic;
		// Frozen frame samples are ignored and nothing else could unfreeze the clock while
		// this loop runs: the tic will never come.
		if (ClockFrozen || !ValidRate(ticRate) || tic == INT_MAX) return tic;

		uint64_t target = FirstFrameTime + ToNanoseconds((prevTic + 1.0) * 1e9 / ticRate);
		// The target is on the scaled clock; the sleep is real time.
		int64_t remaining = (int64_t)((double)(int64_t)(target - Now()) / TimeScale);
		// Coarse sleep while at least 3 ms remain, 2 ms short of the target; then poll.
		if (remaining >= 3000000) SleepMilliseconds((uint64_t)remaining / 1000000 - 2);
		I_MarkFrameStart();
	}
}

void I_FreezeClock(bool freeze)
{
	if (freeze)
	{
		if (ClockFrozen) return;
		FrozenAt = Now();
		ClockFrozen = true;
	}
	else
	{
		if (ClockFrozen && HaveFirstFrame) FirstFrameTime += Now() - FrozenAt;
		FrozenAt = 0;
		ClockFrozen = false;
		I_MarkFrameStart();
	}
}

void I_SkipElapsedTime()
{
	if (ClockFrozen) return;
	if (!HaveFirstFrame)
	{
		I_MarkFrameStart();
		return;
	}
	uint64_t previous = CurrentFrameTime;
	CurrentFrameTime = Now();
	FirstFrameTime += CurrentFrameTime - previous;
}

double I_AdvanceFrameDelta()
{
	double now = I_ClockMillisecondsF();
	double delta = (now - LastDeltaMs) * GameTicRate * 0.001;
	LastDeltaMs = now;
	return delta;
}

double I_ResetFrameDelta()
{
	LastDeltaMs = I_ClockMillisecondsF();
	return LastDeltaMs;
}

bool I_SetTimeScale(double scale)
{
	if (!std::isfinite(scale) || !(scale >= 0.05)) return false;
	if (ClockFrozen)
	{
		// Already frozen: the pending resume measures the frozen span and rebases everything
		// onto the new scale by itself.
		TimeScale = scale;
		return true;
	}
	I_FreezeClock(true);
	TimeScale = scale;
	I_FreezeClock(false);
	return true;
}
