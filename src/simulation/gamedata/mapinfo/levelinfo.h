// The level, cluster and episode records that MAPINFO, KMAPINFO and UMAPINFO fill at start-up,
// the global lists that hold them and the look-ups game flow, map loading, menus and the script
// bindings call. The readers are mapinfoparser.h (both syntaxes) and its block readers.
#pragma once

#include <cstdint>

#include "framework/utility/compressedbuffer.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"
#include "simulation/records/levelflags.h"

// A cutscene played before or after a level, a cluster or the game. `function` equal to "none"
// suppresses a cutscene that would otherwise play.
struct FCutsceneDef
{
	FString video;
	FString function;
	FString sound;
	int32_t soundid = -1;
	int32_t fps = 0;
};

// Text shown when leaving a level for one destination.
struct ExitMapText
{
	enum : uint16_t
	{
		TextDefined = 0x1,
		MusicDefined = 0x2,
		BackdropDefined = 0x4,
		TextIsKey = 0x8,
		BackdropIsPicture = 0x10,
	};
	uint16_t flags = 0;
	int16_t musicorder = -1;
	FString text;
	FString music;
	FString backdrop;
};

// A line special run when the last actor of a class dies.
struct SpecialAction
{
	FName Type;
	int32_t Action = 0;
	int32_t Args[5] = {0, 0, 0, 0, 0};
};

// Intermission music for one destination map.
struct MapInterMusicEntry
{
	FString music;
	int32_t order = 0;
};

// A level-script action queued for a level by scripts running elsewhere; the level scripts own
// its meaning, these records only store, copy and clear it.
struct DeferredScriptRecord
{
	int32_t Type = 0;
	int32_t Script = 0;
	int32_t Args[3] = {0, 0, 0};
	int32_t PlayerNum = -1;
};

// The compressed savegame snapshot of a level left for a later return; owns its bytes.
struct LevelSnapshot
{
	FCompressedBuffer Data{};

	LevelSnapshot() = default;
	LevelSnapshot(const LevelSnapshot &other);
	LevelSnapshot &operator=(const LevelSnapshot &other);
	~LevelSnapshot() { Clear(); }
	void Clear();
	bool IsEmpty() const { return Data.Buffer == nullptr; }
};

// One map.
struct LevelInfo
{
	int32_t levelnum = 0;
	int32_t interlevelnum = 0;
	FString MapName;
	FString NextMap;
	FString NextSecretMap;
	FString TitlePatch;
	FString SkyPic1;
	FString SkyPic2;
	FString FadeTable;
	FString ColorMap;
	FString F1Pic;
	FString BorderTexture;
	FString MapBackground;
	TMap<FName, ExitMapText> ExitMapTexts;
	int32_t cluster = 0;
	int32_t partime = 0;
	int32_t sucktime = 0;
	uint32_t flags = 0;
	uint32_t flags2 = 0;
	uint32_t flags3 = 0;
	uint32_t tvxflags = 0;
	FString LightningSound;
	FString Music;
	FString LevelName;
	FString MapLabel;
	FString AuthorName;
	int8_t vertwallshade = 8;
	int8_t horizwallshade = -8;
	int32_t musicorder = 0;
	LevelSnapshot Snapshot;
	TDynArray<DeferredScriptRecord> DeferredScripts;
	float skyspeed1 = 0;
	float skyspeed2 = 0;
	uint32_t fadecolor = 0;
	uint32_t outsidefog = 0xFF000000;
	int32_t cdtrack = 0;
	uint32_t cdid = 0;
	double gravity = 0;
	double aircontrol = 0;
	int32_t warptrans = 0;
	int32_t airsupply = 20;
	uint32_t compatflags = 0;
	uint32_t compatflags2 = 0;
	uint32_t compatmask = 0;
	uint32_t compatmask2 = 0;
	FString Translator;
	int32_t defaultenvironment = 0;
	FName deathsequence;
	FName slideshow;
	uint32_t hazardcolor = 0xFF004200;
	uint32_t hazardflash = 0xFF00FF00;
	int32_t fogdensity = 0;
	int32_t outsidefogdensity = 0;
	int32_t skyfog = 0;
	float pixelstretch = 1.2f;
	FName RedirectType;
	FString RedirectMapName;
	FName RedirectCVar;
	FString RedirectCVarMapName;
	FString EnterPic;
	FString ExitPic;
	FString EnterAnim;
	FString ExitAnim;
	FString InterMusic;
	int32_t intermusicorder = 0;
	TMap<FName, MapInterMusicEntry> MapInterMusic;
	FString SoundInfo;
	FString SndSeq;
	double teamdamage = 0;
	TMap<int32_t, FName> MusicMap;
	TDynArray<SpecialAction> SpecialActions;
	TDynArray<int32_t> PrecacheSounds;
	TDynArray<FString> PrecacheTextures;
	TDynArray<FName> PrecacheClasses;
	TDynArray<FString> EventHandlers;
	int8_t lightmode = -1;
	int8_t brightfog = -1;
	int8_t lightadditivesurfaces = -1;
	int8_t notexturefill = -1;
	float skyrotatevector[3] = {0, 0, 1};
	float skyrotatevector2[3] = {0, 0, 1};
	FString EDataName;
	FString LoadACSName;
	bool fs_nocheckposition = false;
	int8_t lightblendmode = 0;
	int8_t lightattenuationmode = 0;
	int8_t tonemap = 0;
	FCutsceneDef Intro;
	FCutsceneDef Outro;

