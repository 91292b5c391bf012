// The sound definitions: the SNDINFO lumps that fill the sound engine's table, the player-sound
// tables (one set of sounds per player sound class and gender) and the ambient sounds. The game
// side of the sound engine (doomsoundengine.h) reads them at start-up and at a level change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"

class AActor;
class FScriptScanner;

// Game flags in word 0 of an entry's UserData.
enum
{
	SND_PlayerReserve = 1, // the entry names a player sound; Link is its reference number
	SND_PlayerCompat = 2,  // $playercompat: Link is the sound it stands for
	SND_PlayerSilent = 4,  // defined on dsempty: counts as defined
};

struct FAmbientSound
{
	int Type = 0; // 1 random, 2 periodic, 3 continuous, 4 point, 16 surround
	int PeriodMin = 0;
	int PeriodMax = 0;
	float Volume = 0;
	float Attenuation = 0;
	int Sound = 0;
};

// A full (re)load of every SNDINFO lump; with `redefine` nothing once DeHackEd added sounds.
void S_LoadSndInfo(bool redefine);
void S_ParseSndInfoLump(int lump);
// One text's definitions on top of the table, as a lump's are (tests and the fuzzer feed it).
void S_ParseSndInfoText(const char *name, const char *text, size_t length);
// A level's own SNDINFO on top of the loaded table.
void S_AddLocalSndInfo(int lump);
int S_AddSoundLump(const char *logicalname, int lump, FScriptScanner *sc = nullptr);
int S_AddSound(const char *logicalname, const char *lumpname);
int S_AddPlayerSound(const char *pclass, int gender, int refid, int lumpnum, bool fromskin = false);
int S_AddPlayerSoundExisting(const char *pclass, int gender, int refid, int aliasto, bool fromskin = false);
// Puts the player-sound classes in order again after skins added theirs.
void S_ShrinkPlayerSoundLists();
int S_LookupPlayerSound(const char *pclass, int gender, int refid);
// AActor::SoundClass: the class of player sounds the actor's "*" sounds come from: a player's own
// sound class, else the skin it wears when that is not a class's base look, else its class's.
FString S_ActorSoundClass(const AActor *actor);
int S_ResolvePlayerSound(const AActor *actor, int refid);
void S_MarkPlayerSoundsOfActor(const AActor *actor);
unsigned S_GetSoundLength(int id);
void S_ClearSoundData();
void S_SetDehackedSoundsFlag();
// Points a sound at the lump of that name in the sounds (none when there is no such lump), its
// loaded data, game flags and link dropped (DeHackEd's [SOUNDS]).
void S_ReplaceSoundLump(int id, const char *lumpname);
const FAmbientSound *S_FindAmbient(int number);
// Every MUSINFO lump into the maps' music numbers ("Unknown map '%s'" for a map MAPINFO lacks).
void S_ParseMusInfo();
// The song a $musicalias puts in place of a music name (None: no music); false when none.
bool S_FindMusicAlias(const char *name, FName &target);
// The game flags of an entry; 0 for an id outside the table.
uint32_t S_SoundFlags(int id);

// The look a player's sounds follow: the skin they wear and their gender. The game fills the hook
// from the players' user info; without it every player has skin 0 and gender 0.
struct FPlayerSoundLook
{
	int Skin = 0;
	int Gender = 0;
};
extern FPlayerSoundLook (*PlayerSoundLookHook)(int playernum);
// Genders by name and number: 0 male, 1 female, 2 neutral, 3 other; anything else is male.
int D_GenderToInt(const char *gender);
const char *D_GenderName(int gender);

// What the playersounds command lists: classes with their names and each gender's list.
unsigned S_NumPlayerSoundClasses();
const char *S_PlayerSoundClassName(unsigned index);
// The sound id the class's list for the gender gives the reference, 0 when none; -1 when the
// class has no list for that gender.
int S_PlayerSoundOfClass(unsigned index, int gender, int refid);
int S_PlayerSoundRefCount();
