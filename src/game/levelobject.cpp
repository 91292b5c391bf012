// What the game flow attaches to the level object: the autosaver thinker, the sector marker that
// walks the object references of sectors, sides and polyobjects for the collector in bounded
// steps, the light settings, the level's small queries, the level debugging commands and the
// game-rule CVars the game flow reads.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "game/bots.h"
#include "simulation/records/cameratextures.h"
#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/filesystem/filesystem.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "game/savegame.h"
#include "game/userinfo.h"
#include "simulation/actors/damage.h"
#include "simulation/actors/lightsources.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/actors/particles.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "simulation/records/levelflowservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/scriptbindings/levelsupport.h"
#include "game/demo.h"
#include "game/levelsnapshot.h"

// The rules every game start and level reads; the game-rule set of CVars joins them later.
CVAR(Int, deathmatch, 0, CVF_ServerInfo, "deathmatch: 0 off, 1 on, 2 with weapons staying");
CVAR(Int, skill, 2, CVF_ServerInfo, "skill of the next game, counted from 0");
CVAR(Bool, teamplay, false, CVF_ServerInfo, "players play in teams");
// A DeHackEd patch's "Monsters Infight" sets it; a skill or a level that names its own rule wins.
CVAR(Int, infighting, 0, CVF_ServerInfo, "monsters fight each other: -1 never, 0 when hurt, 1 always");
CVAR(Bool, enablescriptscreenshot, false, CVF_Archive, "scripts may take screenshots");

CUSTOM_CVAR(Int, gl_lightmode, 1, CVF_Archive,
            "Select lighting mode. 2 is vanilla accurate, 1 is accurate to the Korva software renderer and 0 "
            "is a less demanding non-shader implementation")
{
	if (self < 0 || self > 2) self = 1;
}

CUSTOM_CVAR(Int, gl_maplightmode, -1, CVF_NoInitCall | 0x8000,
            "the lighting mode a map is forced into; -1 none")
{
	if (self < -1 || self > 5) self = -1;
}

namespace
{
	// A CVar that stands in for a map option the map does not set.
	void ApplyLevelOption(int8_t FLevelLocals::*field, int8_t LevelInfo::*option, bool value)
	{
		FLevelLocals *level = CurrentLevel;
		if (level == nullptr) return;
		if (level->info == nullptr || level->info->*option < 0) level->*field = value ? 1 : 0;
	}
} // namespace

CUSTOM_CVAR(Bool, gl_brightfog, false, CVF_Archive | CVF_NoInitCall, "fog lights up what it covers")
{
	ApplyLevelOption(&FLevelLocals::brightfog, &LevelInfo::brightfog, self);
}
CUSTOM_CVAR(Bool, gl_lightadditivesurfaces, false, CVF_Archive | CVF_NoInitCall,
            "lights shine on additive surfaces")
{
	ApplyLevelOption(&FLevelLocals::lightadditivesurfaces, &LevelInfo::lightadditivesurfaces, self);
}
CUSTOM_CVAR(Bool, gl_notexturefill, false, CVF_NoInitCall, "missing textures are left unfilled")
{
	ApplyLevelOption(&FLevelLocals::notexturefill, &LevelInfo::notexturefill, self);
}

// ---- the game CVars that act on the current level ----

CUSTOM_CVAR(Float, teamdamage, 0.f, CVF_Archive | CVF_ServerInfo | CVF_NoInitCall,
            "share of damage dealt to teammates")
{
	if (CurrentLevel != nullptr) CurrentLevel->teamdamage = self;
}

// Switching the dynamic lights off frees every light record of the level; switching them on
// builds them again from the actors.
CUSTOM_CVAR(Bool, gl_lights, true, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "dynamic lights")
{
	// A lightmapped level keeps its lights whatever the switch says: the lightmap's dynamic part
	// is lit by them.
	if (CurrentLevel == nullptr || CurrentLevel->lightmapsEnabled) return;
	if (self)
		RecreateAllAttachedLights(CurrentLevel);
	else
		DeleteAllAttachedLights(CurrentLevel);
}

