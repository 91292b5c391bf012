// The music library's speed in multiples of real time: MUS-to-MIDI translation of every Freedoom 2
// song written as MUS, FluidSynth's render of D_RUNNIN with TimGM6mb at 44.1 kHz, and an Ogg
// song's stream fill, the OPL device on each core and WildMidi. The peers (fluidsynth -F and
// wildmidi -o on the same file) are timed beside it by hand. Last, the ReplayGain analysis of a
// minute of stereo noise at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <random>

#include "framework/music/replaygainanalysis.h"
#include "kmusic/kmusic.h"
#include "musictest.h"

namespace
{
	const std::string Wad = TARVEX_SOURCE_DIR "/data/freedoom2.wad";
	const char *const Font = "/usr/share/sounds/sf2/TimGM6mb.sf2";

	struct Bytes
	{
		std::vector<uint8_t> Data;
		size_t Pos = 0;
	};
	// The reader takes the song's bytes over: they live behind its handle, and its close callback
	// frees both them and the reader, so nothing may use the reader after that.
	KMusicCustomReader *ReaderOver(std::vector<uint8_t> data)
	{
		auto *r = new KMusicCustomReader{};
		r->handle = new Bytes{std::move(data)};
		r->read = [](KMusicCustomReader *x, void *buf, int32_t n) -> long
		{
			auto *b = static_cast<Bytes *>(x->handle);
			// A short read is not an error: with 10 bytes, Pos at 8 and n of 4, k is 2, and the
			// next read returns 0.
			size_t k = std::min(size_t(n), b->Data.size() - b->Pos);
			memcpy(buf, b->Data.data() + b->Pos, k);
			b->Pos += k;
			return long(k);
		};
		r->seek = [](KMusicCustomReader *, long, int) -> long { return -1; };
		r->tell = [](KMusicCustomReader *x) -> long { return long(static_cast<Bytes *>(x->handle)->Pos); };
		r->gets = [](KMusicCustomReader *, char *, int) -> char * { return nullptr; };
		r->close = [](KMusicCustomReader *x)
		{
			delete static_cast<Bytes *>(x->handle);
			delete x;
		};
		return r;
	}

	void BM_MusToMidi(benchmark::State &state)
	{
		std::vector<std::vector<uint8_t>> set;
		double seconds = 0;
		for (const auto &lump : textmaptest::ReadWad(Wad))
		{
			// rfind from position 0 can match only at the very start, which makes this a prefix
			// test.
			if (lump.name.rfind("D_", 0) != 0) continue;
			// The song is decoded to timed events and encoded anew as MUS, so the loop below times
			// the MUS path whatever format the lump had.
			auto events = musictest::ReadMidi(lump.data);
			auto mus = musictest::WriteMus(events);
			// A MUS header is 16 bytes and stores the score's length in 16 bits, so longer songs
			// are left out.
			if (events.empty() || mus.size() - 16 > 65535) continue;
			// Counted after the skip, so the seconds cover just the songs kept; the last event's
			// time stands for the song's length.
			seconds += events.back().Seconds;
			set.push_back(std::move(mus));
		}
		if (set.empty()) return state.SkipWithError("no Freedoom songs");
		for (auto _ : state)
		{
			for (const auto &mus : set)
			{
				KMusicMIDISource source = KMusic_CreateMIDISource(mus.data(), mus.size(), KMUSIC_MIDI_MUS);
				benchmark::DoNotOptimize(source);
				KMusic_CloseMIDISource(source);
			}
		}
		// One pass covers the seconds of the whole set: with 6,000 seconds of music and 10 ms a
		// pass, the rate is 600,000.
		state.counters["x_realtime"] =
		    benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_MusToMidi)->Unit(benchmark::kMillisecond);

	// Gives the seconds of audio rendered, which the callers add up for their rate. The song comes
	// by value because ReaderOver takes the bytes over; the caller's own copy serves the next
	// iteration. Copying, opening and closing are timed too.
	double RenderAll(std::vector<uint8_t> song, int device, const char *config)
	{
		KMusicSong s = KMusic_OpenSong(ReaderOver(std::move(song)), device, config);
		if (s == nullptr || !KMusic_Start(s, 0, false)) return -1;
		KMusicStreamInfo info;
		KMusic_GetStreamInfo(s, &info);
		std::vector<uint8_t> buffer(size_t(info.BufferSize));
		double frames = 0;
		// 16-bit samples (negative channel counts) take two bytes, floats four.
		int frameBytes = info.NumChannels < 0 ? 2 * -info.NumChannels : 4 * info.NumChannels;
		// The song was started without looping, which lets the fill report an end. Each successful
		// fill counts as a whole buffer: 16-bit stereo has 4-byte frames, so 8,192 bytes add
		// 2,048.
		while (KMusic_FillStream(s, buffer.data(), info.BufferSize))
			frames += info.BufferSize / frameBytes;
		KMusic_Close(s);
		return frames / info.SampleRate;
	}

