// The status bar's last layers of a frame: the log popup, the network lines and the demo warning.
// All of them only read the game; the texts are drawn in virtual or clean coordinates as each
// one's layout asks.
#include "presentation/hud/statuspopups.h"

#include <algorithm>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/stringtable.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"

CVAR(Bool, log_vgafont, false, CVF_Archive, "the log popup uses the generic font and console scaling");
EXTERN_CVAR(Int, con_scaletext);

int ST_PlayingDemoVersion = 0;

namespace
{
	// The demo format this build records.
	constexpr int OwnDemoVersion = 545;

	bool BoolSetting(const char *name, bool fallback)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Bool).Bool : fallback;
	}

	// A name of more than ten code points is cut to ten and marked as cut.
	FString ShortName(const FString &name)
	{
		const char *text = name.GetText();
		size_t bytes = 0;
		int points = 0;
		while (text[bytes] != 0 && points < 10)
		{
			bytes++;
			while ((uint8_t(text[bytes]) & 0xC0) == 0x80)
				bytes++;
			points++;
		}
		if (text[bytes] == 0) return name;
		FString cut(text, bytes);
		cut += "...";
		return cut;
	}

	// The lines of one network list, centred from the top of the screen.
	void DrawNetList(const char *heading, bool (*listed)(const player_t &), int color)
	{
		FString text = heading;
		bool any = false;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i] || !listed(players[i])) continue;
			text.AppendFormat(" %s (%d)", ShortName(players[i].UserName).GetText(), i + 1);
			any = true;
		}
		if (!any || SmallFont == nullptr || Screen2D == nullptr) return;
		const int W = Screen2D->GetWidth();
		const int xfac = std::max(1, CleanXfac), yfac = std::max(1, CleanYfac);
		const TDynArray<FBrokenLines> lines =
		    FontService->BreakLines(SmallFont, std::max(1, W / xfac - 40), text.GetText(), false);
		int y = 0;
		for (const FBrokenLines &line : lines)
		{
			DrawText(Screen2D, SmallFont, color, (W - line.Width * xfac) / 2, y, line.Text.GetText(),
			         DTAG_CleanNoMove, true, TAG_DONE);
			y += yfac * SmallFont->GetHeight();
		}
	}
} // namespace

void ST_DrawLog(const player_t *player, bool requested)
{
	if (player == nullptr || Screen2D == nullptr) return;
	const bool subtitle = BoolSetting("inter_subtitles", true) && player->SubtitleCounter != 0;
	if (!requested && !(subtitle && player->SubtitleCounter >= 1)) return;
	const char *text = subtitle ? player->SubtitleText.GetText() : player->LogText.GetText();
	if (text == nullptr || *text == 0) return;
	if (*text == '$') text = GStringTable.GetString(text + 1);
	if (text == nullptr || *text == 0) return;

	const bool generic = generic_ui || *log_vgafont;
	const int scale = std::max(1, generic ? V_GetConsoleScale(*Screen2D, *con_scaletext)
	                                      : V_GetUIScale(*Screen2D, *con_scaletext));
	FFont *font = generic ? NewSmallFont : SmallFont;
	if (font == nullptr) return;
	const int W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
	const int vw = std::max(1, W / scale), vh = std::max(1, H / scale);
	// A wide screen gets the 600-unit box of the 640-wide layout, centred; a narrow one a box
	// inset by a twentieth on each side.
	const bool wide = vw > 639;
	const int wrap = wide ? 560 : vw * 9 / 10 - 40;
	const TDynArray<FBrokenLines> lines = FontService->BreakLines(font, std::max(1, wrap), text, false);
	const int fh = font->GetHeight();
	const int boxHeight = int(lines.Size()) * fh + 20;
	const int x = wide ? vw / 2 - 300 : vw / 20;
	const int y = wide ? (vh / 8 < boxHeight / 2 ? 0 : vh / 8 - boxHeight / 2) : vh / 8;
	const int boxWidth = wide ? 600 : vw - 2 * (vw / 20);
	Dim(*Screen2D, 0, W * x / vw, H * y / vh, boxWidth * W / vw, boxHeight * H / vh, 0.5f);
	const int color = player->SubtitleCounter != 0 ? CR_CYAN : CR_UNTRANSLATED;
	int line = y + 10;
	for (const FBrokenLines &l : lines)
	{
		DrawText(Screen2D, font, color, x + 20, line, l.Text.GetText(), DTAG_KeepRatio, true,
		         DTAG_VirtualWidth, vw, DTAG_VirtualHeight, vh, TAG_DONE);
		line += fh;
	}
}

void ST_DrawNetLines()
{
	if (!netgame) return;
	DrawNetList(
	    "Out of sync with:", [](const player_t &p) { return p.inconsistent != 0; }, CR_GREEN);
	DrawNetList(
	    "Waiting for:", [](const player_t &p) { return p.waiting; }, CR_ORANGE);
}

void ST_DrawDemoWarning(int statusBarTop)
{
	if (!demoplayback || ST_PlayingDemoVersion == 0 || ST_PlayingDemoVersion == OwnDemoVersion) return;
	if (SmallFont == nullptr || Screen2D == nullptr) return;
	DrawText(Screen2D, SmallFont, CR_TAN, 0, statusBarTop - 40 * std::max(1, CleanYfac),
	         "Demo was recorded with a different version\nof Tarvex. Expect it to go out of sync.",
	         DTAG_CleanNoMove, true, TAG_DONE);
}
