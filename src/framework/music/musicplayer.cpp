/*
 * Plays one song at a time through the music library and feeds its samples to the sound back end.
 * S_ChangeMusic turns a name into a reader, stops the old song, opens and starts the new one and
 * makes a stream, whose callback S_FillMusicStream pulls samples on the stream thread.
 * CurrentMusic carries the state between these steps; its handle and gain are atomic because the
 * callback reads them. The stream has to be deleted before its song is switched or closed.
 * Playlists sit on top and force their own songs through, while custom streams serve other users
 * and outlive a sound reset.
 */
#include "framework/music/musicplayer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "framework/music/replaygain.h"
#include "framework/music/soundfonts.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/files.h"
#include "framework/utility/paths.h"
#include "framework/utility/playlist.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/musicservice.h"
#include "framework/utility/stats.h"
#include "kmusic/kmusic.h"

// Name is the song now chosen and PreviousName the one to bring back: S_StopMusic moves the first
// into the second, and S_RestartLastSong uses it up.
MusPlayingInfo CurrentMusic;
// These three tables are keyed by the lump number LumpOfMusic gives, which is -1 while no hook is
// set.
TMap<int, FMidiDeviceSetting> MidiDeviceTable;
TMap<int, int> ModulePlayerTable;
TMap<int, float> MusicVolumeTable;

namespace
{
	bool MusicPaused = false;
	bool MusicDisabledAtStart = false;
	SoundStream *MusicStream = nullptr;
	// Holds 16-bit samples until the stream callback has turned them into floats; nothing else
	// uses it.
	TDynArray<int16_t> StagingBuffer;
	float RelativeMusicVolume = 1.f;
	MusicNameHook NameHook = nullptr;
	MusicLumpHook LumpHook = nullptr;
	FMusicPlaylist Playlist;
	// While set, unforced requests to change or stop the music are ignored, so the playlist keeps
	// control.
	bool PlaylistActive = false;

	int LumpOfMusic(const char *name)
	{
		return LumpHook != nullptr ? LumpHook(name) : -1;
	}

	// Runs a variable's change callback without changing it, which applies its present value
	// again. An unknown name or a variable without a callback does nothing.
	void RunCallback(const char *cvarname)
	{
		if (FBaseCVar *var = FindConsoleVariable(cvarname))
		{
			if (FCVarCallback callback = var->GetCallback()) callback(*var);
		}
	}
} // namespace

EXTERN_CVAR(Float, snd_mastervolume);
void S_MusicVolumeChanged();

// Accepts an ID the library lists, or -5. Values 0 and -1 fall back to -5 silently, and others do
// so with a message.
CUSTOM_CVAR(Int, snd_mididevice, -5, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "the MIDI device")
{
	int count = 0;
	const KMusicMidiDevice *devices = KMusic_GetMidiDevices(&count);
	for (int i = 0; i < count; i++)
	{
		if (devices[i].ID == self)
		{
			// The library's answer decides whether a playing MIDI song has to be opened again for
			// the new device.
			if (ChangeMusicSettingInt(51, nullptr, self, nullptr)) S_RestartMIDIMusic();
			return;
		}
	}
	if (self == -5) return;
	if (self != 0 && self != -1) Printf("ID out of range. Using default device.\n");
	self = -5;
}

CVAR(Int, mod_preferred_player, 0, CVF_Archive | CVF_GlobalConfig, "the module player: 0 libxmp, 1 libdumb");
CVAR(Bool, mus_usereplaygain, false, CVF_Archive | CVF_GlobalConfig, "look up and use replay gain");
CVAR(Bool, mus_calcgain, true, CVF_Archive | CVF_GlobalConfig, "compute a missing replay gain");

// Switching off goes through S_StopMusic, which remembers the name that switching on again
// restarts.
CUSTOM_CVAR(Bool, mus_enabled, true, CVF_Archive | CVF_GlobalConfig, "enables/disables music")
{
	if (self)
		S_RestartLastSong();
	else
		S_StopMusic(true);
}

// A value out of range is first assigned its nearest limit, 1.5 becoming 1; the volume is applied
// from the branch where the value is already within 0 to 1.
CUSTOM_CVAR(Float, snd_musicvolume, 0.65f, CVF_Archive | CVF_GlobalConfig, "controls music volume")
{
	if (self < 0.f)
		self = 0.f;
	else if (self > 1.f)
		self = 1.f;
	else
		S_MusicVolumeChanged();
}

void S_MusicVolumeChanged()
{
	float value = *snd_musicvolume;
	ChangeMusicSettingFloat(1013, nullptr, value, nullptr);
	ChangeMusicSettingFloat(1015, nullptr, *snd_mastervolume * 0.75f, nullptr);
	if (SoundBackEnd != nullptr)
	{
		// The back end gets the product of all volumes, held to 0 to 1: relative 1, music 0.65 and
		// master 1 give 0.4875.
		float volume = RelativeMusicVolume * value * *snd_mastervolume * 0.75f;
		SoundBackEnd->SetMusicVolume(volume < 0.f ? 0.f : volume > 1.f ? 1.f : volume);
	}
	// Without a song this may be the volume rising from zero, so the song S_ChangeMusic remembered
	// is started. S_RestartLastSong clears that name first, which keeps the two functions from
	// calling each other endlessly.
	if (CurrentMusic.Handle.load() != nullptr)
		KMusic_VolumeChanged(CurrentMusic.Handle.load());
	else
		S_RestartLastSong();
}

