// The ReplayGain 1.0 analysis. The equal-loudness filter is designed here at run time from its
// definition: the 80 phon equal-loudness contour inverted about 70 dB, fitted by a 10th-order IIR
// filter with the modified Yule-Walker method, followed by a 150 Hz Butterworth high-pass.
#include "framework/music/replaygainanalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
	constexpr int YuleOrder = 10;
	constexpr int Bins = 12000; // 100 bins a dB
	constexpr double PinkReference = 64.82;
	constexpr int MaxChannels = 2;

	using Complex = std::complex<double>;

	// The 80 phon equal-loudness contour (frequency in Hz, level in dB SPL) that the analysis
	// weights by; the level at the Nyquist frequency closes it.
	struct ContourPoint
	{
		double Hz, Level;
	};
	const ContourPoint Contour80[] = {
	    {0, 120},   {20, 113},    {30, 103},   {40, 97},     {50, 93},     {60, 91},     {70, 89},
	    {80, 87},   {90, 86},     {100, 85},   {200, 78},    {300, 76},    {400, 76},    {500, 76},
	    {600, 76},  {700, 77},    {800, 78},   {900, 79.5},  {1000, 80},   {1500, 79},   {2000, 77},
	    {2500, 74}, {3000, 71.5}, {3700, 70},  {4000, 70.5}, {5000, 74},   {6000, 79},   {7000, 84},
	    {8000, 86}, {9000, 86},   {10000, 85}, {12000, 95},  {15000, 110}, {20000, 125},
	};

	const long SupportedRates[] = {96000, 88200, 64000, 48000, 49716, 44100, 32000, 24000,
	                               22050, 16000, 12000, 11025, 11111, 8000,  18900, 37800};

	// In-place radix-2 transform; inverse includes the 1/n.
	void Transform(std::vector<Complex> &data, bool inverse)
	{
		const size_t n = data.size();
		for (size_t i = 1, j = 0; i < n; ++i)
		{
			size_t bit = n >> 1;
			for (; j & bit; bit >>= 1)
				j ^= bit;
			j ^= bit;
			if (i < j) std::swap(data[i], data[j]);
		}
		for (size_t len = 2; len <= n; len <<= 1)
		{
			const double angle = (inverse ? 2 : -2) * M_PI / double(len);
			for (size_t start = 0; start < n; start += len)
			{
				for (size_t k = 0; k < len / 2; ++k)
				{
					const Complex w = std::polar(1.0, angle * double(k));
					const Complex u = data[start + k];
					const Complex v = data[start + k + len / 2] * w;
					data[start + k] = u + v;
					data[start + k + len / 2] = u - v;
				}
			}
		}
		if (inverse)
			for (Complex &c : data)
				c /= double(n);
	}

	// Least squares of an overdetermined system (rows >= cols, row-major) by Householder QR.
	std::vector<double> LeastSquares(std::vector<double> a, std::vector<double> b, int rows, int cols)
	{
		for (int k = 0; k < cols; ++k)
		{
			double norm = 0;
			for (int r = k; r < rows; ++r)
				norm += a[r * cols + k] * a[r * cols + k];
			norm = std::sqrt(norm);
			if (norm == 0) continue;
			const double alpha = a[k * cols + k] > 0 ? -norm : norm;
			std::vector<double> v(rows - k);
			for (int r = k; r < rows; ++r)
				v[r - k] = a[r * cols + k];
			v[0] -= alpha;
			double vv = 0;
			for (double x : v)
				vv += x * x;
			if (vv == 0) continue;
			for (int c = k; c < cols; ++c)
			{
				double dot = 0;
				for (int r = k; r < rows; ++r)
					dot += v[r - k] * a[r * cols + c];
				dot = 2 * dot / vv;
				for (int r = k; r < rows; ++r)
					a[r * cols + c] -= dot * v[r - k];
			}
			double dot = 0;
			for (int r = k; r < rows; ++r)
				dot += v[r - k] * b[r];
			dot = 2 * dot / vv;
			for (int r = k; r < rows; ++r)
				b[r] -= dot * v[r - k];
		}
		std::vector<double> x(cols, 0.0);
		for (int k = cols - 1; k >= 0; --k)
		{
			double sum = b[k];
			for (int c = k + 1; c < cols; ++c)
				sum -= a[k * cols + c] * x[c];
			const double diag = a[k * cols + k];
			x[k] = diag != 0 ? sum / diag : 0;
		}
		return x;
	}

	// The first n samples of the impulse response of 1 / A(z).
	std::vector<double> AllPoleImpulse(const std::vector<double> &a, int n)
	{
		std::vector<double> out(n, 0.0);
		for (int i = 0; i < n; ++i)
		{
			double sum = i == 0 ? 1.0 : 0.0;
			for (size_t j = 1; j < a.size() && int(j) <= i; ++j)
				sum -= a[j] * out[i - j];
			out[i] = sum;
		}
		return out;
	}

	// The numerator B of order nb whose B(z) / A(z) best matches the impulse response h.
	std::vector<double> FitNumerator(const std::vector<double> &h, const std::vector<double> &a, int nb)
	{
		const int rows = int(h.size());
		const int cols = nb + 1;
		const std::vector<double> impulse = AllPoleImpulse(a, rows);
		std::vector<double> m(size_t(rows) * cols, 0.0);
		for (int r = 0; r < rows; ++r)
			for (int c = 0; c < cols && c <= r; ++c)
				m[r * cols + c] = impulse[r - c];
		return LeastSquares(std::move(m), h, rows, cols);
	}

	// Moves the roots of A outside the unit circle to their mirror images inside it, so the
	// filter is stable; a stable A is kept as it is.
	void Stabilise(std::vector<double> &a)
	{
		const int n = int(a.size()) - 1;
		// The step-down recursion tells stability without the roots.
		std::vector<double> p(a.begin(), a.end());
		bool stable = true;
		for (int m = n; m >= 1 && stable; --m)
		{
			const double k = p[m];
			if (std::fabs(k) >= 1)
			{
				stable = false;
				break;
			}
			std::vector<double> q(m);
			for (int i = 0; i < m; ++i)
				q[i] = (p[i] - k * p[m - i]) / (1 - k * k);
			p.assign(q.begin(), q.end());
		}
		if (stable) return;

		std::vector<Complex> roots(n);
		for (int i = 0; i < n; ++i)
			roots[i] = std::pow(Complex(0.4, 0.9), i);
		for (int iter = 0; iter < 1000; ++iter)
		{
			double change = 0;
			for (int i = 0; i < n; ++i)
			{
				Complex value = 1;
				for (int j = 1; j <= n; ++j)
					value = value * roots[i] + a[j];
				Complex denom = 1;
				for (int j = 0; j < n; ++j)
					if (j != i) denom *= roots[i] - roots[j];
				const Complex step = value / denom;
				roots[i] -= step;
				change = std::max(change, std::abs(step));
			}
			if (change < 1e-15) break;
		}
		std::vector<Complex> poly{1};
		for (Complex r : roots)
		{
			if (std::abs(r) > 1) r = 1.0 / std::conj(r);
			std::vector<Complex> next(poly.size() + 1, 0);
			for (size_t i = 0; i < poly.size(); ++i)
			{
				next[i] += poly[i];
				next[i + 1] -= poly[i] * r;
			}
			poly.swap(next);
		}
		for (int i = 0; i <= n; ++i)
			a[i] = poly[i].real();
	}

	// The modified Yule-Walker fit of order `order` to the magnitude response given at the
	// frequencies `freq` (0 to 1, 1 being the Nyquist frequency). The denominator comes from the
	// higher-lag equations of the response's autocorrelation; the numerator from a
	// minimum-phase factor of the power response that remains.
	void YuleWalkerFit(const std::vector<double> &freq, const std::vector<double> &mag, int order,
	                   std::vector<double> &b, std::vector<double> &a)
	{
		constexpr int GridHalf = 513; // DC to Nyquist
		constexpr int Grid = 1024;
		constexpr int Transition = 512 / 25; // samples a step in the response spreads over

		// The response on the grid, linear between the points.
		std::vector<double> half(GridHalf, 0.0);
		half[0] = mag[0];
		int start = 1; // one-based, as the break points map to grid positions
		for (size_t i = 0; i + 1 < freq.size(); ++i)
		{
			int end;
			if (freq[i + 1] == freq[i])
			{
				start -= Transition / 2;
				end = start + Transition;
			}
			else
				end = int(freq[i + 1] * GridHalf);
			for (int j = start; j <= end; ++j)
			{
				const double t = end == start ? 0.0 : double(j - start) / double(end - start);
				if (j >= 1 && j <= GridHalf) half[j - 1] = t * mag[i + 1] + (1 - t) * mag[i];
			}
			start = end + 1;
		}
		std::vector<Complex> power(Grid);
		for (int i = 0; i < GridHalf; ++i)
			power[i] = half[i] * half[i];
		for (int i = GridHalf; i < Grid; ++i)
			power[i] = power[Grid - i];

		Transform(power, true);
		const int lags = 4 * order;
		std::vector<double> r(lags);
		for (int i = 0; i < lags; ++i)
			r[i] = power[i].real() * (0.54 + 0.46 * std::cos(M_PI * i / double(lags - 1)));

		// Denominator: R[k] + sum a_j R[k - j] = 0 for the lags order+1 .. lags-1.
		const int rows = lags - order - 1;
		std::vector<double> m(size_t(rows) * order);
		std::vector<double> rhs(rows);
		for (int row = 0; row < rows; ++row)
		{
			for (int c = 0; c < order; ++c)
				m[row * order + c] = r[order + row - c];
			rhs[row] = -r[order + 1 + row];
		}
		const std::vector<double> solved = LeastSquares(std::move(m), std::move(rhs), rows, order);
		a.assign(order + 1, 1.0);
		for (int i = 0; i < order; ++i)
			a[i + 1] = solved[i];
		Stabilise(a);

		// The additive half of the power response over A, then its minimum-phase factor by
		// folding the cepstrum.
		std::vector<double> h0(r);
		h0[0] /= 2;
		const std::vector<double> q = FitNumerator(h0, a, order);
		std::vector<Complex> spectrum(Grid);
		for (int k = 0; k < Grid; ++k)
		{
			const double w = 2 * M_PI * k / Grid;
			Complex num = 0, den = 0;
			for (size_t i = 0; i < q.size(); ++i)
				num += q[i] * std::polar(1.0, -w * double(i));
			for (size_t i = 0; i < a.size(); ++i)
				den += a[i] * std::polar(1.0, -w * double(i));
			spectrum[k] = std::log(Complex(2 * (num / den).real(), 0));
		}
		Transform(spectrum, true);
		for (int k = 0; k < Grid; ++k)
		{
			const double window = k == 0 ? 0.5 : k < Grid / 2 ? 1.0 : 0.0;
			spectrum[k] *= window;
		}
		Transform(spectrum, false);
		for (Complex &c : spectrum)
			c = std::exp(c);
		Transform(spectrum, true);
		std::vector<double> impulse(lags);
		for (int i = 0; i < lags; ++i)
			impulse[i] = spectrum[i].real();
		b = FitNumerator(impulse, a, order);
	}

	void Design(long rate, FEqualLoudnessFilter &filter)
	{
		const double nyquist = rate / 2.0;
		std::vector<double> freq, mag;
		for (const ContourPoint &p : Contour80)
		{
			if (p.Hz >= nyquist) break;
			freq.push_back(p.Hz / nyquist);
			mag.push_back(std::pow(10.0, (70 - p.Level) / 20));
		}
		freq.push_back(1.0);
		// Past 20 kHz the contour rises to 140 dB at the Nyquist frequency; a lower Nyquist
		// frequency closes it at 115 dB, the contour's level just above 15 kHz.
		const double closing = nyquist > 20000 ? 140.0 : 115.0;
		mag.push_back(std::pow(10.0, (70 - closing) / 20));

		std::vector<double> b, a;
		YuleWalkerFit(freq, mag, YuleOrder, b, a);
		filter.Yule[0] = b[0];
		for (int i = 1; i <= YuleOrder; ++i)
		{
			filter.Yule[2 * i - 1] = a[i];
			filter.Yule[2 * i] = b[i];
		}

		// The high-pass by the bilinear transform with the corner pre-warped.
		const double k = std::tan(M_PI * 150.0 / rate);
		const double norm = 1 / (1 + std::sqrt(2.0) * k + k * k);
		filter.Butter[0] = norm;
		filter.Butter[1] = 2 * (k * k - 1) * norm;
		filter.Butter[2] = -2 * norm;
		filter.Butter[3] = (1 - std::sqrt(2.0) * k + k * k) * norm;
		filter.Butter[4] = norm;
	}
} // namespace

