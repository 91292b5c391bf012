// What the library's units share: the settings, the engine's callbacks, the last error, the
// synthesiser interface the MIDI songs play through and the song classes.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "kmusic/kmusic.h"
#include "kmusic/midisource.h"

namespace kmusic
{
	// Setting keys the library reads itself.
	enum
	{
		KEY_FLUID_REVERB = 7,
		KEY_FLUID_CHORUS = 8,
		KEY_FLUID_VOICES = 9,
		KEY_FLUID_INTERP = 10,
		KEY_FLUID_SAMPLERATE = 11,
		KEY_FLUID_THREADS = 12,
		KEY_FLUID_CHORUS_VOICES = 13,
		KEY_FLUID_CHORUS_TYPE = 14,
		KEY_OPL_NUMCHIPS = 15,
		KEY_OPL_CORE = 16,
		KEY_OPL_FULLPAN = 17,
		KEY_MIDI_DMXGUS = 23,
		KEY_GUS_MEMSIZE = 25,
		KEY_MOD_SAMPLERATE = 43,
		KEY_MOD_INTERP = 45,
		KEY_STREAMBUFFERSIZE = 50,
		KEY_MIDIDEVICE = 51,
		KEY_MODPLAYER = 53,
		NUM_INT_KEYS = 54,
		KEY_FLUID_GAIN = 1000,
		KEY_FLUID_REVERB_ROOMSIZE = 1001,
		KEY_FLUID_CHORUS_DEPTH = 1007,
		KEY_GME_STEREODEPTH = 1011,
		KEY_MOD_DUMB_MASTERVOLUME = 1012,
		KEY_MUSICVOLUME = 1013,
		KEY_RELATIVEVOLUME = 1014,
		KEY_MASTERVOLUME = 1015,
		NUM_FLOAT_KEYS = 16,
		KEY_FLUID_LIB = 2001,
		KEY_FLUID_PATCHSET = 2002,
		KEY_MIDI_CONFIG = 2004,
		KEY_GUS_PATCHDIR = 2005,
		KEY_TIMIDITY_CONFIG = 2006,
		KEY_WILDMIDI_CONFIG = 2007,
		NUM_STRING_KEYS = 8,
	};

	struct Settings
	{
		int Ints[NUM_INT_KEYS];
		float Floats[NUM_FLOAT_KEYS];
		std::string Strings[NUM_STRING_KEYS];
		Settings();
	};
	Settings &CurrentSettings();
	int IntSetting(int key);
	float FloatSetting(int key);
	const std::string &StringSetting(int key);

	const KMusicCallbacks &Callbacks();
	void SetError(const std::string &text);
	void Message(int severity, const std::string &text);

	// A MIDI synthesiser rendering interleaved float stereo.
	class MIDISynth
	{
	public:
		virtual ~MIDISynth() = default;
		virtual void Event(uint8_t status, uint8_t data1, uint8_t data2) = 0;
		virtual void Render(float *out, int frames) = 0;
		// Live changes of a setting; false when the synthesiser must be made again.
		virtual bool SettingChanged(int /*key*/) { return false; }
		virtual int SampleRate() const = 0;
	};

	// GENMIDI's 175 instruments (the lump after its 8-byte header), for the OPL device.
	void SetGenMidi(const uint8_t *data);
	// The device number a MIDI song plays on: -1 takes the snd_mididevice setting.
	int ResolveDevice(int device);
	// A synthesiser for the device, or null with the last error set.
	std::unique_ptr<MIDISynth> CreateSynth(int device, const std::string &config, int sampleRate);
	const char *DeviceName(int device);

	class Song
	{
	public:
		virtual ~Song() = default;
		virtual bool Start(int subsong, bool loop) = 0;
		virtual bool SetSubsong(int) { return false; }
		virtual void Stop() { Playing = false; }
		// Interleaved samples in the stream format; false once the song has ended.
		virtual bool Fill(void *buffer, int bytes) = 0;
		virtual void GetStreamInfo(KMusicStreamInfo &info) = 0;
		virtual bool IsMIDI() const { return false; }
		virtual std::string Stats() const { return ""; }
		virtual bool SettingChanged(int) { return false; }
		virtual int Device() const { return 0; }

		std::atomic<bool> Playing{false};
		bool Looping = false;
		bool Paused = false;
	};

	Song *OpenStreamSong(std::vector<uint8_t> &&data, std::string &error);
	// Whether libsndfile reads the bytes (WAV, FLAC, Ogg, MP3...).
	bool IsStreamedAudio(const std::vector<uint8_t> &data);
	// Game-music files are known by their header; modules only by a loader's test of the whole file.
	bool IsGameMusic(const uint8_t *data, size_t size);
	bool IsModule(const std::vector<uint8_t> &data);
	Song *OpenModuleSong(const std::vector<uint8_t> &data, std::string &error);
	Song *OpenGameMusicSong(const std::vector<uint8_t> &data, std::string &error);
	// WildMidi plays a Standard MIDI file itself, 16-bit stereo at the rate.
	// With a generated configuration, WildMidi reads it in place of the patch set's own and finds
	// the patches it names through the patch set.
	Song *OpenWildMidiSong(const std::vector<uint8_t> &smf, const std::string &config, int rate,
	                       std::string &error, const std::string &generated = "");
	// The DMXGUS lump as a Timidity configuration: each instrument's patch for the GUS memory
	// size (1-4: 256 KB to 1 MB; others: every instrument its own patch), after "dir patchdir"
	// when a folder is given.
	std::string DmxGusConfiguration(const std::string &lump, int memsize, const std::string &patchdir);
	// The DMXGUS lump the engine handed over, empty without one.
	const std::string &DmxGusLump();
	// A 16-bit stereo song written whole into a WAV file.
	bool WriteSongWave(Song &song, const char *file, int rate);

	// The MIDI player over a synthesiser: events at their sample, looped at the end on request.
	class MIDIPlayer
	{
	public:
		MIDIPlayer(const MIDITrackSong &song, MIDISynth &synth) : TrackSong(song), Synth(synth) {}
		// Renders up to `frames` frames of stereo float; returns the frames made, fewer only at the
		// end of an unlooped song.
		int Render(float *out, int frames, bool loop);
		void Rewind();

	private:
		void Silence();
		const MIDITrackSong &TrackSong;
		MIDISynth &Synth;
		size_t Next = 0;
		uint64_t Position = 0; // frames since the start or the last loop
	};
} // namespace kmusic
