// The screens between two levels: the text screen a level exit shows, the map and cluster
// cutscenes, and the sequence the screen-job runner plays from them. The runner decides nothing
// of the order of the level's own screens (its script does); this unit adds the cutscenes around
// them and hands control to the runner, or, when nothing is to be shown, goes on at once.
#include <cstdlib>
#include <strings.h>
#include <utility>

#include "simulation/records/actor.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "framework/console/dispatch.h"
#include "framework/sound/soundengine.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamesound/soundstarts.h"
#include "game/framedisplay.h"
#include "game/gameflow.h"
#include "game/gameflowservices.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/intermissiondefs.h"
#include "presentation/menus/screenjobs.h"
#include "presentation/menus/statusscreen.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	constexpr uint32_t Level_ChangeMapCheat = 0x40000000;
	constexpr uint32_t Level3_ExitNormal = 1u << 5;
	constexpr uint32_t Level3_ExitSecret = 1u << 6;

	FTransitionDone StoredCompletion;

	// Runs and forgets the stored completion: it may start what stores the next one.
	void RunStoredCompletion()
	{
		FTransitionDone completion = std::move(StoredCompletion);
		StoredCompletion = nullptr;
		if (completion) completion(false);
	}

	FTextScreenDesc FromExitText(const ExitMapText &entry, bool ending, FName endsequence)
	{
		FTextScreenDesc desc;
		if (entry.flags & ExitMapText::MusicDefined)
		{
			desc.Music = entry.music;
			desc.MusicOrder = entry.musicorder;
		}
		else
		{
			desc.Music = gameinfo.finaleMusic;
			desc.MusicOrder = gameinfo.finaleOrder;
		}
		desc.CDTrack = -1;
		desc.CDId = 0;
		desc.Backdrop = (entry.flags & ExitMapText::BackdropDefined) ? entry.backdrop : gameinfo.finaleFlat;
		desc.Text = entry.text;
		desc.TextInLump = false;
		desc.BackdropIsPicture = (entry.flags & ExitMapText::BackdropIsPicture) != 0;
		desc.TextIsKey = (entry.flags & ExitMapText::TextIsKey) != 0;
		desc.Ending = ending;
		desc.EndSequence = endsequence;
		return desc;
	}

	// A cluster's text screen, its exit text or its enter text.
	FTextScreenDesc FromCluster(const ClusterInfo &cluster, bool exit, bool ending, FName endsequence)
	{
		FTextScreenDesc desc;
		desc.Music = cluster.Music;
		desc.MusicOrder = cluster.musicorder;
		desc.CDTrack = cluster.cdtrack;
		desc.CDId = cluster.cdid;
		desc.Backdrop = cluster.Backdrop;
		desc.Text = exit ? cluster.ExitText : cluster.EnterText;
		desc.TextInLump = (cluster.flags & (exit ? CLUSTER_EXITTEXTINLUMP : CLUSTER_ENTERTEXTINLUMP)) != 0;
		desc.BackdropIsPicture = (cluster.flags & CLUSTER_FINALEPIC) != 0;
		desc.TextIsKey = (cluster.flags & (exit ? CLUSTER_LOOKUPEXITTEXT : CLUSTER_LOOKUPENTERTEXT)) != 0;
		desc.Ending = ending;
		desc.EndSequence = endsequence;
		return desc;
	}

	const ExitMapText *FindExitText(FLevelLocals *level, FName key)
	{
		if (level->info == nullptr) return nullptr;
		return level->info->ExitMapTexts.CheckKey(key);
	}

	bool CarriesItem(AActor *pawn, const char *type)
	{
		return pawn != nullptr && pawn->FindInventoryByName(FName(type)) != nullptr;
	}
} // namespace

FName G_EndSequenceName(const char *marker)
{
	char *end = nullptr;
	const long index = strtol(marker + 6, &end, 16);
	// A marker a broken definition or savegame wrote must not name a slot past the name table.
	if (end == marker + 6 || index <= 0 || index >= GNameTable.NumNames()) return gameinfo.defaultendsequence;
	return FName(ENamedName(index));
}

int G_CutsceneSound(const FCutsceneDef &def)
{
	if (!def.sound.IsEmpty()) return S_FindSound(def.sound.GetText());
	// The number is a sound's resource id, not its place in the sound table: an id no sound
	// carries plays nothing rather than whichever sound happens to sit at that place.
	return TheSoundEngine != nullptr ? TheSoundEngine->FindSoundByResID(def.soundid) : 0;
}

bool G_CreateCutscene(const FCutsceneDef &def, LevelInfo *level)
{
	if (strcasecmp(def.function.GetText(), "none") == 0) return true;
	if (def.function.IsEmpty())
	{
		if (def.video.IsEmpty()) return false;
		ScreenJob_AddVideo(def.video, G_CutsceneSound(def), def.fps);
		return true;
	}
	switch (ScreenJob_AddFromFunction(def.function, level))
	{
	case ECutsceneCall::BadArgumentCount:
		I_Error("Bad map-cutscene function %s. Must receive precisely two arguments.",
		        def.function.GetText());
	case ECutsceneCall::BadArgumentTypes:
		I_Error("Bad cutscene function %s. Must receive ScreenJobRunner and LevelInfo reference.",
		        def.function.GetText());
	case ECutsceneCall::Called:
		break;
	}
	return true;
}

PType *MapRecordPointerType = nullptr;

void G_InitMapRecordType()
{
	MapRecordPointerType = NewPointer(NewStruct(FName("MapRecord"), nullptr, true));
}

