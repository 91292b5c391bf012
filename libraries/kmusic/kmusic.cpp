// The C interface: songs, MIDI sources, the device list, the settings channel and the engine's
// callbacks.
#include "kmusic/kmusic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>

#include "kmusic/internal.h"

// What a KMusicSong handle points to. KMusic_OpenSong makes a record only around a song that
// opened, so the functions below test the handle and never the pointer inside it.
struct KMusicSongRecord
{
	std::unique_ptr<kmusic::Song> Song;
};

struct KMusicMIDISourceRecord
{
	kmusic::MIDISource Source;
};

namespace kmusic
{
	Song *OpenMIDISong(std::vector<uint8_t> &&data, int type, int device, const char *config,
	                   std::string &error);
	bool DumpWave(const MIDISource &source, int device, const char *soundfont, const char *file, int subsong,
	              int samplerate);

	// The arrays hold plain numbers and start undefined, so both loops must run before the
	// defaults are set. A key not listed here starts as 0 or as an empty string. Float keys are
	// stored less 1000 and string keys less 2000: KEY_MASTERVOLUME, 1015, lands in slot 15, the
	// last of the 16.
	Settings::Settings()
	{
		for (int &i : Ints)
			i = 0;
		for (float &f : Floats)
			f = 0;
		Ints[KEY_FLUID_VOICES] = 128;
		Ints[KEY_FLUID_INTERP] = 1;
		Ints[KEY_FLUID_THREADS] = 1;
		Ints[KEY_STREAMBUFFERSIZE] = 64;
		// The id that KMusic_GetMidiDevices lists for FluidSynth.
		Ints[KEY_MIDIDEVICE] = -5;
		Ints[KEY_MOD_INTERP] = 2;
		Ints[KEY_OPL_NUMCHIPS] = 2;
		Ints[KEY_OPL_FULLPAN] = 1;
		Floats[KEY_FLUID_GAIN - 1000] = 0.5f;
		Floats[KEY_MUSICVOLUME - 1000] = 1.f;
		Floats[KEY_MOD_DUMB_MASTERVOLUME - 1000] = 1.f;
		Floats[KEY_RELATIVEVOLUME - 1000] = 1.f;
		Floats[KEY_MASTERVOLUME - 1000] = 1.f;
		Strings[KEY_FLUID_PATCHSET - 2000] = "tarvex";
		Strings[KEY_TIMIDITY_CONFIG - 2000] = "tarvex";
	}

	Settings &CurrentSettings()
	{
		// Built on the first call, so it is ready whichever unit asks first.
		static Settings settings;
		return settings;
	}
	int IntSetting(int key)
	{
		// A key of another kind falls outside the range and reads as 0: 1000 passed here does not
		// reach the float settings.
		return key >= 0 && key < NUM_INT_KEYS ? CurrentSettings().Ints[key] : 0;
	}
	float FloatSetting(int key)
	{
		return key >= 1000 && key < 1000 + NUM_FLOAT_KEYS ? CurrentSettings().Floats[key - 1000] : 0.f;
	}
	const std::string &StringSetting(int key)
	{
		// The result is a reference, so the fallback has to outlive the call. For a valid key it
		// refers to the stored string itself, which a later ChangeMusicSettingString alters; copy
		// it to keep the old text.
		static const std::string empty;
		return key >= 2000 && key < 2000 + NUM_STRING_KEYS ? CurrentSettings().Strings[key - 2000] : empty;
	}

	namespace
	{
		// Zeroed, so a callback reads as null until the engine installs its table; Message relies
		// on that.
		KMusicCallbacks InstalledCallbacks = {};
		// Guards LastError, both where SetError writes it and where KMusic_GetLastError copies it.
		std::mutex ErrorLock;
		std::string LastError;
		// Keeps the text KMusic_GetStats last returned. There is one for the whole process, so a
		// call for another song replaces it.
		std::string StatsText;
	} // namespace

	const KMusicCallbacks &Callbacks()
	{
		return InstalledCallbacks;
	}

	void SetError(const std::string &text)
	{
		std::lock_guard lock(ErrorLock);
		LastError = text;
	}

