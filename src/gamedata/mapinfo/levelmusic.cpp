// The level's music: its own song, and the intermission song chosen for the map that follows.
#include "records/levellocals.h"
#include "gamedata/mapinfo/gameinfo.h"
#include "gamedata/mapinfo/levelinfo.h"
#include "common/utility/services/soundservice.h"

// Hands the level's song, volume and intermission song to SoundService; only the volume is also
// stored in the level.
void FLevelLocals::SetMusic()
{
	SoundService->ChangeMusic(Music.GetText(), musicorder, true, false);
}

void FLevelLocals::SetMusicVolume(float volume)
{
	MusicVolume = volume;
	SoundService->SetMusicVolume(volume);
}

void FLevelLocals::SetInterMusic(const char *nextmap)
{
	// The most specific song wins: the entry for the next map, then this level's own intermission
	// song unless its name is empty, then the game-wide one, which also serves a level without
	// info.
	if (info != nullptr)
	{
		if (const MapInterMusicEntry *entry =
		        info->MapInterMusic.CheckKey(FName(nextmap != nullptr ? nextmap : "", true)))
		{
			SoundService->ChangeMusic(entry->music.GetText(), entry->order, true, false);
			return;
		}
		if (!info->InterMusic.IsEmpty())
		{
			SoundService->ChangeMusic(info->InterMusic.GetText(), info->intermusicorder, true, false);
			return;
		}
	}
	SoundService->ChangeMusic(gameinfo.intermissionMusic.GetText(), gameinfo.intermissionOrder, true, false);
}
