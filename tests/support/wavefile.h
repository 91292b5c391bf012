// The tests' own reading of the WAVE files OpenAL Soft's wave writer makes (16-bit PCM in a
// WAVE_FORMAT_EXTENSIBLE header), and the configuration that starts that writer, so that a test
// hears what the engine mixed without a sound device.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

	// The wave writer of a test program's in-process OpenAL tests. OpenAL Soft reads its
	// configuration once a process, so every suite of a program writes through the one the first
	// suite set: one folder, kept to the program's end, for the mono 22050 Hz output of eight
	// sources the suites share. The environment names it only while a suite holds the writer, so
	// the built programs that later tests run keep the settings the test gives them.
	class FInProcessWaveWriter
	{
	public:
		FInProcessWaveWriter()
		{
			const std::filesystem::path conf = WriteWaveConfig(Folder(), false, 22050, 8, Wave());
			for (FSaved &saved : Saved)
			{
				const char *value = getenv(saved.Name);
				if (value != nullptr) saved.Value = value;
			}
			setenv("ALSOFT_DRIVERS", "wave", 1);
			setenv("ALSOFT_CONF", conf.c_str(), 1);
		}
		~FInProcessWaveWriter()
		{
			for (const FSaved &saved : Saved)
			{
				if (saved.Value)
					setenv(saved.Name, saved.Value->c_str(), 1);
				else
					unsetenv(saved.Name);
			}
		}
		FInProcessWaveWriter(const FInProcessWaveWriter &) = delete;
		FInProcessWaveWriter &operator=(const FInProcessWaveWriter &) = delete;

		static std::filesystem::path Wave() { return Folder() / "out.wav"; }

	private:
		static const std::filesystem::path &Folder()
		{
			static const struct FFolder
			{
				std::filesystem::path Path = std::filesystem::temp_directory_path() /
				                             ("tarvex_inprocesswave_" + std::to_string(getpid()));
				FFolder() { std::filesystem::create_directories(Path); }
				~FFolder() { std::filesystem::remove_all(Path); }
			} folder;
			return folder.Path;
		}
		struct FSaved
		{
			const char *Name;
			std::optional<std::string> Value;
		};
		FSaved Saved[2] = {{"ALSOFT_DRIVERS", std::nullopt}, {"ALSOFT_CONF", std::nullopt}};
	};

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
