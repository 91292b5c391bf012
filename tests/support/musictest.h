// The music tests' own tools, written apart from the library: a Standard MIDI reader, a
// MIDI-to-MUS writer, WAD lump reading, and the comparison of two renders by their 50 ms RMS
// envelopes aligned by cross-correlation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kmusic/kmusic.h"
#include "textmapwriter.h"
#include "wavefile.h"

namespace musictest
{
	struct Event
	{
		double Seconds;
		int Status, A, B;
	};

	inline uint32_t BE(const std::vector<uint8_t> &d, size_t at, int n)
	{
		uint32_t v = 0;
		for (int i = 0; i < n; i++)
			v = v << 8 | d[at + size_t(i)];
		return v;
	}

	// Channel events of every track in time order, note-ons of velocity 0 read as note-offs.
	inline std::vector<Event> ReadMidi(const std::vector<uint8_t> &d)
	{
		struct Raw
		{
			uint64_t Tick;
			int Track, Index, Status, A, B;
			uint32_t Tempo;
		};
		std::vector<Raw> raws;
		if (d.size() < 14 || memcmp(d.data(), "MThd", 4) != 0) return {};
		int division = int(BE(d, 12, 2));
		size_t pos = 8 + BE(d, 4, 4);
		int track = 0;
		while (pos + 8 <= d.size())
		{
			size_t len = BE(d, pos + 4, 4), p = pos + 8, end = std::min(d.size(), p + len);
			bool isTrack = memcmp(d.data() + pos, "MTrk", 4) == 0;
			uint64_t tick = 0;
			int running = 0, index = 0;
			while (isTrack && p < end)
			{
				uint32_t delta = 0;
				uint8_t b;
				do
				{
					b = d[p++];
					delta = delta << 7 | (b & 0x7f);
				} while ((b & 0x80) && p < end);
				tick += delta;
				if (p >= end) break;
				int status = d[p];
				if (status & 0x80)
					p++;
				else
					status = running;
				if (status == 0xFF)
				{
					int type = d[p++];
					uint32_t n = 0;
					do
					{
						b = d[p++];
						n = n << 7 | (b & 0x7f);
					} while (b & 0x80);
					if (type == 0x51) raws.push_back({tick, track, index++, 0xFF, 0, 0, BE(d, p, 3)});
					if (type == 0x2F) break;
					p += n;
					continue;
				}
				if (status == 0xF0 || status == 0xF7)
				{
					uint32_t n = 0;
					do
					{
						b = d[p++];
						n = n << 7 | (b & 0x7f);
					} while (b & 0x80);
					p += n;
					continue;
				}
				running = status;
				int kind = status & 0xF0;
				int a = d[p++], c = (kind == 0xC0 || kind == 0xD0) ? 0 : d[p++];
				if (kind == 0x90 && c == 0) kind = 0x80, c = 64;
				raws.push_back({tick, track, index++, kind | (status & 15), a, c, 0});
			}
			if (isTrack) track++;
			pos = pos + 8 + len;
		}
		std::stable_sort(raws.begin(), raws.end(),
		                 [](const Raw &x, const Raw &y)
		                 { return x.Tick != y.Tick ? x.Tick < y.Tick : x.Track < y.Track; });
		std::vector<Event> out;
		double seconds = 0, perTick = 0.5 / division;
		uint64_t last = 0;
		for (const Raw &r : raws)
		{
			seconds += double(r.Tick - last) * perTick;
			last = r.Tick;
			if (r.Status == 0xFF)
				perTick = r.Tempo / 1e6 / division;
			else
				out.push_back({seconds, r.Status, r.A, r.B});
		}
		return out;
	}

	// MUS's own channel of a MIDI channel, and its controller number of a MIDI controller (-1:
	// none, 10-14 system events).
	inline int MusChannel(int midi)
	{
		return midi == 9 ? 15 : midi > 9 ? midi - 1 : midi;
	}
	inline int MusController(int cc)
	{
		static const std::map<int, int> table = {{0, 1},    {1, 2},    {7, 3},    {10, 4},  {11, 5},
		                                         {91, 6},   {93, 7},   {64, 8},   {67, 9},  {120, 10},
		                                         {123, 11}, {126, 12}, {127, 13}, {121, 14}};
		auto it = table.find(cc);
		return it == table.end() ? -1 : it->second;
	}
	// Whether MUS can carry the event at all.
	inline bool Representable(const Event &e)
	{
		int kind = e.Status & 0xF0;
		if (kind == 0x80 || kind == 0x90 || kind == 0xC0 || kind == 0xE0) return true;
		return kind == 0xB0 && MusController(e.A) >= 0;
	}

