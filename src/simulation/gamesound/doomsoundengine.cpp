// The game's sound engine: source positions, lump reading, player-sound resolving, the sound
// start-up and the listener update, and the sound service that fills the earlier libraries'
// sound slot. Sound only reads the simulation: nothing here writes a field the play code reads.
#include "simulation/gamesound/doomsoundengine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <strings.h>

#include "framework/music/musicplayer.h"
#include "framework/sound/reverbedit.h"
#include "framework/sound/reverbs.h"
#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/random.h"
#include "framework/utility/stringtable.h"
#include "framework/console/dispatch.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamesound/sndinfo.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/polyobj.h"
#include "simulation/records/player.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/sndseqnodes.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/services/reverbservice.h"

FSoundVector S_ToSoundSpace(const DVector3 &v)
{
	return {float(v.X), float(v.Z), float(v.Y)};
}

AActor *S_ListenerCamera()
{
	if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return nullptr;
	AActor *camera = players[consoleplayer].camera;
	if (camera != nullptr && camera->IsDestroyed()) return nullptr;
	return camera;
}

// ---- DoomSoundEngine ----

void DoomSoundEngine::CalcPosVel(int type, const void *source, const FSoundVector *pt, int channel,
                                 int chanflags, int, FSoundVector *pos, FSoundVector *vel, FSoundChannel *)
{
	*vel = {};
	AActor *camera = S_ListenerCamera();
	DVector3 listenpos = camera != nullptr ? camera->pos : DVector3(0, 0, 0);
	int listengroup = camera != nullptr && camera->CurSector != nullptr ? camera->CurSector->PortalGroup : 0;
	FLevelLocals *level = CurrentLevel;
	auto displace = [&](int group) -> DVector2
	{
		if (level == nullptr || group == listengroup) return DVector2(0, 0);
		return level->GroupDisplacementTable(group, listengroup);
	};
	DVector3 result = listenpos;
	switch (type)
	{
	case SOURCE_Unattached:
		if (pt != nullptr)
		{
			// A point beyond a portal is heard where the portal shows it; a level of one portal
			// group has no other place to show it, and the sector search is left out.
			DVector2 off(0, 0);
			if (level != nullptr && level->Displacements.size > 1)
			{
				Sector *sector = PlaySimService->SectorAt(level, DVector2(pt->X, pt->Z));
				off = displace(sector != nullptr ? sector->PortalGroup : 0);
			}
			result = DVector3(pt->X + off.X, pt->Z + off.Y,
			                  (chanflags & CHF_LISTENER_HEIGHT) ? listenpos.Z : double(pt->Y));
		}
		*pos = S_ToSoundSpace(result);
		return;
	case SOURCE_None:
		break;
	case SOURCE_Actor:
		if (source != nullptr)
		{
			auto actor = static_cast<const AActor *>(source);
			int group = actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
			DVector2 off = displace(group);
			result = DVector3(actor->pos.X + off.X, actor->pos.Y + off.Y, actor->pos.Z);
			*vel = {float(actor->Vel.X * 35), float(actor->Vel.Z * 35), float(actor->Vel.Y * 35)};
		}
		break;
	case SOURCE_Sector:
		if (source != nullptr)
		{
			auto sector = static_cast<const Sector *>(source);
			DVector2 off = displace(sector->PortalGroup);
			DVector2 spot = sector->centerspot;
			double z = listenpos.Z;
			if (chanflags & CHF_AREA)
			{
				// Heard from the sector's edge nearest the listener, or around them inside it.
				bool compat = level != nullptr && (level->compatflags & COMPATF_SECTORSOUNDS);
				DVector2 at(listenpos.X - off.X, listenpos.Y - off.Y);
				if (!compat)
				{
					spot = camera != nullptr && camera->CurSector == sector ? at : sector->ClosestPoint(at);
				}
				double floorz = sector->floorplane.ZatPoint(at), ceilz = sector->ceilingplane.ZatPoint(at);
				switch (channel)
				{
				case 1:
					z = std::min(floorz, listenpos.Z);
					break;
				case 2:
					z = std::max(ceilz, listenpos.Z);
					break;
				case 4:
					z = std::clamp(listenpos.Z, std::min(floorz, ceilz), std::max(floorz, ceilz));
					break;
				default:
					break;
				}
			}
			result = DVector3(spot.X + off.X, spot.Y + off.Y, z);
		}
		break;
	case SOURCE_Polyobject:
		if (source != nullptr)
		{
			auto poly = static_cast<const Polyobj *>(source);
			// Its nearest edge is sought from where the listener stands in the polyobject's own
			// portal group, and heard where the portal shows it.
			DVector2 off(0, 0);
			if (level != nullptr && level->Displacements.size > 1)
			{
				Sector *home = PlaySimService->SectorAt(level, poly->CenterSpot);
				off = displace(home != nullptr ? home->PortalGroup : 0);
			}
			DVector2 at(listenpos.X - off.X, listenpos.Y - off.Y);
			Side *side = nullptr;
			DVector2 spot = poly->ClosestPoint(at, &side);
			double z = listenpos.Z;
			Sector *sector = side != nullptr ? side->sector : nullptr;
			if (sector != nullptr)
			{
				double floorz = sector->floorplane.ZatPoint(at), ceilz = sector->ceilingplane.ZatPoint(at);
				z = std::clamp(listenpos.Z, std::min(floorz, ceilz), std::max(floorz, ceilz));
			}
			result = DVector3(spot.X + off.X, spot.Y + off.Y, z);
		}
		break;
	default:
		break;
	}
	if ((chanflags & CHF_LISTENER_HEIGHT) && camera != nullptr) result.Z = listenpos.Z;
	*pos = S_ToSoundSpace(result);
}