	LevelInfo() { Reset(); }

	// Back to the defaults; the per-destination tables, the precache lists of textures and
	// classes, the event handlers, the extra-data and script names and the cutscenes stay.
	void Reset();
	// True for a named entry and for DefaultLevelInfo.
	bool isValid() const;
	// The display name: LevelName, or its string-table text with the "MAP01: "-style prefix
	// removed when LevelName is a key. `langtable`, when given, gets the table that supplied it.
	FString LookupLevelName(uint32_t *langtable = nullptr) const;
	// The entry a level change into this level goes to instead, or null: a player in the game
	// carrying the redirect item, or the redirect CVar (a player's own copy for a user-info one)
	// set, sends it to the redirect map when that map exists (levelredirect.cpp).
	LevelInfo *CheckLevelRedirect();
};

// Bits of ClusterInfo::flags.
enum : uint32_t
{
	CLUSTER_HUB = 0x1,
	CLUSTER_EXITTEXTINLUMP = 0x2,
	CLUSTER_ENTERTEXTINLUMP = 0x4,
	CLUSTER_FINALEPIC = 0x8,
	CLUSTER_LOOKUPEXITTEXT = 0x10,
	CLUSTER_LOOKUPENTERTEXT = 0x20,
	CLUSTER_LOOKUPCLUSTERNAME = 0x80,
	CLUSTER_ALLOWINTERMISSION = 0x100,
};

// A group of levels with its texts, backdrop and music.
struct ClusterInfo
{
	int32_t clusternum = 0;
	FString Backdrop;
	FString ExitText;
	FString EnterText;
	FString Music;
	FCutsceneDef Intro;
	FCutsceneDef Outro;
	FCutsceneDef GameOver;
	int32_t musicorder = 0;
	uint32_t flags = 0;
	int32_t cdtrack = 0;
	FString ClusterName;
	uint32_t cdid = 0;

	// Everything but the cutscenes back to empty.
	void Reset();
};

// An entry of the new-game menu.
struct EpisodeInfo
{
	FString Name;
	FString MapName;
	FString PicName;
	char Key = 0;
	bool NoSkillMenu = false;
	FCutsceneDef Intro;
};

extern TDynArray<LevelInfo> LevelInfos;
extern LevelInfo DefaultLevelInfo;
extern TDynArray<ClusterInfo> ClusterInfos;
extern ClusterInfo DefaultClusterInfo;
extern TDynArray<EpisodeInfo> EpisodeInfos;
extern TDynArray<int32_t> ProcessedMapInfoLumps;
// Level number to music, from the sound definitions' "$map" command, which are read before the
// map definitions: a map header of that number starts with the music (sndinfo.cpp fills it).
extern TMap<int32_t, FString> HexenMusic;

// The entry named `mapname` (ignoring case); DefaultLevelInfo when there is none and
// `allowdefault` is set, else null. A pointer stays valid until the next map is added.
LevelInfo *FindLevelInfo(const char *mapname, bool allowdefault = true);
// FindLevelInfo through the name index alone, for the readers: an entry renamed after it was added
// is not found by its new name.
LevelInfo *FindLevelIndexed(const char *mapname);
LevelInfo *FindLevelByNum(int num);
// Appends a new entry named `mapname`, a copy of `from` or at its defaults; the one way entries
// are added, so that FindLevelInfo finds them without walking the list.
LevelInfo &AddLevelInfo(const char *mapname, const LevelInfo *from = nullptr);
// DefaultClusterInfo when no cluster has the number (the first one that has it otherwise);
// never null.
ClusterInfo *FindClusterInfo(int cluster);
// The index in EpisodeInfos of the episode that starts at `mapname` (ignoring case), or -1.
int FindEpisodeIndex(const char *mapname);
// Removes an episode from the middle of the list; the look-ups follow.
void DeleteEpisode(unsigned index);

// Resolves a "&wt@NN" reference in place to the map whose warptrans is NN (the last such entry);
// true when one was found. Without one and with `substitute`, the name becomes "MAPNN".
bool ResolveWarpTransMapName(FString &mapname, bool substitute);
bool AnyVisitedSecretLevel();
void ClearLevelSnapshots();
void ClearDeferredScripts();

// Empties every list of map information, the skills included; game flow calls it before the
// start-up runs again.
void ClearMapInfo();