// ---- the library's callbacks ----

namespace
{
	// The tests run from the highest severity down. Above 665 is fatal, 10 to 49 goes to the debug
	// output, and anything below 10 is dropped.
	void MusicMessage(int severity, const char *text)
	{
		if (severity > 665) ThrowFatalError("%s", text);
		if (severity >= 100)
			Printf("\x1cG%s\n", text);
		else if (severity >= 50)
			Printf("\x1cK%s\n", text);
		else if (severity >= 10)
			DebugPrintf(4, "%s\n", text);
	}

	const char *MusicNicePath(const char *path)
	{
		// Static so that the returned pointer outlives the call; it holds until the next call
		// replaces the text.
		static FString kept;
		kept = ExpandPath(path);
		return kept.GetText();
	}

	// The library holds the font as an untyped pointer, which the next three callbacks cast back
	// to FSoundFontReader.
	void *MusicOpenSoundFont(const char *name, int kinds)
	{
		return SoundFonts.OpenFont(name, kinds);
	}

	KMusicCustomReader *MusicOpenFontFile(void *font, const char *name)
	{
		return static_cast<FSoundFontReader *>(font)->MakeLibraryReader(name);
	}

	void MusicAddFontPath(void *font, const char *path)
	{
		static_cast<FSoundFontReader *>(font)->AddSearchPath(path);
	}

	void MusicCloseFont(void *font)
	{
		static_cast<FSoundFontReader *>(font)->Close();
	}

	const char *MusicPathForFont(const char *name, int kinds)
	{
		const FSoundFontInfo *font = SoundFonts.FindFont(name, kinds);
		// The pointer refers to the text inside the font's own entry, so it is good no longer than
		// that entry.
		return font != nullptr ? font->Path.GetText() : nullptr;
	}
} // namespace

// Returns the hooks that were set before, so a caller can put them back later.
FMusicCallbacks S_SetMusicCallbacks(MusicNameHook nameHook, MusicLumpHook lumpHook)
{
	FMusicCallbacks replaced{NameHook, LumpHook};
	NameHook = nameHook;
	LumpHook = lumpHook;
	return replaced;
}

void S_InitMusicLibraryBanks(bool musicOff)
{
	SoundFonts.ScanFonts();
	S_MusicVolumeChanged();
	MusicDisabledAtStart = musicOff;
	// The variable is declared with CVF_NoInitCall, so its callback is run by hand here.
	if (FCVarCallback callback = snd_mididevice->GetCallback()) callback(*snd_mididevice);
	// Static because the library is given the address of the table, not a copy made here.
	static const KMusicCallbacks callbacks = {MusicMessage,      MusicNicePath,    MusicOpenSoundFont,
	                                          MusicOpenFontFile, MusicAddFontPath, MusicCloseFont,
	                                          MusicPathForFont};
	KMusic_SetCallbacks(&callbacks);

	int lump = fileSystem.CheckNumForName("GENMIDI");
	if (lump < 0)
		Printf("No GENMIDI lump found. OPL playback not available.\n");
	else
	{
		FileData data = fileSystem.ReadFile(lump);
		// The lump needs its 8-byte tag and at least 6308 bytes in all. The library gets the data
		// after the tag; a lump that fails the test is passed over without a message.
		if (data.size() >= 6308 && memcmp(data.data(), "#OPL_II#", 8) == 0)
			KMusic_SetGenMidi(static_cast<const uint8_t *>(data.data()) + 8);
	}
	lump = fileSystem.CheckNumForName("DMXGUSC");
	// DMXGUSC is preferred, and DMXGUS is looked for when it is absent.
	if (lump < 0) lump = fileSystem.CheckNumForName("DMXGUS");
	if (lump >= 0)
	{
		FileData data = fileSystem.ReadFile(lump);
		KMusic_SetDmxGus(static_cast<const uint8_t *>(data.data()), unsigned(data.size()));
	}
	lump = fileSystem.CheckNumForFullName("xg.wopn");
	if (lump >= 0)
	{
		FileData data = fileSystem.ReadFile(lump);
		KMusic_SetWgOpn(static_cast<const uint8_t *>(data.data()), unsigned(data.size()));
	}
}

// ---- the stream ----

