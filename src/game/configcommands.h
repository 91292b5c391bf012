// The one configuration object of a run and its saving: start-up creates it, restarts and the
// "writeini" and "openconfig" commands save it, and the end of the engine saves and deletes it.
// The file's layout is FGameConfigFile's (gameconfigfile.h).
#pragma once

class FGameConfigFile;

// Null before M_LoadDefaults and after M_StoreDefaultsAtExit.
extern FGameConfigFile *ActiveConfig;

// Creates ActiveConfig from the configuration file and reads its engine-wide sections. Called once
// by the engine start-up, after the response files are expanded.
void M_LoadDefaults();
// Writes the global sections and, once a game is chosen, that game's sections, then saves; with a
// path the file goes there this once. True when written, and true without ActiveConfig.
bool M_StoreDefaults(const char *path = nullptr);
// The last save of the run (reported, not retried, when it fails); deletes ActiveConfig.
void M_StoreDefaultsAtExit();
