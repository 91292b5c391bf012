// The title page cycle: with no game running the engine shows a title map when the game has one,
// else the title picture, the advisory picture, the credit pages and the recorded demos in turn.
// Demos only play once the demo player exists; until then a demo lump the cycle reaches is
// passed over, so the cycle keeps showing its pages.
#include <cmath>

#include "c_dispatch.h"
#include "filesystem.h"
#include "gameflow.h"
#include "mapdata.h"
#include "mapinfo/gameinfo.h"
#include "output.h"
#include "player.h"

int page_sequence = -1;
int page_timer = 0;
bool page_advance_requested = false;
FString page_name;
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

	// The demo player would take the lump from here; a demo it cannot play (the classic games'
	// own recordings are such, and nothing plays yet) is skipped so the cycle goes on.
	bool QueueDemo(const char *name)
	{
		(void)name;
		return false;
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
	// The Strife sequence of logos and narrated panels joins with Strife's sounds and voices.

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
			page_timer = PageTics(gameinfo.advisoryTime);
			page_sequence = 1;
			return;
		}
		[[fallthrough]];
	case 1:
	{
		demo_counter++;
		FString demo;
		demo.Format("DEMO%d", demo_counter % 1000);
		if (fileSystem.CheckNumForName(demo.GetText()) >= 0)
		{
			demo_queued = demo;
			if (QueueDemo(demo.GetText()))
			{
				page_sequence = 2;
				return;
			}
			// A demo that cannot play takes no time of its own: the cycle moves on as if it
			// had ended, so the credit page that follows a demo still comes.
			page_sequence = 2;
			D_AdvancePageCycle();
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
		title_music_started = true;
		page_sequence = 3;
		credit_index = 0;
		C_HideConsole();
		break;
	}
}