bool G_IsPointInLevel(FLevelLocals *level, double x, double y, double z)
{
	return IsPointInLevel(level, x, y, z);
}

int G_GetInfighting(FLevelLocals *level)
{
	return LevelInfighting(level);
}

// ---- the autosaver and the sector marker (simulation/scriptbindings/levelsupport.h) ----

void G_SpawnAutosaver(FLevelLocals *level)
{
	level->NewThinker(RUNTIME_CLASS(DAutosaver), STAT_DEFAULT);
}

void G_MarkLevelObjects(FLevelLocals *level)
{
	SectorMarkerFor(level);
	GC::Mark(level->SectorMarker);
	for (AActor *&body : level->corpseQueue)
		GC::Mark(body);
	for (AActor *&corpse : level->CorpseQueue)
		GC::Mark(corpse);
	// Sky box cameras: a destroyed one is cleared from its portal.
	for (FSectorPortal &portal : level->sectorPortals)
		GC::Mark(portal.mSkybox);
	LevelCameraTextures(level).MarkViewpoints();
	Bot_MarkRoots();
	// The player records hold the bodies, weapons and layers of the players in the game.
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i]) players[i].PropagateMark();
	}
}

// ---- the game flow as the script bindings reach it ----

namespace
{
	class FLevelFlow : public FLevelFlowService
	{
	public:
		void ChangeLevel(FLevelLocals *level, const char *levelname, int position, int flags,
		                 int nextSkill) override
		{
			G_ChangeLevel(level, levelname, position, flags, nextSkill);
		}
		void ExitLevel(FLevelLocals *level, int position, bool keepFacing) override
		{
			G_ExitLevel(level, position, keepFacing);
		}
		void SecretExitLevel(FLevelLocals *level, int position) override
		{
			G_SecretExitLevel(level, position);
		}
		const PlayerStartSpot *PickPlayerStart(FLevelLocals *level, int playernum, int flags) override
		{
			return level->PickPlayerStart(playernum, flags);
		}
		const PlayerStartSpot *PickDeathmatchStart(FLevelLocals *level) override
		{
			return level->PickDeathmatchStart();
		}
		AActor *SpawnPlayer(FLevelLocals *level, const PlayerStartSpot *start, int playernum,
		                    int flags) override
		{
			return level->SpawnPlayer(start, playernum, flags);
		}
		void DeathMatchSpawnPlayer(FLevelLocals *level, int playernum) override
		{
			level->DeathMatchSpawnPlayer(playernum);
		}
		bool RestoringSavegame() override { return savegamerestore; }
		void MakeAutoSave() override { G_RequestAutoSave(); }
		void MakeScreenShot() override
		{
			if (G_IntCVar("enablescriptscreenshot") != 0 && gameaction == GameAction_None) G_ScreenShot("");
		}
		bool ExitPending() override { return gameaction == GameAction_Completed; }
		void StartSlideshow(FLevelLocals *level, FName which) override { G_StartSlideshow(level, which); }
		int PendingGameAction() override { return gameaction; }
		void SetNextSkill(int skill) override { pendingskill = skill; }
		int GetDisplayColor(int playernum) override { return ::GetDisplayColor(playernum); }
	} LevelFlow;
} // namespace

void G_InstallGameFlow()
{
	LevelFlowService.Install(&LevelFlow);
	// The level's own references (the sector marker, the body queue) are roots of every cycle.
	GC::AddMarkerFunc([]() { G_MarkLevelObjects(G_PrimaryLevel()); });
}

// ---- small queries ----

// ---- level debugging commands ----

namespace
{
	void PrintChecksum(const uint8_t digest[16], const char *file, const char *map)
	{
		FString line;
		for (int i = 0; i < 16; i++)
			line.AppendFormat("%02X", digest[i]);
		Printf("%s // %s %s\n", line.GetText(), file != nullptr ? file : "", map);
	}

