// The level's music: its own song, and the intermission song chosen for the map that follows.
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/music/musicplayer.h"

// Passes the level's own song, its volume and the intermission song to the music player, keeping
// the volume in the level as well.
void FLevelLocals::SetMusic()
{
	S_ChangeMusic(Music.GetText(), musicorder, true, false);
}

void FLevelLocals::SetMusicVolume(float volume)
{
	MusicVolume = volume;
	S_SetMusicVolume(volume);
}

void FLevelLocals::SetInterMusic(const char *nextmap)
{
	if (info != nullptr)
	{
		// The order is this map's entry for the coming map, then its InterMusic, then gameinfo's
		// song, which also serves when info is null.
		if (const MapInterMusicEntry *entry =
		        info->MapInterMusic.CheckKey(FName(nextmap != nullptr ? nextmap : "", true)))
		{
			S_ChangeMusic(entry->music.GetText(), entry->order, true, false);
			return;
		}
		if (!info->InterMusic.IsEmpty())
		{
			S_ChangeMusic(info->InterMusic.GetText(), info->intermusicorder, true, false);
			return;
		}
	}
	S_ChangeMusic(gameinfo.intermissionMusic.GetText(), gameinfo.intermissionOrder, true, false);
}
