// The game-flow side of the game's sound engine: the live channels in savegames, the pause that
// follows the window's focus, and the hooks the platform layer, the reverb editor and the movies call.
#include "game/sound/soundflow.h"

#include <algorithm>

#include "framework/drawing2d/movies/movieplayer.h"
#include "framework/music/musicplayer.h"
#include "framework/sound/reverbedit.h"
#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/menu/menu.h"
#include "framework/platform/input.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/engineerrors.h"
#include "game/gameflow.h"
#include "game/gameserializer.h"
#include "game/levelsnapshot.h"
#include "game/savegamepresentation.h"
#include "game/ticrunner.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/polyobj.h"

// One channel under "sounds", its keys in the saved order.
static void SerializeChannel(FSerializer &arc, FSoundChannel &chan)
{
	// The narrow or differently typed fields travel through locals, so a save never alters the
	// live channel and a load stores them in one place further down. The switch at the end also
	// reads this local.
	uint8_t type = chan.SourceType;
	arc("sourcetype", type);
	FSoundIndex soundid(chan.SoundId), orgid(chan.OrgId);
	arc("soundid", soundid)("orgid", orgid);
	arc("volume", chan.Volume)("distancescale", chan.DistanceScale)("pitch", chan.Pitch);
	arc("chanflags", chan.ChanFlags)("entchannel", chan.EntChannel)("priority", chan.Priority);
	arc("nearlimit", chan.NearLimit);
	uint64_t starttime = chan.StartTime;
	if (arc.isWriting())
	{
		// The value saved under this key is a playing position, not a start time. A channel
		// flagged CHF_SAMPLE_POS already holds a position in StartTime and is copied through; for
		// others the back end is asked, and without a back end the sound is saved at 0.
		starttime = (chan.ChanFlags & CHF_SAMPLE_POS) ? chan.StartTime
		            : SoundBackEnd != nullptr         ? SoundBackEnd->GetPosition(&chan)
		                                              : 0;
	}
	arc("starttime", starttime);
	int32_t rollofftype = chan.Rolloff.RolloffType;
	arc("rolloftype", rollofftype)("rolloffmin", chan.Rolloff.MinDistance)("rolloffmax",
	                                                                       chan.Rolloff.MaxDistance);
	arc("limitrange", chan.LimitRange);
	if (arc.isReading())
	{
		// Guarded by isReading because starttime may hold the position worked out above; storing
		// it during a save would overwrite the StartTime of a channel that is still playing. The
		// old pitch scale is converted here as well: a stored 192 becomes 1.5.
		chan.SourceType = type;
		chan.SoundId = soundid.index();
		chan.OrgId = orgid.index();
		chan.StartTime = starttime;
		chan.Rolloff.RolloffType = rollofftype;
		// Savegames before version 4560 kept the pitch on a scale where 128 is the normal one.
		if (savegameversion < 4560) chan.Pitch *= 1.f / 128;
	}
	switch (type)
	{
	case SOURCE_None:
		break;
	case SOURCE_Unattached:
		if (arc.BeginArray("point"))
		{
			float *coords[3] = {&chan.Point.X, &chan.Point.Y, &chan.Point.Z};
			// A stored array shorter than three leaves the remaining coordinates as they were, and
			// entries past the third are not read.
			unsigned n = arc.isReading() ? std::min(arc.ArraySize(), 3u) : 3u;
			for (unsigned i = 0; i < n; i++)
				arc(nullptr, *coords[i]);
			arc.EndArray();
		}
		break;
	case SOURCE_Actor:
	{
		// The cast gives the archive a mutable pointer that serves both directions: a save writes
		// it and stores the same pointer back, a load replaces it. The sector and polyobject cases
		// work the same way.
		AActor *actor = const_cast<AActor *>(static_cast<const AActor *>(chan.Source));
		arc("actor", actor);
		chan.Source = actor;
		break;
	}
	case SOURCE_Sector:
	{
		Sector *sector = const_cast<Sector *>(static_cast<const Sector *>(chan.Source));
		arc("sector", sector);
		chan.Source = sector;
		break;
	}
	case SOURCE_Polyobject:
	{
		Polyobj *poly = const_cast<Polyobj *>(static_cast<const Polyobj *>(chan.Source));
		arc("poly", poly);
		chan.Source = poly;
		break;
	}
	default:
		// During a load the caller catches this just long enough to hand the half-filled channel
		// back, then passes the error on.
		ThrowRecoverableError("Unknown sound source type %d\n", type);
	}
}