static bool S_FillMusicStream(SoundStream *, void *buffer, int length, void *)
{
	// Handle and gain are read once, so a whole buffer is filled from one song at one gain even if
	// the main thread changes them meanwhile.
	KMusicSong handle = CurrentMusic.Handle.load();
	float gain = CurrentMusic.GainFactor.load();
	bool ok;
	auto *out = static_cast<float *>(buffer);
	// The length is in bytes and the output is 4-byte floats, so 4096 bytes are 1024 samples.
	size_t count = size_t(length) / 4;
	if (handle == nullptr)
		ok = false;
	else if (CurrentMusic.IsFloat.load())
	{
		ok = KMusic_FillStream(handle, buffer, length);
		if (ok && gain != 1.f)
		{
			for (size_t i = 0; i < count; i++)
				out[i] *= gain;
		}
	}
	else
	{
		StagingBuffer.Resize(unsigned(length / 2));
		// The library writes 2-byte samples here, so half the byte length gives the same number of
		// samples: 2048 bytes for 1024 floats.
		ok = KMusic_FillStream(handle, StagingBuffer.Data(), length / 2);
		// Brings 16-bit samples into the float range: at gain 1, -32768 becomes -1 and 16384
		// becomes 0.5.
		float scale = gain / 32768.f;
		for (size_t i = 0; i < count; i++)
			out[i] = StagingBuffer[unsigned(i)] * scale;
	}
	if (!ok)
	{
		// After a failed fill the buffer may hold leftovers, so it is silenced before the stream
		// is told there is no more.
		memset(buffer, 0, size_t(length));
		return false;
	}
	return true;
}

static void S_CreateMusicStream()
{
	KMusicSong handle = CurrentMusic.Handle.load();
	if (handle == nullptr || SoundBackEnd == nullptr) return;
	KMusicStreamInfo info;
	KMusic_GetStreamInfo(handle, &info);
	// The sign of the channel count tells the sample format: positive is float, negative is
	// 16-bit.
	CurrentMusic.IsFloat.store(info.NumChannels > 0);
	int size = info.BufferSize;
	// The stream itself is always float, so a 16-bit song's buffer doubles in bytes: 4096 become
	// 8192 for the same samples.
	if (info.NumChannels < 0) size *= 2;
	if (size < 1) return;
	// Bit 8 asks for float samples and bit 1 for mono, as in the flags FCustomStream builds.
	int flags = 8;
	if (info.NumChannels >= -1 && info.NumChannels <= 1) flags |= 1;
	if (MusicStream != nullptr)
	{
		MusicStream->Stop();
		delete MusicStream;
		MusicStream = nullptr;
	}
	MusicStream = SoundBackEnd->CreateStream(S_FillMusicStream, size, flags, info.SampleRate, nullptr);
	if (MusicStream != nullptr) MusicStream->Play(true, 1.f);
}

static void S_DeleteMusicStream()
{
	if (MusicStream != nullptr)
	{
		MusicStream->Stop();
		delete MusicStream;
		MusicStream = nullptr;
	}
}

// Null when nothing streams. The pointer is not to be kept, as changing or stopping the song
// deletes the stream.
SoundStream *S_GetMusicStream()
{
	return MusicStream;
}

namespace
{
	// A stream made for another user (a movie's sound). The back end owns its streams and a sound
	// reset (snd_reset, a lost device) deletes them with it, while the user still holds this one:
	// it makes its stream again on the new back end and goes on from the sample the old one had
	// been handed, so the movie's clock, which is the samples played, does not run back.
	class FCustomStream : public SoundStream
	{
	public:
		// A frame is one sample for each channel, so stereo float has 8 bytes and mono 16-bit has
		// 2. Fewer than two channels count as mono.
		FCustomStream(int bufferSize, int sampleRate, int channels, bool isFloat,
		              SoundStreamCallback callback, void *userdata)
		    : BufferSize(bufferSize), SampleRate(sampleRate),
		      Flags((channels < 2 ? 1 : 0) | (isFloat ? 8 : 0)),
		      FrameBytes((channels < 2 ? 1 : 2) * (isFloat ? 4 : 2)), Callback(callback), UserData(userdata)
		{
		}
		~FCustomStream() override { Close(); }

		// A stream on the current back end, played (and held again when it was paused).
		bool Open()
		{
			if (SoundBackEnd == nullptr) return false;
			Inner = SoundBackEnd->CreateStream(Fill, BufferSize, Flags, SampleRate, this);
			if (Inner == nullptr) return false;
			// Volume and pause are kept in this object, so a stream made after a reset sounds as
			// the old one did.
			Inner->Play(true, Volume);
			if (Paused) Inner->SetPaused(true);
			return true;
		}
		// Before the back end goes: what was handed to the old stream is where the new one starts.
		void Close()
		{
			if (Inner == nullptr) return;
			// Asked before Stop, so that the stop made here is not taken for a stream that ran
			// dry.
			Ended = Inner->IsEnded();
			Inner->Stop();
			delete Inner;
			Inner = nullptr;
			// Computed once the inner stream is gone, when no fill can add to the count. Delivered
			// runs on across resets, so this replaces the old value instead of adding to it: 96000
			// bytes of stereo float are 12000 frames.
			Carried = Delivered.load() / uint64_t(FrameBytes);
		}
		// A stream that ran dry or was stopped stays ended.
		void Reopen()
		{
			if (Inner == nullptr && !Ended && !Stopped) Open();
		}

