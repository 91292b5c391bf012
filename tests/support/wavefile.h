// The tests' own reading of the WAVE files OpenAL Soft's wave writer makes (16-bit PCM in a
// WAVE_FORMAT_EXTENSIBLE header), and the configuration that starts that writer, so that a test
// hears what the engine mixed without a sound device.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport
{
	struct WaveData
	{
		int Channels = 0;
		int Rate = 0;
		int Bits = 0;
		std::vector<int16_t> Samples; // interleaved
		bool Valid = false;

		size_t Frames() const { return Channels > 0 ? Samples.size() / size_t(Channels) : 0; }
		int16_t At(size_t frame, int channel) const
		{
			return Samples[frame * size_t(Channels) + size_t(channel)];
		}
	};

	// A data chunk whose size was never filled in (the writer still running) reads to the end.
	inline WaveData ReadWave(const std::string &path)
	{
		WaveData out;
		std::ifstream in(path, std::ios::binary);
		std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		auto u16 = [&](size_t at) { return uint32_t(bytes[at] | (bytes[at + 1] << 8)); };
		auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
		if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 ||
		    memcmp(bytes.data() + 8, "WAVE", 4) != 0)
		{
			return out;
		}
		size_t pos = 12;
		while (pos + 8 <= bytes.size())
		{
			uint32_t size = u32(pos + 4);
			size_t body = pos + 8;
			if (memcmp(bytes.data() + pos, "fmt ", 4) == 0 && body + 16 <= bytes.size())
			{
				out.Channels = int(u16(body + 2));
				out.Rate = int(u32(body + 4));
				out.Bits = int(u16(body + 14));
			}
			else if (memcmp(bytes.data() + pos, "data", 4) == 0)
			{
				size_t end = size == 0 || body + size > bytes.size() ? bytes.size() : body + size;
				for (size_t i = body; i + 1 < end; i += 2)
					out.Samples.push_back(int16_t(u16(i)));
				out.Valid = out.Bits == 16 && out.Channels > 0;
				return out;
			}
			pos = body + size + (size & 1);
		}
		return out;
	}

	// The wave writer's configuration: the output format, a point resampler and nothing that
	// would change the samples on their way out (limiter, dither, HRTF).
	inline std::filesystem::path WriteWaveConfig(const std::filesystem::path &folder, bool stereo,
	                                             int frequency, int sources,
	                                             const std::filesystem::path &wavefile)
	{
		std::filesystem::path conf = folder / "alsoft.conf";
		std::ofstream(conf) << "[general]\nchannels=" << (stereo ? "stereo" : "mono")
		                    << "\nfrequency=" << frequency
		                    << "\nsample-type=int16\nresampler=point\noutput-limiter=false\ndither=false\n"
		                       "hrtf=false\nperiod_size=64\nsources="
		                    << sources << "\n[wave]\nfile=" << wavefile.string() << "\n";
		return conf;
	}

	inline double Rms(const WaveData &wave, int channel, size_t first, size_t count)
	{
		double sum = 0;
		size_t n = 0;
		for (size_t f = first; f < first + count && f < wave.Frames(); f++, n++)
		{
			double v = wave.At(f, channel);
			sum += v * v;
		}
		return n > 0 ? std::sqrt(sum / double(n)) : 0.0;
	}
} // namespace testsupport
