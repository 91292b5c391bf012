// FMusicService: what the framework libraries that do not link the music player (the script
// natives, the start screen, the movie players) need of it; every library that links it calls
// framework/music/musicplayer.h. The player installs itself at start-up (S_InstallMusicService);
// until then FNullMusicService answers as a player with no music.
#pragma once

#include "framework/utility/services/serviceslot.h"

class FMusicService
{
public:
	virtual ~FMusicService() = default;

	// S_ChangeMusic; false when the music could not be started.
	virtual bool ChangeMusic(const char *name, int order, bool looping, bool force) = 0;
	virtual void StopMusic(bool force) = 0;
	virtual bool MusicEnabled() = 0;
	// The music volume relative to the user's, clamped to 0..2.
	virtual void SetMusicVolume(double volume) = 0;
};

class FNullMusicService : public FMusicService
{
public:
	bool ChangeMusic(const char *, int, bool, bool) override { return false; }
	void StopMusic(bool) override {}
	bool MusicEnabled() override { return false; }
	void SetMusicVolume(double) override {}
};

inline constinit FNullMusicService NullMusicService;
inline constinit TServiceSlot<FMusicService> MusicService{NullMusicService};
