// KMusic: the music library's C interface, the only thing the engine sees of it. A song is an
// opaque handle that renders itself into a stream; MIDI sources can also be written out as a
// Standard MIDI file or rendered into a wave file. Instrument data is found through callbacks the
// engine installs.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C"
{
	typedef struct KMusicSongRecord *KMusicSong;
	typedef struct KMusicMIDISourceRecord *KMusicMIDISource;

	// A file the library reads through the engine; close also frees the reader.
	struct KMusicCustomReader
	{
		void *handle;
		char *(*gets)(KMusicCustomReader *reader, char *buffer, int count);
		long (*read)(KMusicCustomReader *reader, void *buffer, int32_t count);
		long (*seek)(KMusicCustomReader *reader, long offset, int whence);
		long (*tell)(KMusicCustomReader *reader);
		void (*close)(KMusicCustomReader *reader);
	};

	// Technology: 1 MIDI port, 2 synth, 3 square-wave synth, 4 FM synth, 5 mapper, 6 wavetable,
	// 7 software synth.
	struct KMusicMidiDevice
	{
		const char *Name;
		int ID;
		int Technology;
	};

	// NumChannels 1 or 2: 32-bit float samples; -1 or -2: signed 16-bit.
	struct KMusicStreamInfo
	{
		int BufferSize;
		int SampleRate;
		int NumChannels;
	};

	// Kinds of instrument data asked for by mask.
	enum
	{
		KMUSIC_SF_SF2 = 1,
		KMUSIC_SF_GUS = 2,
		KMUSIC_SF_WOPL = 4,
		KMUSIC_SF_WOPN = 8,
	};

	// MIDI device numbers.
	enum
	{
		KMUSIC_DEV_DEFAULT = -1,
		KMUSIC_DEV_OPL = 1,
		KMUSIC_DEV_TIMIDITY = 3,
		KMUSIC_DEV_FLUIDSYNTH = 4,
		KMUSIC_DEV_GUS = 5,
		KMUSIC_DEV_WILDMIDI = 6,
		KMUSIC_DEV_ADL = 7,
		KMUSIC_DEV_OPN = 8,
	};

	// Kinds of MIDI data from KMusic_IdentifyMIDIType.
	enum
	{
		KMUSIC_MIDI_NONE = 0,
		KMUSIC_MIDI_SMF = 1,
		KMUSIC_MIDI_MUS = 2,
		KMUSIC_MIDI_HMI = 3,
		KMUSIC_MIDI_HMP = 4,
		KMUSIC_MIDI_XMI = 5,
	};

	struct KMusicCallbacks
	{
		// Severity: below 10 debug, 10 notice, 50 warning, 100 error, above 665 fatal.
		void (*MessageFunc)(int severity, const char *text);
		const char *(*NicePath)(const char *path);
		// A font reader for a name and kind mask, or null.
		void *(*OpenSoundFont)(const char *name, int kinds);
		// A reader on a file of the font (null name: its configuration file), or null.
		KMusicCustomReader *(*SF_OpenFile)(void *font, const char *name);
		void (*SF_AddToSearchPath)(void *font, const char *path);
		void (*SF_Close)(void *font);
		const char *(*PathForSoundfont)(const char *name, int kinds);
	};

	void KMusic_SetCallbacks(const KMusicCallbacks *callbacks);
	void KMusic_SetGenMidi(const uint8_t *data);
	void KMusic_SetDmxGus(const uint8_t *data, unsigned size);
	void KMusic_SetWgOpn(const uint8_t *data, unsigned size);

	KMusicSong KMusic_OpenSong(KMusicCustomReader *reader, int device, const char *config);
	bool KMusic_Start(KMusicSong song, int subsong, bool loop);
	bool KMusic_SetSubsong(KMusicSong song, int subsong);
	void KMusic_Stop(KMusicSong song);
	void KMusic_Pause(KMusicSong song);
	void KMusic_Resume(KMusicSong song);
	void KMusic_Close(KMusicSong song);
	void KMusic_Update(KMusicSong song);
	void KMusic_VolumeChanged(KMusicSong song);
	bool KMusic_IsPlaying(KMusicSong song);
	bool KMusic_IsLooping(KMusicSong song);
	bool KMusic_IsMIDI(KMusicSong song);
	// The text stays valid until the next call on any song.
	const char *KMusic_GetStats(KMusicSong song);
	const char *KMusic_GetLastError();
	void KMusic_GetStreamInfo(KMusicSong song, KMusicStreamInfo *info);
	bool KMusic_FillStream(KMusicSong song, void *buffer, int length);

	const KMusicMidiDevice *KMusic_GetMidiDevices(int *count);
	int KMusic_IdentifyMIDIType(const uint8_t *data, size_t size);
	KMusicMIDISource KMusic_CreateMIDISource(const uint8_t *data, size_t size, int type);
	void KMusic_CloseMIDISource(KMusicMIDISource source);
	bool KMusic_WriteSMF(KMusicMIDISource source, const char *file, int looplimit);
	bool KMusic_MIDIDumpWave(KMusicMIDISource source, int device, const char *soundfont, const char *file,
	                         int subsong, int samplerate);
	const char *const *KMusic_GetADLBanks(int *count);

	// Settings: true when the current MIDI song must be restarted for the change to be heard.
	bool ChangeMusicSettingInt(int key, KMusicSong song, int value, int *accepted);
	bool ChangeMusicSettingFloat(int key, KMusicSong song, float value, float *accepted);
	bool ChangeMusicSettingString(int key, KMusicSong song, const char *value);

	// Sound-effect decoding over the stream decoders.
	typedef struct KMusicDecoderRecord *KMusicDecoder;
	void FindLoopTags(const uint8_t *data, size_t size, uint32_t *start, bool *startGiven, uint32_t *end,
	                  bool *endGiven);
	KMusicDecoder CreateDecoder(const uint8_t *data, size_t size, bool isStatic);
	// Channels: 0 mono, 1 stereo; sample type: 0 unsigned 8-bit, 1 signed 16-bit.
	void SoundDecoder_GetInfo(KMusicDecoder decoder, int *samplerate, int *channels, int *type);
	size_t SoundDecoder_Read(KMusicDecoder decoder, void *buffer, size_t length);
	void SoundDecoder_Close(KMusicDecoder decoder);
}
