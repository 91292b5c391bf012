// The text block of the automap HUD that a status bar's DrawAutomapHUD asks for: the level and
// total times on the right, the monster, secret and item counts on the left, and the map's name
// centred above the bar.
#include <algorithm>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/statusbar/basestatusbar.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/stringtable.h"
#include "presentation/hud/statusbarcore.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/scriptbindings/levelsupport.h"

namespace
{
	// A variable that does not exist reads as false, so the line it controls is left out.
	bool BoolCVar(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr && var->GetValueAs(CVAR_Bool).Bool;
	}

	// Counts 35 tics to the second and drops the remainder; negative input shows as zero. 130000
	// tics are 3714 seconds, giving 01:01:54.
	FString TimeText(int tics)
	{
		const int seconds = std::max(0, tics) / 35;
		return FString::MakeFormatted("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
	}

	// Lays everything out on a virtual canvas of vw by vh units, so the HUD scale enlarges text
	// and margins together. Only the bar's position comes in real pixels and has to be converted.
	void AutomapHud_Draw(DBaseStatusBar *self, int highlight, int textColor)
	{
		FLevelLocals *level = CurrentLevel;
		if (self == nullptr || level == nullptr || Screen2D == nullptr) return;
		double sx = 1, sy = 1;
		SBarCore::GetHUDScale(self, sx, sy);
		// Both scales are divisors just below, so they are kept above zero.
		sx = std::max(sx, 1e-3), sy = std::max(sy, 1e-3);
		const int W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
		// A 1920-pixel screen at scale 3 gives 640 units.
		const int vw = int(W / sx), vh = int(H / sy);
		FFont *font = generic_ui ? NewSmallFont : SmallFont;
		if (font == nullptr) return;
		const int fh = font->GetHeight();
		const int zero = font->GetCharWidth('0');
		auto text = [](const char *name) { return GStringTable.GetString(name); };

		int y = 0;
		for (const auto &[shown, tics] : {std::pair{BoolCVar("am_showtime"), level->time},
		                                  std::pair{BoolCVar("am_showtotaltime"), level->totaltime}})
		{
			// Skipped before y advances, so a hidden time leaves no gap.
			if (!shown) continue;
			// Room for the eight characters of "00:00:00", each as wide as a zero, plus a margin
			// of 4. Fixed spacing keeps the digits from shifting as they change.
			DrawText(Screen2D, font, highlight, vw - 8 * zero - 4, y, TimeText(tics).GetText(),
			         DTAG_VirtualWidth, vw, DTAG_VirtualHeight, vh, DTAG_Monospace, 2, DTAG_Spacing, zero,
			         DTAG_KeepRatio, 1, TAG_DONE);
			y += fh;
		}

		FBaseCVar *dm = FindConsoleVariable("deathmatch");
		if (dm == nullptr || dm->GetValueAs(CVAR_Int).Int == 0)
		{
			// One font serves all three counts: if any label cannot be printed in the current
			// font, all of them switch, so the block never mixes fonts.
			FFont *stats = font;
			if (!generic_ui && OriginalSmallFont != nullptr &&
			    !(font->CanPrint(text("AM_MONSTERS")) && font->CanPrint(text("AM_SECRETS")) &&
			      font->CanPrint(text("AM_ITEMS"))))
				stats = OriginalSmallFont;
			const struct
			{
				const char *cvar, *label;
				int done, total;
			} lines[] = {{"am_showmonsters", "AM_MONSTERS", level->killed_monsters, level->total_monsters},
			             {"am_showsecrets", "AM_SECRETS", level->found_secrets, level->total_secrets},
			             {"am_showitems", "AM_ITEMS", level->found_items, level->total_items}};
			// The counts start again at the top, since they stand on the opposite side from the
			// times.
			y = 0;
			for (const auto &line : lines)
			{
				if (!BoolCVar(line.cvar)) continue;
				// The label keeps textColor; the \x1c escape and the letter after it colour the
				// numbers. Clamping keeps that letter within A to Z, so a highlight of 3 gives D.
				const FString count =
				    FString::MakeFormatted("%s\x1c%c %d/%d", text(line.label),
				                           char('A' + std::clamp(highlight, 0, 25)), line.done, line.total);
				DrawText(Screen2D, stats, textColor, 4, y, count.GetText(), DTAG_VirtualWidth, vw,
				         DTAG_VirtualHeight, vh, DTAG_KeepRatio, 1, TAG_DONE);
				y += fh;
			}
		}

		const FString name = FormatMapName(level, highlight);
		FFont *nameFont = font;
		if (!generic_ui && OriginalSmallFont != nullptr && !font->CanPrint(name.GetText()))
			nameFont = OriginalSmallFont;
		// Leaves 16 units free on each side of the centred text; the lower limit keeps the width
		// positive on a tiny canvas.
		const TDynArray<FBrokenLines> lines =
		    FontService->BreakLines(nameFont, std::max(1, vw - 32), name.GetText(), true);
		// Also guarantees that lines.Last() below has an element to return.
		if (lines.Size() == 0) return;
		// The name sits just above the bar, or above what a bar's protrusion adds over it.
		double rx = 0, ry = 0, rw = self->HorizontalResolution, rh = 0;
		SBarCore::StatusbarToRealCoords(self, rx, ry, rw, rh);
		int protrusion = 0;
		// Asked only of bars whose script overrides GetProtrusion; the test on rw prevents a
		// division by zero.
		if (VMFunction *func = ScriptVirtualOverride(self, FName("GetProtrusion")); func != nullptr && rw > 0)
		{
			// Width of the last line, the one nearest the bar, as a share of the bar's real width:
			// 200 units at scale 3 on a 960-pixel bar give 0.625.
			const double ratio = lines.Last().Width * sx / rw;
			VMValue params[2] = {VMValue(static_cast<const void *>(self)), VMValue(ratio)};
			int virtualHeight = 0;
			VMReturn ret(&virtualHeight);
			VMCall(func, params, 2, &ret, 1);
			// The answer is in the bar's own units and is converted to screen pixels to match
			// StatusBarTop.
			double px = 0, py = 0, pw = 0, ph = virtualHeight;
			SBarCore::StatusbarToRealCoords(self, px, py, pw, ph);
			protrusion = int(ph);
		}
		// Converts pixels to canvas units, then moves up by the height of all lines so the last
		// one ends at the bar. With vh 360, H 1080, a top of 984 and no protrusion that is 328;
		// two lines of 8 start at 312. The 64-bit product avoids overflow.
		int line =
		    int(int64_t(vh) * (self->StatusBarTop - protrusion) / std::max(1, H)) - int(lines.Size()) * fh;
		for (const FBrokenLines &l : lines)
		{
			DrawText(Screen2D, nameFont, textColor, (vw - l.Width) / 2, line, l.Text.GetText(),
			         DTAG_VirtualWidth, vw, DTAG_VirtualHeight, vh, DTAG_KeepRatio, 1, TAG_DONE);
			line += fh;
		}
	}
} // namespace

DEFINE_NATIVE_METHOD(DBaseStatusBar, DoDrawAutomapHUD, AutomapHud_Draw);