bool DoomSoundEngine::ValidatePosVel(int sourcetype, const void *source, const FSoundVector &pos,
                                     const FSoundVector &vel)
{
	if (sourcetype != SOURCE_Actor) return true;
	auto actor = static_cast<const AActor *>(source);
	auto check = [&](const FSoundVector &v, float limit, const char *what)
	{
		bool ok = fabsf(v.X) <= limit && fabsf(v.Y) <= limit && fabsf(v.Z) <= limit;
		if (!ok)
		{
			Printf("\x1cGInvalid sound %s \x1cJ(%f, %f, %f)", what, double(v.X), double(v.Z), double(v.Y));
			if (actor != nullptr)
				Printf("\x1cG for actor of class \x1cJ%s\n", actor->GetClass()->TypeName.GetChars());
			else
				Printf("\n");
		}
		return ok;
	};
	bool valid = check(pos, 1048576.f, "position");
	valid = check(vel, 73400320.f, "velocity") && valid;
	return valid;
}

TDynArray<uint8_t> DoomSoundEngine::ReadSound(int lumpnum)
{
	TDynArray<uint8_t> out;
	if (!fileSystem.ValidLump(lumpnum)) return out;
	FileData data = fileSystem.ReadFile(lumpnum);
	out.Resize(unsigned(data.size()));
	if (data.size() > 0) memcpy(out.Data(), data.data(), data.size());
	return out;
}

bool DoomSoundEngine::CheckSoundLimit(FSoundInfo *sfx, const FSoundVector &pos, int nearLimit,
                                      float limitRange, int sourcetype, const void *actor, int channel,
                                      float attenuation)
{
	return SoundEngine::CheckSoundLimit(sfx, pos, nearLimit, limitRange, sourcetype,
	                                    sourcetype == SOURCE_Actor ? actor : nullptr, channel, attenuation);
}

int DoomSoundEngine::ResolveSound(const void *source, int sourcetype, int soundid, float &attenuation)
{
	if (S_SoundFlags(soundid) & SND_PlayerReserve)
	{
		return S_ResolvePlayerSound(
		    sourcetype == SOURCE_Actor ? static_cast<const AActor *>(source) : nullptr, soundid);
	}
	return SoundEngine::ResolveSound(source, sourcetype, soundid, attenuation);
}

void DoomSoundEngine::StopChannel(FSoundChannel *chan)
{
	if (chan != nullptr && chan->SysChannel != nullptr && !(chan->ChanFlags & CHF_EVICTED) &&
	    chan->SourceType == SOURCE_Actor)
	{
		chan->Source = nullptr;
	}
	SoundEngine::StopChannel(chan);
}

void DoomSoundEngine::CacheSound(FSoundInfo *sfx)
{
	int id = int(sfx - SoundTable.Data());
	if (S_SoundFlags(id) & SND_PlayerReserve) return;
	SoundEngine::CacheSound(sfx);
}

int DoomSoundEngine::AddSoundLump(const char *logicalname, int lump, int pitchmask, int resid, int nearlimit)
{
	int id = SoundEngine::AddSoundLump(logicalname, lump, pitchmask, resid, nearlimit);
	SoundTable[id].UserData.Clear();
	SoundTable[id].UserData.Push(0);
	return id;
}

// ---- start-up, frame and shutdown ----

// The level lumps whose definitions are loaded now: a level naming others reloads.
static FString LoadedLevelSndInfo, LoadedLevelSndSeq;
static bool LevelSndSeqStale = false;