bool DesignEqualLoudnessFilter(long rate, FEqualLoudnessFilter &filter)
{
	if (std::find(std::begin(SupportedRates), std::end(SupportedRates), rate) == std::end(SupportedRates))
		return false;
	// 49716 and 11111 share the filter of 48000 and 11025.
	const long designRate = rate == 49716 ? 48000 : rate == 11111 ? 11025 : rate;
	static std::mutex lock;
	static std::vector<std::pair<long, FEqualLoudnessFilter>> designed;
	std::lock_guard<std::mutex> guard(lock);
	for (const auto &entry : designed)
	{
		if (entry.first == designRate)
		{
			filter = entry.second;
			return true;
		}
	}
	Design(designRate, filter);
	designed.emplace_back(designRate, filter);
	return true;
}

struct FReplayGainState
{
	FEqualLoudnessFilter Filter;
	// Per channel: the last inputs and outputs of the Yule filter and the outputs of the
	// high-pass, newest first.
	double YuleIn[MaxChannels][YuleOrder];
	double YuleOut[MaxChannels][YuleOrder];
	double ButterOut[MaxChannels][2];
	double WindowSum[MaxChannels];
	size_t WindowLength;
	size_t WindowFill;
	unsigned Histogram[Bins];
	unsigned AlbumHistogram[Bins];
	bool Ready;
};

