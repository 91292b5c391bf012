// FMusicService: what the earlier libraries (the script natives, the MAPINFO reader's level music,
// the start screen, the movie player, the scripts of the level) need of the music player. The
// sound subsystem installs its implementation at start-up; until then FNullMusicService answers
// as a player with no music.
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
