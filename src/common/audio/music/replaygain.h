// Replay gain: a loudness factor per song and device configuration, kept in replaygain.ini in
// the user's data folder, and the setreplaygain command that overrides it.
#pragma once

#include "common/utility/files.h"
#include "common/utility/fstring.h"

// The song's key: "size:digest" for streamed songs, "size:digest:device:configuration" for MIDI
// songs, empty for a MIDI song on a hardware device. Reads the first 50000 bytes and moves the
// reader back to the start.
FString S_ReplayGainKey(FileReader &reader, int device, const char *config);

// Sets GainKey and GainFactor of the current song from the table.
void S_ApplyReplayGain(const char *name, FileReader &reader, int device, const char *config);
void S_SaveReplayGain();
// The table's path; the tests point it elsewhere.
void S_SetReplayGainFile(const char *path);
