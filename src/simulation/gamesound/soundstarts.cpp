// The game's sound starts by kind of source (actors, points, sectors, polyobjects, none), the
// questions the play code asks of what plays, and the sound table's names: what the libraries
// above call directly and the sound service forwards to.
#include "simulation/gamesound/soundstarts.h"

#include "framework/sound/soundengine.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/records/polyobj.h"
#include "simulation/world/playsimservice.h"

// Every call ends at TheSoundEngine, which knows a sound by a source kind plus the source's
// pointer, so a stop or a question must name the same pair as the start did. Starts on actors pass
// through filters first: the actor must be alive, outside a silent sector and on CurrentLevel, and
// the compatibility options of its level can mute the sound or move it to another channel.
// StartSoundOnActor settles the local and no-repeat flags before it hands over to
// S_SoundOnActorEx. Starts on points, sectors and polyobjects check only the engine, the source
// and its level.
static bool ActorMaySound(const AActor *actor)
{
	if (actor == nullptr || actor->IsDestroyed()) return false;
	if (actor->CurSector != nullptr && (actor->CurSector->Flags & SECF_SILENT)) return false;
	return actor->Level == CurrentLevel;
}

// The compatibility words of the actor's own level: a map may set them apart from the CVars.
static bool ActorCompat(const AActor *actor, uint32_t flag)
{
	return actor != nullptr && actor->Level != nullptr && (actor->Level->compatflags & flag);
}

// Reads the second word, compatflags2, so it takes COMPATF2_ constants; a COMPATF_ constant here
// would test an unrelated bit. A null actor, or one without a level, has no option set.
static bool ActorCompat2(const AActor *actor, uint32_t flag)
{
	return actor != nullptr && actor->Level != nullptr && (actor->Level->compatflags2 & flag);
}

// The old engines gave an actor one voice, so each new sound cut the one before.
static int ActorChannel(const AActor *actor, int channel, int oneVoice)
{
	// Callers choose the replacement to suit the call: starts pass 1, questions 0, stops and
	// volume changes -1. With the option set, a start asked for on channel 5 goes out on channel
	// 1.
	return ActorCompat(actor, COMPATF_SOUNDSLOTS) ? oneVoice : channel;
}

// Pickups were heard only by the one who picked them up: the actor the listener follows.
static bool HeardHere(const AActor *actor, uint32_t flags)
{
	// The engine is used here without a null test, so callers must test TheSoundEngine first, as
	// the order of their conditions does.
	return !(flags & CHF_MAYBE_LOCAL) || !ActorCompat(actor, COMPATF_SILENTPICKUP) ||
	       actor == TheSoundEngine->GetListener().ListenerObject;
}

void S_SoundOnActorEx(AActor *actor, int channel, uint32_t flags, int soundid, float volume,
                      float attenuation, float pitch, float startTime)
{
	if (TheSoundEngine == nullptr || !ActorMaySound(actor) || !HeardHere(actor, flags)) return;
	TheSoundEngine->StartSound(SOURCE_Actor, actor, nullptr, ActorChannel(actor, channel, 1), flags, soundid,
	                           volume, attenuation, nullptr, pitch, startTime);
}

// Pitch and start offset stay at the engine's defaults. As in S_SoundOnActorEx, the local and
// no-repeat flags are not acted on here but go to the engine with the rest.
void S_SoundOnActorRanged(AActor *actor, int channel, uint32_t flags, int soundid, float volume,
                          float mindist, float maxdist)
{
	if (TheSoundEngine == nullptr || !ActorMaySound(actor) || !HeardHere(actor, flags)) return;
	FRolloffSettings rolloff;
	rolloff.RolloffType = ROLLOFF_Linear;
	rolloff.MinDistance = mindist;
	rolloff.MaxDistance = maxdist;
	TheSoundEngine->StartSound(SOURCE_Actor, actor, nullptr, ActorChannel(actor, channel, 1), flags, soundid,
	                           volume, 1.f, &rolloff);
}