	// A MUS score of the events at 140 ticks a second, with `padding` bytes between the header
	// and the score. Events MUS cannot carry are left out.
	inline std::vector<uint8_t> WriteMus(const std::vector<Event> &events, size_t padding = 0)
	{
		std::vector<uint8_t> score;
		long lastTick = 0;
		size_t lastDesc = SIZE_MAX;
		auto delay = [&](long ticks)
		{
			if (ticks <= 0) return;
			if (lastDesc == SIZE_MAX)
			{
				// A score that starts late: a measure end carries the first delay.
				lastDesc = score.size();
				score.push_back(0x50);
			}
			score[lastDesc] |= 0x80;
			uint8_t bytes[5];
			int n = 0;
			do
			{
				bytes[n++] = uint8_t(ticks & 0x7f);
				ticks >>= 7;
			} while (ticks > 0);
			while (n > 1)
				score.push_back(bytes[--n] | 0x80);
			score.push_back(bytes[0]);
		};
		auto put = [&](std::initializer_list<uint8_t> bytes)
		{
			for (uint8_t b : bytes)
				score.push_back(b);
		};
		for (const Event &e : events)
		{
			if (!Representable(e)) continue;
			long tick = std::lround(e.Seconds * 140);
			delay(tick - lastTick);
			lastTick = tick;
			int kind = e.Status & 0xF0, channel = MusChannel(e.Status & 15);
			lastDesc = score.size();
			if (kind == 0x80)
				put({uint8_t(channel), uint8_t(e.A)});
			else if (kind == 0x90)
				put({uint8_t(0x10 | channel), uint8_t(e.A | 0x80), uint8_t(e.B)});
			else if (kind == 0xE0)
				put({uint8_t(0x20 | channel), uint8_t((e.A | e.B << 7) >> 6)});
			else if (kind == 0xC0)
				put({uint8_t(0x40 | channel), 0, uint8_t(e.A)});
			else
			{
				int c = MusController(e.A);
				if (c >= 10)
					put({uint8_t(0x30 | channel), uint8_t(c)});
				else
					put({uint8_t(0x40 | channel), uint8_t(c), uint8_t(e.B)});
			}
		}
		score.push_back(0x60);
		size_t start = 16 + padding;
		std::vector<uint8_t> mus = {'M',
		                            'U',
		                            'S',
		                            0x1a,
		                            uint8_t(score.size()),
		                            uint8_t(score.size() >> 8),
		                            uint8_t(start),
		                            uint8_t(start >> 8),
		                            9,
		                            0,
		                            0,
		                            0,
		                            0,
		                            0,
		                            0,
		                            0};
		mus.resize(start, 0xF0);
		for (uint8_t b : score)
			mus.push_back(b);
		return mus;
	}

	inline std::vector<uint8_t> Lump(const std::string &wad, const std::string &name)
	{
		for (auto &l : textmaptest::ReadWad(wad))
		{
			if (l.name == name) return l.data;
		}
		return {};
	}

	inline void WriteFile(const std::string &path, const std::vector<uint8_t> &data)
	{
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
	}

	// RMS of each 50 ms window of the stereo (or mono) samples mixed to mono.
	inline std::vector<double> Envelope(const testsupport::WaveData &w)
	{
		size_t window = size_t(w.Rate / 20);
		std::vector<double> env;
		for (size_t start = 0; start + window <= w.Frames(); start += window)
		{
			double sum = 0;
			for (size_t i = start; i < start + window; i++)
			{
				double v = 0;
				for (int c = 0; c < w.Channels; c++)
					v += w.At(i, c);
				v /= w.Channels;
				sum += v * v;
			}
			env.push_back(std::sqrt(sum / double(window)));
		}
		return env;
	}

	struct Match
	{
		double Correlation = 0;
		int Lag = 0;        // windows the first is behind the second
		double LevelDb = 0; // the first's level over the second's
	};

