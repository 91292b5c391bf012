// MIDI songs: a MIDI source played by the sequencer into one of the MIDI devices, and the wave
// dump of a source through the same path.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sndfile.h>

#include "kmusic/internal.h"

namespace kmusic
{
	std::unique_ptr<MIDISynth> CreateFluidSynth(const std::string &patchset, int rate);
	std::unique_ptr<MIDISynth> CreateOPLSynth(const std::string &config, int rate);

	// Among negative numbers only -1 looks at the setting, whose values -8 to -1 become indexes 0
	// to 7: -8 gives OPN and -3 gives index 5, OPL. Other negative numbers, and settings outside
	// that range, fall to FluidSynth.
	int ResolveDevice(int device)
	{
		if (device >= 0) return device;
		// snd_mididevice's software synthesisers.
		static const int table[8] = {KMUSIC_DEV_OPN,        KMUSIC_DEV_ADL,       KMUSIC_DEV_WILDMIDI,
		                             KMUSIC_DEV_FLUIDSYNTH, KMUSIC_DEV_GUS,       KMUSIC_DEV_OPL,
		                             KMUSIC_DEV_TIMIDITY,   KMUSIC_DEV_FLUIDSYNTH};
		int setting = IntSetting(KEY_MIDIDEVICE);
		if (device == -1 && setting >= -8 && setting <= -1) return table[setting + 8];
		return KMUSIC_DEV_FLUIDSYNTH;
	}

	const char *DeviceName(int device)
	{
		switch (device)
		{
		case KMUSIC_DEV_OPL:
			return "OPL";
		case KMUSIC_DEV_TIMIDITY:
			return "Timidity";
		case KMUSIC_DEV_FLUIDSYNTH:
			return "FluidSynth";
		case KMUSIC_DEV_GUS:
			return "GUS";
		case KMUSIC_DEV_WILDMIDI:
			return "WildMidi";
		case KMUSIC_DEV_ADL:
			return "ADL";
		case KMUSIC_DEV_OPN:
			return "OPN";
		default:
			return "MIDI device";
		}
	}

	// Only FluidSynth and OPL are built here; for another device the error text is set and null
	// returned, which callers must check. An empty config makes FluidSynth take its patch set from
	// the settings, while OPL is handed the empty text as it is.
	std::unique_ptr<MIDISynth> CreateSynth(int device, const std::string &config, int sampleRate)
	{
		device = ResolveDevice(device);
		if (device == KMUSIC_DEV_FLUIDSYNTH)
		{
			return CreateFluidSynth(config.empty() ? StringSetting(KEY_FLUID_PATCHSET) : config, sampleRate);
		}
		if (device == KMUSIC_DEV_OPL) return CreateOPLSynth(config, sampleRate);
		SetError(std::string("the ") + DeviceName(device) + " synthesiser is not in this build");
		return nullptr;
	}

	// ---- the sequencer ----

	void MIDIPlayer::Silence()
	{
		// Controller 123 releases the notes and 121 resets the controllers, which also lifts a
		// held sustain pedal. A pitch bend of 0, 64 is the centre: 64 * 128 = 8192.
		for (int channel = 0; channel < 16; channel++)
		{
			Synth.Event(uint8_t(0xB0 | channel), 123, 0);
			Synth.Event(uint8_t(0xB0 | channel), 121, 0);
			Synth.Event(uint8_t(0xE0 | channel), 0, 64);
		}
	}

	void MIDIPlayer::Rewind()
	{
		Silence();
		Next = 0;
		Position = 0;
	}

	// Position counts frames from the song's start. The loop sends the events due at it, then
	// renders up to the next one, so an event's timing does not depend on the buffer size: one at
	// 0.5 s and 44100 Hz is sent just before frame 22050. The output is interleaved stereo, and a
	// result below frames means the song has ended.
	int MIDIPlayer::Render(float *out, int frames, bool loop)
	{
		const double rate = Synth.SampleRate();
		const auto &events = TrackSong.Events;
		int done = 0;
		int restarts = 0;
		while (done < frames)
		{
			while (Next < events.size() && uint64_t(std::llround(events[Next].Seconds * rate)) <= Position)
			{
				const MIDIEvent &e = events[Next++];
				Synth.Event(e.Status, e.Data1, e.Data2);
			}
			uint64_t until;
			if (Next < events.size())
				until = uint64_t(std::llround(events[Next].Seconds * rate));
			else
				until = uint64_t(std::llround(TrackSong.Length * rate));
			if (until <= Position && Next >= events.size())
			{
				// The end: a looped song starts again, an empty one never plays.
				if (!loop || events.empty() || restarts++ > 0) break;
				Rewind();
				continue;
			}
			int chunk = int(std::min<uint64_t>(until - Position, uint64_t(frames - done)));
			Synth.Render(out + size_t(done) * 2, chunk);
			done += chunk;
			Position += uint64_t(chunk);
			// Sound was made, so the next end may rewind again. Two ends with no frame between
			// them leave the loop, which a looped song of zero length would otherwise never do.
			restarts = 0;
		}
		return done;
	}