// Nothing draws from it, yet it is one of the program's named sources, whose states savegames
// and demos carry by name.
static FNamedRNG pr_randsound("RandSound");

static void S_SoundResetThunk()
{
	S_SoundReset();
}

// The lump of a song: by full name, else by short name among the music lumps.
int S_FindMusicLump(const char *name)
{
	if (name == nullptr || *name == 0) return -1;
	int lump = fileSystem.CheckNumForFullName(name);
	if (lump < 0) lump = fileSystem.CheckNumForName(name, FileSys::Music);
	return lump;
}

// The song to play for a name the game gives: "*" is the level's own music.
FString S_LookupMusicName(const char *name, int &order)
{
	if (name == nullptr || *name == 0) return "";
	// The level's own song goes on through the look-ups below: the game's maps name theirs by
	// string-table name.
	FString levelmusic;
	if (strcmp(name, "*") == 0)
	{
		if ((gamestate != GameState_Level && gamestate != GameState_TitleLevel) || CurrentLevel == nullptr)
			return "";
		order = CurrentLevel->musicorder;
		levelmusic = CurrentLevel->Music;
		name = levelmusic.GetText();
		if (*name == 0) return "";
	}
	if (strncasecmp(name, ",CD,", 4) == 0)
	{
		static bool told = false;
		if (!told) Printf("\x1cGCD Audio no longer supported\n");
		told = true;
		return "";
	}
	// A leading slash is dropped from a lump's name; a full path to a song file on disk (a
	// playlist's entries are full paths beside the list) keeps it.
	if (*name == '/')
	{
		std::error_code error;
		if (!std::filesystem::is_regular_file(name, error)) name++;
	}
	// A string-table name stands for a lump's name without its "D_": the texts a DeHackEd patch
	// renames the game's music with.
	FString translated;
	if (*name == '$')
	{
		const char *text = GStringTable.FindString(name + 1);
		if (text != nullptr)
		{
			translated = FString("D_", text);
			name = translated.GetText();
		}
	}
	FName alias;
	if (S_FindMusicAlias(name, alias))
	{
		if (alias == NAME_None)
		{
			order = -1;
			return "";
		}
		return alias.GetChars();
	}
	return name;
}

void S_Init()
{
	S_SetMusicCallbacks(S_LookupMusicName, S_FindMusicLump);
	if (TheSoundEngine == nullptr) TheSoundEngine = new DoomSoundEngine;
	S_SoundResetHook = S_SoundResetThunk;
	// Pausing all sound (a menu, the window's focus) pauses the song with it.
	S_PauseMusicHook = S_PauseMusic;
	S_ResumeMusicHook = S_ResumeMusic;
	I_InitSound();
	S_InitMusicLibraryBanks(ProgramArgs.FindOption("-nomusic") != 0 ||
	                        ProgramArgs.FindOption("-nosound") != 0);
	TDynArray<uint8_t> curve;
	int lump = fileSystem.CheckNumForName("SNDCURVE");
	if (lump >= 0)
	{
		FileData data = fileSystem.ReadFile(lump);
		curve.Resize(unsigned(data.size()));
		if (data.size() > 0) memcpy(curve.Data(), data.data(), data.size());
	}
	TheSoundEngine->Init(std::move(curve));
}

void S_InitData()
{
	LoadedLevelSndInfo = "";
	LoadedLevelSndSeq = "";
	LevelSndSeqStale = false;
	S_LoadSndInfo(false);
	S_ParseSndSeq(-1);
}

void S_Shutdown()
{
	S_ClearLevelSequences(CurrentLevel);
	S_StopMusic(true);
	if (TheSoundEngine != nullptr)
	{
		TheSoundEngine->StopAllChannels();
		delete TheSoundEngine;
		TheSoundEngine = nullptr;
	}
	// The song belongs to the game that ends: a restart must not start it again when the sound
	// comes back up (its add-on may be gone).
	CurrentMusic.PreviousName = "";
	if (SoundBackEnd != nullptr) I_CloseSound();
}

void S_SoundReset()
{
	if (TheSoundEngine == nullptr) return;
	// The music's stream belongs to the back end about to be deleted: the song is stopped first
	// and started again on the new one, or a later stop would reach a freed stream.
	const bool musicPaused = S_IsMusicPaused();
	S_StopMusic(true);
	// A movie's sound streams belong to the back end too; their owners hold them on.
	S_CloseCustomStreams();
	TheSoundEngine->EvictAllChannels();
	I_CloseSound();
	I_InitSound();
	// The new back end knows nothing of a pause: what it restarts while the game is paused is
	// held as it was on the old one, and the song waits too.
	if (TheSoundEngine->IsPaused() && SoundBackEnd != nullptr) SoundBackEnd->SetSfxPaused(true, 0);
	TheSoundEngine->RestoreEvictedChannels();
	S_ReopenCustomStreams();
	S_RestartLastSong();
	if (musicPaused) S_PauseMusic();
}

