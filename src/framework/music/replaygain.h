// Replay gain: a loudness factor per song and device configuration, kept in replaygain.ini in
// the user's data folder, and the setreplaygain command that overrides it.
#pragma once

#include "framework/utility/files.h"
#include "framework/utility/fstring.h"

// The song's key: "size:digest" for streamed songs, "size:digest:device:configuration" for MIDI
// songs, empty for a MIDI song on a hardware device. Reads the first 50000 bytes and moves the
// reader back to the start.
FString S_ReplayGainKey(FileReader &reader, int device, const char *config);

// Sets GainKey and GainFactor of the current song from the table.
void S_ApplyReplayGain(const char *name, FileReader &reader, int device, const char *config);
void S_SaveReplayGain();
// Renders up to 480 s of the song (the library takes the reader) from its start, unlooped, and
// gives its ReplayGain 1.0 gain in dB, or REPLAYGAIN_NOT_ENOUGH_SAMPLES when it cannot be
// opened, started or measured.
struct KMusicCustomReader;
double S_MeasureReplayGain(KMusicCustomReader *reader, int device, const char *config);
// The table's path; the tests point it elsewhere.
void S_SetReplayGainFile(const char *path);