	void Message(int severity, const std::string &text)
	{
		if (InstalledCallbacks.MessageFunc != nullptr) InstalledCallbacks.MessageFunc(severity, text.c_str());
	}

	// The song's bytes, read through the reader, which is then closed. Songs larger than this are
	// refused rather than read into memory.
	constexpr size_t MaxSongSize = 256u << 20;
	// Closes the reader on success and on refusal alike, so the caller must not touch it
	// afterwards. A read of 0 or less ends the song. After a refusal, data still holds the pieces
	// read so far.
	bool ReadReader(KMusicCustomReader *reader, std::vector<uint8_t> &data)
	{
		data.clear();
		uint8_t buf[65536];
		long n;
		bool ok = true;
		while ((n = reader->read(reader, buf, sizeof(buf))) > 0)
		{
			// Tested before the piece is added, so the buffer never grows past the limit; a song
			// of exactly 268435456 bytes still passes.
			if (data.size() + size_t(n) > MaxSongSize)
			{
				ok = false;
				break;
			}
			data.insert(data.end(), buf, buf + n);
		}
		reader->close(reader);
		return ok;
	}

	std::string DmxGusText;
	const std::string &DmxGusLump()
	{
		return DmxGusText;
	}

	// Timidity and GUS have no library of their own here: WildMidi's patch synthesis serves them
	// over their Timidity configuration (timidity_config, midi_config), or over WildMidi's own
	// when theirs names no patch set.
	bool ServedByWildMidi(int device)
	{
		return device == KMUSIC_DEV_WILDMIDI || device == KMUSIC_DEV_TIMIDITY || device == KMUSIC_DEV_GUS;
	}

	// A configuration given with the call wins over the settings, and an empty one counts as none.
	// WildMidi without one gets the empty string, which stands for its own patch set.
	std::string PatchSetFor(int device, const char *config)
	{
		if (config != nullptr && *config != 0) return config;
		if (device == KMUSIC_DEV_TIMIDITY) return StringSetting(KEY_TIMIDITY_CONFIG);
		if (device == KMUSIC_DEV_GUS) return StringSetting(KEY_MIDI_CONFIG);
		return "";
	}

	Song *OpenPatchSong(const std::vector<uint8_t> &smf, int device, const char *config, int rate,
	                    std::string &error)
	{
		std::string patches = PatchSetFor(device, config);
		// The GUS device with midi_dmxgus plays the IWAD's instrument map over the patch set.
		std::string generated;
		// If one of the three conditions fails, the map stays empty and the song opens over the
		// patch set alone.
		if (device == KMUSIC_DEV_GUS && IntSetting(KEY_MIDI_DMXGUS) != 0 && !DmxGusLump().empty())
			generated = DmxGusConfiguration(DmxGusLump(), IntSetting(KEY_GUS_MEMSIZE),
			                                StringSetting(KEY_GUS_PATCHDIR));
		Song *song = OpenWildMidiSong(smf, patches, rate, error, generated);
		// WildMidi itself is not tried again, nor is a device whose patch set name was already
		// empty. The message goes out before the second attempt because that attempt is handed the
		// same error string. It also leaves out the generated map.
		if (song == nullptr && device != KMUSIC_DEV_WILDMIDI && !patches.empty())
		{
			Message(10, std::string(DeviceName(device)) + ": " + error +
			                "; playing over WildMidi's own patch set");
			song = OpenWildMidiSong(smf, "", rate, error);
		}
		return song;
	}

	// Whether a setting changes what the song's device plays, so that the song must be made again.
	bool NeedsRestart(int key, Song *song)
	{
		// The engine names no song with the device: another device is another synthesizer for
		// whichever MIDI song plays, and the engine restarts it only when one does.
		if (key == KEY_MIDIDEVICE) return true;
		// A song that is not playing needs no restart.
		if (song == nullptr || !song->IsMIDI() || !song->Playing) return false;
		int device = song->Device();
		bool fluid = (key >= KEY_FLUID_REVERB && key <= KEY_FLUID_CHORUS_TYPE) ||
		             (key >= KEY_FLUID_GAIN && key <= KEY_FLUID_CHORUS_DEPTH) || key == KEY_FLUID_LIB ||
		             key == KEY_FLUID_PATCHSET;
		// The song is asked first whether it can take the change while it plays. Song's own
		// SettingChanged answers false, so a class that does not override it is restarted.
		if (fluid && device == KMUSIC_DEV_FLUIDSYNTH) return !song->SettingChanged(key);
		if (key >= KEY_OPL_NUMCHIPS && key <= KEY_OPL_FULLPAN && device == KMUSIC_DEV_OPL) return true;
		// Keys such as KEY_TIMIDITY_CONFIG and KEY_GUS_MEMSIZE end here: OpenPatchSong reads them
		// when a song is opened, so a change waits for the next one.
		return false;
	}
} // namespace kmusic