void S_UpdateSounds(AActor *listenactor)
{
	if (TheSoundEngine == nullptr) return;
	FListenerState &listener = TheSoundEngine->GetListener();
	if (listenactor != nullptr)
	{
		listener.Position = S_ToSoundSpace(listenactor->pos);
		listener.Velocity = {};
		listener.Angle = float(listenactor->angle * (M_PI / 180));
		listener.Underwater = listenactor->waterlevel == 3;
		listener.Valid = true;
		listener.Environment = nullptr;
		FLevelLocals *level = listenactor->Level;
		if (level != nullptr && listenactor->CurSector != nullptr &&
		    listenactor->CurSector->ZoneNumber < level->zones.Size())
		{
			listener.Environment = level->zones[listenactor->CurSector->ZoneNumber];
		}
		listener.ListenerObject = listenactor;
	}
	else
	{
		listener = FListenerState{};
	}
	TheSoundEngine->UpdateSounds(CurrentLevel != nullptr ? CurrentLevel->time : 0);
}

// Sound only reads the game: a destroyed camera is heard as no listener, and the player record
// is left as the simulation has it.
void S_UpdateSoundsForConsolePlayer()
{
	if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
	S_UpdateSounds(S_ListenerCamera());
}

static int LevelLump(const FString &name)
{
	return name.IsEmpty() ? -1 : fileSystem.CheckNumForFullName(name.GetText(), true);
}

void S_ReloadLevelSoundDefinitions(FLevelLocals *level)
{
	if (TheSoundEngine == nullptr || SoundBackEnd == nullptr) return;
	TheSoundEngine->StopAllChannels();
	FString sndinfo, sndseq;
	if (level != nullptr && level->info != nullptr)
	{
		sndinfo = level->info->SoundInfo;
		sndseq = level->info->SndSeq;
	}
	const bool sameInfo = level != nullptr && level->info != nullptr &&
	                      sndinfo.CompareNoCase(LoadedLevelSndInfo.GetText()) == 0;
	// The names are remembered before their lumps are read: a script error in the level's own
	// lumps ends the game, and the end of the game comes back here for the same level. Read
	// again, the lump would fail again on every pass of the main loop; remembered, its error is
	// told once.
	LoadedLevelSndInfo = sndinfo;
	if (!sameInfo)
	{
		// The sequences hold ids of the table rebuilt here: they are read again after it, and
		// also at the next call when the definitions stop at an error.
		LevelSndSeqStale = true;
		TheSoundEngine->UnloadAllSoundData();
		S_LoadSndInfo(true);
		int lump = LevelLump(sndinfo);
		if (lump >= 0) S_AddLocalSndInfo(lump);
	}
	if (LevelSndSeqStale || sndseq.CompareNoCase(LoadedLevelSndSeq.GetText()) != 0)
	{
		LoadedLevelSndSeq = sndseq;
		LevelSndSeqStale = false;
		S_ParseSndSeq(LevelLump(sndseq));
	}
}

void S_PrecacheLevelSounds(FLevelLocals *level)
{
	if (TheSoundEngine == nullptr || SoundBackEnd == nullptr || level == nullptr || level != CurrentLevel)
		return;
	for (auto &sfx : TheSoundEngine->GetSounds())
		sfx.Used = false;
	// Every actor marks the sounds its class may play.
	PClassInfo *actorClass = RUNTIME_CLASS(AActor);
	int index = GetVirtualIndex(actorClass, "MarkPrecacheSounds");
	if (index >= 0)
	{
		for (int stat = 0; stat <= MAX_STATNUM; stat++)
		{
			for (FThinkerList *list : {&level->Thinkers.Thinkers[stat], &level->Thinkers.FreshThinkers[stat]})
			{
				if (list->IsEmpty()) continue;
				for (DThinker *t = list->GetHead(); t != nullptr && t != list->Sentinel; t = t->NextThinker)
				{
					if (t->IsDestroyed() || !t->IsKindOf(actorClass)) continue;
					PClassInfo *cls = t->GetClass();
					if (unsigned(index) >= cls->Virtuals.Count || cls->Virtuals.Array[index] == nullptr)
						continue;
					VMValue params[1] = {VMValue(static_cast<const void *>(t))};
					VMCall(cls->Virtuals.Array[index], params, 1, nullptr, 0);
				}
			}
		}
	}
	for (int id : gameinfo.PrecachedSounds)
		TheSoundEngine->MarkUsed(id);
	if (level->info != nullptr)
	{
		for (int id : level->info->PrecacheSounds)
			TheSoundEngine->MarkUsed(id);
	}
	TheSoundEngine->CacheMarkedSounds();
}

