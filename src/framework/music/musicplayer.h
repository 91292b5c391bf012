// The music player: one song at a time, found in a file or a lump, opened in the music library,
// scaled by its replay gain and streamed through the sound back end. It also owns the playlist,
// the music console commands, the hand-over of instrument banks to the library and the plain
// sample streams of the movie players.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/sound/soundrenderer.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

typedef struct KMusicSongRecord *KMusicSong;

struct MusPlayingInfo
{
	FString Name;
	// Read by the stream thread without a lock.
	std::atomic<KMusicSong> Handle{nullptr};
	int32_t Order = 0;
	std::atomic<float> GainFactor{1.f};
	bool Loop = false;
	std::atomic<bool> IsFloat{false};
	FString PreviousName;
	FString GainKey;
};
extern MusPlayingInfo CurrentMusic;

struct FMidiDeviceSetting
{
	int Device = -1;
	FString Args;
};

// The per-lump tables of the sound definitions, keyed by the lump number of the music lump hook.
extern TMap<int, FMidiDeviceSetting> MidiDeviceTable;
extern TMap<int, int> ModulePlayerTable;
extern TMap<int, float> MusicVolumeTable;

// The game's hooks: the name to play for a name (with its order), and a song's lump or -1.
using MusicNameHook = FString (*)(const char *name, int &order);
using MusicLumpHook = int (*)(const char *name);
struct FMusicCallbacks
{
	MusicNameHook Name;
	MusicLumpHook Lump;
};
// Returns the hooks it replaces.
FMusicCallbacks S_SetMusicCallbacks(MusicNameHook nameHook, MusicLumpHook lumpHook);

// Start-up: the font list, the library's callbacks and the instrument banks of the IWAD.
void S_InitMusicLibraryBanks(bool musicOff);

// `resourcesOnly`: the name came from another machine, so only a song the mounted resources
// hold (a lump or a file inside them) is played, never a path of this machine.
bool S_ChangeMusic(const char *name, int order = 0, bool looping = true, bool force = false,
                   bool resourcesOnly = false);
bool S_StartMusic(const char *name);
void S_StopMusic(bool force);
void S_PauseMusic();
void S_ResumeMusic();
bool S_IsMusicPaused();
void S_UpdateMusic();
// The order of the playing song and its name; 0 and an empty name when none.
int S_GetMusic(FString &name);
bool S_MusicEnabled();
void S_StopMusicIfPaused();
void S_SetRelativeMusicVolume(float volume);
// The game's music volume relative to the user's (S_SetMusicVolume), 1 until the game sets one.
float S_GetRelativeMusicVolume();
void S_SetMusicVolume(float volume);
// Hands the start screen, the movie players and the script natives the player (FMusicService);
// called once at start-up.
void S_InstallMusicService();
void S_RestartLastSong();
void S_RestartMIDIMusic();
bool S_MusicExists(const char *name);

SoundStream *S_CreateCustomStream(int bufferSize, int sampleRate, int channels, bool isFloat,
                                  SoundStreamCallback callback, void *userdata);
void S_StopCustomStream(SoundStream *stream);
// Around a sound reset: the streams are let go before the back end is deleted and made again on
// the new one, where they go on from where they were.
void S_CloseCustomStreams();
void S_ReopenCustomStreams();
// Hands the movie players these streams (FMovieStreamService); called once at start-up.
void S_InstallMovieStreamService();

// One entry per MIDI device of the library: its id and its name.
struct FMIDIDeviceOption
{
	double Value;
	FString Text;
};
void S_AddMIDIDeviceOptions(TDynArray<FMIDIDeviceOption> &options);

// The music stream of the playing song, for the tests; null when none.
SoundStream *S_GetMusicStream();
