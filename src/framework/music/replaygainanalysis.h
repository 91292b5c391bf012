// The ReplayGain 1.0 loudness analysis: an equal-loudness weighting, 50 ms windows and the 95th
// percentile of their loudness against the pink-noise reference. The replay-gain step of the
// music player renders a song through it when no gain is stored for the song.
#pragma once

#include <cstddef>

// What ReplayGainTitle gives when no full window was analysed.
constexpr double REPLAYGAIN_NOT_ENOUGH_SAMPLES = -24601.0;

// The equal-loudness weighting at one sample rate: a 10th-order IIR fit of the 80 phon loudness
// contour (Yule-Walker), interleaved as b0, a1, b1, a2, b2 ... a10, b10, then a 2nd-order
// Butterworth high-pass at 150 Hz as b0, a1, b1, a2, b2 (the a0 of both are 1).
struct FEqualLoudnessFilter
{
	double Yule[21];
	double Butter[5];
};

// Designs the weighting for a supported rate; false for any other. The coefficients are computed,
// not tabled, and kept per rate after the first design.
bool DesignEqualLoudnessFilter(long rate, FEqualLoudnessFilter &filter);

struct FReplayGainState;

// The analysis state is one zeroed heap block; free it with ReplayGainFree.
FReplayGainState *ReplayGainAlloc();
void ReplayGainFree(FReplayGainState *state);

// 1, or 0 for an unsupported rate.
int ReplayGainInit(FReplayGainState *state, long rate);
// Samples are floats in the 16-bit range; right is null for mono. 1, or 0 for a channel count
// other than 1 or 2.
int ReplayGainAnalyze(FReplayGainState *state, const float *left, const float *right, size_t samples,
                      int channels);
// The gain in dB of everything analysed since the last call, then the running state is reset.
double ReplayGainTitle(FReplayGainState *state);