FReplayGainState *ReplayGainAlloc()
{
	return static_cast<FReplayGainState *>(calloc(1, sizeof(FReplayGainState)));
}

void ReplayGainFree(FReplayGainState *state)
{
	free(state);
}

namespace
{
	void ResetRunning(FReplayGainState *state)
	{
		memset(state->YuleIn, 0, sizeof(state->YuleIn));
		memset(state->YuleOut, 0, sizeof(state->YuleOut));
		memset(state->ButterOut, 0, sizeof(state->ButterOut));
		memset(state->WindowSum, 0, sizeof(state->WindowSum));
		state->WindowFill = 0;
	}

	// One sample through both filters of one channel; returns the weighted sample.
	double Weigh(FReplayGainState *state, int channel, double in)
	{
		const double *y = state->Filter.Yule;
		double *xin = state->YuleIn[channel];
		double *yout = state->YuleOut[channel];
		double out = 1e-10 + in * y[0];
		for (int i = 0; i < YuleOrder; ++i)
			out = out - yout[i] * y[2 * i + 1] + xin[i] * y[2 * i + 2];
		const double *bw = state->Filter.Butter;
		double *zout = state->ButterOut[channel];
		const double weighted =
		    out * bw[0] - zout[0] * bw[1] + yout[0] * bw[2] - zout[1] * bw[3] + yout[1] * bw[4];
		memmove(xin + 1, xin, sizeof(double) * (YuleOrder - 1));
		xin[0] = in;
		memmove(yout + 1, yout, sizeof(double) * (YuleOrder - 1));
		yout[0] = out;
		zout[1] = zout[0];
		zout[0] = weighted;
		return weighted;
	}
} // namespace