static void StartSoundOnActor(AActor *actor, int channel, uint32_t flags, int soundid, float volume,
                              float attenuation, float pitch, float startTime)
{
	// The silent-sector and level tests stand here as well as in ActorMaySound because the local
	// branch below starts its sound without going through S_SoundOnActorEx.
	if (TheSoundEngine == nullptr || actor == nullptr) return;
	if (actor->CurSector != nullptr && (actor->CurSector->Flags & SECF_SILENT)) return;
	if (actor->Level != CurrentLevel) return;
	if (!(flags & CHF_LOCAL))
	{
		// Under the one-voice option the question goes to channel 0, any channel, because the
		// running sound was not started on the channel the caller names.
		if ((flags & CHF_NO_REPEAT) && TheSoundEngine->IsSourcePlayingSomething(
		                                   SOURCE_Actor, actor, ActorChannel(actor, channel, 0), soundid))
		{
			return;
		}
		S_SoundOnActorEx(actor, channel, flags, soundid, volume, attenuation, pitch, startTime);
		return;
	}
	// The body counts as the local view only while the player looks through no other player
	// or monster.
	if (!PlaySimService->CheckLocalView(actor)) return;
	// The question names no source because the start below names none; asked about the actor, it
	// would miss a sound already playing this way. The channel is the caller's own in both calls.
	if ((flags & CHF_NO_REPEAT) &&
	    TheSoundEngine->IsSourcePlayingSomething(SOURCE_None, nullptr, channel, soundid))
	{
		return;
	}
	// A sound for the local view alone starts from its beginning: the offset is not passed on.
	TheSoundEngine->StartSound(SOURCE_None, nullptr, nullptr, channel, flags, soundid, volume, 0.f, nullptr,
	                           pitch, 0.f);
}

// A player sound is resolved only as a test, and the id of the "*" name itself comes back. If id
// 40 is such a name and resolves to 212 for this actor, the result is 40; if it resolves to 0, the
// result is 0.
int S_FindActorSound(AActor *actor, const char *name)
{
	const int id = TheSoundEngine != nullptr ? TheSoundEngine->FindSound(name) : 0;
	if (id <= 0) return 0;
	if (S_SoundFlags(id) & SND_PlayerReserve) return S_ResolvePlayerSound(actor, id) > 0 ? id : 0;
	return id;
}

// ---- names ----

int S_FindSound(const char *name)
{
	return TheSoundEngine != nullptr ? TheSoundEngine->FindSound(name) : 0;
}

const char *S_SoundName(int soundid)
{
	// The cast lets one comparison reject both ends: -1 becomes 4294967295, which is past any
	// table size.
	if (TheSoundEngine == nullptr || unsigned(soundid) >= TheSoundEngine->GetNumSounds()) return nullptr;
	return TheSoundEngine->GetSoundName(soundid);
}

int S_AddSoundDuringPlay(const char *logicalName, const char *lumpName)
{
	if (TheSoundEngine == nullptr) return 0;
	const int id = S_AddSound(logicalName, lumpName);
	// The table has gained an entry, so its names are hashed again before the id goes out, for
	// later lookups by name.
	TheSoundEngine->HashSounds();
	return id;
}

void S_StopAllSounds()
{
	if (TheSoundEngine != nullptr) TheSoundEngine->StopAllChannels();
}

// ---- sounds on no source ----

bool S_StartLockSound(AActor *actor, const char *sound)
{
	// The result tells only whether the name was found. It is true even when StartSoundOnActor
	// then drops the sound, for instance in a silent sector; without an engine the id is 0 and the
	// result false.
	int id = S_FindSound(sound);
	if (id == 0) return false;
	StartSoundOnActor(actor, 2, 0, id, 1.f, 1.f, 0.f, 0.f);
	return true;
}

