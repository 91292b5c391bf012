// The game side of the sound engine: DoomSoundEngine knows the game's sound sources (actors,
// sectors, polyobjects, fixed points), reads sound lumps through the file system, resolves player
// sounds and saves the live channels. Around it: the sound start-up and shutdown, the listener's
// frame update and the sound service the lower libraries call (soundstarts.h holds the starts).
#pragma once

#include "framework/sound/soundengine.h"
#include "framework/utility/fstring.h"
#include "framework/utility/vectors.h"

class AActor;
class FSerializer;

class DoomSoundEngine : public SoundEngine
{
public:
	void CalcPosVel(int type, const void *source, const FSoundVector *pt, int channel, int chanflags,
	                int soundid, FSoundVector *pos, FSoundVector *vel, FSoundChannel *chan) override;
	bool ValidatePosVel(int sourcetype, const void *source, const FSoundVector &pos,
	                    const FSoundVector &vel) override;
	bool HasValidatePosVel() const override { return true; }
	TDynArray<uint8_t> ReadSound(int lumpnum) override;
	bool CheckSoundLimit(FSoundInfo *sfx, const FSoundVector &pos, int nearLimit, float limitRange,
	                     int sourcetype, const void *actor, int channel, float attenuation) override;
	int ResolveSound(const void *source, int sourcetype, int soundid, float &attenuation) override;
	void StopChannel(FSoundChannel *chan) override;
	void CacheSound(FSoundInfo *sfx) override;
	int AddSoundLump(const char *logicalname, int lump, int pitchmask, int resid = -1,
	                 int nearlimit = 4) override;
};

// "S_Init: Setting up sound.": the engine, the back end and the rolloff curve.
void S_Init();
// The music hooks: a song's lump (full name, else short name among the music lumps) or -1, and
// the song to play for a name the game gives.
int S_FindMusicLump(const char *name);
FString S_LookupMusicName(const char *name, int &order);
// "S_InitData: Load sound definitions.": SNDINFO (and the sound sequences when they exist).
void S_InitData();
void S_Shutdown();
// Once per drawn frame with the actor the player listens through (null for none).
void S_UpdateSounds(AActor *listenactor);
// snd_reset: the back end closed and reopened with the channels carried over.
void S_SoundReset();
struct FLevelLocals;
// At level set-up: the level's own SNDINFO and SNDSEQ (a full reload when its SNDINFO differs
// from the last level's), and later the precache of the sounds its actors and MAPINFO name.
void S_ReloadLevelSoundDefinitions(FLevelLocals *level);
void S_PrecacheLevelSounds(FLevelLocals *level);
// The sounds the main loop and the tic runner start with: the console player's camera.
void S_UpdateSoundsForConsolePlayer();

// A level position in the sound engine's axes (height second).
FSoundVector S_ToSoundSpace(const DVector3 &v);
// The console player's camera, which the listener follows; null for none or a destroyed one.
AActor *S_ListenerCamera();

// Fills the sound and reverb slots with the game's sound engine.
void S_InstallSoundEngineServices();