int ReplayGainInit(FReplayGainState *state, long rate)
{
	if (!DesignEqualLoudnessFilter(rate, state->Filter)) return 0;
	ResetRunning(state);
	memset(state->Histogram, 0, sizeof(state->Histogram));
	state->WindowLength = size_t(std::ceil(double(rate) * 0.05));
	state->Ready = true;
	return 1;
}

int ReplayGainAnalyze(FReplayGainState *state, const float *left, const float *right, size_t samples,
                      int channels)
{
	if (channels != 1 && channels != 2) return 0;
	if (!state->Ready || left == nullptr) return 0;
	// A mono song counts as the same signal on both sides.
	if (channels == 1 || right == nullptr) right = left;
	for (size_t i = 0; i < samples; ++i)
	{
		const double l = Weigh(state, 0, left[i]);
		const double r = channels == 2 ? Weigh(state, 1, right[i]) : l;
		state->WindowSum[0] += l * l;
		state->WindowSum[1] += r * r;
		if (++state->WindowFill == state->WindowLength)
		{
			const double meanSquare =
			    (state->WindowSum[0] + state->WindowSum[1]) / double(state->WindowLength) * 0.5;
			const double bin = 1000.0 * std::log10(meanSquare + 1e-37);
			const int index = !(bin >= 0) ? 0 : bin >= Bins - 1 ? Bins - 1 : int(bin);
			state->Histogram[index]++;
			state->WindowSum[0] = state->WindowSum[1] = 0;
			state->WindowFill = 0;
		}
	}
	return 1;
}

double ReplayGainTitle(FReplayGainState *state)
{
	uint64_t count = 0;
	for (unsigned n : state->Histogram)
		count += n;
	double gain = REPLAYGAIN_NOT_ENOUGH_SAMPLES;
	if (count > 0)
	{
		// The 95th percentile as the reference analysis counts it: its 5 % is 1 - 0.95, a hair
		// above 0.05, so a count of windows divisible by 20 takes one window more.
		int64_t upper = int64_t(std::ceil(double(count) * (1.0 - 0.95)));
		int i = Bins;
		while (i-- > 0)
			if ((upper -= state->Histogram[i]) <= 0) break;
		gain = PinkReference - double(i) / 100.0;
	}
	for (int i = 0; i < Bins; ++i)
		state->AlbumHistogram[i] += state->Histogram[i];
	memset(state->Histogram, 0, sizeof(state->Histogram));
	ResetRunning(state);
	return gain;
}