using namespace kmusic;

extern "C"
{
	void KMusic_SetCallbacks(const KMusicCallbacks *callbacks)
	{
		// The table is copied, so the caller's need not outlive the call. Null clears every
		// callback.
		InstalledCallbacks = callbacks != nullptr ? *callbacks : KMusicCallbacks{};
	}

	void KMusic_SetGenMidi(const uint8_t *data)
	{
		SetGenMidi(data);
	}
	void KMusic_SetDmxGus(const uint8_t *data, unsigned size)
	{
		// A text lump of a few kilobytes; anything past a megabyte is not an instrument map.
		DmxGusText.assign(reinterpret_cast<const char *>(data),
		                  data != nullptr ? std::min(size, 1u << 20) : 0);
	}
	// The OPN synthesiser is not in this build: its bank is accepted and not used.
	void KMusic_SetWgOpn(const uint8_t *, unsigned) {}

	// Takes over a non-null reader, which is closed by the time this returns, whatever the result.
	// The bytes are tried as MIDI first, then game music, streamed audio and modules. On failure
	// the result is null and KMusic_GetLastError has the reason.
	KMusicSong KMusic_OpenSong(KMusicCustomReader *reader, int device, const char *config)
	{
		if (reader == nullptr) return nullptr;
		std::vector<uint8_t> data;
		if (!ReadReader(reader, data))
		{
			SetError("the song is too large");
			return nullptr;
		}
		std::string error;
		Song *song = nullptr;
		int type = IdentifyMIDIType(data.data(), data.size());
		if (type == KMUSIC_MIDI_SMF || type == KMUSIC_MIDI_MUS)
		{
			int resolved = ResolveDevice(device);
			if (ServedByWildMidi(resolved))
			{
				MIDISource source;
				// A failed load leaves song null and its reason in error, which the common exit
				// below reports.
				if (source.Load(data.data(), data.size(), type, error))
				{
					int rate =
					    IntSetting(KEY_FLUID_SAMPLERATE) > 0 ? IntSetting(KEY_FLUID_SAMPLERATE) : 44100;
					song = OpenPatchSong(source.SMF(), resolved, config, rate, error);
				}
			}
			else if (resolved != KMUSIC_DEV_FLUIDSYNTH && resolved != KMUSIC_DEV_OPL)
			{
				// Returns at once: the common exit would replace this message with the still empty
				// error.
				SetError(std::string("the ") + DeviceName(resolved) + " synthesiser is not in this build");
				return nullptr;
			}
			else
				song = OpenMIDISong(std::move(data), type, device, config, error);
		}
		else if (type != KMUSIC_MIDI_NONE)
		{
			error = "unsupported MIDI format";
		}
		else if (IsGameMusic(data.data(), data.size()))
		{
			song = OpenGameMusicSong(data, error);
		}
		// Streamed audio before modules: some module formats have no signature, and libxmp's
		// guesses must not take a song libsndfile knows.
		else if (!IsStreamedAudio(data) && IsModule(data))
		{
			song = OpenModuleSong(data, error);
		}
		else
		{
			// Also takes data that no test recognised, so the error for an unknown format comes
			// from here. Moving the bytes is fine because nothing reads them afterwards.
			song = OpenStreamSong(std::move(data), error);
		}
		if (song == nullptr)
		{
			SetError(error);
			return nullptr;
		}
		return new KMusicSongRecord{std::unique_ptr<Song>(song)};
	}

	bool KMusic_Start(KMusicSong song, int subsong, bool loop)
	{
		return song != nullptr && song->Song->Start(subsong, loop);
	}
	bool KMusic_SetSubsong(KMusicSong song, int subsong)
	{
		return song != nullptr && song->Song->SetSubsong(subsong);
	}
	void KMusic_Stop(KMusicSong song)
	{
		if (song != nullptr) song->Song->Stop();
	}
	void KMusic_Pause(KMusicSong song)
	{
		// Only the flag changes; Playing stays as it was, so a paused song still counts as
		// playing.
		if (song != nullptr) song->Song->Paused = true;
	}
	void KMusic_Resume(KMusicSong song)
	{
		if (song != nullptr) song->Song->Paused = false;
	}
	void KMusic_Close(KMusicSong song)
	{
		delete song;
	}
	void KMusic_Update(KMusicSong) {}
	void KMusic_VolumeChanged(KMusicSong) {}
	bool KMusic_IsPlaying(KMusicSong song)
	{
		return song != nullptr && song->Song->Playing;
	}
	bool KMusic_IsLooping(KMusicSong song)
	{
		return song != nullptr && song->Song->Looping;
	}
	bool KMusic_IsMIDI(KMusicSong song)
	{
		return song != nullptr && song->Song->IsMIDI();
	}
	const char *KMusic_GetStats(KMusicSong song)
	{
		StatsText = song != nullptr ? song->Song->Stats() : "";
		return StatsText.c_str();
	}
	const char *KMusic_GetLastError()
	{
		// Each thread has its own copy, so the returned pointer survives a SetError on another
		// thread and lasts until this thread's next call.
		static thread_local std::string copy;
		std::lock_guard lock(ErrorLock);
		copy = LastError;
		return copy.c_str();
	}
	// Zeros are what a null song reports; info itself must not be null.
	void KMusic_GetStreamInfo(KMusicSong song, KMusicStreamInfo *info)
	{
		*info = {0, 0, 0};
		if (song != nullptr) song->Song->GetStreamInfo(*info);
	}
	bool KMusic_FillStream(KMusicSong song, void *buffer, int length)
	{
		// A null song or an empty buffer gives the same answer as a song that has ended.
		if (song == nullptr || buffer == nullptr || length <= 0) return false;
		return song->Song->Fill(buffer, length);
	}

	const KMusicMidiDevice *KMusic_GetMidiDevices(int *count)
	{
		static const KMusicMidiDevice devices[] = {{"FluidSynth", -5, 7},
		                                           {"OPL Synth Emulation", -3, 4},
		                                           {"WildMidi", -6, 7},
		                                           {"Timidity (WildMidi)", -2, 7},
		                                           {"GUS (WildMidi)", -4, 7}};
		*count = int(sizeof(devices) / sizeof(devices[0]));
		return devices;
	}

	int KMusic_IdentifyMIDIType(const uint8_t *data, size_t size)
	{
		return IdentifyMIDIType(data, size);
	}

	KMusicMIDISource KMusic_CreateMIDISource(const uint8_t *data, size_t size, int type)
	{
		auto *record = new KMusicMIDISourceRecord;
		std::string error;
		if (data == nullptr || !record->Source.Load(data, size, type, error))
		{
			SetError(error);
			delete record;
			return nullptr;
		}
		return record;
	}

	void KMusic_CloseMIDISource(KMusicMIDISource source)
	{
		delete source;
	}

	bool KMusic_WriteSMF(KMusicMIDISource source, const char *file, int)
	{
		if (source == nullptr || file == nullptr) return false;
		// Replaces an existing file. If it cannot be opened, the write does nothing and the result
		// is false.
		std::ofstream out(file, std::ios::binary | std::ios::trunc);
		const auto &smf = source->Source.SMF();
		out.write(reinterpret_cast<const char *>(smf.data()), std::streamsize(smf.size()));
		return bool(out);
	}

	// For the devices WildMidi serves, soundfont is the patch configuration and subsong is not
	// used. A rate of 0 or less becomes 44100 for both the song and the file, which must agree.
	bool KMusic_MIDIDumpWave(KMusicMIDISource source, int device, const char *soundfont, const char *file,
	                         int subsong, int samplerate)
	{
		if (source == nullptr || file == nullptr) return false;
		int resolved = ResolveDevice(device);
		if (ServedByWildMidi(resolved))
		{
			std::string error;
			Song *song = OpenPatchSong(source->Source.SMF(), resolved, soundfont,
			                           samplerate > 0 ? samplerate : 44100, error);
			if (song == nullptr)
			{
				SetError(error);
				return false;
			}
			bool written = WriteSongWave(*song, file, samplerate > 0 ? samplerate : 44100);
			delete song;
			return written;
		}
		return DumpWave(source->Source, device, soundfont, file, subsong, samplerate);
	}

	const char *const *KMusic_GetADLBanks(int *count)
	{
		*count = 0;
		return nullptr;
	}

	// Returns true when the caller must restart the song. The limited value is what gets compared,
	// stored and reported: 5000 voices become 4096, and if 4096 was already set nothing has
	// changed.
	bool ChangeMusicSettingInt(int key, KMusicSong song, int value, int *accepted)
	{
		Settings &s = CurrentSettings();
		switch (key)
		{
		case KEY_FLUID_VOICES:
			value = std::clamp(value, 16, 4096);
			break;
		case KEY_FLUID_INTERP:
			// FluidSynth's interpolation methods are 0, 1, 4 and 7; anything else becomes linear,
			// so 5 turns into 1 and not 4.
			if (value != 0 && value != 1 && value != 4 && value != 7) value = 1;
			break;
		case KEY_FLUID_SAMPLERATE:
			// 0 is kept, since KMusic_OpenSong reads it as 44100; 8000 becomes 22050.
			if (value != 0) value = std::clamp(value, 22050, 96000);
			break;
		case KEY_FLUID_THREADS:
			value = std::clamp(value, 1, 256);
			break;
		case KEY_STREAMBUFFERSIZE:
			value = std::clamp(value, 16, 1024);
			break;
		case KEY_OPL_NUMCHIPS:
			value = std::clamp(value, 1, 8);
			break;
		case KEY_OPL_CORE:
			value = std::clamp(value, 0, 2);
			break;
		default:
			break;
		}
		// Compared before the store below, which would otherwise make every value look unchanged.
		// An unknown key is neither stored nor a cause to restart, though accepted still echoes
		// its value.
		bool changed = key >= 0 && key < NUM_INT_KEYS && s.Ints[key] != value;
		if (key >= 0 && key < NUM_INT_KEYS) s.Ints[key] = value;
		if (accepted != nullptr) *accepted = value;
		return changed && NeedsRestart(key, song != nullptr ? song->Song.get() : nullptr);
	}

	bool ChangeMusicSettingFloat(int key, KMusicSong song, float value, float *accepted)
	{
		Settings &s = CurrentSettings();
		// NaN differs even from itself, so once stored it would count as a change on every call.
		// An infinite gain also becomes 0 here, not the upper limit of 10.
		if (!std::isfinite(value)) value = 0;
		if (key == KEY_FLUID_GAIN) value = std::clamp(value, 0.f, 10.f);
		bool changed = key >= 1000 && key < 1000 + NUM_FLOAT_KEYS && s.Floats[key - 1000] != value;
		// Stored before NeedsRestart runs, because a synthesiser taking the change live reads the
		// new value back through FloatSetting, as the FluidSynth device does for its gain.
		if (key >= 1000 && key < 1000 + NUM_FLOAT_KEYS) s.Floats[key - 1000] = value;
		if (accepted != nullptr) *accepted = value;
		return changed && NeedsRestart(key, song != nullptr ? song->Song.get() : nullptr);
	}

	bool ChangeMusicSettingString(int key, KMusicSong song, const char *value)
	{
		Settings &s = CurrentSettings();
		if (key < 2000 || key >= 2000 + NUM_STRING_KEYS) return false;
		// Null and an empty string are the same value here.
		std::string text = value != nullptr ? value : "";
		bool changed = s.Strings[key - 2000] != text;
		s.Strings[key - 2000] = text;
		return changed && NeedsRestart(key, song != nullptr ? song->Song.get() : nullptr);
	}
}