		bool Play(bool looping, float volume) override
		{
			Volume = volume;
			// Allows Reopen again after a Stop, but leaves Ended as it is.
			Stopped = false;
			return Inner != nullptr && Inner->Play(looping, volume);
		}
		void Stop() override
		{
			Stopped = true;
			if (Inner != nullptr) Inner->Stop();
		}
		void SetVolume(float volume) override
		{
			Volume = volume;
			if (Inner != nullptr) Inner->SetVolume(volume);
		}
		bool SetPaused(bool paused) override
		{
			Paused = paused;
			// Between Close and Reopen the wish is just remembered, and Open applies it.
			return Inner == nullptr || Inner->SetPaused(paused);
		}
		bool IsEnded() override { return Inner == nullptr || Inner->IsEnded(); }
		SoundStreamPosition GetPlayPosition() override
		{
			SoundStreamPosition position;
			if (Inner != nullptr) position = Inner->GetPlayPosition();
			// A new inner stream counts from zero, so the frames handed to its predecessors are
			// added. Before the first reset this adds 0.
			position.samplesplayed += Carried;
			return position;
		}
		FString GetStats() override { return Inner != nullptr ? Inner->GetStats() : SoundStream::GetStats(); }

	private:
		// On the back end's stream thread.
		static bool Fill(SoundStream *, void *buffer, int length, void *self)
		{
			auto *stream = static_cast<FCustomStream *>(self);
			const bool more = stream->Callback(stream, buffer, length, stream->UserData);
			// Buffers from a failed fill are not counted. The counter is atomic because this runs
			// on the stream thread while Close reads it elsewhere.
			if (more) stream->Delivered += uint64_t(length);
			return more;
		}

		const int BufferSize, SampleRate, Flags, FrameBytes;
		const SoundStreamCallback Callback;
		void *const UserData;
		SoundStream *Inner = nullptr;
		float Volume = 1.f;
		bool Paused = false, Stopped = false, Ended = false;
		std::atomic<uint64_t> Delivered{0};
		uint64_t Carried = 0;
	};

	// The streams handed out and not yet stopped, kept so that a sound reset can reach them.
	// S_StopCustomStream is what deletes them.
	TDynArray<FCustomStream *> CustomStreams;
} // namespace

SoundStream *S_CreateCustomStream(int bufferSize, int sampleRate, int channels, bool isFloat,
                                  SoundStreamCallback callback, void *userdata)
{
	auto *stream = new FCustomStream(bufferSize, sampleRate, channels, isFloat, callback, userdata);
	if (!stream->Open())
	{
		// A stream that could not be opened is never listed, so a later reset does not meet it.
		delete stream;
		return nullptr;
	}
	CustomStreams.Push(stream);
	return stream;
}

void S_StopCustomStream(SoundStream *stream)
{
	if (stream == nullptr) return;
	stream->Stop();
	// Taken off the list before it is deleted, or the next reset would use a freed stream. The
	// cast requires a stream from S_CreateCustomStream.
	auto index = CustomStreams.Find(static_cast<FCustomStream *>(stream));
	if (index < CustomStreams.Size()) CustomStreams.Delete(index);
	delete stream;
}

// To be called while the old back end still exists, since Close stops and deletes streams that
// belong to it. S_ReopenCustomStreams follows once the new one is in place.
void S_CloseCustomStreams()
{
	for (FCustomStream *stream : CustomStreams)
		stream->Close();
}

void S_ReopenCustomStreams()
{
	for (FCustomStream *stream : CustomStreams)
		stream->Reopen();
}

// ---- finding songs ----

static bool S_OpenMusicReader(const char *name, FileReader &reader, bool resourcesOnly)
{
	// A file on disk wins over a lump of the same name unless the caller limits the search to
	// resources.
	if (!resourcesOnly && FileExists(name)) return reader.OpenFile(name);
	int lump = LumpOfMusic(name);
	if (lump < 0) lump = fileSystem.CheckNumForName(name, FileSys::Music);
	if (lump < 0)
	{
		Printf("Music \"%s\" not found\n", name);
		return false;
	}
	// An empty lump is no song; failing here lets S_ChangeMusic leave the current one playing.
	if (fileSystem.GetLumpLength(lump) == 0) return false;
	reader = fileSystem.OpenFileReader(lump);
	return reader.isOpen();
}

// Searches in the same order as S_OpenMusicReader, but opens nothing and prints no message.
bool S_MusicExists(const char *name)
{
	if (name == nullptr) return false;
	if (FileExists(name)) return true;
	int lump = LumpOfMusic(name);
	if (lump < 0) lump = fileSystem.CheckNumForName(name, FileSys::Music);
	return lump >= 0;
}

// ---- playing ----

bool S_MusicEnabled()
{
	return *mus_enabled && !MusicDisabledAtStart;
}

