// The engine's clock: a monotonic, scalable, freezable time base sampled once per frame, and
// the tic count and tic fraction derived from those samples. The main loop and tic runner
// drive it; renderers, menus, the console and the status bar read it.
#pragma once

#include <cstdint>

// The cycle timer: the processor's time-stamp counter scaled to seconds. The platform layer
// measures the scale once at start-up (I_CalibrateCPUTimer); until then, and wherever the counter
// does not count evenly, CycleTimerAvailable is false and timers use the monotonic clock.
extern bool CycleTimerAvailable;
extern double SecondsPerCycle;
extern double MillisecondsPerCycle;

// The monotonic system clock in seconds, unscaled and never frozen.
double I_MonotonicSeconds();

// The cycle timer in seconds where the platform found one, the monotonic clock otherwise. Inline:
// timers around short events (a script call, a native call) read it twice per event.
inline double I_CycleSeconds()
{
#if defined(__x86_64__) || defined(__i386__)
	if (CycleTimerAvailable) return double(int64_t(__builtin_ia32_rdtsc())) * SecondsPerCycle;
#endif
	return I_MonotonicSeconds();
}

// Tics per second of the game simulation. Game flow owns the value; it lives here because the
// clock reads it and the foundation cannot reach into game flow.
extern int GameTicRate;

// Speed of the game clock, driven by the "i_timescale" CVar through I_SetTimeScale.
extern double TimeScale;

// Takes the clock origin; called once at start-up, before anything reads the clock. Also
// forgets any earlier frame samples and freeze, so a clock started again begins afresh.
void I_StartClock();

// Samples the frame time (ignored while frozen); the first sample fixes where tics start.
void I_MarkFrameStart();

// Sleeps count 70 Hz refresh periods (whole milliseconds), then samples the frame time.
void I_WaitRefreshes(int count);

// Waits until the tic count at `ticRate` passes `prevTic` and returns the new count. While the
// clock is frozen no tic can pass, so it returns the current count at once instead of waiting.
int I_WaitForNextTic(int prevTic, double ticRate);

// Scaled time since the origin.
uint64_t I_ClockNanoseconds();
uint64_t I_ClockMilliseconds();
double I_ClockMillisecondsF();

// 0 before the first frame sample.
uint64_t I_MillisecondsSinceFirstFrame();

// Latest frame sample, measured from the first one.
uint64_t I_FrameNanoseconds();

// Whole tics between the first and the latest frame sample, and how far (0 to below 1) the
// latest sample lies into its tic. A rate that is not positive gives 0.
int I_TicCount(double ticRate);
double I_TicFraction(double ticRate);

// Freezes (true) and resumes (false) the game clock; calls come in pairs. Resuming moves the
// tic base forward by the frozen span, so no tics are lost or gained. A second freeze keeps the
// first freeze point and a resume without a freeze only samples the frame.
void I_FreezeClock(bool freeze);

// Drops the time since the previous frame sample from game time (after a movie or a long
// pause). Ignored while frozen; before the first sample it only takes that sample.
void I_SkipElapsedTime();

// Tics (fractional, at GameTicRate) elapsed since the previous call or reset.
double I_AdvanceFrameDelta();
double I_ResetFrameDelta();

// Sets the time scale without a jump in game time: freezes, stores, resumes. Values below
// 0.05 and values that are not finite are refused (false, nothing changes); printing the
// refusal is the caller's business.
bool I_SetTimeScale(double scale);

// Where the clock reads its unscaled time and how it sleeps. The defaults are the system's
// monotonic clock and nanosleep; tests install a controllable pair. Null restores a default.
using ClockReadFunc = uint64_t (*)();
using ClockSleepFunc = void (*)(uint64_t nanoseconds);
void I_SetClockSource(ClockReadFunc read, ClockSleepFunc sleep);