void G_BuildMapTransition(LevelInfo *from, LevelInfo *to, DIntermissionController *textscreen,
                          DStatusScreen *statusscreen, FTransitionDone completion)
{
	ScreenJob_NewSequence();
	StoredCompletion = std::move(completion);

	ClusterInfo *fromcluster = nullptr;
	if (from != nullptr)
	{
		// A broken outro must not leave the screens behind: a controller stays marked until it
		// is destroyed.
		try
		{
			fromcluster = FindClusterInfo(from->cluster);
			const bool samecluster = to != nullptr && FindClusterInfo(to->cluster) == fromcluster;
			if (!G_CreateCutscene(from->Outro, from) && !samecluster && fromcluster != nullptr)
				G_CreateCutscene(fromcluster->Outro, from);
		}
		catch (...)
		{
			if (textscreen != nullptr) textscreen->Destroy();
			if (statusscreen != nullptr) statusscreen->Destroy();
			throw;
		}
	}
	if (!ScreenJob_AddLevelScreens(textscreen, statusscreen))
		I_Error("Script function 'DoomCutscenes.BuildMapTransition' not found");
	if (to != nullptr)
	{
		ClusterInfo *tocluster = FindClusterInfo(to->cluster);
		if (!G_CreateCutscene(to->Intro, to) && (from == nullptr || tocluster != fromcluster) &&
		    tocluster != nullptr)
			G_CreateCutscene(tocluster->Intro, to);
	}

	if (ScreenJob_Validate())
	{
		gameaction = GameAction_StartCutscene;
		return;
	}
	// Nothing to show: the sequence is over before it began, and the next level can load in this
	// same tic.
	ScreenJob_Delete();
	RunStoredCompletion();
}

void G_PlayScreenJobs(FTransitionDone completion)
{
	if (ScreenJob_Validate())
	{
		StoredCompletion = std::move(completion);
		gameaction = GameAction_StartCutscene;
		return;
	}
	ScreenJob_Delete();
}

void G_FinishScreenJob()
{
	// A cutscene started from its definition hears its own completion first.
	ScreenJob_Finish();
	ScreenJob_Delete();
	RunStoredCompletion();
}

void G_StartCutsceneState(bool locked)
{
	// A cutscene started on its own (testcutscene, the start-up intro) goes back to where the
	// game was when it ends: to its level, or to the title; its definition's completion knows
	// nothing of the game's states, and the game would stay in a cutscene with nothing to show.
	const bool fromlevel = gamestate == GameState_Level;
	StoredCompletion = [fromlevel](bool)
	{
		if (fromlevel)
		{
			gamestate = GameState_Level;
			gameaction = GameAction_None;
		}
		else
			gameaction = GameAction_TitleLoop;
	};
	gameaction = locked ? GameAction_StartLockedCutscene : GameAction_StartCutscene;
}

void G_DropScreenJobs()
{
	ScreenJob_Delete();
	StoredCompletion = nullptr;
}

bool FLevelLocals::BuildExitTextScreen(FTextScreenDesc *desc)
{
	if (flags & Level_ChangeMapCheat) return false;
	ClusterInfo *current = FindClusterInfo(cluster);
	const bool noclustertext = (flags2 & LEVEL2_NOCLUSTERTEXT) != 0;

	if (G_IsEndSequence(pendingmapname.GetText()))
	{
		FName sequence = G_EndSequenceName(pendingmapname.GetText());
		if (sequence == FName("Inter_Strife"))
		{
			AActor *pawn = players[0].mo;
			const bool good = CarriesItem(pawn, "QuestItem25") || CarriesItem(pawn, "QuestItem28");
			sequence = FName(good ? "Inter_Strife_Good" : "Inter_Strife_Sad");
		}
		const ExitMapText *entry =
		    FindExitText(this, FName((flags3 & Level3_ExitSecret) ? "Secret" : "Normal"));
		if (entry != nullptr && (entry->flags & ExitMapText::TextDefined))
		{
			*desc = FromExitText(*entry, true, sequence);
			return true;
		}
		if (noclustertext || current == nullptr) return false;
		*desc = FromCluster(*current, true, true, sequence);
		return true;
	}
	if (G_IntCVar("deathmatch") != 0) return false;

	const ExitMapText *entry = nullptr;
	if (flags3 & Level3_ExitSecret)
		entry = FindExitText(this, FName("Secret"));
	else if (flags3 & Level3_ExitNormal)
		entry = FindExitText(this, FName("Normal"));
	if (entry == nullptr) entry = FindExitText(this, FName(pendingmapname.GetText()));
	if (entry != nullptr)
	{
		if (!(entry->flags & ExitMapText::TextDefined)) return false;
		*desc = FromExitText(*entry, false, NAME_None);
		return true;
	}

	ClusterInfo *next = FindClusterInfo(FindLevelInfo(pendingmapname.GetText())->cluster);
	if (next == nullptr || next->clusternum == cluster || noclustertext) return false;
	if (!next->EnterText.IsEmpty())
	{
		*desc = FromCluster(*next, false, false, NAME_None);
		return true;
	}
	if (current != nullptr && !current->ExitText.IsEmpty())
	{
		*desc = FromCluster(*current, true, false, NAME_None);
		return true;
	}
	return false;
}

void G_StartSlideshow(FLevelLocals *level, FName which)
{
	if (which == NAME_None && level->info != nullptr) which = level->info->slideshow;
	auto done = [level](bool)
	{
		// The pages may have played songs of their own: the level's plays again. The pages'
		// last picture gives way to the level at once, with no wipe from the slideshow.
		level->SetMusic();
		gamestate = GameState_Level;
		wipe_from_state = GameState_Level;
		gameaction = GameAction_EndConversations;
	};
	// A slideshow with no pages goes back to the level at once: the transition has nothing to
	// show and completes.
	G_BuildMapTransition(nullptr, nullptr, F_CreateNamedIntermission(which), nullptr, done);
}