void S_StopMusic(bool force)
{
	if ((!force && PlaylistActive) || CurrentMusic.Name.IsEmpty()) return;
	KMusicSong handle = CurrentMusic.Handle.load();
	if (MusicPaused && handle != nullptr) S_ResumeMusic();
	// The stream goes first, because its callback renders from the handle that is closed below.
	S_DeleteMusicStream();
	if (handle != nullptr)
	{
		KMusic_Stop(handle);
		// Cleared before the close, so that CurrentMusic does not offer a closed handle.
		CurrentMusic.Handle.store(nullptr);
		KMusic_Close(handle);
	}
	MusicPaused = false;
	// Remembered for S_RestartLastSong. Callers that want the song forgotten clear this themselves
	// after the stop.
	CurrentMusic.PreviousName = CurrentMusic.Name;
	CurrentMusic.Name = "";
}

// True means the request was accepted, not that something is heard: it is also returned when a
// playlist turns the request away, when an empty name stops the music, and when the volume is
// zero.
bool S_ChangeMusic(const char *musicname, int order, bool looping, bool force, bool resourcesOnly)
{
	if (!*mus_enabled || MusicDisabledAtStart) return false;
	if (!force && PlaylistActive) return true;
	FString name = musicname != nullptr ? musicname : "";
	// The hook may replace the name and the order, and an empty name from it stops the music just
	// like an empty request.
	if (NameHook != nullptr && !name.IsEmpty()) name = NameHook(name.GetText(), order);
	if (name.IsEmpty())
	{
		S_StopMusic(true);
		CurrentMusic.Name = "";
		// S_StopMusic has just saved the old name here; it is cleared so that a later volume
		// change does not bring that song back.
		CurrentMusic.PreviousName = "";
		return true;
	}
	KMusicSong handle = CurrentMusic.Handle.load();
	// The same song with the same looping is not loaded again. It is left alone if playing,
	// started again if it ended, or switched to another subsong.
	if (!CurrentMusic.Name.IsEmpty() && handle != nullptr &&
	    strcasecmp(CurrentMusic.Name.GetText(), name.GetText()) == 0 && KMusic_IsLooping(handle) == looping)
	{
		if (order == CurrentMusic.Order)
		{
			if (!KMusic_IsPlaying(handle))
			{
				S_DeleteMusicStream();
				if (!KMusic_Start(handle, order, looping))
					Printf("Unable to start %s: %s\n", CurrentMusic.Name.GetText(), KMusic_GetLastError());
				S_CreateMusicStream();
			}
		}
		else
		{
			// The stream thread must not render while the song switches.
			S_DeleteMusicStream();
			if (KMusic_SetSubsong(handle, order)) CurrentMusic.Order = order;
			S_CreateMusicStream();
		}
		return true;
	}

	if (name.IndexOf("file://") == 0) name = name.Mid(7);
	FileReader reader;
	// Opened before the old song is stopped, so a name that cannot be found leaves the music as it
	// was.
	if (!S_OpenMusicReader(name.GetText(), reader, resourcesOnly)) return false;
	S_StopMusic(true);

	// At zero volume the song is not opened, just noted. With PreviousName set, S_RestartLastSong
	// starts it once the volume rises.
	if (*snd_musicvolume <= 0.f || !*mus_enabled)
	{
		CurrentMusic.Loop = looping;
		CurrentMusic.Name = name;
		CurrentMusic.Order = order;
		CurrentMusic.PreviousName = name;
		return true;
	}

	CurrentMusic.GainKey = "";
	int lump = LumpOfMusic(name.GetText());
	FMidiDeviceSetting device;
	if (const FMidiDeviceSetting *entry = MidiDeviceTable.CheckKey(lump)) device = *entry;
	// A volume set for this lump takes the place of replay gain, which is then not looked up at
	// all.
	if (const float *volume = MusicVolumeTable.CheckKey(lump))
		CurrentMusic.GainFactor.store(*volume);
	else
	{
		CurrentMusic.GainFactor.store(1.f);
		RunCallback("fluid_gain");
		RunCallback("mod_dumb_mastervolume");
		// Has to come before the song is opened, as the reader is moved into the library there.
		if (*mus_usereplaygain)
			S_ApplyReplayGain(name.GetText(), reader, device.Device, device.Args.GetText());
	}

	const int *player = ModulePlayerTable.CheckKey(lump);
	// Set before KMusic_OpenSong, so that the choice is in place when a module is opened. An entry
	// for the lump goes before the user's preference.
	ChangeMusicSettingInt(53, nullptr, player != nullptr ? *player : *mod_preferred_player, nullptr);
	KMusicSong song =
	    KMusic_OpenSong(S_MakeMusicReader(std::move(reader)), device.Device, device.Args.GetText());
	if (song == nullptr) Printf("Unable to load %s: %s\n", name.GetText(), KMusic_GetLastError());
	CurrentMusic.Handle.store(song);
	CurrentMusic.Loop = looping;
	CurrentMusic.Name = name;
	// Stays 0 until the song has started; the order asked for is stored at the end.
	CurrentMusic.Order = 0;
	CurrentMusic.PreviousName = "";
	if (song == nullptr) return false;

	if (!*mus_usereplaygain) S_SetRelativeMusicVolume(RelativeMusicVolume);
	KMusic_Stop(song);
	RunCallback("fluid_gain");
	RunCallback("mod_dumb_mastervolume");
	if (!KMusic_Start(song, order, looping))
	{
		Printf("Unable to start %s: %s\n", CurrentMusic.Name.GetText(), KMusic_GetLastError());
		return false;
	}
	S_MusicVolumeChanged();
	// Made last, so the stream thread does not ask a song for samples before it has started.
	S_CreateMusicStream();
	CurrentMusic.Order = order;
	return true;
}

