// The songs the game asks the music player for, seen through the player's name hook: each name
// with its order, in turn. A song whose name starts "BAD" is not found; any other is found in a
// small file of this helper's and taken without being decoded (the user's music volume is zero
// meanwhile), so the player reports it playing as it would a real song. The player's own state
// shows the rest: the song playing (S_GetMusic), its loop flag, the game's music volume (1 at
// first).
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/music/musicplayer.h"

EXTERN_CVAR(Float, snd_musicvolume);

class FMusicRequests
{
public:
	FMusicRequests()
	    : Song(
	          (std::filesystem::temp_directory_path() / ("tarvex-song-" + std::to_string(getpid()))).string())
	{
		std::ofstream(Song, std::ios::binary) << "not decoded";
		S_StopMusic(true);
		OldVolume = *snd_musicvolume;
		OldRelative = S_GetRelativeMusicVolume();
		S_SetRelativeMusicVolume(1.f);
		*snd_musicvolume = 0.f;
		Current = this;
		Old = S_SetMusicCallbacks(Request, nullptr);
	}
	~FMusicRequests()
	{
		S_StopMusic(true);
		S_SetMusicCallbacks(Old.Name, Old.Lump);
		Current = nullptr;
		S_SetRelativeMusicVolume(OldRelative);
		*snd_musicvolume = OldVolume;
		std::filesystem::remove(Song);
	}
	FMusicRequests(const FMusicRequests &) = delete;
	FMusicRequests &operator=(const FMusicRequests &) = delete;

	// The name of the song playing, in the names the game asked for; empty when none plays.
	std::string Playing() const
	{
		FString name;
		S_GetMusic(name);
		return name.IsEmpty() ? "" : PlayingName;
	}

	// "NAME/ORDER" per request.
	std::vector<std::string> Asked;

private:
	static FString Request(const char *name, int &order)
	{
		Current->Asked.push_back(std::string(name) + "/" + std::to_string(order));
		if (strncmp(name, "BAD", 3) == 0) return name;
		Current->PlayingName = name;
		return Current->Song.c_str();
	}

	static inline FMusicRequests *Current = nullptr;
	std::string Song;
	std::string PlayingName;
	float OldVolume = 0, OldRelative = 1;
	FMusicCallbacks Old{};
};