	// The best Pearson correlation of the envelopes over lags of up to `maxLag` windows, over the
	// first `windows` windows that both have.
	inline Match CompareEnvelopes(const std::vector<double> &a, const std::vector<double> &b, int maxLag,
	                              size_t windows = SIZE_MAX)
	{
		Match best;
		best.Correlation = -2;
		for (int lag = -maxLag; lag <= maxLag; lag++)
		{
			std::vector<double> x, y;
			for (size_t i = 0; i < std::min(windows, a.size()); i++)
			{
				long j = long(i) - lag;
				if (j < 0 || size_t(j) >= b.size()) continue;
				x.push_back(a[i]);
				y.push_back(b[size_t(j)]);
			}
			if (x.size() < 20) continue;
			double mx = 0, my = 0;
			for (size_t i = 0; i < x.size(); i++)
				mx += x[i], my += y[i];
			mx /= double(x.size());
			my /= double(y.size());
			double sxy = 0, sxx = 0, syy = 0, ex = 0, ey = 0;
			for (size_t i = 0; i < x.size(); i++)
			{
				sxy += (x[i] - mx) * (y[i] - my);
				sxx += (x[i] - mx) * (x[i] - mx);
				syy += (y[i] - my) * (y[i] - my);
				ex += x[i] * x[i];
				ey += y[i] * y[i];
			}
			double r = sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
			if (r > best.Correlation)
			{
				best.Correlation = r;
				best.Lag = lag;
				best.LevelDb = ey > 0 ? 10 * std::log10(ex / ey) : 0;
			}
		}
		return best;
	}
	// A four-channel ProTracker module: one looped 32-byte wave sample, two patterns of notes with
	// volume and speed effects, orders 0, 1, 0.
	inline std::vector<uint8_t> ProTrackerModule()
	{
		std::vector<uint8_t> m(1084, 0);
		memcpy(m.data(), "tarvex test", 11);
		uint8_t *sample = m.data() + 20;
		memcpy(sample, "wave", 4);
		sample[22] = 0, sample[23] = 16; // 16 words
		sample[25] = 48;                 // volume
		sample[26] = 0, sample[27] = 0;  // loop from 0
		sample[28] = 0, sample[29] = 16; // for 16 words
		m[950] = 3;
		m[951] = 127;
		m[952] = 0, m[953] = 1, m[954] = 0;
		memcpy(m.data() + 1080, "M.K.", 4);
		static const int periods[] = {428, 339, 285, 214, 381, 320};
		for (int pattern = 0; pattern < 2; pattern++)
			for (int row = 0; row < 64; row++)
				for (int channel = 0; channel < 4; channel++)
				{
					uint8_t cell[4] = {0, 0, 0, 0};
					if (row % 8 == channel * 2)
					{
						int period = periods[(row / 8 + channel + pattern * 3) % 6];
						cell[0] = uint8_t(period >> 8);
						cell[1] = uint8_t(period);
						cell[2] = 0x10;
						if (channel == 3) cell[2] |= 0xC, cell[3] = uint8_t(16 + row / 2); // set volume
					}
					if (row == 0 && channel == 0 && pattern == 1) cell[2] |= 0xF, cell[3] = 4; // speed 4
					m.insert(m.end(), cell, cell + 4);
				}
		for (int i = 0; i < 32; i++)
			m.push_back(uint8_t(int8_t(std::lround(100 * std::sin(i * 2 * M_PI / 32)))));
		return m;
	}

	// A VGM file for the SN76489: 440 Hz for a second on tone channel 0, then 1000 Hz.
	inline std::vector<uint8_t> ToneVgm()
	{
		const uint32_t clock = 3579545;
		std::vector<uint8_t> v(0x40, 0);
		auto put32 = [&](size_t at, uint32_t x)
		{
			for (int i = 0; i < 4; i++)
				v[at + size_t(i)] = uint8_t(x >> (8 * i));
		};
		memcpy(v.data(), "Vgm ", 4);
		put32(0x08, 0x150);
		put32(0x0C, clock);
		put32(0x18, 88200);
		v[0x28] = 0x09;
		v[0x2A] = 16;
		put32(0x34, 0x40 - 0x34);
		auto psg = [&](uint8_t b) { v.insert(v.end(), {0x50, b}); };
		auto wait = [&](int samples)
		{
			for (; samples > 0; samples -= 0xFFFF)
			{
				int n = std::min(samples, 0xFFFF);
				v.insert(v.end(), {0x61, uint8_t(n), uint8_t(n >> 8)});
			}
		};
		for (int frequency : {440, 1000})
		{
			int n = int(std::lround(clock / (32.0 * frequency)));
			psg(uint8_t(0x80 | (n & 15)));
			psg(uint8_t(n >> 4));
			psg(0x90); // channel 0 at full volume
			wait(44100);
		}
		v.push_back(0x66);
		put32(0x04, uint32_t(v.size() - 4));
		return v;
	}

	// A reader for the library over bytes in memory (no seeking).
	inline KMusicCustomReader *ReaderOver(std::vector<uint8_t> data)
	{
		struct Memory
		{
			std::vector<uint8_t> Data;
			size_t Pos = 0;
		};
		auto *r = new KMusicCustomReader{};
		r->handle = new Memory{std::move(data)};
		r->read = [](KMusicCustomReader *x, void *buf, int32_t n) -> long
		{
			auto *m = static_cast<Memory *>(x->handle);
			size_t k = std::min(size_t(n < 0 ? 0 : n), m->Data.size() - m->Pos);
			memcpy(buf, m->Data.data() + m->Pos, k);
			m->Pos += k;
			return long(k);
		};
		r->seek = [](KMusicCustomReader *, long, int) -> long { return -1; };
		r->tell = [](KMusicCustomReader *x) -> long { return long(static_cast<Memory *>(x->handle)->Pos); };
		r->gets = [](KMusicCustomReader *, char *, int) -> char * { return nullptr; };
		r->close = [](KMusicCustomReader *x)
		{
			delete static_cast<Memory *>(x->handle);
			delete x;
		};
		return r;
	}
} // namespace musictest