bool S_StartMusic(const char *name)
{
	return S_ChangeMusic(name, 0, false, false);
}

void S_PauseMusic()
{
	KMusicSong handle = CurrentMusic.Handle.load();
	if (handle == nullptr || MusicPaused) return;
	KMusic_Pause(handle);
	if (MusicStream != nullptr) MusicStream->SetPaused(true);
	MusicPaused = true;
}

void S_ResumeMusic()
{
	KMusicSong handle = CurrentMusic.Handle.load();
	if (handle == nullptr || !MusicPaused) return;
	KMusic_Resume(handle);
	if (MusicStream != nullptr) MusicStream->SetPaused(false);
	MusicPaused = false;
}

bool S_IsMusicPaused()
{
	return MusicPaused;
}

static void S_PlayPlaylistEntry(bool goBack)
{
	// The walk ends when the position comes round to this one. With three songs and a start at 1,
	// it tries 1, 2 and 0, then gives up and drops the playlist.
	unsigned start = Playlist.GetPosition();
	S_StopMusic(true);
	for (;;)
	{
		const char *song = Playlist.GetSong(Playlist.GetPosition());
		if (song != nullptr && S_ChangeMusic(song, 0, false, true)) return;
		// Songs that fail are passed in the direction of travel; going back would otherwise land
		// on the song just left.
		unsigned next = goBack ? Playlist.Backup() : Playlist.Advance();
		if (next == start) break;
	}
	PlaylistActive = false;
	Playlist = FMusicPlaylist();
	Printf("Cannot play anything in the playlist.\n");
}

void S_UpdateMusic()
{
	KMusicSong handle = CurrentMusic.Handle.load();
	if (handle == nullptr) return;
	KMusic_Update(handle);
	// The song has run out: a playlist moves on to its next entry, and without one the stop
	// releases the handle and stream.
	if (!KMusic_IsPlaying(handle))
	{
		if (PlaylistActive)
		{
			Playlist.Advance();
			S_PlayPlaylistEntry(false);
		}
		else
			S_StopMusic(true);
	}
}

int S_GetMusic(FString &name)
{
	if (CurrentMusic.Name.IsEmpty())
	{
		name = "";
		return 0;
	}
	name = CurrentMusic.Name;
	return CurrentMusic.Order;
}

void S_StopMusicIfPaused()
{
	// Forced, so that a paused song of a playlist is stopped as well.
	if (MusicPaused) S_StopMusic(true);
	MusicPaused = false;
}

void S_SetRelativeMusicVolume(float volume)
{
	RelativeMusicVolume = volume;
	ChangeMusicSettingFloat(1014, nullptr, volume, nullptr);
	S_MusicVolumeChanged();
}

float S_GetRelativeMusicVolume()
{
	return RelativeMusicVolume;
}

void S_SetMusicVolume(float volume)
{
	// Up to 2 is allowed here, since the relative volume is multiplied with the others and
	// S_MusicVolumeChanged limits the product to 1.
	S_SetRelativeMusicVolume(volume < 0.f ? 0.f : volume > 2.f ? 2.f : volume);
}

namespace
{
	// The player itself, for the framework's libraries that sit beside it without linking it.
	class FPlayerMusicService : public FMusicService
	{
	public:
		bool ChangeMusic(const char *name, int order, bool looping, bool force) override
		{
			return S_ChangeMusic(name, order, looping, force);
		}
		void StopMusic(bool force) override { S_StopMusic(force); }
		bool MusicEnabled() override { return S_MusicEnabled(); }
		void SetMusicVolume(double volume) override { S_SetMusicVolume(float(volume)); }
	};
	FPlayerMusicService PlayerMusicService;
} // namespace

void S_InstallMusicService()
{
	MusicService.Install(&PlayerMusicService);
}

void S_RestartLastSong()
{
	if (*snd_musicvolume > 0.f && !CurrentMusic.PreviousName.IsEmpty() && *mus_enabled)
	{
		// Copied before the member is cleared, as the name is still needed for the call. Clearing
		// it first means a failed start is not tried again from here.
		FString name = CurrentMusic.PreviousName;
		CurrentMusic.PreviousName = "";
		S_ChangeMusic(name.GetText(), CurrentMusic.Order, CurrentMusic.Loop, true);
	}
	else if (*snd_musicvolume > 0.f)
	{
		// The volume is up but there is no song to restart or music is off, so whatever is still
		// set is stopped.
		S_StopMusic(true);
	}
}

