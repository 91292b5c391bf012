// The level's music: its own song, and the intermission song chosen for the map that follows.
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/musicservice.h"

// Passes song choices to MusicService, each as a song name with its order number. The intermission
// song is sought from the particular to the general: the entry for the coming map, then the
// level's own intermission song, then the game-wide one.
void FLevelLocals::SetMusic()
{
	MusicService->ChangeMusic(Music.GetText(), musicorder, true, false);
}

void FLevelLocals::SetMusicVolume(float volume)
{
	MusicVolume = volume;
	MusicService->SetMusicVolume(volume);
}

void FLevelLocals::SetInterMusic(const char *nextmap)
{
	if (info != nullptr)
	{
		// A null next map is looked up as the empty name, so it falls through to the level's own
		// song unless an entry matches.
		if (const MapInterMusicEntry *entry =
		        info->MapInterMusic.CheckKey(FName(nextmap != nullptr ? nextmap : "", true)))
		{
			MusicService->ChangeMusic(entry->music.GetText(), entry->order, true, false);
			return;
		}
		if (!info->InterMusic.IsEmpty())
		{
			MusicService->ChangeMusic(info->InterMusic.GetText(), info->intermusicorder, true, false);
			return;
		}
	}
	MusicService->ChangeMusic(gameinfo.intermissionMusic.GetText(), gameinfo.intermissionOrder, true, false);
}