	bool WildMatch(const char *pattern, const char *text)
	{
		for (; *pattern != 0; pattern++, text++)
		{
			if (*pattern == '*')
			{
				for (const char *rest = text;; rest++)
				{
					if (WildMatch(pattern + 1, rest)) return true;
					if (*rest == 0) return false;
				}
			}
			if (*text == 0) return false;
			if (*pattern != '?' && tolower((unsigned char)*pattern) != tolower((unsigned char)*text))
				return false;
		}
		return *text == 0;
	}

	class Stat_interpolations : public FStat
	{
	public:
		Stat_interpolations() : FStat("interpolations") {}
		FString GetText() override
		{
			FLevelLocals *level = CurrentLevel;
			if (level == nullptr) return FString::MakeFormatted("%s: %d interpolations", "", 0);
			return FString::MakeFormatted("%s: %d interpolations", level->MapName.GetText(),
			                              level->interpolator.CountInterpolations());
		}
	} InterpolationsPage;

} // namespace

CCMD(mapchecksum)
{
	FLevelLocals *level = G_PrimaryLevel();
	auto current = [&]()
	{
		const int file = level->lumpnum >= 0 ? fileSystem.GetLumpFileIndex(level->lumpnum) : -1;
		PrintChecksum(level->md5, file >= 0 ? fileSystem.GetResourceFileName(file) : "",
		              level->MapName.GetText());
	};
	if (argv.argc() < 2)
	{
		current();
		return;
	}
	for (int i = 1; i < argv.argc(); i++)
	{
		if (strcmp(argv[i], "*") == 0)
		{
			current();
			continue;
		}
		std::unique_ptr<FOpenedMap> map = OpenMapData(argv[i], true);
		if (map == nullptr)
		{
			Printf("Cannot load %s as a map\n", argv[i]);
			continue;
		}
		uint8_t digest[16];
		map->GetChecksum(digest);
		const int file = map->lumpnum >= 0 ? fileSystem.GetLumpFileIndex(map->lumpnum) : -1;
		PrintChecksum(digest, file >= 0 ? fileSystem.GetResourceFileName(file) : "", argv[i]);
	}
}

CCMD(listmaps)
{
	for (LevelInfo &info : LevelInfos)
	{
		std::unique_ptr<FOpenedMap> map = OpenMapData(info.MapName.GetText(), true);
		if (map == nullptr) continue;
		const int file = map->lumpnum >= 0 ? fileSystem.GetLumpFileIndex(map->lumpnum) : -1;
		const char *filename = file >= 0 ? fileSystem.GetResourceFileName(file) : "";
		if (filename == nullptr) filename = "";
		const FString display = info.LookupLevelName();
		if (argv.argc() > 1 && !WildMatch(argv[1], info.MapName.GetText()) &&
		    !WildMatch(argv[1], display.GetText()) && !WildMatch(argv[1], filename))
		{
			continue;
		}
		const bool main = file >= fileSystem.IwadFirstFile && file <= fileSystem.IwadLastFile;
		Printf("%s%s: '%s' (%s)\n", main ? "" : "\x1cN", info.MapName.GetText(), display.GetText(), filename);
	}
}

CCMD(skyfog)
{
	if (argv.argc() < 2) return;
	long value = strtol(argv[1], nullptr, 0);
	G_PrimaryLevel()->skyfog = value < 0 ? 0 : int32_t(value > 2147483647L ? 2147483647L : value);
}

CCMD(listsnapshots)
{
	for (LevelInfo &info : LevelInfos)
	{
		if (info.Snapshot.IsEmpty()) continue;
		Printf("%s (%u -> %u bytes)\n", info.MapName.GetText(), unsigned(info.Snapshot.Data.CompressedSize),
		       unsigned(info.Snapshot.Data.Size));
	}
}
