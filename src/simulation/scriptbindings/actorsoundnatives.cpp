// The script side of actor sounds: starting, stopping and changing the sounds on an actor's
// channels on the game's sound engine, the older A_PlaySound form converted to the flag word of
// the newer one, the music volume and the player sounds of a body's sound class.
#include "simulation/scriptbindings/internal/actorparams.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/gamesound/sndinfo.h"
#include "framework/music/musicplayer.h"

namespace
{
	constexpr int SOUND_LOOP = 0x1100; // looping, and not restarted while it plays
	constexpr int SOUND_LOCAL = 0x4000;

	void Actor_A_StartSound(AActor *self, int soundid, int channel, int flags, double volume,
	                        double attenuation, double pitch, double startTime)
	{
		S_StartActorSound(self, channel, flags, soundid, volume, attenuation, pitch, startTime);
	}

	void Actor_A_StartSoundIfNotSame(AActor *self, int soundid, int compareid, int channel, int flags,
	                                 double volume, double attenuation, double pitch, double startTime)
	{
		if (S_ActorSoundsAreSame(self, soundid, compareid)) return;
		S_StartActorSound(self, channel, flags, soundid, volume, attenuation, pitch, startTime);
	}

	// The old channel word keeps the channel in its low three bits and flags above them, which
	// pass on unchanged.
	void Actor_A_PlaySound(AActor *self, int soundid, int channelword, double volume, bool looping,
	                       double attenuation, bool local, double pitch)
	{
		int flags = channelword & ~7;
		if (looping) flags |= SOUND_LOOP;
		if (local) flags |= SOUND_LOCAL;
		S_StartActorSound(self, channelword & 7, flags, soundid, volume, attenuation, pitch, 0);
	}

	void Actor_A_StopSound(AActor *self, int channel)
	{
		S_StopActorSound(self, channel);
	}

	void Actor_A_StopSounds(AActor *self, int first, int last)
	{
		S_StopActorSounds(self, first, last);
	}

	void Actor_A_SoundPitch(AActor *self, int channel, double pitch)
	{
		S_ChangeActorSoundPitch(self, channel, pitch);
	}

	void Actor_A_SoundVolume(AActor *self, int channel, double volume)
	{
		S_ChangeActorSoundVolume(self, channel, volume);
	}

	bool Actor_IsActorPlayingSound(AActor *self, int channel, int soundid)
	{
		return S_IsActorPlayingSound(self, channel, soundid);
	}

	void Object_SetMusicVolume(double volume)
	{
		S_SetMusicVolume(float(volume));
	}

	void PlayerPawn_MarkPlayerSounds(AActor *self)
	{
		S_MarkPlayerSoundsOfActor(self);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_StartSound, Actor_A_StartSound);
DEFINE_NATIVE_METHOD(AActor, A_StartSoundIfNotSame, Actor_A_StartSoundIfNotSame);
DEFINE_NATIVE_METHOD(AActor, A_PlaySound, Actor_A_PlaySound);
DEFINE_NATIVE_METHOD(AActor, A_StopSound, Actor_A_StopSound);
DEFINE_NATIVE_METHOD(AActor, A_StopSounds, Actor_A_StopSounds);
DEFINE_NATIVE_METHOD(AActor, A_SoundPitch, Actor_A_SoundPitch);
DEFINE_NATIVE_METHOD(AActor, A_SoundVolume, Actor_A_SoundVolume);
DEFINE_NATIVE_METHOD(AActor, IsActorPlayingSound, Actor_IsActorPlayingSound);
DEFINE_NATIVE_STATIC(DObject, SetMusicVolume, Object_SetMusicVolume);
DEFINE_NATIVE_METHOD(APlayerPawn, MarkPlayerSounds, PlayerPawn_MarkPlayerSounds);