void S_RestartMIDIMusic()
{
	KMusicSong handle = CurrentMusic.Handle.load();
	if (handle == nullptr || !KMusic_IsMIDI(handle) || !KMusic_IsPlaying(handle)) return;
	// Name, order and looping are copied because the stop clears the name. Without that stop,
	// S_ChangeMusic would find the same song playing and leave it on the old device.
	FString name = CurrentMusic.Name;
	int order = CurrentMusic.Order;
	bool loop = CurrentMusic.Loop;
	S_StopMusic(true);
	// Forced: a playlist turns away the songs it did not choose, and this one is its own.
	S_ChangeMusic(name.GetText(), order, loop, true);
}

void S_AddMIDIDeviceOptions(TDynArray<FMIDIDeviceOption> &options)
{
	int count = 0;
	const KMusicMidiDevice *devices = KMusic_GetMidiDevices(&count);
	for (int i = 0; i < count; i++)
		options.Push({double(devices[i].ID), devices[i].Name});
}

// ---- dumps ----

static KMusicMIDISource S_OpenMIDISource(const char *name)
{
	FString songname = strcmp(name, "*") == 0 ? CurrentMusic.Name : FString(name);
	// The music namespace is searched first, then the name is tried as a full path.
	int lump = fileSystem.CheckNumForName(songname.GetText(), FileSys::Music);
	if (lump < 0) lump = fileSystem.CheckNumForFullName(songname.GetText());
	if (lump < 0)
	{
		Printf("Cannot find MIDI lump %s.\n", songname.GetText());
		return nullptr;
	}
	FileData data = fileSystem.ReadFile(lump);
	// The type is identified from the first 32 bytes, so a shorter lump cannot be examined.
	if (data.size() < 32)
	{
		Printf("Unable to read lump %s\n", songname.GetText());
		return nullptr;
	}
	auto *bytes = static_cast<const uint8_t *>(data.data());
	if (KMusic_IdentifyMIDIType(bytes, 32) == 0)
	{
		Printf("%s is not MIDI-based.\n", songname.GetText());
		return nullptr;
	}
	// The caller owns the source and has to release it with KMusic_CloseMIDISource.
	KMusicMIDISource source = KMusic_CreateMIDISource(bytes, data.size(), KMusic_IdentifyMIDIType(bytes, 32));
	if (source == nullptr) Printf("Unable to open %s: %s\n", songname.GetText(), KMusic_GetLastError());
	return source;
}

// ---- console commands ----

CCMD(snd_listmididevices)
{
	int count = 0;
	const KMusicMidiDevice *devices = KMusic_GetMidiDevices(&count);
	static const char *const technologies[] = {"",        "MIDIPORT", "SYNTH",     "SQSYNTH",
	                                           "FMSYNTH", "MAPPER",   "WAVETABLE", "SWSYNTH"};
	for (int i = 0; i < count; i++)
	{
		const KMusicMidiDevice &d = devices[i];
		// Entry 0 of the table is a blank filler, and a number outside 1 to 7 prints no
		// technology.
		const char *tech = d.Technology >= 1 && d.Technology <= 7 ? technologies[d.Technology] : "";
		Printf("%s% 2d. %s : %s\x1c-\n", d.ID == *snd_mididevice ? "\x1c+" : "", d.ID, d.Name, tech);
	}
}

CCMD(changemus)
{
	if (!S_MusicEnabled())
	{
		Printf("Music is disabled\n");
		return;
	}
	if (argv.argc() > 1)
	{
		// The playlist is dropped first, or the unforced change below would be turned away.
		PlaylistActive = false;
		Playlist = FMusicPlaylist();
		S_ChangeMusic(argv[1], argv.argc() > 2 ? atoi(argv[2]) : 0, true, false);
	}
	else if (!CurrentMusic.Name.IsEmpty() && CurrentMusic.Handle.load() != nullptr)
		Printf("currently playing %s\n", CurrentMusic.Name.GetText());
	else
		Printf("no music playing\n");
}

CCMD(stopmus)
{
	PlaylistActive = false;
	Playlist = FMusicPlaylist();
	S_StopMusic(false);
	// The stop saved the name; clearing it keeps a volume change from starting the song again.
	CurrentMusic.PreviousName = "";
}

CCMD(currentmusic)
{
	if (!CurrentMusic.Name.IsEmpty())
		Printf("Currently playing music '%s'\n", CurrentMusic.Name.GetText());
	else
		Printf("Currently no music playing\n");
}

UNSAFE_CCMD(playlist)
{
	int argc = argv.argc();
	if (argc < 2 || argc > 3)
	{
		Printf("playlist <playlist.m3u> [<position>|shuffle]\n");
		return;
	}
	// Read into a local list, so a file that cannot be opened leaves the running playlist
	// untouched.
	FMusicPlaylist list;
	if (!list.ChangeList(argv[1]))
	{
		Printf("Could not open \x1c+%s\x1c-: %s\n", argv[1], strerror(errno));
		return;
	}
	Playlist = std::move(list);
	PlaylistActive = Playlist.GetNumSongs() > 0;
	if (argc == 3)
	{
		if (strcasecmp(argv[2], "shuffle") == 0)
			Playlist.Shuffle();
		else
			Playlist.SetPosition(unsigned(atoi(argv[2])));
	}
	S_PlayPlaylistEntry(false);
}

