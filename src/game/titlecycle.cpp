// The title page cycle: with no game running the engine shows a title map when the game has one,
// else the title picture, the advisory picture, the credit pages and the recorded demos in turn.
// A demo the player refuses (the classic games' own recordings are not ours) ends at once, and
// the page timer, already run out, moves the cycle on at the next tic.
#include <cmath>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/console/dispatch.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/stringtable.h"
#include "presentation/menus/intermissioncontroller.h"
#include "game/enginemain.h"
#include "game/demo.h"
#include "framework/filesystem/filesystem.h"
#include "game/gameflow.h"
#include "game/framedisplay.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "game/iwads.h"
#include "presentation/menus/intermissioncontroller.h"
#include "framework/console/output.h"
#include "simulation/records/player.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/music/musicplayer.h"

int page_sequence = -1;
int page_timer = 0;
FString page_name;
FString page_subtitle;
FString advisory_name;
FString demo_queued;

namespace
{
	bool title_music_started = false;
	int demo_counter = 0;
	unsigned credit_index = 0;

	int PageTics(float seconds)
	{
		return int(35 * seconds);
	}
} // namespace

void D_TickPageTimer()
{
	if (--page_timer < 0) page_advance_requested = true;
}

void D_RequestPageAdvance()
{
	page_advance_requested = true;
}

void D_StartTitleCycle()
{
	title_music_started = false;
	gameaction = GameAction_None;
	page_sequence = -1;
	page_advance_requested = true;
}

void D_OnCutsceneDone()
{
	gameaction = GameAction_TitleLoop;
}

void D_AdvancePageCycle()
{
	page_advance_requested = false;
	if (gameaction != GameAction_None) return;
	userstartedgame = false;
	paused = 0;
	players[consoleplayer].playerstate = PST_LIVE;

	if (MapExists("TITLEMAP"))
	{
		G_BeginNewGame("TITLEMAP", true);
		return;
	}
	if (gameinfo.gametype == GAME_Strife)
	{
		D_StrifeIntroPage();
		return;
	}

	switch (page_sequence)
	{
	case 2:
		gamestate = GameState_TitlePage;
		page_timer = PageTics(gameinfo.pageTime);
		if (gameinfo.creditPages.Size() > 0)
		{
			page_name = gameinfo.creditPages[credit_index].GetChars();
			credit_index = (credit_index + 1) % gameinfo.creditPages.Size();
		}
		page_sequence = 1;
		return;
	case 3:
		if (gameinfo.advisoryTime != 0)
		{
			advisory_name = "ADVISOR";
			page_timer = PageTics(gameinfo.advisoryTime);
			page_sequence = 1;
			return;
		}
		[[fallthrough]];
	case 1:
	{
		advisory_name = "";
		demo_counter++;
		FString demo;
		demo.Format("DEMO%d", demo_counter % 1000);
		if (fileSystem.CheckNumForName(demo.GetText()) >= 0)
		{
			demo_queued = demo;
			singledemo = false;
			G_DeferedPlayDemo(demo.GetText());
			page_sequence = 2;
			return;
		}
		page_sequence = 0;
		demo_counter = 0;
		[[fallthrough]];
	}
	default:
		gamestate = GameState_TitlePage;
		page_name = gameinfo.titlePage;
		page_timer = PageTics(gameinfo.titleTime);
		if (!title_music_started)
			S_ChangeMusic(gameinfo.titleMusic.GetText(), gameinfo.titleOrder, false, false);
		title_music_started = true;
		page_sequence = 3;
		credit_index = 0;
		C_HideConsole();
		break;
	}
}

namespace
{
	FGameTexture *PageTexture(const FString &name)
	{
		if (name.IsEmpty()) return nullptr;
		const int id = TexMan.CheckForTexture(name.GetText(), ETextureUse::Graphic, TEXMAN_AcceptOverride);
		return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	}
} // namespace

void D_DrawPage()
{
	if (Screen2D == nullptr) return;
	FDrawList2D &list = *Screen2D;
	FillRect(list, 0, 0, list.GetWidth(), list.GetHeight(), 0, 0);
	if (FGameTexture *page = PageTexture(page_name))
		DrawTexture(&list, page, 0, 0, DTAG_Fullscreen, 1, TAG_DONE);
	if (!page_subtitle.IsEmpty())
		DrawFullscreenSubtitle(generic_ui && NewSmallFont != nullptr ? NewSmallFont : SmallFont,
		                       page_subtitle.GetText());
	if (FGameTexture *advisory = PageTexture(advisory_name); advisory != nullptr && !advisory_name.IsEmpty())
		DrawTexture(&list, advisory, 4, 160, DTAG_320x200, 1, TAG_DONE);
}

// Strife's own title sequence: logos, then the six narrated panels of the prologue, then the
// credits, with the bishop's cry and the narrator's voice heard everywhere.
void D_StrifeIntroPage()
{
	struct FIntroStep
	{
		int Tics;
		const char *Page;
		const char *Subtitle;
		int Next;
		const char *Sound = nullptr;
	};
	static const FIntroStep steps[] = {
	    {210, "TITLEPIC", nullptr, 1},                       // 0
	    {10, "", nullptr, 2, "bishop/active"},               // 1: the cry over an empty page
	    {140, "RGELOGO", nullptr, 3},                        // 2
	    {245, "PANEL1", "$TXT_SUB_INTRO1", 4, "svox/pro1"},  // 3
	    {315, "PANEL2", "$TXT_SUB_INTRO2", 5, "svox/pro2"},  // 4
	    {420, "PANEL3", "$TXT_SUB_INTRO3", 6, "svox/pro3"},  // 5
	    {385, "PANEL4", "$TXT_SUB_INTRO4", 7, "svox/pro4"},  // 6
	    {350, "PANEL5", "$TXT_SUB_INTRO5", 8, "svox/pro5"},  // 7
	    {560, "PANEL6", "$TXT_SUB_INTRO6", 10, "svox/pro6"}, // 8
	    {210, "TITLEPIC", nullptr, 1},                       // 9: not reached
	    {420, "CREDIT", nullptr, 11},                        // 10
	};
	gamestate = GameState_TitlePage;
	int index = page_sequence;
	int next;
	if (index <= 0 || index > 10)
	{
		// The title picture; after the credits it comes back once more before the cycle restarts.
		next = index > 10 ? 0 : 1;
		index = 0;
		if (fileSystem.CheckNumForName("d_logo", FileSys::Music) >= 0)
			S_ChangeMusic("d_logo", 0, false, false);
		C_HideConsole();
	}
	else
	{
		next = steps[index].Next;
		// The second teaser has its own intro song.
		if (index == 3)
			S_ChangeMusic((gameinfo.flags & GI_COMPATTEASER2) ? "d_fmintr" : "d_intro", 0, false, false);
		// The credits crossfade in from the last panel whatever wipe the player chose.
		if (index == 10) D_SetWipeState(-2);
	}
	const FIntroStep &step = steps[index];
	constexpr int CHANF_UI = 32;
	if (step.Sound != nullptr) S_StartUnattachedSound(step.Sound, 2, CHANF_UI, 1, 1);
	page_timer = step.Tics;
	page_name = step.Page;
	page_subtitle = step.Subtitle != nullptr ? step.Subtitle : "";
	page_sequence = next;
}