	void BM_FluidSynthRender(benchmark::State &state)
	{
		auto lump = musictest::Lump(Wad, "D_RUNNIN");
		if (lump.empty() || !std::filesystem::exists(Font)) return state.SkipWithError("no D_RUNNIN or font");
		double seconds = 0;
		for (auto _ : state)
			seconds += RenderAll(lump, KMUSIC_DEV_FLUIDSYNTH, Font);
		state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_FluidSynthRender)->Unit(benchmark::kMillisecond)->Iterations(3);

	// D_RUNNIN on the OPL device with Freedoom 2's GENMIDI, two chips, on the core of the argument
	// (0 MAME, 1 DOSBox, 2 Nuked).
	void BM_OPLRender(benchmark::State &state)
	{
		auto lump = musictest::Lump(Wad, "D_RUNNIN");
		auto genmidi = musictest::Lump(Wad, "GENMIDI");
		if (lump.empty() || genmidi.size() < 6308) return state.SkipWithError("no D_RUNNIN or GENMIDI");
		// The size test leaves at least 6,300 bytes past the 8 skipped here.
		KMusic_SetGenMidi(genmidi.data() + 8);
		ChangeMusicSettingInt(15, nullptr, 2, nullptr);
		ChangeMusicSettingInt(16, nullptr, int(state.range(0)), nullptr);
		double seconds = 0;
		for (auto _ : state)
			seconds += RenderAll(lump, KMUSIC_DEV_OPL, "");
		state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
		// The setting is not tied to one song, so core 0 is put back for whatever renders on OPL
		// next.
		ChangeMusicSettingInt(16, nullptr, 0, nullptr);
	}
	BENCHMARK(BM_OPLRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

	// D_RUNNIN on WildMidi over freepats; `wildmidi -o` on the same file is its peer.
	void BM_WildMidiRender(benchmark::State &state)
	{
		const char *config = "/etc/timidity/freepats.cfg";
		auto lump = musictest::Lump(Wad, "D_RUNNIN");
		if (lump.empty() || !std::filesystem::exists(config))
			return state.SkipWithError("no D_RUNNIN or freepats");
		double seconds = 0;
		for (auto _ : state)
			seconds += RenderAll(lump, KMUSIC_DEV_WILDMIDI, config);
		state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_WildMidiRender)->Unit(benchmark::kMillisecond)->Iterations(3);

	void BM_OggFill(benchmark::State &state)
	{
		auto folder = std::filesystem::temp_directory_path() / "tarvex_bench_music";
		std::filesystem::create_directories(folder);
		std::string ogg = (folder / "tone.ogg").string();
		// sox synthesises 30 seconds from no input, 440 Hz on one channel and 660 Hz on the other,
		// and takes the format from the file's extension.
		if (std::system(
		        ("sox -n -r 44100 -c 2 '" + ogg + "' synth 30 sine 440 sine 660 2>/dev/null").c_str()) != 0)
			return state.SkipWithError("sox cannot write Ogg");
		std::ifstream in(ogg, std::ios::binary);
		// Read once into memory, which keeps this file's disk access out of the timed loop. The
		// extra parentheses around the first iterator stop the line from being parsed as a
		// function declaration.
		std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		double seconds = 0;
		for (auto _ : state)
			seconds += RenderAll(data, -1, "");
		state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
		std::filesystem::remove_all(folder);
	}
	BENCHMARK(BM_OggFill)->Unit(benchmark::kMillisecond);

	void BM_ReplayGainAnalysis(benchmark::State &state)
	{
		const size_t frames = 44100 * 60;
		std::mt19937 rng(5);
		std::normal_distribution<float> noise(0, 3000);
		std::vector<float> left(frames), right(frames);
		for (size_t i = 0; i < frames; ++i)
		{
			left[i] = noise(rng);
			right[i] = noise(rng);
		}
		FReplayGainState *analysis = ReplayGainAlloc();
		double seconds = 0;
		for (auto _ : state)
		{
			// The state is allocated once and reset for each pass, so a pass does not start from
			// the samples of the one before.
			ReplayGainInit(analysis, 44100);
			ReplayGainAnalyze(analysis, left.data(), right.data(), frames, 2);
			benchmark::DoNotOptimize(ReplayGainTitle(analysis));
			seconds += 60;
		}
		ReplayGainFree(analysis);
		state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_ReplayGainAnalysis)->Unit(benchmark::kMillisecond);
} // namespace