void S_StartUnattachedSound(const char *sound, int channel, int flags, double volume, double attenuation)
{
	if (TheSoundEngine == nullptr) return;
	TheSoundEngine->StartSound(SOURCE_None, nullptr, nullptr, channel, uint32_t(flags), S_FindSound(sound),
	                           float(volume), float(attenuation));
}

void S_SoundUnattached(int channel, int flags, int soundid, double volume, double attenuation)
{
	// Ids below 1 stop here and ids past the table come back as null. The name is then looked up
	// again, so what starts is the entry the lookup gives for that name.
	const char *name = soundid >= 1 ? S_SoundName(soundid) : nullptr;
	if (name != nullptr) S_StartUnattachedSound(name, channel, flags, volume, attenuation);
}

void S_StopUnattachedSound(int channel)
{
	if (TheSoundEngine != nullptr) TheSoundEngine->StopUnattachedSound(channel, -1);
}

// The id goes to the engine as given, without the name check of S_SoundUnattached, and the sound
// starts at its beginning.
void S_StartSoundByID(int soundid, int channel, int flags, double volume, double attenuation, double pitch)
{
	if (TheSoundEngine == nullptr) return;
	TheSoundEngine->StartSound(SOURCE_None, nullptr, nullptr, channel, uint32_t(flags), soundid,
	                           float(volume), float(attenuation), nullptr, float(pitch), 0.f);
}

// ---- actors ----

void S_StartActorSound(AActor *actor, int channel, int flags, int soundid, double volume, double attenuation,
                       double pitch, double startTime)
{
	StartSoundOnActor(actor, channel, uint32_t(flags), soundid, float(volume), float(attenuation),
	                  float(pitch), float(startTime));
}

void S_SoundOnActor(AActor *actor, int channel, int flags, int soundid, double volume, double attenuation)
{
	S_StartActorSound(actor, channel, flags, soundid, volume, attenuation, 0, 0);
}

// Under the one-voice option the sound was started on channel 1 whatever the caller asked for, so
// looking for the caller's channel could miss it; -1 is passed instead.
void S_StopActorSound(AActor *actor, int channel)
{
	if (TheSoundEngine != nullptr)
		TheSoundEngine->StopSound(SOURCE_Actor, actor, ActorChannel(actor, channel, -1), -1);
}

void S_StopActorSounds(AActor *actor, int first, int last)
{
	if (TheSoundEngine != nullptr) TheSoundEngine->StopSourceSounds(SOURCE_Actor, actor, first, last);
}

void S_ChangeActorSoundPitch(AActor *actor, int channel, double pitch)
{
	if (TheSoundEngine != nullptr) TheSoundEngine->ChangeSoundPitch(SOURCE_Actor, actor, channel, pitch, -1);
}

void S_ChangeActorSoundVolume(AActor *actor, int channel, double volume)
{
	if (TheSoundEngine != nullptr)
		TheSoundEngine->ChangeSoundVolume(SOURCE_Actor, actor, ActorChannel(actor, channel, -1), volume);
}

bool S_IsActorPlayingSound(AActor *actor, int channel, int soundid)
{
	// An id of 0 or less is turned into -1, which this engine call takes as any sound.
	return TheSoundEngine != nullptr &&
	       TheSoundEngine->IsSourcePlayingSomething(SOURCE_Actor, actor, ActorChannel(actor, channel, 0),
	                                                soundid >= 1 ? soundid : -1);
}

bool S_ActorSoundsAreSame(AActor *actor, int first, int second)
{
	// Equal ids match before any check, so the answer is true even for invalid ids or without an
	// engine.
	if (first == second) return true;
	if (TheSoundEngine == nullptr || !TheSoundEngine->IsValidSoundId(first) ||
	    !TheSoundEngine->IsValidSoundId(second))
	{
		return false;
	}
	auto resolve = [&](int id)
	{
		// The player reference must be resolved before Link is read: in such an entry Link holds a
		// reference number, not a sound id.
		if (S_SoundFlags(id) & SND_PlayerReserve) id = S_ResolvePlayerSound(actor, id);
		FSoundInfo *sfx = TheSoundEngine->GetSfx(id);
		// An alias is followed one step, so if 30 links to 12, comparing 30 with 12 gives true. A
		// random list keeps its own id, and a Link of -1 means there is nothing to follow.
		if (sfx != nullptr && !sfx->IsChoiceHeader && sfx->Link != -1) id = sfx->Link;
		return id;
	};
	return resolve(first) == resolve(second);
}