static bool CheckPlaylist()
{
	if (!PlaylistActive)
	{
		Printf("No playlist is playing.\n");
		return false;
	}
	return true;
}

CCMD(playlistpos)
{
	if (!CheckPlaylist()) return;
	if (argv.argc() > 1)
	{
		// Positions are typed from 1 and kept from 0: "playlistpos 3" selects index 2, which
		// playliststatus shows as song 3.
		Playlist.SetPosition(unsigned(atoi(argv[1]) - 1));
		S_PlayPlaylistEntry(false);
	}
}

CCMD(playlistnext)
{
	if (!CheckPlaylist()) return;
	Playlist.Advance();
	S_PlayPlaylistEntry(false);
}

CCMD(playlistprev)
{
	if (!CheckPlaylist()) return;
	// The step back comes first, and the flag makes the search continue backwards past songs that
	// fail.
	Playlist.Backup();
	S_PlayPlaylistEntry(true);
}

CCMD(playliststatus)
{
	if (!CheckPlaylist()) return;
	Printf("Song %d of %d:\n%s\n", int(Playlist.GetPosition() + 1), int(Playlist.GetNumSongs()),
	       Playlist.GetSong(Playlist.GetPosition()));
}

CCMD(testmusicvol)
{
	if (argv.argc() > 1)
		S_SetRelativeMusicVolume(float(strtod(argv[1], nullptr)));
	else
		Printf("Current relative volume is %1.2f\n", RelativeMusicVolume);
}

UNSAFE_CCMD(writemidi)
{
	if (argv.argc() != 3)
	{
		Printf("Usage: writemidi <midisong> <filename> - use '*' as song name to dump the currently playing "
		       "song\n");
		return;
	}
	KMusicMIDISource source = S_OpenMIDISource(argv[1]);
	if (source == nullptr)
	{
		Printf("Unable to open %s: %s\n", argv[1], KMusic_GetLastError());
		return;
	}
	if (!KMusic_WriteSMF(source, argv[2], 1)) Printf("Unable to write %s\n", argv[2]);
	KMusic_CloseMIDISource(source);
}

UNSAFE_CCMD(writewave)
{
	int argc = argv.argc();
	if (argc < 3 || argc > 7)
	{
		Printf("Usage: writewave <midi> <filename> [subsong] [sample rate] [synth] [soundfont]\n"
		       " - use '*' as song name to dump the currently playing song\n"
		       " - use 0 for subsong and sample rate to play the default\n");
		return;
	}
	KMusicMIDISource source = S_OpenMIDISource(argv[1]);
	if (source == nullptr) return;
	// Stays -1 unless a synth is named, or the MIDI device setting is 0 or higher, when 4 is used,
	// the number FluidSynth has in the table below.
	int device = -1;
	if (argc >= 6)
	{
		static const struct
		{
			const char *Name;
			int Device;
		} synths[] = {{"WildMidi", 6},   {"GUS", 5}, {"Timidity", 3}, {"Timidity++", 3},
		              {"FluidSynth", 4}, {"OPL", 1}, {"OPN", 8},      {"ADL", 7}};
		bool found = false;
		for (const auto &s : synths)
		{
			if (strcasecmp(argv[5], s.Name) == 0)
			{
				device = s.Device;
				found = true;
			}
		}
		if (!found)
		{
			Printf("%s: Unknown MIDI device\n", argv[5]);
			// The source is open by now, so this early exit has to close it too.
			KMusic_CloseMIDISource(source);
			return;
		}
	}
	else if (*snd_mididevice >= 0)
		device = 4;
	// Playback stops for the length of the dump. These copies restart the song afterwards, whether
	// the dump worked or not, and an empty name simply leaves the music stopped.
	FString name = CurrentMusic.Name;
	int order = CurrentMusic.Order;
	bool loop = CurrentMusic.Loop;
	S_StopMusic(true);
	if (!KMusic_MIDIDumpWave(source, device, argc == 7 ? argv[6] : nullptr, argv[2],
	                         argc >= 4 ? atoi(argv[3]) : 0, argc >= 5 ? atoi(argv[4]) : 0))
	{
		Printf("MIDI dump of %s failed: %s\n", argv[1], KMusic_GetLastError());
	}
	KMusic_CloseMIDISource(source);
	S_ChangeMusic(name.GetText(), order, loop, true);
}

namespace
{
	class Stat_music : public FStat
	{
	public:
		Stat_music() : FStat("music") {}
		FString GetText() override
		{
			KMusicSong handle = CurrentMusic.Handle.load();
			if (handle == nullptr) return "No song playing";
			return KMusic_GetStats(handle);
		}
	};
	Stat_music MusicStatPage;
} // namespace