void S_SerializeSounds(FSerializer &arc)
{
	if (TheSoundEngine == nullptr) return;
	// Opens the bracket that Sync(false) closes at the end; the channel list is walked or rebuilt
	// between the two calls.
	if (SoundBackEnd != nullptr) SoundBackEnd->Sync(true);
	if (arc.isWriting())
	{
		TDynArray<FSoundChannel *> saved;
		for (FSoundChannel *chan = TheSoundEngine->GetChannels(); chan != nullptr; chan = chan->Next)
		{
			if (!(chan->ChanFlags & (CHF_FORGET | CHF_UI | CHF_NOT_SAVED))) saved.Push(chan);
		}
		// With nothing to save the key is left out altogether, which the loading side accepts by
		// testing BeginArray.
		if (!saved.IsEmpty())
		{
			arc.BeginArray("sounds");
			// Oldest first: the list holds the newest at its head.
			for (unsigned i = saved.Size(); i-- > 0;)
			{
				arc.BeginObject(nullptr);
				SerializeChannel(arc, *saved[i]);
				arc.EndObject();
			}
			arc.EndArray();
		}
	}
	else
	{
		// Runs even if the savegame has no sounds, so nothing from the game before the load keeps
		// playing.
		TheSoundEngine->StopAllChannels();
		if (arc.BeginArray("sounds"))
		{
			unsigned n = arc.ArraySize();
			for (unsigned i = 0; i < n; i++)
			{
				if (!arc.BeginObject(nullptr)) continue;
				// The channel is taken from the engine before its values are known, so every way
				// out of this step must either keep it or return it.
				FSoundChannel *chan = TheSoundEngine->GetChannel(nullptr);
				try
				{
					SerializeChannel(arc, *chan);
				}
				catch (...)
				{
					TheSoundEngine->ReturnChannel(chan);
					throw;
				}
				// StartTime now holds a position, and CHF_SAMPLE_POS has to say so. A save made
				// while the flag is still set then copies the value through instead of asking the
				// back end.
				chan->ChanFlags |= CHF_EVICTED | CHF_SAMPLE_POS;
				// A sound the definitions no longer know, or a source that did not come back, is
				// dropped rather than restarted from nothing.
				bool sourced = chan->SourceType <= SOURCE_None || chan->Source != nullptr;
				if (!TheSoundEngine->IsValidSoundId(chan->SoundId) || !sourced)
					TheSoundEngine->ReturnChannel(chan);
				// Reached for dropped channels too, because the object was opened for them as
				// well.
				arc.EndObject();
			}
			arc.EndArray();
		}
		// Two tics after the loaded level's time: a level at tic 700 gives 702.
		TheSoundEngine->SetRestartTime(CurrentLevel != nullptr ? CurrentLevel->time + 2 : 2);
	}
	if (SoundBackEnd != nullptr)
	{
		SoundBackEnd->Sync(false);
		SoundBackEnd->UpdateSounds();
	}
}

EXTERN_CVAR(Bool, i_pauseinbackground);
EXTERN_CVAR(Bool, i_soundinbackground);

void S_SetSoundPaused(int state)
{
	// In a net game outsidepause keeps its value, since one player's window must not stop the
	// others. Elsewhere a lost focus sets it, and the test below then silences the sound even with
	// i_soundinbackground on.
	if (!netgame && *i_pauseinbackground) outsidepause = !state;
	if ((state == 0 && !*i_soundinbackground) || outsidepause)
	{
		if (S_PauseMusicHook != nullptr) S_PauseMusicHook();
		if (SoundBackEnd != nullptr)
			SoundBackEnd->SetInactive(gamestate == GameState_Level || gamestate == GameState_TitleLevel ? 1
			                                                                                            : 2);
	}
	else
	{
		// A game that is itself paused keeps its music stopped when the focus returns, while the
		// back end is made active regardless.
		if (paused == 0 && S_ResumeMusicHook != nullptr) S_ResumeMusicHook();
		if (SoundBackEnd != nullptr) SoundBackEnd->SetInactive(0);
	}
}

void S_InstallSoundService()
{
	S_InstallSoundEngineServices();
	S_InstallMusicService();
	WindowFocusHook = [](bool focused) { S_SetSoundPaused(focused ? 1 : 0); };
	ReverbEditMessageBox = [](const char *text) { M_StartMessage(text, 1, NAME_None); };
	// A movie's cue sounds are started with no source: an ANM movie waits on its last frame until
	// they have played out.
	MovieSoundHooks.CountSoundsPlaying = []
	{ return TheSoundEngine != nullptr ? TheSoundEngine->CountSoundsPlaying(SOURCE_None, nullptr, -1) : 0; };
}