void S_RelinkActorSounds(AActor *actor)
{
	if (TheSoundEngine == nullptr || actor == nullptr) return;
	FSoundVector pos = S_ToSoundSpace(actor->pos);
	// The old engines stopped a removed actor's sounds instead of leaving them where it was.
	TheSoundEngine->RelinkSound(SOURCE_Actor, actor, nullptr,
	                            ActorCompat2(actor, COMPATF2_SOUNDCUTOFF) ? nullptr : &pos);
}

// ---- points, sectors and polyobjects ----

void S_StartSoundAtPoint(FLevelLocals *level, const DVector3 &pos, int channel, int flags, int soundid,
                         double volume, double attenuation)
{
	if (TheSoundEngine == nullptr || level != CurrentLevel) return;
	// The map's height is Z and the sound space's is Y, so the last two swap: (64, 128, 32)
	// becomes (64, 32, 128).
	FSoundVector pt{float(pos.X), float(pos.Z), float(pos.Y)};
	TheSoundEngine->StartSound(SOURCE_Unattached, nullptr, &pt, channel, uint32_t(flags), soundid,
	                           float(volume), float(attenuation));
}

void S_StartSectorSound(Sector *sector, int channel, int flags, int soundid, double volume,
                        double attenuation)
{
	if (TheSoundEngine == nullptr || sector == nullptr || sector->Level != CurrentLevel) return;
	// The sector itself is the source and no point is given, so finding where it is heard from is
	// left to the engine.
	TheSoundEngine->StartSound(SOURCE_Sector, sector, nullptr, channel, uint32_t(flags), soundid,
	                           float(volume), float(attenuation));
}

void S_StopSectorSound(Sector *sector, int channel)
{
	if (TheSoundEngine != nullptr) TheSoundEngine->StopSound(SOURCE_Sector, sector, channel, -1);
}

bool S_IsSectorPlayingSomething(Sector *sector, int soundid)
{
	// CountSoundsPlaying takes 0 for any sound, where IsSourcePlayingSomething takes -1, so the
	// two fallbacks are not interchangeable.
	return TheSoundEngine != nullptr &&
	       TheSoundEngine->CountSoundsPlaying(SOURCE_Sector, sector, soundid >= 1 ? soundid : 0) > 0;
}

void S_StartPolyobjSound(Polyobj *poly, int channel, int flags, int soundid, double volume,
                         double attenuation)
{
	if (TheSoundEngine == nullptr || poly == nullptr || poly->Level != CurrentLevel) return;
	TheSoundEngine->StartSound(SOURCE_Polyobject, poly, nullptr, channel, uint32_t(flags), soundid,
	                           float(volume), float(attenuation));
}

void S_StopPolyobjSound(Polyobj *poly, int channel)
{
	// Stops by channel whatever sound is on it. The polyobject's level is not tested, unlike at
	// the start.
	if (TheSoundEngine != nullptr) TheSoundEngine->StopSound(SOURCE_Polyobject, poly, channel, -1);
}

bool S_IsPolyobjPlayingSomething(Polyobj *poly, int soundid)
{
	// Without an engine the answer is false; otherwise one matching sound is enough.
	return TheSoundEngine != nullptr &&
	       TheSoundEngine->CountSoundsPlaying(SOURCE_Polyobject, poly, soundid >= 1 ? soundid : 0) > 0;
}

void S_MarkSoundUsed(int soundid)
{
	if (TheSoundEngine != nullptr) TheSoundEngine->MarkUsed(soundid);
}