// ---- the service the lower libraries call ----

namespace
{
	class FGameSoundService : public FNullSoundService
	{
	public:
		int FindSound(const char *name) override { return S_FindSound(name); }
		int FindSoundTentative(const char *name) override
		{
			return TheSoundEngine != nullptr ? TheSoundEngine->FindSoundTentative(name, 2) : 0;
		}
		void ReplaceSoundLump(int soundid, const char *lumpname) override
		{
			S_ReplaceSoundLump(soundid, lumpname);
		}
		const char *SoundName(int soundid) override { return S_SoundName(soundid); }
		void StopAllSounds() override { S_StopAllSounds(); }
		bool SoundEnabled() override { return S_SoundEnabled(); }
		bool StartLockSound(AActor *actor, const char *sound) override
		{
			return S_StartLockSound(actor, sound);
		}
		void StartUnattachedSound(const char *sound, int channel, int flags, double volume,
		                          double attenuation) override
		{
			S_StartUnattachedSound(sound, channel, flags, volume, attenuation);
		}
		void StopUnattachedSound(int channel) override { S_StopUnattachedSound(channel); }
		void StartActorSound(AActor *actor, int channel, int flags, int soundid, double volume,
		                     double attenuation, double pitch, double startTime) override
		{
			S_StartActorSound(actor, channel, flags, soundid, volume, attenuation, pitch, startTime);
		}
		void StopActorSound(AActor *actor, int channel) override { S_StopActorSound(actor, channel); }
		bool IsActorPlayingSound(AActor *actor, int channel, int soundid) override
		{
			return S_IsActorPlayingSound(actor, channel, soundid);
		}
		void RelinkActorSounds(AActor *actor) override { S_RelinkActorSounds(actor); }
		void StartSoundAtPoint(FLevelLocals *level, const DVector3 &pos, int channel, int flags, int soundid,
		                       double volume, double attenuation) override
		{
			S_StartSoundAtPoint(level, pos, channel, flags, soundid, volume, attenuation);
		}
		void StartSectorSound(Sector *sector, int channel, int flags, int soundid, double volume,
		                      double attenuation) override
		{
			S_StartSectorSound(sector, channel, flags, soundid, volume, attenuation);
		}
		void StopSectorSound(Sector *sector, int channel) override { S_StopSectorSound(sector, channel); }
		bool IsSectorPlayingSomething(Sector *sector, int soundid) override
		{
			return S_IsSectorPlayingSomething(sector, soundid);
		}
		void StartPolyobjSound(Polyobj *poly, int channel, int flags, int soundid, double volume,
		                       double attenuation) override
		{
			S_StartPolyobjSound(poly, channel, flags, soundid, volume, attenuation);
		}
		void StopPolyobjSound(Polyobj *poly, int channel) override { S_StopPolyobjSound(poly, channel); }
		bool IsPolyobjPlayingSomething(Polyobj *poly, int soundid) override
		{
			return S_IsPolyobjPlayingSomething(poly, soundid);
		}
		void MarkSoundUsed(int soundid) override { S_MarkSoundUsed(soundid); }
		void StartSoundByID(int soundid, int channel, int flags, double volume, double attenuation,
		                    double pitch) override
		{
			S_StartSoundByID(soundid, channel, flags, volume, attenuation, pitch);
		}
		void ReloadLevelSoundDefinitions(FLevelLocals *level) override
		{
			S_ReloadLevelSoundDefinitions(level);
		}
		void PrecacheLevelSounds(FLevelLocals *level) override { S_PrecacheLevelSounds(level); }
	};
	FGameSoundService GameSoundService;

	class FGameReverbService : public FReverbService
	{
	public:
		int FindEnvironmentByName(const char *name) override
		{
			FReverbEnvironment *env = S_FindEnvironmentByName(name);
			return env != nullptr ? env->ID : -1;
		}
		FReverbEnvironment *FindEnvironmentByID(int id) override { return S_FindEnvironmentByID(id); }
		int EnvironmentID(const FReverbEnvironment *env) override { return env != nullptr ? env->ID : -1; }
	};
	FGameReverbService GameReverbService;
} // namespace

void S_InstallSoundEngineServices()
{
	SoundService.Install(&GameSoundService);
	ReverbService.Install(&GameReverbService);
}