	// ---- the MIDI song ----

	namespace
	{
		class MIDISong : public Song
		{
		public:
			MIDISong(MIDISource &&source, int device, std::string config)
			    : Source(std::move(source)), DeviceNumber(device), Config(std::move(config))
			{
			}

			bool Start(int subsong, bool loop) override
			{
				// The player was built on the old synth, so it goes first. If no new synth can be
				// made it stays null, and Fill gives silence.
				Player.reset();
				Synth = CreateSynth(DeviceNumber, Config, SampleRate());
				if (Synth == nullptr) return false;
				Subsong = subsong;
				Player = std::make_unique<MIDIPlayer>(Source.Song(subsong), *Synth);
				Looping = loop;
				Playing = true;
				return true;
			}

			bool SetSubsong(int subsong) override
			{
				if (Source.Songs().size() < 2) return false;
				return Start(subsong, Looping);
			}

			bool Fill(void *buffer, int bytes) override
			{
				// A frame is two 4-byte floats, so 4096 bytes hold 512 frames.
				int frames = bytes / 8;
				auto *out = static_cast<float *>(buffer);
				if (!Playing || Player == nullptr)
				{
					memset(buffer, 0, size_t(bytes));
					return false;
				}
				int made = Player->Render(out, frames, Looping);
				if (made < frames)
				{
					memset(out + size_t(made) * 2, 0, size_t(frames - made) * 8);
					Playing = false;
					// The call that reaches the end still succeeds if it made any frame; the one
					// after it gives silence and false.
					return made > 0;
				}
				return true;
			}

			void GetStreamInfo(KMusicStreamInfo &info) override
			{
				info.SampleRate = SampleRate();
				info.NumChannels = 2;
				// The setting counts units of 1024 bytes: 64 gives 65536, and 4 is raised to 16.
				info.BufferSize = std::clamp(IntSetting(KEY_STREAMBUFFERSIZE), 16, 1024) * 1024;
			}

			bool IsMIDI() const override { return true; }
			int Device() const override { return ResolveDevice(DeviceNumber); }
			std::string Stats() const override
			{
				return std::string(DeviceName(ResolveDevice(DeviceNumber))) + ", subsong " +
				       std::to_string(Subsong);
			}
			bool SettingChanged(int key) override { return Synth != nullptr && Synth->SettingChanged(key); }

			static int SampleRate()
			{
				int rate = IntSetting(KEY_FLUID_SAMPLERATE);
				return rate > 0 ? rate : 44100;
			}

		private:
			MIDISource Source;
			int DeviceNumber;
			std::string Config;
			int Subsong = 0;
			std::unique_ptr<MIDISynth> Synth;
			std::unique_ptr<MIDIPlayer> Player;
		};
	} // namespace

	// The caller owns the result. The synth is made only in Start, so a device that cannot be
	// played does not fail here.
	Song *OpenMIDISong(std::vector<uint8_t> &&data, int type, int device, const char *config,
	                   std::string &error)
	{
		MIDISource source;
		if (!source.Load(data.data(), data.size(), type, error)) return nullptr;
		return new MIDISong(std::move(source), device, config != nullptr ? config : "");
	}

	bool DumpWave(const MIDISource &source, int device, const char *soundfont, const char *file, int subsong,
	              int samplerate)
	{
		if (samplerate <= 0) samplerate = 44100;
		// Made before the file is opened, so an unsupported device leaves no empty wave file
		// behind.
		auto synth = CreateSynth(device, soundfont != nullptr ? soundfont : "", samplerate);
		if (synth == nullptr) return false;
		SF_INFO info = {};
		info.samplerate = samplerate;
		info.channels = 2;
		info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
		SNDFILE *out = sf_open(file, SFM_WRITE, &info);
		if (out == nullptr)
		{
			SetError(std::string("cannot write ") + file + ": " + sf_strerror(nullptr));
			return false;
		}
		// Samples beyond full scale are held at the 16-bit limits instead of wrapping round to the
		// other sign.
		sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
		MIDIPlayer player(source.Song(subsong), *synth);
		std::vector<float> buffer(4096 * 2);
		for (;;)
		{
			int made = player.Render(buffer.data(), 4096, false);
			if (made > 0) sf_writef_float(out, buffer.data(), made);
			// Without looping, a short render marks the end. A song of exactly 8192 frames takes a
			// third pass that makes none.
			if (made < 4096) break;
		}
		sf_close(out);
		return true;
	}
} // namespace kmusic
